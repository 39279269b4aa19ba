// The replay host's half that runs the fuzz targets' calls
// (tests/fuzz/camera_calls_run.h, tests/fuzz/wheel_run.h) against the real
// DLLs: compiled with the stand-in's declarations
// (CV_WIN32_STANDIN_ON_WINDOWS), beside the simulated world the DLLs'
// imports were pointed at. The camera object is the DLL's, from AllocObject;
// its operations are called through its slot table, its exported members by
// their addresses.
//
// Where the libFuzzer targets, which link the plug-in's objects, look at
// module state the DLL does not export, this host checks what can be seen
// from outside instead:
//   - the camera's two shared-camera lock flags (g_readLock, g_writeLock):
//     after an input with an imager and an attached guider, both objects
//     link again to a well-behaved camera and each reads out an exposure,
//     which takes both flags in turn; a flag left held makes that wait
//     without end, which the count of sleeps catches (checkLocksFree). An
//     input with one object never shares the camera, so never takes them.
//   - the wheel's motion mode (g_bidirectional, set directly natively) is
//     set through the settings box, answered Yes for 1 and No otherwise:
//     the plug-in treats every value but 1 as "always forward".
//   - the wheel's debug log goes to the file the environment names (NUL)
//     instead of a stream set from outside; it opens at the first message
//     rather than at once, and after a disconnect closed it, the next
//     message opens it again. Only what is written differs.
//   - the host's buffer for a readout: natively AddressSanitizer watches its
//     exact extent; here guard bytes on both sides must come back untouched.
// The read flags, the sizes the host buffer is laid out from and the
// imaging mode are the object's members, read and written through the
// class's layout (test_access.h) as the native target does: this program
// and the DLL are built by the same MinGW-w64 GCC from the same class
// declaration, and every time the layout is used the members at its two
// ends are checked against what the DLL's own accessors return (inside()).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "replay_bridge.h"

#define FUZZ_INVARIANT_BROKEN() ReplayInvariantBroken()
#include "camera_calls_run.h"
#include "platform/slot_call.h"
#include "wheel_run.h"

static_assert(sizeof(void*) == 4 && sizeof(HANDLE) == 4 && sizeof(long) == 4,
              "the replay host is a 32-bit Windows program, like the DLL");

namespace {

// Calls slot `slot` of an object with the parameter types of the class's
// member M, with the member convention of the platform.
template <typename M>
struct SlotOf;
template <typename R, typename... A>
struct SlotOf<R (CCamAPIDll::*)(A...)> {
  static R call(void* object, int slot, A... a) {
    using Fn = R(CV_SLOT_CONVENTION*)(void*, A...);
    return reinterpret_cast<Fn>((*static_cast<void***>(object))[slot])(object, a...);
  }
  static R callAt(void* address, void* object, A... a) {
    using Fn = R(CV_SLOT_CONVENTION*)(void*, A...);
    return reinterpret_cast<Fn>(address)(object, a...);
  }
};

// The DLL's camera object as the fuzz calls see it: each operation of the
// table under its member's name, called by slot number; the three exported
// members called at their exported addresses.
class DllCamera {
 public:
  DllCamera(void* raw, const CameraExports& exports) : raw_(raw), exports_(exports) {}
  void* raw() const { return raw_; }

#define CV_REPLAY_SLOT(slot, name)                                                  \
  template <typename... A>                                                          \
  auto name(A&&... a) {                                                             \
    return SlotOf<decltype(&CCamAPIDll::name)>::call(raw_, slot, std::forward<A>(a)...); \
  }
  CVKT_SLOTS(CV_REPLAY_SLOT)
#undef CV_REPLAY_SLOT

  int FindCameras() {
    return SlotOf<decltype(&CCamAPIDll::FindCameras)>::callAt(exports_.findCameras, raw_);
  }
  CCamAPIDll::Exposure* GetMainExposure() {
    return SlotOf<decltype(&CCamAPIDll::GetMainExposure)>::callAt(exports_.getMainExposure,
                                                                   raw_);
  }
  void SetMainExposure(CCamAPIDll::Exposure* e) {
    SlotOf<decltype(&CCamAPIDll::SetMainExposure)>::callAt(exports_.setMainExposure, raw_, e);
  }

 private:
  void* raw_;
  const CameraExports& exports_;
};

// Guard bytes on each side of a host buffer, and their pattern.
constexpr size_t kGuardBytes = 64;
constexpr unsigned char kGuardByte = 0xA5;

struct DllPlugin {
  using Object = DllCamera;

  explicit DllPlugin(const CameraExports& e) : exports(e) {}

  Object* alloc() {
    void* raw = exports.allocObject();
    CHECK(raw != nullptr);
    objects.push_back(std::make_unique<DllCamera>(raw, exports));
    return objects.back().get();
  }
  // The host's delete: slot 0 with the flag that frees the object.
  void destroy(Object* o) { o->ScalarDeletingDestructor(1u); }

  CCamAPIDll& inside(Object& o) {
    CCamAPIDll& in = *static_cast<CCamAPIDll*>(o.raw());
    // The first members and the last, as this program's copy of the class
    // places them, must be what the DLL's accessors give.
    CHECK(TA::linked(in) == o.GetLinked());
    CHECK(TA::cameraId(in) == o.GetCameraId());
    CHECK(TA::mainExposure(in) == o.GetMainExposure());
    return in;
  }

