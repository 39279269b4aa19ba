// The two flags with which an imager and an attached guider keep their
// traffic on one camera apart.
//
// The write flag is held for one command write, mostly well under a
// millisecond; the read flag from a read request until its pixel data are
// in, which over USB takes from tens of milliseconds to seconds. So a wait
// for a flag first spins, yielding the processor between tries, for about
// the length of a write, and then sleeps between tries: a flag let go is
// then taken within about a millisecond, or a scheduler tick on Windows.
#include <thread>

#include "module_state.h"
#include "tick_wait.h"

namespace {
// Tries made with a yield between them before the wait sleeps: a yield with
// nothing else to run takes about a microsecond, so some hundreds of
// microseconds up to a millisecond in all. Counted rather than timed: the
// standard library's steady clock of the Windows build is the wall clock,
// which may be set back while we spin.
constexpr int kSpinTries = 1000;

bool TryTake(std::atomic<int32_t>& flag) {
  int32_t expected = 0;
  return flag.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                      std::memory_order_relaxed);
}
}  // namespace

void TakeSharedDeviceFlag(std::atomic<int32_t>& flag) {
  if (TryTake(flag)) return;
  for (int k = 0; k < kSpinTries; ++k) {
    std::this_thread::yield();
    if (TryTake(flag)) return;
  }
  while (!TryTake(flag)) cvwait::PauseBetweenTries();
}

void ReleaseSharedDeviceFlag(std::atomic<int32_t>& flag) {
  if (&flag == &g_readLock) g_readLockOwner.store(nullptr, std::memory_order_relaxed);
  flag.store(0, std::memory_order_release);
}

// Only the owner's own thread ever finds itself recorded here: the owner is
// cleared (on the owner's thread, by the read that collects its data) before
// the flag is released, so another object cannot see a stale record of itself.
void TakeReadLockFor(const void* owner) {
  if (g_readLockOwner.load(std::memory_order_relaxed) == owner &&
      g_readLock.load(std::memory_order_acquire) != 0)
    return;
  TakeSharedDeviceFlag(g_readLock);
  g_readLockOwner.store(owner, std::memory_order_relaxed);
}

bool ReleaseReadLockHeldBy(const void* owner) {
  if (owner == nullptr || g_readLockOwner.load(std::memory_order_relaxed) != owner ||
      g_readLock.load(std::memory_order_acquire) == 0)
    return false;
  ReleaseSharedDeviceFlag(g_readLock);
  return true;
}
