// A host driving one camera (and, for the guide head, a second object
// attached to it) through the link and one whole exposure on the virtual
// clock, tolerant of failures: every result code is collected instead of
// asserted, so that the fault matrix and the unplug tests can judge them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CCamAPIDll.h"
#include "clock.h"
#include "module_state.h"
#include "predicted_image.h"
#include "sim_camera.h"
#include "test_access.h"
#include "world.h"
#include "world_fixture.h"

namespace cvfault {

constexpr int kFull = -1;  // subframe edge: the whole chip
constexpr uint8_t kUntouched = 0xA5;

struct Case {
  const char* name;
  const char* product;
  bool guide;       // drive the guide head through an attached second object
  int imagingMode;  // the imager dialog's index (0 automatic .. 3 interlaced)
  int bin;
  int left, top, width, height;  // binned; kFull for the whole chip
  int exposureMs;
  int resolvedMode;  // the record's mode once the exposure has started
};

// What one exposure gave the host.
struct Outcome {
  int link = -1;        // imager's CCEstablishLink
  int linkGuider = -1;  // the attached guider's, when the case has one
  int chip = -1;        // CCGetChipSize (205: no exposure record)
  int start = -1;       // CCStartExposure
  int readout = -1;     // CCReadoutImage (-1: not reached)
  int mode = -1;        // the record's mode after the start
  bool imageRight = false;
  size_t wrongPixels = 0;
  size_t bytesOutside = 0;  // written between or after the rows
  bool linked() const { return link == 0 && linkGuider <= 0; }
};

class CameraRig {
 public:
  explicit CameraRig(const Case& c) : case_(c) {}
  ~CameraRig() { Drop(); }

  // Attaches the camera and makes the objects; nothing is linked yet.
  void Attach() {
    camera = cvsim::AttachCamera(case_.product);
    camera->setTestPattern(true);
    path = cvsim::CameraDevicePath(case_.product, 0);
    imager.reset(AllocObject());
    TA::imagingMode(*imager) = case_.imagingMode;
    if (case_.guide) {
      g_imagerSlot = 0;
      guider.reset(AllocObject());
      TA::attachedGuider(*guider) = 1;
    }
  }

  void Link(Outcome* o) {
    o->link = LinkOne(*imager);
    if (guider) o->linkGuider = LinkOne(*guider);
  }

  // The host's disconnect of both objects.
  void Disconnect() {
    if (guider) guider->CCDisconnect(0);
    if (imager) imager->CCDisconnect(0);
  }

  CCamAPIDll& object() { return case_.guide ? *guider : *imager; }
  enumWhichCCD2 which() const { return case_.guide ? TrackingCCD : ImagingCCD; }

