// Frame geometry: chip size by mode and sensor, bin factors, the subframe and
// its read-time estimate, and the record's life across calls.
#include <climits>
#include <cstring>

#include "CCamAPIDll.h"
#include "test_access.h"
#include "world_fixture.h"

namespace {

// Clears the whole block, then stores width little-endian in bytes 2 and 3, height in bytes 6 and
// 7, and bits per pixel in byte 14; for example width 752 (0x02F0) gives bytes[2] = 0xF0 and
// bytes[3] = 0x02. Only the low 16 bits of each extent are kept.
void SetParams(CVCCDParams& p, unsigned width, unsigned height, unsigned bits = 16) {
  std::memset(p.bytes, 0, sizeof p.bytes);
  p.bytes[2] = width & 0xFF;
  p.bytes[3] = (width >> 8) & 0xFF;
  p.bytes[6] = height & 0xFF;
  p.bytes[7] = (height >> 8) & 0xFF;
  p.bytes[14] = static_cast<uint8_t>(bits);
}

// The object is built directly and never opened on a device; each test sets its state through TA
// and reads back the exposure record that CCGetChipSize creates.
class GeometryTest : public WorldTest {
 protected:
  // Deletes the record left behind by CCGetChipSize and nulls the pointer before the base
  // teardown, so the object never holds a dangling record.
  void TearDown() override {
    delete TA::mainExposure(object);
    TA::mainExposure(object) = nullptr;
    WorldTest::TearDown();
  }
  // An imaging-CCD object (not an attached guider) with the given sensor.
  void Imager(unsigned w, unsigned h, bool progressive, int model = 16) {
    TA::attachedGuider(object) = 0;
    TA::progressive(object) = progressive ? 1 : 0;
    TA::model(object) = model;
    SetParams(TA::imagerParams(object), w, h);
  }
  // The fifth argument is passed as 0 and the last one as the sentinel -7; the call must return 0
  // and leave the sentinel untouched.
  void ChipSize(int binX, int binY, int* w, int* h) {
    int unused = 0, unusedOut = -7;
    EXPECT_EQ(object.CCGetChipSize(CorvaneKTCamera, ImagingCCD, binX, binY, unused, *w, *h,
                                   unusedOut),
              0);
    EXPECT_EQ(unusedOut, -7) << "the last result is not written";
  }
  int SubFrame(int left, int top, int right, int bottom) {
    return object.CCSetBinnedSubFrame(CorvaneKTCamera, ImagingCCD, left, top, right, bottom);
  }
  // Dereferences without a check, so a record must already exist, normally from an earlier
  // ChipSize call.
  CCamAPIDll::Exposure& Record() { return *TA::mainExposure(object); }
  CCamAPIDll object;
};

struct ChipCase {
  const char* name;
  bool progressive;
  int imagingMode;
  int binX, binY;
  int expectMode;
  int expectWidth, expectHeight;
  int expectResample;
};

// Sensor 752x290, model 36. An interlaced sensor doubles its height (290 to 580), and 2x2 binning
// halves both (376x290). Imaging mode 1 resolves to mode 2 when interlaced and to mode 1 when
// progressive. Fast gives mode 3 with resample 1. Out-of-range modes fall back to 0. Division
// truncates: 752/3 = 250 and 290/4 = 72.
TEST_F(GeometryTest, ChipSizeByModeAndScanType) {
  const ChipCase cases[] = {
      {"interlaced automatic 1x1", false, 0, 1, 1, 0, 752, 580, 0},
      {"interlaced automatic 2x2", false, 0, 2, 2, 0, 376, 290, 0},
      {"interlaced progressive mode is staggered", false, 1, 1, 1, 2, 752, 580, 0},
      {"interlaced fast", false, 2, 1, 1, 3, 752, 580, 1},
      {"interlaced interlaced", false, 3, 1, 1, 4, 752, 580, 0},
      {"interlaced, mode out of range is automatic", false, 7, 1, 1, 0, 752, 580, 0},
      {"interlaced, negative mode is automatic", false, -1, 1, 1, 0, 752, 580, 0},
      {"progressive automatic", true, 0, 1, 1, 0, 752, 290, 0},
      {"progressive progressive", true, 1, 1, 1, 1, 752, 290, 0},
      {"progressive fast", true, 2, 1, 1, 3, 752, 290, 1},
      {"progressive 4x4", true, 1, 4, 4, 1, 188, 72, 0},
      {"progressive 3x2 truncates", true, 1, 3, 2, 1, 250, 145, 0},
  };
  for (const ChipCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no record, so CCGetChipSize builds a fresh one and resolves the mode
    // again; a record that already exists would keep its old mode.
    delete TA::mainExposure(object);
    TA::mainExposure(object) = nullptr;
    Imager(752, 290, c.progressive, 36);
    TA::imagingMode(object) = c.imagingMode;
    int w = 0, h = 0;
    ChipSize(c.binX, c.binY, &w, &h);
    ASSERT_NE(TA::mainExposure(object), nullptr);
    EXPECT_EQ(Record().mode, c.expectMode);
    EXPECT_EQ(w, c.expectWidth);
    EXPECT_EQ(h, c.expectHeight);
    EXPECT_EQ(Record().resample, c.expectResample);
    EXPECT_EQ(Record().model, 36);
    EXPECT_EQ(Record().xBin, c.binX);
    EXPECT_EQ(Record().yBin, c.binY);
  }
}

// A progressive sensor is read whole in every mode, so its chip is the
// sensor: no mode doubles its height, the fast and interlaced ones included.
TEST_F(GeometryTest, ProgressiveSensorIsItsOwnSizeInEveryMode) {
  // Expected resolved mode for imaging modes 0 to 3, in that order.
  const int modeFor[] = {CCamAPIDll::Automatic, CCamAPIDll::Progressive, CCamAPIDll::Fast,
                         CCamAPIDll::Interlaced};
  for (int imagingMode = 0; imagingMode < 4; ++imagingMode) {
    SCOPED_TRACE(imagingMode);
    delete TA::mainExposure(object);
    TA::mainExposure(object) = nullptr;
    Imager(752, 580, true);
    TA::imagingMode(object) = imagingMode;
    int w = 0, h = 0;
    ChipSize(1, 1, &w, &h);
    EXPECT_EQ(Record().mode, modeFor[imagingMode]);
    EXPECT_EQ(w, 752);
    EXPECT_EQ(h, 580);
  }
}

// The guider parameters (752x582) are used and the imager's 1000x1000 is ignored: binning 2x1
// gives 376x582. The imaging mode 3 is overridden by mode 1 with vertical scale 1, and model 89 is
// recorded as 0. The second pass shows that a reused record gives the same result.
TEST_F(GeometryTest, AttachedGuideHeadIsAlwaysProgressive) {
  TA::attachedGuider(object) = 1;
  TA::progressive(object) = 0;
  TA::model(object) = 89;
  TA::imagingMode(object) = 3;
  SetParams(TA::guiderParams(object), 752, 582, 8);
  SetParams(TA::imagerParams(object), 1000, 1000);
  for (int call = 0; call < 2; ++call) {
    int w = 0, h = 0;
    ChipSize(2, 1, &w, &h);
    EXPECT_EQ(w, 376);
    EXPECT_EQ(h, 582);
    EXPECT_EQ(Record().mode, 1);
    EXPECT_EQ(TA::GetVertScaleFactor(object, Record()), 1);
    EXPECT_EQ(Record().resample, 0);
    EXPECT_EQ(Record().model, 0);
  }
}

// Mode 4 has a vertical scale of 2, so 2x2 binning of 752x290 gives 376 by (290*2)/2 = 290.
// Imaging mode 2 would have meant mode 3 with resample 1 in a fresh record; here it is ignored.
TEST_F(GeometryTest, ExistingRecordKeepsItsModeAndClearsReadFlags) {
  Imager(752, 290, false);
  TA::imagingMode(object) = 0;
  int w = 0, h = 0;
  ChipSize(1, 1, &w, &h);
  CCamAPIDll::Exposure* first = TA::mainExposure(object);
  Record().mode = 4;  // resolved by the start of an exposure that was never read
  TA::imagingMode(object) = 2;
  TA::readInProgress(object) = 1;
  TA::delayedReadPending(object) = 1;
  ChipSize(2, 2, &w, &h);
  EXPECT_EQ(TA::mainExposure(object), first) << "the record is reused";
  EXPECT_EQ(Record().mode, 4);
  EXPECT_EQ(Record().resample, 0);
  EXPECT_EQ(w, 376);
  EXPECT_EQ(h, 290);
  EXPECT_EQ(TA::readInProgress(object), 0);
  EXPECT_EQ(TA::delayedReadPending(object), 0);
}

// Bin factors the host never gets from the bin table: nothing faults; a
// factor below 1 gives an extent of 0; a factor above 255 keeps its low 8
// bits in the record but divides by its full value.
TEST_F(GeometryTest, OddBinFactorsDoNotFault) {
  // 640x480 progressive. A bin of -2 stores 0xFE, its low byte, and gives width 0. A bin of 257
  // stores 1, yet the width is 640/257 = 2. The extreme values INT_MIN and INT_MAX also give 0x0.
  Imager(640, 480, true);
  int w = -1, h = -1;
  ChipSize(0, 0, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(Record().xBin, 0);
  ChipSize(-2, 1, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(Record().xBin, 0xFE);
  ChipSize(INT_MIN, INT_MAX, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  ChipSize(257, 1, &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(Record().xBin, 1);
  TA::attachedGuider(object) = 1;
  ChipSize(0, 0, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

// Index 0 gives 2x1 only when the guider is attached and its width is exactly 752, and 1x1
// otherwise. Index 1 gives 2x2, index 2 gives 4x4, and any other index, including negative ones,
// gives 1x1. The call returns 0 every time.
TEST_F(GeometryTest, BinSizeFromIndex) {
  struct Case {
    int attached;
    unsigned guideWidth;
    int index;
    long binX, binY;
  } cases[] = {
      {1, 752, 0, 2, 1}, {1, 751, 0, 1, 1}, {0, 752, 0, 1, 1}, {1, 752, 1, 2, 2},
      {1, 752, 2, 4, 4}, {0, 0, 1, 2, 2},   {0, 0, 2, 4, 4},   {1, 752, 3, 1, 1},
      {0, 0, -1, 1, 1},  {1, 752, INT_MIN, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attached " << c.attached << " width " << c.guideWidth
                                    << " index " << c.index);
    TA::attachedGuider(object) = c.attached;
    SetParams(TA::guiderParams(object), c.guideWidth, 100);
    long bx = 0, by = 0;
    EXPECT_EQ(object.CCGetBinSizeFromIndex(CorvaneKTCamera, ImagingCCD, c.index, bx, by), 0);
    EXPECT_EQ(bx, c.binX);
    EXPECT_EQ(by, c.binY);
  }
}

// The box as passed to CCSetBinnedSubFrame, and the 16-bit x, y, width and height expected in the
// record.
struct SubCase {
  const char* name;
  bool progressive;
  int imagingMode;
  int model;
  int left, top, right, bottom;
  uint16_t x, y, width, height;
};

// Worked values: an interlaced staggered top of 101 becomes 101/2 = 50, while the height 301-101 =
// 200 is not halved. A left of 65541 wraps to 5, and its width 3-65541 wraps to 65534. A top of -3
// halves to -1 and is stored as 0xFFFF. A reversed width 90-100 = -10 is stored as 65526. Model 89
// drops an odd last line: 481 becomes 480.
TEST_F(GeometryTest, SubFrameFields) {
  const SubCase cases[] = {
      {"progressive", true, 1, 16, 10, 20, 110, 70, 10, 20, 100, 50},
      {"interlaced staggered halves top only", false, 1, 36, 0, 101, 100, 301, 0, 50, 100, 200},
      {"interlaced fast", false, 2, 36, 0, 101, 100, 301, 0, 50, 100, 200},
      {"interlaced interlaced", false, 3, 36, 0, 101, 100, 301, 0, 50, 100, 200},
      {"model 89 loses an odd last line", true, 1, 89, 0, 0, 10, 481, 0, 0, 10, 480},
      {"model 89 keeps an even height", true, 1, 89, 0, 0, 10, 480, 0, 0, 10, 480},
      {"16-bit wrap of the extents", true, 1, 16, 65536 + 5, 0, 3, 70000, 5, 0, 65534, 4464},
      {"negative top truncates toward zero", false, 1, 36, 0, -3, 10, 1, 0, 0xFFFF, 10, 4},
      {"reversed box wraps", true, 1, 16, 100, 50, 90, 40, 100, 50, 65526, 65526},
  };
  for (const SubCase& c : cases) {
    SCOPED_TRACE(c.name);
    delete TA::mainExposure(object);
    TA::mainExposure(object) = nullptr;
    Imager(1000, 500, c.progressive, c.model);
    TA::imagingMode(object) = c.imagingMode;
    int w = 0, h = 0;
    // Makes the record; without one SubFrame changes nothing.
    ChipSize(1, 1, &w, &h);
    EXPECT_EQ(SubFrame(c.left, c.top, c.right, c.bottom), 0);
    EXPECT_EQ(Record().x, c.x);
    EXPECT_EQ(Record().y, c.y);
    EXPECT_EQ(Record().width, c.width);
    EXPECT_EQ(Record().height, c.height);
  }
}

// The estimate is the subframe's byte count times msPerByte, truncated. Interlaced rows are halved
// first: 10 rows become 5, 5 x 100 pixels x 1 byte = 500, and 500 x 0.5 = 250. For 255 bits, 31
// bytes per pixel over 65535x65535 pixels is about 1.33e11 bytes, and 1.33e11 x 1e-9 gives 133. An
// overflowing product is clamped to 0xFFFFFFFF.
TEST_F(GeometryTest, ReadTimeEstimateIsTruncated) {
  struct Case {
    bool progressive;
    int imagingMode;
    unsigned bits;
    int width, height;
    double msPerByte;
    uint32_t expect;
  } cases[] = {
      {true, 1, 16, 500, 1, 0.0015, 1},      // 1000 bytes * 0.0015 = 1.5
      {true, 1, 16, 500, 1, 0.0019, 1},      // 1.9, not rounded
      {false, 1, 16, 100, 11, 0.01, 10},     // (11 / 2) * 2 * 100 = 1000 bytes
      {false, 1, 8, 100, 10, 0.5, 250},      // one byte per pixel
      {true, 1, 16, 100, 100, 0.0, 0},       // not measured
      {true, 1, 16, 65535, 65535, 1e9, 0xFFFFFFFFu},  // does not fit: the largest value
      {true, 1, 255, 65535, 65535, 1e-9, 133},       // the byte count needs 64 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " rate " << c.msPerByte);
    delete TA::mainExposure(object);
    TA::mainExposure(object) = nullptr;
    Imager(1000, 500, c.progressive);
    // Replaces the parameters Imager set, so the bits per pixel are this case's own.
    SetParams(TA::imagerParams(object), 1000, 500, c.bits);
    TA::imagingMode(object) = c.imagingMode;
    TA::msPerByte(object) = c.msPerByte;
    int w = 0, h = 0;
    ChipSize(1, 1, &w, &h);
    SubFrame(0, 0, c.width, c.height);
    EXPECT_EQ(TA::subframeReadMs(object), c.expect);
  }
}

// With no record the call still returns 0, creates no record, and leaves the earlier estimate of
// 77 in place.
TEST_F(GeometryTest, SubFrameWithoutRecordIsANoOp) {
  TA::subframeReadMs(object) = 77;
  EXPECT_EQ(SubFrame(0, 0, 100, 100), 0);
  EXPECT_EQ(TA::mainExposure(object), nullptr);
  EXPECT_EQ(TA::subframeReadMs(object), 77u);
}

// A progressive sensor always scales by 1. An interlaced one scales by 1 only in mode 1 and by 2
// in modes 0, 2, 3 and 4.
TEST_F(GeometryTest, VertScaleFactor) {
  CCamAPIDll::Exposure e;
  for (int mode = 0; mode <= 4; ++mode) {
    e.mode = mode;
    TA::progressive(object) = 1;
    EXPECT_EQ(TA::GetVertScaleFactor(object, e), 1);
    TA::progressive(object) = 0;
    EXPECT_EQ(TA::GetVertScaleFactor(object, e), mode == 1 ? 1 : 2);
  }
}

// The setter stores the pointer as given, nullptr included, and the getter returns it unchanged.
TEST_F(GeometryTest, MainExposureAccessors) {
  CCamAPIDll::Exposure a, b;
  object.SetMainExposure(&a);
  EXPECT_EQ(object.GetMainExposure(), &a);
  object.SetMainExposure(&b);
  EXPECT_EQ(object.GetMainExposure(), &b);
  object.SetMainExposure(nullptr);
  EXPECT_EQ(object.GetMainExposure(), nullptr);
}

}  // namespace
