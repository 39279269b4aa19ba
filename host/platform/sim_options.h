// What the command line asks of the simulated devices.
#pragma once

#include <string>
#include <vector>

struct SimOptions {
  std::vector<std::string> cameras;  // product identifiers, e.g. 0A30
  bool virtualClock = false;
  int wheelPositions = 0;            // 0: no simulated wheel
  bool testPattern = false;          // cameras send the test pattern instead of the sky
  unsigned seed = 1;
  bool any() const { return !cameras.empty() || wheelPositions > 0; }
};
