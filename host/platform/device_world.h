// The devices behind the plug-ins. Natively they are simulated in the world
// behind the Win32 stand-in and the command line describes them
// (device_world_native.cpp); on Windows they are the real hardware and there
// is nothing to set up (device_world_win32.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

struct SimOptions {
  std::vector<std::string> cameras;  // product identifiers, e.g. 0A30
  bool virtualClock = false;
  int wheelPositions = 0;            // 0: no simulated wheel
  bool testPattern = false;          // cameras send the test pattern instead of the sky
  unsigned seed = 1;
};

// Adds the options that describe the devices (none on Windows).
void AddDeviceWorldOptions(CLI::App& app, SimOptions& options);

// Puts the devices the options ask for behind the plug-ins.
void BuildDeviceWorld(const SimOptions& options);

// Waits `ms` on the clock the plug-ins time with: on the virtual clock time
// is moved on directly, so a long wait takes no real time.
void WaitOnDeviceClock(uint32_t ms, const SimOptions& options);

// Prints what the camera behind a slot says about itself where the host can
// ask it (the simulated camera); the plug-in's interface does not tell the
// model, the capabilities or the scan type. Prints nothing on real hardware.
void DescribeCameraInSlot(int slot);

// A probe that reads the position the wheel itself reports, found once; empty
// where the host cannot see the wheel (real hardware, or none attached).
std::function<int()> WheelPositionProbe();
