// A read request as the simulated camera decodes it, from its fields.
#pragma once

#include <cstdint>

#include "wire_format.h"

namespace cvtest {

inline cvsim::ReadRequest Req(uint8_t field, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                              uint8_t xb = 1, uint8_t yb = 1, uint8_t sensor = 0) {
  cvsim::ReadRequest r;
  r.field = field;
  r.sensor = sensor;
  r.x = x;
  r.y = y;
  r.widthField = w;
  r.heightField = h;
  r.xBin = xb;
  r.yBin = yb;
  return r;
}

}  // namespace cvtest
