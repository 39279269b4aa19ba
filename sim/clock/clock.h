// The device world's tick clock (platform/world/tick_clock.h), under the
// name the simulated devices and their tests use.
#pragma once

#include "tick_clock.h"

namespace cvsim {
using Clock = cvworld::Clock;
}  // namespace cvsim
