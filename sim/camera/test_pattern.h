// The camera's test pattern: data that depend only on the camera's geometry
// and the request, so that tests can predict every byte.
//
// Each delivered sample of the imaging CCD is
//   PatternSample(field, R, C) = (C & 0x0FFF) | ((R & 7) << 12) | (field == 2 ? 0x8000 : 0)
// where (R, C) are the sample's binned coordinates in the frame that the host
// sees (rows counting both fields, 0 at the top; C = x / xBin + column of the
// delivered area), and field is 1 or 2 for a read of one field of an
// interlaced sensor, 0 otherwise (progressive sensors, the guide head, and a
// read of both fields at once, where R is the first row of the line pair).
// So the column is decodable up to 4095 (a 3032-wide sensor fits) and the
// row modulo 8. The guide head delivers one byte per sample:
//   GuidePatternByte(R, C) = ((R & 15) << 4) | (C & 15).
#pragma once

#include <cstdint>
#include <vector>

#include "sensor_description.h"
#include "wire_format.h"

namespace cvsim {

uint16_t PatternSample(int field, int row, int column);
uint8_t GuidePatternByte(int row, int column);

// The bytes a request delivers in test-pattern mode (nothing for a request
// larger than the camera can buffer).
std::vector<uint8_t> PatternDelivery(const SensorSpec& spec, const ReadRequest& request);

}  // namespace cvsim
