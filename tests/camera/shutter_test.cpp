// The shutter command, and who may send it.
#include "scripted_camera_fixture.h"

namespace {

// Expected shutter command: only the fourth byte varies, 0x40 for any nonzero argument and 0x80
// for zero, as the cases below show.
Bytes Shutter(uint8_t high) { return {0xC0, 0x20, 0x00, high, 0, 0, 0, 0}; }

class ShutterTest : public ScriptedCameraTest {
 protected:
  void SetUp() override {
    ScriptedCameraTest::SetUp();
    // Every test starts with a shutter present; WhoIsHeldBack then sets its own value for each
    // case.
    TA::hasShutter(*object) = 1;
  }
};

TEST_F(ShutterTest, OpenAndCloseValuesAndTheTwoByteReply) {
  struct Case {
    int arg;
    uint8_t high;
  } cases[] = {{1, 0x40}, {7, 0x40}, {-1, 0x40}, {0, 0x80}};
  for (const Case& c : cases) {
    camera->clearLog();
    // The two queued bytes are the reply; queuedBytes dropping to 0 shows that exactly one 2-byte
    // read used them.
    camera->queue({0x12, 0x34});
    EXPECT_EQ(object->CCSetShutter(c.arg), 0);
    EXPECT_EQ(written(), std::vector<Bytes>{Shutter(c.high)}) << c.arg;
    EXPECT_EQ(camera->readLengths(), std::vector<uint32_t>{2});
    EXPECT_EQ(camera->queuedBytes(), 0u);
  }
}

// A guider with a read in progress or a delayed read pending is held back, while an imager still
// sends in the middle of a read; CCSetShutter returns 0 in every case.
TEST_F(ShutterTest, WhoIsHeldBack) {
  struct Case {
    const char* what;
    int hasShutter, attachedGuider, readInProgress, delayedReadPending;
    bool sends;
  } cases[] = {
      {"no shutter", 0, 0, 0, 0, false},
      {"guider reading", 1, 1, 1, 0, false},
      {"guider with a delayed read", 1, 1, 0, 1, false},
      {"guider idle", 1, 1, 0, 0, true},
      {"imager reading", 1, 0, 1, 1, true},
  };
  for (const Case& c : cases) {
    TA::hasShutter(*object) = c.hasShutter;
    TA::attachedGuider(*object) = c.attachedGuider;
    TA::readInProgress(*object) = c.readInProgress;
    TA::delayedReadPending(*object) = c.delayedReadPending;
    camera->clearLog();
    EXPECT_EQ(object->CCSetShutter(1), 0) << c.what;
    EXPECT_EQ(written().size(), c.sends ? 1u : 0u) << c.what;
  }
}

TEST_F(ShutterTest, FailedWriteReadsNoReply) {
  transport().failAllWrites(true);
  camera->queue({0x12, 0x34});
  EXPECT_EQ(object->CCSetShutter(0), 0);
  EXPECT_TRUE(camera->readLengths().empty());
  // Both queued bytes are still there because no read followed the failed write.
  EXPECT_EQ(camera->queuedBytes(), 2u);
}

}  // namespace
