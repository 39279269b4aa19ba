// The bridge between the two halves of a Windows program that puts the
// simulated world behind the real DLLs (the Wine scenario host, cvhost.exe):
// the code that sees the system's headers and the stand-in compiled under
// its own names. Nothing here uses a Win32 type.
#pragma once

struct StandInEntry {
  const char* dll;      // the import's DLL, as the import table names it
  const char* name;     // the system's name of the function
  void* address;        // the stand-in's function (same convention: __stdcall)
};

// Every function the stand-in offers; the last entry has a null name.
const StandInEntry* StandInEntries();

// Whether a handle is one of the simulated world's (a device or an
// enumeration set) rather than the system's.
bool StandInOwnsHandle(void* handle);
