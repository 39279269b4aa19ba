#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "device_world.h"
#include "wheel_progress.h"

namespace {

// A spinner and the elapsed time on a terminal; the wheel's position when
// the world shows it, on a terminal line that is redrawn, else one line per
// new position.
void ShowProgress(const std::atomic<bool>& done, uint32_t t0, bool tty) {
  static const char kSpinner[] = "|/-\\";
  int turn = 0;
  const std::function<int()> position = WheelPositionProbe();
  int last = -1;
  while (!done.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (done.load()) break;
    uint32_t ms = DeviceTickCount() - t0;
    if (position) {
      int p = position();
      if (tty)
        std::printf("\r  %c position %d  %6u ms", kSpinner[turn++ & 3], p, ms);
      else if (p != last)
        std::printf("  position %d at %u ms\n", p, ms);
      last = p;
      std::fflush(stdout);
      continue;
    }
    if (tty) {
      std::printf("\r  %c %6u ms", kSpinner[turn++ & 3], ms);
      std::fflush(stdout);
    }
  }
}

}  // namespace

int MoveWithProgress(const std::function<int()>& move, uint32_t startTick, bool* drewOnTerminal) {
  const bool tty = isatty(STDOUT_FILENO);
  std::atomic<bool> done{false};
  std::thread progress([&]() { ShowProgress(done, startTick, tty); });
  const int r = move();
  done.store(true);
  progress.join();
  *drewOnTerminal = tty;
  return r;
}
