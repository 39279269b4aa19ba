// Choosing the camera and the imaging mode the way the host application
// does: through the plug-in's imager settings dialog, which stores both in
// the object for its next link and exposure.
#pragma once

#include "camera_object.h"

// The imager dialog's lists: the imaging mode's index is the mode
// (0 automatic, 1 progressive, 2 fast, 3 interlaced); the camera's index is
// its position in the list of cameras found.
struct ImagerChoice {
  int slot = -1;  // -1: leave the object's choice (slot 0 on a fresh object)
  int mode = -1;  // -1: leave the object's choice (automatic)
};

// Opens the imager settings dialog of `imager` and makes the choice in it.
// In the native build the dialog is answered here and OK pressed; on
// Windows the dialog is the system's own and the user makes the choice.
// False (after saying why on stderr) when the dialog did not open or lacks
// the camera or the mode.
bool ChooseInImagerDialog(CameraObject& imager, const ImagerChoice& choice);
