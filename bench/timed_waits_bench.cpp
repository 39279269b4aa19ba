// The plug-in's timed waits on the real tick counter, each 500 ms long:
//   - the camera-timed second field of the interlaced mode (due: the delayed
//     request's tick + the exposure; the event: the read of field 2);
//   - the staggered mode's early read of field 2 (due: the start tick + the
//     subframe read time; the event: the read request);
//   - a timed relay pulse (due: the first tick more than the length after
//     the start; the event: the command that drops the line);
//   - a shared-camera read flag held by another thread (due: the moment the
//     other thread lets go; the event: the waiting object's read request).
// For each: cpu_per_wall, the processor time of the process over wall time,
// and late_median_ms / late_worst_ms, how long after its due moment the
// event reached the camera, over the iterations. Beside them, for reference,
// a loop that does nothing but read the counter.
//
// The due moments of the first three are tick values: the wait starts on a
// tick read just after a command reached the camera, so the due moment is
// taken as that command's arrival rounded down to the millisecond (the
// stand-in's counter is the monotonic clock in milliseconds) plus the wait.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CCamAPIDll.h"
#include "camera_driver.h"
#include "clock.h"
#include "module_state.h"
#include "sim_camera.h"
#include "test_access.h"
#include "world.h"

namespace {

using Steady = std::chrono::steady_clock;

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch())
      .count();
}

// The tick shown at a moment, in microseconds: the millisecond it falls in.
int64_t TickStartUs(int64_t us) { return us / 1000 * 1000; }

// A camera that takes every block and answers every read at once, with as
// many zero bytes as were asked for, and notes when each block and each read
// arrived.
class SilentCamera : public cvworld::Device {
 public:
  struct Arrival {
    bool write;
    uint8_t request;  // writes: byte 1 of the block
    uint8_t value;    // writes: byte 2 (the relay mask, the field)
    int64_t us;
  };
  uint32_t write(uint32_t, const uint8_t* data, uint32_t length, uint32_t* done) override {
    note({true, length > 1 ? data[1] : uint8_t(0), length > 2 ? data[2] : uint8_t(0), NowUs()});
    *done = length;
    return 0;
  }
  uint32_t read(uint32_t, uint8_t* data, uint32_t length, uint32_t* done) override {
    note({false, 0, 0, NowUs()});
    std::memset(data, 0, length);
    *done = length;
    return 0;
  }
  std::vector<Arrival> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Arrival> out;
    out.swap(log_);
    return out;
  }

 private:
  void note(const Arrival& a) {
    std::lock_guard<std::mutex> lock(mutex_);
    log_.push_back(a);
  }
  std::mutex mutex_;
  std::vector<Arrival> log_;
};

constexpr uint8_t kReqDelayedRead = 2, kReqReadNow = 3, kReqRelays = 9;
constexpr uint32_t kWaitMs = 500;
constexpr int kRuns = 20;

// A plug-in object opened on a SilentCamera of the given product.
struct Rig {
  std::shared_ptr<SilentCamera> camera = std::make_shared<SilentCamera>();
  std::unique_ptr<CCamAPIDll> object;

  explicit Rig(const char* product) {
    cvworld::World::instance().reset();
    cvsim::Clock::instance().useRealTime();
    cvworld::World::instance().publish(cvsim::kCameraDriverClass,
                                       cvsim::CameraDevicePath(product, 0), camera);
    object.reset(AllocObject());
    object->FindCameras();
    TA::OpenCamera(*object, 0);
    TA::attachedGuider(*object) = 0;
    TA::imagerParams(*object).bytes[14] = 16;
  }
  void interlaced() {
    TA::progressive(*object) = 0;
    TA::model(*object) = 0x41;
  }
  ~Rig() {
    object.reset();
    cvworld::World::instance().reset();
  }
};

// Runs one wait per iteration; `run` returns how late its event came, in ms.
template <typename Fn>
void Measure(benchmark::State& state, Fn&& run) {
  double cpu = 0, wall = 0;
  std::vector<double> late;
  for (auto _ : state) {
    const std::clock_t c0 = std::clock();
    const auto w0 = Steady::now();
    const double lateMs = run();
    wall += std::chrono::duration<double>(Steady::now() - w0).count();
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    late.push_back(lateMs);
  }
  std::sort(late.begin(), late.end());
  state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
  state.counters["wall_ms"] = benchmark::Counter(wall * 1000.0 / state.iterations());
  if (!late.empty()) {
    state.counters["late_median_ms"] = late[late.size() / 2];
    state.counters["late_worst_ms"] = late.back();
  }
}

double LateMs(int64_t eventUs, int64_t dueUs) { return (eventUs - dueUs) / 1000.0; }

