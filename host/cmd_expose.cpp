// `expose`: one exposure in the host application's calling order, in steps:
// open and link the camera (CameraSession), plan the frame (bin factors and
// subframe), start the exposure, wait for it with progress, read the image
// out of the host buffer, and save it (frame_writer.h: FITS and a PNG
// preview).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera_facts.h"
#include "camera_session.h"
#include "commands.h"
#include "device_listing.h"
#include "frame_files.h"
#include "frame_writer.h"
#include "platform/device_world.h"
#include "step_timer.h"
#include "win32.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
extern "C" void OnInterrupt(int) { g_interrupted = 1; }

struct ExposeOptions {
  double seconds = 1.0;
  std::string type = "light";
  std::string mode;  // empty: leave the plug-in's imaging mode as it is
  int bin = 0;       // 0: take the bin factors from --bin-index
  int binIndex = 0;
  std::vector<int> subframe;  // left, top, right, bottom
  bool guider = false;
  std::string output = ".";
  std::string name;
  bool noPreview = false;
};

// Imaging modes as the imager dialog lists them: its list index is the value.
struct ModeName {
  const char* option;
  int index;
  const char* header;
};
constexpr ModeName kModes[] = {{"automatic", 0, "Automatic"},
                               {"progressive", 1, "Progressive"},
                               {"fast", 2, "Fast"},
                               {"interlaced", 3, "Interlaced"}};

struct PictureType {
  const char* option;
  int code;
  const char* header;
};
constexpr PictureType kTypes[] = {{"light", 1, "Light Frame"},
                                  {"dark", 2, "Dark Frame"},
                                  {"bias", 3, "Bias Frame"},
                                  {"flat", 4, "Flat Field"}};

// What the host knows of the camera in slot 0 from the driver's listing and
// the product table: its name and model code, hence its scan type.
struct CameraFacts {
  std::string name = "unknown camera";
  int model = 0;
  bool interlaced = false;
};

CameraFacts LookUpCamera() {
  CameraFacts facts;
  std::string error;
  std::vector<ListedCamera> cameras = ListDriverInterfaces(&error);
  if (cameras.empty() || !cameras[0].makers) return facts;
  const ListedCamera& c = cameras[0];
  if (!c.name.empty()) facts.name = c.name;
  facts.model = c.modelCode;
  facts.interlaced = cvcam::IsInterlacedModel(facts.model);
  return facts;
}

// The stride of the host buffer's rows for 16-bit samples, by the path the
// plug-in's readout takes: on an interlaced sensor every imaging mode but
// Fast reads the two fields (model 90's run along the columns).
uint64_t RowStride(const CameraFacts& camera, bool guideHead, int imagingMode, int width) {
  using cvkt::ReadoutPath;
  ReadoutPath path = ReadoutPath::TwoFields;
  if (guideHead)
    path = ReadoutPath::GuideHead;
  else if (!camera.interlaced)
    path = ReadoutPath::SingleRead;
  else if (imagingMode == 2)  // Fast
    path = ReadoutPath::Fast;
  else if (camera.model == cvcam::kModelR32)
    path = ReadoutPath::FoldedColumns;
  return cvkt::HostRowLayout(path, static_cast<uint64_t>(width)).stride;
}

// What one exposure will be: the sensor, the bin factors and the subframe
// in binned pixels.
struct FramePlan {
  int which = kWhichImaging;
  long binX = 1, binY = 1;
  int left = 0, top = 0, right = 0, bottom = 0;

  bool guideHead() const { return which != kWhichImaging; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Ctrl-C while the exposure runs ends it and discards it; the previous
// handler comes back when the exposure is over.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    g_interrupted = 0;
    previous_ = std::signal(SIGINT, OnInterrupt);
  }
  ~InterruptCatcher() { std::signal(SIGINT, previous_); }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;

 private:
  void (*previous_)(int) = nullptr;
};

class Session {
 public:
  Session(HostContext& ctx, const ExposeOptions& o) : o_(o), session_(ctx) {}
  int run();

