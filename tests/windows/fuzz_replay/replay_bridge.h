// The bridge between the replay host's two halves: the code that sees the
// system's headers and loads the DLLs (replay_host.cpp), and the code that
// runs the fuzz targets' calls against the simulated devices, compiled with
// the stand-in's declarations (replay_calls.cpp). Nothing here uses a Win32
// type.
#pragma once

#include <cstddef>
#include <cstdint>

// What the camera DLL offers a host, found by ordinal and by exported name.
struct CameraExports {
  void* (*allocObject)();  // AllocObject, ordinal 24
  // Members of the class, exported under GCC's names; called with the
  // member convention (thiscall), `this` first.
  void* findCameras;      // int CCamAPIDll::FindCameras()
  void* getMainExposure;  // CCamAPIDll::Exposure* CCamAPIDll::GetMainExposure()
  void* setMainExposure;  // void CCamAPIDll::SetMainExposure(CCamAPIDll::Exposure*)
};

// The wheel DLL's ten exports, by ordinal.
struct WheelExports {
  int (*getDeviceName)(char*, int);
  int (*getDeviceId)(int*);
  int (*getDllVersion)();
  int (*connect)();
  int (*isConnected)(int*);
  int (*disconnect)();
  int (*getNumberFilters)(int*);
  int (*moveTo)(int);
  int (*settings)();
  int (*getDescription)(char*, int);
};

// replay_calls.cpp: one input of each target, against the loaded DLL.
void ReplayCameraCalls(const CameraExports& exports, const uint8_t* data, size_t size);
void ReplayWheelCalls(const WheelExports& exports, const uint8_t* data, size_t size);
// Leaves the simulated world, the clock and the message boxes as a new
// input expects them, after one that stopped half-way.
void ReplayCleanUp();

// replay_host.cpp:
// Ends the current input as failed (its broken invariant was printed) and
// goes on with the next one.
[[noreturn]] void ReplayInvariantBroken();
// Names the debug log file of the wheel DLL in the environment, or none.
void ReplaySetWheelLog(bool on);
// While a lock probe runs, the plug-in's sleeps are counted: a wait for a
// flag that nobody will release sleeps without end, and the count running
// past its budget ends the input as failed.
void ReplayBeginLockProbe(const char* what);
void ReplayEndLockProbe();
