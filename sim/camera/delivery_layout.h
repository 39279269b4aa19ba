// How the data of a read request are laid out on each kind of camera: for
// every delivered sample, the frame position that the test pattern encodes
// and the unbinned pixels whose charge it sums.
//
// Every request is delivered as widthField / xBin samples per line and
// heightField / yBin lines, for every model: the extents are unbinned, and
// the camera bins them. What the lines hold differs by shape:
// - progressive: frame rows in order (progressive sensors and the guide
//   head, whatever the field selector);
// - one field of an interlaced sensor (selector 1 or 2);
// - both fields at once (selector 3), each line the sum of a line pair;
// - model 89: two frame lines per delivered line, their pixels alternating;
// - model 90: the fields run along the columns and are sent folded.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sensor_description.h"
#include "wire_format.h"

namespace cvsim {

// A request larger than this is not one the camera can buffer: it is
// ignored rather than allocated (a 16-bit 65535 x 65535 area would be 8 GB).
constexpr uint64_t kMaxRequestBytes = 256ull << 20;

// How a request is delivered on a given camera: samples per line, lines,
// bytes per sample. Bins of 0 count as 1.
struct Delivery {
  uint32_t samplesPerLine = 0;  // widthField / xBin
  uint32_t lines = 0;           // heightField / yBin
  uint32_t bytesPerSample = 2;  // 1 for the guide head
  uint64_t bytes() const { return uint64_t(samplesPerLine) * lines * bytesPerSample; }
};
Delivery DeliveryOf(const SensorSpec& spec, const ReadRequest& request);

// A bin as the camera applies it: 0 counts as 1.
inline int Bin(uint8_t b) { return b == 0 ? 1 : b; }

// The unbinned pixels a sample sums, the same shape for every sample of a
// request. From the sample's first pixel (row0, column0) the camera adds,
// for each of `rows` rows a and `columns` columns b, each part p in turn:
// the pixel of field index p.field (0: field 1 or a progressive sensor,
// 1: field 2) at frame row row0 + a * rowStep + p.row and column
// column0 + b * columnStep + p.column.
struct Footprint {
  struct Part {
    int field, row, column;
  };
  int rows = 1, rowStep = 1;
  int columns = 1, columnStep = 1;
  Part parts[2] = {{0, 0, 0}, {0, 0, 0}};
  int partCount = 1;

  template <typename PixelFn>
  void forEachPixel(int row0, int column0, PixelFn&& pixel) const {
    for (int a = 0; a < rows; ++a)
      for (int b = 0; b < columns; ++b)
        for (int p = 0; p < partCount; ++p)
          pixel(parts[p].field, row0 + a * rowStep + parts[p].row,
                column0 + b * columnStep + parts[p].column);
  }
};

// One delivered sample.
struct SampleSite {
  bool empty = false;    // outside what the request describes: the sample is 0
  int patternField = 0;  // 0, 1 or 2 (see PatternSample)
  int row = 0;           // binned frame coordinates that the test pattern encodes
  int column = 0;
  int pixelRow = 0;      // frame row and column of its first unbinned pixel
  int pixelColumn = 0;
};

enum class LayoutShape {
  Progressive,
  OneField,
  BothFields,
  Model89LinePairs,
  Model90FoldedColumns,
};

// One shape of delivery for one request.
class DeliveryLayout {
 public:
  virtual ~DeliveryLayout() = default;
  // Samples delivered: samples per line times lines.
  size_t samples() const { return samples_; }
  // The pixels each sample sums, from its first pixel.
  const Footprint& footprint() const { return footprint_; }
  // Samples first .. first + count - 1 (of 0 .. samples() - 1, line after
  // line) into out.
  virtual void sites(size_t first, size_t count, SampleSite* out) const = 0;
  SampleSite site(size_t index) const {
    SampleSite s;
    sites(index, 1, &s);
    return s;
  }

 protected:
  DeliveryLayout(size_t samples, const Footprint& footprint)
      : samples_(samples), footprint_(footprint) {}

 private:
  size_t samples_;
  Footprint footprint_;
};

// Calls fn(index, site) for every sample of the layout, in order.
template <typename Fn>
void ForEachSample(const DeliveryLayout& layout, Fn&& fn) {
  constexpr size_t kBatch = 512;
  std::vector<SampleSite> batch(std::min(layout.samples(), kBatch));
  for (size_t first = 0; first < layout.samples(); first += batch.size()) {
    const size_t n = std::min(batch.size(), layout.samples() - first);
    layout.sites(first, n, batch.data());
    for (size_t k = 0; k < n; ++k) fn(first + k, batch[k]);
  }
}

LayoutShape ShapeOf(const SensorSpec& spec, const ReadRequest& request);
// The layout of a request on this camera.
std::unique_ptr<DeliveryLayout> LayoutFor(const SensorSpec& spec, const ReadRequest& request);

// The shapes, as LayoutFor picks them.
std::unique_ptr<DeliveryLayout> ProgressiveLayout(const SensorSpec& spec, const ReadRequest& r);
std::unique_ptr<DeliveryLayout> OneFieldLayout(const SensorSpec& spec, const ReadRequest& r);
std::unique_ptr<DeliveryLayout> BothFieldsLayout(const SensorSpec& spec, const ReadRequest& r);
std::unique_ptr<DeliveryLayout> Model89Layout(const SensorSpec& spec, const ReadRequest& r);
std::unique_ptr<DeliveryLayout> Model90Layout(const SensorSpec& spec, const ReadRequest& r);

// Which fields a request reads, and so starts afresh: progressive sensors
// and the guide head have one (index 0); an interlaced sensor field 1
// (index 0), field 2 (index 1) or both.
void FieldsRead(const SensorSpec& spec, const ReadRequest& request, bool* field0, bool* field1);

}  // namespace cvsim
