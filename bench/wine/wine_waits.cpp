// The camera plug-in's timed waits in the real Windows DLL, on the system's
// own GetTickCount and Sleep (run it under Wine, or on Windows): the
// camera-timed second field, the staggered mode's early read and a timed
// relay pulse, each 500 ms, 20 runs each. Only the DLL's WriteFile,
// ReadFile and CloseHandle are pointed at a camera in this program that
// takes every block and answers every read with zeros, noting when each
// arrived (performance counter) and what the tick counter showed.
//
// For each wait: processor time of the process over wall time, and how late
// the event came, median and worst, measured twice: in milliseconds after
// the command that starts the wait plus the wait's length, and in ticks of
// the counter after the due tick. First, what the counter's steps and a
// Sleep(1) look like on this system.
//
// The shared-camera flags are not measured here: their module-wide values
// are not exported. Their wait between tries is a Sleep(1), shown above.
//
// Built and run by bench/wine/run.sh.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CCamAPIDll.h"
#include "import_table.h"
#include "test_access.h"

namespace {

HANDLE const kCamera = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7C000001u));
constexpr DWORD kWaitMs = 500;
constexpr int kRuns = 20;

double g_ticksPerUs = 0;
double NowUs() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / g_ticksPerUs;
}

struct Arrival {
  bool write;
  uint8_t request;
  uint8_t value;
  double us;
  DWORD tick;
};
std::vector<Arrival> g_log;

BOOL WINAPI CameraWriteFile(HANDLE h, LPCVOID data, DWORD n, LPDWORD done, LPOVERLAPPED o) {
  if (h != kCamera) return WriteFile(h, data, n, done, o);
  const uint8_t* b = static_cast<const uint8_t*>(data);
  g_log.push_back({true, n > 1 ? b[1] : uint8_t(0), n > 2 ? b[2] : uint8_t(0), NowUs(),
                   GetTickCount()});
  if (done) *done = n;
  return TRUE;
}
BOOL WINAPI CameraReadFile(HANDLE h, LPVOID data, DWORD n, LPDWORD done, LPOVERLAPPED o) {
  if (h != kCamera) return ReadFile(h, data, n, done, o);
  g_log.push_back({false, 0, 0, NowUs(), GetTickCount()});
  std::memset(data, 0, n);
  if (done) *done = n;
  return TRUE;
}
BOOL WINAPI CameraCloseHandle(HANDLE h) { return h == kCamera ? TRUE : CloseHandle(h); }

// Points the module's imports of the given KERNEL32 names at ours.
int PatchImports(HMODULE module) {
  const struct {
    const char* name;
    void* address;
  } table[] = {{"WriteFile", reinterpret_cast<void*>(&CameraWriteFile)},
               {"ReadFile", reinterpret_cast<void*>(&CameraReadFile)},
               {"CloseHandle", reinterpret_cast<void*>(&CameraCloseHandle)}};
  int replaced = 0;
  ForEachNamedImport(module, [&](const char* dll, const char* name, IMAGE_THUNK_DATA32* slot) {
    if (_stricmp(dll, "KERNEL32.dll") != 0) return;
    for (const auto& r : table) {
      if (std::strcmp(r.name, name) != 0) continue;
      SetImport(slot, r.address);
      ++replaced;
    }
  });
  return replaced;
}

