// The image a readout must leave in the host's buffer when the simulated
// camera sends its test pattern: rows, strides and every pixel, per readout
// path. Shared by the scenarios, the native end-to-end tests, the fault
// matrix and the two-thread soak.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvane_kt_plugin.h"
#include "sim_camera.h"

namespace cvscenario {

// Where each host row lies in the buffer and what it must hold.
struct Expected {
  uint32_t rows = 0;  // rows the host allocates (the subframe height)
  uint32_t rowsWritten = 0;
  uint32_t rowBytes = 0;
  uint32_t stride = 0;
  std::vector<uint16_t> pixels;  // rowsWritten x width
  size_t bufferBytes() const { return rows == 0 ? 0 : size_t(rows - 1) * stride + rowBytes; }
};

// The image a readout must produce, from the pattern formula. `top` and
// `left` are the subframe's binned edges as the host gave them; `mode` is
// the mode the exposure resolves to (1 progressive, 2 staggered fields,
// 3 fast, 4 interlaced).
inline Expected Predict(const cvsim::SensorSpec& spec, bool guide, int mode, int left, int top,
                        int w, int h) {
  Expected e;
  e.rows = static_cast<uint32_t>(h);
  // Rows of 16-bit samples, as the contract lays them out for each path.
  auto layOut = [&](cvkt::ReadoutPath path) {
    const cvkt::RowLayout layout = cvkt::HostRowLayout(path, static_cast<unsigned>(w));
    e.rowBytes = static_cast<uint32_t>(layout.rowBytes);
    e.stride = static_cast<uint32_t>(layout.stride);
  };
  auto put = [&](uint32_t r, int c, uint16_t v) { e.pixels[size_t(r) * w + c] = v; };
  if (guide) {
    e.rowsWritten = h;
    layOut(cvkt::ReadoutPath::GuideHead);
    e.pixels.assign(size_t(w) * h, 0);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c)
        put(r, c, static_cast<uint16_t>(cvsim::GuidePatternByte(top + r, left + c) << 8));
    return e;
  }
  // Interlaced sensors read lines of one field: the read starts at field
  // line top / 2, so an odd top begins one frame row higher.
  const int fieldTop = 2 * (top / 2);
  if (!spec.interlaced || mode == 1) {
    // Model 89 reads line pairs, so its area starts at an even row too.
    const int row0 = spec.model == 89 ? fieldTop : top;
    const int rows = spec.model == 89 ? (h & ~1) : h;
    e.rows = rows;
    e.rowsWritten = rows;
    layOut(cvkt::ReadoutPath::SingleRead);
    e.pixels.assign(size_t(w) * rows, 0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < w; ++c) put(r, c, cvsim::PatternSample(0, row0 + r, left + c));
    return e;
  }
  if (mode == 2 || mode == 4) {
    if (spec.model == 90) {
      // Fields run along the columns: even columns field 1, odd field 2.
      e.rowsWritten = h;
      layOut(cvkt::ReadoutPath::FoldedColumns);
      e.pixels.assign(size_t(w) * h, 0);
      for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
          put(r, c, cvsim::PatternSample((c & 1) ? 2 : 1, fieldTop + r, left + c));
      return e;
    }
    const int n = h / 2;
    e.rowsWritten = 2 * n;
    layOut(cvkt::ReadoutPath::TwoFields);
    e.pixels.assign(size_t(w) * 2 * n, 0);
    for (int r = 0; r < 2 * n; ++r)
      for (int c = 0; c < w; ++c)
        put(r, c, cvsim::PatternSample((r & 1) ? 2 : 1, fieldTop + r, left + c));
    return e;
  }
  // Fast: one read of both fields, n line pairs, stretched to h rows; the
  // last row's lower neighbour is the last source row itself.
  const int n = h / 2;
  e.rowsWritten = h;
  layOut(cvkt::ReadoutPath::Fast);
  e.pixels.assign(size_t(w) * h, 0);
  auto src = [&](int i, int c) {
    return cvsim::PatternSample(0, 2 * (top / 2 + std::min(i, n - 1)), left + c);
  };
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      if (r % 2 == 0) {
        put(r, c, src(r / 2, c));
      } else {
        put(r, c, static_cast<uint16_t>((uint32_t(src((r - 1) / 2, c)) + src((r + 1) / 2, c)) / 2));
      }
    }
  return e;
}

// Counts the pixels of `buffer` (laid out as `e` says) that differ from the
// prediction.
inline size_t WrongPixels(const Expected& e, const uint8_t* buffer, int w) {
  size_t wrong = 0;
  for (uint32_t r = 0; r < e.rowsWritten; ++r)
    for (int col = 0; col < w; ++col) {
      const uint8_t* p = buffer + size_t(r) * e.stride + 2 * size_t(col);
      const uint16_t got = static_cast<uint16_t>(p[0] | (p[1] << 8));
      wrong += got != e.pixels[size_t(r) * w + col];
    }
  return wrong;
}

// Counts the bytes of `buffer` outside the rows the readout writes (the gaps
// between rows and the rows past those written) that are no longer
// `untouched`.
inline size_t BytesOutsideRows(const Expected& e, const uint8_t* buffer, uint8_t untouched) {
  size_t touched = 0;
  for (uint32_t r = 0; r < e.rows; ++r) {
    const size_t from =
        r < e.rowsWritten ? size_t(r) * e.stride + e.rowBytes : size_t(r) * e.stride;
    const size_t to = std::min(e.bufferBytes(), size_t(r + 1) * e.stride);
    for (size_t i = from; i < to; ++i) touched += buffer[i] != untouched;
  }
  return touched;
}

}  // namespace cvscenario