  // One exposure from the chip-size query to the readout; `shift` moves the
  // subframe by that many binned pixels right and down (and shrinks it by
  // as much), so that data of an earlier exposure cannot pass for this one.
  void Expose(Outcome* o, int shift = 0) {
    CCamAPIDll& obj = object();
    const enumZZCAM2 cam = CorvaneKTCamera;
    const enumWhichCCD2 which = this->which();
    const int bin = case_.bin, unused = 0;
    int chipW = 0, chipH = 0, unusedOut = 0;
    o->chip = obj.CCGetChipSize(cam, which, bin, bin, unused, chipW, chipH, unusedOut);
    if (o->chip != 0) return;  // the host goes no further
    int left = case_.left == kFull ? 0 : case_.left;
    int top = case_.top == kFull ? 0 : case_.top;
    int w = case_.width == kFull ? chipW : case_.width;
    int h = case_.height == kFull ? chipH : case_.height;
    left += shift;
    top += shift;
    w -= shift;
    h -= shift;
    if (left + w > chipW || top + h > chipH || w <= 0 || h <= 0) {
      ADD_FAILURE() << "case geometry outside the chip " << chipW << "x" << chipH;
      return;
    }
    const int right = left + w, bottom = top + h;
    obj.CCSetBinnedSubFrame(cam, which, left, top, right, bottom);
    const int leaveShutter = 0;
    const double seconds = (case_.exposureMs + 0.5) / 1000.0;
    o->start = obj.CCStartExposure(cam, which, seconds, LightFrame, unused, leaveShutter);
    if (TA::mainExposure(obj) == nullptr) return;  // no record: nothing to read out
    o->mode = TA::mainExposure(obj)->mode;
    int complete = 0;
    for (int polls = 0; !complete && polls < 100000; ++polls) {
      obj.CCIsExposureComplete(cam, which, &complete, nullptr);
      if (!complete) cvsim::Clock::instance().advance(5);
    }
    const int keep = 0;
    obj.CCEndExposure(cam, which, keep, leaveShutter);
    obj.BeforeDownload(cam, which);
    const cvscenario::Expected e =
        cvscenario::Predict(camera->spec(), case_.guide, o->mode, left, top, w, h);
    // The host's buffer is exactly the size it computes, so that a write
    // past it is caught.
    std::vector<uint8_t> buffer(std::max<size_t>(e.bufferBytes(), 1), kUntouched);
    o->readout = obj.CCReadoutImage(cam, which, unused, w, h, buffer.data());
    o->wrongPixels = e.rowsWritten ? cvscenario::WrongPixels(e, buffer.data(), w) : 1;
    for (uint32_t r = 0; r < e.rows; ++r) {
      const size_t from =
          r < e.rowsWritten ? size_t(r) * e.stride + e.rowBytes : size_t(r) * e.stride;
      const size_t to = std::min(e.bufferBytes(), size_t(r + 1) * e.stride);
      for (size_t i = from; i < to; ++i) o->bytesOutside += buffer[i] != kUntouched;
    }
    o->imageRight = o->wrongPixels == 0 && o->bytesOutside == 0;
  }

  // Both objects idle: no read flag set, no shared flag held.
  ::testing::AssertionResult Idle() {
    for (CCamAPIDll* obj : {imager.get(), guider.get()}) {
      if (!obj) continue;
      if (TA::readInProgress(*obj) || TA::delayedReadPending(*obj))
        return ::testing::AssertionFailure()
               << (obj == imager.get() ? "imager" : "guider") << " read flags "
               << TA::readInProgress(*obj) << "/" << TA::delayedReadPending(*obj);
    }
    if (g_writeLock.load() != 0 || g_readLock.load() != 0)
      return ::testing::AssertionFailure()
             << "locks held: write " << g_writeLock.load() << " read " << g_readLock.load();
    return ::testing::AssertionSuccess();
  }

  // Disconnects and frees both objects (records included).
  void Drop() {
    Disconnect();
    for (CCamAPIDll* o : {guider.get(), imager.get()})
      if (o) {
        delete TA::mainExposure(*o);
        TA::mainExposure(*o) = nullptr;
      }
    guider.reset();
    imager.reset();
    g_readLockOwner.store(nullptr);
  }

  std::shared_ptr<cvsim::SimCamera> camera;
  std::unique_ptr<CCamAPIDll> imager, guider;
  std::string path;

 private:
  static int LinkOne(CCamAPIDll& o) {
    int address = 0, status = 0;
    enumZZCAM2 out = CorvaneKTCamera;
    return o.CCEstablishLink(NoLPTPort, address, CorvaneKTCamera, out, 0, status);
  }
  Case case_;
};

// The world, the module's shared values and the virtual clock as a fresh
// host process has them, with a spin step so that busy waits advance.
class FaultTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    g_readLockOwner.store(nullptr);
    cvsim::Clock::instance().setSpinStep(1);
  }
  void TearDown() override {
    cvsim::Clock::instance().setSpinStep(0);
    g_readLockOwner.store(nullptr);
    WorldTest::TearDown();
  }
  // A fresh world between runs of one test.
  void Fresh() {
    TearDown();
    SetUp();
  }
};

}  // namespace cvfault
