/*
 * Sets up the simulated world from the command-line options and answers the host's questions about
 * it. BuildSimulatedDevices must run first: it picks the virtual or real clock, records that
 * choice for WaitOnSimulatedClock, and attaches the cameras and the wheel to the world. The other
 * calls read that world back. DescribeSimulatedCamera looks a camera up by its position among the
 * present camera-driver devices. SimulatedWheelPosition returns a probe bound to the first
 * simulated wheel among the HID devices.
 */
#include "sim_devices.h"

#include <cstdio>
#include <memory>

#include "camera_driver.h"
#include "camera_facts.h"
#include "clock.h"
#include "sim_camera.h"
#include "sim_options.h"
#include "sim_wheel.h"
#include "win32.h"
#include "world.h"

namespace {
bool g_virtualClock = false;
}

void BuildSimulatedDevices(const SimOptions& options) {
  g_virtualClock = options.virtualClock;
  if (options.virtualClock) {
    cvsim::Clock::instance().useVirtualTime();
    // The plug-in busy-waits on the tick count (the camera-timed second
    // field, the staggered early read, the timed relay pulses): each
    // reading moves virtual time on.
    cvsim::Clock::instance().setSpinStep(1);
  }
  else
    cvsim::Clock::instance().useRealTime();
  // instance numbers the cameras from 0 in the order the --sim-camera options were given.
  int instance = 0;
  for (const std::string& key : options.cameras) {
    // An unknown product is still attached; it only gets the note.
    if (!cvsim::FindSensor(key))
      std::fprintf(stderr, "note: product %s is not in the simulator's catalogue; "
                   "it is simulated as a plain 640 x 480 camera\n", key.c_str());
    auto camera = cvsim::AttachCamera(key, instance++);
    // The sky and the noise follow --sim-seed; each camera gets its own sky.
    cvsim::SkyParams sky;
    // instance has already been incremented, so instance - 1 is this camera's index. With
    // --sim-seed 1 the first camera's sky seed is 1 and its noise seed is 1*7+3 = 10; the second
    // camera's are 1001 and 7010.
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

uint32_t SimulatedTickCount() { return GetTickCount(); }

void WaitOnSimulatedClock(uint32_t ms) {
  // On the virtual clock a wait moves time on by ms at once instead of sleeping.
  if (g_virtualClock) {
    cvsim::Clock::instance().advance(ms);
    return;
  }
  Sleep(ms);
}

void DescribeSimulatedCamera(int slot) {
  auto present = cvworld::World::instance().present(cvsim::kCameraDriverClass);
  // A slot outside the present cameras, or a device that is not a SimCamera, prints nothing.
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
  // Bytes per pixel come from integer division of bitsPerPixel by 8: a 16-bit 640 x 480 sensor
  // gives 2 * 640 * 480 = 614400 bytes.
  const unsigned long long bytes =
      static_cast<unsigned long long>(s.bitsPerPixel / 8) * s.width * s.height;
  std::printf("  Full-frame   %llu bytes per read\n", bytes);
}

// The lambda holds a shared pointer to the wheel, so the probe stays usable; with no simulated
// wheel present an empty function is returned.
std::function<int()> SimulatedWheelPosition() {
  for (const auto& i : cvworld::World::instance().present(cvworld::kHidClass))
    if (auto w = std::dynamic_pointer_cast<cvsim::SimWheel>(i.device))
      return [w]() { return w->position(); };
  return {};
}
