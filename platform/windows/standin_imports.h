// Putting the stand-in compiled into a Windows program (standin_table.h)
// behind a loaded DLL's imports: the Wine scenario host and cvhost.exe with
// simulated devices do it the same way.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ImportReplacement {
  std::string dll;
  std::string name;
  void* address;
};

// The stand-in's functions by imported name. CloseHandle, ReadFile and
// WriteFile are routed: a handle of the simulated world goes to the
// stand-in, any other to the system (the DLL's runtime closes its own
// synchronisation handles with the same imported CloseHandle).
std::vector<ImportReplacement> StandInImports();

// Points every import of `module` that `table` names at its replacement.
// Returns the number replaced; imports from a device-facing DLL (SETUPAPI,
// hid, USER32) without a replacement go to *missing, since a call to them
// would reach the real system.
int PointImportsAt(HMODULE module, const std::vector<ImportReplacement>& table,
                   std::vector<std::string>* missing);
