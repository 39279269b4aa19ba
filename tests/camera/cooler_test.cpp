// The cooler: the cooler word on the wire, the reply, the host's poll with
// its status text, the band around the setpoint, when nothing is sent; and
// the simulated cooler behind the simulated camera.
#include <cmath>
#include <cstring>
#include <limits>

#include "cooler_model.h"
#include "scripted_camera_fixture.h"

namespace {

Bytes Cooler(uint16_t count, bool on) {
  return {0xC0, static_cast<uint8_t>(count ? 30 : 31), static_cast<uint8_t>(count & 0xFF),
          static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(on), static_cast<uint8_t>(on),
          0, 0};
}
// The camera's reply for a temperature count and status.
Bytes Reply(uint16_t count, uint8_t status) {
  // Low byte first: Reply(2900, 1) is 54 0B 01, which decodes as 290.0 - 273.0 = 17.0 C with
  // status 1.
  return {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8), status};
}

// A scripted camera whose object has a cooler, so regulation and polls put cooler commands on the
// wire.
class CoolerTest : public ScriptedCameraTest {
 protected:
  void SetUp() override {
    ScriptedCameraTest::SetUp();
    // Without this flag nothing is sent at all, as ObjectsThatCannotCoolSendNothing shows.
    TA::hasCooler(*object) = 1;
  }
  int regulate(int on, double setpoint) { return object->CCRegulateTemp(on, setpoint); }
  // The -999 and -1 starting values show any field the query left unwritten.
  struct Poll {
    double temperature = -999, second = -999, setpoint = -999;
    int status = -1;
    char text[16];
  };
  Poll poll() {
    Poll p;
    // Filling the text with 'x' makes an unwritten buffer or a missing terminator show in the
    // string checks.
    std::memset(p.text, 'x', sizeof p.text);
    // A size of 6 fits the five spinner characters plus the terminator.
    EXPECT_EQ(object->CCQueryTemperature(p.temperature, p.second, p.text, 6, p.status,
                                         p.setpoint),
              0);
    return p;
  }
};

