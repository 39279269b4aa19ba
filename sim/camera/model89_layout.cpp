// Model 89 delivers two frame lines in each line, their pixels alternating:
// sample 2k of delivered line m is frame row 2m, column k; sample 2k + 1 is
// row 2m + 1, column k. The request's X and width field count both lines'
// pixels (twice the frame's), Y and the height field line pairs (half the
// frame's), so the frame area starts at column X / 2, row 2Y.
#include "delivery_layout.h"

namespace cvsim {

namespace {

Footprint Bins(const ReadRequest& r) {
  Footprint f;
  f.rows = Bin(r.yBin);
  f.columns = Bin(r.xBin);
  return f;
}

class Model89LinePairs : public DeliveryLayout {
 public:
  Model89LinePairs(const Delivery& d, const ReadRequest& r)
      : DeliveryLayout(size_t(d.samplesPerLine) * d.lines, Bins(r)),
        xb_(Bin(r.xBin)),
        yb_(Bin(r.yBin)),
        perLine_(static_cast<int>(d.samplesPerLine)),
        row0_(2 * (r.y / yb_)),
        column0_(r.x / (2 * xb_)) {}

  void sites(size_t first, size_t count, SampleSite* out) const override {
    int m = static_cast<int>(first / perLine_);
    int s = static_cast<int>(first % perLine_);
    for (size_t n = 0; n < count; ++n) {
      SampleSite& site = out[n];
      site = SampleSite{};
      site.row = row0_ + 2 * m + (s & 1);
      site.column = column0_ + (s >> 1);
      site.pixelRow = site.row * yb_;
      site.pixelColumn = site.column * xb_;
      if (++s == perLine_) {
        s = 0;
        ++m;
      }
    }
  }

 private:
  int xb_, yb_, perLine_, row0_, column0_;
};

}  // namespace

std::unique_ptr<DeliveryLayout> Model89Layout(const SensorSpec& spec, const ReadRequest& r) {
  return std::make_unique<Model89LinePairs>(DeliveryOf(spec, r), r);
}

}  // namespace cvsim
