// `link`: links to a camera as the host application does, prints what the
// plug-in's interface tells about it, and disconnects. With --guide-head a
// second object links to the guide head of the same camera as attached
// guider. The camera slot and imaging mode can only be chosen the way the
// host application chooses them, through the imager settings dialog; in the
// native build that dialog is answered automatically for --slot and --mode.
#include <cstdio>
#include <memory>
#include <string>

#include "camera_session.h"
#include "commands.h"
#include "platform/device_world.h"
#include "win32.h"

namespace {

struct LinkOptions {
  int slot = -1;  // -1: leave the plug-in's choice (slot 0 on a fresh object)
  int mode = -1;  // -1: leave the plug-in's choice (Automatic)
  bool guideHead = false;
  bool coolerOff = false;
};

const char* LinkResultText(int code) {
  switch (code) {
    case kResultOk: return "linked";
    case kResultNotReachable: return "camera not reachable or not answering";
    case kResultNoMemory: return "no memory for the timing read";
    case kResultMeasureFailed: return "the full read could not be timed";
    default: return "unexpected result";
  }
}

// Chip size for each of the bin indexes the object offers.
void PrintGeometry(CameraObject& object, int which) {
  int count = 0;
  object.numBins(which, &count);
  std::printf("  Bin choices  %d\n", count);
  for (int i = 0; i < count && i < 16; ++i) {
    long bx = 0, by = 0;
    object.binSizeFromIndex(which, i, &bx, &by);
    int w = 0, h = 0;
    const int rc = object.chipSize(which, static_cast<int>(bx), static_cast<int>(by), &w, &h);
    if (rc != 0)
      std::printf("    index %d: bin %ld x %ld  (chip size failed: %d)\n", i, bx, by, rc);
    else
      std::printf("    index %d: bin %ld x %ld  chip %d x %d\n", i, bx, by, w, h);
  }
  unsigned long range = 0;
  object.fullDynamicRange(which, &range);
  std::printf("  Dynamic range %lu\n", range);
}

// The second object keeps its attached-guider default and so links to the
// guide head of the camera the imager dialog chose. Returns the exit code.
int LinkGuideHead(CameraSession& session) {
  if (int code = session.createGuider()) return code;
  CameraObject* guider = session.guider();
  const int grc = guider->establishLink();
  std::printf("Guide head link (attached guider): %d (%s)\n", grc, LinkResultText(grc));
  if (grc == 0) {
    PrintGeometry(*guider, kWhichTracking);
    return 0;
  }
  std::fprintf(stderr, "error: the guide head did not link%s\n",
               grc == kResultNotReachable ? " (no guide head, or the camera did not answer)" : "");
  return 3;
}

int RunLink(HostContext& ctx, const LinkOptions& o) {
  CameraSession session(ctx);
  if (int code = session.open()) return code;
  // The first object of the process is the imager.
  if (int code = session.createImager()) return code;
  if (int code = session.choose({o.slot, o.mode})) return code;
  CameraObject* imager = &session.imager();

  // The link's result is what this command shows, failure included.
  const DWORD t0 = DeviceTickCount();
  const int rc = imager->establishLink();
  const DWORD linkMs = DeviceTickCount() - t0;
  std::printf("Imager link: %d (%s), %lu ms\n", rc, LinkResultText(rc),
              static_cast<unsigned long>(linkMs));
  if (rc == kResultOk || rc == kResultNoMemory || rc == kResultMeasureFailed) {
    // 205 and 206 still leave the object linked.
    std::printf("  The link of an interlaced sensor includes one timed full-field read;\n"
                "  that read is most of the %lu ms above.\n", static_cast<unsigned long>(linkMs));
    PrintGeometry(*imager, kWhichImaging);
  }
  if (rc == 0) DescribeCameraInSlot(o.slot < 0 ? 0 : o.slot);

  int result = rc == 0 ? 0 : 3;
  if (o.guideHead && rc == 0) result = LinkGuideHead(session);

  if (CameraObject* guider = session.guider())
    std::printf("Guide head disconnect: %d\n", guider->disconnect(0));
  std::printf("Imager disconnect: %d%s\n", imager->disconnect(o.coolerOff ? 1 : 0),
              o.coolerOff ? " (cooler left off)" : "");
  if (rc != 0)
    std::fprintf(stderr, "error: the camera did not link (CCEstablishLink returned %d, %s)\n", rc,
                 LinkResultText(rc));
  return result;
}

}  // namespace

void AddLinkCommand(CLI::App& app, HostContext& ctx) {
  static LinkOptions storage;  // the callback runs after this returns
  LinkOptions* options = &storage;
  CLI::App* cmd = app.add_subcommand(
      "link", "Link to a camera, show what the plug-in reports about it, and disconnect");
  cmd->add_option("-s,--slot", options->slot,
                  "Camera to link, as its position in the settings dialog's camera list "
                  "(chosen through the imager settings dialog)")
      ->check(CLI::Range(0, 3));
  cmd->add_option("-m,--mode", options->mode,
                  "Imaging mode chosen in the settings dialog: 0 automatic, 1 progressive, "
                  "2 fast, 3 interlaced")
      ->check(CLI::Range(0, 3));
  cmd->add_flag("-g,--guide-head", options->guideHead,
                "Also link the camera's guide head through a second object (attached guider)");
  cmd->add_flag("--cooler-off", options->coolerOff,
                "Ask the disconnect to leave the cooler switched off");
  cmd->callback([&ctx, options]() {
    const int rc = RunLink(ctx, *options);
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}
