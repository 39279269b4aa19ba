// The devices behind the plug-ins. Natively they are simulated in the world
// behind the Win32 stand-in and the command line describes them
// (device_world_native.cpp). On Windows they are the real hardware, or,
// when the command line asks for simulated devices, the same simulated world
// with the stand-in compiled into cvhost.exe put behind the real DLLs'
// imports (device_world_win32.cpp). The simulated world itself is
// sim_devices.cpp on both.
#pragma once

#include <cstdint>
#include <functional>

#include "sim_options.h"
#include "win32.h"

namespace CLI {
class App;
}

// Adds the options that describe the simulated devices.
void AddDeviceWorldOptions(CLI::App& app, SimOptions& options);

// Puts the devices the options ask for behind the plug-ins.
void BuildDeviceWorld(const SimOptions& options);

// Whether the plug-ins talk to simulated devices (and their dialogs and
// message boxes come from the stand-in): always natively; on Windows when
// the command line asked for simulated devices.
bool DevicesSimulated();

// Puts the devices behind a plug-in library just loaded (`module` is its
// handle): natively the stand-in is behind it already; on Windows, with
// simulated devices, its imports are pointed at the stand-in.
void AttachDeviceWorld(void* module);

// The tick count of the clock the plug-ins time with, and a wait on it: on
// the virtual clock time is moved on directly, so a long wait takes no real
// time.
uint32_t DeviceTickCount();
void WaitOnDeviceClock(uint32_t ms);

// The system calls the host makes itself to list and open the camera
// driver's interfaces, going where the plug-ins' calls go.
struct DeviceCalls {
  decltype(&SetupDiGetClassDevsA) getClassDevs;
  decltype(&SetupDiEnumDeviceInterfaces) enumDeviceInterfaces;
  decltype(&SetupDiGetDeviceInterfaceDetailA) getDeviceInterfaceDetail;
  decltype(&SetupDiDestroyDeviceInfoList) destroyDeviceInfoList;
  decltype(&CreateFileA) createFile;
  decltype(&CloseHandle) closeHandle;
};
const DeviceCalls& HostDeviceCalls();

// Prints what the camera behind a slot says about itself where the host can
// ask it (the simulated camera); the plug-in's interface does not tell the
// model, the capabilities or the scan type. Prints nothing on real hardware.
void DescribeCameraInSlot(int slot);

// A probe that reads the position the wheel itself reports, found once; empty
// where the host cannot see the wheel (real hardware, or none attached).
std::function<int()> WheelPositionProbe();
