// The wheel's fault matrix: the device operations of a good connect and
// move (the open, and each report written and read), recorded, then one run
// per operation in which exactly that one fails, and one per read in which
// it comes short. After each run the results are ones the exports may give,
// a success is true (the count the wheel has, the position asked for), at
// most one handle is open and none after the disconnect, and a reconnect
// and a move to another filter work.
#include <cstdio>
#include <sstream>

#include "../wheel/wheel_fixture.h"

namespace {

struct WheelStep {
  cvworld::Operation::Kind kind;
  uint64_t ordinal;
  uint32_t asked;
};

const char* KindName(cvworld::Operation::Kind k) {
  switch (k) {
    case cvworld::Operation::Open: return "open";
    case cvworld::Operation::Write: return "write";
    case cvworld::Operation::Read: return "read";
    case cvworld::Operation::Close: return "close";
  }
  return "?";
}

class WheelFaultMatrix : public WheelTest {
 protected:
  struct Outcome {
    int connect = -1;
    int move = -1;
    int count = 0;
    int position = 0;  // where the wheel is after the move
  };
  // Connect and, when that worked, move to position index 2 (the third filter).
  static Outcome Run(const cvsim::SimWheel& wheel) {
    Outcome o;
    o.connect = cfwapiConnect();
    o.count = g_filterCount;
    if (o.connect == kCfwOk) o.move = cfwapiMoveTo(2);
    o.position = wheel.position();
    return o;
  }
};

TEST_F(WheelFaultMatrix, EveryOperationOfConnectAndMoveFailsOnce) {
  cvworld::World& world = cvworld::World::instance();
  std::vector<WheelStep> steps;
  {
    auto wheel = Wheel(5);
    const uint64_t base = world.operationCount();
    world.setOperationObserver([&](const cvworld::Operation& op) {
      if (op.kind != cvworld::Operation::Close)
        steps.push_back({op.kind, op.index - base, op.asked});
    });
    const Outcome o = Run(*wheel);
    world.setOperationObserver(nullptr);
    ASSERT_EQ(o.connect, kCfwOk);
    ASSERT_EQ(o.move, kCfwOk);
    ASSERT_EQ(o.position, 3);
    cfwapiDisconnect();
    ASSERT_GT(steps.size(), 4u);
  }

  size_t runs = 0;
  for (const WheelStep& s : steps) {
    for (bool shorten : {false, true}) {
      if (shorten && (s.kind != cvworld::Operation::Read || s.asked < 2)) continue;
      std::ostringstream what;
      what << (shorten ? "short " : "failed ") << KindName(s.kind) << " #" << s.ordinal;
      SCOPED_TRACE(what.str());
      ++runs;
      TearDown();
      SetUp();
      auto wheel = Wheel(5);
      cvworld::OperationFault f;
      if (shorten) {
        f.kind = cvworld::OperationFault::Shorten;
        f.maxBytes = s.asked / 2;
      }
      world.injectFault(s.ordinal, f);
      const uint64_t before = cvsim::Clock::instance().nowMs();
      const Outcome o = Run(*wheel);
      world.clearFaults();
      // Bounded on the clock: the connect polls for 15 s at most, the move
      // for 5 s, and a read without an answer waits 5 s.
      EXPECT_LT(cvsim::Clock::instance().nowMs() - before, 60000u);

      EXPECT_TRUE(o.connect == kCfwOk || o.connect == kCfwNoWheel ||
                  o.connect == kCfwConnectTimeout || o.connect == kCfwBadCount)
          << o.connect;
      if (o.connect == kCfwOk) {
        EXPECT_EQ(o.count, 5) << "connected with a count the wheel does not have";
        EXPECT_TRUE(o.move == kCfwOk || o.move == kCfwMoveTimeout) << o.move;
      }
      if (o.move == kCfwOk) {
        EXPECT_EQ(o.position, 3) << "a move reported done that was not";
      }
      EXPECT_LE(OpenHandles(), 1u);

      // The host drops the link and makes it again; the wheel works.
      cfwapiDisconnect();
      EXPECT_EQ(OpenHandles(), 0u) << "handle leaked";
      EXPECT_EQ(cfwapiConnect(), kCfwOk);
      EXPECT_EQ(cfwapiMoveTo(4), kCfwOk);
      EXPECT_EQ(wheel->position(), 5);
      cfwapiDisconnect();
      EXPECT_EQ(OpenHandles(), 0u);
    }
  }
  std::printf("wheel fault matrix: %zu operations, %zu runs\n", steps.size(), runs);
}

}  // namespace
