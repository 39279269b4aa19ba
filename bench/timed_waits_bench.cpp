// How much processor the plug-in's timed waits take, on the real tick
// counter, reported as cpu_per_wall (processor time of the process over wall
// time): a 500 ms guide pulse, which sleeps while the next line change is far
// off, and the 500 ms camera-timed second field of the interlaced mode, which
// reads the counter continuously so that register clears go out on time.
// Beside them, for reference, a loop that does nothing but read the counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "camera_driver.h"
#include "CCamAPIDll.h"
#include "clock.h"
#include "sim_camera.h"
#include "test_access.h"
#include "world.h"

namespace {

// A camera that takes every block and answers every read at once, with as
// many zero bytes as were asked for.
class SilentCamera : public cvworld::Device {
 public:
  uint32_t write(uint32_t, const uint8_t*, uint32_t length, uint32_t* done) override {
    *done = length;
    return 0;
  }
  uint32_t read(uint32_t, uint8_t* data, uint32_t length, uint32_t* done) override {
    std::memset(data, 0, length);
    *done = length;
    return 0;
  }
};

template <typename Fn>
void MeasureCpuOverWall(benchmark::State& state, Fn&& run) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const std::clock_t c0 = std::clock();
    const auto w0 = std::chrono::steady_clock::now();
    run();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
  state.counters["wall_ms"] = benchmark::Counter(wall * 1000.0 / state.iterations());
}

void BM_TimedRelayPulse500ms(benchmark::State& state) {
  cvworld::World::instance().reset();
  cvsim::Clock::instance().useRealTime();
  cvworld::World::instance().publish(cvsim::kCameraDriverClass,
                                     cvsim::CameraDevicePath("0A30", 0),
                                     std::make_shared<SilentCamera>());
  std::unique_ptr<CCamAPIDll> object(AllocObject());
  object->FindCameras();
  TA::OpenCamera(*object, 0);
  TA::attachedGuider(*object) = 0;
  const int length = 50, zero = 0, wait = 1;
  MeasureCpuOverWall(state, [&] {
    benchmark::DoNotOptimize(object->CCActivateRelays(length, zero, zero, zero, wait, zero, zero));
  });
  object.reset();
  cvworld::World::instance().reset();
}
BENCHMARK(BM_TimedRelayPulse500ms)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The interlaced mode's readout of a 64 x 64 subframe exposed for 500 ms:
// after field 1 the plug-in waits out the camera's timer for field 2.
void BM_CameraTimedSecondField500ms(benchmark::State& state) {
  cvworld::World::instance().reset();
  cvsim::Clock::instance().useRealTime();
  cvworld::World::instance().publish(cvsim::kCameraDriverClass,
                                     cvsim::CameraDevicePath("0A12", 0),
                                     std::make_shared<SilentCamera>());
  std::unique_ptr<CCamAPIDll> object(AllocObject());
  object->FindCameras();
  TA::OpenCamera(*object, 0);
  TA::attachedGuider(*object) = 0;
  TA::progressive(*object) = 0;
  TA::model(*object) = 0x41;
  TA::imagerParams(*object).bytes[14] = 16;
  std::vector<unsigned char> host(2 * 64 * 64);
  MeasureCpuOverWall(state, [&] {
    CCamAPIDll::Exposure e;
    e.mode = 4;
    e.width = 64;
    e.height = 64;
    e.fieldSelector = 1;
    e.exposureMs = 500;
    benchmark::DoNotOptimize(TA::ReadImage(*object, host.data(), 0, e, ImagingCCD));
  });
  object.reset();
  cvworld::World::instance().reset();
}
BENCHMARK(BM_CameraTimedSecondField500ms)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpinOnTheCounter500ms(benchmark::State& state) {
  cvsim::Clock::instance().useRealTime();
  MeasureCpuOverWall(state, [] {
    const uint32_t start = GetTickCount();
    while (GetTickCount() - start <= 500) {
    }
  });
}
BENCHMARK(BM_SpinOnTheCounter500ms)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

