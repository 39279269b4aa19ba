#include "long_night.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "camera_object.h"
#include "clock.h"
#include "predicted_image.h"
#include "sim_camera.h"
#include "world.h"
#include "dialogs/message_boxes.h"

namespace cvsoak {

int GuiderCycles(int fallback) {
  const char* v = std::getenv("CV_SOAK_GUIDER_CYCLES");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

namespace {

cvworld::World& TheWorld() { return cvworld::World::instance(); }
cvsim::Clock& TheClock() { return cvsim::Clock::instance(); }

struct Frame {
  int bin, left, top, width, height;
  int exposureMs;
};

// Counts of one thread's loop.
struct Tally {
  std::atomic<int> exposures{0};
  std::atomic<int> failedReadouts{0};
  std::atomic<int> wrongImages{0};
  std::atomic<int> otherErrors{0};
  std::string firstProblem;  // written by the owning thread only
};

// One exposure through the host's slots; the image is checked against the
// pattern. `whileWaiting` runs between completion polls. The night's camera
// is progressive, so the imager's image is one read whatever the mode.
template <typename Wait>
void Expose(CameraObject& o, const cvsim::SensorSpec& spec, bool guide, const Frame& f,
            Tally* tally, Wait whileWaiting) {
  const int which = guide ? kWhichTracking : kWhichImaging;
  int chipW = 0, chipH = 0;
  auto problem = [&](const std::string& what) {
    if (tally->firstProblem.empty()) tally->firstProblem = what;
  };
  if (o.chipSize(which, f.bin, f.bin, &chipW, &chipH) != 0 || f.left + f.width > chipW ||
      f.top + f.height > chipH) {
    ++tally->otherErrors;
    problem("chip size");
    return;
  }
  o.setBinnedSubFrame(which, f.left, f.top, f.left + f.width, f.top + f.height);
  if (o.startExposure(which, (f.exposureMs + 0.5) / 1000.0, LightFrame, 0) != 0) {
    ++tally->otherErrors;
    problem("start");
    return;
  }
  int complete = 0;
  for (int polls = 0; !complete; ++polls) {
    if (polls > 1000000) {
      ++tally->otherErrors;
      problem("exposure never completes");
      return;
    }
    o.isExposureComplete(which, &complete);
    if (!complete) {
      whileWaiting();
      // The host waits between polls and gives up the processor meanwhile,
      // as its timer does. A loop that polled without yielding would keep
      // retaking the plug-in's shared-camera flags the moment it let them
      // go, and starve the other thread for most of the night.
      TheClock().sleep(5);
    }
  }
  o.endExposure(which, 0, 0);
  o.beforeDownload(which);
  const cvscenario::Expected e = cvscenario::Predict(spec, guide, 1, f.left, f.top, f.width, f.height);
  std::vector<uint8_t> buffer(e.bufferBytes(), 0xA5);
  ++tally->exposures;
  if (o.readoutImage(which, f.width, f.height, buffer.data()) != 0) {
    ++tally->failedReadouts;
    problem("readout failed");
    return;
  }
  if (cvscenario::WrongPixels(e, buffer.data(), f.width) != 0) {
    ++tally->wrongImages;
    problem("image differs from the pattern");
  }
}

// What one thread of the night has done: moves with every poll and
// exposure, so that a long night is no reason for the watchdog to fire.
struct Progress {
  const char* who = "";
  std::atomic<long> steps{0};
  std::atomic<int> exposures{0};
  std::atomic<bool> finished{false};
};

// Ends the process when a thread that has not finished stands still for the
// given real time: the loops deadlocked (a wait for a flag nobody lets go).
// Each thread is watched on its own, so that one thread still running
// cannot hide the other's hang.
class StallWatchdog {
 public:
  StallWatchdog(std::vector<Progress*> threads, int seconds)
      : threads_(std::move(threads)), seconds_(seconds) {
    thread_ = std::thread([this] { watch(); });
  }
  ~StallWatchdog() {
    {
      std::lock_guard<std::mutex> l(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> l(m_);
    std::vector<long> last(threads_.size());
    std::vector<int> still(threads_.size(), 0);
    for (size_t i = 0; i < threads_.size(); ++i) last[i] = threads_[i]->steps.load();
    while (!cv_.wait_for(l, std::chrono::seconds(1), [this] { return done_; })) {
      for (size_t i = 0; i < threads_.size(); ++i) {
        const Progress& p = *threads_[i];
        const long now = p.steps.load();
        still[i] = (now == last[i] && !p.finished.load()) ? still[i] + 1 : 0;
        last[i] = now;
        if (still[i] < seconds_) continue;
        std::fflush(stdout);
        std::fprintf(stderr,
                     "watchdog: the long night's %s made no progress for %d s after %d "
                     "exposures: deadlock\n",
                     p.who, seconds_, p.exposures.load());
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  }
  const std::vector<Progress*> threads_;
  const int seconds_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

LongNight::LongNight(void* (*allocObject)()) : allocObject_(allocObject) {
  TheWorld().reset();
  cvdlg::resetMessageBoxes();
  TheClock().useVirtualTime(1000);
  TheClock().setSpinStep(1);
  camera_ = cvsim::AttachCamera("0A30");  // T21: guide head, cooler, shutter
  camera_->setTestPattern(true);
}

LongNight::~LongNight() {
  TheWorld().setOperationObserver(nullptr);
  guider_.reset();
  imager_.reset();
  TheWorld().reset();
  cvdlg::resetMessageBoxes();
  TheClock().setSpinStep(0);
  TheClock().useRealTime();
}

void LongNight::check(bool ok, const std::string& problem) {
  if (!ok) report_.problems.push_back(problem);
}

bool LongNight::begin() {
  check(!camera_->spec().interlaced, "the night's camera must be progressive");
  void* first = allocObject_();
  void* second = allocObject_();
  if (first) imager_.reset(new CameraObject(first));
  if (second) guider_.reset(new CameraObject(second));
  check(first && second, "AllocObject gave no object");
  if (!first || !second) return false;

  // Each link leaves exactly one handle of its own open: the one its
  // requests go through.
  std::mutex m;
  std::set<uintptr_t> open;
  TheWorld().setOperationObserver([&](const cvworld::Operation& op) {
    std::lock_guard<std::mutex> l(m);
    if (op.kind == cvworld::Operation::Open && op.handle) open.insert(op.handle);
    if (op.kind == cvworld::Operation::Close) open.erase(op.handle);
  });
  auto link = [&](CameraObject& o, const char* who, uintptr_t* handle) {
    open.clear();
    const int result = o.establishLink();
    check(result == 0, std::string("the ") + who + "'s link failed (" + std::to_string(result) + ")");
    check(open.size() == 1, std::string("the ") + who + "'s link left " +
                                std::to_string(open.size()) + " handles of its own open");
    if (open.size() == 1) *handle = *open.begin();
    return result == 0 && open.size() == 1;
  };
  const bool linked = link(*imager_, "imager", &report_.imagerHandle) &&
                      link(*guider_, "guider", &report_.guiderHandle);
  TheWorld().setOperationObserver(nullptr);
  if (!linked) return false;
  check(report_.imagerHandle != report_.guiderHandle, "the two objects share one handle");
  int on = 1;
  check(imager_->regulateTemp(&on, -10.0) == 0, "the cooler did not switch on");
  camera_->clearLog();
  return report_.problems.empty();
}

void LongNight::run(int guiderCycles, int stallSeconds) {
  const cvsim::SensorSpec spec = camera_->spec();
  CameraObject& imager = *imager_;
  CameraObject& guider = *guider_;

  // The world's order of operations: a read request opens a window for its
  // handle that the handle's next read closes; a request of the other
  // handle inside it is an interleaved request. Writes are observed under
  // the plug-in's write lock and data reads under its read lock, so the
  // observed order is the order on the camera.
  const uintptr_t imagerHandle = report_.imagerHandle;
  const uintptr_t guiderHandle = report_.guiderHandle;
  std::mutex logMutex;
  uintptr_t windowOwner = 0;
  long interleaved = 0, requests = 0, foreignHandles = 0;
  TheWorld().setOperationObserver([&](const cvworld::Operation& op) {
    std::lock_guard<std::mutex> l(logMutex);
    if (op.handle != imagerHandle && op.handle != guiderHandle) {
      ++foreignHandles;
      return;
    }
    if (op.kind == cvworld::Operation::Write && (op.asked == 18 || op.asked == 22)) {
      ++requests;
      if (windowOwner != 0 && windowOwner != op.handle) ++interleaved;
      windowOwner = op.handle;
    } else if (op.kind == cvworld::Operation::Read && op.handle == windowOwner) {
      windowOwner = 0;
    }
  });

  Tally imagerTally, guiderTally;
  std::atomic<bool> guiderDone{false};
  std::atomic<int> coolerPolls{0}, relayPulses{0}, relayRefusals{0};
  Progress guiderProgress, imagerProgress;
  guiderProgress.who = "guider";
  imagerProgress.who = "imager";
  const uint64_t virtualStart = TheClock().nowMs();
  const auto wallStart = std::chrono::steady_clock::now();
  {
    StallWatchdog watchdog({&guiderProgress, &imagerProgress}, stallSeconds);
    std::thread guiding([&] {
      const Frame f{1, 100, 90, 64, 48, 50};
      for (int i = 0; i < guiderCycles; ++i) {
        Expose(guider, spec, true, f, &guiderTally, [&] { ++guiderProgress.steps; });
        guiderProgress.exposures = guiderTally.exposures.load();
        // A correction: one line for 20 ms, timed by the plug-in.
        const int east = (i % 2) ? 2 : 0, west = (i % 2) ? 0 : 2, none = 0, wait = 1, stop = 0;
        if (guider.activateRelays(east, west, none, none, wait, stop) != 0) ++relayRefusals;
        ++relayPulses;
        ++guiderProgress.steps;
      }
      guiderDone = true;
      guiderProgress.finished = true;
    });
    std::thread imaging([&] {
      const Frame f{2, 37, 21, 160, 120, 2000};
      do {
        Expose(imager, spec, false, f, &imagerTally, [&] {
          double t = 0, unusedOut = 0, setpoint = 0;
          int status = 0;
          char text[16];
          imager.queryTemperature(&t, &unusedOut, text, sizeof text, &status, &setpoint);
          ++coolerPolls;
          ++imagerProgress.steps;
        });
        imagerProgress.exposures = imagerTally.exposures.load();
        ++imagerProgress.steps;
      } while (!guiderDone.load());
      imagerProgress.finished = true;
    });
    guiding.join();
    imaging.join();
  }
  report_.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  report_.virtualSeconds = (TheClock().nowMs() - virtualStart) / 1000.0;
  TheWorld().setOperationObserver(nullptr);
  report_.guiderExposures = guiderTally.exposures.load();
  report_.imagerExposures = imagerTally.exposures.load();
  report_.coolerPolls = coolerPolls.load();
  report_.relayPulses = relayPulses.load();

  for (Tally* t : {&guiderTally, &imagerTally}) {
    const std::string who = t == &guiderTally ? "guider: " : "imager: ";
    check(t->failedReadouts.load() == 0,
          who + std::to_string(t->failedReadouts.load()) + " readouts failed, first: " +
              t->firstProblem);
    check(t->wrongImages.load() == 0,
          who + std::to_string(t->wrongImages.load()) + " images differ from the pattern, first: " +
              t->firstProblem);
    check(t->otherErrors.load() == 0,
          who + std::to_string(t->otherErrors.load()) + " exposures went wrong, first: " +
              t->firstProblem);
  }
  check(report_.guiderExposures == guiderCycles,
        std::to_string(report_.guiderExposures) + " guider exposures, want " +
            std::to_string(guiderCycles));
  check(report_.imagerExposures >= 1, "the imager took no exposure");
  check(relayRefusals.load() == 0,
        std::to_string(relayRefusals.load()) + " relay pulses were refused");
  check(interleaved == 0, std::to_string(interleaved) + " read requests interleaved");
  check(foreignHandles == 0,
        std::to_string(foreignHandles) + " operations on handles of neither object");
  check(requests == report_.guiderExposures + report_.imagerExposures,
        std::to_string(requests) + " read requests for " +
            std::to_string(report_.guiderExposures + report_.imagerExposures) + " exposures");
  checkCameraLog();
}

// The camera's own log: every pixel read went to the connection that asked,
// every readout was collected, and each connection asked for one sensor
// only: the imager for the CCD, the guider for the guide head.
void LongNight::checkCameraLog() {
  size_t pixelReads = 0, misdelivered = 0;
  for (const cvsim::LoggedRead& r : camera_->reads()) {
    if (r.source != cvsim::LoggedRead::Pixels) continue;
    ++pixelReads;
    if (r.requester != r.connection) ++misdelivered;
  }
  const size_t exposures = size_t(report_.guiderExposures) + size_t(report_.imagerExposures);
  check(misdelivered == 0, std::to_string(misdelivered) + " pixel reads went to the other connection");
  check(pixelReads == exposures, std::to_string(pixelReads) + " pixel reads for " +
                                     std::to_string(exposures) + " exposures");
  check(camera_->queuedReadouts() == 0,
        std::to_string(camera_->queuedReadouts()) + " readouts left uncollected");
  std::map<uint32_t, std::set<int>> sensorsOf;
  size_t perSensor[2] = {0, 0};
  for (const cvsim::Readout& r : camera_->readouts()) {
    sensorsOf[r.connection].insert(r.request.sensor);
    ++perSensor[r.request.sensor & 1];
  }
  check(sensorsOf.size() == 2, std::to_string(sensorsOf.size()) + " connections asked for readouts");
  for (const auto& c : sensorsOf)
    check(c.second.size() == 1, "connection " + std::to_string(c.first) + " asked for " +
                                    std::to_string(c.second.size()) + " sensors");
  check(perSensor[0] == size_t(report_.imagerExposures),
        std::to_string(perSensor[0]) + " readouts of the CCD for " +
            std::to_string(report_.imagerExposures) + " imager exposures");
  check(perSensor[1] == size_t(report_.guiderExposures),
        std::to_string(perSensor[1]) + " readouts of the guide head for " +
            std::to_string(report_.guiderExposures) + " guider exposures");
}

void LongNight::end() {
  if (guider_) guider_->disconnect(0);
  if (imager_) imager_->disconnect(0);
  const size_t open = TheWorld().openHandleCount();
  check(open == 0, std::to_string(open) + " handles open after the disconnects");
}

std::string LongNight::summary() const {
  char text[200];
  std::snprintf(text, sizeof text,
                "long night: %d guider and %d imager exposures, %d cooler polls, %d relay "
                "pulses, %.1f s of virtual time in %.2f s",
                report_.guiderExposures, report_.imagerExposures, report_.coolerPolls,
                report_.relayPulses, report_.virtualSeconds, report_.wallSeconds);
  return text;
}

}  // namespace cvsoak
