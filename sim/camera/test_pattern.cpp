/*
 * Builds the test-pattern delivery. For each non-empty sample of the request's layout, it writes a
 * value computed only from the field, binned row and column. Guide values are shifted into the
 * high byte, because PutSample keeps only the high byte of a one-byte sample.
 */
#include "test_pattern.h"

#include "delivery_layout.h"

namespace cvsim {

uint16_t PatternSample(int field, int row, int column) {
  // For example, field 2, row 9, column 5 gives 5 | (1 << 12) | 0x8000 = 0x9005.
  return static_cast<uint16_t>((column & 0x0FFF) | ((row & 7) << 12) | (field == 2 ? 0x8000 : 0));
}

uint8_t GuidePatternByte(int row, int column) {
  return static_cast<uint8_t>(((row & 15) << 4) | (column & 15));
}

std::vector<uint8_t> PatternDelivery(const SensorSpec& spec, const ReadRequest& request) {
  const Delivery d = DeliveryOf(spec, request);
  if (d.bytes() > kMaxRequestBytes) return {};
  std::vector<uint8_t> out(static_cast<size_t>(d.bytes()), 0);
  const bool guide = request.sensor == 1;
  const auto layout = LayoutFor(spec, request);
  ForEachSample(*layout, [&](size_t i, const SampleSite& s) {
    if (s.empty) return;
    const uint16_t v = guide ? static_cast<uint16_t>(GuidePatternByte(s.row, s.column) << 8)
                             : PatternSample(s.patternField, s.row, s.column);
    PutSample(out, i, d.bytesPerSample, v);
  });
  return out;
}

}  // namespace cvsim
