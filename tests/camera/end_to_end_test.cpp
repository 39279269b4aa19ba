// The whole exposure cycle as the host drives it, from the link to the
// image in the host's buffer, on simulated cameras in test-pattern mode:
// every pixel is predicted from the pattern formula, the bytes between rows
// must stay as the host left them, and after each readout the object must be
// idle again (read flags, read lock, handles, record) so that the next
// exposure gives the same image.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CCamAPIDll.h"
#include "clock.h"
#include "module_state.h"
#include "exposure_cases.h"
#include "predicted_image.h"
#include "sim_camera.h"
#include "test_access.h"
#include "world.h"
#include "world_fixture.h"

namespace {

using cvscenario::Expected;
using cvscenario::Predict;

constexpr uint8_t kUntouched = 0xA5;
using cvscenario::ExposureCase;
using cvscenario::kFull;
using cvscenario::kLongMs;
using cvscenario::kShortMs;


class EndToEndTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    cvsim::Clock::instance().setSpinStep(1);
  }
  void TearDown() override {
    if (guider) guider->CCDisconnect(0);
    if (imager) imager->CCDisconnect(0);
    for (CCamAPIDll* o : {guider.get(), imager.get()})
      if (o) {
        delete TA::mainExposure(*o);
        TA::mainExposure(*o) = nullptr;
      }
    guider.reset();
    imager.reset();
    g_readLockOwner.store(nullptr);
    cvsim::Clock::instance().setSpinStep(0);
    WorldTest::TearDown();
  }

  static int Link(CCamAPIDll& o) {
    int address = 0, status = 0;
    enumZZCAM2 out = CorvaneKTCamera;
    return o.CCEstablishLink(NoLPTPort, address, CorvaneKTCamera, out, 0, status);
  }

  // Attaches the camera and links the object the case drives.
  void Bring(const ExposureCase& c) {
    camera = cvsim::AttachCamera(c.product);
    ASSERT_TRUE(camera);
    camera->setTestPattern(true);
    imager.reset(AllocObject());
    TA::imagingMode(*imager) = c.imagingMode;
    ASSERT_EQ(Link(*imager), 0);
    object = imager.get();
    which = ImagingCCD;
    if (c.guide) {
      g_imagerSlot = 0;
      guider.reset(AllocObject());
      TA::attachedGuider(*guider) = 1;
      ASSERT_EQ(Link(*guider), 0);
      ASSERT_EQ(TA::attachedGuider(*guider), 1);
      ASSERT_EQ(g_sharedDevice, 1);
      object = guider.get();
      which = TrackingCCD;
    }
    handlesAfterLink = cvworld::World::instance().openHandleCount();
    camera->clearLog();
  }

  double Seconds(int ms) const {
    if (ms == kShortMs || ms == kLongMs) {
      const int full = static_cast<int>(TA::fullReadMs(*imager));
      ms = ms == kShortMs ? std::max(0, full - 1) : full + 20;
    }
    return (ms + 0.5) / 1000.0;  // whole milliseconds once truncated
  }

  // The host's calls up to and including BeforeDownload; the subframe in
  // binned chip pixels comes back in left/top/w/h.
  void StartToDownload(const ExposureCase& c, int* left, int* top, int* w, int* h) {
    const enumZZCAM2 cam = CorvaneKTCamera;
    const int bin = c.bin, unused = 0;
    camera->clearLog();
    int chipW = 0, chipH = 0, unusedOut = 0;
    ASSERT_EQ(object->CCGetChipSize(cam, which, bin, bin, unused, chipW, chipH, unusedOut), 0);
    *left = c.left == kFull ? 0 : c.left;
    *top = c.top == kFull ? 0 : c.top;
    *w = c.width == kFull ? chipW : c.width;
    *h = c.height == kFull ? chipH : c.height;
    ASSERT_LE(*left + *w, chipW);
    ASSERT_LE(*top + *h, chipH);
    const int right = *left + *w, bottom = *top + *h;
    ASSERT_EQ(object->CCSetBinnedSubFrame(cam, which, *left, *top, right, bottom), 0);
    const int leaveShutter = 0;
    ASSERT_EQ(object->CCStartExposure(cam, which, Seconds(c.exposureMs), LightFrame, unused,
                                      leaveShutter),
              0);
    ASSERT_NE(TA::mainExposure(*object), nullptr);
    EXPECT_EQ(TA::mainExposure(*object)->mode, c.resolvedMode);
    int complete = 0;
    for (int polls = 0; !complete; ++polls) {
      ASSERT_LT(polls, 100000) << "the exposure never completes";
      ASSERT_EQ(object->CCIsExposureComplete(cam, which, &complete, nullptr), 0);
      if (!complete) cvsim::Clock::instance().advance(5);
    }
    const int keep = 0;
    ASSERT_EQ(object->CCEndExposure(cam, which, keep, leaveShutter), 0);
    object->BeforeDownload(cam, which);
  }

  // A whole exposure, then the readout checked pixel by pixel.
  void ExposeAndCheck(const ExposureCase& c) {
    int left = 0, top = 0, w = 0, h = 0;
    ASSERT_NO_FATAL_FAILURE(StartToDownload(c, &left, &top, &w, &h));
    const int mode = TA::mainExposure(*object)->mode;
    const Expected e = Predict(camera->spec(), c.guide, mode, left, top, w, h);
    ASSERT_GT(e.rowsWritten, 0u);
    // Exactly the host's size, so that a write past it is caught.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[e.bufferBytes()]);
    std::memset(buffer.get(), kUntouched, e.bufferBytes());
    const enumZZCAM2 cam = CorvaneKTCamera;
    const int unused = 0;
    ASSERT_EQ(object->CCReadoutImage(cam, which, unused, w, h, buffer.get()), 0);

    int wrong = 0;
    for (uint32_t r = 0; r < e.rowsWritten && wrong < 5; ++r)
      for (int col = 0; col < w && wrong < 5; ++col) {
        const uint8_t* p = buffer.get() + size_t(r) * e.stride + 2 * size_t(col);
        const uint16_t got = static_cast<uint16_t>(p[0] | (p[1] << 8));
        const uint16_t want = e.pixels[size_t(r) * w + col];
        if (got != want) {
          ++wrong;
          ADD_FAILURE() << "row " << r << " column " << col << ": got 0x" << std::hex << got
                        << ", want 0x" << want;
        }
      }
    EXPECT_EQ(wrong, 0);
    // Gaps between rows, and rows past those written, stay as they were.
    EXPECT_EQ(cvscenario::BytesOutsideRows(e, buffer.get(), kUntouched), 0u)
        << "bytes outside the rows were written";

    // The camera read what the mode asks for, in order.
    std::string seen;
    const int sensor = c.guide ? 1 : 0;
    for (const cvsim::Readout& r : camera->readouts()) {
      EXPECT_EQ(r.request.sensor, sensor);
      seen += cvscenario::ReadoutText(r.request.delayed, r.request.field, r.request.delayMs);
    }
    const bool interlaced = camera->spec().interlaced && !c.guide;
    EXPECT_EQ(seen, cvscenario::ExpectedReadouts(
                        mode, interlaced, static_cast<uint32_t>(Seconds(c.exposureMs) * 1000)));

    // Idle again.
    EXPECT_EQ(TA::readInProgress(*object), 0);
    EXPECT_EQ(TA::delayedReadPending(*object), 0);
    EXPECT_EQ(g_readLock.load(), 0);
    EXPECT_EQ(TA::mainExposure(*object), nullptr);
    EXPECT_EQ(cvworld::World::instance().openHandleCount(), handlesAfterLink);
    EXPECT_EQ(camera->queuedReadouts(), 0u) << "data left behind for the next image";
  }

  std::shared_ptr<cvsim::SimCamera> camera;
  std::unique_ptr<CCamAPIDll> imager, guider;
  CCamAPIDll* object = nullptr;
  enumWhichCCD2 which = ImagingCCD;
  size_t handlesAfterLink = 0;
};