 private:
  bool fail(const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    return false;
  }
  int checkOptions();
  int openCameras();
  bool expose(CameraObject& object, int which);
  bool chooseBinning(CameraObject& object, FramePlan* plan);
  bool chooseSubframe(CameraObject& object, FramePlan* plan);
  FrameHeader describeFrame(CameraObject& object, const FramePlan& plan);
  bool takeExposure(CameraObject& object, int which, FrameHeader* header);
  bool waitUntilComplete(CameraObject& object, int which, const StepTimer& timer);
  bool readOut(CameraObject& object, const FramePlan& plan, Frame* frame);
  bool save(const Frame& frame, const FrameHeader& header, const FramePlan& plan);
  const ModeName& mode() const { return mode_ ? *mode_ : kModes[imagingMode_]; }

  ExposeOptions o_;
  CameraSession session_;
  CameraFacts camera_;
  int imagingMode_ = 0;
  const PictureType* type_ = nullptr;
  const ModeName* mode_ = nullptr;
};

int Session::run() {
  if (int rc = checkOptions()) return rc;
  if (int rc = openCameras()) return rc;
  CameraObject* guider = session_.guider();
  bool ok = guider ? expose(*guider, kWhichTracking) : expose(session_.imager(), kWhichImaging);
  if (guider) guider->disconnect(0);
  session_.imager().disconnect(0);
  return ok ? 0 : (g_interrupted ? 130 : 4);
}

int Session::checkOptions() {
  for (const PictureType& t : kTypes)
    if (o_.type == t.option) type_ = &t;
  if (!type_) return fail("--type must be light, dark, bias or flat"), 2;
  if (!o_.mode.empty()) {
    for (const ModeName& m : kModes)
      if (o_.mode == m.option) mode_ = &m;
    if (!mode_) return fail("--mode must be automatic, progressive, fast or interlaced"), 2;
  }
  if (!(o_.seconds >= 0) || o_.seconds > 86400.0)
    return fail("--time must lie between 0 and 86400 seconds"), 2;
  if (o_.bin != 0 && o_.bin != 1 && o_.bin != 2 && o_.bin != 4)
    return fail("--bin must be 1, 2 or 4"), 2;
  if (!o_.subframe.empty() && o_.subframe.size() != 4)
    return fail("--subframe takes left,top,right,bottom"), 2;
  return 0;
}

// The first object of the process is the imager; a guider is the second
// object, linked after it, and drives the imager camera's guide head while
// its attached-guider flag keeps its default.
int Session::openCameras() {
  if (int rc = session_.open()) return rc;
  camera_ = LookUpCamera();
  if (int rc = session_.createImager()) return rc;
  if (mode_) {
    // The mode is the imager dialog's to set, as in the host application.
    imagingMode_ = mode_->index;
    if (int rc = session_.choose({-1, mode_->index})) return rc;
  }
  StepTimer linkTimer;
  if (int rc = session_.linkImager(CameraSession::LinkFailureText::CodeOnly)) return rc;
  std::printf("Linked %s (model %d, %s) in %s\n", camera_.name.c_str(), camera_.model,
              camera_.interlaced ? "interlaced" : "progressive", linkTimer.describe().c_str());
  if (!o_.guider) return 0;
  if (int rc = session_.createGuider()) return rc;
  if (int rc = session_.linkGuider()) return rc;
  std::printf("Linked the guide head as attached guider\n");
  return 0;
}

bool Session::expose(CameraObject& object, int which) {
  FramePlan plan;
  plan.which = which;
  if (!chooseBinning(object, &plan) || !chooseSubframe(object, &plan)) return false;
  FrameHeader header = describeFrame(object, plan);
  std::printf("Exposing %s: %.3f s %s, %d x %d at bin %ldx%ld from (%d, %d), mode %s\n",
              plan.guideHead() ? "the guide head" : "the imaging CCD", o_.seconds, type_->option,
              plan.width(), plan.height(), plan.binX, plan.binY, plan.left, plan.top,
              header.readoutMode.c_str());
  std::fflush(stdout);
  if (!takeExposure(object, which, &header)) return false;
  Frame frame;
  if (!readOut(object, plan, &frame)) return false;
  return save(frame, header, plan);
}

// --bin, or the plug-in's bin factors for --bin-index.
bool Session::chooseBinning(CameraObject& object, FramePlan* plan) {
  if (o_.bin != 0) {
    plan->binX = plan->binY = o_.bin;
    return true;
  }
  int count = 0;
  object.numBins(plan->which, &count);
  if (o_.binIndex < 0 || o_.binIndex >= count)
    return fail("--bin-index must lie between 0 and " + std::to_string(count - 1));
  object.binSizeFromIndex(plan->which, o_.binIndex, &plan->binX, &plan->binY);
  if (plan->binX < 1 || plan->binY < 1 || plan->binX > 255 || plan->binY > 255)
    return fail("the plug-in gave no usable bin factors for that index");
  return true;
}

