// The protocol trace (`cvhost --trace FILE`): every device operation a
// plug-in makes while the host calls it, one line each, in one format on
// both builds:
//
//   <ms> <call> open "<path>" -> <handle>          or  -> error <code>
//   <ms> <call> write <handle> <n>: <bytes in hex> -> <done>   or  -> error <code>
//   <ms> <call> read <handle> asked <n> got <m>: <first bytes in hex>   or  -> error <code>
//   <ms> <call> close <handle>
//
// <ms> counts milliseconds from the start of the trace; <call> is the camera
// slot the host was calling (slot16:CCStartExposure) or the wheel export
// (cfwapiMoveTo). Natively the device world reports the operations
// (trace_native.cpp); on Windows cvhost.exe wraps the file calls each DLL
// imports, whatever is behind them: the system or the simulated world
// (trace_win32.cpp).
#pragma once

#include <cstdint>
#include <string>

// Opens the trace file; false with the reason when it cannot be created.
bool StartTrace(const std::string& path, std::string* error);

// Whether a trace is being written.
bool Tracing();

// Wraps the file calls of a plug-in library just loaded (Windows); nothing
// to do natively.
void TraceLibrary(void* module);

// The lines, for the two platforms' sources of operations. `handle` is the
// handle's value; `error` 0 for success.
void TraceOpen(const std::string& path, uintptr_t handle, uint32_t error);
void TraceWrite(uintptr_t handle, const uint8_t* data, uint32_t asked, uint32_t done,
                uint32_t error);
void TraceRead(uintptr_t handle, uint32_t asked, const uint8_t* data, uint32_t got,
               uint32_t error);
void TraceClose(uintptr_t handle);
