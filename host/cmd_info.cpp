// `info`: what the plug-in says about itself and which cameras the driver
// publishes.
#include <cstdio>

#include "camera_session.h"
#include "commands.h"
#include "device_listing.h"

void AddInfoCommand(CLI::App& app, HostContext& ctx) {
  CLI::App* cmd = app.add_subcommand(
      "info", "Show the camera plug-in's name, identifier and version, and the cameras found");
  cmd->callback([&ctx]() {
    CameraSession session(ctx);
    std::string error;
    // A plug-in that cannot be loaded ends the command with exit code 2 and the loader's reason.
    if (!session.loadPlugin(&error)) throw CLI::RuntimeError("error: " + error, 2);
    CameraPlugin& plugin = session.plugin();
    std::printf("Plug-in      %s\n", ctx.cameraPluginPath.c_str());
    std::printf("Display name %s\n", plugin.displayName().c_str());
    std::printf("Device id    %d\n", plugin.deviceId());
    // An object is allocated only to read its version, and released at once so that nothing stays
    // open while the driver's interfaces are listed.
    auto object = plugin.allocObject();
    if (!object) throw CLI::RuntimeError("error: AllocObject returned no object", 2);
    std::printf("Version      %d\n", object->version());
    object.reset();

    std::vector<ListedCamera> cameras = ListDriverInterfaces(&error);
    // A listing error is printed but does not end the command; whatever cameras came back are
    // still shown.
    if (!error.empty()) std::printf("%s\n", error.c_str());
    std::printf("\nCameras published by the driver: %zu\n", cameras.size());
    // The slot is the entry's position in the listing, and it counts passed-over entries too.
    int slot = 0;
    for (const ListedCamera& c : cameras) {
      // Entries not made by the maker are passed over; a maker's entry with no name is a product
      // missing from the table.
      const char* what = !c.makers ? "not the maker's (passed over)"
                         : c.name.empty() ? "maker's camera, product not in the table"
                                          : c.name.c_str();
      std::printf("  %d  %-28s PID %-4s model %3d  %s\n", slot, what, c.product.c_str(),
                  c.modelCode, c.opens ? "available" : "cannot be opened");
      std::printf("     %s\n", c.path.c_str());
      ++slot;
    }
    if (cameras.size() > 4)
      std::printf("Only the first four interfaces are examined by the plug-in.\n");
  });
}
