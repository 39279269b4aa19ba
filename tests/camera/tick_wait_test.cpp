// The plug-in's one wait on the tick counter, on the virtual clock, where a
// sleep moves the counter by exactly what was asked and, with no spin step,
// nothing else moves it: how long it sleeps before a sharp and a loose
// moment, that it never sleeps past one, and the counter's wrap.
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "tick_wait.h"
#include "world_fixture.h"

namespace {

using cvwait::Timing;

class TickWaitTest : public WorldTest {
 protected:
  cvsim::Clock& clock() { return cvsim::Clock::instance(); }
};

TEST_F(TickWaitTest, PauseSleepsAsLongAsTheMomentAllows) {
  struct Case {
    const char* what;
    uint32_t elapsed, due;
    Timing timing;
    uint64_t sleeps;
  } cases[] = {
      {"sharp, far off: up to the margin", 0, 500, Timing::Sharp, 500 - cvwait::kSharpMarginMs},
      {"sharp, within the margin: read again at once", 468, 500, Timing::Sharp, 0},
      {"sharp, just outside the margin", 467, 500, Timing::Sharp, 1},
      {"prompt, far off: up to its margin", 0, 500, Timing::Prompt,
       500 - cvwait::kPromptMarginMs},
      {"prompt, within its margin", 480, 500, Timing::Prompt, 0},
      {"loose: all the way", 480, 500, Timing::Loose, 20},
      {"due already", 500, 500, Timing::Loose, 0},
      {"past due", 501, 500, Timing::Sharp, 0},
      // Long waits look at the counter every so often, and never ask for
      // the 0xFFFFFFFF ms that means "for ever".
      {"loose, the counter's full range", 0, 0xFFFFFFFFu, Timing::Loose, cvwait::kLongestSleepMs},
      {"sharp, the counter's full range", 0, 0xFFFFFFFFu, Timing::Sharp, cvwait::kLongestSleepMs},
  };
  for (const Case& c : cases) {
    const uint64_t before = clock().nowMs();
    cvwait::TickWait(0).Pause(c.elapsed, c.due, c.timing);
    EXPECT_EQ(clock().nowMs() - before, c.sleeps) << c.what;
  }
}

// A sharp or prompt wait ends on the first reading at its mark; a loose
// one lands on it with its last sleep. Neither reads the counter more than a few times
// per sleep before the last stretch.
TEST_F(TickWaitTest, WaitEndsAtItsMark) {
  struct Case {
    const char* what;
    uint32_t startTick, ms;
    Timing timing;
    uint32_t spinStep;
    uint64_t mostReadings;
  } cases[] = {
      {"sharp", 5000, 2500, Timing::Sharp, 1, 3 + cvwait::kSharpMarginMs},
      {"sharp, across the wrap", 0xFFFFFFFFu - 1200, 2500, Timing::Sharp, 1,
       3 + cvwait::kSharpMarginMs},
      {"prompt", 5000, 2500, Timing::Prompt, 1, 3 + cvwait::kPromptMarginMs},
      {"loose, the clock moved by the sleeps alone", 5000, 2500, Timing::Loose, 0, 4},
      {"loose, across the wrap", 0xFFFFFFFFu - 1200, 2500, Timing::Loose, 0, 4},
      {"nothing to wait", 5000, 0, Timing::Sharp, 0, 1},
  };
  for (const Case& c : cases) {
    clock().useVirtualTime(c.startTick);
    clock().setSpinStep(c.spinStep);
    clock().resetReadings();
    const uint64_t start = clock().nowMs();
    cvwait::WaitTicksSince(c.startTick, c.ms, c.timing);
    // The clock moves on by one spin step after the reading that ended it.
    EXPECT_EQ(clock().nowMs() - start, c.ms + c.spinStep) << c.what;
    EXPECT_LE(clock().readings(), c.mostReadings) << c.what;
  }
}

// The polled wait looks at the start and then every kPollEveryMs, however
// long its poll takes: it reads the counter again after the poll and never
// sleeps past its end.
TEST_F(TickWaitTest, PolledWaitLooksOnAGridAndNeverSleepsPastItsEnd) {
  struct Case {
    const char* what;
    uint32_t ms;
    uint64_t pollTakes;  // virtual ms each poll takes
    std::vector<uint64_t> looks;
  } cases[] = {
      {"polls on the grid", 100, 0, {0, 32, 64, 96}},
      {"a slow poll shifts the grid", 100, 10, {0, 42, 84}},
      {"a poll that runs past the end", 40, 45, {0}},
  };
  for (const Case& c : cases) {
    clock().useVirtualTime(1000);
    std::vector<uint64_t> looks;
    cvwait::WaitTicksSince(1000, c.ms, cvwait::kPollEveryMs, [&] {
      looks.push_back(clock().nowMs() - 1000);
      clock().advance(c.pollTakes);
    });
    EXPECT_EQ(looks, c.looks) << c.what;
    EXPECT_EQ(clock().nowMs() - 1000, std::max<uint64_t>(c.ms, c.pollTakes)) << c.what;
  }
}

// The counter seen to fall back below an earlier reading has gone all the
// way round: the wait ends rather than wait for another round. Here the
// clock leaps to just short of the end after a reading, and the sleep that
// follows carries it over the end and the wrap.
TEST_F(TickWaitTest, WaitEndsWhenTheCounterWentRound) {
  const uint64_t lap = 1ull << 32;
  int readings = 0;
  clock().setTickHook([&](uint64_t now) {
    ++readings;
    if (readings == 2) clock().advance(1000 + lap - 6 - now);
    if (readings == 100000) throw std::runtime_error("the wait went round the counter again");
  });
  clock().setSpinStep(1);
  EXPECT_NO_THROW(cvwait::WaitTicksSince(1000, 0xFFFFFFFFu, Timing::Sharp));
  clock().setTickHook(nullptr);
  EXPECT_LT(readings, 10);
}

}  // namespace
