/*
 * StepTimer records the device tick count and a steady wall-clock time when it is built, and
 * describe compares the time elapsed on each clock since then. UtcIso formats a system time as a
 * UTC date and time with milliseconds.
 */
#include "step_timer.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/device_world.h"
#include "win32.h"

StepTimer::StepTimer() : tick_(DeviceTickCount()), wall_(std::chrono::steady_clock::now()) {}

double StepTimer::tickSeconds() const {
  // Subtracting in 32 bits keeps the difference right across a counter wrap; a start of 0xFFFFFF00
  // and a current count of 0x100 give 0x200, or 0.512 s.
  return static_cast<uint32_t>(DeviceTickCount() - tick_) / 1000.0;
}

double StepTimer::wallSeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
}

std::string StepTimer::describe() const {
  char text[80];
  double t = tickSeconds(), w = wallSeconds();
  // The clocks may differ by 50 ms plus 5% of the real time; at w = 2.0 s, both are shown only
  // when they are more than 0.15 s apart.
  if (std::fabs(t - w) > 0.05 + 0.05 * w)
    std::snprintf(text, sizeof text, "%.3f s on the camera clock, %.3f s real", t, w);
  else
    std::snprintf(text, sizeof text, "%.3f s", w);
  return text;
}

std::string UtcIso(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  // One thread makes time stamps, so the shared result of gmtime is safe.
  std::tm utc = *std::gmtime(&seconds);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}
