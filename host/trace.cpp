/*
 * The protocol trace writes one text line per device operation to the file that StartTrace opens.
 * Begin checks that a file is open and that a host call is in progress, then writes the prefix:
 * milliseconds since StartTrace and the host call. Each Trace function prints its operation after
 * that prefix, and End finishes the line. Before StartTrace succeeds, or outside a host call,
 * every Trace function returns without writing.
 */
#include "trace.h"

#include <chrono>
#include <cstdio>

#include "corvane_kt_plugin.h"
#include "host_call.h"

namespace {

// Null until StartTrace succeeds; Tracing and Begin test it.
std::FILE* g_file = nullptr;
std::chrono::steady_clock::time_point g_start;

// How many bytes of a read the line shows.
constexpr uint32_t kReadBytesShown = 16;

std::string Hex(const uint8_t* data, uint32_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  // Each byte takes two digits, and every byte but the first also takes a separating space, so n *
  // 3 is enough.
  out.reserve(n * 3);
  for (uint32_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// The start of a line: the time and the host's call. False when the line is
// not to be written (no trace, or no call of the host in progress).
bool Begin() {
  if (!g_file || !CurrentHostCall().any()) return false;
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - g_start)
                           .count();
  const HostCall& call = CurrentHostCall();
  // A slot inside the name table is printed with its name. A slot beyond the table is printed as a
  // number only. A negative slot means a wheel export, printed by its name.
  if (call.slot >= 0 && call.slot < cvkt::kSlotCount)
    std::fprintf(g_file, "%8lld slot%d:%s ", ms, call.slot, cvkt::kSlotNames[call.slot]);
  else if (call.slot >= 0)
    std::fprintf(g_file, "%8lld slot%d ", ms, call.slot);
  else
    std::fprintf(g_file, "%8lld %s ", ms, call.exportName);
  return true;
}

void End() {
  std::fputc('\n', g_file);
  // Flushing each line keeps the file complete up to the last operation, even if the process stops
  // right after it.
  std::fflush(g_file);
}

}  // namespace

bool StartTrace(const std::string& path, std::string* error) {
  g_file = std::fopen(path.c_str(), "wb");  // the same line ends on both builds
  if (!g_file) {
    if (error) *error = "cannot create the trace file " + path;
    return false;
  }
  g_start = std::chrono::steady_clock::now();
  std::fprintf(g_file, "# cvhost protocol trace: ms, the host's call, the device operation\n");
  std::fflush(g_file);
  return true;
}

bool Tracing() { return g_file != nullptr; }

void TraceOpen(const std::string& path, uintptr_t handle, uint32_t error) {
  if (!Begin()) return;
  // On failure the error code takes the place of the handle.
  if (error)
    std::fprintf(g_file, "open \"%s\" -> error %u", path.c_str(), static_cast<unsigned>(error));
  else
    std::fprintf(g_file, "open \"%s\" -> %#llx", path.c_str(),
                 static_cast<unsigned long long>(handle));
  End();
}

void TraceWrite(uintptr_t handle, const uint8_t* data, uint32_t asked, uint32_t done,
                uint32_t error) {
  if (!Begin()) return;
  // A write shows every byte asked for, unlike a read, which shows at most kReadBytesShown.
  std::fprintf(g_file, "write %#llx %u: %s", static_cast<unsigned long long>(handle),
               static_cast<unsigned>(asked), data ? Hex(data, asked).c_str() : "");
  if (error)
    std::fprintf(g_file, " -> error %u", static_cast<unsigned>(error));
  else
    std::fprintf(g_file, " -> %u", static_cast<unsigned>(done));
  End();
}

void TraceRead(uintptr_t handle, uint32_t asked, const uint8_t* data, uint32_t got,
               uint32_t error) {
  if (!Begin()) return;
  std::fprintf(g_file, "read %#llx asked %u got %u", static_cast<unsigned long long>(handle),
               static_cast<unsigned>(asked), static_cast<unsigned>(got));
  if (error)
    std::fprintf(g_file, " -> error %u", static_cast<unsigned>(error));
  else if (got && data)
    std::fprintf(g_file, ": %s%s", Hex(data, got < kReadBytesShown ? got : kReadBytesShown).c_str(),
                 got > kReadBytesShown ? " ..." : "");
  End();
}

void TraceClose(uintptr_t handle) {
  if (!Begin()) return;
  std::fprintf(g_file, "close %#llx", static_cast<unsigned long long>(handle));
  End();
}
