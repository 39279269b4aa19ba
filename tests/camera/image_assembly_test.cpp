// The readout into the host's buffer, against the scripted camera: a queue
// of read payloads (one block per request, taken in pieces if asked in
// pieces) and a log of writes. Every layout of the host buffer is checked
// whole, gaps between rows and a guard zone after the image included.
#define CV_ALLOC_FAILURE_IMPLEMENTATION
#include "alloc_failure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_driver.h"
#include "CCamAPIDll.h"
#include "clock.h"
#include "module_state.h"
#include "pixel_reference.h"
#include "scripted_camera.h"
#include "test_access.h"
#include "tick_wait.h"
#include "world.h"
#include "world_fixture.h"
#include "transport_faults.h"

namespace {

using ref::Bytes;
using Exposure = CCamAPIDll::Exposure;

const char kPath[] = "\\\\?\\usb#vid_1a2b&pid_0f00#fake#{assembly}";
const enumZZCAM2 kCam = CorvaneKTCamera;
const enumWhichCCD2 kImg = ImagingCCD;

// What kind of camera the object drives.
struct Camera {
  int progressive;
  int model;
  int guideHead;
  int bits;
};
const Camera kProgressive{1, 5, 0, 16};
const Camera kInterlaced{0, 0x41, 0, 16};
const Camera kModel89{1, 89, 0, 16};
const Camera kModel90{0, 90, 0, 16};
const Camera kGuideHead{1, 5, 1, 16};

class AssemblyTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    cam = std::make_shared<cvtest::ScriptedCamera>();
    cvworld::World::instance().publish(cvsim::kCameraDriverClass, kPath, cam);
    o.reset(AllocObject());
    HANDLE h = CreateFileA(kPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    TA::device(*o) = h;
    cvsim::Clock::instance().setSpinStep(1);
  }
  void TearDown() override {
    cvsim::Clock::instance().setSpinStep(0);
    cvtest::StopFailingAllocations();
    delete TA::mainExposure(*o);
    TA::mainExposure(*o) = nullptr;
    o.reset();
    WorldTest::TearDown();
  }

  void Use(const Camera& c) {
    TA::progressive(*o) = c.progressive;
    TA::model(*o) = c.model;
    TA::attachedGuider(*o) = c.guideHead;
    TA::imagerParams(*o).bytes[14] = static_cast<uint8_t>(c.bits);
  }
  Exposure& Record(int mode, int w, int h, int resample = 0) {
    delete TA::mainExposure(*o);
    Exposure* e = new Exposure;
    e->mode = mode;
    e->width = static_cast<uint16_t>(w);
    e->height = static_cast<uint16_t>(h);
    e->resample = resample;
    e->model = TA::model(*o);
    e->fieldSelector = (mode == 1 || mode == 3) ? 3 : 1;
    e->exposureMs = 100;
    TA::mainExposure(*o) = e;
    return *e;
  }
  int Readout(unsigned char* buffer) {
    const int unused = 0, a = 1, b = 1;
    return o->CCReadoutImage(kCam, kImg, unused, a, b, buffer);
  }
  void ExpectReadStateCleared() {
    EXPECT_EQ(TA::mainExposure(*o), nullptr);
    EXPECT_EQ(TA::readInProgress(*o), 0);
    EXPECT_EQ(TA::delayedReadPending(*o), 0);
    EXPECT_EQ(g_readLock.load(), 0);
  }

  std::shared_ptr<cvtest::ScriptedCamera> cam;
  std::unique_ptr<CCamAPIDll> o;
};

// ---- Layouts ----

enum class Lay { Guide, Rows, Split89, Interleave, Unfold90, Stretch, Untouched };

struct LayoutCase {
  const char* name;
  Camera camera;
  int mode, resample, w, h;
  Lay lay;
  size_t stride;      // bytes between row starts
  size_t rowsWritten;
};

