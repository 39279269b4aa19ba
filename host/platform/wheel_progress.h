// Progress while the wheel turns: the plug-in's move blocks until the wheel
// arrives or time is up. Natively a second thread shows the elapsed time and
// the position the simulated wheel reports (wheel_progress_native.cpp); the
// Windows build's runtime has no std::thread, so there it shows nothing
// (wheel_progress_win32.cpp).
#pragma once

#include <cstdint>
#include <functional>

// Runs `move` and returns its result; `startTick` is the tick count before
// it. `*drewOnTerminal` says whether a progress line was left on a terminal
// for the caller to clear.
int MoveWithProgress(const std::function<int()>& move, uint32_t startTick, bool* drewOnTerminal);
