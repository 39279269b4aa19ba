// The settings dialog natively: drawn in the terminal from the stand-in's
// headless dialog manager, answered from --answer options, then stdin
// (standin_ui.cpp).
#include "settings_dialog.h"

#include <CLI/CLI.hpp>

#include "standin_ui.h"

void AddSettingsAnswerOption(CLI::App& command, std::vector<std::string>& answers) {
  command.add_option("--answer", answers,
                     "An answer to the dialog, as typed at its prompt (e.g. \"pick 206 1\", \"ok\"); "
                     "repeatable, used before stdin is read")
      ->take_all();
}

int ShowSettingsDialog(CameraObject& object, int which, const std::vector<std::string>& answers) {
  return RunDialogInTerminal([&]() { return object.settings(which); }, answers);
}
