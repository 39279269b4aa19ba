// The part of frame writing that needs no library: the preview stretch.
#include "frame_files.h"

#include <algorithm>
#include <cmath>

std::vector<uint8_t> StretchForPreview(const Frame& frame) {
  std::vector<uint8_t> out(frame.pixels.size(), 0);
  if (frame.pixels.empty()) return out;
  // Percentiles from a histogram of the 16-bit values.
  std::vector<uint32_t> histogram(65536, 0);
  for (uint16_t v : frame.pixels) ++histogram[v];
  auto percentile = [&](double p) {
    uint64_t target = static_cast<uint64_t>(p * static_cast<double>(frame.pixels.size() - 1));
    uint64_t seen = 0;
    for (int v = 0; v < 65536; ++v) {
      seen += histogram[v];
      if (seen > target) return static_cast<double>(v);
    }
    return 65535.0;
  };
  // Black two sigma below the sky, so that its noise stays dark grey; white
  // at the cores of the brightest stars; asinh keeps the faint ones visible.
  double median = percentile(0.5);
  double sigma = std::max(1.0, median - percentile(0.1587));
  double black = std::max(0.0, median - 2.0 * sigma);
  double white = std::max(percentile(0.9999), median + 40.0 * sigma);
  const double softness = 10.0;
  const double scale = 255.0 / std::asinh(softness);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    double t = (frame.pixels[i] - black) / (white - black);
    t = std::clamp(t, 0.0, 1.0);
    out[i] = static_cast<uint8_t>(std::lround(std::asinh(softness * t) * scale));
  }
  return out;
}
