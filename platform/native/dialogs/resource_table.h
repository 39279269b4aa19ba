// How a module of the native build carries its dialog templates and
// strings: the table declared in win32.h (CvResourceEntry), under the names
// the dialog manager uses.
#pragma once

#include "win32.h"

namespace cvdlg {

using ResourceEntry = CvResourceEntry;

enum ResourceKind : int32_t {
  kResourceEnd = CV_RESOURCE_END,
  kResourceDialog = CV_RESOURCE_DIALOG,
  kResourceControl = CV_RESOURCE_CONTROL,
  kResourcePicture = CV_RESOURCE_PICTURE,
  kResourceDialogEnd = CV_RESOURCE_DIALOG_END,
  kResourceString = CV_RESOURCE_STRING,
};

}  // namespace cvdlg
