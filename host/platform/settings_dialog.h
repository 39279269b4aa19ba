// Showing a camera object's settings dialog to the user (`settings`). On
// Windows the real dialog appears (settings_dialog_win32.cpp). Natively it
// runs in the stand-in's headless dialog manager and is drawn in the
// terminal; the user answers on stdin, or the answers come from --answer
// options (settings_dialog_native.cpp).
#pragma once

#include <string>
#include <vector>

#include "camera_object.h"

namespace CLI {
class App;
}

// Adds the options that answer the dialog ahead of time (none on Windows).
void AddSettingsAnswerOption(CLI::App& command, std::vector<std::string>& answers);

// Calls CCSettings for `which` on `object` with the dialog put before the
// user; returns what CCSettings returned.
int ShowSettingsDialog(CameraObject& object, int which, const std::vector<std::string>& answers);
