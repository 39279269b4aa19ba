// The test pattern on its own: what each sample encodes, for each field
// selector and for the guide head, and requests the camera cannot buffer.
#include <gtest/gtest.h>

#include <vector>

#include "read_request_maker.h"
#include "sensor_description.h"
#include "test_pattern.h"

using cvsim::ReadRequest;
using Bytes = std::vector<uint8_t>;

namespace {

using cvtest::Req;

uint16_t Sample(const Bytes& b, size_t i) {
  return static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8));
}

}  // namespace

TEST(TestPatternTest, PatternEncodesFieldRowAndColumn) {
  EXPECT_EQ(cvsim::PatternSample(0, 0, 3031), 3031);
  EXPECT_EQ(cvsim::PatternSample(1, 10, 5), 5 | (2 << 12));
  EXPECT_EQ(cvsim::PatternSample(2, 11, 5), 5 | (3 << 12) | 0x8000);
  EXPECT_EQ(cvsim::GuidePatternByte(0x12, 0x34), 0x24);

  // Interlaced, 752 x 290 per field, with a guide head.
  const cvsim::SensorSpec& s = *cvsim::FindSensor("0A12");
  struct Case {
    const char* what;
    ReadRequest r;
    int lines, perLine;
    int (*row)(int i);
    int field;
  } cases[] = {
      {"field 1", Req(1, 4, 10, 6, 3), 3, 6, [](int i) { return 2 * (10 + i); }, 1},
      {"field 2", Req(2, 4, 10, 6, 3), 3, 6, [](int i) { return 2 * (10 + i) + 1; }, 2},
      {"both", Req(3, 4, 10, 6, 3), 3, 6, [](int i) { return 2 * (10 + i); }, 0},
      {"field 2 binned", Req(2, 4, 10, 8, 4, 2, 2), 2, 4, [](int i) { return 2 * (5 + i) + 1; }, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes d = cvsim::PatternDelivery(s, c.r);
    ASSERT_EQ(d.size(), size_t(2 * c.lines * c.perLine));
    for (int i = 0; i < c.lines; ++i)
      for (int j = 0; j < c.perLine; ++j)
        EXPECT_EQ(Sample(d, size_t(i) * c.perLine + j),
                  cvsim::PatternSample(c.field, c.row(i), c.r.x / c.r.xBin + j));
  }
  // The guide head: one byte per sample.
  Bytes g = cvsim::PatternDelivery(s, Req(3, 0, 7, 752, 2, 2, 1, 1));
  ASSERT_EQ(g.size(), 376u * 2u);
  EXPECT_EQ(g[0], cvsim::GuidePatternByte(7, 0));
  EXPECT_EQ(g[376 + 9], cvsim::GuidePatternByte(8, 9));
}

TEST(TestPatternTest, NothingForARequestPastTheCameraBuffer) {
  const cvsim::SensorSpec& s = *cvsim::FindSensor("0A21");
  EXPECT_TRUE(cvsim::PatternDelivery(s, Req(3, 0, 0, 65535, 65535)).empty());  // 8 GB
}
