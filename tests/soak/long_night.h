// A long night on one camera: the imager and its attached guider (the guide
// head of the imager's camera) on two host threads, each running its own
// exposure loop through the camera object's slots (host/camera_object.h)
// against the simulated camera in test-pattern mode. The guider takes short
// exposures and pulses a relay after each; the imager takes long exposures
// and polls the cooler while it waits. Both threads advance the one virtual
// clock (their polls, the spin step on every tick reading, the relay waits
// and the camera's transfers), so exposures end whatever the scheduling, and
// a watchdog turns a deadlock into a failure.
//
// Afterwards: every image was the test pattern; every pixel read of the
// camera went to the connection that asked for it; each connection asked
// for its own sensor only; and, in the order the world saw the operations,
// no read request of one object fell between the other's request and its
// data read.
//
// Written once, without a test framework, for two runners: the native
// ThreadSanitizer test (tests/threads/long_night_test.cpp), which links the
// plug-in's objects and also looks at their private state, and the Wine
// soak host (tests/windows/soak), which loads the real DLL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CameraObject;

namespace cvsim {
class SimCamera;
}

namespace cvsoak {

// The guider's cycles when CV_SOAK_GUIDER_CYCLES does not say otherwise.
int GuiderCycles(int fallback);

struct NightReport {
  int guiderExposures = 0;
  int imagerExposures = 0;
  int coolerPolls = 0;
  int relayPulses = 0;
  double virtualSeconds = 0;
  double wallSeconds = 0;
  // The device handle each object linked with (what the world's open gave).
  uintptr_t imagerHandle = 0;
  uintptr_t guiderHandle = 0;
  // What went wrong, one line each; empty when the night went well.
  std::vector<std::string> problems;
};

class LongNight {
 public:
  // Puts the world on the virtual clock with one simulated camera (a T21:
  // guide head, cooler, shutter) in test-pattern mode. `allocObject` is the
  // plug-in's AllocObject export; the runner gives a freshly loaded plug-in,
  // so that its first two objects are the imager and the attached guider.
  explicit LongNight(void* (*allocObject)());
  // Destroys the objects and returns the world to real time, empty.
  ~LongNight();
  LongNight(const LongNight&) = delete;
  LongNight& operator=(const LongNight&) = delete;

  // Makes the imager and the guider and links them; the imager switches the
  // cooler on. False (with problems recorded) when the night cannot begin.
  bool begin();
  // The two threads: `guiderCycles` guider exposures, each followed by a
  // relay pulse; the imager exposes until the guider is done. Then the
  // checks. A thread that stops making progress for `stallSeconds` of real
  // time ends the process with a message naming it (a deadlock).
  void run(int guiderCycles, int stallSeconds = 120);
  // Disconnects both objects and checks that every handle was closed.
  void end();

  CameraObject& imager() { return *imager_; }
  CameraObject& guider() { return *guider_; }
  cvsim::SimCamera& camera() { return *camera_; }
  const NightReport& report() const { return report_; }
  // One line: exposures, cooler polls, virtual and real seconds.
  std::string summary() const;

 private:
  void check(bool ok, const std::string& problem);
  void checkCameraLog();

  void* (*allocObject_)();
  std::shared_ptr<cvsim::SimCamera> camera_;
  std::unique_ptr<CameraObject> imager_, guider_;
  NightReport report_;
};

}  // namespace cvsoak
