// Points a loaded DLL's imported device-setup, HID, file, tick-count,
// last-error, message-box and dialog calls at the stand-in compiled into
// the test program (standin_table.h), so that the real DLL talks to the
// simulated world. File calls on handles that are not the world's (the
// DLL's runtime closes its own synchronisation handles with the same
// imported CloseHandle) still reach the system.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Replaces the module's imports that the stand-in offers. Returns how many
// were replaced; imports of the device-facing DLLs (SETUPAPI, hid, USER32)
// that the stand-in lacks go to *missing, since a call to them would reach
// the real system.
int PointImportsAtStandIn(HMODULE module, std::vector<std::string>* missing);
