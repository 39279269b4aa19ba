// The delivery layouts on their own, on sensors a few pixels wide: which
// frame pixels each delivered sample sums and which position the test
// pattern gives it; whole frames cover every pixel once; and the plug-in's
// reorderings of models 89 and 90, restated plainly, give back the frame.
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "delivery_layout.h"
#include "read_request_maker.h"
#include "test_pattern.h"

using cvsim::LayoutShape;
using cvsim::ReadRequest;
using cvsim::SampleSite;
using cvsim::SensorSpec;
using Bytes = std::vector<uint8_t>;

namespace {

// A sensor of the given model and size with a fixed product key, fixed capabilities and a 4 x 2
// guide head, so each case varies only what it names.
SensorSpec Tiny(int model, uint16_t width, uint16_t height, bool interlaced) {
  SensorSpec s;
  s.productKey = "0000";
  s.model = model;
  s.width = width;
  s.height = height;
  s.interlaced = interlaced;
  s.capabilities = 0x08;
  s.guideWidth = 4;
  s.guideHeight = 2;
  return s;
}

using cvtest::Req;

using Pixel = std::tuple<int, int, int>;  // field index, frame row, column

// Lists, in footprint order, the (field index, frame row, column) of each pixel the sample sums,
// starting from the sample's pixel row and column; an empty sample gives an empty list.
std::vector<Pixel> PixelsOf(const cvsim::DeliveryLayout& layout, const SampleSite& s) {
  std::vector<Pixel> out;
  if (!s.empty)
    layout.footprint().forEachPixel(s.pixelRow, s.pixelColumn,
                                    [&](int f, int r, int c) { out.emplace_back(f, r, c); });
  return out;
}

// Delivered samples are 16-bit little-endian: bytes 0x34 and 0x12 at 2i and 2i + 1 read as 0x1234.
uint16_t Sample(const Bytes& b, size_t i) {
  return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

const SensorSpec kProgressive = Tiny(5, 6, 4, false);
const SensorSpec kInterlaced = Tiny(69, 6, 2, true);  // two lines per field, frame of 4
const SensorSpec kModel89 = Tiny(89, 4, 4, false);
const SensorSpec kModel90 = Tiny(90, 8, 4, true);     // frame 8 x 8

}  // namespace

// ShapeOf must pick the shape, and the layout must hold samplesPerLine times lines samples, as
// DeliveryOf reports. The requests with three trailing arguments, named guide head in the cases,
// stay progressive even on interlaced cameras and on model 90.
TEST(DeliveryLayoutTest, ShapeOfEachCameraAndRequest) {
  struct Case {
    const char* what;
    const SensorSpec& spec;
    ReadRequest r;
    LayoutShape shape;
  } cases[] = {
      {"progressive, any selector", kProgressive, Req(1, 0, 0, 2, 2), LayoutShape::Progressive},
      {"interlaced field 1", kInterlaced, Req(1, 0, 0, 2, 2), LayoutShape::OneField},
      {"interlaced field 2", kInterlaced, Req(2, 0, 0, 2, 2), LayoutShape::OneField},
      {"interlaced both", kInterlaced, Req(3, 0, 0, 2, 2), LayoutShape::BothFields},
      {"guide head of an interlaced camera", kInterlaced, Req(1, 0, 0, 2, 2, 1, 1, 1),
       LayoutShape::Progressive},
      {"model 89", kModel89, Req(3, 0, 0, 2, 2), LayoutShape::Model89LinePairs},
      {"model 90 field 2", kModel90, Req(2, 0, 0, 2, 2), LayoutShape::Model90FoldedColumns},
      {"guide head of model 90", kModel90, Req(2, 0, 0, 2, 2, 1, 1, 1), LayoutShape::Progressive},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(cvsim::ShapeOf(c.spec, c.r), c.shape);
    const auto d = cvsim::DeliveryOf(c.spec, c.r);
    EXPECT_EQ(cvsim::LayoutFor(c.spec, c.r)->samples(), size_t(d.samplesPerLine) * d.lines);
  }
}

TEST(DeliveryLayoutTest, SamplesOfEachShapeOnATinySensor) {
  struct Expected {
    int patternField, row, column;
    std::vector<Pixel> pixels;
  };
  struct Case {
    const char* what;
    const SensorSpec& spec;
    ReadRequest r;
    std::vector<Expected> samples;
  } cases[] = {
      {"progressive, offset", kProgressive, Req(3, 2, 1, 2, 1),
       {{0, 1, 2, {{0, 1, 2}}}, {0, 1, 3, {{0, 1, 3}}}}},
      {"progressive, 2 x 2 bins", kProgressive, Req(3, 2, 0, 4, 2, 2, 2),
       {{0, 0, 1, {{0, 0, 2}, {0, 0, 3}, {0, 1, 2}, {0, 1, 3}}},
        {0, 0, 2, {{0, 0, 4}, {0, 0, 5}, {0, 1, 4}, {0, 1, 5}}}}},
      {"field 2, line 1", kInterlaced, Req(2, 1, 1, 2, 1),
       {{2, 3, 1, {{1, 3, 1}}}, {2, 3, 2, {{1, 3, 2}}}}},
      {"field 1, two lines binned", kInterlaced, Req(1, 0, 0, 1, 2, 1, 2),
       {{1, 0, 0, {{0, 0, 0}, {0, 2, 0}}}}},
      {"both fields, two lines binned", kInterlaced, Req(3, 4, 0, 1, 2, 1, 2),
       {{0, 0, 4, {{0, 0, 4}, {1, 1, 4}, {0, 2, 4}, {1, 3, 4}}}}},
      {"model 89, one line pair", kModel89, Req(3, 2, 1, 4, 1),
       {{0, 2, 1, {{0, 2, 1}}}, {0, 3, 1, {{0, 3, 1}}}, {0, 2, 2, {{0, 2, 2}}},
        {0, 3, 2, {{0, 3, 2}}}}},
      {"model 89, 2 x 2 bins", kModel89, Req(3, 0, 0, 4, 2, 2, 2),
       {{0, 0, 0, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}},
        {0, 1, 0, {{0, 2, 0}, {0, 2, 1}, {0, 3, 0}, {0, 3, 1}}}}},
      // Four columns by four rows; field 2 holds the odd columns, folded in
      // rows 0, 3, 2, 1 per column.
      {"model 90 field 2", kModel90, Req(2, 4, 0, 8, 1),
       {{2, 0, 5, {{1, 0, 5}}}, {2, 3, 5, {{1, 3, 5}}}, {2, 2, 5, {{1, 2, 5}}},
        {2, 1, 5, {{1, 1, 5}}}, {2, 0, 7, {{1, 0, 7}}}, {2, 3, 7, {{1, 3, 7}}},
        {2, 2, 7, {{1, 2, 7}}}, {2, 1, 7, {{1, 1, 7}}}}},
      {"model 90 both fields", kModel90, Req(3, 0, 0, 8, 1),
       {{0, 0, 0, {{0, 0, 0}, {1, 0, 1}}}, {0, 3, 0, {{0, 3, 0}, {1, 3, 1}}},
        {0, 2, 0, {{0, 2, 0}, {1, 2, 1}}}, {0, 1, 0, {{0, 1, 0}, {1, 1, 1}}},
        {0, 0, 2, {{0, 0, 2}, {1, 0, 3}}}, {0, 3, 2, {{0, 3, 2}, {1, 3, 3}}},
        {0, 2, 2, {{0, 2, 2}, {1, 2, 3}}}, {0, 1, 2, {{0, 1, 2}, {1, 1, 3}}}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto layout = cvsim::LayoutFor(c.spec, c.r);
    // Asserted first so the loop below cannot index past either the layout or the expectations.
    ASSERT_EQ(layout->samples(), c.samples.size());
    for (size_t i = 0; i < c.samples.size(); ++i) {
      SCOPED_TRACE(i);
      const SampleSite s = layout->site(i);
      const Expected& e = c.samples[i];
      EXPECT_FALSE(s.empty);
      EXPECT_EQ(std::make_tuple(s.patternField, s.row, s.column),
                std::make_tuple(e.patternField, e.row, e.column));
      EXPECT_EQ(PixelsOf(*layout, s), e.pixels);
    }
  }
}

// Whole frames as the plug-in asks for them, at bins 1 and 2: every pixel
// the read covers is summed by exactly one sample, in the field it lies in.
TEST(DeliveryLayoutTest, WholeFramesCoverEachPixelOnce) {
  // widthField and heightField are the request size as the plug-in sends it, not the frame size.
  // Model 89 is asked for 8 x 2 for its 4 x 4 frame, and model 90 for 16 x 2 for its 8 x 8 frame.
  struct Case {
    const char* what;
    const SensorSpec& spec;
    uint8_t field;
    uint16_t widthField, heightField;
    // Which pixels (row, column) the read covers, and their field index.
    bool (*covered)(int row, int column);
    int (*fieldOf)(int row, int column);
  } cases[] = {
      {"progressive", kProgressive, 3, 6, 4, [](int, int) { return true; },
       [](int, int) { return 0; }},
      {"field 1", kInterlaced, 1, 6, 2, [](int r, int) { return r % 2 == 0; },
       [](int, int) { return 0; }},
      {"field 2", kInterlaced, 2, 6, 2, [](int r, int) { return r % 2 == 1; },
       [](int, int) { return 1; }},
      {"both fields", kInterlaced, 3, 6, 2, [](int, int) { return true; },
       [](int r, int) { return r % 2; }},
      {"model 89", kModel89, 3, 8, 2, [](int, int) { return true; }, [](int, int) { return 0; }},
      {"model 90 field 1", kModel90, 1, 16, 2, [](int, int c) { return c % 2 == 0; },
       [](int, int) { return 0; }},
      {"model 90 field 2", kModel90, 2, 16, 2, [](int, int c) { return c % 2 == 1; },
       [](int, int) { return 1; }},
      {"model 90 both", kModel90, 3, 16, 2, [](int, int) { return true; },
       [](int, int c) { return c % 2; }},
  };
  for (auto& c : cases)
    for (uint8_t bin : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.what << ", bin " << int(bin));
      const auto layout = cvsim::LayoutFor(c.spec, Req(c.field, 0, 0, c.widthField, c.heightField,
                                                       bin, bin));
      // Keyed by (row, column) alone, so a pixel summed once in each field would count 2 and fail.
      std::map<std::pair<int, int>, int> count;
      for (size_t i = 0; i < layout->samples(); ++i) {
        const SampleSite s = layout->site(i);
        ASSERT_FALSE(s.empty) << i;
        for (auto& [f, r, col] : PixelsOf(*layout, s)) {
          ++count[{r, col}];
          EXPECT_EQ(f, c.fieldOf(r, col)) << r << "," << col;
        }
      }
      // The sweep runs over the whole frame, so pixels the read leaves out must show 0; for field
      // 1 of the interlaced sensor, rows 1 and 3 of its four must stay at zero.
      for (int r = 0; r < cvsim::FrameHeight(c.spec); ++r)
        for (int col = 0; col < c.spec.width; ++col)
          EXPECT_EQ(count[std::make_pair(r, col)], c.covered(r, col) ? 1 : 0) << r << "," << col;
    }
}

// Progressive sensors and guide-head reads report field index 0 even with selector 2, while model
// 90 field 2 reports only index 1.
TEST(DeliveryLayoutTest, FieldsEachRequestStartsAfresh) {
  struct Case {
    const char* what;
    const SensorSpec& spec;
    ReadRequest r;
    bool f0, f1;
  } cases[] = {
      {"progressive", kProgressive, Req(2, 0, 0, 1, 1), true, false},
      {"field 1", kInterlaced, Req(1, 0, 0, 1, 1), true, false},
      {"field 2", kInterlaced, Req(2, 0, 0, 1, 1), false, true},
      {"both", kInterlaced, Req(3, 0, 0, 1, 1), true, true},
      {"guide head", kInterlaced, Req(2, 0, 0, 1, 1, 1, 1, 1), true, false},
      {"model 90 field 2", kModel90, Req(2, 0, 0, 1, 1), false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool f0 = false, f1 = false;
    cvsim::FieldsRead(c.spec, c.r, &f0, &f1);
    EXPECT_EQ(f0, c.f0);
    EXPECT_EQ(f1, c.f1);
  }
}

// The plug-in's reorderings, restated plainly: delivered line m of model 89
// holds frame rows 2m and 2m + 1 alternating.
static std::vector<uint16_t> R31(const Bytes& src, int w, int h) {
  std::vector<uint16_t> dst(size_t(w) * h);
  for (int m = 0; 2 * m + 1 < h; ++m)
    for (int k = 0; k < w; ++k) {
      dst[size_t(2 * m) * w + k] = Sample(src, size_t(m) * 2 * w + 2 * k);
      dst[size_t(2 * m + 1) * w + k] = Sample(src, size_t(m) * 2 * w + 2 * k + 1);
    }
  return dst;
}

static std::vector<uint16_t> R32(const Bytes& f1, const Bytes& f2, int W, int H) {
  // Built column by column, then transposed to row order at the end.
  std::vector<uint16_t> work(size_t(W) * H, 0);  // column-major
  // P is the sample count of one field: W / 2 columns of H rows each.
  const long P = long(W / 2) * H;
  // Field 0 fills the even columns, field 1 the odd ones.
  for (int field = 0; field < 2; ++field) {
    const Bytes& src = field == 0 ? f1 : f2;
    long taken = 0;
    // Each pass over k takes four samples from every column of the field and places them in rows
    // 4k, H - 1 - 4k, 4k + 2 and H - 3 - 4k. Passes repeat until P samples are taken. For W = H =
    // 8, P = 32, and two passes fill rows 0, 7, 2, 5 and then 4, 3, 6, 1.
    for (int k = 0; taken < P; ++k)
      for (int c = field; field == 0 ? c < W - 1 : c < W; c += 2) {
        const int rows[4] = {4 * k, H - 1 - 4 * k, 4 * k + 2, H - 3 - 4 * k};
        for (int q = 0; q < 4; ++q) work[size_t(c) * H + rows[q]] = Sample(src, taken++);
      }
  }
  std::vector<uint16_t> dst(size_t(W) * H);
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) dst[size_t(r) * W + c] = work[size_t(c) * H + r];
  return dst;
}

TEST(DeliveryLayoutTest, Model89LinePairsInvertToTheFrame) {
  const SensorSpec& spec = *cvsim::FindSensor("0C52");
  // Subframe x 10, y 20 (binned), 100 x 40, bins 1 and 2, as the plug-in asks.
  for (int bin : {1, 2}) {
    SCOPED_TRACE(bin);
    const int x = 10, y = 20, w = 100, hgt = 40;
    // The plug-in's request for model 89: x and width are doubled and multiplied by bin, y and
    // height halved and multiplied by bin. At bin 2 this is Req(3, 40, 20, 400, 40, 2, 2), yet the
    // delivery must still be 100 x 40 samples.
    ReadRequest r = Req(3, uint16_t(x * bin * 2), uint16_t(bin * (y / 2)), uint16_t(w * bin * 2),
                        uint16_t(bin * (hgt / 2)), uint8_t(bin), uint8_t(bin));
    Bytes d = cvsim::PatternDelivery(spec, r);
    ASSERT_EQ(d.size(), size_t(2) * w * hgt);
    auto frame = R31(d, w, hgt);
    // After reordering, each pixel must equal the pattern at field 0, offset by the subframe
    // origin, whatever the bin.
    for (int rr = 0; rr < hgt; ++rr)
      for (int c = 0; c < w; ++c)
        ASSERT_EQ(frame[size_t(rr) * w + c], cvsim::PatternSample(0, y + rr, x + c))
            << rr << "," << c;
  }
}

TEST(DeliveryLayoutTest, Model90FoldedFieldsInvertToTheFrame) {
  const SensorSpec& spec = *cvsim::FindSensor("0C53");
  // Whole frame 1000 x 600 at bins 1: width field 300 x 4, height field 250.
  struct Case {
    int x, y, w, hgt;
  } cases[] = {{0, 0, 1000, 600}, {20, 8, 40, 24}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.w);
    const uint16_t H = uint16_t(c.hgt / 2), W = uint16_t(c.w);
    Bytes f[2];
    for (int field = 1; field <= 2; ++field) {
      // Each field is asked for with y halved, width H x 4 and height W / 4. For the 40 x 24 case
      // at (20, 8) that is Req(field, 20, 4, 48, 10), and each delivery must hold W x H samples.
      ReadRequest r = Req(uint8_t(field), uint16_t(c.x), uint16_t(c.y / 2), uint16_t(H * 4),
                          uint16_t(W / 4));
      f[field - 1] = cvsim::PatternDelivery(spec, r);
      ASSERT_EQ(f[field - 1].size(), size_t(W) * H * 2);
    }
    auto frame = R32(f[0], f[1], c.w, c.hgt);
    // Even columns come from pattern field 1 and odd ones from field 2, as (col & 1) + 1 gives.
    for (int rr = 0; rr < c.hgt; ++rr)
      for (int col = 0; col < c.w; ++col)
        ASSERT_EQ(frame[size_t(rr) * c.w + col],
                  cvsim::PatternSample((col & 1) + 1, c.y + rr, c.x + col))
            << rr << "," << col;
  }
}
