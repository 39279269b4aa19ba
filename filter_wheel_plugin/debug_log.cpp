// The optional debug log: printf-formatted messages, flushed one by one,
// written only while a stream is set. A user asks for it by naming a file
// in the environment (CVFW_DEBUG_LOG_VARIABLE).
#include <cstdarg>
#include <cstdio>

#include "cv_filter_wheel.h"
#include "wheel_internal.h"

namespace {
// A message is to be written: the stream set, or else the file the
// environment names, opened for appending. False when there is neither.
// The thread's last error is left as it was.
bool DebugLogReady() {
  if (g_debugLog != nullptr) return true;
  const DWORD lastError = GetLastError();
  char path[1024];
  const DWORD length = GetEnvironmentVariableA(CVFW_DEBUG_LOG_VARIABLE, path, sizeof path);
  if (length != 0 && length < sizeof path) g_debugLog = std::fopen(path, "a");
  SetLastError(lastError);
  return g_debugLog != nullptr;
}
}  // namespace

void LogMessage(const char* format, ...) {
  if (!DebugLogReady()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(g_debugLog, format, args);
  va_end(args);
  std::fflush(g_debugLog);
}

char* GetSystemErrorText(DWORD code) {
  char* text = nullptr;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM,
                                nullptr, code, 0x0400, reinterpret_cast<LPSTR>(&text), 0,
                                nullptr);
  if (length == 0) {
    if (text) LocalFree(text);
    return nullptr;
  }
  return text;
}

void LogErrorLine(const char* what, DWORD code) {
  if (!DebugLogReady()) return;
  char* text = GetSystemErrorText(code);
  if (text) {
    LogMessage("%s: %s\n", what, text);
    LocalFree(text);
  } else {
    LogMessage("%s: unknown error %lu\n", what, static_cast<unsigned long>(code));
  }
}
