// The options that describe the simulated devices, the same on both builds.
#include <CLI/CLI.hpp>

#include "device_world.h"

// Registers the simulated-device options in their own group. SimOptions::any() is true only once a
// camera or a wheel size above 0 is given, so the clock, pattern and seed options alone attach
// nothing.
void AddDeviceWorldOptions(CLI::App& app, SimOptions& options) {
  auto* sim = app.add_option_group("Simulated devices", "Simulated devices behind the plug-ins");
  // The order of the cameras fixes their instance numbers and sky seeds.
  sim->add_option("--sim-camera", options.cameras,
                  "Attach a simulated camera of this product identifier (e.g. 0A30); repeatable");
  sim->add_flag("--sim-virtual-clock", options.virtualClock,
                "Run on a virtual clock: waits take no real time");
  sim->add_option("--sim-wheel", options.wheelPositions, "Attach a simulated wheel with 5 or 7 positions");
  sim->add_flag("--sim-test-pattern", options.testPattern,
                "Cameras send a test pattern (row, column and field in every sample) instead of the sky");
  // Each camera's sky seed is derived from this one.
  sim->add_option("--sim-seed", options.seed, "Seed of the simulated sky");
}
