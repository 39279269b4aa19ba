// On Windows the plug-ins drive the real cameras and wheel: nothing to set
// up, and the host sees the devices only through the plug-ins.
#include "device_world.h"

#include "win32.h"

void AddDeviceWorldOptions(CLI::App&, SimOptions&) {}

void BuildDeviceWorld(const SimOptions&) {}

void WaitOnDeviceClock(uint32_t ms, const SimOptions&) { Sleep(ms); }

void DescribeCameraInSlot(int) {}

std::function<int()> WheelPositionProbe() { return {}; }
