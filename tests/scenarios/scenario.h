// Scenarios of the two plug-ins against the simulated camera and wheel,
// written once and run twice: by the native test runner against the native
// libraries (tests/scenarios/native_runner.cpp) and by the Windows test host
// against the real DLLs under Wine (tests/windows/scenarios). No test
// framework: a scenario calls the plug-ins only through their exports and
// the camera object's slots, as a host does, reads the simulated devices'
// logs, and records what it found wrong in its Context.
//
// A runner gives every scenario plug-ins in the state a fresh load leaves
// them (the native runner resets their module state, the Windows host loads
// the DLLs anew) and calls PrepareWorld before and ClearWorld after it.
#pragma once

#include <string>
#include <vector>

namespace cvscenario {

// The plug-ins' exports as a host finds them (plain C functions, the
// platform's default calling convention).
struct Exports {
  void* (*allocObject)() = nullptr;
  int (*wheelConnect)() = nullptr;
  int (*wheelIsConnected)(int*) = nullptr;
  int (*wheelDisconnect)() = nullptr;
  int (*wheelGetNumberFilters)(int*) = nullptr;
  int (*wheelMoveTo)(int) = nullptr;
  int (*wheelSettings)() = nullptr;
};

class Context {
 public:
  explicit Context(const Exports& exports) : exports_(exports) {}
  const Exports& exports() const { return exports_; }

  // Records a failure with a printf-style message when ok is false; returns ok.
  bool check(bool ok, const char* format, ...)
#if defined(__MINGW_PRINTF_FORMAT)
      __attribute__((format(__MINGW_PRINTF_FORMAT, 3, 4)))
#elif defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  bool failed() const { return failures_ != 0; }
  int failures() const { return failures_; }
  // The first messages (later ones are only counted).
  const std::vector<std::string>& messages() const { return messages_; }

 private:
  Exports exports_;
  int failures_ = 0;
  std::vector<std::string> messages_;
};

struct Scenario {
  std::string name;
  void (*run)(Context&, int index);  // index: the scenario's row in its table
  int index;
};

// Every scenario, in a fixed order.
std::vector<Scenario> AllScenarios();

// A clean world on the virtual clock at tick 1000, no dialog handler.
void PrepareWorld();
// Forgets every device and handle and returns the clock to real time.
void ClearWorld();

}  // namespace cvscenario
