// The calls of the camera fuzz target: the camera object under arbitrary
// host calling sequences (any slot, any argument values) against a
// simulated camera that the input can make fail, come up short or answer
// with bytes of its own choosing.
//
// Input (read front to back, zeros past the end):
//   setup: start tick (u32), spin step choice (u8), camera (u8), geometry
//          flags and sizes (u8, u16, u16), transfer rate (u8), driver
//          time-out (u8), layout (u8: bit 0 imager and attached guider,
//          driving the guider; bit 1 link at once)
//   then up to kMaxOps operations, each an op code (u8) and its arguments.
//
// After every input: the objects disconnect, and then no device handle may
// be left open and no shared-camera lock held; after every readout, and
// after an exposure is thrown away, both read flags must be clear. A breach
// stops the input (FUZZ_INVARIANT_BROKEN, fuzz_input.h); FUZZ_TRACE=1 lists
// the calls.
//
// Two drivers run these calls: the libFuzzer target (camera_calls.cpp),
// which links the plug-in's objects, and the Wine replay host
// (tests/windows/fuzz_replay), which loads the real DLL afresh for every
// input. What they differ in is the Plugin argument of RunCameraCalls:
//   Plugin::Object        the camera object as the calls see it: the class's
//                         slots by name, and its exported members
//                         FindCameras, GetMainExposure and SetMainExposure
//   Object* alloc()       a new object (the export AllocObject)
//   void destroy(Object*) the host's delete
//   CCamAPIDll& inside(Object&)
//                         the object's members, for what no call tells:
//                         the read flags, the sizes the host buffer is laid
//                         out from, and the imaging mode the settings
//                         dialog would set
//   unsigned char* hostBuffer(uint64_t extent)
//   void releaseHostBuffer(unsigned char*, uint64_t extent)
//                         the host's buffer for a readout, exactly `extent`
//                         bytes: nothing outside them may be written
//   void checkLocksFree(Object* imager, Object* guider)
//                         after both disconnected and their records dropped:
//                         neither shared-camera lock is held
//
// Waits: every busy-wait of the plug-in reads the tick counter, so the
// virtual clock moves by the spin step on each reading; a host call that
// reads it more than kReadingBudget times is then hurried along in leaps
// growing by about a second per reading up to 70 minutes, so that an
// hour-long exposure or a day-long relay pulse ends within some thousands
// of readings. The plug-in's own logic is left as it is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera_driver.h"
#include "CCamAPIDll.h"
#include "armed_replies.h"
#include "clock.h"
#include "fuzz_input.h"
#include "sim_camera.h"
#include "test_access.h"
#include "transport_faults.h"
#include "world.h"
#include "dialogs/message_boxes.h"

