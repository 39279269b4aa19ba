// Natively the device world reports every operation on a device handle; the
// trace takes those made while the host calls a plug-in.
#include "trace.h"
#include "world.h"

namespace {
void Observe(const cvworld::Operation& op) {
  switch (op.kind) {
    case cvworld::Operation::Open: TraceOpen(op.path, op.handle, op.error); break;
    case cvworld::Operation::Write:
      TraceWrite(op.handle, op.data, op.asked, op.done, op.error);
      break;
    case cvworld::Operation::Read: TraceRead(op.handle, op.asked, op.data, op.done, op.error); break;
    case cvworld::Operation::Close: TraceClose(op.handle); break;
  }
}
}  // namespace

void TraceLibrary(void*) {
  static bool observing = false;
  if (observing || !Tracing()) return;
  observing = true;
  cvworld::World::instance().setOperationObserver(Observe);
}
