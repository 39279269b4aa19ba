// The long night (tests/soak/long_night.h) through the real
// "Corvane KT Plug In.dll": loads it as a host does, points its imported
// system calls at the stand-in compiled into this program (so that it talks
// to the simulated camera on the virtual clock), takes AllocObject by its
// ordinal and runs the imager and the attached guider on two threads
// through the object's slots (thiscall, host/camera_object.h). Prints what
// the night did, every problem found, and "N passed, N failed".
//
//   soak_host.exe [GUIDER-CYCLES]        (default 500)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "long_night.h"
#include "standin_imports.h"

namespace {

const char kCameraDll[] = "Corvane KT Plug In.dll";
constexpr unsigned kAllocObjectOrdinal = 24;

// A crash inside the DLL (a broken slot table, calling convention or a
// fault under load), on either thread, ends the run as a failure.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* r = info->ExceptionRecord;
  std::printf("FAIL the long night\n       crashed: exception 0x%08lx at %p\n",
              static_cast<unsigned long>(r->ExceptionCode), r->ExceptionAddress);
  std::printf("0 passed, 1 failed\n");
  std::fflush(stdout);
  ExitProcess(1);
  return EXCEPTION_EXECUTE_HANDLER;
}

int Fail(const std::string& why) {
  std::printf("FAIL the long night\n       %s\n0 passed, 1 failed\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  SetUnhandledExceptionFilter(ReportCrash);
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 500;
  if (cycles <= 0) return Fail("usage: soak_host.exe [GUIDER-CYCLES]");

  HMODULE camera = LoadLibraryA(kCameraDll);
  if (!camera) return Fail("cannot load the DLL (error " + std::to_string(GetLastError()) + ")");
  std::vector<std::string> missing;
  const int replaced = PointImportsAt(camera, StandInImports(), &missing);
  if (!missing.empty()) {
    std::string text = "imports without a stand-in:";
    for (const std::string& m : missing) text += " " + m;
    return Fail(text);
  }
  if (replaced < 10) return Fail("only " + std::to_string(replaced) + " imports replaced");
  auto allocObject = reinterpret_cast<void* (*)()>(reinterpret_cast<void*>(
      GetProcAddress(camera, MAKEINTRESOURCEA(kAllocObjectOrdinal))));
  if (!allocObject) return Fail("no export at ordinal 24 (AllocObject)");

  std::vector<std::string> problems;
  {
    cvsoak::LongNight night(allocObject);
    if (night.begin()) {
      night.run(cycles);
      std::printf("%s\n", night.summary().c_str());
      night.end();
    }
    problems = night.report().problems;
  }
  FreeLibrary(camera);

  const bool ok = problems.empty();
  std::printf("%s the long night, %d guider cycles through the DLL\n", ok ? "PASS" : "FAIL",
              cycles);
  for (const std::string& p : problems) std::printf("       %s\n", p.c_str());
  std::printf("%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
  return ok ? 0 : 1;
}
