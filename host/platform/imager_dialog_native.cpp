// Natively the imager dialog runs in the stand-in's headless dialog manager:
// the host answers it and presses OK (standin_ui.cpp).
#include "imager_dialog.h"

#include "standin_ui.h"

bool ChooseInImagerDialog(CameraObject& imager, const ImagerChoice& choice) {
  return AnswerImagerDialog([&]() { imager.settings(kWhichImaging); }, choice.slot, choice.mode);
}
