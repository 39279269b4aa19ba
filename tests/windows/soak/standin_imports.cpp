#include "standin_imports.h"

#include "import_table.h"
#include "standin_table.h"

namespace {

using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
CloseHandleFn g_standInClose = nullptr;
ReadFileFn g_standInRead = nullptr;
WriteFileFn g_standInWrite = nullptr;

// Handles that the DLL's runtime opened for itself pass to the system's CloseHandle.
BOOL WINAPI RoutedCloseHandle(HANDLE h) {
  return StandInOwnsHandle(h) ? g_standInClose(h) : CloseHandle(h);
}
BOOL WINAPI RoutedReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED o) {
  return StandInOwnsHandle(h) ? g_standInRead(h, buffer, size, done, o)
                              : ReadFile(h, buffer, size, done, o);
}
BOOL WINAPI RoutedWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED o) {
  return StandInOwnsHandle(h) ? g_standInWrite(h, data, size, done, o)
                              : WriteFile(h, data, size, done, o);
}

// The stand-in's function for an import, or null; the file calls go
// through the routing above.
void* StandInFor(const char* dll, const char* name) {
  // The table ends at an entry with a null name; the DLL name is matched without regard to case,
  // the function name exactly.
  for (const StandInEntry* e = StandInEntries(); e->name; ++e) {
    if (_stricmp(e->dll, dll) != 0 || std::string(e->name) != name) continue;
    const std::string n = name;
    if (n == "CloseHandle") {
      g_standInClose = reinterpret_cast<CloseHandleFn>(e->address);
      return reinterpret_cast<void*>(&RoutedCloseHandle);
    }
    if (n == "ReadFile") {
      g_standInRead = reinterpret_cast<ReadFileFn>(e->address);
      return reinterpret_cast<void*>(&RoutedReadFile);
    }
    if (n == "WriteFile") {
      g_standInWrite = reinterpret_cast<WriteFileFn>(e->address);
      return reinterpret_cast<void*>(&RoutedWriteFile);
    }
    return e->address;
  }
  return nullptr;
}

bool AllImportsReplaced(const char* dll) {
  return _stricmp(dll, "SETUPAPI.dll") == 0 || _stricmp(dll, "hid.dll") == 0 ||
         _stricmp(dll, "USER32.dll") == 0;
}

}  // namespace

int PointImportsAtStandIn(HMODULE module, std::vector<std::string>* missing) {
  int replaced = 0;
  ForEachNamedImport(module, [&](const char* dll, const char* name, IMAGE_THUNK_DATA32* slot) {
    void* address = StandInFor(dll, name);
    if (!address) {
      // Recorded as dll!name, so the caller can list every device-facing call that would still
      // reach the system.
      if (AllImportsReplaced(dll)) missing->push_back(std::string(dll) + "!" + name);
      return;
    }
    SetImport(slot, address);
    ++replaced;
  });
  return replaced;
}
