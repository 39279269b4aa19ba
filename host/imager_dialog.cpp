/*
 * Has a camera and imaging mode chosen in the imager's settings dialog. On Windows the user picks
 * them in the dialog, and the result is always true. Elsewhere, a dialog handler installed for the
 * one call selects the choice's camera and mode where they are not negative, then clicks OK. It
 * returns false if the dialog never appeared or a list lacked the entry.
 */
#include "imager_dialog.h"

#include <cstdio>

#if !defined(_WIN32)
#include "dialogs/dialog_manager.h"
#endif

namespace {
// Controls of the imager dialog a user works.
constexpr int kImagingModeList = 200;
constexpr int kCameraList = 206;
constexpr int kOkButton = 1;
}  // namespace

#if defined(_WIN32)
bool ChooseInImagerDialog(CameraObject& imager, const ImagerChoice&) {
  std::printf("Choose the camera and mode in the settings dialog that opens.\n");
  std::fflush(stdout);
  imager.settings(kWhichImaging);
  return true;
}
#else
bool ChooseInImagerDialog(CameraObject& imager, const ImagerChoice& choice) {
  bool shown = false, chosen = true;
  cvdlg::DialogHandler previous = cvdlg::setDialogHandler([&](cvdlg::Dialog& d) {
    shown = true;
    if (choice.slot >= 0) chosen = d.choose(kCameraList, choice.slot) && chosen;
    if (choice.mode >= 0) chosen = d.choose(kImagingModeList, choice.mode) && chosen;
    d.click(kOkButton);
  });
  imager.settings(kWhichImaging);
  // Restores the earlier handler so later dialogs are not answered with this choice.
  cvdlg::setDialogHandler(previous);
  if (!shown)
    std::fprintf(stderr, "error: the imager settings dialog did not open\n");
  else if (!chosen)
    std::fprintf(stderr, "error: the imager dialog has no camera %d or mode %d in its lists\n",
                 choice.slot, choice.mode);
  return shown && chosen;
}
#endif
