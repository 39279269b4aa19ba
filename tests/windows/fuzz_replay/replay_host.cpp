// The fuzz replay host: runs the inputs of the fuzz targets fuzz_camera_calls
// and fuzz_wheel (their seeds and the inputs that once failed) through the
// real "Corvane KT Plug In.dll" and "Cv Filter Wheel Plug In.dll", with the
// same calls and checks as the libFuzzer targets (tests/fuzz/*_run.h, run
// by replay_calls.cpp). For every input the DLL is loaded afresh, as after a
// host's restart, its device-setup, HID, file, tick-count, sleep,
// last-error, message-box and dialog imports are pointed at the stand-in
// compiled into this program, and it is freed afterwards.
//
//   fuzz_replay.exe TARGET=DIR...    TARGET fuzz_camera_calls or fuzz_wheel
//
// Prints each failed input with what failed, one line per target with the
// inputs replayed and the time taken, then "N passed, M failed" (inputs).
// A broken invariant or a crash inside the DLL fails that input and the
// replay goes on with the next one.
#include <windows.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "replay_bridge.h"
#include "standin_imports.h"

namespace {

const char kCameraDll[] = "Corvane KT Plug In.dll";
const char kWheelDll[] = "Cv Filter Wheel Plug In.dll";

// ---- The DLLs' imports ----

using SleepFn = void(WINAPI*)(DWORD);
SleepFn g_standInSleep = nullptr;

// The lock probe's count of the plug-in's sleeps. A wait for a shared flag
// sleeps a millisecond per try; a probe's own waits (a zero-second exposure
// of a small frame) sleep a few times.
constexpr long kProbeSleepBudget = 20000;
const char* volatile g_probe = nullptr;
long g_probeSleeps = 0;

void WINAPI CountedSleep(DWORD ms) {
  g_standInSleep(ms);
  if (g_probe && ms != 0 && ++g_probeSleeps > kProbeSleepBudget) {
    std::fprintf(stderr, "invariant broken: %s (%ld sleeps)\n", g_probe, g_probeSleeps);
    g_probe = nullptr;
    ReplayInvariantBroken();
  }
}

// The stand-in's imports, with the plug-in's sleeps counted for the lock probe.
std::vector<ImportReplacement> Replacements() {
  std::vector<ImportReplacement> out = StandInImports();
  for (ImportReplacement& r : out)
    if (r.name == "Sleep") {
      g_standInSleep = reinterpret_cast<SleepFn>(r.address);
      r.address = reinterpret_cast<void*>(&CountedSleep);
    }
  return out;
}

// Points the module's imports at the stand-in; false (with *error) when an
// import that must be replaced has no stand-in, or too few were replaced.
bool PatchImports(HMODULE module, const std::vector<ImportReplacement>& table, std::string* error) {
  std::vector<std::string> missing;
  const int replaced = PointImportsAt(module, table, &missing);
  for (const std::string& m : missing)
    *error += (error->empty() ? "imports without a stand-in: " : " ") + m;
  if (error->empty() && replaced < 10)
    *error = "only " + std::to_string(replaced) + " imports replaced";
  return error->empty();
}

template <typename Fn>
Fn ByOrdinal(HMODULE module, unsigned ordinal) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

// ---- One target ----

struct Target {
  const char* name;
  const char* dll;
  // Finds the exports; false with *error when one is missing.
  bool (*resolve)(HMODULE, std::string* error);
  void (*replay)(const uint8_t*, size_t);
};

CameraExports g_camera;
WheelExports g_wheel;

bool ResolveCamera(HMODULE m, std::string* error) {
  g_camera.allocObject = ByOrdinal<void* (*)()>(m, 24);
  g_camera.findCameras = reinterpret_cast<void*>(GetProcAddress(m, "_ZN10CCamAPIDll11FindCamerasEv"));
  g_camera.getMainExposure =
      reinterpret_cast<void*>(GetProcAddress(m, "_ZN10CCamAPIDll15GetMainExposureEv"));
  g_camera.setMainExposure = reinterpret_cast<void*>(
      GetProcAddress(m, "_ZN10CCamAPIDll15SetMainExposureEPNS_8ExposureE"));
  if (!g_camera.allocObject || !g_camera.findCameras || !g_camera.getMainExposure ||
      !g_camera.setMainExposure)
    *error = "an export of the camera DLL is missing";
  return error->empty();
}

bool ResolveWheel(HMODULE m, std::string* error) {
  WheelExports& w = g_wheel;
  w.getDeviceName = ByOrdinal<int (*)(char*, int)>(m, 21);
  w.getDeviceId = ByOrdinal<int (*)(int*)>(m, 22);
  w.getDllVersion = ByOrdinal<int (*)()>(m, 30);
  w.connect = ByOrdinal<int (*)()>(m, 40);
  w.isConnected = ByOrdinal<int (*)(int*)>(m, 50);
  w.disconnect = ByOrdinal<int (*)()>(m, 60);
  w.getNumberFilters = ByOrdinal<int (*)(int*)>(m, 70);
  w.moveTo = ByOrdinal<int (*)(int)>(m, 80);
  w.settings = ByOrdinal<int (*)()>(m, 90);
  w.getDescription = ByOrdinal<int (*)(char*, int)>(m, 100);
  if (!w.getDeviceName || !w.getDeviceId || !w.getDllVersion || !w.connect || !w.isConnected ||
      !w.disconnect || !w.getNumberFilters || !w.moveTo || !w.settings || !w.getDescription)
    *error = "an export of the wheel DLL is missing";
  return error->empty();
}

const Target kTargets[] = {
    {"fuzz_camera_calls", kCameraDll, ResolveCamera,
     [](const uint8_t* d, size_t n) { ReplayCameraCalls(g_camera, d, n); }},
    {"fuzz_wheel", kWheelDll, ResolveWheel,
     [](const uint8_t* d, size_t n) { ReplayWheelCalls(g_wheel, d, n); }},
};

// ---- Running one input, recovering from a crash or a broken invariant ----

jmp_buf g_recover;
volatile bool g_inInput = false;
volatile DWORD g_crashCode = 0;
void* volatile g_crashAddress = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (g_inInput) {
    g_inInput = false;
    g_crashCode = r->ExceptionCode;
    g_crashAddress = r->ExceptionAddress;
    longjmp(g_recover, 1);
  }
  std::printf("exception 0x%08lx at %p outside an input; the replay stops here\n",
              static_cast<unsigned long>(r->ExceptionCode), r->ExceptionAddress);
  std::printf("0 passed, 1 failed\n");
  std::fflush(stdout);
  ExitProcess(1);
  return EXCEPTION_EXECUTE_HANDLER;
}

