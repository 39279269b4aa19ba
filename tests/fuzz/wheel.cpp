// The wheel's exports under arbitrary call sequences, libFuzzer's target:
// the plug-in's objects linked in, its module state set as a fresh load
// has it before every input. The input, the calls and the checks are
// wheel_run.h's, which the Wine replay host runs too.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "cv_filter_wheel.h"
#include "wheel_debug_log.h"
#include "wheel_internal.h"
#include "wheel_run.h"

namespace {

// The exports called directly; the motion mode and the debug log set in
// the module's state.
struct LinkedPlugin {
  int cfwapiConnect() { return ::cfwapiConnect(); }
  int cfwapiIsConnected(int* c) { return ::cfwapiIsConnected(c); }
  int cfwapiDisconnect() { return ::cfwapiDisconnect(); }
  int cfwapiGetNumberFilters(int* n) { return ::cfwapiGetNumberFilters(n); }
  int cfwapiMoveTo(int p) { return ::cfwapiMoveTo(p); }
  int DynDrvrGetDeviceName(char* b, int n) { return ::DynDrvrGetDeviceName(b, n); }
  int cfwapiGetDescription(char* b, int n) { return ::cfwapiGetDescription(b, n); }
  int DynDrvrGetDeviceId(int* id) { return ::DynDrvrGetDeviceId(id); }
  int cfwapiGetDLLVersion() { return ::cfwapiGetDLLVersion(); }
  void setDirection(int v) { g_bidirectional = v; }
  void startDebugLog() { SetWheelDebugLog(std::fopen("/dev/null", "w")); }
  void stopDebugLog() { SetWheelDebugLog(nullptr); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_wheelHandle = INVALID_HANDLE_VALUE;
  g_connected = 0;
  g_filterCount = 0;
  g_bidirectional = 1;
  LinkedPlugin plugin;
  fuzz_wheel::RunWheelCalls(data, size, plugin);
  return 0;
}