// The whole chip at the chosen binning, or --subframe within it; the plug-in
// is told the subframe.
bool Session::chooseSubframe(CameraObject& object, FramePlan* plan) {
  int chipW = 0, chipH = 0;
  object.chipSize(plan->which, static_cast<int>(plan->binX), static_cast<int>(plan->binY), &chipW,
                  &chipH);
  if (chipW <= 0 || chipH <= 0) return fail("the plug-in reports an empty chip");
  plan->left = 0, plan->top = 0, plan->right = chipW, plan->bottom = chipH;
  if (!o_.subframe.empty()) {
    plan->left = o_.subframe[0];
    plan->top = o_.subframe[1];
    plan->right = o_.subframe[2];
    plan->bottom = o_.subframe[3];
    if (plan->left < 0 || plan->top < 0 || plan->right > chipW || plan->bottom > chipH ||
        plan->right <= plan->left || plan->bottom <= plan->top)
      return fail("--subframe must lie within the " + std::to_string(chipW) + " x " +
                  std::to_string(chipH) + " chip at this binning, with right > left and "
                  "bottom > top");
  }
  object.setBinnedSubFrame(plan->which, plan->left, plan->top, plan->right, plan->bottom);
  return true;
}

// The header as far as it is known before the exposure; the cooler's
// reading goes in when the plug-in gives one.
FrameHeader Session::describeFrame(CameraObject& object, const FramePlan& plan) {
  FrameHeader header;
  header.exposureSeconds = o_.seconds;
  header.imageType = type_->header;
  header.xBinning = static_cast<int>(plan.binX);
  header.yBinning = static_cast<int>(plan.binY);
  header.xOrigin = plan.left;
  header.yOrigin = plan.top;
  header.instrument = plan.guideHead() ? camera_.name + " guide head" : camera_.name;
  header.readoutMode = plan.guideHead() ? "Progressive" : mode().header;
  double temperature = NAN, second = 0, setpoint = NAN;
  char status[64] = {0};
  int state = 0;
  if (object.queryTemperature(&temperature, &second, status, sizeof status, &state, &setpoint) ==
          0 &&
      std::isfinite(temperature) && std::isfinite(setpoint)) {
    header.haveTemperature = true;
    header.ccdTemperature = temperature;
    header.setTemperature = setpoint;
  }
  return header;
}

// Starts the exposure and waits for it; on Ctrl-C it is ended and discarded.
bool Session::takeExposure(CameraObject& object, int which, FrameHeader* header) {
  InterruptCatcher catcher;
  StepTimer exposureTimer;
  header->dateObs = UtcIso(std::chrono::system_clock::now());
  int rc = object.startExposure(which, o_.seconds, type_->code, 0);
  if (rc != 0)
    return fail(rc == kResultFailed ? "the plug-in refused the picture type"
                                    : "CCStartExposure returned " + std::to_string(rc));
  if (!waitUntilComplete(object, which, exposureTimer)) return false;
  object.endExposure(which, 0, 0);
  std::printf("  exposed in %s\n", exposureTimer.describe().c_str());
  return true;
}

// Polls as the host does; shows progress on exposures that take a while.
bool Session::waitUntilComplete(CameraObject& object, int which, const StepTimer& timer) {
  const bool showProgress = o_.seconds >= 2.0;
  int complete = 0;
  int lastShown = -1;
  while (true) {
    object.isExposureComplete(which, &complete);
    if (complete) break;
    if (g_interrupted) {
      std::printf("%s", showProgress ? "\n" : "");
      std::printf("Interrupted: ending the exposure and discarding it\n");
      object.endExposure(which, 1, 0);
      return false;
    }
    if (showProgress) {
      int elapsed = static_cast<int>(timer.tickSeconds());
      if (elapsed != lastShown) {
        lastShown = elapsed;
        std::printf("\r  %d / %.0f s", elapsed, o_.seconds);
        std::fflush(stdout);
      }
    }
    WaitOnDeviceClock(o_.seconds < 1.0 ? 5 : 50);
  }
  if (showProgress) std::printf("\r  %.0f / %.0f s\n", o_.seconds, o_.seconds);
  return true;
}