double ProcessCpuUs() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto us = [](const FILETIME& f) {
    return ((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10.0;
  };
  return us(kernel) + us(user);
}

struct Late {
  double ms;
  long ticks;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs `run` kRuns times; it returns the event's lateness.
template <typename Fn>
void Measure(const char* name, Fn&& run) {
  double cpu = 0, wall = 0;
  std::vector<double> ms, ticks;
  bool missing = false;
  for (int k = 0; k < kRuns; ++k) {
    // Each run would otherwise start just after the counter's step that
    // ended the run before, always at the same phase of its steps.
    Sleep(static_cast<DWORD>(k * 7 % 17));
    g_log.clear();
    const double c0 = ProcessCpuUs(), w0 = NowUs();
    Late late{0, 0};
    const bool seen = run(&late);
    wall += NowUs() - w0;
    cpu += ProcessCpuUs() - c0;
    missing = missing || !seen;
    ms.push_back(late.ms);
    ticks.push_back(static_cast<double>(late.ticks));
  }
  std::printf("%-14s cpu/wall %.4f  late median %6.2f ms worst %6.2f ms  |  in ticks: median %3.0f"
              " worst %3.0f%s\n",
              name, wall > 0 ? cpu / wall : 0, Median(ms), *std::max_element(ms.begin(), ms.end()),
              Median(ticks), *std::max_element(ticks.begin(), ticks.end()),
              missing ? "  (an event was missing)" : "");
}

void Calibrate() {
  // The counter's steps, seen over 300 ms of reading it.
  std::vector<double> steps;
  DWORD last = GetTickCount();
  const double until = NowUs() + 300000;
  while (NowUs() < until) {
    const DWORD t = GetTickCount();
    if (t != last) steps.push_back(t - last);
    last = t;
  }
  std::vector<double> sleeps;
  for (int k = 0; k < 50; ++k) {
    const double t0 = NowUs();
    Sleep(1);
    sleeps.push_back((NowUs() - t0) / 1000.0);
  }
  std::printf("tick counter steps: median %.0f ms, largest %.0f ms (%zu steps in 300 ms)\n",
              Median(steps), steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end()),
              steps.size());
  std::printf("Sleep(1): median %.2f ms, longest %.2f ms (50 sleeps)\n", Median(sleeps),
              *std::max_element(sleeps.begin(), sleeps.end()));
}

}  // namespace

int main() {
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  g_ticksPerUs = static_cast<double>(f.QuadPart) / 1e6;
  HMODULE dll = GetModuleHandleA("Corvane KT Plug In.dll");
  if (!dll || PatchImports(dll) != 3) {
    std::printf("cannot point the DLL's file calls at the test camera\n");
    return 1;
  }
  g_log.reserve(1024);
  Calibrate();

  CCamAPIDll* o = AllocObject();
  TA::device(*o) = kCamera;
  TA::attachedGuider(*o) = 0;
  TA::imagerParams(*o).bytes[14] = 16;
  TA::progressive(*o) = 0;
  TA::model(*o) = 0x41;

  std::vector<unsigned char> host(2 * 64 * 64);
  Measure("second field", [&](Late* late) {
    CCamAPIDll::Exposure e;
    e.mode = CCamAPIDll::Interlaced;
    e.width = 64;
    e.height = 64;
    e.fieldSelector = 1;
    e.exposureMs = kWaitMs;
    TA::ReadImage(*o, host.data(), 0, e, ImagingCCD);
    for (size_t k = 0; k < g_log.size(); ++k)
      if (g_log[k].write && g_log[k].request == 2)
        for (size_t j = k + 1; j < g_log.size(); ++j)
          if (!g_log[j].write) {
            late->ms = (g_log[j].us - g_log[k].us) / 1000.0 - kWaitMs;
            late->ticks = static_cast<long>(g_log[j].tick - (g_log[k].tick + kWaitMs));
            return true;
          }
    return false;
  });

  TA::subframeReadMs(*o) = kWaitMs;
  TA::fullReadMs(*o) = 2 * kWaitMs;
  CCamAPIDll::Exposure record;
  TA::mainExposure(*o) = &record;
  Measure("early read", [&](Late* late) {
    record = CCamAPIDll::Exposure{};
    record.mode = CCamAPIDll::StaggeredFields;
    record.width = 64;
    record.height = 64;
    const enumZZCAM2 cam = CorvaneKTCamera;
    const int unused = 0, leaveShutter = 1;
    o->CCStartExposure(cam, ImagingCCD, 10.0, LightFrame, unused, leaveShutter);
    // The wipe, then the start tick, then the wait and the read request.
    if (g_log.size() < 2 || g_log[1].request != 3) return false;
    late->ms = (g_log[1].us - g_log[0].us) / 1000.0 - kWaitMs;
    late->ticks = static_cast<long>(g_log[1].tick - (g_log[0].tick + kWaitMs));
    return true;
  });
  TA::mainExposure(*o) = nullptr;

  Measure("relay pulse", [&](Late* late) {
    const int length = kWaitMs / 10, zero = 0, wait = 1;
    o->CCActivateRelays(length, zero, zero, zero, wait, zero, zero);
    // Line on, then off in the first pass after more than its length.
    if (g_log.size() != 2 || g_log[1].value != 0) return false;
    late->ms = (g_log[1].us - g_log[0].us) / 1000.0 - kWaitMs;
    late->ticks = static_cast<long>(g_log[1].tick - (g_log[0].tick + kWaitMs + 1));
    return true;
  });

  Measure("counter spin", [&](Late*) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start <= kWaitMs) {
    }
    return true;
  });
  return 0;
}
