// `settings imager` / `settings guider`: shows the plug-in's settings dialog
// for the imaging or the tracking CCD (platform/settings_dialog.h), then
// shows what the object does with the choice by linking it.
#include <cstdio>
#include <string>
#include <vector>

#include "camera_session.h"
#include "commands.h"
#include "platform/settings_dialog.h"

void AddSettingsCommand(CLI::App& app, HostContext& ctx) {
  static std::string which;
  static std::vector<std::string> answers;
  CLI::App* cmd = app.add_subcommand(
      "settings",
      "Show the settings dialog of the imager (imaging CCD, first object) or the guider "
      "(tracking CCD, second object), then link the object to show what it will use.\n"
      "Settings live only as long as this process: a later invocation starts from the "
      "plug-in's defaults again.");
  cmd->add_option("role", which, "imager or guider")
      ->required()
      ->check(CLI::IsMember({"imager", "guider"}));
  AddSettingsAnswerOption(*cmd, answers);
  cmd->callback([&ctx]() {
    CameraSession session(ctx);
    std::string error;
    if (!session.loadPlugin(&error)) throw CLI::RuntimeError("error: " + error, 2);
    // The host's usual pair: the first object is the imager, the second the
    // guider (only the second may drive an attached guide head).
    auto imager = session.plugin().allocObject();
    auto guider = session.plugin().allocObject();
    if (!imager || !guider) throw CLI::RuntimeError("error: AllocObject returned no object", 2);
    CameraObject& object = which == "imager" ? *imager : *guider;
    const int sensor = which == "imager" ? kWhichImaging : kWhichTracking;

    const int result = ShowSettingsDialog(object, sensor, answers);
    std::printf("CCSettings returned %d\n", result);

    // What was stored shows in what the object does next.
    int link = object.establishLink();
    std::printf("Link with the stored choice: %d%s\n", link,
                link == 0 ? " (linked)" : link == kResultNotReachable ? " (camera not reachable)" : "");
    if (link == 0) object.disconnect(0);
  });
}
