// A read-out frame and its header, and the file formats it is written in:
// FITS with its header (fits_writer.cpp, on cfitsio) and an 8-bit PNG
// preview (png_preview.cpp, on libpng; the stretch in frame_files.cpp).
// frame_writer.h writes both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One frame, top row first, unpacked from the host buffer into w x h pixels.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint16_t> pixels;  // width * height, row after row
};

// What the header says about the frame.
struct FrameHeader {
  double exposureSeconds = 0;
  std::string dateObs;    // UTC, ISO 8601 with milliseconds, no zone letter
  std::string imageType;  // "Light Frame", "Dark Frame", "Bias Frame", "Flat Field"
  int xBinning = 1, yBinning = 1;
  int xOrigin = 0, yOrigin = 0;  // subframe origin, binned pixels
  std::string instrument;
  std::string readoutMode;
  bool haveTemperature = false;
  double ccdTemperature = 0;
  double setTemperature = 0;
};

// Writes a FITS file (16-bit unsigned through BZERO 32768). Replaces an
// existing file. False with a message on failure.
bool WriteFits(const std::string& path, const Frame& frame, const FrameHeader& header,
               std::string* error);

// Writes an 8-bit grey PNG with an asinh stretch between a low percentile
// (the sky) and a high one, so that faint stars show and bright ones do not
// burn out.
bool WritePngPreview(const std::string& path, const Frame& frame, std::string* error);

// The 8-bit preview values of a frame (exposed for the PNG writer and tests).
std::vector<uint8_t> StretchForPreview(const Frame& frame);
