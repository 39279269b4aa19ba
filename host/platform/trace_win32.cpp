// On Windows cvhost.exe wraps the file calls each plug-in DLL imports
// (CreateFileA, WriteFile, ReadFile, CloseHandle), whatever its import table
// points at: the system's, or the simulated world's that device_world_win32
// put there. The wrappers call through, then write the trace line; the
// error of a failed call is read with the GetLastError the DLL itself
// imports, and left for the DLL as it was.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import_table.h"
#include "trace.h"

namespace {

using CreateFileFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using ReadFileFn = BOOL(WINAPI*)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using GetLastErrorFn = DWORD(WINAPI*)();
using SetLastErrorFn = void(WINAPI*)(DWORD);

// What the DLLs' import tables pointed at before the wrappers went in. The
// two DLLs are set up alike (both on the system, or both on the simulated
// world), so one set serves both.
CreateFileFn g_createFile = nullptr;
WriteFileFn g_writeFile = nullptr;
ReadFileFn g_readFile = nullptr;
CloseHandleFn g_closeHandle = nullptr;
GetLastErrorFn g_getLastError = &GetLastError;
SetLastErrorFn g_setLastError = &SetLastError;

// The handles a traced open returned: the DLL's runtime closes handles of
// its own with the same CloseHandle, and those are not device operations.
std::vector<HANDLE> g_opened;

bool Opened(HANDLE h) { return std::find(g_opened.begin(), g_opened.end(), h) != g_opened.end(); }

uint32_t LastError(BOOL ok) {
  if (ok) return 0;
  const DWORD e = g_getLastError();
  return e ? e : ERROR_GEN_FAILURE;
}

HANDLE WINAPI TracedCreateFile(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                               DWORD disposition, DWORD flags, HANDLE templ) {
  HANDLE h = g_createFile(path, access, share, sa, disposition, flags, templ);
  const DWORD e = g_getLastError();
  if (h != INVALID_HANDLE_VALUE) g_opened.push_back(h);
  TraceOpen(path ? path : "", h == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<uintptr_t>(h),
            h == INVALID_HANDLE_VALUE ? (e ? e : ERROR_GEN_FAILURE) : 0);
  g_setLastError(e);
  return h;
}

BOOL WINAPI TracedWriteFile(HANDLE h, LPCVOID data, DWORD size, LPDWORD done, LPOVERLAPPED o) {
  const BOOL ok = g_writeFile(h, data, size, done, o);
  const DWORD e = g_getLastError();
  if (Opened(h))
    TraceWrite(reinterpret_cast<uintptr_t>(h), static_cast<const uint8_t*>(data), size,
               done ? *done : 0, LastError(ok));
  g_setLastError(e);
  return ok;
}

BOOL WINAPI TracedReadFile(HANDLE h, LPVOID data, DWORD size, LPDWORD done, LPOVERLAPPED o) {
  const BOOL ok = g_readFile(h, data, size, done, o);
  const DWORD e = g_getLastError();
  if (Opened(h))
    TraceRead(reinterpret_cast<uintptr_t>(h), size, static_cast<const uint8_t*>(data),
              ok && done ? *done : 0, LastError(ok));
  g_setLastError(e);
  return ok;
}

BOOL WINAPI TracedCloseHandle(HANDLE h) {
  const bool traced = Opened(h);
  const BOOL ok = g_closeHandle(h);
  const DWORD e = g_getLastError();
  if (traced) {
    g_opened.erase(std::find(g_opened.begin(), g_opened.end(), h));
    TraceClose(reinterpret_cast<uintptr_t>(h));
  }
  g_setLastError(e);
  return ok;
}

}  // namespace

void TraceLibrary(void* module) {
  if (!Tracing()) return;
  HMODULE m = static_cast<HMODULE>(module);
  // First what the table holds now, then the wrappers in its place.
  ForEachNamedImport(m, [](const char* dll, const char* name, IMAGE_THUNK_DATA32* slot) {
    if (_stricmp(dll, "KERNEL32.dll") != 0) return;
    const std::string n = name;
    void* now = reinterpret_cast<void*>(slot->u1.Function);
    if (n == "GetLastError") g_getLastError = reinterpret_cast<GetLastErrorFn>(now);
    if (n == "SetLastError") g_setLastError = reinterpret_cast<SetLastErrorFn>(now);
  });
  ForEachNamedImport(m, [](const char* dll, const char* name, IMAGE_THUNK_DATA32* slot) {
    if (_stricmp(dll, "KERNEL32.dll") != 0) return;
    const std::string n = name;
    void* now = reinterpret_cast<void*>(slot->u1.Function);
    if (n == "CreateFileA") {
      if (now != reinterpret_cast<void*>(&TracedCreateFile))
        g_createFile = reinterpret_cast<CreateFileFn>(now);
      SetImport(slot, reinterpret_cast<void*>(&TracedCreateFile));
    } else if (n == "WriteFile") {
      if (now != reinterpret_cast<void*>(&TracedWriteFile))
        g_writeFile = reinterpret_cast<WriteFileFn>(now);
      SetImport(slot, reinterpret_cast<void*>(&TracedWriteFile));
    } else if (n == "ReadFile") {
      if (now != reinterpret_cast<void*>(&TracedReadFile))
        g_readFile = reinterpret_cast<ReadFileFn>(now);
      SetImport(slot, reinterpret_cast<void*>(&TracedReadFile));
    } else if (n == "CloseHandle") {
      if (now != reinterpret_cast<void*>(&TracedCloseHandle))
        g_closeHandle = reinterpret_cast<CloseHandleFn>(now);
      SetImport(slot, reinterpret_cast<void*>(&TracedCloseHandle));
    }
  });
}
