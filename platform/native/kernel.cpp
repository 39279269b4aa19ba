// Kernel services of the stand-in: files on simulated device paths, the tick
// counter, sleeping, the system's error texts and the process environment.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "last_error.h"
#include "tick_clock.h"
#include "win32.h"
#include "world.h"

namespace cvwin32 {
namespace {
// Kept per thread, so a call on one thread does not overwrite another thread's code.
thread_local uint32_t t_lastError = 0;
}
void setLastError(uint32_t code) { t_lastError = code; }
uint32_t lastError() { return t_lastError; }
}  // namespace cvwin32

using cvwin32::setLastError;
using cvworld::World;

extern "C" {

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD, HANDLE) {
  if (lpFileName == nullptr) {
    setLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Devices exist already; anything but opening an existing one is refused,
  // as the system refuses to create a device.
  if (dwCreationDisposition != OPEN_EXISTING) {
    setLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  (void)dwDesiredAccess;
  (void)dwShareMode;
  uint32_t error = 0;
  // The world fills error itself, and a handle of 0 means the open failed.
  uintptr_t h = World::instance().open(lpFileName, &error);
  if (h == 0) {
    setLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // A successful open clears the last error, so GetLastError then reads ERROR_SUCCESS.
  setLastError(ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(h);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED) {
  // Zeroed first, so the caller's count is defined even on the early parameter failure.
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  // A null buffer is accepted for a zero-byte write.
  if (lpBuffer == nullptr && nNumberOfBytesToWrite != 0) {
    setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint32_t done = 0;
  uint32_t error = World::instance().write(reinterpret_cast<uintptr_t>(hFile),
                                           static_cast<const uint8_t*>(lpBuffer),
                                           nNumberOfBytesToWrite, &done);
  // Reported even when the world returns an error, so a partial write still tells how much went
  // through.
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  if (error != 0) {
    setLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                     LPDWORD lpNumberOfBytesRead, LPOVERLAPPED) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  // A null buffer is accepted for a zero-byte read.
  if (lpBuffer == nullptr && nNumberOfBytesToRead != 0) {
    setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint32_t done = 0;
  uint32_t error =
      World::instance().read(reinterpret_cast<uintptr_t>(hFile), static_cast<uint8_t*>(lpBuffer),
                             nNumberOfBytesToRead, &done);
  // Set before the error check, so a failed read still reports the bytes it delivered.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  if (error != 0) {
    setLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE hObject) {
  // Only handles known to the world close; anything else fails with ERROR_INVALID_HANDLE.
  if (!World::instance().close(reinterpret_cast<uintptr_t>(hObject))) {
    setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Read from cvworld's clock instance, the same one Sleep below goes through.
DWORD WINAPI GetTickCount(void) { return cvworld::Clock::instance().tickCount(); }

void WINAPI Sleep(DWORD dwMilliseconds) { cvworld::Clock::instance().sleep(dwMilliseconds); }

DWORD WINAPI GetLastError(void) { return cvwin32::lastError(); }

void WINAPI SetLastError(DWORD dwErrCode) { cvwin32::setLastError(dwErrCode); }

namespace {
// Only these codes have texts, each ending in CR LF; any other code yields null, and
// FormatMessageA then fails with ERROR_MR_MID_NOT_FOUND.
const char* systemText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.\r\n";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.\r\n";
    case ERROR_ACCESS_DENIED: return "Access is denied.\r\n";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.\r\n";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough memory resources are available to process this command.\r\n";
    case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.\r\n";
    case ERROR_SHARING_VIOLATION: return "The process cannot access the file because it is being used by another process.\r\n";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.\r\n";
    case ERROR_SEM_TIMEOUT: return "The semaphore timeout period has expired.\r\n";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.\r\n";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.\r\n";
    case ERROR_DEVICE_NOT_CONNECTED: return "The device is not connected.\r\n";
    case ERROR_INVALID_USER_BUFFER: return "The supplied user buffer is not valid for the requested operation.\r\n";
    default: return nullptr;
  }
}
}  // namespace

DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer,
                            DWORD nSize, void*) {
  // Without FORMAT_MESSAGE_FROM_SYSTEM there is no text source, so the call fails.
  const char* text = (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) ? systemText(dwMessageId) : nullptr;
  if (text == nullptr) {
    // With allocation, lpBuffer is really a char**, and it is set to null so the caller sees no
    // text.
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) && lpBuffer)
      *reinterpret_cast<char**>(lpBuffer) = nullptr;
    setLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  size_t len = std::strlen(text);
  if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (lpBuffer == nullptr) {
      setLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // Allocated with malloc so that LocalFree, which calls free, releases it.
    char* copy = static_cast<char*>(std::malloc(len + 1));
    if (copy == nullptr) {
      setLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(copy, text, len + 1);
    *reinterpret_cast<char**>(lpBuffer) = copy;
    return static_cast<DWORD>(len);
  }
  // nSize must include the terminator: a 25-character text needs at least 26, and 25 fails with
  // ERROR_INSUFFICIENT_BUFFER.
  if (lpBuffer == nullptr || nSize <= len) {
    setLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpBuffer, text, len + 1);
  return static_cast<DWORD>(len);
}

HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  // Meant for buffers from FormatMessageA; returns null, the value for success.
  std::free(hMem);
  return nullptr;
}

// The value's length without the terminator when it fits `nSize` bytes,
// else the size it needs with the terminator; 0 when there is no such
// variable.
DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  // A null name is treated the same as a missing variable.
  const char* value = lpName ? std::getenv(lpName) : nullptr;
  if (value == nullptr) {
    setLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const size_t len = std::strlen(value);
  // Example: value "abc" with nSize 3 returns 4 and copies nothing; with nSize 4 it copies and
  // returns 3.
  if (lpBuffer == nullptr || len + 1 > nSize) return static_cast<DWORD>(len + 1);
  std::memcpy(lpBuffer, value, len + 1);
  return static_cast<DWORD>(len);
}

// A null value removes the variable.
BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  if (lpName == nullptr || *lpName == '\0') {
    setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
#if defined(_WIN32)
  // _putenv with "name=" removes the variable, which is how a null value comes to mean removal
  // here.
  const bool ok = _putenv((std::string(lpName) + "=" + (lpValue ? lpValue : "")).c_str()) == 0;
#else
  // setenv replaces an existing value because its third argument is 1; unsetenv handles a null
  // value.
  const bool ok = (lpValue ? setenv(lpName, lpValue, 1) : unsetenv(lpName)) == 0;
#endif
  // Both platforms' failures map to ERROR_INVALID_PARAMETER.
  if (!ok) setLastError(ERROR_INVALID_PARAMETER);
  return ok ? TRUE : FALSE;
}

}  // extern "C"
