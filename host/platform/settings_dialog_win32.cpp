// On Windows the settings dialog is the system's own, before the user. With
// simulated devices it is the stand-in's, drawn in the terminal as natively.
#include "settings_dialog.h"

#include <CLI/CLI.hpp>

#include "device_world.h"
#include "standin_ui.h"

void AddSettingsAnswerOption(CLI::App& command, std::vector<std::string>& answers) {
  command.add_option("--answer", answers,
                     "With simulated devices: an answer to the dialog drawn in the terminal "
                     "(e.g. \"pick 206 1\", \"ok\"); repeatable, used before stdin is read")
      ->take_all();
}

int ShowSettingsDialog(CameraObject& object, int which, const std::vector<std::string>& answers) {
  if (DevicesSimulated())
    return RunDialogInTerminal([&]() { return object.settings(which); }, answers);
  return object.settings(which);
}
