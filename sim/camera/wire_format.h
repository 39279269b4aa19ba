// The camera's wire format: the 8-byte setup block that starts every
// command, the payload of a read request, and the little-endian fields of
// replies and pixel data.
//
// A setup block is: request type (0x00 host to device, 0x40 vendor out,
// 0xC0 vendor in), request, value (2 bytes), index (2 bytes), and the length
// of what follows or is answered (2 bytes). Requests 2, 3 and 4 carry their
// payload in the same write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cvsim {

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
// Four little-endian bytes: the timer's and the firmware's replies.
std::vector<uint8_t> Le32Bytes(uint32_t x);

// Sample `index` of pixel data: two bytes little-endian, or, when a sample
// is one byte (the guide head), the high byte of the 16-bit value.
inline void PutSample(std::vector<uint8_t>& out, size_t index, uint32_t bytesPerSample,
                      uint16_t value) {
  if (bytesPerSample == 1) {
    out[index] = static_cast<uint8_t>(value >> 8);
  } else {
    out[2 * index] = static_cast<uint8_t>(value);
    out[2 * index + 1] = static_cast<uint8_t>(value >> 8);
  }
}

// A setup block as the camera decodes it.
struct SetupBlock {
  uint8_t type = 0;
  uint8_t request = 0;
  uint16_t value = 0;
  uint8_t index = 0;      // low byte of the index: sensor, or the cooler's on flag
  uint8_t indexHigh = 0;
  uint16_t lengthField = 0;

  // False when the write is shorter than a setup block.
  static bool Parse(const uint8_t* bytes, size_t length, SetupBlock* out);
};

// Whether a write is a command of the camera's table in its proper layout:
// the request type and length field the table gives the request, and
// exactly the payload that length announces for requests 2, 3 and 4.
bool WellFormed(const SetupBlock& block, size_t length);

// A read request as the camera decodes it (requests 2 and 3).
struct ReadRequest {
  bool delayed = false;     // request 2
  uint8_t field = 3;        // 1, 2 or 3 (value, low byte)
  uint8_t sensor = 0;       // 0 imaging CCD, 1 guide head (index, low byte)
  uint16_t x = 0;           // left edge, unbinned pixels
  uint16_t y = 0;           // top edge, unbinned lines of one read
  uint16_t widthField = 0;  // unbinned extent as sent (models 89 and 90: their layouts)
  uint16_t heightField = 0;
  uint8_t xBin = 1;
  uint8_t yBin = 1;
  uint32_t delayMs = 0;     // request 2 only

  // Decodes a whole message (block and payload); false when it is not one.
  static bool Parse(const uint8_t* bytes, size_t length, ReadRequest* out);
  // The message the plug-in writes for this request (18 or 22 bytes).
  std::vector<uint8_t> Encode() const;
};

}  // namespace cvsim
