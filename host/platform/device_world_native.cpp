// The native build's devices: simulated cameras and wheel in the world
// behind the Win32 stand-in, described on the command line.
#include "device_world.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>

#include "camera_driver.h"
#include "camera_facts.h"
#include "clock.h"
#include "sim_camera.h"
#include "sim_wheel.h"
#include "win32.h"
#include "world.h"

void AddDeviceWorldOptions(CLI::App& app, SimOptions& options) {
  auto* sim = app.add_option_group("Simulated devices", "The devices behind the Win32 stand-in");
  sim->add_option("--sim-camera", options.cameras,
                  "Attach a simulated camera of this product identifier (e.g. 0A30); repeatable");
  sim->add_flag("--sim-virtual-clock", options.virtualClock,
                "Run on a virtual clock: waits take no real time");
  sim->add_option("--sim-wheel", options.wheelPositions, "Attach a simulated wheel with 5 or 7 positions");
  sim->add_flag("--sim-test-pattern", options.testPattern,
                "Cameras send a test pattern (row, column and field in every sample) instead of the sky");
  sim->add_option("--sim-seed", options.seed, "Seed of the simulated sky");
}

void BuildDeviceWorld(const SimOptions& options) {
  if (options.virtualClock) {
    cvsim::Clock::instance().useVirtualTime();
    // The plug-in busy-waits on the tick count (the camera-timed second
    // field, the staggered early read, the timed relay pulses): each
    // reading moves virtual time on.
    cvsim::Clock::instance().setSpinStep(1);
  }
  else
    cvsim::Clock::instance().useRealTime();
  int instance = 0;
  for (const std::string& key : options.cameras) {
    if (!cvsim::FindSensor(key))
      std::fprintf(stderr, "note: product %s is not in the simulator's catalogue; "
                   "it is simulated as a plain 640 x 480 camera\n", key.c_str());
    auto camera = cvsim::AttachCamera(key, instance++);
    // The sky and the noise follow --sim-seed; each camera gets its own sky.
    cvsim::SkyParams sky;
    sky.seed = options.seed + 1000u * static_cast<unsigned>(instance - 1);
    camera->setSky(sky);
    cvsim::NoiseModel noise = camera->noise();
    noise.seed = sky.seed * 7u + 3u;
    camera->setNoise(noise);
    camera->setTestPattern(options.testPattern);
  }
  // The filter wheel: any size is simulated; only 5 and 7 are the maker's.
  if (options.wheelPositions > 0) {
    cvsim::WheelConfig wheel;
    wheel.positions = options.wheelPositions;
    cvsim::AttachWheel(wheel);
  }
}

void WaitOnDeviceClock(uint32_t ms, const SimOptions& options) {
  if (options.virtualClock) {
    cvsim::Clock::instance().advance(ms);
    return;
  }
  Sleep(ms);
}

void DescribeCameraInSlot(int slot) {
  auto present = cvworld::World::instance().present(cvsim::kCameraDriverClass);
  if (slot < 0 || static_cast<size_t>(slot) >= present.size()) return;
  auto camera = std::dynamic_pointer_cast<cvsim::SimCamera>(present[slot].device);
  if (!camera) return;
  const cvsim::SensorSpec& s = camera->spec();
  std::printf("Simulated camera (as it describes itself)\n");
  std::printf("  Product      %s (%s), model code %d\n", s.productKey.c_str(), s.name.c_str(),
              s.model);
  std::printf("  Sensor       %u x %u, %u bits per pixel, %s\n", s.width, s.height,
              s.bitsPerPixel, s.interlaced ? "interlaced (height is one field)" : "progressive");
  using namespace cvcam;
  std::printf("  Capabilities%s%s%s%s%s\n", (s.capabilities & kCapGuidePort) ? " guide-port" : "",
              (s.capabilities & kCapGuideHead) ? " guide-head" : "",
              (s.capabilities & kCapCooler) ? " cooler" : "",
              (s.capabilities & kCapShutter) ? " shutter" : "", s.capabilities ? "" : " none");
  if (s.capabilities & kCapGuideHead) std::printf("  Guide head   %u x %u\n", s.guideWidth, s.guideHeight);
  const unsigned long long bytes =
      static_cast<unsigned long long>(s.bitsPerPixel / 8) * s.width * s.height;
  std::printf("  Full-frame   %llu bytes per read\n", bytes);
}

std::function<int()> WheelPositionProbe() {
  for (const auto& i : cvworld::World::instance().present(cvworld::kHidClass))
    if (auto w = std::dynamic_pointer_cast<cvsim::SimWheel>(i.device))
      return [w]() { return w->position(); };
  return {};
}
