#include "standin_imports.h"

#include "import_table.h"
#include "standin_table.h"

namespace {

using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
// Set by StandInImports. The routed functions below call through them only for handles the world
// owns.
CloseHandleFn g_standInClose = nullptr;
ReadFileFn g_standInRead = nullptr;
WriteFileFn g_standInWrite = nullptr;

// This file is compiled against the system's declarations, so the plain CloseHandle here is the
// real one. A handle the world does not know, such as one of the DLL runtime's own, still closes
// normally.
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

// Names the DLLs whose every import is expected in the table. The comparison ignores case, so
// "setupapi.dll" matches too.
bool AllImportsReplaced(const char* dll) {
  return _stricmp(dll, "SETUPAPI.dll") == 0 || _stricmp(dll, "hid.dll") == 0 ||
         _stricmp(dll, "USER32.dll") == 0;
}

}  // namespace

std::vector<ImportReplacement> StandInImports() {
  std::vector<ImportReplacement> out;
  for (const StandInEntry* e = StandInEntries(); e->name; ++e) {
    void* address = e->address;
    const std::string name = e->name;
    if (name == "CloseHandle") {
      g_standInClose = reinterpret_cast<CloseHandleFn>(address);
      address = reinterpret_cast<void*>(&RoutedCloseHandle);
    } else if (name == "ReadFile") {
      g_standInRead = reinterpret_cast<ReadFileFn>(address);
      address = reinterpret_cast<void*>(&RoutedReadFile);
    } else if (name == "WriteFile") {
      g_standInWrite = reinterpret_cast<WriteFileFn>(address);
      address = reinterpret_cast<void*>(&RoutedWriteFile);
    }
    out.push_back({e->dll, name, address});
  }
  return out;
}

int PointImportsAt(HMODULE module, const std::vector<ImportReplacement>& table,
                   std::vector<std::string>* missing) {
  int replaced = 0;
  // The search is linear per import and does not stop at the first match, so a later duplicate
  // entry in the table wins. DLL names match ignoring case, function names exactly.
  ForEachNamedImport(module, [&](const char* dll, const char* name, IMAGE_THUNK_DATA32* slot) {
    const ImportReplacement* r = nullptr;
    for (const ImportReplacement& c : table)
      if (_stricmp(c.dll.c_str(), dll) == 0 && c.name == name) r = &c;
    if (!r) {
      // Unmatched imports from any other DLL, such as KERNEL32's, keep the system's address and
      // are not reported.
      if (missing && AllImportsReplaced(dll)) missing->push_back(std::string(dll) + "!" + name);
      return;
    }
    SetImport(slot, r->address);
    ++replaced;
  });
  return replaced;
}
