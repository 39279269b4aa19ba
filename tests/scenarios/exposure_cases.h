// The exposures that the end-to-end tests and the shared scenarios take on
// simulated cameras in test-pattern mode, and the readouts the camera must
// see for each: one table, so that a case added here runs on both builds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cvscenario {

constexpr int kFull = -1;     // subframe edge: the whole chip
constexpr int kShortMs = -1;  // exposure just under the link's timed full read
constexpr int kLongMs = -2;   // exposure above it

struct ExposureCase {
  const char* name;
  const char* product;
  bool guide;        // drive the attached guide head through a second object
  int imagingMode;   // the imager dialog's index (0 Automatic: no dialog)
  int bin;
  int left, top, width, height;  // binned; kFull for the whole chip
  int exposureMs;    // or kShortMs / kLongMs
  int resolvedMode;  // the mode the exposure takes
};

// Imaging modes of the dialog: 0 Automatic, 1 Progressive, 2 Fast, 3 Interlaced.
inline const ExposureCase kExposureCases[] = {
    // Progressive sensor: every mode is one read.
    {"T21 bin 1 full", "0A30", false, 0, 1, kFull, kFull, kFull, kFull, 20, 1},
    {"T21 bin 2 full", "0A30", false, 1, 2, kFull, kFull, kFull, kFull, 20, 1},
    {"T21 fast subframe odd width", "0A30", false, 2, 1, 37, 51, 61, 43, 20, 3},
    {"T21 interlaced mode", "0A30", false, 3, 1, 8, 9, 40, 30, 20, 4},
    // Interlaced sensor.
    {"RQ2 automatic short", "0A12", false, 0, 1, 30, 41, 61, 40, kShortMs, 4},
    {"RQ2 automatic long", "0A12", false, 0, 1, 30, 41, 61, 40, kLongMs, 2},
    {"RQ2 automatic bin 2", "0A12", false, 0, 2, kFull, kFull, kFull, kFull, kLongMs, 2},
    {"RQ2 progressive bin 1 full", "0A12", false, 1, 1, kFull, kFull, kFull, kFull, 30, 2},
    {"RQ2 progressive bin 2", "0A12", false, 1, 2, kFull, kFull, kFull, kFull, 30, 2},
    {"RQ2 progressive odd top", "0A12", false, 1, 1, 30, 41, 61, 40, 30, 2},
    {"RQ2 fast bin 1 full", "0A12", false, 2, 1, kFull, kFull, kFull, kFull, 30, 3},
    {"RQ2 fast bin 2", "0A12", false, 2, 2, kFull, kFull, kFull, kFull, 30, 3},
    {"RQ2 fast odd top", "0A12", false, 2, 1, 30, 41, 61, 40, 30, 3},
    {"RQ2 interlaced bin 1 full", "0A12", false, 3, 1, kFull, kFull, kFull, kFull, 30, 4},
    {"RQ2 interlaced bin 2", "0A12", false, 3, 2, kFull, kFull, kFull, kFull, 30, 4},
    {"RQ2 interlaced odd top", "0A12", false, 3, 1, 30, 41, 61, 40, 30, 4},
    {"RQ3 interlaced odd top odd height", "0A13", false, 3, 1, 100, 201, 45, 31, 30, 4},
    {"RQ3 progressive bin 2 subframe", "0A13", false, 1, 2, 10, 21, 100, 60, 30, 2},
    // Model 89: line pairs side by side.
    {"R31 subframe", "0C52", false, 0, 1, 40, 20, 200, 100, 20, 1},
    {"R31 subframe odd height", "0C52", false, 1, 1, 41, 30, 99, 61, 20, 1},
    // Model 90: folded columns.
    {"R32 staggered subframe", "0C53", false, 1, 1, 40, 20, 200, 100, 30, 2},
    {"R32 interlaced subframe", "0C53", false, 3, 1, 40, 20, 200, 100, 30, 4},
    {"R32 interlaced full", "0C53", false, 3, 1, kFull, kFull, kFull, kFull, 30, 4},
    // The guide head of a T21, through a second object.
    {"T21 guide head bin 1 full", "0A30", true, 0, 1, kFull, kFull, kFull, kFull, 20, 1},
    {"T21 guide head bin 2", "0A30", true, 0, 2, kFull, kFull, kFull, kFull, 20, 1},
    {"T21 guide head subframe", "0A30", true, 0, 1, 17, 33, 45, 27, 20, 1},
};

// Cases whose data are thrown away once before the image is taken.
inline const ExposureCase kDiscardCases[] = {
    {"T21", "0A30", false, 0, 1, 37, 51, 61, 43, 20, 1},
    {"RQ2 staggered", "0A12", false, 1, 1, 30, 41, 61, 40, 30, 2},
    {"RQ2 interlaced", "0A12", false, 3, 1, 30, 41, 61, 40, 30, 4},
    {"RQ2 fast", "0A12", false, 2, 1, 30, 41, 61, 40, 30, 3},
    {"R32 interlaced", "0C53", false, 3, 1, 40, 20, 200, 100, 30, 4},
    {"T21 guide head", "0A30", true, 0, 1, 17, 33, 45, 27, 20, 1},
};

// One readout as the camera's log shows it, in words.
inline std::string ReadoutText(bool delayed, int field, uint32_t delayMs) {
  char one[48];
  std::snprintf(one, sizeof one, "(%s field %d %u ms) ", delayed ? "delayed" : "now", field,
                unsigned(delayMs));
  return one;
}

// The readouts an exposure in `mode` (as resolved) must make, in order: the
// early, thrown away field 2 of the staggered mode; field 1 and then field 2
// (timed by the camera in the interlaced mode); or one read of both.
inline std::string ExpectedReadouts(int mode, bool interlaced, uint32_t exposureMs) {
  if (mode == 1 || mode == 3) return ReadoutText(false, 3, 0);
  if (!interlaced) return ReadoutText(false, 1, 0);
  if (mode == 2)
    return ReadoutText(false, 2, 0) + ReadoutText(false, 1, 0) + ReadoutText(false, 2, 0);
  return ReadoutText(false, 1, 0) + ReadoutText(true, 2, exposureMs);
}

}  // namespace cvscenario
