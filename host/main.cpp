// The host program: loads the plug-ins from a path and drives them through
// their exports and their objects' slot tables, as a host application does.
#include <CLI/CLI.hpp>

#include "commands.h"
#include "host_context.h"

#ifndef CV_DEFAULT_CAMERA_PLUGIN
// Default library names. The build can override them, and so can --camera-plugin and
// --wheel-plugin at run time.
#define CV_DEFAULT_CAMERA_PLUGIN "Corvane KT Plug In.dll"
#endif
#ifndef CV_DEFAULT_WHEEL_PLUGIN
#define CV_DEFAULT_WHEEL_PLUGIN "Cv Filter Wheel Plug In.dll"
#endif

int main(int argc, char** argv) {
  CLI::App app{"Drives the Corvane KT camera and Cv filter wheel plug-ins"};
  app.require_subcommand(1);
  // Lives in main because every subcommand callback holds a reference to it, and those callbacks
  // run inside CLI11_PARSE.
  HostContext ctx;
  ctx.cameraPluginPath = CV_DEFAULT_CAMERA_PLUGIN;
  ctx.wheelPluginPath = CV_DEFAULT_WHEEL_PLUGIN;
  app.add_option("--camera-plugin", ctx.cameraPluginPath, "Path of the camera plug-in library")
      ->capture_default_str();
  app.add_option("--wheel-plugin", ctx.wheelPluginPath, "Path of the filter wheel plug-in library")
      ->capture_default_str();
  app.add_flag("-v,--verbose", ctx.verbose, "Say more about what is done");
  app.add_option("--trace", ctx.tracePath,
                 "Write every device operation the plug-ins make (open, write, read, close) to "
                 "this file, one line each, with the time and the host's call");
  // Registers the simulated-device options on the top-level command, where ctx.sim collects them
  // for BuildDeviceWorld.
  AddDeviceWorldOptions(app, ctx.sim);

  AddInfoCommand(app, ctx);
  AddLinkCommand(app, ctx);
  AddExposeCommand(app, ctx);
  AddCoolCommand(app, ctx);
  AddPulseCommand(app, ctx);
  AddSettingsCommand(app, ctx);
  AddWheelCommand(app, ctx);

  // On a parse error, or a CLI::RuntimeError thrown from a callback, CLI11_PARSE returns from main
  // with that error's exit code. That is how commands report 2, 3 or 4.
  CLI11_PARSE(app, argc, argv);
  return 0;
}
