// FITS and a PNG preview, timed on the step clock.
#include <cstdio>

#include "frame_writer.h"
#include "step_timer.h"

// FITS is written first, and if it fails no preview is attempted. The PNG shares the path and
// base, so only the base is printed for it. The timer covers both files.
bool SaveFrame(const FrameFiles& files, const Frame& frame, const FrameHeader& header,
               std::string* error) {
  const std::string path = files.directory + files.base;
  StepTimer saveTimer;
  if (!WriteFits(path + ".fits", frame, header, error)) return false;
  std::printf("  wrote %s.fits", path.c_str());
  if (files.preview) {
    if (!WritePngPreview(path + ".png", frame, error)) return false;
    std::printf(" and %s.png", files.base.c_str());
  }
  std::printf(" in %s\n", saveTimer.describe().c_str());
  return true;
}