// Reads the image into a host buffer sized by the stride contract of image
// assembly, and unpacks its rows.
bool Session::readOut(CameraObject& object, const FramePlan& plan, Frame* frame) {
  const int w = plan.width(), h = plan.height();
  const uint64_t stride = RowStride(camera_, plan.guideHead(), imagingMode_, w);
  const uint64_t bufferBytes = stride * static_cast<uint64_t>(h) + 2ull * cvkt::Pad8(w) + 16;
  if (bufferBytes > (1ull << 31)) return fail("the frame is too large for the host buffer");
  std::vector<unsigned char> buffer(static_cast<size_t>(bufferBytes), 0);

  StepTimer readTimer;
  object.beforeDownload(plan.which);
  int rc = object.readoutImage(plan.which, w, h, buffer.data());
  object.afterDownload(plan.which);
  if (rc != 0) return fail("the image was not read (CCReadoutImage returned " +
                           std::to_string(rc) + ")");
  std::printf("  read out %d x %d in %s (row stride %llu bytes)\n", w, h,
              readTimer.describe().c_str(), static_cast<unsigned long long>(stride));

  frame->width = w;
  frame->height = h;
  frame->pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = buffer.data() + stride * static_cast<uint64_t>(y);
    for (int x = 0; x < w; ++x)
      frame->pixels[static_cast<size_t>(y) * w + x] =
          static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
  }
  return true;
}

// Writes the files under --output and --name (or a name from the frame
// type and mode), and sums up the pixels.
bool Session::save(const Frame& frame, const FrameHeader& header, const FramePlan& plan) {
  FrameFiles files;
  files.base = o_.name;
  if (files.base.empty()) {
    files.base = std::string(plan.guideHead() ? "guider" : "imager") + "-" + type_->option;
    if (!plan.guideHead()) files.base += "-" + std::string(mode().option);
  }
  files.directory = o_.output.empty() ? std::string(".") : o_.output;
  if (files.directory.back() != '/' && files.directory.back() != '\\') files.directory += '/';
  files.preview = !o_.noPreview;
  std::error_code fsError;
  std::filesystem::create_directories(std::filesystem::path(o_.output.empty() ? "." : o_.output),
                                      fsError);
  if (fsError) return fail("cannot create " + o_.output + ": " + fsError.message());
  std::string error;
  if (!SaveFrame(files, frame, header, &error)) return fail(error);
  uint16_t lo = 65535, hi = 0;
  double sum = 0;
  for (uint16_t v : frame.pixels) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    sum += v;
  }
  std::printf("  pixels: min %u, mean %.1f, max %u\n", lo, sum / frame.pixels.size(), hi);
  return true;
}

}  // namespace

void AddExposeCommand(CLI::App& app, HostContext& ctx) {
  auto options = std::make_shared<ExposeOptions>();
  CLI::App* cmd = app.add_subcommand(
      "expose", "Link the camera in slot 0, take one exposure and save it (FITS and PNG)");
  cmd->add_option("-t,--time", options->seconds, "Exposure time, seconds")->capture_default_str();
  cmd->add_option("--type", options->type, "Frame type: light, dark, bias or flat")
      ->capture_default_str();
  cmd->add_option("-m,--mode", options->mode,
                  "Imaging mode: automatic, progressive, fast or interlaced (as in the imager "
                  "settings dialog; default: the plug-in's, automatic)");
  cmd->add_option("-b,--bin", options->bin, "Bin factor 1, 2 or 4 (both axes)");
  cmd->add_option("--bin-index", options->binIndex,
                  "Bin factors by the plug-in's index 0..2 (CCGetBinSizeFromIndex), when --bin "
                  "is not given")
      ->capture_default_str();
  cmd->add_option("-s,--subframe", options->subframe,
                  "left,top,right,bottom in binned pixels (default: the whole chip)")
      ->delimiter(',')
      ->expected(4);
  cmd->add_flag("-g,--guider", options->guider,
                "Expose the guide head of the camera through a second object (attached guider)");
  cmd->add_option("-o,--output", options->output, "Directory for the files")->capture_default_str();
  cmd->add_option("-n,--name", options->name,
                  "Base name of the files (default: imager-TYPE-MODE or guider-TYPE)");
  cmd->add_flag("--no-preview", options->noPreview, "Write no PNG preview");
  cmd->callback([&ctx, options]() {
    Session session(ctx, *options);
    int rc = session.run();
    if (rc != 0) throw CLI::RuntimeError(rc);
  });
}
