// A clean simulated world and fresh module-wide values for every test.
#pragma once

#include <gtest/gtest.h>

#include "clock.h"
#include "fresh_module_state.h"
#include "module_state.h"
#include "world.h"
#include "dialogs/message_boxes.h"

class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvworld::World::instance().reset();
    cvdlg::resetMessageBoxes();
    // Virtual time from 1000 ms, so tests move the clock themselves instead of waiting on it.
    cvsim::Clock::instance().useVirtualTime(1000);
    FreshModuleState();
  }
  void TearDown() override {
    // The clock is shared across tests, so a tick hook left set would outlive the test that set
    // it.
    cvsim::Clock::instance().setTickHook(nullptr);
    cvworld::World::instance().reset();
    cvdlg::resetMessageBoxes();
    cvsim::Clock::instance().useRealTime();
  }
};
