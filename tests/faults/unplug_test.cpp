// Unplugged mid-operation: the simulated camera vanishes during an
// exposure, between a read request and its data, in the middle of a data
// read, between the two fields of an interlaced readout, during a relay
// pulse and during a cooler poll; the wheel during a move. Each time the
// host gets result codes, every call returns within a bounded time on the
// virtual clock, nothing is left held, and once the device is back a
// disconnect and a new link work and the next exposure (or move) is right.
//
// What the blocking reads do: a handle on an unplugged device fails every
// read at once with ERROR_DEVICE_NOT_CONNECTED, and stays dead after the
// device returns (only a new open works); a camera that is present but has
// stopped answering fails each read after the driver's time-out (5 s).
#include <chrono>
#include <functional>
#include <memory>

#include "camera_fault_rig.h"
#include "cv_filter_wheel.h"
#include "sim_wheel.h"
#include "watchdog.h"
#include "wheel_internal.h"
#include "transport_faults.h"

namespace {

using cvfault::Case;
using cvfault::Outcome;

cvsim::Clock& clock() { return cvsim::Clock::instance(); }

// Unplugs a device once, from a clock reading or from the world's report
// of an operation, as the trigger decides.
class Unplugger {
 public:
  explicit Unplugger(std::string path) : path_(std::move(path)) {}
  ~Unplugger() { Disarm(); }
  // At the first tick reading at or after `ms` (64-bit clock).
  void AtTick(uint64_t ms) {
    clock().setTickHook([this, ms](uint64_t now) {
      if (now >= ms) Fire();
    });
  }
  // After the nth operation (from now) that `match` accepts.
  void AfterOperation(std::function<bool(const cvworld::Operation&)> match, int nth = 1) {
    cvworld::World::instance().setOperationObserver(
        [this, match, nth](const cvworld::Operation& op) {
          if (match(op) && ++seen_ == nth) Fire();
        });
  }
  void Disarm() {
    clock().setTickHook(nullptr);
    cvworld::World::instance().setOperationObserver(nullptr);
  }
  bool fired() const { return fired_; }