const LayoutCase kLayouts[] = {
    {"single read w=4: rows of 8 every 8", kProgressive, 1, 0, 4, 3, Lay::Rows, 8, 3},
    {"single read w=5: rows of 10 every 16", kProgressive, 1, 0, 5, 3, Lay::Rows, 16, 3},
    {"progressive sensor, mode 4: single read", kProgressive, 4, 0, 5, 3, Lay::Rows, 16, 3},
    {"progressive sensor, mode 3: single read", kProgressive, 3, 1, 3, 2, Lay::Rows, 8, 2},
    {"progressive sensor, mode 0: single read", kProgressive, 0, 0, 5, 3, Lay::Rows, 16, 3},
    {"progressive sensor, mode 2: single read", kProgressive, 2, 0, 4, 5, Lay::Rows, 8, 5},
    {"interlaced sensor, mode 1: single read", kInterlaced, 1, 0, 6, 5, Lay::Rows, 16, 5},
    {"guide head w=5: rows every 16", kGuideHead, 1, 0, 5, 3, Lay::Guide, 16, 3},
    {"guide head w=4", kGuideHead, 1, 0, 4, 2, Lay::Guide, 8, 2},
    {"model 89 w=5 h=4", kModel89, 1, 0, 5, 4, Lay::Split89, 16, 4},
    {"model 89 w=8 h=6", kModel89, 1, 0, 8, 6, Lay::Split89, 16, 6},
    {"model 89 w=8 h=5: odd last row zeros", kModel89, 1, 0, 8, 5, Lay::Split89, 16, 5},
    {"model 89 w=5 h=3: odd last row zeros", kModel89, 1, 0, 5, 3, Lay::Split89, 16, 3},
    {"mode 2 h=7: rows 0-5 only", kInterlaced, 2, 0, 5, 7, Lay::Interleave, 16, 6},
    {"mode 4 w=4 h=6", kInterlaced, 4, 0, 4, 6, Lay::Interleave, 8, 6},
    {"model 90 mode 2 w=6 h=8: no gaps", kModel90, 2, 0, 6, 8, Lay::Unfold90, 12, 8},
    {"model 90 mode 4 w=5 h=8: no gaps", kModel90, 4, 0, 5, 8, Lay::Unfold90, 10, 8},
    {"Fast w=4: rows every 16", kInterlaced, 3, 1, 4, 4, Lay::Stretch, 16, 4},
    {"Fast w=5: rows every 16", kInterlaced, 3, 1, 5, 4, Lay::Stretch, 16, 4},
    {"Fast w=9 h=5", kInterlaced, 3, 1, 9, 5, Lay::Stretch, 32, 5},
    {"Fast with resample off: untouched", kInterlaced, 3, 0, 4, 4, Lay::Untouched, 16, 0},
    {"mode 0: nothing placed", kInterlaced, 0, 0, 4, 4, Lay::Untouched, 8, 0},
};

// The camera's payloads for a case and the host buffer it must produce.
struct Script {
  Bytes first, second;
  size_t extent = 0;       // bytes the image covers in the host buffer
  Bytes expected;          // image bytes over 0xAA, extent long
};

Script MakeScript(const LayoutCase& c, uint32_t seed) {
  Script s;
  const size_t w = c.w, h = c.h;
  const bool two = c.lay == Lay::Interleave || c.lay == Lay::Unfold90;
  const size_t n = (c.camera.progressive || c.mode == 1 || c.camera.guideHead) ? h : h / 2;
  const size_t first = c.camera.guideHead ? w * h : 2 * w * n;
  s.first = ref::Random(first, seed);
  if (two) s.second = ref::Random(2 * w * n, seed + 1);
  const size_t rowBytes = 2 * w;
  s.extent = c.rowsWritten ? (c.rowsWritten - 1) * c.stride + rowBytes : 0;
  s.expected.assign(s.extent, 0xAA);
  auto putRow = [&](size_t r, const uint8_t* src) {
    std::memcpy(s.expected.data() + r * c.stride, src, rowBytes);
  };
  switch (c.lay) {
    case Lay::Guide:
      for (size_t r = 0; r < h; ++r)
        for (size_t k = 0; k < w; ++k) {
          s.expected[r * c.stride + 2 * k] = 0;
          s.expected[r * c.stride + 2 * k + 1] = s.first[r * w + k];
        }
      break;
    case Lay::Rows:
      for (size_t r = 0; r < h; ++r) putRow(r, s.first.data() + r * rowBytes);
      break;
    case Lay::Split89: {
      Bytes rows = ref::R31(s.first, c.w, c.h);
      for (size_t r = 0; r < h; ++r) putRow(r, rows.data() + r * rowBytes);
      break;
    }
    case Lay::Interleave:
      for (size_t i = 0; i < n; ++i) {
        putRow(2 * i, s.first.data() + i * rowBytes);
        putRow(2 * i + 1, s.second.data() + i * rowBytes);
      }
      break;
    case Lay::Unfold90:
      s.expected = ref::R32(s.first, s.second, c.w, c.h);
      break;
    case Lay::Stretch:
      s.expected = ref::Resample(s.first, c.w, int(n), c.w, c.h, 0xAA);
      break;
    case Lay::Untouched:
      break;
  }
  return s;
}

