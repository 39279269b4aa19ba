// Timing the steps a command reports, and the time stamp of an exposure.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Seconds on the tick clock the plug-in times with (virtual in a simulated
// world on the virtual clock) and on the wall clock.
class StepTimer {
 public:
  StepTimer();
  double tickSeconds() const;
  double wallSeconds() const;
  // "1.234 s", or both clocks when they disagree.
  std::string describe() const;

 private:
  uint32_t tick_;
  std::chrono::steady_clock::time_point wall_;
};

// UTC, ISO 8601 with milliseconds, no zone letter.
std::string UtcIso(std::chrono::system_clock::time_point t);