// An input that runs longer than this has hung (libFuzzer's -timeout in
// scripts/fuzz.sh is 30 s): the replay stops there, as libFuzzer's does.
// Inputs take milliseconds; the margin is for a busy machine.
constexpr DWORD kInputTimeoutMs = 60000;
const char* volatile g_inputName = nullptr;
volatile DWORD g_inputStart = 0;
volatile int g_passedSoFar = 0;
volatile int g_failedSoFar = 0;

DWORD WINAPI Watchdog(LPVOID) {
  for (;;) {
    Sleep(200);
    const char* name = g_inputName;
    if (name && GetTickCount() - g_inputStart > kInputTimeoutMs) {
      std::printf("FAIL %s: still running after %lu s; the replay stops here\n", name,
                  static_cast<unsigned long>(kInputTimeoutMs / 1000));
      std::printf("%d passed, %d failed\n", g_passedSoFar, g_failedSoFar + 1);
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 1);
    }
  }
}

// Runs one input; false with *why when it crashed or broke an invariant.
bool RunGuarded(const Target& t, const std::vector<uint8_t>& input, std::string* why) {
  const int how = setjmp(g_recover);
  if (how != 0) {
    g_inInput = false;
    g_probe = nullptr;
    if (how == 1) {
      char text[96];
      std::snprintf(text, sizeof text, "crashed: exception 0x%08lx at %p",
                    static_cast<unsigned long>(g_crashCode), g_crashAddress);
      *why = text;
    } else {
      *why = "an invariant broke (above)";
    }
    ReplayCleanUp();
    return false;
  }
  g_inInput = true;
  t.replay(input.data(), input.size());
  g_inInput = false;
  return true;
}