TEST_F(AssemblyTest, EveryPathLaysOutTheHostBufferAsTabled) {
  const size_t kGuard = 32;
  uint32_t seed = 1;
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    Use(c.camera);
    Script s = MakeScript(c, seed++);
    ASSERT_EQ(s.expected.size(), s.extent);

    // Once with a guard zone after the image, once in a block of exactly the
    // image's length (the sanitizer build reports any byte beyond it).
    for (int exact = 0; exact < 2; ++exact) {
      Record(c.mode, c.w, c.h, c.resample);
      cam->queue(s.first);
      if (!s.second.empty()) cam->queue(s.second);
      const size_t size = exact ? s.extent : s.extent + kGuard;
      std::unique_ptr<unsigned char[]> host(new unsigned char[size ? size : 1]);
      std::memset(host.get(), 0xAA, size);
      EXPECT_EQ(Readout(host.get()), 0);
      EXPECT_EQ(Bytes(host.get(), host.get() + s.extent), s.expected);
      if (!exact) {
        EXPECT_EQ(Bytes(host.get() + s.extent, host.get() + size), Bytes(kGuard, 0xAA));
      }
      EXPECT_EQ(cam->queuedBytes(), 0u) << "payload not collected";
      ExpectReadStateCleared();
    }
  }
}

