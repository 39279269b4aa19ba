// The filter wheel plug-in's contract with its host, written once: the
// library's name, its ten exports with their fixed ordinals, the result
// codes, how to ask for the debug log and the wheel's USB identifiers.
//
// Every export is plain C linkage with the platform's default calling
// convention (cdecl on 32-bit Windows), exported from the Windows DLL under
// its undecorated name and its ordinal. The module-definition file and the
// native export list are generated from CVFW_EXPORTS
// (cmake/contract_exports.cmake). A test host built with Microsoft's
// compiler and no C runtime includes this header too, so it stays plain:
// no headers, nothing but declarations and constants.
#pragma once

#define CVFW_LIBRARY_NAME "Cv Filter Wheel Plug In.dll"

// X(ordinal, name)
#define CVFW_EXPORTS(X)          \
  X(21, DynDrvrGetDeviceName)    \
  X(22, DynDrvrGetDeviceId)      \
  X(30, cfwapiGetDLLVersion)     \
  X(40, cfwapiConnect)           \
  X(50, cfwapiIsConnected)       \
  X(60, cfwapiDisconnect)        \
  X(70, cfwapiGetNumberFilters)  \
  X(80, cfwapiMoveTo)            \
  X(90, cfwapiSettings)          \
  X(100, cfwapiGetDescription)

extern "C" {

int DynDrvrGetDeviceName(char* buffer, int size);
int DynDrvrGetDeviceId(int* id);
int cfwapiGetDLLVersion(void);
int cfwapiConnect(void);
int cfwapiIsConnected(int* connected);
int cfwapiDisconnect(void);
int cfwapiGetNumberFilters(int* count);
int cfwapiMoveTo(int position);
int cfwapiSettings(void);
int cfwapiGetDescription(char* buffer, int size);

}  // extern "C"

// kCfwOrdinal<name> for each export.
enum CfwOrdinal : unsigned {
#define CVFW_ORDINAL_ENUM(ordinal, name) kCfwOrdinal_##name = ordinal,
  CVFW_EXPORTS(CVFW_ORDINAL_ENUM)
#undef CVFW_ORDINAL_ENUM
};

// Result codes of the connection exports.
enum CfwResult {
  kCfwOk = 0,
  kCfwNoWheel = 1401,
  kCfwConnectTimeout = 1402,
  kCfwBadCount = 1403,
  kCfwMoveTimeout = 1404,
};

// The debug log: while this environment variable names a file, the plug-in
// appends its log messages to it (cfwapiDisconnect closes the file after
// its last message; the next message opens it again). Unset, no log is
// written.
#define CVFW_DEBUG_LOG_VARIABLE "CV_FILTER_WHEEL_LOG"

// The wheel's USB identifiers.
enum : unsigned short {
  kWheelVendorId = 0x5A31,
  kWheelProductId = 0x0C5E,
};
