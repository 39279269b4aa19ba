/*
 * Builds the device world behind the plug-ins, at most once per process, and starts the protocol
 * trace when --trace names a file. If the trace cannot start, it exits with code 2.
 */
#include "host_context.h"

#include <cstdio>
#include <cstdlib>

#include "trace.h"

void HostContext::prepareWorld() {
  static bool built = false;
  if (built) return;
  built = true;
  BuildDeviceWorld(sim);
  std::string error;
  if (!tracePath.empty() && !StartTrace(tracePath, &error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    std::exit(2);
  }
}
