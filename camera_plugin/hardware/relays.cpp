// The four guide relays: a mask of lines switched on, and, when the host
// asks us to, the timing of each line's pulse on the tick counter.
#include <cstdint>

#include "CCamAPIDll.h"
#include "tick_wait.h"

namespace {
// Relay line bits, in argument order.
constexpr unsigned char kLineBits[4] = {0x08, 0x01, 0x04, 0x02};
// Lengths in 10 ms units from 0 up to this keep their millisecond value
// within 32-bit signed range.
constexpr int kMaxPulseUnits = 214748364;
}  // namespace

int CCamAPIDll::CCActivateRelays(const int& line1, const int& line2, const int& line3,
                                 const int& line4, const int& wait, const int& stop,
                                 const int&) {
  if (stop) {
    SetTetrel(0);
    return kResultOk;
  }
  const int units[4] = {line1, line2, line3, line4};
  // A negative length would set its line and never time it out, so a timed
  // pulse would never end; one whose milliseconds overflow turns negative the
  // same way. Both are refused before anything is sent, like a pair conflict.
  for (int u : units)
    if (u < 0 || u > kMaxPulseUnits) return kResultMeasureFailed;

  int32_t lengthMs[4];
  unsigned char mask = 0;
  for (int k = 0; k < 4; ++k) {
    lengthMs[k] = units[k] * 10;
    if (units[k] != 0) mask |= kLineBits[k];
  }
  if ((mask & 9) == 9 || (mask & 6) == 6) return kResultMeasureFailed;

  SetTetrel(mask);
  const uint32_t start = GetTickCount();
  if (!wait) return kResultOk;
  if (m_delayedReadPending || m_readInProgress) return kResultReadOutstanding;

  // Elapsed time is an unsigned difference: read as signed it would turn
  // negative after 24.8 days, and the longest pulse accepted could then end
  // only in the 7 ms before that, which a counter moving in steps of 10 to
  // 16 ms may step over, leaving the loop to wait for good.
  // Each line drops in the first pass after its length, never before: the
  // loop sleeps while the next one is far off and reads the counter for the
  // last stretch.
  cvwait::TickWait ticks(start);
  while (mask != 0) {
    bool dropped = false;
    uint32_t elapsed = 0;
    for (int k = 0; k < 4; ++k) {
      elapsed = ticks.Elapsed();
      if (lengthMs[k] > 0 && static_cast<uint32_t>(lengthMs[k]) < elapsed) {
        mask = static_cast<unsigned char>(mask & ~kLineBits[k]);
        lengthMs[k] = 0;
        dropped = true;
      }
    }
    if (dropped) SetTetrel(mask);
    if (mask == 0) break;
    // The command took a while: read the counter again before sleeping.
    if (dropped) continue;
    // The next line drops once more than its length has passed.
    uint32_t nextDue = UINT32_MAX;
    for (int k = 0; k < 4; ++k)
      if (lengthMs[k] > 0 && static_cast<uint32_t>(lengthMs[k]) + 1 < nextDue)
        nextDue = static_cast<uint32_t>(lengthMs[k]) + 1;
    ticks.Pause(elapsed, nextDue, cvwait::Timing::Prompt);
  }
  return kResultOk;
}
