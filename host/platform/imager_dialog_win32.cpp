// On Windows the imager dialog is the system's own: the user makes the choice.
#include <cstdio>

#include "imager_dialog.h"

bool ChooseInImagerDialog(CameraObject& imager, const ImagerChoice&) {
  std::printf("Choose the camera and mode in the settings dialog that opens.\n");
  std::fflush(stdout);
  imager.settings(kWhichImaging);
  return true;
}
