// Model 90: the two fields run along the frame's columns, field 1 the even
// columns and field 2 the odd columns of the area, each with all of its
// rows. The request carries the extents exchanged and scaled (width field =
// 4 x lines of one read, height field = frame width / 4), so the binned
// frame area is (4 x heightField / xBin) columns by (2 x (widthField / 4) /
// yBin) rows, starting at column X / xBin and row 2Y / yBin.
//
// A field is sent folded, in passes k = 0, 1, ...: in each pass every column
// of the field, left to right, gets four samples, for rows 4k, H - 1 - 4k,
// 4k + 2 and H - 3 - 4k. Binning sums xBin columns of the same field and
// yBin rows. Both fields at once (selector 3) sums each even column with the
// odd one to its right, in field 1's order. Samples past the fold, or whose
// row falls outside the area, are 0.
#include "delivery_layout.h"

namespace cvsim {

namespace {

// 1 or 2 for one field, 3 for both.
int FieldOf(const ReadRequest& r) { return r.field == 2 ? 2 : (r.field == 1 ? 1 : 3); }

// A bin of xBin columns of one field (every other frame column) by yBin
// rows; with both fields, each column's odd neighbour too.
Footprint FieldBins(const ReadRequest& r) {
  Footprint f;
  f.rows = Bin(r.yBin);
  f.columns = Bin(r.xBin);
  f.columnStep = 2;
  const int field = FieldOf(r);
  f.partCount = 0;
  if (field != 2) f.parts[f.partCount++] = {0, 0, 0};
  if (field != 1) f.parts[f.partCount++] = {1, 0, 1};
  return f;
}

class Model90FoldedColumns : public DeliveryLayout {
 public:
  Model90FoldedColumns(const Delivery& d, const ReadRequest& r)
      : DeliveryLayout(size_t(d.samplesPerLine) * d.lines, FieldBins(r)),
        xb_(Bin(r.xBin)),
        yb_(Bin(r.yBin)),
        rows_(2 * ((r.widthField / 4) / yb_)),
        columns_((4 * r.heightField / xb_) / 2),
        row0_(2 * r.y / yb_),
        column0_(r.x / xb_),
        field_(FieldOf(r)),
        perPass_(size_t(columns_) * 4),
        folded_(size_t(columns_) * rows_) {}

  void sites(size_t first, size_t count, SampleSite* out) const override {
    for (size_t n = 0; n < count; ++n) out[n] = at(first + n);
  }

 private:
  SampleSite at(size_t index) const {
    SampleSite site;
    site.empty = true;
    if (index >= folded_ || perPass_ == 0) return site;
    const int k = static_cast<int>(index / perPass_);
    const int rem = static_cast<int>(index % perPass_);
    const int ci = rem / 4;
    const int q = rem % 4;
    const int passRows[4] = {4 * k, rows_ - 1 - 4 * k, 4 * k + 2, rows_ - 3 - 4 * k};
    const int rr = passRows[q];
    if (rr < 0 || rr >= rows_) return site;
    site.empty = false;
    site.patternField = field_ == 3 ? 0 : field_;
    site.row = row0_ + rr;
    site.column = column0_ + (field_ == 2 ? 1 : 0) + 2 * ci;
    const int fieldColumn = (column0_ >> 1) + ci;  // binned column within the field
    site.pixelRow = site.row * yb_;
    site.pixelColumn = 2 * fieldColumn * xb_;
    return site;
  }

  int xb_, yb_;
  int rows_;     // binned frame rows of the area (both fields)
  int columns_;  // binned columns of one field
  int row0_, column0_, field_;
  size_t perPass_, folded_;
};

}  // namespace

std::unique_ptr<DeliveryLayout> Model90Layout(const SensorSpec& spec, const ReadRequest& r) {
  return std::make_unique<Model90FoldedColumns>(DeliveryOf(spec, r), r);
}

}  // namespace cvsim
