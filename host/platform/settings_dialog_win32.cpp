// On Windows the settings dialog is the system's own, before the user.
#include "settings_dialog.h"

void AddSettingsAnswerOption(CLI::App&, std::vector<std::string>&) {}

int ShowSettingsDialog(CameraObject& object, int which, const std::vector<std::string>&) {
  return object.settings(which);
}
