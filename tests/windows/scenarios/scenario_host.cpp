// The scenario host: loads the real "Corvane KT Plug In.dll" and
// "Cv Filter Wheel Plug In.dll" as a host does (exports by ordinal, the
// camera object's slots by number with thiscall, through
// host/camera_object.h), points their imported device-setup, HID, file,
// tick-count, last-error, message-box and dialog calls at the stand-in
// compiled into this program, and runs the shared scenarios
// (tests/scenarios) against them: one line per scenario, then
// "N passed, N failed". The DLLs are loaded anew for every scenario, so each
// starts from the module state a fresh load gives.
//
//   scenario_host.exe [NAME-SUBSTRING]   runs the scenarios whose name contains it
#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "scenario.h"
#include "standin_imports.h"

namespace {

const char kCameraDll[] = "Corvane KT Plug In.dll";
const char kWheelDll[] = "Cv Filter Wheel Plug In.dll";

struct Loaded {
  HMODULE camera = nullptr;
  HMODULE wheel = nullptr;
  cvscenario::Exports exports;
};

template <typename Fn>
Fn ByOrdinal(HMODULE module, unsigned ordinal) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

bool Load(const std::vector<ImportReplacement>& table, Loaded* out, std::string* error) {
  out->camera = LoadLibraryA(kCameraDll);
  out->wheel = LoadLibraryA(kWheelDll);
  if (!out->camera || !out->wheel) {
    *error = "cannot load the DLLs (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  std::vector<std::string> missing;
  const int cameraReplaced = PointImportsAt(out->camera, table, &missing);
  const int wheelReplaced = PointImportsAt(out->wheel, table, &missing);
  if (!missing.empty()) {
    *error = "imports without a stand-in:";
    for (auto& m : missing) *error += " " + m;
    return false;
  }
  if (cameraReplaced < 10 || wheelReplaced < 10) {
    *error = "too few imports replaced: camera " + std::to_string(cameraReplaced) + ", wheel " +
             std::to_string(wheelReplaced);
    return false;
  }
  cvscenario::Exports& e = out->exports;
  e.allocObject = ByOrdinal<void* (*)()>(out->camera, 24);
  e.wheelConnect = ByOrdinal<int (*)()>(out->wheel, 40);
  e.wheelIsConnected = ByOrdinal<int (*)(int*)>(out->wheel, 50);
  e.wheelDisconnect = ByOrdinal<int (*)()>(out->wheel, 60);
  e.wheelGetNumberFilters = ByOrdinal<int (*)(int*)>(out->wheel, 70);
  e.wheelMoveTo = ByOrdinal<int (*)(int)>(out->wheel, 80);
  e.wheelSettings = ByOrdinal<int (*)()>(out->wheel, 90);
  if (!e.allocObject || !e.wheelConnect || !e.wheelIsConnected || !e.wheelDisconnect ||
      !e.wheelGetNumberFilters || !e.wheelMoveTo || !e.wheelSettings) {
    *error = "an export is missing at its ordinal";
    return false;
  }
  return true;
}

// Unloads both DLLs; false when one stays loaded (the next scenario would
// not get a fresh module state).
bool Unload(Loaded* l) {
  if (l->camera) FreeLibrary(l->camera);
  if (l->wheel) FreeLibrary(l->wheel);
  l->camera = l->wheel = nullptr;
  return GetModuleHandleA(kCameraDll) == nullptr && GetModuleHandleA(kWheelDll) == nullptr;
}

// A broken slot table or calling convention can crash the process inside
// a DLL. The crash is reported as the scenario's failure and the run goes
// on with the next scenario on freshly loaded DLLs: the exception filter
// jumps back to the scenario loop (what the scenario held is abandoned).
// A crash outside a scenario ends the run with its summary line.
const char* g_current = "";
int g_passed = 0;
int g_failed = 0;
jmp_buf g_recover;
volatile bool g_inScenario = false;
volatile DWORD g_crashCode = 0;
void* volatile g_crashAddress = nullptr;

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  if (g_inScenario) {
    g_inScenario = false;
    g_crashCode = r->ExceptionCode;
    g_crashAddress = r->ExceptionAddress;
    longjmp(g_recover, 1);
  }
  std::printf("FAIL %s\n       exception 0x%08lx at %p outside a scenario; the run stops here\n",
              g_current, static_cast<unsigned long>(r->ExceptionCode), r->ExceptionAddress);
  std::printf("%d passed, %d failed\n", g_passed, g_failed + 1);
  std::fflush(stdout);
  ExitProcess(1);
  return EXCEPTION_EXECUTE_HANDLER;
}

// Runs one scenario; false when it crashed (*crash says how).
bool RunGuarded(const cvscenario::Scenario& s, cvscenario::Context* ctx, std::string* crash) {
  if (setjmp(g_recover) != 0) {
    char text[96];
    std::snprintf(text, sizeof text, "crashed: exception 0x%08lx at %p",
                  static_cast<unsigned long>(g_crashCode), g_crashAddress);
    *crash = text;
    return false;
  }
  g_inScenario = true;
  s.run(*ctx, s.index);
  g_inScenario = false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  SetUnhandledExceptionFilter(ReportCrash);
  const char* only = argc > 1 ? argv[1] : nullptr;
  const std::vector<ImportReplacement> table = StandInImports();
  int& passed = g_passed;
  int& failed = g_failed;
  const DWORD startAll = GetTickCount();
  for (const cvscenario::Scenario& s : cvscenario::AllScenarios()) {
    if (only && s.name.find(only) == std::string::npos) continue;
    const DWORD start = GetTickCount();
    g_current = s.name.c_str();
    Loaded loaded;
    std::string error;
    std::vector<std::string> messages;
    bool ok = Load(table, &loaded, &error);
    if (ok) {
      cvscenario::PrepareWorld();
      cvscenario::Context ctx(loaded.exports);
      std::string crash;
      const bool finished = RunGuarded(s, &ctx, &crash);
      cvscenario::ClearWorld();
      ok = finished && !ctx.failed();
      messages = ctx.messages();
      if (!finished) messages.push_back(crash);
      if (ctx.failures() > static_cast<int>(messages.size()))
        messages.push_back("... and " + std::to_string(ctx.failures() - messages.size()) +
                           " more");
    } else {
      messages.push_back(error);
    }
    if (!Unload(&loaded)) {
      ok = false;
      messages.push_back("a DLL stayed loaded after FreeLibrary");
    }
    std::printf("%s %-60s %5lu ms\n", ok ? "PASS" : "FAIL", s.name.c_str(),
                static_cast<unsigned long>(GetTickCount() - start));
    for (const std::string& m : messages) std::printf("       %s\n", m.c_str());
    (ok ? passed : failed)++;
  }
  std::printf("scenarios took %lu ms\n", static_cast<unsigned long>(GetTickCount() - startAll));
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
