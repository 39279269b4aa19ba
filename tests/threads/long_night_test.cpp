// A long night on one camera: the imager and its attached guider (the guide
// head of the imager's camera) on two host threads, each running its own
// exposure loop through the host's slots against the simulated camera in
// test-pattern mode. The guider takes short exposures and pulses a relay
// after each; the imager takes long exposures and polls the cooler while it
// waits. Both threads advance the one virtual clock (their polls, the spin
// step on every tick reading, the relay waits and the camera's transfers),
// so exposures end whatever the scheduling, and a watchdog turns a deadlock
// into a failure.
//
// Afterwards: every image was the test pattern; every pixel read of the
// camera went to the connection that asked for it; and, in the order the
// world saw the operations, no read request of one object fell between the
// other's request and its data read.
//
// CV_SOAK_GUIDER_CYCLES sets the guider's cycles (default 1000; scripts/soak.sh
// runs 10000).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CCamAPIDll.h"
#include "clock.h"
#include "module_state.h"
#include "predicted_image.h"
#include "sim_camera.h"
#include "test_access.h"
#include "watchdog.h"
#include "world.h"
#include "world_fixture.h"
#include "dialogs/message_boxes.h"

namespace {

int GuiderCycles() {
  const char* v = std::getenv("CV_SOAK_GUIDER_CYCLES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 1000;
}

struct Frame {
  int bin, left, top, width, height;
  int exposureMs;
};

// Counts of one thread's loop.
struct Tally {
  std::atomic<int> exposures{0};
  std::atomic<int> failedReadouts{0};
  std::atomic<int> wrongImages{0};
  std::atomic<int> otherErrors{0};
  std::string firstProblem;  // written by the owning thread only
};

class LongNightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvworld::World::instance().reset();
    cvdlg::resetMessageBoxes();
    cvsim::Clock::instance().useVirtualTime(1000);
    cvsim::Clock::instance().setSpinStep(1);
    FreshModuleState();
  }
  void TearDown() override {
    cvworld::World::instance().setOperationObserver(nullptr);
    cvworld::World::instance().reset();
    cvdlg::resetMessageBoxes();
    cvsim::Clock::instance().setSpinStep(0);
    cvsim::Clock::instance().useRealTime();
    g_sharedDevice = 0;
    g_readLockOwner.store(nullptr);
  }
  static int Link(CCamAPIDll& o) {
    int address = 0, status = 0;
    enumZZCAM2 out = CorvaneKTCamera;
    return o.CCEstablishLink(NoLPTPort, address, CorvaneKTCamera, out, 0, status);
  }
};

// One exposure through the host's slots; the image is checked against the
// pattern. `whileWaiting` runs between completion polls.
template <typename Wait>
void Expose(CCamAPIDll& o, const cvsim::SensorSpec& spec, bool guide, const Frame& f,
            Tally* tally, Wait whileWaiting) {
  const enumZZCAM2 cam = CorvaneKTCamera;
  const enumWhichCCD2 which = guide ? TrackingCCD : ImagingCCD;
  const int unused = 0, leaveShutter = 0, keep = 0;
  int chipW = 0, chipH = 0, unusedOut = 0;
  auto problem = [&](const std::string& what) {
    if (tally->firstProblem.empty()) tally->firstProblem = what;
  };
  if (o.CCGetChipSize(cam, which, f.bin, f.bin, unused, chipW, chipH, unusedOut) != 0 ||
      f.left + f.width > chipW || f.top + f.height > chipH) {
    ++tally->otherErrors;
    problem("chip size");
    return;
  }
  o.CCSetBinnedSubFrame(cam, which, f.left, f.top, f.left + f.width, f.top + f.height);
  if (o.CCStartExposure(cam, which, (f.exposureMs + 0.5) / 1000.0, LightFrame, unused,
                        leaveShutter) != 0) {
    ++tally->otherErrors;
    problem("start");
    return;
  }
  const int mode = TA::mainExposure(o)->mode;
  int complete = 0;
  for (int polls = 0; !complete; ++polls) {
    if (polls > 1000000) {
      ++tally->otherErrors;
      problem("exposure never completes");
      return;
    }
    o.CCIsExposureComplete(cam, which, &complete, nullptr);
    if (!complete) {
      whileWaiting();
      cvsim::Clock::instance().advance(5);
    }
  }
  o.CCEndExposure(cam, which, keep, leaveShutter);
  o.BeforeDownload(cam, which);
  const cvscenario::Expected e =
      cvscenario::Predict(spec, guide, mode, f.left, f.top, f.width, f.height);
  std::vector<uint8_t> buffer(e.bufferBytes(), 0xA5);
  ++tally->exposures;
  if (o.CCReadoutImage(cam, which, unused, f.width, f.height, buffer.data()) != 0) {
    ++tally->failedReadouts;
    problem("readout failed");
    return;
  }
  if (cvscenario::WrongPixels(e, buffer.data(), f.width) != 0) {
    ++tally->wrongImages;
    problem("image differs from the pattern");
  }
}

