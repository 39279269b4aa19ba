// The shared scenarios (scenario.h) against the native libraries: one test
// per scenario, each on plug-ins reset to the state a fresh load leaves.
#include <gtest/gtest.h>

#include <cctype>

#include "CCamAPIDll.h"
#include "cv_filter_wheel.h"
#include "dialog_state.h"
#include "module_state.h"
#include "scenario.h"
#include "fresh_module_state.h"
#include "wheel_debug_log.h"
#include "wheel_internal.h"

namespace {

void FreshPlugins() {
  FreshModuleState();
  FreshDialogState();
  SetWheelDebugLog(nullptr);
  g_wheelHandle = INVALID_HANDLE_VALUE;
  g_connected = 0;
  g_filterCount = 0;
  g_bidirectional = 1;
}

cvscenario::Exports NativeExports() {
  cvscenario::Exports e;
  e.allocObject = []() -> void* { return AllocObject(); };
  e.wheelConnect = cfwapiConnect;
  e.wheelIsConnected = cfwapiIsConnected;
  e.wheelDisconnect = cfwapiDisconnect;
  e.wheelGetNumberFilters = cfwapiGetNumberFilters;
  e.wheelMoveTo = cfwapiMoveTo;
  e.wheelSettings = cfwapiSettings;
  return e;
}

}  // namespace

namespace cvscenario {
// Test names say what runs; no byte dump of the parameter.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }
}  // namespace cvscenario

namespace {

class Scenario : public ::testing::TestWithParam<cvscenario::Scenario> {};

TEST_P(Scenario, Passes) {
  const cvscenario::Scenario& s = GetParam();
  FreshPlugins();
  cvscenario::PrepareWorld();
  cvscenario::Context ctx(NativeExports());
  s.run(ctx, s.index);
  cvscenario::ClearWorld();
  FreshPlugins();
  for (const std::string& m : ctx.messages()) ADD_FAILURE() << m;
  EXPECT_EQ(ctx.failures(), 0) << s.name;
}

std::string TestName(const ::testing::TestParamInfo<cvscenario::Scenario>& info) {
  std::string name;
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Shared, Scenario, ::testing::ValuesIn(cvscenario::AllScenarios()),
                         TestName);

}  // namespace