TEST_F(AssemblyTest, GuideHeadSampleBecomesTheHighByte) {
  Use(kGuideHead);
  Record(1, 2, 1);
  cam->queue({0x7F, 0x01});
  unsigned char host[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(Readout(host), 0);
  const unsigned char expected[4] = {0x00, 0x7F, 0x00, 0x01};
  EXPECT_EQ(0, std::memcmp(host, expected, 4));
  ASSERT_EQ(cam->reads().size(), 1u);
  EXPECT_EQ(cam->reads()[0].length, 2u);  // one byte per pixel
}

// ---- The second field ----

TEST_F(AssemblyTest, StaggeredFieldsRequestsFieldTwoAtOnce) {
  Use(kInterlaced);
  Exposure& e = Record(2, 4, 4);
  e.x = 1;
  cam->queue(ref::Random(16, 1));
  cam->queue(ref::Random(16, 2));
  std::vector<unsigned char> host(64, 0xAA);
  EXPECT_EQ(Readout(host.data()), 0);
  ASSERT_EQ(cam->written().size(), 1u);
  EXPECT_EQ(cam->written()[0].size(), 18u);
  EXPECT_EQ(cam->written()[0][1], 3);  // read now
  EXPECT_EQ(cam->written()[0][2], 2);  // field 2
  ASSERT_EQ(cam->reads().size(), 2u);
  EXPECT_EQ(cam->reads()[1].length, 16u);
}

TEST_F(AssemblyTest, InterlacedWaitsForTheCameraTimedSecondField) {
  // The wait is measured from its own start, so a tick counter that wraps
  // during it neither ends it at once nor stretches it by 49 days.
  const struct {
    const char* name;
    uint32_t startTick;
  } cases[] = {{"ordinary", 1000},
               {"counter wraps during the wait", 0xFFFFFFFFu - 1000},
               {"counter wraps 1 s into the wait", 0xFFFFFC00u},
               {"wait ends on the last tick before the wrap", 0xFFFFFFFFu - 2500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cvsim::Clock::instance().useVirtualTime(c.startTick);
    cvsim::Clock::instance().setSpinStep(1);
    cam->clearWrites();
    cam->clearReads();
    Use(kInterlaced);
    Exposure& e = Record(4, 4, 4);
    e.exposureMs = 2500;
    cam->queue(ref::Random(16, 1));
    cam->queue(ref::Random(16, 2));
    std::vector<unsigned char> host(64, 0xAA);
    const uint64_t before = cvsim::Clock::instance().nowMs();
    EXPECT_EQ(Readout(host.data()), 0);
    ASSERT_GE(cam->written().size(), 1u);
    EXPECT_EQ(cam->written()[0].size(), 22u);
    EXPECT_EQ(cam->written()[0][1], 2);  // delayed read
    EXPECT_EQ(cam->written()[0][2], 2);  // field 2
    const unsigned char ms[4] = {0xC4, 0x09, 0, 0};  // 2500
    EXPECT_EQ(0, std::memcmp(cam->written()[0].data() + 18, ms, 4));
    // A 2.5 s wait falls in the window of the final register clear.
    ASSERT_EQ(cam->written().size(), 2u);
    EXPECT_EQ(cam->written()[1][1], 1);
    ASSERT_EQ(cam->reads().size(), 2u);
    EXPECT_GE(cam->reads()[1].tick, before + 2500) << "second field read before its time";
    EXPECT_LE(cam->reads()[1].tick, before + 2510) << "second field read long after its time";
  }
}

// The second-field wait sleeps between looks at the register clears. On a
// clock that only its sleeps move (no spin step) the clears fall on its poll
// grid: each 30 s clear within a few scheduler ticks of its due time, the
// final one inside its window 2001..2999 ms before the end wherever the grid
// falls, none after it; field 2 is read at the end, at most a scheduler
// tick late, also when a clear took so long that a sleep measured from
// before it would carry the counter past the end.
TEST_F(AssemblyTest, InterlacedWaitSleepsBetweenLooksAndKeepsTheClearWindows) {
  const uint64_t kTick = cvwait::kSchedulerTickMs;
  const struct {
    const char* name;
    uint32_t startTick, ms;
    uint64_t clearTakesMs;
    size_t clears;
  } cases[] = {
      {"65 s: two 30 s clears and the final one", 1000, 65000, 0, 3},
      {"65 s across the counter wrap", 0xFFFFFFFFu - 40000, 65000, 0, 3},
      {"a 30 s clear just before the final window", 1000, 33000, 0, 2},
      {"the final clear ends the 30 s ones", 1000, 31500, 0, 1},
      {"the final window at the first look", 1000, 2999, 0, 1},
      {"the final window one look later", 1000, 3000, 0, 1},
      {"shorter than the final window", 1000, 2000, 0, 0},
      {"a clear that takes until just before the end", 1000, 2520, 2519, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cvsim::Clock& clock = cvsim::Clock::instance();
    clock.useVirtualTime(c.startTick);
    cam->clearWrites();
    cam->clearReads();
    Use(kInterlaced);
    Exposure& e = Record(4, 4, 4);
    e.exposureMs = c.ms;
    cam->queue(ref::Random(16, 1));
    cam->queue(ref::Random(16, 2));
    // Three readings a look; a wait that spun would never see the end.
    const uint64_t mostReadings = 3 * (c.ms / cvwait::kPollEveryMs + 2) + 2 * c.clears;
    uint64_t readings = 0;
    clock.setTickHook([&](uint64_t) {
      if (++readings > mostReadings) throw std::runtime_error("the wait reads without sleeping");
    });
    std::vector<unsigned char> host(64, 0xAA);
    const uint64_t start = clock.nowMs();  // the counter does not move before the wait
    // A register clear takes its time on the clock.
    cam->onWrite([&](const Bytes& w) {
      if (w.size() == 8 && w[1] == 1) clock.advance(c.clearTakesMs);
    });
    try {
      EXPECT_EQ(Readout(host.data()), 0);
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << error.what();
    }
    clock.setTickHook(nullptr);
    cam->onWrite(nullptr);
    const uint64_t end = start + c.ms;
    ASSERT_EQ(cam->reads().size(), 2u);
    EXPECT_GE(cam->reads()[1].tick, end) << "second field read before its time";
    EXPECT_LE(cam->reads()[1].tick, end + kTick) << "second field read long after its time";

    std::vector<uint64_t> clears;
    const std::vector<cvtest::ScriptedCamera::Write> writes = cam->writes();
    for (size_t k = 1; k < writes.size(); ++k)
      if (writes[k].bytes[1] == 1) clears.push_back(writes[k].tick);
    ASSERT_EQ(clears.size(), c.clears);
    uint64_t previous = start;
    for (size_t k = 0; k < clears.size(); ++k) {
      const uint64_t left = end - clears[k];
      if (k + 1 < clears.size()) {
        EXPECT_GT(clears[k] - previous, 30000u) << "clear " << k;
        EXPECT_LE(clears[k] - previous, 30000u + 3 * kTick) << "clear " << k;
      } else {
        EXPECT_GE(left, 2001u) << "the final clear comes too late";
        EXPECT_LE(left, 2999u) << "the final clear comes too early";
      }
      previous = clears[k];
    }
  }
}

// An image of two fields is read only when both reads succeed: a good
// second field must not hide a failed first one. After a failed read the
// camera still owes that request's data: on a camera of its own the object
// tells it to drop them (a reset, once the image is over); on a shared
// camera, where the other object may be exposing, nothing more is sent.
TEST_F(AssemblyTest, ResultIsThatOfBothReads) {
  const Bytes kReset{0x00, 0x06, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    const Camera* camera;
    int mode;
    bool firstFails, secondFails;
    int expected;
  } cases[] = {{"first fails, second succeeds", &kInterlaced, 2, true, false, 1},
               {"first succeeds, second fails", &kInterlaced, 2, false, true, 1},
               {"both succeed", &kInterlaced, 2, false, false, 0},
               {"single read fails", &kProgressive, 1, true, false, 1},
               {"single read succeeds", &kProgressive, 1, false, false, 0}};
  for (int shared : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + std::string(shared ? ", shared camera" : ""));
      g_sharedDevice = shared;
      Use(*c.camera);
      Record(c.mode, 4, 4);
      const bool two = !c.camera->progressive;
      // A read the transport fails takes nothing from the script.
      cvworld::TransportFaults& transport = cvworld::World::instance().faults(kPath);
      if (c.firstFails) transport.failRead(1); else cam->queue(ref::Random(two ? 16 : 32, 3));
      if (two) {
        if (c.secondFails) transport.failRead(2); else cam->queue(ref::Random(16, 4));
      }
      cam->clearWrites();
      std::vector<unsigned char> host(64, 0xAA);
      EXPECT_EQ(Readout(host.data()), c.expected);
      ExpectReadStateCleared();
      std::vector<Bytes> expected;
      if (two) expected.push_back(cam->written().empty() ? Bytes{} : cam->written().front());
      if (c.expected != 0 && !shared) expected.push_back(kReset);
      EXPECT_EQ(cam->written(), expected);
      if (two) {
        ASSERT_FALSE(cam->written().empty());
        EXPECT_EQ(cam->written().front()[1], 0x03) << "the request for field 2";
      }
      cam->clearQueue();
      transport.clear();
      g_sharedDevice = 0;
    }
  }
}

TEST_F(AssemblyTest, ShortReadLeavesZerosNotStaleMemory) {
  Use(kProgressive);
  Record(1, 4, 2);
  cam->queue(ref::Samples({1, 2, 3, 4, 5}));  // 5 of 8 samples
  std::vector<unsigned char> host(16, 0xAA);
  EXPECT_EQ(Readout(host.data()), 1) << "a short image is not reported as read";
  EXPECT_EQ(Bytes(host.begin(), host.end()), ref::Samples({1, 2, 3, 4, 5, 0, 0, 0}));
}

// ---- Shared camera: the read lock ----

TEST_F(AssemblyTest, ReadLockIsGivenUpAfterEachReadAndTakenAnewForFieldTwo) {
  g_sharedDevice = 1;
  Use(kInterlaced);
  Exposure& e = Record(2, 4, 4);
  TA::RequestReadNow(*o, e);  // what BeforeDownload sends: takes the lock
  ASSERT_EQ(g_readLock.load(), 1);
  cam->clearWrites();
  cam->queue(ref::Random(16, 1));
  cam->queue(ref::Random(16, 2));
  std::vector<unsigned char> host(64, 0xAA);
  EXPECT_EQ(Readout(host.data()), 0);
  ASSERT_EQ(cam->reads().size(), 2u);
  EXPECT_EQ(cam->reads()[0].readLock, 1);
  EXPECT_EQ(cam->reads()[1].readLock, 1);  // the second request took it again
  ExpectReadStateCleared();
}

TEST_F(AssemblyTest, LockHeldByTheOtherObjectIsNotReleased) {
  g_sharedDevice = 1;
  Use(kProgressive);
  Record(1, 4, 1);
  cam->queue(ref::Random(8, 1));
  int other = 0;
  TakeReadLockFor(&other);  // the other object's request is outstanding
  std::vector<unsigned char> host(8, 0xAA);
  EXPECT_EQ(Readout(host.data()), 0);
  EXPECT_EQ(g_readLock.load(), 1);
  EXPECT_TRUE(ReleaseReadLockHeldBy(&other));
}

// ---- Buffers that cannot be had ----

TEST_F(AssemblyTest, FailedBufferDrainsTheCameraAndClearsTheReadState) {
  struct Case {
    const char* what;
    Camera camera;
    int mode, w, h;
    int failing;  // which allocation of the readout fails
    size_t requests;  // request writes the readout may send
  } cases[] = {
      {"single read, read buffer", kProgressive, 1, 300, 200, 1, 0},
      {"model 89 w=302, scratch buffer", kModel89, 1, 302, 200, 2, 0},
      {"mode 2, read buffer", kInterlaced, 2, 300, 200, 1, 0},
      {"mode 4, second-field buffer", kInterlaced, 4, 300, 200, 2, 0},
      {"guide head, read buffer", kGuideHead, 1, 300, 200, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sharedDevice = 1;
    Use(c.camera);
    Exposure& e = Record(c.mode, c.w, c.h);
    TA::RequestReadNow(*o, e);
    cam->clearWrites();
    const size_t n = (c.camera.progressive || c.mode == 1) ? c.h : c.h / 2;
    const size_t bytes = (c.camera.guideHead ? 1 : 2) * size_t(c.w) * n;
    cam->queue(ref::Random(bytes, 9));  // what the camera owes
    std::vector<unsigned char> host(4 * size_t(c.w) * c.h, 0xAA);
    {
      cvtest::ScopedAllocFailure fail(c.failing);
      EXPECT_EQ(Readout(host.data()), 1);
      EXPECT_EQ(fail.failed(), 1);
    }
    EXPECT_EQ(host, std::vector<unsigned char>(host.size(), 0xAA)) << "host buffer written";
    EXPECT_EQ(cam->queuedBytes(), 0u) << "data left in the camera for the next image";
    EXPECT_EQ(cam->written().size(), c.requests) << "a second field was requested";
    ExpectReadStateCleared();

    // The next readout sees its own data.
    Record(1, 4, 1);
    Use(kProgressive);
    Bytes next = ref::Random(8, 10);
    cam->queue(next);
    TA::RequestReadNow(*o, *TA::mainExposure(*o));
    std::vector<unsigned char> out(8, 0xAA);
    EXPECT_EQ(Readout(out.data()), 0);
    EXPECT_EQ(Bytes(out.begin(), out.end()), next);
    g_sharedDevice = 0;
    cam->clearQueue();
    cam->clearWrites();
  }
}

TEST_F(AssemblyTest, SizesBeyondThirtyTwoBitsAreRefused) {
  // 65535 x 65535 pixels of 16 bits is 8.6e9 bytes: refused before any
  // buffer is obtained, with nothing written to the host's buffer.
  Use(kProgressive);
  Record(1, 65535, 65535);
  cam->queue(ref::Random(1000, 1));  // what a camera would begin to send
  unsigned char host[16];
  std::memset(host, 0xAA, sizeof host);
  EXPECT_EQ(Readout(host), 1);
  for (unsigned char b : host) EXPECT_EQ(b, 0xAA);
  EXPECT_EQ(cam->queuedBytes(), 0u);
  ExpectReadStateCleared();
}

TEST_F(AssemblyTest, NoHostBufferOrNoRecordIsRefused) {
  Use(kProgressive);
  Record(1, 4, 2);
  cam->queue(ref::Random(16, 1));
  EXPECT_EQ(Readout(nullptr), 1);
  EXPECT_EQ(cam->queuedBytes(), 0u);
  ExpectReadStateCleared();
  unsigned char host[8] = {};
  EXPECT_EQ(Readout(host), 1);  // no record any more
}

// ---- Found by fuzzing (tests/fuzz) ----

// Readouts with nothing to read or nothing to place: a two-field subframe of
// one line (no line in either field), samples narrower than a byte (rows of
// no bytes), a model 89 frame of no columns. Each gives the host's buffer
// nothing, uses no null buffer for the device or the copies, and leaves the
// read state clear.
TEST_F(AssemblyTest, EmptyFieldsAndEmptyRowsTouchNothing) {
  struct Case {
    const char* name;
    Camera camera;
    int mode, w, h;
    bool hostBuffer;
  };
  const Camera kFourBits{0, 0x41, 0, 4};
  const Case cases[] = {
      {"staggered, one line", kInterlaced, 2, 4, 1, true},
      {"interlaced, one line", kInterlaced, 4, 4, 1, true},
      {"staggered, 4-bit samples, no buffer", kFourBits, 2, 4, 4, false},
      {"interlaced, 4-bit samples, no buffer", kFourBits, 4, 4, 4, false},
      {"model 89, no columns, odd height, no buffer", kModel89, 1, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(c.camera);
    Record(c.mode, c.w, c.h);
    std::vector<unsigned char> host(16, 0xAA);
    Readout(c.hostBuffer ? host.data() : nullptr);
    for (unsigned char b : host) EXPECT_EQ(b, 0xAA);
    ExpectReadStateCleared();
  }
}

// The longest exposure (the counter's full range, 2^32 - 1 ms) ends its
// wait also when the counter steps over the one millisecond that ends it;
// the wait went on round the counter again. Found by the camera fuzz target.
TEST_F(AssemblyTest, InterlacedWaitOfTheFullRangeEndsWhenSteppedOver) {
  Use(kInterlaced);
  Exposure& e = Record(4, 4, 4);
  e.exposureMs = 0xFFFFFFFFu;
  cam->queue(ref::Random(16, 1));
  cam->queue(ref::Random(16, 2));
  cvsim::Clock& clock = cvsim::Clock::instance();
  const uint64_t lap = 1ull << 32;
  uint64_t t = 0;  // the wait's start: the first reading of the readout
  int readings = 0;
  clock.setTickHook([&](uint64_t now) {
    if (++readings == 1) t = now;
    if (readings == 3) clock.advance(t + lap - 6 - now);   // nearly there
    if (readings == 5) clock.advance(t + lap + 20 - now);  // and over it
    // Still waiting long after: a lap had begun. Get out of the loop.
    if (readings == 200000) throw std::runtime_error("the wait went round the counter again");
  });
  std::vector<unsigned char> host(64, 0xAA);
  try {
    EXPECT_EQ(Readout(host.data()), 0);
  } catch (const std::runtime_error& error) {
    ADD_FAILURE() << error.what();
  }
  clock.setTickHook(nullptr);
  ExpectReadStateCleared();
}

// Model 89 reporting pixels of other than 16 bits: the pair split still
// takes 16-bit samples, 2wh bytes, from a read buffer that must hold them
// (it held what the camera sends, wh bytes for 8 bits, and the split read
// past it); the host's rows of bits * w / 8 bytes stay within their extent.
TEST_F(AssemblyTest, Model89WithNarrowPixelsSplitsWithinItsBuffers) {
  for (int bits : {8, 0, 24}) {
    SCOPED_TRACE(bits);
    Use(Camera{1, 89, 0, bits});
    Record(1, 6, 4);
    const size_t rowBytes = static_cast<size_t>(bits) * 6 / 8;
    const size_t stride = (rowBytes + 7) & ~size_t(7);
    const size_t extent = rowBytes ? 3 * stride + rowBytes : 0;
    cam->queue(ref::Random(6 * 4 * static_cast<size_t>(bits) / 8, 3));
    std::vector<unsigned char> host(extent + 16, 0xAA);
    Readout(host.data());
    for (size_t i = extent; i < host.size(); ++i) EXPECT_EQ(host[i], 0xAA) << i;
    ExpectReadStateCleared();
  }
}

}  // namespace