 private:
  void Fire() {
    if (fired_) return;
    fired_ = true;
    cvworld::World::instance().unplug(path_);
  }
  std::string path_;
  bool fired_ = false;
  int seen_ = 0;
};

bool IsRequest(const cvworld::Operation& op) {
  return op.kind == cvworld::Operation::Write && (op.asked == 18 || op.asked == 22);
}
bool IsPixelRead(const cvworld::Operation& op) {
  return op.kind == cvworld::Operation::Read && op.asked > 64;
}

class UnplugTest : public cvfault::FaultTest {};

const Case kT21{"T21", "0A30", false, 0, 1, 37, 51, 61, 43, 100, 1};
const Case kRq2Interlaced{"RQ2 interlaced", "0A12", false, 3, 1, 30, 41, 61, 40, 300, 4};
const Case kRq2Staggered{"RQ2 staggered", "0A12", false, 1, 1, 30, 41, 61, 40, 300, 2};
const Case kGuideHead{"T21 guide head", "0A30", true, 0, 1, 17, 33, 45, 27, 100, 1};

enum class When { DuringExposure, AfterRequest, MidRead, BetweenFields };

TEST_F(UnplugTest, CameraVanishesDuringTheExposureCycle) {
  const struct {
    const char* name;
    const Case* c;
    When when;
  } cases[] = {
      {"T21 during the exposure", &kT21, When::DuringExposure},
      {"T21 between request and data", &kT21, When::AfterRequest},
      {"T21 in the middle of the data read", &kT21, When::MidRead},
      {"RQ2 staggered during the exposure", &kRq2Staggered, When::DuringExposure},
      {"RQ2 staggered between the fields", &kRq2Staggered, When::BetweenFields},
      {"RQ2 interlaced between the fields", &kRq2Interlaced, When::BetweenFields},
      {"RQ2 interlaced in the middle of field 1", &kRq2Interlaced, When::MidRead},
      {"guide head between request and data", &kGuideHead, When::AfterRequest},
      {"guide head in the middle of the data read", &kGuideHead, When::MidRead},
  };
  for (const auto& u : cases) {
    SCOPED_TRACE(u.name);
    cvtest::Watchdog watchdog(std::chrono::seconds(60), u.name);
    cvfault::CameraRig rig(*u.c);
    rig.Attach();
    Outcome linked;
    rig.Link(&linked);
    ASSERT_TRUE(linked.linked());
    // A good exposure first, so that a left-over could pass for the next.
    Outcome good;
    rig.Expose(&good);
    ASSERT_TRUE(good.imageRight);

    Unplugger unplug(rig.path);
    switch (u.when) {
      case When::DuringExposure:
        unplug.AtTick(clock().nowMs() + u.c->exposureMs / 2);
        break;
      case When::AfterRequest:
        // The exposure's start sends no request on these paths: the first
        // request is the download's.
        unplug.AfterOperation(IsRequest, u.c->resolvedMode == 2 ? 2 : 1);
        break;
      case When::MidRead: {
        // The data read after the download's request brings only part of
        // the data, then the camera is gone: the rest can never come.
        const int nth = u.c->resolvedMode == 2 ? 2 : 1;
        auto requests = std::make_shared<int>(0);
        auto armed = std::make_shared<bool>(false);
        unplug.AfterOperation([requests, armed, nth](const cvworld::Operation& op) {
          if (IsRequest(op) && ++*requests == nth) {
            cvworld::OperationFault part;
            part.kind = cvworld::OperationFault::Shorten;
            part.maxBytes = 100;
            cvworld::World::instance().injectFault(1, part);
            *armed = true;
            return false;
          }
          return *armed && IsPixelRead(op);
        });
        break;
      }
      case When::BetweenFields:
        // After the first field's data (the staggered mode's early dump
        // read comes first).
        unplug.AfterOperation(IsPixelRead, u.c->resolvedMode == 2 ? 2 : 1);
        break;
    }
    const uint64_t before = clock().nowMs();
    Outcome o;
    rig.Expose(&o, 2);
    const uint64_t took = clock().nowMs() - before;
    unplug.Disarm();
    EXPECT_TRUE(unplug.fired());
    EXPECT_EQ(o.readout, 1) << "an image from a camera that went away";
    // Every read on the dead handle failed at once: the exposure took its
    // own time (and the interlaced wait for field 2), not a driver time-out.
    EXPECT_LT(took, static_cast<uint64_t>(2 * u.c->exposureMs + 1000)) << took << " ms";
    EXPECT_TRUE(rig.Idle());

    // Still gone: the host's relink finds no camera.
    rig.Disconnect();
    Outcome absent;
    rig.Link(&absent);
    EXPECT_EQ(absent.link, 203);
    rig.Disconnect();
    EXPECT_EQ(cvworld::World::instance().openHandleCount(), 0u);

    // Back: link again, and the next exposure is right.
    cvworld::World::instance().replug(rig.path);
    Outcome again;
    rig.Link(&again);
    ASSERT_TRUE(again.linked()) << again.link << "/" << again.linkGuider;
    Outcome next;
    rig.Expose(&next, 4);
    EXPECT_EQ(next.readout, 0);
    EXPECT_TRUE(next.imageRight) << next.wrongPixels << " wrong pixels after the replug";
    EXPECT_TRUE(rig.Idle());
    rig.Drop();
    EXPECT_EQ(cvworld::World::instance().openHandleCount(), 0u);
    Fresh();
  }
}

// A timed pulse goes on for its length when the camera vanishes in the
// middle of it: the switch-off write fails at once and the call returns on
// time, with the result of a pulse (the relay command has no reply).
TEST_F(UnplugTest, RelayPulseWhileTheCameraVanishes) {
  cvfault::CameraRig rig(kT21);
  rig.Attach();
  Outcome linked;
  rig.Link(&linked);
  ASSERT_TRUE(linked.linked());
  Unplugger unplug(rig.path);
  const uint64_t before = clock().nowMs();
  unplug.AtTick(before + 100);
  const int east = 30, none = 0, wait = 1, stop = 0;  // 300 ms
  EXPECT_EQ(rig.imager->CCActivateRelays(east, none, none, none, wait, stop, none), 0);
  const uint64_t took = clock().nowMs() - before;
  unplug.Disarm();
  EXPECT_TRUE(unplug.fired());
  EXPECT_GE(took, 300u);
  EXPECT_LT(took, 400u);
  // The lines are off on the camera: it lost power.
  cvworld::World::instance().replug(rig.path);
  EXPECT_EQ(rig.camera->relayMask(), 0);
  rig.Disconnect();
  Outcome again;
  rig.Link(&again);
  ASSERT_TRUE(again.linked());
  const int west = 5;
  EXPECT_EQ(rig.imager->CCActivateRelays(none, west, none, none, wait, stop, none), 0);
  EXPECT_EQ(rig.camera->relayMask(), 0);
  EXPECT_EQ(rig.camera->writes().back().bytes[1], 9) << "the switch-off reached the camera";
}

// The camera vanishes between a cooler command and its reply, in a poll
// and in a regulation call: both return at once with their usual result,
// and after the replug the link and the poll work again.
TEST_F(UnplugTest, CoolerPollWhileTheCameraVanishes) {
  cvfault::CameraRig rig(kT21);
  rig.Attach();
  Outcome linked;
  rig.Link(&linked);
  ASSERT_TRUE(linked.linked());
  int on = 1;
  ASSERT_EQ(rig.imager->CCRegulateTemp(on, -10.0), 0);
  double t = 0, unusedOut = 0, setpoint = 0;
  int status = 0;
  char text[16];
  ASSERT_EQ(rig.imager->CCQueryTemperature(t, unusedOut, text, sizeof text, status, setpoint), 0);
  const double lastGood = t;

  Unplugger unplug(rig.path);
  unplug.AfterOperation([](const cvworld::Operation& op) {
    return op.kind == cvworld::Operation::Write && op.asked == 8;
  });
  const uint64_t before = clock().nowMs();
  EXPECT_EQ(rig.imager->CCQueryTemperature(t, unusedOut, text, sizeof text, status, setpoint), 0);
  EXPECT_TRUE(unplug.fired());
  EXPECT_EQ(rig.imager->CCRegulateTemp(on, -10.0), 0);
  EXPECT_LT(clock().nowMs() - before, 100u) << "reads on a gone camera fail at once";
  unplug.Disarm();
  // A poll whose reply never came reports the zeroed reply, -273.0 C with
  // the status off, not the last temperature the camera gave: a gone camera
  // must not look like a cooler that is regulating.
  EXPECT_NE(lastGood, -273.0);
  EXPECT_DOUBLE_EQ(t, -273.0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rig.imager->CCQueryTemperature(t, unusedOut, text, sizeof text, status, setpoint), 0);
  EXPECT_DOUBLE_EQ(t, -273.0);
  EXPECT_TRUE(rig.Idle());

  cvworld::World::instance().replug(rig.path);
  rig.Disconnect();
  Outcome again;
  rig.Link(&again);
  ASSERT_TRUE(again.linked());
  EXPECT_EQ(rig.imager->CCRegulateTemp(on, -10.0), 0);
  EXPECT_EQ(rig.imager->CCQueryTemperature(t, unusedOut, text, sizeof text, status, setpoint), 0);
  EXPECT_GT(t, -100.0);
}

// Every slot that talks to the camera returns, and soon, once the camera
// is gone, whatever state the object is in.
TEST_F(UnplugTest, EverySlotReturnsOnAGoneCamera) {
  for (const Case* c : {&kT21, &kRq2Interlaced, &kGuideHead}) {
    SCOPED_TRACE(c->name);
    cvtest::Watchdog watchdog(std::chrono::seconds(60), c->name);
    cvfault::CameraRig rig(*c);
    rig.Attach();
    Outcome linked;
    rig.Link(&linked);
    ASSERT_TRUE(linked.linked());
    CCamAPIDll& o = rig.object();
    const enumZZCAM2 cam = CorvaneKTCamera;
    const enumWhichCCD2 which = rig.which();
    const int one = 1, zero = 0;
    int w = 0, h = 0, unusedOut = 0;
    ASSERT_EQ(o.CCGetChipSize(cam, which, one, one, zero, w, h, unusedOut), 0);
    ASSERT_EQ(o.CCSetBinnedSubFrame(cam, which, 0, 0, 40, 40), 0);
    ASSERT_EQ(o.CCStartExposure(cam, which, 0.05, LightFrame, zero, zero), 0);
    o.BeforeDownload(cam, which);  // a request outstanding when it goes
    cvworld::World::instance().unplug(rig.path);

    const uint64_t before = clock().nowMs();
    int complete = 0;
    EXPECT_EQ(o.CCIsExposureComplete(cam, which, &complete, nullptr), 0);
    EXPECT_EQ(o.CCEndExposure(cam, which, one, zero), 1) << "the discard read failed";
    double t = 0, unusedD = 0, setpoint = 0;
    int status = 0, on = 1;
    char text[16];
    EXPECT_EQ(o.CCQueryTemperature(t, unusedD, text, sizeof text, status, setpoint), 0);
    EXPECT_EQ(o.CCRegulateTemp(on, -5.0), 0);
    EXPECT_EQ(o.CCSetShutter(1), 0);
    EXPECT_EQ(o.CCActivateRelays(one, zero, zero, zero, one, zero, zero), 0);
    ASSERT_EQ(o.CCGetChipSize(cam, which, one, one, zero, w, h, unusedOut), 0);
    ASSERT_EQ(o.CCSetBinnedSubFrame(cam, which, 0, 0, 40, 40), 0);
    EXPECT_EQ(o.CCStartExposure(cam, which, 0.05, LightFrame, zero, zero), 0);
    for (int polls = 0; !complete && polls < 1000; ++polls) {
      o.CCIsExposureComplete(cam, which, &complete, nullptr);
      clock().advance(5);
    }
    EXPECT_EQ(o.CCEndExposure(cam, which, zero, zero), 0);
    o.BeforeDownload(cam, which);
    std::vector<uint8_t> buffer(2 * 48 * 40, 0);
    EXPECT_EQ(o.CCReadoutImage(cam, which, zero, 40, 40, buffer.data()), 1);
    EXPECT_LT(clock().nowMs() - before, 2000u) << "a call waited on a gone camera";
    EXPECT_TRUE(rig.Idle());
    rig.Disconnect();
    Outcome absent;
    rig.Link(&absent);
    EXPECT_EQ(absent.link, 203);
    rig.Drop();
    EXPECT_EQ(cvworld::World::instance().openHandleCount(), 0u);
    Fresh();
  }
}

// A camera that is there but no longer answers: each read waits the
// driver's time-out and fails, so the readout ends after one time-out per
// read it makes, never later.
TEST_F(UnplugTest, SilentCameraFailsEachReadAfterTheDriverTimeout) {
  for (const Case* c : {&kT21, &kRq2Interlaced}) {
    SCOPED_TRACE(c->name);
    cvfault::CameraRig rig(*c);
    rig.Attach();
    Outcome linked;
    rig.Link(&linked);
    ASSERT_TRUE(linked.linked());
    Unplugger silence(rig.path);
    cvworld::TransportFaults& faults = cvworld::World::instance().faults(rig.path);
    silence.AfterOperation([&faults](const cvworld::Operation& op) {
      if (IsRequest(op)) faults.setSilent(true);
      return false;
    });
    const uint64_t before = clock().nowMs();
    Outcome o;
    rig.Expose(&o);
    const uint64_t took = clock().nowMs() - before;
    silence.Disarm();
    EXPECT_EQ(o.readout, 1);
    const uint64_t reads = c == &kT21 ? 1 : 2;
    EXPECT_GE(took, reads * 5000);
    EXPECT_LT(took, reads * 5000 + 2 * c->exposureMs + 1000);
    EXPECT_TRUE(rig.Idle());
    faults.setSilent(false);
    Outcome next;
    rig.Expose(&next, 4);
    EXPECT_EQ(next.readout, 0);
    EXPECT_TRUE(next.imageRight);
    rig.Drop();
    Fresh();
  }
}

// The wheel vanishes while it turns: the move's status polls fail at once
// and the move reports its time-out after its polls (5 s); once the wheel
// is back, a disconnect, a connect and a move work.
TEST_F(UnplugTest, WheelVanishesDuringAMove) {
  g_wheelHandle = INVALID_HANDLE_VALUE;
  g_connected = 0;
  g_filterCount = 0;
  g_bidirectional = 1;
  auto wheel = cvsim::AttachWheel();
  const std::string path = cvsim::HidDevicePath(cvsim::kWheelVendor, cvsim::kWheelProduct, 0);
  ASSERT_EQ(cfwapiConnect(), kCfwOk);
  Unplugger unplug(path);
  const uint64_t before = clock().nowMs();
  unplug.AtTick(before + 200);
  EXPECT_EQ(cfwapiMoveTo(3), kCfwMoveTimeout);
  const uint64_t took = clock().nowMs() - before;
  unplug.Disarm();
  EXPECT_TRUE(unplug.fired());
  EXPECT_LE(took, 5200u);
  int connected = 0;
  cfwapiIsConnected(&connected);
  EXPECT_EQ(connected, 1) << "the plug-in does not notice the loss itself";
  // Still gone: a connect finds no wheel, at once.
  cfwapiDisconnect();
  EXPECT_EQ(cvworld::World::instance().openHandleCount(), 0u);
  EXPECT_EQ(cfwapiConnect(), kCfwNoWheel);
  cvworld::World::instance().replug(path);
  cfwapiDisconnect();
  EXPECT_EQ(cfwapiConnect(), kCfwOk);
  EXPECT_EQ(cfwapiMoveTo(3), kCfwOk);
  EXPECT_EQ(wheel->position(), 4);
  cfwapiDisconnect();
  EXPECT_EQ(cvworld::World::instance().openHandleCount(), 0u);
}

}  // namespace
