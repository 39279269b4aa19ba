// Natively the imager dialog runs in the stand-in's headless dialog manager:
// the host answers it and presses OK.
#include "imager_dialog.h"

#include <cstdio>

#include "dialogs/dialog_manager.h"

namespace {
// Controls of the imager dialog a user works.
constexpr int kImagingModeList = 200;
constexpr int kCameraList = 206;
constexpr int kOkButton = 1;
}  // namespace

bool ChooseInImagerDialog(CameraObject& imager, const ImagerChoice& choice) {
  bool shown = false, chosen = true;
  cvdlg::DialogHandler previous = cvdlg::setDialogHandler([&](cvdlg::Dialog& d) {
    shown = true;
    if (choice.slot >= 0) chosen = d.choose(kCameraList, choice.slot) && chosen;
    if (choice.mode >= 0) chosen = d.choose(kImagingModeList, choice.mode) && chosen;
    d.click(kOkButton);
  });
  imager.settings(kWhichImaging);
  cvdlg::setDialogHandler(previous);
  if (!shown)
    std::fprintf(stderr, "error: the imager settings dialog did not open\n");
  else if (!chosen)
    std::fprintf(stderr, "error: the imager dialog has no camera %d or mode %d in its lists\n",
                 choice.slot, choice.mode);
  return shown && chosen;
}
