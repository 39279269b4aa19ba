// The native build's devices: simulated cameras and wheel in the world
// behind the Win32 stand-in, which the plug-ins and the host both call.
#include "device_world.h"

#include "sim_devices.h"

void BuildDeviceWorld(const SimOptions& options) { BuildSimulatedDevices(options); }

bool DevicesSimulated() { return true; }

void AttachDeviceWorld(void*) {}

uint32_t DeviceTickCount() { return SimulatedTickCount(); }

void WaitOnDeviceClock(uint32_t ms) { WaitOnSimulatedClock(ms); }

const DeviceCalls& HostDeviceCalls() {
  static const DeviceCalls calls = {&SetupDiGetClassDevsA, &SetupDiEnumDeviceInterfaces,
                                    &SetupDiGetDeviceInterfaceDetailA,
                                    &SetupDiDestroyDeviceInfoList, &CreateFileA, &CloseHandle};
  return calls;
}

void DescribeCameraInSlot(int slot) { DescribeSimulatedCamera(slot); }

std::function<int()> WheelPositionProbe() { return SimulatedWheelPosition(); }