// The word's bit 15 is the on flag and its low 15 bits are the count. For 0xFFFF that gives count
// 0x7FFF (bytes FF 7F), switched on.
TEST_F(CoolerTest, CoolerWordOnTheWire) {
  struct Case {
    uint16_t word;
    Bytes bytes;
  } cases[] = {
      {0x8ADC, {0xC0, 0x1E, 0xDC, 0x0A, 0x01, 0x01, 0x00, 0x00}},
      {0x0ADC, {0xC0, 0x1E, 0xDC, 0x0A, 0x00, 0x00, 0x00, 0x00}},
      {0x0000, {0xC0, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      // The on bit alone is a poll: no setpoint, cooler not switched on.
      {0x8000, {0xC0, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0xFFFF, {0xC0, 0x1E, 0xFF, 0x7F, 0x01, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    camera->clearLog();
    // Each word sends exactly one command and then reads one 3-byte reply.
    TA::ProcessCooler(*object, c.word);
    EXPECT_EQ(written(), std::vector<Bytes>{c.bytes}) << std::hex << c.word;
    EXPECT_EQ(camera->readLengths(), std::vector<uint32_t>{3});
  }
}

// Each case queues a reply, and regulate sends its command and then reads it. Bit 15 of the count
// is masked off (0x8AAA reads as 0x0AAA = 2730, 0.0 C), and any nonzero status byte, 0x7F for one,
// becomes status 1.
TEST_F(CoolerTest, ReplyDecoding) {
  struct Case {
    Bytes reply;
    double temperature;
    int status;
  } cases[] = {
      {{0x54, 0x0B, 0x01}, 17.0, 1},
      {{0xAA, 0x8A, 0x00}, 0.0, 0},  // bit 15 of the word is not the status
      {{0xAA, 0x0A, 0x7F}, 0.0, 1},
      // What did not come of a reply reads as zeros: a missing status byte
      // is status 0, a missing high byte leaves count 0x54 (-264.6 C), no
      // reply at all is count 0, -273.0 C.
      {{0x54, 0x0B}, 17.0, 0},
      {{0x54}, -264.6, 0},
      {{}, -273.0, 0},
  };
  for (const Case& c : cases) {
    // The empty case queues nothing, so the read finds no reply at all.
    if (!c.reply.empty()) camera->queue(c.reply);
    regulate(1, 0.0);
    EXPECT_DOUBLE_EQ(TA::ccdTemperature(*object), c.temperature);
    EXPECT_EQ(TA::coolerStatus(*object), c.status);
  }
}

// A camera that does not take the command (gone, say) reads as -273.0 C with
// the status off: every cooler operation returns 0, so that reading is the
// host's only sign of the failure, and a last good reading must not hide it.
// The poll still runs its course: the phase advances.
TEST_F(CoolerTest, CameraThatTakesNoCommandReadsAsAbsoluteZero) {
  // A good earlier reading is planted so the test can show it does not survive the failed write.
  TA::coolerStatus(*object) = 1;
  TA::ccdTemperature(*object) = -9.8;
  transport().failAllWrites(true);
  // This reply is never read: after a failed write no read is made, in regulate or in the poll.
  camera->queue(Reply(2900, 1));
  regulate(1, -10.0);
  EXPECT_TRUE(camera->readLengths().empty());
  EXPECT_DOUBLE_EQ(TA::ccdTemperature(*object), -273.0);
  EXPECT_EQ(TA::coolerStatus(*object), 0);
  Poll p = poll();
  EXPECT_DOUBLE_EQ(p.temperature, -273.0);
  EXPECT_EQ(p.status, 0);
  // The spinner still steps to its next phase, even though the status reads off.
  EXPECT_STREQ(p.text, ".|...");
  EXPECT_TRUE(camera->readLengths().empty());
}

// The write goes through but the reply read fails: the same zeros.
TEST_F(CoolerTest, FailedReplyReadReadsAsAbsoluteZero) {
  // Setting a good reading first (2600 is -13.0 C, status 1) proves the zeros below replace it.
  regulate(1, -10.0);
  camera->queue(Reply(2600, 1));
  Poll good = poll();
  ASSERT_DOUBLE_EQ(good.temperature, -13.0);
  ASSERT_EQ(good.status, 1);
  transport().failAllReads(true);
  camera->clearLog();
  Poll p = poll();
  EXPECT_DOUBLE_EQ(p.temperature, -273.0);
  EXPECT_EQ(p.status, 0);
  // This is the spinner's second phase, since the first poll took the first one.
  EXPECT_STREQ(p.text, "..|..");
  // Far outside the band: the setpoint is sent again.
  EXPECT_EQ(written(), (std::vector<Bytes>{Cooler(2630, true), Cooler(2630, true)}));
}

TEST_F(CoolerTest, SetpointEncoding) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double setpoint;
    int on;
    Bytes bytes;
  } cases[] = {
      {-12.25, 1, Cooler(2607, true)},  // 2607.5 truncated
      {-10.0, 1, Cooler(2630, true)},
      {5.0, 1, Cooler(2780, true)},
      {0.0, 1, Cooler(2730, true)},
      {5.0, 0, Cooler(2780, false)},
      {-273.0, 1, Cooler(0, false)},  // count 0: a poll, the cooler is not switched on
      // Counts beyond 15 bits are held at the ends: the sixteenth bit of a
      // huge setpoint must never read as "on".
      {-300.0, 1, Cooler(0, false)},
      {3003.8, 0, Cooler(0x7FFF, false)},
      {3003.8, 1, Cooler(0x7FFF, true)},
      {1e12, 0, Cooler(0x7FFF, false)},
      {inf, 0, Cooler(0x7FFF, false)},
      {-inf, 1, Cooler(0, false)},
      {nan, 1, Cooler(0, false)},
  };
  for (const Case& c : cases) {
    camera->clearLog();
    EXPECT_EQ(regulate(c.on, c.setpoint), 0);
    EXPECT_EQ(written(), std::vector<Bytes>{c.bytes}) << c.setpoint << " on " << c.on;
  }
}

// Regulate stores the setpoint, the on flag and the raw reply: count 3230 gives 50.0 C. A poll
// reading the same count reports and stores 45.0 instead.
TEST_F(CoolerTest, RegulateResetsTheTemperatureAndStoresTheReplyUnclamped) {
  regulate(1, -10.0);
  EXPECT_DOUBLE_EQ(TA::setpoint(*object), -10.0);
  EXPECT_EQ(TA::coolerOn(*object), 1);
  camera->queue(Reply(3230, 0));  // 50.0
  regulate(1, -10.0);
  EXPECT_DOUBLE_EQ(TA::ccdTemperature(*object), 50.0);
  camera->queue(Reply(3230, 0));
  Poll p = poll();
  EXPECT_DOUBLE_EQ(p.temperature, 45.0);
  EXPECT_DOUBLE_EQ(TA::ccdTemperature(*object), 45.0);
}

// Each case presets coolerOn to 1 to show it is cleared. The caller's on flag comes back 0, the
// temperature is set to 20.0, and nothing is written.
TEST_F(CoolerTest, ObjectsThatCannotCoolSendNothing) {
  struct Case {
    const char* what;
    int hasCooler, attachedGuider;
  } cases[] = {{"no cooler", 0, 0}, {"attached guider", 1, 1}, {"guider without cooler", 0, 1}};
  for (const Case& c : cases) {
    TA::hasCooler(*object) = c.hasCooler;
    TA::attachedGuider(*object) = c.attachedGuider;
    TA::coolerOn(*object) = 1;
    camera->clearLog();
    int on = 1;
    double setpoint = -5.0;
    EXPECT_EQ(object->CCRegulateTemp(on, setpoint), 0);
    EXPECT_EQ(on, 0) << c.what;
    EXPECT_EQ(TA::coolerOn(*object), 0) << c.what;
    EXPECT_DOUBLE_EQ(TA::ccdTemperature(*object), 20.0) << c.what;
    EXPECT_TRUE(written().empty()) << c.what;
  }
}

// Without a cooler the poll returns fixed values (21.0 C, second reading 0, setpoint 5.0, idle
// text) and status 0, whatever status was stored. Regulate sends nothing but sets the reading to
// 20.0.
TEST_F(CoolerTest, CameraWithoutCoolerReportsIdle) {
  TA::hasCooler(*object) = 0;
  TA::coolerStatus(*object) = 1;
  Poll p = poll();
  EXPECT_DOUBLE_EQ(p.temperature, 21.0);
  EXPECT_EQ(p.status, 0);
  EXPECT_STREQ(p.text, ".....");
  EXPECT_DOUBLE_EQ(p.second, 0.0);
  EXPECT_DOUBLE_EQ(p.setpoint, 5.0);
  regulate(1, 0.0);
  EXPECT_DOUBLE_EQ(poll().temperature, 20.0);
  EXPECT_TRUE(written().empty());
}

// Any one of the three flags alone is enough to block the cooler traffic. Regulate leaves the
// temperature at 20.0, and the poll returns the stored status and setpoint with idle text, without
// advancing the phase.
TEST_F(CoolerTest, NothingIsSentWhileAReadIsOutstanding) {
  struct Case {
    int readInProgress, delayedReadPending, readLock;
  } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    TA::readInProgress(*object) = c.readInProgress;
    TA::delayedReadPending(*object) = c.delayedReadPending;
    g_readLock.store(c.readLock);
    TA::coolerStatus(*object) = 1;
    camera->clearLog();
    regulate(1, -10.0);
    EXPECT_DOUBLE_EQ(TA::ccdTemperature(*object), 20.0);
    Poll p = poll();
    EXPECT_DOUBLE_EQ(p.temperature, 20.0);
    EXPECT_EQ(p.status, 1);
    EXPECT_DOUBLE_EQ(p.setpoint, -10.0);
    EXPECT_STREQ(p.text, ".....");
    EXPECT_TRUE(written().empty());
    EXPECT_EQ(TA::spinnerPhase(*object), 0u);
  }
  // g_readLock is process-wide, so it is cleared here to keep it from blocking later tests.
  g_readLock.store(0);
}

TEST_F(CoolerTest, AttachedGuiderPollReportsTheStoredStatus) {
  TA::attachedGuider(*object) = 1;
  TA::coolerStatus(*object) = 1;
  Poll p = poll();
  EXPECT_EQ(p.status, 1);
  EXPECT_STREQ(p.text, ".....");
  EXPECT_TRUE(written().empty());
}

// Before any regulation the poll sends only the poll word and reads the reply. The text stays
// idle, but the phase still moves to 1.
TEST_F(CoolerTest, PollsBeforeAnyRegulationOnlyRead) {
  camera->queue(Reply(2900, 0));
  Poll p = poll();
  EXPECT_EQ(written(), std::vector<Bytes>{Cooler(0, false)});
  EXPECT_DOUBLE_EQ(p.temperature, 17.0);
  EXPECT_STREQ(p.text, ".....");
  EXPECT_EQ(TA::spinnerPhase(*object), 1u);
}

// The bar sweeps right and back with a period of 8. Phases 1..8 give the first eight texts, phase
// 8 wraps to 0 ("|...."), and the ninth poll is phase 1 again. After switching off, the next polls
// are phases 2, 3 and 4 with idle text.
TEST_F(CoolerTest, SpinnerRunsWhileOnAndPhaseAdvancesWhileOff) {
  regulate(1, -10.0);
  const char* expected[] = {".|...", "..|..", "...|.", "....|", "...|.",
                            "..|..", ".|...", "|....", ".|..."};
  for (const char* text : expected) {
    camera->clearLog();
    camera->queue(Reply(2630, 1));
    Poll p = poll();
    EXPECT_STREQ(p.text, text);
    EXPECT_EQ(p.status, 1);
    EXPECT_DOUBLE_EQ(p.temperature, -10.0);
    EXPECT_DOUBLE_EQ(p.setpoint, -10.0);
    // While on, each poll sends the setpoint command itself rather than the bare poll word.
    EXPECT_EQ(written(), std::vector<Bytes>{Cooler(2630, true)});
  }
  regulate(0, -10.0);
  for (uint32_t phase : {2u, 3u, 4u}) {
    camera->queue(Reply(2630, 0));
    EXPECT_STREQ(poll().text, ".....");
    EXPECT_EQ(TA::spinnerPhase(*object), phase);
  }
}

// The band is 0.5 C either side of the setpoint. Counts 2625..2635 send nothing more, while 2624
// and 2636, 0.6 C away, send the setpoint a second time.
TEST_F(CoolerTest, SetpointIsSentAgainOnlyOutsideTheBand) {
  struct Case {
    uint16_t reading;  // count
    bool again;
  } cases[] = {{2635, false}, {2625, false}, {2630, false},  // -9.5, -10.5, -10.0
               {2636, true},  {2624, true},  {2900, true}};   // -9.4, -10.6, 17.0
  regulate(1, -10.0);
  for (const Case& c : cases) {
    camera->clearLog();
    camera->queue(Reply(c.reading, 0));
    poll();
    std::vector<Bytes> expected{Cooler(2630, true)};
    if (c.again) expected.push_back(Cooler(2630, true));
    EXPECT_EQ(written(), expected) << c.reading;
  }
  // With the cooler off there is no band to keep.
  regulate(0, -10.0);
  camera->clearLog();
  camera->queue(Reply(2900, 0));
  poll();
  EXPECT_EQ(written(), std::vector<Bytes>{Cooler(0, false)});
}

// The text goes at buffer + 2 so the two guard bytes before it and every byte after its terminator
// can be checked. The phases continue across cases: size 4 gets "...|." cut to "...", size 2 gets
// ".", size 1 only the terminator, and sizes 0 and below get nothing.
TEST_F(CoolerTest, StatusTextStaysInsideTheBuffer) {
  regulate(1, -10.0);
  struct Case {
    int size;
    const char* expected;  // null: nothing written
  } cases[] = {{6, ".|..."}, {16, "..|.."}, {4, "..."}, {2, "."}, {1, ""}, {0, nullptr},
               {-3, nullptr}};
  for (const Case& c : cases) {
    char buffer[20];
    std::memset(buffer, 'x', sizeof buffer);
    double t, second, setpoint;
    int status;
    camera->queue(Reply(2630, 1));
    EXPECT_EQ(object->CCQueryTemperature(t, second, buffer + 2, c.size, status, setpoint), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(buffer[1], 'x');
    if (c.expected) {
      EXPECT_STREQ(buffer + 2, c.expected) << c.size;
      for (size_t k = 2 + std::strlen(c.expected) + 1; k < sizeof buffer; ++k)
        EXPECT_EQ(buffer[k], 'x') << "size " << c.size << " wrote at " << k - 2;
    } else {
      for (char ch : buffer) EXPECT_EQ(ch, 'x') << "size " << c.size;
    }
  }
  double t, second, setpoint;
  int status;
  camera->queue(Reply(2630, 1));
  // A null text buffer still yields the temperature.
  EXPECT_EQ(object->CCQueryTemperature(t, second, nullptr, 6, status, setpoint), 0);
  EXPECT_DOUBLE_EQ(t, -10.0);
}

// The recommended setpoint depends only on the attached-guider flag (100.0 with it, 5.0 without),
// whatever the cooler flag.
TEST_F(CoolerTest, RecommendedSetpoint) {
  double s = 0;
  for (int hasCooler : {0, 1}) {
    TA::hasCooler(*object) = hasCooler;
    TA::attachedGuider(*object) = 1;
    object->CCGetRecommendedSetpoint(s);
    EXPECT_DOUBLE_EQ(s, 100.0);
    TA::attachedGuider(*object) = 0;
    object->CCGetRecommendedSetpoint(s);
    EXPECT_DOUBLE_EQ(s, 5.0);
  }
}

// ---- The simulated cooler ----

uint16_t ReplyCount(cvsim::CoolerModel& m, uint64_t now, uint8_t* status = nullptr) {
  // Decodes the model's 3-byte reply into its count, low byte first, and hands back the status
  // byte when asked.
  uint8_t out[3];
  m.reply(out, now);
  if (status) *status = out[2];
  return static_cast<uint16_t>(out[0] | (out[1] << 8));
}

// The clock is in milliseconds. At 0.1 C/s from 20 C the reading is 19.0 after 10 s and 10.0 after
// 100 s, reaching -10 after 300 s, and the status is 0 until the setpoint is held.
TEST(CoolerModelTest, CoolsTowardTheSetpointAtItsRateAndRegulatesThere) {
  cvsim::CoolerModel m;  // ambient 20, 0.1 C/s, band 0.3
  m.setpoint(2630, true, 0);  // -10
  EXPECT_NEAR(m.temperature(10000), 19.0, 1e-9);
  EXPECT_NEAR(m.temperature(100000), 10.0, 1e-9);
  uint8_t status = 9;
  ReplyCount(m, 100000, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NEAR(m.temperature(300000), -10.0, 1e-9);
  EXPECT_EQ(ReplyCount(m, 400000, &status), 2630);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(m.regulating(400000));
}

// 25 C ambient less the 30 C depth leaves a floor of -5.0 C, so the -50 setpoint is never reached
// and the cooler never counts as regulating.
TEST(CoolerModelTest, CannotGoDeeperThanItsDepthBelowAmbient) {
  cvsim::CoolerModel::Params p;
  p.ambientC = 25.0;
  p.maxDepthC = 30.0;
  cvsim::CoolerModel m(p);
  m.setpoint(2230, true, 0);  // -50
  EXPECT_NEAR(m.temperature(10000000), -5.0, 1e-9);
  EXPECT_FALSE(m.regulating(10000000));
}

// Switched off, it warms at 0.05 C/s, so 100 s takes it from -10 to -5. By 2000 s it is back at
// ambient 20 C, which is count 2930 with status 0.
TEST(CoolerModelTest, DriftsBackToAmbientWhenOff) {
  cvsim::CoolerModel m;
  m.setpoint(2630, true, 0);
  m.temperature(300000);  // at -10
  m.setpoint(2780, false, 300000);
  EXPECT_NEAR(m.temperature(400000), -5.0, 1e-9);  // 0.05 C/s
  EXPECT_NEAR(m.temperature(2000000), 20.0, 1e-9);
  uint8_t status = 9;
  EXPECT_EQ(ReplyCount(m, 2000000, &status), 2930);
  EXPECT_EQ(status, 0);
}

// Even with the cooler on, a warmer setpoint is approached at the 0.05 C/s drift rate: -5.0 after
// 100 s, and held at 5.0 well before 700 s.
TEST(CoolerModelTest, WarmerSetpointIsApproachedNoFasterThanTheDrift) {
  cvsim::CoolerModel m;
  m.setpoint(2630, true, 0);
  m.temperature(300000);
  m.setpoint(2780, true, 300000);  // 5.0
  EXPECT_NEAR(m.temperature(400000), -5.0, 1e-9);
  EXPECT_NEAR(m.temperature(1000000), 5.0, 1e-9);
  EXPECT_TRUE(m.regulating(1000000));
}

}  // namespace

// ---- Against the simulated camera ----

class SimulatedCoolerTest : public WorldTest {
 protected:
  // Discovers and opens the simulated camera in slot 0, then clears the guider flag and sets the
  // cooler flag so the cooler commands reach the simulated cooler.
  void SetUp() override {
    WorldTest::SetUp();
    camera = cvsim::AttachCamera("0A30", 0);
    object.reset(AllocObject());
    ASSERT_NE(object->FindCameras(), 0);
    ASSERT_NE(TA::OpenCamera(*object, 0), 0);
    TA::attachedGuider(*object) = 0;
    TA::hasCooler(*object) = 1;
  }
  void TearDown() override {
    // The object is released before the camera and the world it uses.
    object.reset();
    camera.reset();
    WorldTest::TearDown();
  }
  std::shared_ptr<cvsim::SimCamera> camera;
  std::unique_ptr<CCamAPIDll> object;
};

TEST_F(SimulatedCoolerTest, ReachesTheSetpointAndReportsRegulation) {
  int on = 1;
  const double setpoint = -10.0;
  object->CCRegulateTemp(on, setpoint);
  EXPECT_TRUE(camera->cooler().on());
  double t = 0, second = 0, sp = 0;
  int status = -1;
  char text[6];
  int polls = 0;
  // Each poll advances the clock 2 s, with 900 polls as the limit. Cooling 30 C at 0.1 C/s takes
  // 300 s, about 150 polls.
  for (; polls < 900 && status != 1; ++polls) {
    cvsim::Clock::instance().advance(2000);
    object->CCQueryTemperature(t, second, text, sizeof text, status, sp);
    EXPECT_STRNE(text, ".....");
  }
  EXPECT_EQ(status, 1);
  // The tolerance just covers the model's 0.3 C band.
  EXPECT_NEAR(t, -10.0, 0.31);
  EXPECT_DOUBLE_EQ(sp, -10.0);
  EXPECT_GT(polls, 100);  // it cannot get there at once
  // Switched off it drifts back up and no longer regulates.
  on = 0;
  object->CCRegulateTemp(on, setpoint);
  EXPECT_FALSE(camera->cooler().on());
  // In 60 s at 0.05 C/s it warms by about 3 C, so the reading rises above -10.
  cvsim::Clock::instance().advance(60000);
  object->CCQueryTemperature(t, second, text, sizeof text, status, sp);
  EXPECT_EQ(status, 0);
  EXPECT_GT(t, -10.0);
  EXPECT_STREQ(text, ".....");
}