TEST_F(LongNightTest, ImagerAndGuiderShareTheCameraAllNight) {
  const int guiderCycles = GuiderCycles();
  auto camera = cvsim::AttachCamera("0A30");  // T21: guide head, cooler, shutter
  ASSERT_TRUE(camera);
  camera->setTestPattern(true);
  const cvsim::SensorSpec spec = camera->spec();

  CCamAPIDll imager;  // instance 0
  CCamAPIDll guider;  // instance 1: the attached guider
  TA::attachedGuider(guider) = 1;
  ASSERT_EQ(Link(imager), 0);
  ASSERT_EQ(Link(guider), 0);
  ASSERT_EQ(g_sharedDevice, 1);
  ASSERT_EQ(TA::attachedGuider(guider), 1);
  int on = 1;
  ASSERT_EQ(imager.CCRegulateTemp(on, -10.0), 0);
  camera->clearLog();

  // The world's order of operations: a read request opens a window for its
  // handle that the handle's next read closes; a request of the other
  // handle inside it is an interleaved request. Writes are observed under
  // the plug-in's write lock and data reads under its read lock, so the
  // observed order is the order on the camera.
  const uintptr_t imagerHandle = reinterpret_cast<uintptr_t>(TA::device(imager));
  const uintptr_t guiderHandle = reinterpret_cast<uintptr_t>(TA::device(guider));
  std::mutex logMutex;
  uintptr_t windowOwner = 0;
  long interleaved = 0, requests = 0, foreignHandles = 0;
  cvworld::World::instance().setOperationObserver([&](const cvworld::Operation& op) {
    std::lock_guard<std::mutex> l(logMutex);
    if (op.handle != imagerHandle && op.handle != guiderHandle) {
      ++foreignHandles;
      return;
    }
    if (op.kind == cvworld::Operation::Write && (op.asked == 18 || op.asked == 22)) {
      ++requests;
      if (windowOwner != 0 && windowOwner != op.handle) ++interleaved;
      windowOwner = op.handle;
    } else if (op.kind == cvworld::Operation::Read && op.handle == windowOwner) {
      windowOwner = 0;
    }
  });

  Tally imagerTally, guiderTally;
  std::atomic<bool> guiderDone{false};
  std::atomic<int> coolerPolls{0}, relayResults{0};
  const uint64_t virtualStart = cvsim::Clock::instance().nowMs();
  const auto wallStart = std::chrono::steady_clock::now();
  {
    cvtest::Watchdog watchdog(std::chrono::seconds(600), "the long night");
    std::thread guiding([&] {
      const Frame f{1, 100, 90, 64, 48, 50};
      for (int i = 0; i < guiderCycles; ++i) {
        Expose(guider, spec, true, f, &guiderTally, [] {});
        // A correction: one line for 20 ms, timed by the plug-in.
        const int east = (i % 2) ? 2 : 0, west = (i % 2) ? 0 : 2, none = 0, wait = 1, stop = 0;
        if (guider.CCActivateRelays(east, west, none, none, wait, stop, none) != 0)
          ++relayResults;
      }
      guiderDone = true;
    });
    std::thread imaging([&] {
      const Frame f{2, 37, 21, 160, 120, 2000};
      do {
        Expose(imager, spec, false, f, &imagerTally, [&] {
          double t = 0, unusedOut = 0, setpoint = 0;
          int status = 0;
          char text[16];
          imager.CCQueryTemperature(t, unusedOut, text, sizeof text, status, setpoint);
          ++coolerPolls;
        });
      } while (!guiderDone.load());
    });
    guiding.join();
    imaging.join();
  }
  const double wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  cvworld::World::instance().setOperationObserver(nullptr);
  std::printf("long night: %d guider and %d imager exposures, %d cooler polls, %.1f s of "
              "virtual time in %.2f s\n",
              guiderTally.exposures.load(), imagerTally.exposures.load(), coolerPolls.load(),
              (cvsim::Clock::instance().nowMs() - virtualStart) / 1000.0, wallSeconds);

  for (Tally* t : {&guiderTally, &imagerTally}) {
    SCOPED_TRACE(t == &guiderTally ? "guider" : "imager");
    EXPECT_EQ(t->failedReadouts.load(), 0) << t->firstProblem;
    EXPECT_EQ(t->wrongImages.load(), 0) << t->firstProblem;
    EXPECT_EQ(t->otherErrors.load(), 0) << t->firstProblem;
  }
  EXPECT_EQ(guiderTally.exposures.load(), guiderCycles);
  EXPECT_GE(imagerTally.exposures.load(), 1);
  EXPECT_EQ(relayResults.load(), 0) << "a relay pulse was refused";
  EXPECT_EQ(interleaved, 0) << "read requests interleaved";
  EXPECT_EQ(foreignHandles, 0);
  EXPECT_EQ(requests, guiderTally.exposures.load() + imagerTally.exposures.load());

  // The camera's own log: every pixel read went to the connection that
  // asked, and every readout was collected.
  size_t pixelReads = 0, misdelivered = 0;
  for (const cvsim::LoggedRead& r : camera->reads()) {
    if (r.source != cvsim::LoggedRead::Pixels) continue;
    ++pixelReads;
    if (r.requester != r.connection) ++misdelivered;
  }
  EXPECT_EQ(misdelivered, 0u);
  EXPECT_EQ(pixelReads, static_cast<size_t>(requests));
  EXPECT_EQ(camera->queuedReadouts(), 0u);
  // Each connection asked for one sensor only: the imager for the CCD, the
  // guider for the guide head.
  std::map<uint32_t, std::set<int>> sensorsOf;
  size_t perSensor[2] = {0, 0};
  for (const cvsim::Readout& r : camera->readouts()) {
    sensorsOf[r.connection].insert(r.request.sensor);
    ++perSensor[r.request.sensor & 1];
  }
  EXPECT_EQ(sensorsOf.size(), 2u);
  for (const auto& c : sensorsOf) EXPECT_EQ(c.second.size(), 1u);
  EXPECT_EQ(perSensor[0], static_cast<size_t>(imagerTally.exposures.load()));
  EXPECT_EQ(perSensor[1], static_cast<size_t>(guiderTally.exposures.load()));

  EXPECT_EQ(g_readLock.load(), 0);
  EXPECT_EQ(g_writeLock.load(), 0);
  for (CCamAPIDll* o : {&imager, &guider}) {
    EXPECT_EQ(TA::readInProgress(*o), 0);
    EXPECT_EQ(TA::delayedReadPending(*o), 0);
  }
  guider.CCDisconnect(0);
  imager.CCDisconnect(0);
  EXPECT_EQ(cvworld::World::instance().openHandleCount(), 0u);
}

}  // namespace