namespace fuzz_camera_calls {

constexpr int kMaxOps = 48;
constexpr uint64_t kReadingBudget = 4000;
// Requests the stand-in camera is asked to render are kept to this size; a
// larger one is refused at the write, as a camera that cannot serve it.
constexpr uint64_t kMaxRenderedBytes = 4u << 20;
// Host buffers larger than this are not allocated: the call gets null.
constexpr uint64_t kMaxHostBuffer = 32u << 20;

// Counts the tick readings of one host call and hurries a long wait.
struct WaitGuard {
  uint64_t readings = 0;
  void hook(uint64_t) {
    if (++readings <= kReadingBudget) return;
    const uint64_t over = readings - kReadingBudget;
    cvsim::Clock::instance().advance(std::min<uint64_t>(over, 4096) * 1024);
  }
};
inline WaitGuard g_wait;

// The simulated camera, with the input's replies laid over it; a read
// request it would have to render larger than kMaxRenderedBytes is refused
// at the write, as a camera that cannot serve it.
class FuzzCamera : public ArmedDevice<cvsim::SimCamera> {
 public:
  using ArmedDevice::ArmedDevice;
  uint32_t write(uint32_t c, const uint8_t* data, uint32_t length, uint32_t* done) override {
    cvsim::ReadRequest r;
    if (cvsim::ReadRequest::Parse(data, length, &r) &&
        cvsim::DeliveryOf(sim_->spec(), r).bytes() > kMaxRenderedBytes) {
      *done = 0;
      return cvworld::err::genFailure;
    }
    return sim_->write(c, data, length, done);
  }
};

// The bytes of the host's buffer a readout may write: the path worked out
// here from the exposure record, independently of the plug-in's own
// sizing, and each path's rows as the contract between host and plug-in
// lays them out (rows at a stride; the last row only as long as it is).
inline uint64_t HostExtent(CCamAPIDll& o, const CCamAPIDll::Exposure& e) {
  using cvkt::ReadoutPath;
  const uint64_t w = e.width, h = e.height;
  const unsigned bits = TA::imagerParams(o).bitsPerPixel();
  uint64_t rows = 0;
  ReadoutPath path = ReadoutPath::SingleRead;
  if (TA::attachedGuider(o)) {
    rows = h, path = ReadoutPath::GuideHead;
  } else if (TA::progressive(o) || e.mode == CCamAPIDll::Progressive) {
    rows = h, path = ReadoutPath::SingleRead;
  } else if (e.mode == CCamAPIDll::StaggeredFields || e.mode == CCamAPIDll::Interlaced) {
    if (TA::model(o) == 90)
      rows = h, path = ReadoutPath::FoldedColumns;
    else
      rows = 2 * (h / 2), path = ReadoutPath::TwoFields;
  } else if (e.mode == CCamAPIDll::Fast) {
    rows = h, path = ReadoutPath::Fast;
  }
  const cvkt::RowLayout layout = cvkt::HostRowLayout(path, w, bits);
  return rows && layout.rowBytes ? (rows - 1) * layout.stride + layout.rowBytes : 0;
}

inline const int kBins[] = {1, 2, 4, 3, 0, -1, 8, 255, 256, 1000};
inline const double kSeconds[] = {0.0, 0.001, 0.05, 0.2, 1.0, 2.5, 10.0, 31.0, 65.0, 600.0};

inline int SmallOrRaw(FuzzInput& in, const int* table, size_t n) {
  const uint8_t c = in.u8();
  if (c < 0xF0) return table[c % n];
  return in.i32();
}


template <typename Plugin>
void RunCameraCalls(const uint8_t* data, size_t size, Plugin& plugin) {
  using Object = typename Plugin::Object;
  FuzzInput in(data, size);
  cvworld::World& world = cvworld::World::instance();
  cvsim::Clock& clock = cvsim::Clock::instance();
  world.reset();
  cvdlg::resetMessageBoxes();

  // ---- Setup ----
  clock.useVirtualTime(in.u32());
  static const uint32_t kSteps[] = {1, 1, 16, 10, 1000, 3};
  clock.setSpinStep(kSteps[in.u8() % 6]);
  clock.setTickHook([](uint64_t now) { g_wait.hook(now); });

  const auto& catalogue = cvsim::Catalogue();
  cvsim::SensorSpec spec = catalogue[in.u8() % catalogue.size()];
  const uint8_t geometry = in.u8();
  const uint16_t gw = in.u16(), gh = in.u16();
  if ((geometry & 9) != 9) {
    // A small sensor of the same model (most inputs): fast to render.
    spec.width = static_cast<uint16_t>(1 + gw % 256);
    spec.height = static_cast<uint16_t>(1 + gh % 128);
    if (spec.guideWidth) {
      spec.guideWidth = static_cast<uint16_t>(1 + (gw >> 8) % 128);
      spec.guideHeight = static_cast<uint16_t>(1 + (gh >> 8) % 96);
    }
  }
  if (geometry & 2) spec.bitsPerPixel = static_cast<uint8_t>(geometry & 0xF8);
  if (geometry & 4) spec.capabilities = static_cast<uint8_t>(spec.capabilities | 0x08);
  if (spec.capabilities & 0x08 && !spec.guideWidth) spec.guideWidth = 64, spec.guideHeight = 48;

  auto sim = std::make_shared<cvsim::SimCamera>(spec);
  static const double kRates[] = {40e6, 1e6, 1e4, 100, 4e8, 2e3};
  sim->setTransferRate(kRates[in.u8() % 6]);
  static const uint32_t kTimeouts[] = {5000, 1, 100, 60000};
  sim->setDriverTimeout(kTimeouts[in.u8() % 4]);
  sim->setTestPattern(true);
  auto device = std::make_shared<FuzzCamera>(sim);
  const std::string path = cvsim::CameraDevicePath(spec.productKey, 0);
  world.publish(cvsim::kCameraDriverClass, path, device);

  const uint8_t layout = in.u8();
  const bool twoObjects = layout & 1;
  Object* imager = plugin.alloc();
  Object* guider = twoObjects ? plugin.alloc() : nullptr;
  Object& o = twoObjects ? *guider : *imager;

  const enumZZCAM2 cam = CorvaneKTCamera;
  auto link = [&](Object& x) {
    enumZZCAM2 out = cam;
    int status = 0;
    g_wait.readings = 0;
    x.CCEstablishLink(NoLPTPort, 0, cam, out, 0, status);
  };
  auto checkReadState = [&]() {
    CHECK(TA::readInProgress(plugin.inside(o)) == 0 &&
          TA::delayedReadPending(plugin.inside(o)) == 0);
  };
  if (twoObjects) link(*imager);
  if (layout & 2) link(o);

  // ---- Host calls ----
  static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;  // for replaying by hand
  for (int op = 0; op < kMaxOps && !in.empty(); ++op) {
    g_wait.readings = 0;
    const enumWhichCCD2 which = (in.u8() & 1) ? TrackingCCD : ImagingCCD;
    const int code = in.u8() % 24;
    if (trace) std::fprintf(stderr, "op %d: %d (tick %llu)\n", op, code,
                            static_cast<unsigned long long>(clock.nowMs()));
    switch (code) {
      case 0: {
        const int bx = SmallOrRaw(in, kBins, 10), by = SmallOrRaw(in, kBins, 10);
        int w = 0, h = 0, unused = 0;
        o.CCGetChipSize(cam, which, bx, by, 0, w, h, unused);
        break;
      }
      case 1: {
        const int index = static_cast<int8_t>(in.u8());
        long bx = 0, by = 0;
        o.CCGetBinSizeFromIndex(cam, which, index, bx, by);
        break;
      }
      case 2: {
        // Either a part of the chip as the host works it out, or raw values.
        const uint8_t how = in.u8();
        int l, t, r, b;
        if (how & 1) {
          l = in.i32(), t = in.i32(), r = in.i32(), b = in.i32();
        } else {
          // The chip size at the exposure's binning, as the host last saw it.
          CCamAPIDll::Exposure* e = o.GetMainExposure();
          CCamAPIDll& inside = plugin.inside(o);
          const bool g = TA::attachedGuider(inside) != 0;
          const CVCCDParams& p = g ? TA::guiderParams(inside) : TA::imagerParams(inside);
          const int s = g || TA::progressive(inside) || (e && e->mode == CCamAPIDll::Progressive) ? 1 : 2;
          const int bx = e && e->xBin ? e->xBin : 1, by = e && e->yBin ? e->yBin : 1;
          const int w = static_cast<int>(p.width()) / bx, h = s * static_cast<int>(p.height()) / by;
          const uint8_t a = in.u8(), c = in.u8(), d = in.u8(), f = in.u8();
          l = w * a / 256, t = h * c / 256;
          r = l + (w - l) * d / 255, b = t + (h - t) * f / 255;
        }
        o.CCSetBinnedSubFrame(cam, which, l, t, r, b);
        break;
      }
      case 3: {
        const uint8_t c = in.u8();
        const double seconds = c < 0xF0 ? kSeconds[c % 10] : in.f64();
        const int type = in.u8() % 8;  // 1..5 are the picture types
        const int leave = in.u8() & 1;
        o.CCStartExposure(cam, which, seconds, static_cast<enumPictureType2>(type), 0, leave);
        break;
      }
      case 4: {
        int complete = 0;
        unsigned int unused = 0;
        o.CCIsExposureComplete(cam, which, (in.u8() & 1) ? &complete : nullptr, &unused);
        break;
      }
      case 5: {
        const int discard = in.u8() & 1, leave = in.u8() & 1;
        const bool record = o.GetMainExposure() != nullptr;
        o.CCEndExposure(cam, which, discard, leave);
        // Throwing an exposure away collects what was outstanding; without
        // a record the discard does nothing, so there is nothing to check.
        if (discard && record) checkReadState();
        break;
      }
      case 6: o.BeforeDownload(cam, which); break;
      case 7: {
        CCamAPIDll::Exposure* e = o.GetMainExposure();
        const uint64_t extent = e ? HostExtent(plugin.inside(o), *e) : 0;
        unsigned char* buffer = nullptr;
        if (extent && extent <= kMaxHostBuffer) buffer = plugin.hostBuffer(extent);
        const int a = e ? e->width : 0, b = e ? e->height : 0;
        o.CCReadoutImage(cam, which, 0, a, b, buffer);
        if (buffer) plugin.releaseHostBuffer(buffer, extent);
        if (e) checkReadState();
        break;
      }
      case 8: {
        int lines[4];
        for (int& l : lines) {
          const uint8_t c = in.u8();
          l = c < 0xF8 ? c % 40 : in.i32();
        }
        const int wait = in.u8() & 1, stop = (in.u8() % 8) == 0;
        o.CCActivateRelays(lines[0], lines[1], lines[2], lines[3], wait, stop, 0);
        break;
      }
      case 9: {
        int on = in.u8() & 1;
        const uint8_t c = in.u8();
        const double setpoint = c < 0xF0 ? static_cast<double>(c) - 60.0 : in.f64();
        o.CCRegulateTemp(on, setpoint);
        break;
      }
      case 10: {
        const int n = in.u8() % 12;
        std::unique_ptr<char[]> text(n ? new char[n] : nullptr);
        double t = 0, u = 0, sp = 0;
        int status = 0;
        o.CCQueryTemperature(t, u, text.get(), n, status, sp);
        break;
      }
      case 11: o.CCSetShutter(in.u8() & 1); break;
      case 12: {
        const uint8_t c = in.u8();
        clock.advance(c < 0xF0 ? c * 100u : in.u32());
        break;
      }
      case 13: {
        // Transport faults of the camera, counted from now.
        const uint8_t kind = in.u8();
        const int nth = 1 + in.u8() % 8;
        cvworld::TransportFaults& faults = world.faults(path);
        switch (kind % 6) {
          case 0: faults.failWrite(nth); break;
          case 1: faults.failRead(nth); break;
          case 2: faults.shortenRead(nth, in.u16()); break;
          case 3: faults.setSilent(true); break;
          case 4: faults.setSilent(false); break;
          case 5: faults.clear(); break;
        }
        break;
      }
      case 14: {
        // The nth read from now answers these bytes instead.
        const int nth = 1 + in.u8() % 8;
        const size_t n = in.u8() < 0xF0 ? in.u8() % 24 : in.u16();
        device->armReply(nth, in.bytes(n));
        break;
      }
      case 15: link(o); break;
      case 16: o.CCDisconnect(in.u8() & 1); break;
      case 17: TA::imagingMode(plugin.inside(o)) = in.u8() % 5; break;
      case 18:
        if (in.u8() & 1)
          world.unplug(path);
        else
          world.replug(path);
        break;
      case 19: clock.setSpinStep(kSteps[in.u8() % 6]); break;
      case 20: {
        const int n = static_cast<int>(in.u8() % 24) - 1;
        std::unique_ptr<char[]> name(n > 0 ? new char[n] : nullptr);
        o.GetDisplayName(name.get(), n);
        break;
      }
      case 21: {
        // The slots that only answer.
        int count = 0;
        unsigned long range = 0;
        unsigned char line[16];
        const unsigned int lines = in.u8();
        o.CCGetNumBins(cam, which, count);
        o.GetFullDynamicRange(cam, which, range);
        o.CCReadoutLine(cam, which, 0, 0, 0, line);
        o.CCDumpLines(cam, which, 0, lines);
        o.CCSetFan(1);
        o.CCPulseOut(0, 0, cam);
        o.CCUpdateClock();
        o.CCSetImageProps(cam, which, 0, nullptr);
        o.CCMakeExposureState(nullptr, cam, 0, 0, 0, 0);
        o.AfterDownload(cam, which);
        o.SetLinked(o.GetLinked() ^ 1);
        o.SetCameraId(o.GetCameraId());
        (void)o.GetVersion();
        (void)o.GetLineReadout();
        double sp = 0;
        o.CCGetRecommendedSetpoint(sp);
        break;
      }
      case 22: {
        const uint8_t kind = in.u8();
        if (kind & 1) world.faults(path).refuseOpen(kind & 2 ? cvworld::err::accessDenied : 0);
        else sim->setTransferRate(kRates[(kind >> 1) % 6]);
        break;
      }
      case 23: o.FindCameras(); break;
    }
  }

  // ---- Afterwards ----
  g_wait.readings = 0;
  o.CCDisconnect(0);
  if (twoObjects) imager->CCDisconnect(0);
  CHECK(world.openHandleCount() == 0);
  // The exposure record belongs to the host's sequence; one left by an
  // exposure that was never read out is the host's to drop.
  auto dropRecords = [&] {
    for (Object* x : {imager, guider}) {
      if (!x) continue;
      delete x->GetMainExposure();
      x->SetMainExposure(nullptr);
    }
  };
  dropRecords();
  g_wait.readings = 0;
  plugin.checkLocksFree(imager, guider);
  dropRecords();
  plugin.destroy(imager);
  if (guider) plugin.destroy(guider);
  clock.setTickHook(nullptr);
  world.reset();
  cvdlg::resetMessageBoxes();
}

}  // namespace fuzz_camera_calls
