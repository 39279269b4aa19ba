// Saving a read-out frame, and saying on stdout what was written: a FITS
// file and a PNG preview, on cfitsio and libpng, the same on both builds
// (the Windows build links them cross-built from the same Debian releases:
// cmake/mingw-libraries.sh).
#pragma once

#include <string>

#include "frame_files.h"

struct FrameFiles {
  std::string directory;  // empty, or ending in a path separator
  std::string base;       // file name without extension
  bool preview = true;    // a preview image as well, where the writer makes one
};

// False with the reason in `error` (some files may have been written).
bool SaveFrame(const FrameFiles& files, const Frame& frame, const FrameHeader& header,
               std::string* error);
