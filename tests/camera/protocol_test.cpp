// The command protocol on the wire: every command's bytes, what is read back,
// failed writes, and the write lock between two objects on one camera.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "CCamAPIDll.h"
#include "scripted_camera.h"
#include "test_access.h"
#include "watchdog.h"
#include "world_fixture.h"

using Event = cvtest::ScriptedCamera::Event;
using cvtest::ScriptedCamera;
using cvtest::ScriptedSetup;

namespace {

class ProtocolTest : public WorldTest {
 protected:
  // Each test starts from a scripted camera published with model 0x1234 and firmware 0x0A0B0C0D,
  // found and opened as index 0; RepliesAreDecodedLittleEndian reads these two values back.
  void SetUp() override {
    WorldTest::SetUp();
    ScriptedSetup spec;
    spec.model = 0x1234;
    spec.firmware = 0x0A0B0C0D;
    camera = cvtest::PublishScripted(spec);
    object.FindCameras();
    // ASSERT inside SetUp ends the test if opening index 0 fails, so no test body runs on an
    // unopened object.
    ASSERT_EQ(TA::OpenCamera(object, 0), 1);
    // Clearing after the open drops the open's own traffic, so a test's first logged event is the
    // first write it causes.
    camera->clearLog();
  }
  void TearDown() override {
    // The device handle is closed here, before the world fixture's own teardown runs.
    CloseHandle(TA::device(object));
    WorldTest::TearDown();
  }
  std::shared_ptr<ScriptedCamera> camera;
  CCamAPIDll object;
};

// One row of the command table: a label for SCOPED_TRACE, the call that sends the command, the
// exact bytes expected in the first write, and the length expected for the one reply read after
// it.
struct CommandCase {
  const char* name;
  std::function<void(CCamAPIDll&)> send;
  std::vector<uint8_t> bytes;
  uint32_t replyLength;  // 0: nothing is read back
};

// The table is a function-local static, built on the first call and returned by reference to every
// later call.
const std::vector<CommandCase>& Commands() {
  static const std::vector<CommandCase> cases = {
      {"reset", [](CCamAPIDll& o) { TA::Reset(o); }, {0x00, 0x06, 0, 0, 0, 0, 0, 0}, 0},
      {"clear registers, imaging CCD", [](CCamAPIDll& o) { TA::ClearRegisters(o, 0); },
       {0x40, 0x01, 0x08, 0, 0, 0, 0, 0}, 0},
      {"clear registers, guide head", [](CCamAPIDll& o) { TA::ClearRegisters(o, 1); },
       {0x40, 0x01, 0x08, 0, 0x00, 0x01, 0, 0}, 0},
      {"wipe pixels, guide head", [](CCamAPIDll& o) { TA::WipePixels(o, 1); },
       {0x40, 0x01, 0, 0, 0x01, 0x00, 0, 0}, 0},
      {"set timer 200 ms",
       [](CCamAPIDll& o) {
         // 200 is 0xC8, so the expected block ends C8 00 00 00, with the least significant byte
         // first.
         CCamAPIDll::Exposure e;
         e.exposureMs = 200;
         TA::SetTimer(o, e);
       },
       {0x40, 0x04, 0, 0, 0, 0, 0x04, 0, 0xC8, 0, 0, 0}, 0},
      {"set timer 0x01020304 ms",
       [](CCamAPIDll& o) {
         // Four distinct bytes make the order visible: 0x01020304 goes out as 04 03 02 01.
         CCamAPIDll::Exposure e;
         e.exposureMs = 0x01020304;
         TA::SetTimer(o, e);
       },
       {0x40, 0x04, 0, 0, 0, 0, 0x04, 0, 0x04, 0x03, 0x02, 0x01}, 0},
      {"get timer", [](CCamAPIDll& o) { TA::GetTimer(o); }, {0xC0, 0x05, 0, 0, 0, 0, 0, 0}, 4},
      {"CCD parameters",
       [](CCamAPIDll& o) {
         // Only the request and the reply length are checked here; the record the reply fills is
         // not looked at.
         CVCCDParams p;
         TA::GetCCDParameters(o, p);
       },
       {0x40, 0x08, 0, 0, 0x00, 0, 0x11, 0}, 17},
      {"guide-head parameters",
       [](CCamAPIDll& o) {
         // The expected bytes differ from the imaging request only in the fifth byte, 0x01 instead
         // of 0x00.
         CVCCDParams p;
         TA::GetGDRParameters(o, p);
       },
       {0x40, 0x08, 0, 0, 0x01, 0, 0x11, 0}, 17},
      {"relays 0x05", [](CCamAPIDll& o) { TA::SetTetrel(o, 0x05); },
       {0x00, 0x09, 0x05, 0, 0, 0, 0, 0}, 0},
      {"model", [](CCamAPIDll& o) { TA::GetModel(o); }, {0xC0, 0x0E, 0, 0, 0, 0, 0x02, 0}, 2},
      {"cooler 0x8ADC (on)", [](CCamAPIDll& o) { TA::ProcessCooler(o, 0x8ADC); },
       {0xC0, 0x1E, 0xDC, 0x0A, 0x01, 0x01, 0, 0}, 3},
      {"cooler 0x0ADC (off)", [](CCamAPIDll& o) { TA::ProcessCooler(o, 0x0ADC); },
       {0xC0, 0x1E, 0xDC, 0x0A, 0x00, 0x00, 0, 0}, 3},
      {"cooler poll", [](CCamAPIDll& o) { TA::ProcessCooler(o, 0); },
       {0xC0, 0x1F, 0, 0, 0, 0, 0, 0}, 3},
      {"cooler poll with only bit 15", [](CCamAPIDll& o) { TA::ProcessCooler(o, 0x8000); },
       {0xC0, 0x1F, 0, 0, 0, 0, 0, 0}, 3},
      {"shutter open", [](CCamAPIDll& o) { TA::ProcessShutter(o, 1); },
       {0xC0, 0x20, 0x00, 0x40, 0, 0, 0, 0}, 2},
      {"shutter closed", [](CCamAPIDll& o) { TA::ProcessShutter(o, 0); },
       {0xC0, 0x20, 0x00, 0x80, 0, 0, 0, 0}, 2},
      {"firmware version", [](CCamAPIDll& o) { TA::GetFirmwareVersion(o); },
       {0xC0, 0xFF, 0, 0, 0, 0, 0, 0}, 4},
  };
  return cases;
}

// Each row clears the log first, so every event belongs to that command alone: the first must be
// its write, and a reply read, when one is expected, must be the only other event.
TEST_F(ProtocolTest, EveryCommandWritesItsBytesAndReadsItsReply) {
  for (const CommandCase& c : Commands()) {
    SCOPED_TRACE(c.name);
    camera->clearLog();
    c.send(object);
    std::vector<Event> ev = camera->events();
    // ASSERT rather than EXPECT, because ev[0] is read on the next lines.
    ASSERT_GE(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, Event::Write);
    EXPECT_EQ(ev[0].bytes, c.bytes);
    if (c.replyLength == 0) {
      EXPECT_EQ(ev.size(), 1u) << "nothing is read back";
    } else {
      // ASSERT because ev[1] is read next; a missing or extra event ends this row's checks.
      ASSERT_EQ(ev.size(), 2u);
      EXPECT_EQ(ev[1].kind, Event::ReplyRead);
      EXPECT_EQ(ev[1].length, c.replyLength);
    }
  }
}

// Model and firmware come from the fixture's setup; the timer, the 640 by 480 size, 16 bits and
// capabilities 0x31 come from the scripted camera, since the setup does not set them.
TEST_F(ProtocolTest, RepliesAreDecodedLittleEndian) {
  EXPECT_EQ(TA::GetModel(object), 0x1234);
  EXPECT_EQ(TA::GetFirmwareVersion(object), 0x0A0B0C0Du);
  EXPECT_EQ(TA::GetTimer(object), 10000u);
  CVCCDParams p;
  EXPECT_NE(TA::GetCCDParameters(object, p), 0);
  EXPECT_EQ(p.width(), 640u);
  EXPECT_EQ(p.height(), 480u);
  EXPECT_EQ(p.bitsPerPixel(), 16u);
  EXPECT_EQ(p.capabilities(), 0x31u);
}

// A failed write: nothing is read and every reply operation gives 0.
TEST_F(ProtocolTest, FailedWriteReadsNothingAndGivesZero) {
  // failAllWrites on the shared transport makes every write fail, so each call below stops after
  // its write.
  cvtest::ScriptedTransport().failAllWrites(true);
  CVCCDParams p;
  // Filling the record with 0xEE makes any byte that is not cleared show up in the check below.
  std::memset(p.bytes, 0xEE, sizeof p.bytes);
  EXPECT_EQ(TA::GetModel(object), 0);
  EXPECT_EQ(TA::GetFirmwareVersion(object), 0u);
  EXPECT_EQ(TA::GetTimer(object), 0u);
  EXPECT_EQ(TA::GetCCDParameters(object, p), 0);
  for (uint8_t b : p.bytes) EXPECT_EQ(b, 0) << "the record is cleared before the write";
  // The same record, already zeroed, is passed again, this time for the guide head.
  EXPECT_EQ(TA::GetGDRParameters(object, p), 0);
  EXPECT_EQ(TA::ProcessCooler(object, 0x8ADC), 0);
  EXPECT_EQ(TA::Reset(object), 0);
  EXPECT_EQ(TA::SetTetrel(object, 1), 0);
  // The shutter call's return value is not checked; only the absence of its reply read is, through
  // the reads log below.
  TA::ProcessShutter(object, 1);
  EXPECT_TRUE(camera->reads().empty()) << "no command reads a reply after its write failed";
}

// An unanswered parameter request gives the read's own failure and leaves the
// record zero.
TEST_F(ProtocolTest, UnansweredParameterReadLeavesZeros) {
  // muteParameters leaves only the parameter request unanswered, so the write succeeds and the
  // read is the step that fails.
  camera->muteParameters = true;
  CVCCDParams p;
  std::memset(p.bytes, 0xEE, sizeof p.bytes);
  EXPECT_EQ(TA::GetCCDParameters(object, p), 0);  // the fake's read fails
  for (uint8_t b : p.bytes) EXPECT_EQ(b, 0);
}

TEST_F(ProtocolTest, NoLockIsTouchedWithoutASharedDevice) {
  // Without a shared device, Send must not look at g_writeLock at all, so a held flag cannot stop
  // it.
  g_sharedDevice = 0;
  g_writeLock.store(1);  // would block forever if Send took it
  EXPECT_EQ(TA::Reset(object), 1);
  EXPECT_EQ(g_writeLock.load(), 1);
  // The flag is restored so that the held value does not carry into later tests.
  g_writeLock.store(0);
}

TEST_F(ProtocolTest, SendHoldsTheWriteLockForItsWriteOnly) {
  // With a shared device, Send takes g_writeLock around its write; the scripted camera records the
  // flag's value with each event.
  g_sharedDevice = 1;
  EXPECT_EQ(TA::Reset(object), 1);
  std::vector<Event> ev = camera->events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].writeLock, 1) << "the lock is held during the write";
  EXPECT_EQ(g_writeLock.load(), 0) << "and released after it";
  // The reply of a command is read under neither lock.
  TA::GetModel(object);
  // The flag is still free after GetModel, which covers both its write and its reply read.
  EXPECT_EQ(g_writeLock.load(), 0);
}

