// Progress while the wheel turns: the plug-in's move blocks until the wheel
// arrives or time is up. A second thread shows the elapsed time and, where
// the wheel is simulated, the position it reports (wheel_progress.cpp).
#pragma once

#include <cstdint>
#include <functional>

// Runs `move` and returns its result; `startTick` is the tick count before
// it. `*drewOnTerminal` says whether a progress line was left on a terminal
// for the caller to clear.
int MoveWithProgress(const std::function<int()>& move, uint32_t startTick, bool* drewOnTerminal);
