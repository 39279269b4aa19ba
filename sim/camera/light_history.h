// What light reached the sensors, and where guiding had moved the sky on
// them, over time: the guide relays and the shutter as the camera was told.
//
// The relay lines move the sky on the sensor at the guide rate while they
// are on: 0x08 toward increasing columns, 0x01 toward decreasing columns,
// 0x04 toward increasing rows (down), 0x02 toward decreasing rows. Both
// lines of a pair on at once cancel. The shutter covers the imaging CCD
// only and starts closed; the guide head sits beside it, and a camera
// without a shutter is always open.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace cvsim {

// Integration windows of a readout, on the 64-bit clock scale: field f
// (index 0 for field 1 or a progressive sensor, 1 for field 2) collected
// light from start[f] to end.
struct FieldWindows {
  uint64_t start[2] = {0, 0};
  uint64_t end = 0;
};

class LightHistory {
 public:
  // A stretch of an integration window with the sky at one shift.
  struct ShiftSample {
    double dx, dy, seconds;
  };

  // Relays off, shutter closed, guiding at 5 pixels per second per line.
  explicit LightHistory(bool hasShutter);

  // The relay lines (low 4 bits) from `tick` on.
  void setRelays(uint64_t tick, uint8_t mask);
  // The guide rate from `tick` on; the shift so far stays where it is.
  void setGuideRate(uint64_t tick, double pixelsPerSecond);
  // Opens or closes the shutter; nothing on a camera without one.
  void setShutter(uint64_t tick, bool open);
  // The camera lost power: relays off, shutter closed.
  void powerLoss(uint64_t tick);
  // Forgets what lies wholly before `oldest` once the history grows long;
  // no window starting at or after `oldest` sees a difference.
  void prune(uint64_t oldest);

  uint8_t relayMask() const { return relays_.back().mask; }
  bool shutterOpen() const { return !shutter_.empty() && shutter_.back().second; }
  // Where guiding has moved the sky at time ms, in pixels.
  void shift(uint64_t ms, double* dx, double* dy) const;
  // Whether light falls on the sensor (0 imaging CCD, 1 guide head) at tick.
  bool lightFalls(int sensor, uint64_t tick) const;
  // The window [from, to) as stretches of fixed shift while light falls:
  // guiding is integrated in steps of at most a quarter pixel, and in at
  // most 64 steps per window; neighbours at the same shift are merged.
  std::vector<ShiftSample> samples(int sensor, uint64_t from, uint64_t to) const;

 private:
  struct RelayEvent {
    uint64_t tick;
    uint8_t mask;
    double dx, dy;  // sky shift at tick
  };
  void velocity(uint8_t mask, double* vx, double* vy) const;

  bool hasShutter_;
  double guideRate_ = 5.0;
  std::vector<RelayEvent> relays_;
  std::vector<std::pair<uint64_t, bool>> shutter_;  // (tick, open)
};

}  // namespace cvsim
