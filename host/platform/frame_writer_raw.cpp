// The raw 16-bit samples and a text header, where there is no FITS or PNG
// library.
#include <cstdio>

#include "frame_writer.h"

bool SaveFrame(const FrameFiles& files, const Frame& frame, const FrameHeader& header,
               std::string* error) {
  const std::string path = files.directory + files.base;
  if (!WriteRawWithHeader(path + ".raw", path + ".txt", frame, header, error)) return false;
  std::printf("  wrote %s.raw (16-bit little-endian) and its header %s.txt; "
              "this build has no FITS or PNG writer\n",
              path.c_str(), files.base.c_str());
  return true;
}