// Loads the target's DLL afresh, replays one input, frees the DLL.
bool ReplayOne(const Target& t, const std::vector<ImportReplacement>& table,
               const std::vector<uint8_t>& input, std::string* why) {
  HMODULE m = LoadLibraryA(t.dll);
  if (!m) {
    *why = "cannot load " + std::string(t.dll) + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  bool ok = PatchImports(m, table, why) && t.resolve(m, why) && RunGuarded(t, input, why);
  FreeLibrary(m);
  if (GetModuleHandleA(t.dll) != nullptr) {
    if (ok) *why = "the DLL stayed loaded after FreeLibrary";
    ok = false;
  }
  return ok;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(f.cFileName);
  } while (FindNextFileA(h, &f));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

bool ReadInput(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

}  // namespace

[[noreturn]] void ReplayInvariantBroken() { longjmp(g_recover, 2); }

void ReplaySetWheelLog(bool on) {
  SetEnvironmentVariableA("CV_FILTER_WHEEL_LOG", on ? "NUL" : nullptr);
}

void ReplayBeginLockProbe(const char* what) {
  g_probeSleeps = 0;
  g_probe = what;
}

void ReplayEndLockProbe() { g_probe = nullptr; }

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  SetUnhandledExceptionFilter(ReportCrash);
  CloseHandle(CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr));
  const std::vector<ImportReplacement> table = Replacements();
  if (argc < 2) {
    std::printf("usage: fuzz_replay.exe TARGET=DIR...\n0 passed, 1 failed\n");
    return 2;
  }
  // Inputs and time per target, in the order first named.
  struct Tally {
    const Target* target;
    int inputs = 0;
    int failed = 0;
    DWORD ms = 0;
  };
  std::vector<Tally> tallies;
  int passed = 0, failed = 0;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    const size_t eq = arg.find('=');
    const Target* t = nullptr;
    for (const Target& c : kTargets)
      if (eq != std::string::npos && arg.compare(0, eq, c.name) == 0 && std::strlen(c.name) == eq)
        t = &c;
    if (!t) {
      std::printf("FAIL %s: not TARGET=DIR with a known target\n", arg.c_str());
      g_failedSoFar = ++failed;
      continue;
    }
    const std::string dir = arg.substr(eq + 1);
    const std::vector<std::string> names = FilesIn(dir);
    if (names.empty()) {
      std::printf("FAIL %s: no inputs in %s\n", t->name, dir.c_str());
      g_failedSoFar = ++failed;
      continue;
    }
    auto it = std::find_if(tallies.begin(), tallies.end(),
                           [&](const Tally& x) { return x.target == t; });
    if (it == tallies.end()) it = tallies.insert(tallies.end(), Tally{t});
    std::vector<uint8_t> input;
    for (const std::string& name : names) {
      const std::string path = dir + "\\" + name;
      const std::string label = std::string(t->name) + " " + path;
      const DWORD start = GetTickCount();
      g_inputStart = start;
      g_inputName = label.c_str();
      std::string why;
      bool ok = ReadInput(path, &input);
      if (!ok) why = "cannot read the input";
      ok = ok && ReplayOne(*t, table, input, &why);
      g_inputName = nullptr;
      it->ms += GetTickCount() - start;
      ++it->inputs;
      if (ok) {
        g_passedSoFar = ++passed;
      } else {
        g_failedSoFar = ++failed;
        ++it->failed;
        std::printf("FAIL %s %s: %s\n", t->name, path.c_str(), why.c_str());
      }
    }
  }
  for (const Tally& x : tallies)
    std::printf("%-18s %4d inputs replayed, %d failed, %lu ms\n", x.target->name, x.inputs,
                x.failed, static_cast<unsigned long>(x.ms));
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