  unsigned char* hostBuffer(uint64_t extent) {
    const size_t n = static_cast<size_t>(extent);
    unsigned char* b = new unsigned char[n + 2 * kGuardBytes];
    std::memset(b, kGuardByte, kGuardBytes);
    std::memset(b + kGuardBytes, 0, n);
    std::memset(b + kGuardBytes + n, kGuardByte, kGuardBytes);
    return b + kGuardBytes;
  }
  void releaseHostBuffer(unsigned char* buffer, uint64_t extent) {
    unsigned char* b = buffer - kGuardBytes;
    const unsigned char* after = buffer + extent;
    bool intact = true;
    for (size_t k = 0; k < kGuardBytes; ++k)
      intact = intact && b[k] == kGuardByte && after[k] == kGuardByte;
    delete[] b;
    CHECK(intact);  // nothing written outside the buffer's extent
  }

  void checkLocksFree(Object* imager, Object* guider) {
    if (!guider) return;  // one object alone never shares the camera
    using fuzz_camera_calls::g_wait;
    cvworld::World& world = cvworld::World::instance();
    world.reset();
    cvdlg::resetMessageBoxes();
    cvsim::Clock::instance().setSpinStep(1);
    // A small camera with a guide head, answering as it should.
    const cvsim::SensorSpec* model = cvsim::FindSensor("0A30");
    CHECK(model != nullptr);
    cvsim::SensorSpec spec = *model;
    spec.width = 32, spec.height = 16;
    spec.capabilities = static_cast<uint8_t>(spec.capabilities | 0x08);
    spec.guideWidth = 16, spec.guideHeight = 12;
    auto sim = std::make_shared<cvsim::SimCamera>(spec);
    sim->setTestPattern(true);
    world.publish(cvsim::kCameraDriverClass, cvsim::CameraDevicePath(spec.productKey, 0), sim);

    const enumZZCAM2 cam = CorvaneKTCamera;
    const enumWhichCCD2 which = ImagingCCD;
    // The imager first, so that the guider's link leaves the camera shared.
    for (Object* x : {imager, guider}) {
      ReplayBeginLockProbe("a shared-camera lock is still held: the link waits for it");
      g_wait.readings = 0;
      enumZZCAM2 out = cam;
      int status = 0;
      const int linked = x->CCEstablishLink(NoLPTPort, 0, cam, out, 0, status);
      ReplayEndLockProbe();
      CHECK(linked == kResultOk);
    }
    for (Object* x : {imager, guider}) {
      ReplayBeginLockProbe("a shared-camera lock is still held: the readout waits for it");
      g_wait.readings = 0;
      int w = 0, h = 0, unused = 0;
      x->CCGetChipSize(cam, which, 1, 1, 0, w, h, unused);
      x->CCSetBinnedSubFrame(cam, which, 0, 0, w, h);
      const int started = x->CCStartExposure(cam, which, 0.05, LightFrame, 0, 0);
      int complete = 0;
      unsigned int unusedOut = 0;
      x->CCIsExposureComplete(cam, which, &complete, &unusedOut);
      cvsim::Clock::instance().advance(1000);
      x->CCIsExposureComplete(cam, which, &complete, &unusedOut);
      x->CCEndExposure(cam, which, 0, 0);
      x->BeforeDownload(cam, which);
      CCamAPIDll::Exposure* e = x->GetMainExposure();
      const uint64_t extent = e ? fuzz_camera_calls::HostExtent(inside(*x), *e) : 0;
      CHECK(started == kResultOk && extent != 0);
      unsigned char* buffer = hostBuffer(extent);
      const int read = x->CCReadoutImage(cam, which, 0, w, h, buffer);
      releaseHostBuffer(buffer, extent);
      ReplayEndLockProbe();
      CHECK(read == kResultOk);
    }
    g_wait.readings = 0;
    guider->CCDisconnect(0);
    imager->CCDisconnect(0);
    CHECK(world.openHandleCount() == 0);
  }

  const CameraExports& exports;
  std::vector<std::unique_ptr<DllCamera>> objects;
};

// The wheel's exports as the fuzz calls see them.
struct DllWheel {
  explicit DllWheel(const WheelExports& e) : x(e) {}
  int cfwapiConnect() { return x.connect(); }
  int cfwapiIsConnected(int* c) { return x.isConnected(c); }
  int cfwapiDisconnect() { return x.disconnect(); }
  int cfwapiGetNumberFilters(int* n) { return x.getNumberFilters(n); }
  int cfwapiMoveTo(int p) { return x.moveTo(p); }
  int DynDrvrGetDeviceName(char* b, int n) { return x.getDeviceName(b, n); }
  int cfwapiGetDescription(char* b, int n) { return x.getDescription(b, n); }
  int DynDrvrGetDeviceId(int* id) { return x.getDeviceId(id); }
  int cfwapiGetDLLVersion() { return x.getDllVersion(); }
  void setDirection(int v) {
    cvdlg::queueMessageBoxAnswer(v == 1 ? IDYES : IDNO);
    x.settings();
  }
  void startDebugLog() { ReplaySetWheelLog(true); }
  void stopDebugLog() { ReplaySetWheelLog(false); }
  const WheelExports& x;
};

}  // namespace

void ReplayCameraCalls(const CameraExports& exports, const uint8_t* data, size_t size) {
  DllPlugin plugin(exports);
  fuzz_camera_calls::RunCameraCalls(data, size, plugin);
}

void ReplayWheelCalls(const WheelExports& exports, const uint8_t* data, size_t size) {
  DllWheel plugin(exports);
  fuzz_wheel::RunWheelCalls(data, size, plugin);
}

void ReplayCleanUp() {
  cvsim::Clock::instance().setTickHook(nullptr);
  cvworld::World::instance().reset();
  cvdlg::resetMessageBoxes();
  ReplaySetWheelLog(false);
}
