/*
 * Decodes and encodes the camera's command messages. SetupBlock::Parse splits the first eight
 * bytes into fields without judging them. WellFormed then checks the type, the length field and
 * the total write size against a fixed table of requests. ReadRequest::Parse and Encode use the
 * same layout for requests 2 and 3, which differ only in request 2's trailing four-byte delay.
 */
#include "wire_format.h"

namespace cvsim {

namespace {

// The request type and length field of each command of the table.
uint8_t ExpectedType(uint8_t request) {
  // Requests 6 and 9 expect host-to-device, requests 1–4 and 8 vendor-out, and every other
  // request, listed or not, vendor-in.
  switch (request) {
    case 6: case 9: return 0x00;
    case 1: case 2: case 3: case 4: case 8: return 0x40;
    default: return 0xC0;
  }
}
uint16_t ExpectedLength(uint8_t request) {
  // Requests not listed here must carry a zero length field.
  switch (request) {
    case 2: return 14;
    case 3: return 10;
    case 4: return 4;
    case 8: return 17;
    case 14: return 2;
    default: return 0;
  }
}

}  // namespace

std::vector<uint8_t> Le32Bytes(uint32_t x) {
  return {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
          static_cast<uint8_t>(x >> 24)};
}

bool SetupBlock::Parse(const uint8_t* b, size_t length, SetupBlock* out) {
  if (length < 8) return false;
  out->type = b[0];
  out->request = b[1];
  out->value = Le16(b + 2);
  out->index = b[4];
  out->indexHigh = b[5];
  out->lengthField = Le16(b + 6);
  return true;
}

bool WellFormed(const SetupBlock& block, size_t length) {
  // Only requests 2, 3 and 4 carry a payload in the write, and for them the write must be exactly
  // 8 plus the length field. For example, request 3 with length 10 must be an 18-byte write.
  const bool hasPayload = block.request == 2 || block.request == 3 || block.request == 4;
  return block.type == ExpectedType(block.request) &&
         block.lengthField == ExpectedLength(block.request) &&
         length == (hasPayload ? 8u + block.lengthField : 8u);
}

bool ReadRequest::Parse(const uint8_t* b, size_t length, ReadRequest* out) {
  // Only the request byte is checked here; the type and length field are left to WellFormed.
  if (length < 8 || (b[1] != 2 && b[1] != 3)) return false;
  const bool delayed = b[1] == 2;
  const size_t need = delayed ? 22 : 18;
  if (length < need) return false;
  ReadRequest r;
  r.delayed = delayed;
  r.field = b[2];
  r.sensor = b[4];
  r.x = Le16(b + 8);
  r.y = Le16(b + 10);
  r.widthField = Le16(b + 12);
  r.heightField = Le16(b + 14);
  r.xBin = b[16];
  r.yBin = b[17];
  // The delay is the little-endian 32-bit word at offset 18, present only in the 22-byte form.
  r.delayMs = delayed ? Le32(b + 18) : 0;
  *out = r;
  return true;
}

std::vector<uint8_t> ReadRequest::Encode() const {
  std::vector<uint8_t> m(delayed ? 22 : 18, 0);
  m[0] = 0x40;
  m[1] = delayed ? 2 : 3;
  m[2] = field;
  m[4] = sensor;
  // The length fields 14 and 10 match ExpectedLength, and 8 plus each equals the message size, so
  // an encoded request passes WellFormed.
  m[6] = delayed ? 14 : 10;
  Put16(m, 8, x);
  Put16(m, 10, y);
  Put16(m, 12, widthField);
  Put16(m, 14, heightField);
  m[16] = xBin;
  m[17] = yBin;
  if (delayed) {
    m[18] = static_cast<uint8_t>(delayMs);
    m[19] = static_cast<uint8_t>(delayMs >> 8);
    m[20] = static_cast<uint8_t>(delayMs >> 16);
    m[21] = static_cast<uint8_t>(delayMs >> 24);
  }
  return m;
}

}  // namespace cvsim
