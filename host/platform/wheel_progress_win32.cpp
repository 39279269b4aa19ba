// The win32-thread-model runtime has no std::thread: before and after only.
#include "wheel_progress.h"

int MoveWithProgress(const std::function<int()>& move, uint32_t, bool* drewOnTerminal) {
  *drewOnTerminal = false;
  return move();
}
