/*
 * Implements the process-wide clock. An atomic flag chooses between the steady clock plus an
 * offset and an atomic virtual counter, and every reader checks it on each call. tickCount, the
 * path behind GetTickCount, counts readings, may spend the spin step and then runs the test hook
 * from a copy taken under the mutex. Under virtual time, sleep and waitUntil move the counter
 * forward instead of blocking.
 */
#include "tick_clock.h"

#include <chrono>
#include <thread>

namespace cvworld {

namespace {
uint64_t steadyMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

Clock& Clock::instance() {
  static Clock clock;
  return clock;
}

Clock::Clock() = default;

// The flag is stored last, with sequentially consistent atomics, so a thread that sees the new
// mode also sees its offset and a zero spin step.
void Clock::useRealTime(uint32_t tickOffset) {
  realOffset_.store(tickOffset);
  spinStep_.store(0);
  virtual_.store(false);
}

void Clock::useVirtualTime(uint32_t startTick) {
  virtualNow_.store(startTick);
  spinStep_.store(0);
  virtual_.store(true);
}

uint64_t Clock::nowMs() const {
  if (virtual_.load()) return virtualNow_.load();
  return steadyMs() + realOffset_.load();
}

uint32_t Clock::tickCount() {
  readings_.fetch_add(1, std::memory_order_relaxed);
  uint64_t now;
  if (virtual_.load()) {
    uint32_t step = spinStep_.load();
    // fetch_add returns the value before the step. With step 10 from 1000, successive readings are
    // 1000, 1010, 1020.
    now = step ? virtualNow_.fetch_add(step) : virtualNow_.load();
  } else {
    now = steadyMs() + realOffset_.load();
  }
  if (hasHook_.load(std::memory_order_relaxed)) {
    std::function<void(uint64_t)> hook;
    {
      std::lock_guard<std::mutex> lock(hookMutex_);
      // The hook is copied and called outside the lock, so it may call setTickHook itself without
      // deadlocking.
      hook = hook_;
    }
    if (hook) hook(now);
  }
  // Truncating to 32 bits gives GetTickCount's wrap, while nowMs keeps the full 64-bit value.
  return static_cast<uint32_t>(now);
}

void Clock::advance(uint64_t ms) {
  if (virtual_.load()) virtualNow_.fetch_add(ms);
}

void Clock::setTickHook(std::function<void(uint64_t)> hook) {
  std::lock_guard<std::mutex> lock(hookMutex_);
  hook_ = std::move(hook);
  hasHook_.store(static_cast<bool>(hook_));
}

void Clock::sleep(uint32_t ms) {
  if (virtual_.load()) {
    // The time passes at once; the thread still gives up the processor, as
    // a sleeping one does, so that a thread waiting in a loop of sleeps for
    // another one (a shared-camera flag) lets the other run.
    virtualNow_.fetch_add(ms);
    std::this_thread::yield();
    return;
  }
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Clock::waitUntil(uint64_t ms) {
  if (virtual_.load()) {
    uint64_t cur = virtualNow_.load();
    // Moves the clock only forward. If another thread has already passed ms, cur reloads and the
    // loop ends. compare_exchange_weak can fail spuriously, hence the loop.
    while (cur < ms && !virtualNow_.compare_exchange_weak(cur, ms)) {
    }
    return;
  }
  uint64_t now = nowMs();
  // Sleeps only the remaining difference; a target already reached returns at once.
  if (ms > now) std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
}

}  // namespace cvworld
