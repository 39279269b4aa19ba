// The plug-in's busy waits on the system's millisecond tick counter.
#pragma once

#include <cstdint>

#include "win32.h"

namespace cvpix {

// Reads the tick counter until `ms` milliseconds have passed since `start`,
// calling `between()` after each reading that does not end the wait. The
// elapsed time is the unsigned difference from the start, so a wrap of the
// counter during the wait neither ends it at once nor stretches it; and the
// difference falling back means the counter has gone all the way round,
// which ends the wait too: the longest wait (the counter's full range) could
// otherwise end only in its very last millisecond, which a counter moving in
// steps of 10 to 16 ms may step over.
template <typename Between>
void WaitTicksSince(uint32_t start, uint32_t ms, Between between) {
  for (uint32_t last = 0;;) {
    const uint32_t elapsed = GetTickCount() - start;
    if (elapsed >= ms || elapsed < last) return;
    last = elapsed;
    between();
  }
}

}  // namespace cvpix
