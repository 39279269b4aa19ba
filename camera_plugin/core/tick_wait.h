// The plug-in's waits on the system's millisecond tick counter: the early
// read of the staggered mode, the camera-timed second field, the relay
// pulses, and the pauses between tries for a shared-camera flag.
//
// A wait sleeps while what it waits for is far off, so that the host's
// thread does not hold a processor for the length of an exposure or a
// pulse. Sleep ends on a scheduler tick: with Windows' default timer
// resolution of 15.6 ms a sleep can last up to one tick longer than asked,
// even Sleep(1), and the tick counter itself moves in steps of a tick. We
// leave the resolution alone; raising it costs every program on the machine
// power. So a wait whose moment matters stops sleeping a margin before it
// and reads the counter continuously for that last stretch, and a wait that
// may see its moment a tick late sleeps right up to it.
#pragma once

#include <cstdint>

#include "win32.h"

namespace cvwait {

// Windows' default scheduler tick, 15.625 ms, rounded up.
constexpr uint32_t kSchedulerTickMs = 16;
// How long before a moment the sleeping stops. A prompt one (a relay line
// dropping, within a tick or two): a sleep's overrun of up to one tick, and
// a few milliseconds for the woken thread to be given a processor. A sharp
// one (a request that must leave in its first millisecond) keeps a second
// tick: where the counter is not moved by the same tick as the sleeps (as
// under Wine), the reading a sleep is measured from can be a tick old.
constexpr uint32_t kPromptMarginMs = kSchedulerTickMs + 4;
constexpr uint32_t kSharpMarginMs = 2 * kSchedulerTickMs;
// No single sleep is longer than this, so that a wait reads the counter at
// least once a second (and never asks for the 0xFFFFFFFF ms that Win32 takes
// as "for ever").
constexpr uint32_t kLongestSleepMs = 1000;

// How often a loose wait with something to watch looks at it: every two
// scheduler ticks, a sleep of up to three.
constexpr uint32_t kPollEveryMs = 2 * kSchedulerTickMs;

enum class Timing {
  Sharp,   // seen in the first millisecond it is due: sleep, then spin
  Prompt,  // seen within a tick or two: sleep, then spin a shorter stretch
  Loose,   // up to a scheduler tick late is fine: sleep all the way
};

inline uint32_t SpinMarginMs(Timing timing) {
  return timing == Timing::Sharp ? kSharpMarginMs
                                 : timing == Timing::Prompt ? kPromptMarginMs : 0;
}

// Time since a start tick, as the wait reads it.
class TickWait {
 public:
  explicit TickWait(uint32_t start) : start_(start) {}

  // Reads the counter: milliseconds since the start. The difference is
  // unsigned, so a wrap of the counter during the wait neither ends it at
  // once nor stretches it. A reading below the one before means the counter
  // has gone all the way round since the start; WentRound() then tells so,
  // and the caller ends its wait: the longest wait (the counter's full
  // range) could otherwise end only in its very last millisecond, which a
  // counter moving in steps of 10 to 16 ms may step over.
  uint32_t Elapsed() {
    const uint32_t elapsed = GetTickCount() - start_;
    if (elapsed < last_) wentRound_ = true;
    last_ = elapsed;
    return elapsed;
  }
  bool WentRound() const { return wentRound_; }

  // Between two readings: `elapsed` is the caller's latest reading and `due`
  // the elapsed time at which it next has something to do. Sleeps as long as
  // `timing` allows, or returns at once when the caller should read again
  // without sleeping. The caller reads afresh after anything that may have
  // taken a while (a command sent), so that it never sleeps past a moment.
  void Pause(uint32_t elapsed, uint32_t due, Timing timing) const {
    if (due <= elapsed) return;
    uint32_t ms = due - elapsed;
    const uint32_t margin = SpinMarginMs(timing);
    ms = ms > margin ? ms - margin : 0;
    if (ms > kLongestSleepMs) ms = kLongestSleepMs;
    if (ms != 0) Sleep(ms);
  }

 private:
  uint32_t start_;
  uint32_t last_ = 0;
  bool wentRound_ = false;
};

// Waits until `ms` have passed since `start` (or the counter went round).
inline void WaitTicksSince(uint32_t start, uint32_t ms, Timing timing) {
  TickWait wait(start);
  for (uint32_t elapsed = wait.Elapsed(); elapsed < ms && !wait.WentRound();
       elapsed = wait.Elapsed())
    wait.Pause(elapsed, ms, timing);
}

// Waits until `ms` have passed since `start` (or the counter went round),
// loosely, running `poll` at the first reading and then about every
// `everyMs`: for things with windows much wider than a scheduler tick, such
// as the register clears of a long exposure.
template <typename Poll>
void WaitTicksSince(uint32_t start, uint32_t ms, uint32_t everyMs, Poll poll) {
  TickWait wait(start);
  for (uint32_t elapsed = wait.Elapsed(); elapsed < ms && !wait.WentRound();
       elapsed = wait.Elapsed()) {
    poll();
    elapsed = wait.Elapsed();  // what poll sent took a while
    if (elapsed >= ms || wait.WentRound()) return;
    wait.Pause(elapsed, ms - elapsed > everyMs ? elapsed + everyMs : ms, Timing::Loose);
  }
}

// The pause between two tries at something that has no time of its own,
// such as the other object letting go of a flag: the shortest sleep, about a
// millisecond, or up to one scheduler tick on Windows.
inline void PauseBetweenTries() { Sleep(1); }

}  // namespace cvwait
