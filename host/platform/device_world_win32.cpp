// On Windows the plug-ins drive the real cameras and wheel, and the host
// sees the devices only through the plug-ins. With --sim-... options the
// simulated world and the stand-in compiled into cvhost.exe go behind each
// DLL's imports as it is loaded, as in the Wine scenario host, and the
// host's own device and clock calls go to the stand-in too.
#include <cstdio>
#include <string>
#include <vector>

#include "device_world.h"
#include "sim_devices.h"
#include "standin_imports.h"

namespace {

bool g_simulated = false;
std::vector<ImportReplacement> g_imports;

DeviceCalls SystemCalls() {
  return {&SetupDiGetClassDevsA, &SetupDiEnumDeviceInterfaces, &SetupDiGetDeviceInterfaceDetailA,
          &SetupDiDestroyDeviceInfoList, &CreateFileA, &CloseHandle};
}

DeviceCalls g_calls = SystemCalls();

template <typename Fn>
void Take(const char* name, Fn* out) {
  for (const ImportReplacement& r : g_imports)
    if (r.name == name) *out = reinterpret_cast<Fn>(r.address);
}

}  // namespace

void BuildDeviceWorld(const SimOptions& options) {
  if (!options.any()) return;
  g_simulated = true;
  BuildSimulatedDevices(options);
  g_imports = StandInImports();
  Take("SetupDiGetClassDevsA", &g_calls.getClassDevs);
  Take("SetupDiEnumDeviceInterfaces", &g_calls.enumDeviceInterfaces);
  Take("SetupDiGetDeviceInterfaceDetailA", &g_calls.getDeviceInterfaceDetail);
  Take("SetupDiDestroyDeviceInfoList", &g_calls.destroyDeviceInfoList);
  Take("CreateFileA", &g_calls.createFile);
  Take("CloseHandle", &g_calls.closeHandle);
}

bool DevicesSimulated() { return g_simulated; }

void AttachDeviceWorld(void* module) {
  if (!g_simulated) return;
  std::vector<std::string> missing;
  PointImportsAt(static_cast<HMODULE>(module), g_imports, &missing);
  for (const std::string& m : missing)
    std::fprintf(stderr, "warning: the simulated world has no stand-in for %s\n", m.c_str());
}

uint32_t DeviceTickCount() { return g_simulated ? SimulatedTickCount() : GetTickCount(); }

void WaitOnDeviceClock(uint32_t ms) {
  if (g_simulated)
    WaitOnSimulatedClock(ms);
  else
    Sleep(ms);
}

const DeviceCalls& HostDeviceCalls() { return g_calls; }

void DescribeCameraInSlot(int slot) {
  if (g_simulated) DescribeSimulatedCamera(slot);
}

std::function<int()> WheelPositionProbe() {
  return g_simulated ? SimulatedWheelPosition() : std::function<int()>();
}
