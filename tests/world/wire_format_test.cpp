// The simulated camera's wire format on its own: setup blocks, the command
// table's layouts, and read-request messages byte by byte.
#include <gtest/gtest.h>

#include <vector>

#include "wire_format.h"

using cvsim::ReadRequest;
using cvsim::SetupBlock;
using Bytes = std::vector<uint8_t>;

// A setup block has a type byte, a request byte, a little-endian 16-bit value, index and indexHigh
// bytes, and a little-endian 16-bit length field. Parse needs all 8 bytes, so 7 or 0 bytes fail.
TEST(WireFormatTest, SetupBlockFieldsAndShortWrites) {
  const Bytes b = {0xC0, 30, 0xDC, 0x0A, 0x01, 0x02, 0x11, 0x22};
  SetupBlock s;
  ASSERT_TRUE(SetupBlock::Parse(b.data(), b.size(), &s));
  EXPECT_EQ(s.type, 0xC0);
  EXPECT_EQ(s.request, 30);
  EXPECT_EQ(s.value, 0x0ADC);
  EXPECT_EQ(s.index, 0x01);
  EXPECT_EQ(s.indexHigh, 0x02);
  EXPECT_EQ(s.lengthField, 0x2211);
  EXPECT_FALSE(SetupBlock::Parse(b.data(), 7, &s));
  EXPECT_FALSE(SetupBlock::Parse(b.data(), 0, &s));
}

// WellFormed judges the setup block together with the write's total size. Reset and relays use
// type 0x00, vendor writes 0x40 and queries 0xC0. The parameters command needs a non-zero length
// field. Set timer's length field of 4 must be followed by exactly 4 payload bytes (12 bytes in
// total), and wipe takes none.
TEST(WireFormatTest, CommandTableLayouts) {
  struct Case {
    const char* what;
    Bytes write;
    bool wellFormed;
  } cases[] = {
      {"wipe", {0x40, 1, 0, 0, 0, 0, 0, 0}, true},
      {"reset", {0x00, 6, 0, 0, 0, 0, 0, 0}, true},
      {"relays", {0x00, 9, 0x08, 0, 0, 0, 0, 0}, true},
      {"parameters", {0x40, 8, 0, 0, 1, 0, 17, 0}, true},
      {"model", {0xC0, 14, 0, 0, 0, 0, 2, 0}, true},
      {"get timer", {0xC0, 5, 0, 0, 0, 0, 0, 0}, true},
      {"cooler", {0xC0, 30, 0xDC, 0x0A, 1, 1, 0, 0}, true},
      {"shutter", {0xC0, 32, 0, 0x40, 0, 0, 0, 0}, true},
      {"firmware", {0xC0, 255, 0, 0, 0, 0, 0, 0}, true},
      {"set timer", {0x40, 4, 0, 0, 0, 0, 4, 0, 200, 0, 0, 0}, true},
      {"parameters, length field 0", {0x40, 8, 0, 0, 1, 0, 0, 0}, false},
      {"reset as a vendor request", {0x40, 6, 0, 0, 0, 0, 0, 0}, false},
      {"model as an out request", {0x40, 14, 0, 0, 0, 0, 2, 0}, false},
      {"set timer without its payload", {0x40, 4, 0, 0, 0, 0, 4, 0}, false},
      {"set timer with a byte too many", {0x40, 4, 0, 0, 0, 0, 4, 0, 1, 0, 0, 0, 0}, false},
      {"wipe with a payload", {0x40, 1, 0, 0, 0, 0, 0, 0, 0}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupBlock s;
    // Every write here parses as a setup block, so the verdict comes from WellFormed alone.
    ASSERT_TRUE(SetupBlock::Parse(c.write.data(), c.write.size(), &s));
    EXPECT_EQ(cvsim::WellFormed(s, c.write.size()), c.wellFormed);
  }
  ReadRequest r;
  r.widthField = 4;
  r.heightField = 2;
  // Encoded read requests, both immediate and delayed, are well formed at their full size but not
  // one byte short.
  for (bool delayed : {false, true}) {
    r.delayed = delayed;
    Bytes m = r.Encode();
    SetupBlock s;
    ASSERT_TRUE(SetupBlock::Parse(m.data(), m.size(), &s));
    EXPECT_TRUE(cvsim::WellFormed(s, m.size())) << delayed;
    EXPECT_FALSE(cvsim::WellFormed(s, m.size() - 1)) << delayed;
  }
}

// A read now is 0x40, request 3, value = field, index = sensor, and length field 10. It is
// followed by x, y, width and height as little-endian 16-bit values and one byte each for xBin and
// yBin, 18 bytes in all. A delayed read uses request 2 and length 14, and appends delayMs as a
// little-endian 32-bit value, 22 bytes in all.
TEST(WireFormatTest, ReadRequestMessagesByteByByte) {
  ReadRequest now;
  now.field = 2;
  now.sensor = 1;
  now.x = 0x0102;
  now.y = 0x0304;
  now.widthField = 0x0506;
  now.heightField = 0x0708;
  now.xBin = 3;
  now.yBin = 4;
  ReadRequest later = now;
  later.delayed = true;
  later.delayMs = 0x0A0B0C0D;
  struct Case {
    const char* what;
    ReadRequest request;
    Bytes message;
  } cases[] = {
      {"read now", now, {0x40, 3, 2, 0, 1, 0, 10, 0, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08,
                         0x07, 3, 4}},
      {"delayed read", later, {0x40, 2, 2, 0, 1, 0, 14, 0, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05,
                               0x08, 0x07, 3, 4, 0x0D, 0x0C, 0x0B, 0x0A}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.request.Encode(), c.message);
    ReadRequest back;
    // Parsing and re-encoding gives back the same bytes, and the delay flag and delay survive the
    // round trip.
    ASSERT_TRUE(ReadRequest::Parse(c.message.data(), c.message.size(), &back));
    EXPECT_EQ(back.Encode(), c.message);
    EXPECT_EQ(back.delayed, c.request.delayed);
    EXPECT_EQ(back.delayMs, c.request.delayMs);
    // Without its whole payload it is not a read request.
    EXPECT_FALSE(ReadRequest::Parse(c.message.data(), c.message.size() - 1, &back));
  }
  // A model query (type 0xC0, request 14) parses as a setup block but not as a read request.
  const Bytes model = {0xC0, 14, 0, 0, 0, 0, 2, 0};
  ReadRequest r;
  EXPECT_FALSE(ReadRequest::Parse(model.data(), model.size(), &r));
}

TEST(WireFormatTest, SamplesAreLittleEndianOrTheHighByte) {
  Bytes two(4, 0), one(2, 0);
  // With 2 bytes per sample, sample 1 goes to offsets 2 and 3, low byte first. With 1 byte per
  // sample, only the high byte is stored, at offset 1.
  cvsim::PutSample(two, 1, 2, 0xABCD);
  cvsim::PutSample(one, 1, 1, 0xABCD);
  EXPECT_EQ(two, (Bytes{0, 0, 0xCD, 0xAB}));
  EXPECT_EQ(one, (Bytes{0, 0xAB}));
  EXPECT_EQ(cvsim::Le32Bytes(0x01020304), (Bytes{4, 3, 2, 1}));
}