TEST_F(EndToEndTest, EveryModeGivesThePatternTwiceInARow) {
  for (const ExposureCase& c : cvscenario::kExposureCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Bring(c));
    {
      SCOPED_TRACE("first exposure");
      ExposeAndCheck(c);
    }
    {
      SCOPED_TRACE("second exposure");
      ExposeAndCheck(c);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(EndToEndTest, DiscardedReadLeavesNothingForTheNextImage) {
  for (const ExposureCase& c : cvscenario::kDiscardCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Bring(c));
    int left = 0, top = 0, w = 0, h = 0;
    ASSERT_NO_FATAL_FAILURE(StartToDownload(c, &left, &top, &w, &h));
    const enumZZCAM2 cam = CorvaneKTCamera;
    const int discard = 1, leaveShutter = 0;
    EXPECT_EQ(object->CCEndExposure(cam, which, discard, leaveShutter), 0);
    EXPECT_EQ(TA::readInProgress(*object), 0);
    EXPECT_EQ(TA::delayedReadPending(*object), 0);
    EXPECT_EQ(g_readLock.load(), 0);
    EXPECT_EQ(camera->queuedReadouts(), 0u);
    EXPECT_NE(TA::mainExposure(*object), nullptr) << "the record stays for the next exposure";
    ExposeAndCheck(c);
    TearDown();
    SetUp();
  }
}

}  // namespace