TEST_F(ProtocolTest, SendWaitsForTheOtherObjectsWriteLock) {
  g_sharedDevice = 1;
  g_writeLock.store(1);  // held by the other object
  std::atomic<bool> done{false};
  std::thread t([&] {
    TA::Reset(object);
    done = true;
  });
  // 2000 yields give the worker time to reach the wait; done staying false and an empty log show
  // it did not get past the held flag.
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  EXPECT_FALSE(done.load());
  EXPECT_TRUE(camera->events().empty()) << "nothing written while the other object holds it";
  // Freeing the flag lets the blocked Reset take it, write, and release it again before join
  // returns.
  ReleaseSharedDeviceFlag(g_writeLock);
  t.join();
  std::vector<Event> ev = camera->events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].writeLock, 1) << "it took the lock for its own write";
  EXPECT_EQ(g_writeLock.load(), 0);
  // The global is reset so later tests run without a shared device.
  g_sharedDevice = 0;
}

// A wait for a flag that stays held sleeps between its tries rather than
// spin: on the virtual clock, which nothing else moves here, its sleeps
// carry the counter on while the other object holds the flag.
TEST_F(ProtocolTest, WaitForAFlagHeldLongSleepsBetweenTries) {
  cvtest::Watchdog watchdog(std::chrono::seconds(60), "the flag wait");
  cvsim::Clock& clock = cvsim::Clock::instance();
  g_sharedDevice = 1;
  g_writeLock.store(1);  // held by the other object
  // held is the virtual time at which the flag was taken; the main thread then yields until the
  // worker's sleeps have carried the clock 50 ms past it.
  const uint64_t held = clock.nowMs();
  std::thread t([&] { TA::Reset(object); });
  while (clock.nowMs() < held + 50) std::this_thread::yield();
  EXPECT_TRUE(camera->events().empty()) << "nothing written while the other object holds it";
  // released is read before the flag is freed, so a write tick at or after it shows that nothing
  // was written while the flag was held.
  const uint64_t released = clock.nowMs();
  ReleaseSharedDeviceFlag(g_writeLock);
  t.join();
  std::vector<Event> ev = camera->events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_GE(ev[0].tick, released);
  EXPECT_EQ(ev[0].writeLock, 1);
  EXPECT_EQ(g_writeLock.load(), 0);
  g_sharedDevice = 0;
}

}  // namespace
