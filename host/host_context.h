// What every host command shares: where the plug-ins are and what devices to
// put behind them (platform/device_world.h).
#pragma once

#include <string>

#include "platform/device_world.h"

struct HostContext {
  std::string cameraPluginPath;
  std::string wheelPluginPath;
  bool verbose = false;
  std::string tracePath;  // --trace: the protocol trace's file, or empty
  SimOptions sim;
  // Puts the devices behind the plug-ins (BuildDeviceWorld) and starts the
  // protocol trace if asked. Safe to call more than once: only the first
  // call builds.
  void prepareWorld();
};
