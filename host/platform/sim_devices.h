// The simulated world as the host sets it up: cameras and a wheel in the
// device world, the clock, and what the simulated devices say about
// themselves. Natively part of cvhost; on Windows compiled with the stand-in
// under its own names (CV_WIN32_STANDIN_ON_WINDOWS) into cvhost.exe, which is
// why nothing here uses a Win32 type.
#pragma once

#include <cstdint>
#include <functional>

struct SimOptions;

void BuildSimulatedDevices(const SimOptions& options);
uint32_t SimulatedTickCount();
void WaitOnSimulatedClock(uint32_t ms);
void DescribeSimulatedCamera(int slot);
std::function<int()> SimulatedWheelPosition();
