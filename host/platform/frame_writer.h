// Saving a read-out frame, and saying on stdout what was written. Natively
// a FITS file and a PNG preview (frame_writer_fits_png.cpp, on cfitsio and
// libpng); the Windows build has neither library and writes the raw samples
// with a text header beside them (frame_writer_raw.cpp).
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
