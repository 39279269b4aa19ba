/*
 * Keeps the sky shift from guiding and the shutter state over time, so a readout can integrate
 * light over any earlier window. Each relay event stores the shift reached at its tick, so
 * shift(t) is the last event at or before t plus that event's velocity times the elapsed time.
 * Shutter changes are kept as (tick, open) pairs, and lightFalls reads the last one not after a
 * tick. samples() cuts a window at every relay and shutter change and splits each lit stretch into
 * steps of equal time. Ticks are expected in non-decreasing order, because shift() and prune()
 * binary-search relays_ by tick.
 */
#include "light_history.h"

#include <algorithm>
#include <cmath>

namespace cvsim {

namespace {

// Guiding moves the sky continuously while a relay is on; the motion is
// integrated in steps of at most this many pixels, and in at most
// kMaxShiftSamples steps per integration window.
constexpr double kShiftStepPx = 0.25;
// The step grows with the lit travel: for 40 px of travel, 40 / 64 = 0.625 px, which is above
// 0.25, so each step covers 0.625 px.
constexpr int kMaxShiftSamples = 64;

// History is pruned once either list grows this long.
constexpr size_t kPruneAt = 1024;

}  // namespace

LightHistory::LightHistory(bool hasShutter) : hasShutter_(hasShutter) {
  // A base event at tick 0 with no relays on means shift() finds an event for every time.
  relays_.push_back({0, 0, 0.0, 0.0});
}

void LightHistory::setRelays(uint64_t tick, uint8_t mask) {
  double dx, dy;
  // The shift is computed under the old mask before the change, so the path stays continuous from
  // this tick on.
  shift(tick, &dx, &dy);
  // A second change at the same tick replaces the event rather than adding one.
  if (relays_.back().tick == tick)
    relays_.back() = {tick, mask, dx, dy};
  else
    relays_.push_back({tick, mask, dx, dy});
}

void LightHistory::setGuideRate(uint64_t tick, double pixelsPerSecond) {
  // Keep the shift continuous: close the running segment at the old rate.
  double dx, dy;
  shift(tick, &dx, &dy);
  const uint8_t mask = relays_.back().mask;
  guideRate_ = pixelsPerSecond;
  // std::max keeps relays_ in ascending tick order for the binary search, even if tick is earlier
  // than the last event.
  relays_.push_back({std::max(tick, relays_.back().tick), mask, dx, dy});
}

void LightHistory::setShutter(uint64_t tick, bool open) {
  if (hasShutter_) shutter_.push_back({tick, open});
}

void LightHistory::powerLoss(uint64_t tick) {
  double dx, dy;
  shift(tick, &dx, &dy);
  // Mask 0 stops the motion at the shift reached at power loss.
  relays_.push_back({std::max(tick, relays_.back().tick), 0, dx, dy});
  setShutter(tick, false);
}

void LightHistory::prune(uint64_t oldest) {
  // Nothing is dropped until one of the lists reaches kPruneAt entries.
  if (relays_.size() < kPruneAt && shutter_.size() < kPruneAt) return;
  auto r = std::upper_bound(relays_.begin(), relays_.end(), oldest,
                            [](uint64_t t, const RelayEvent& e) { return t < e.tick; });
  // r - 1 is the last event at or before oldest; it is kept as the base that shift() needs for any
  // time from oldest on.
  if (r != relays_.begin()) relays_.erase(relays_.begin(), r - 1);
  size_t keep = 0;
  while (keep + 1 < shutter_.size() && shutter_[keep + 1].first <= oldest) ++keep;
  shutter_.erase(shutter_.begin(), shutter_.begin() + static_cast<long>(keep));
}

void LightHistory::velocity(uint8_t mask, double* vx, double* vy) const {
  *vx = guideRate_ * (((mask & 0x08) ? 1 : 0) - ((mask & 0x01) ? 1 : 0));
  *vy = guideRate_ * (((mask & 0x04) ? 1 : 0) - ((mask & 0x02) ? 1 : 0));
}

void LightHistory::shift(uint64_t ms, double* dx, double* dy) const {
  *dx = 0;
  *dy = 0;
  auto it = std::upper_bound(relays_.begin(), relays_.end(), ms,
                             [](uint64_t t, const RelayEvent& e) { return t < e.tick; });
  if (it == relays_.begin()) return;
  --it;
  double vx, vy;
  velocity(it->mask, &vx, &vy);
  // Ticks are milliseconds, so s is in seconds since the event.
  const double s = (ms - it->tick) / 1000.0;
  *dx = it->dx + vx * s;
  *dy = it->dy + vy * s;
}

bool LightHistory::lightFalls(int sensor, uint64_t tick) const {
  // The guide head, and an imaging CCD without a shutter, are always lit.
  if (sensor == 1 || !hasShutter_) return true;
  bool open = false;
  for (auto& e : shutter_) {
    if (e.first > tick) break;
    open = e.second;
  }
  return open;
}

std::vector<LightHistory::ShiftSample> LightHistory::samples(int sensor, uint64_t from,
                                                             uint64_t to) const {
  std::vector<ShiftSample> out;
  if (to <= from) return out;
  std::vector<uint64_t> cuts = {from, to};
  for (auto& e : relays_)
    if (e.tick > from && e.tick < to) cuts.push_back(e.tick);
  // Only the imaging CCD is cut at shutter changes; the guide head ignores the shutter.
  if (sensor == 0)
    for (auto& e : shutter_)
      if (e.first > from && e.first < to) cuts.push_back(e.first);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

  double travel = 0;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    double ax, ay, bx, by;
    shift(cuts[i], &ax, &ay);
    shift(cuts[i + 1], &bx, &by);
    // Every change is a cut, so the state at cuts[i] holds for the whole stretch; dark stretches
    // add no travel.
    if (lightFalls(sensor, cuts[i])) travel += std::hypot(bx - ax, by - ay);
  }
  const double step = std::max(kShiftStepPx, travel / kMaxShiftSamples);

  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const uint64_t a = cuts[i], b = cuts[i + 1];
    if (!lightFalls(sensor, a)) continue;
    double ax, ay, bx, by;
    shift(a, &ax, &ay);
    shift(b, &bx, &by);
    const double dist = std::hypot(bx - ax, by - ay);
    // Each step is sampled at its midpoint: for 1 px at a 0.25 px step, n = 4 and t = 0.125,
    // 0.375, 0.625, 0.875; a stretch with no motion still gets one sample.
    const int n = std::max(1, static_cast<int>(std::ceil(dist / step)));
    const double secs = (b - a) / 1000.0 / n;
    for (int k = 0; k < n; ++k) {
      const double t = (k + 0.5) / n;
      const double dx = ax + t * (bx - ax), dy = ay + t * (by - ay);
      // Still stretches, for example with the relays off, merge into one sample whose seconds add
      // up.
      if (!out.empty() && out.back().dx == dx && out.back().dy == dy)
        out.back().seconds += secs;
      else
        out.push_back({dx, dy, secs});
    }
  }
  return out;
}

}  // namespace cvsim
