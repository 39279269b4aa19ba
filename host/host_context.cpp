#include "host_context.h"

void HostContext::prepareWorld() {
  static bool built = false;
  if (built) return;
  built = true;
  BuildDeviceWorld(sim);
}
