// The long night (tests/soak/long_night.h) against the plug-in's objects:
// the imager and its attached guider on two threads, every image checked
// against the pattern, no interleaved read request. Here, beside what the
// night itself checks, the objects' private state: the shared-camera flags
// are let go and no read is left pending when the night is over.
//
// CV_SOAK_GUIDER_CYCLES sets the guider's cycles (default 1000; scripts/soak.sh
// runs 10000).
#include <gtest/gtest.h>

#include <cstdio>

#include "CCamAPIDll.h"
#include "camera_object.h"
#include "fresh_module_state.h"
#include "long_night.h"
#include "module_state.h"
#include "test_access.h"

namespace {

class LongNightTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshModuleState(); }
  void TearDown() override {
    g_sharedDevice = 0;
    g_readLockOwner.store(nullptr);
  }
  static CCamAPIDll& Object(CameraObject& o) { return *static_cast<CCamAPIDll*>(o.raw()); }
};

TEST_F(LongNightTest, ImagerAndGuiderShareTheCameraAllNight) {
  const int guiderCycles = cvsoak::GuiderCycles(1000);
  cvsoak::LongNight night([]() -> void* { return AllocObject(); });
  const bool begun = night.begin();
  for (const std::string& p : night.report().problems) ADD_FAILURE() << p;
  ASSERT_TRUE(begun);
  CCamAPIDll& imager = Object(night.imager());
  CCamAPIDll& guider = Object(night.guider());
  ASSERT_EQ(g_sharedDevice, 1);
  ASSERT_EQ(TA::attachedGuider(guider), 1);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(TA::device(imager)), night.report().imagerHandle);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(TA::device(guider)), night.report().guiderHandle);

  night.run(guiderCycles);
  std::printf("%s\n", night.summary().c_str());

  EXPECT_EQ(g_readLock.load(), 0);
  EXPECT_EQ(g_writeLock.load(), 0);
  for (CCamAPIDll* o : {&imager, &guider}) {
    EXPECT_EQ(TA::readInProgress(*o), 0);
    EXPECT_EQ(TA::delayedReadPending(*o), 0);
  }
  night.end();
  for (const std::string& p : night.report().problems) ADD_FAILURE() << p;
  EXPECT_TRUE(night.report().problems.empty());
}

}  // namespace
