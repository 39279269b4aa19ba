// On Windows the imager dialog is the system's own: the user makes the
// choice. With simulated devices it is the stand-in's, answered by the host
// as natively.
#include <cstdio>

#include "device_world.h"
#include "imager_dialog.h"
#include "standin_ui.h"

bool ChooseInImagerDialog(CameraObject& imager, const ImagerChoice& choice) {
  if (DevicesSimulated())
    return AnswerImagerDialog([&]() { imager.settings(kWhichImaging); }, choice.slot, choice.mode);
  std::printf("Choose the camera and mode in the settings dialog that opens.\n");
  std::fflush(stdout);
  imager.settings(kWhichImaging);
  return true;
}
