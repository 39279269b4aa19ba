// The light history on its own: where the guide relays move the sky, what
// the shutter lets through, how a window is cut into stretches of fixed
// shift, and that pruning changes nothing a later window sees.
#include <gtest/gtest.h>

#include <vector>

#include "light_history.h"

using cvsim::LightHistory;

namespace {

double Seconds(const std::vector<LightHistory::ShiftSample>& samples) {
  double sum = 0;
  for (auto& s : samples) sum += s.seconds;
  return sum;
}

}  // namespace

TEST(LightHistoryTest, RelayLinesMoveTheSkyAtTheGuideRate) {
  struct Case {
    uint8_t mask;
    double dx, dy;
  } cases[] = {
      {0x08, 10, 0}, {0x01, -10, 0}, {0x04, 0, 10}, {0x02, 0, -10},
      {0x09, 0, 0},  // opposite lines cancel
      {0x0C, 10, 10}, {0x00, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(int(c.mask));
    LightHistory h(false);
    h.setGuideRate(0, 10.0);
    h.setRelays(1000, c.mask);
    h.setRelays(2000, 0);
    double dx, dy;
    h.shift(1500, &dx, &dy);
    EXPECT_DOUBLE_EQ(dx, c.dx / 2);
    EXPECT_DOUBLE_EQ(dy, c.dy / 2);
    h.shift(5000, &dx, &dy);  // held after the lines go off
    EXPECT_DOUBLE_EQ(dx, c.dx);
    EXPECT_DOUBLE_EQ(dy, c.dy);
    EXPECT_EQ(h.relayMask(), 0);
  }
}

TEST(LightHistoryTest, RelaysSetTwiceAtOneTickAndARateChangeKeepTheShiftContinuous) {
  LightHistory h(false);
  double dx, dy;
  h.setRelays(1000, 0x08);
  h.setRelays(1000, 0x00);  // replaces: no motion at all
  h.shift(3000, &dx, &dy);
  EXPECT_DOUBLE_EQ(dx, 0);

  h.setRelays(3000, 0x08);        // 5 px/s
  h.setGuideRate(4000, 10.0);     // from here 10 px/s
  h.shift(4000, &dx, &dy);
  EXPECT_DOUBLE_EQ(dx, 5);
  h.shift(5000, &dx, &dy);
  EXPECT_DOUBLE_EQ(dx, 15);
}

TEST(LightHistoryTest, ShutterCoversTheImagingCcdOnly) {
  LightHistory withShutter(true), without(false);
  for (LightHistory* h : {&withShutter, &without}) {
    h->setShutter(100, true);
    h->setShutter(200, false);
  }
  struct Case {
    uint64_t tick;
    bool falls;
  } cases[] = {{50, false}, {100, true}, {150, true}, {200, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.tick);
    EXPECT_EQ(withShutter.lightFalls(0, c.tick), c.falls);
    EXPECT_TRUE(withShutter.lightFalls(1, c.tick));  // the guide head
    EXPECT_TRUE(without.lightFalls(0, c.tick));
  }
  EXPECT_FALSE(without.shutterOpen());
  // A window over the opening collects only while open.
  EXPECT_DOUBLE_EQ(Seconds(withShutter.samples(0, 0, 1000)), 0.1);
  EXPECT_DOUBLE_EQ(Seconds(withShutter.samples(1, 0, 1000)), 1.0);
}

TEST(LightHistoryTest, WindowsAreCutIntoStretchesOfFixedShift) {
  LightHistory h(false);
  // A 50 ms pulse moves the sky a quarter pixel: one stretch at its middle,
  // one at its end.
  h.setRelays(1000, 0x08);
  h.setRelays(1050, 0x00);
  auto s = h.samples(0, 1000, 2050);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_DOUBLE_EQ(s[0].dx, 0.125);
  EXPECT_NEAR(s[0].seconds, 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(s[1].dx, 0.25);
  EXPECT_NEAR(s[1].seconds, 1.0, 1e-12);
  // Without motion a window is one stretch; an empty window none.
  EXPECT_EQ(h.samples(0, 3000, 4000).size(), 1u);
  EXPECT_TRUE(h.samples(0, 4000, 4000).empty());

  // Long guiding: steps grow so that a window has at most 64 of them.
  h.setGuideRate(5000, 10.0);
  h.setRelays(5000, 0x04);
  h.setRelays(15000, 0x00);
  s = h.samples(0, 5000, 15000);
  EXPECT_LE(s.size(), 64u);
  EXPECT_GE(s.size(), 60u);
  EXPECT_NEAR(Seconds(s), 10.0, 1e-9);
  EXPECT_LT(s.front().dy, s.back().dy);
}

TEST(LightHistoryTest, PowerLossTurnsTheRelaysOffAndClosesTheShutter) {
  LightHistory h(true);
  h.setShutter(0, true);
  h.setRelays(0, 0x08);
  h.powerLoss(1000);
  EXPECT_EQ(h.relayMask(), 0);
  EXPECT_FALSE(h.shutterOpen());
  double dx, dy;
  h.shift(2000, &dx, &dy);
  EXPECT_DOUBLE_EQ(dx, 5);  // where the sky was when the power went
}

TEST(LightHistoryTest, PruningChangesNothingALaterWindowSees) {
  LightHistory pruned(true), kept(true);
  for (LightHistory* h : {&pruned, &kept})
    for (uint64_t t = 0; t < 3000; ++t) {
      h->setRelays(10 * t, t % 3 == 0 ? 0x08 : (t % 3 == 1 ? 0x02 : 0));
      if (t % 2 == 0) h->setShutter(10 * t + 5, t % 4 == 0);
    }
  const uint64_t oldest = 19970;  // the shutter opened at 19965
  pruned.prune(oldest);
  for (uint64_t from : {oldest, oldest + 7, uint64_t(25003)}) {
    SCOPED_TRACE(from);
    const auto a = pruned.samples(0, from, 29995), b = kept.samples(0, from, 29995);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].dx, b[i].dx);
      EXPECT_EQ(a[i].dy, b[i].dy);
      EXPECT_EQ(a[i].seconds, b[i].seconds);
    }
    EXPECT_EQ(pruned.lightFalls(0, from), kept.lightFalls(0, from));
  }
}