// Missing arrivals show as a very late event rather than passing unseen.
constexpr double kMissing = 1e9;

void BM_CameraTimedSecondField500ms(benchmark::State& state) {
  Rig rig("0A12");
  rig.interlaced();
  std::vector<unsigned char> host(2 * 64 * 64);
  Measure(state, [&] {
    CCamAPIDll::Exposure e;
    e.mode = CCamAPIDll::Interlaced;
    e.width = 64;
    e.height = 64;
    e.fieldSelector = 1;
    e.exposureMs = kWaitMs;
    rig.camera->take();
    benchmark::DoNotOptimize(TA::ReadImage(*rig.object, host.data(), 0, e, ImagingCCD));
    const auto log = rig.camera->take();
    for (size_t k = 0; k < log.size(); ++k)
      if (log[k].write && log[k].request == kReqDelayedRead)
        for (size_t j = k + 1; j < log.size(); ++j)
          if (!log[j].write) return LateMs(log[j].us, TickStartUs(log[k].us) + kWaitMs * 1000);
    return kMissing;
  });
}
BENCHMARK(BM_CameraTimedSecondField500ms)
    ->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StaggeredEarlyRead500ms(benchmark::State& state) {
  Rig rig("0A12");
  rig.interlaced();
  TA::subframeReadMs(*rig.object) = kWaitMs;
  TA::fullReadMs(*rig.object) = 2 * kWaitMs;
  CCamAPIDll::Exposure record;
  TA::mainExposure(*rig.object) = &record;
  const enumZZCAM2 cam = CorvaneKTCamera;
  const int unused = 0, leaveShutter = 1;
  Measure(state, [&] {
    record = CCamAPIDll::Exposure{};
    record.mode = CCamAPIDll::StaggeredFields;
    record.width = 64;
    record.height = 64;
    rig.camera->take();
    benchmark::DoNotOptimize(
        rig.object->CCStartExposure(cam, ImagingCCD, 10.0, LightFrame, unused, leaveShutter));
    // The wipe, then the start tick, then the wait.
    const auto log = rig.camera->take();
    if (log.size() < 2 || !log[0].write || !log[1].write || log[1].request != kReqReadNow)
      return kMissing;
    return LateMs(log[1].us, TickStartUs(log[0].us) + kWaitMs * 1000);
  });
  TA::mainExposure(*rig.object) = nullptr;
}
BENCHMARK(BM_StaggeredEarlyRead500ms)
    ->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimedRelayPulse500ms(benchmark::State& state) {
  Rig rig("0A30");
  const int length = kWaitMs / 10, zero = 0, wait = 1;
  Measure(state, [&] {
    rig.camera->take();
    benchmark::DoNotOptimize(
        rig.object->CCActivateRelays(length, zero, zero, zero, wait, zero, zero));
    // Line on, then off once more than its length has passed.
    const auto log = rig.camera->take();
    if (log.size() != 2 || log[0].request != kReqRelays || log[1].value != 0) return kMissing;
    return LateMs(log[1].us, TickStartUs(log[0].us) + (kWaitMs + 1) * 1000);
  });
}
BENCHMARK(BM_TimedRelayPulse500ms)
    ->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

// The guider of an attached guide head asks for a read while the imager's
// read (another thread here) holds the camera's read flag for 500 ms.
void BM_ReadFlagHeldByTheOtherObject500ms(benchmark::State& state) {
  Rig rig("0A30");
  g_sharedDevice = 1;
  const int other = 0;
  Measure(state, [&] {
    CCamAPIDll::Exposure e;
    e.mode = CCamAPIDll::Progressive;
    e.width = 8;
    e.height = 8;
    e.fieldSelector = 3;
    TakeReadLockFor(&other);
    std::atomic<int64_t> releasedUs{0};
    std::thread holder([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
      releasedUs = NowUs();
      ReleaseReadLockHeldBy(&other);
    });
    rig.camera->take();
    TA::RequestReadNow(*rig.object, e);
    holder.join();
    TA::DumpImage(*rig.object, e);  // collects the data and lets the flag go
    const auto log = rig.camera->take();
    if (log.empty() || log[0].request != kReqReadNow) return kMissing;
    return LateMs(log[0].us, releasedUs.load());
  });
  g_sharedDevice = 0;
}
BENCHMARK(BM_ReadFlagHeldByTheOtherObject500ms)
    ->Iterations(kRuns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpinOnTheCounter500ms(benchmark::State& state) {
  cvsim::Clock::instance().useRealTime();
  Measure(state, [] {
    const uint32_t start = GetTickCount();
    while (GetTickCount() - start <= kWaitMs) {
    }
    return 0.0;
  });
}
BENCHMARK(BM_SpinOnTheCounter500ms)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
