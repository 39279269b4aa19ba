// The delivery shapes of ordinary sensors (progressive, one field, both
// fields) and the choice of shape; models 89 and 90 have files of their own.
#include "delivery_layout.h"

#include <algorithm>

namespace cvsim {

Delivery DeliveryOf(const SensorSpec& spec, const ReadRequest& r) {
  Delivery d;
  d.samplesPerLine = r.widthField / Bin(r.xBin);
  d.lines = r.heightField / Bin(r.yBin);
  d.bytesPerSample = r.sensor == 1 ? 1 : std::max(1, spec.bitsPerPixel / 8);
  return d;
}

namespace {

// A bin of xBin columns by yBin rows; rows `rowStep` apart.
Footprint Bins(const ReadRequest& r, int rowStep) {
  Footprint f;
  f.rows = Bin(r.yBin);
  f.rowStep = rowStep;
  f.columns = Bin(r.xBin);
  return f;
}

// Shapes where delivered line i, sample j stands for binned line i and
// column j of the area.
class LineLayout : public DeliveryLayout {
 public:
  LineLayout(const Delivery& d, const ReadRequest& r, const Footprint& footprint)
      : DeliveryLayout(size_t(d.samplesPerLine) * d.lines, footprint),
        r_(r),
        xb_(Bin(r.xBin)),
        yb_(Bin(r.yBin)),
        perLine_(static_cast<int>(d.samplesPerLine)) {}

  void sites(size_t first, size_t count, SampleSite* out) const override {
    int i = static_cast<int>(first / perLine_);
    int j = static_cast<int>(first % perLine_);
    SampleSite line = lineSite(i);
    for (size_t n = 0; n < count; ++n) {
      SampleSite& s = out[n];
      s = line;
      s.column = r_.x / xb_ + j;
      s.pixelColumn = r_.x + j * xb_;
      if (++j == perLine_) {
        j = 0;
        line = lineSite(++i);
      }
    }
  }

 protected:
  // The field, row and first pixel row of line i.
  virtual SampleSite lineSite(int i) const = 0;

  ReadRequest r_;
  int xb_, yb_;

 private:
  int perLine_;
};

// Progressive sensor or guide head: every selector reads the whole sensor.
class Progressive : public LineLayout {
 public:
  Progressive(const SensorSpec& spec, const ReadRequest& r)
      : LineLayout(DeliveryOf(spec, r), r, Bins(r, 1)) {}

 private:
  SampleSite lineSite(int i) const override {
    SampleSite s;
    s.row = r_.y / yb_ + i;
    s.pixelRow = r_.y + i * yb_;
    return s;
  }
};

// One field: field 1 holds the even frame rows, field 2 the odd ones; Y and
// the height field count lines of the field.
class OneField : public LineLayout {
 public:
  OneField(const SensorSpec& spec, const ReadRequest& r)
      : LineLayout(DeliveryOf(spec, r), r, OneFieldBins(r)) {}

 private:
  static Footprint OneFieldBins(const ReadRequest& r) {
    Footprint f = Bins(r, 2);
    f.parts[0] = {r.field - 1, 0, 0};
    return f;
  }
  SampleSite lineSite(int i) const override {
    const int fi = r_.field - 1;
    SampleSite s;
    s.patternField = r_.field;
    s.row = 2 * (r_.y / yb_ + i) + fi;
    s.pixelRow = 2 * (r_.y + i * yb_) + fi;
    return s;
  }
};

// Both fields at once: the camera bins the two fields' lines vertically, so
// line i carries the sum of frame rows 2L and 2L + 1 for each field line L
// of the bin.
class BothFields : public LineLayout {
 public:
  BothFields(const SensorSpec& spec, const ReadRequest& r)
      : LineLayout(DeliveryOf(spec, r), r, LinePairBins(r)) {}

 private:
  static Footprint LinePairBins(const ReadRequest& r) {
    Footprint f = Bins(r, 2);
    f.parts[1] = {1, 1, 0};
    f.partCount = 2;
    return f;
  }
  SampleSite lineSite(int i) const override {
    SampleSite s;
    s.row = 2 * (r_.y / yb_ + i);
    s.pixelRow = 2 * (r_.y + i * yb_);
    return s;
  }
};

}  // namespace

std::unique_ptr<DeliveryLayout> ProgressiveLayout(const SensorSpec& spec, const ReadRequest& r) {
  return std::make_unique<Progressive>(spec, r);
}
std::unique_ptr<DeliveryLayout> OneFieldLayout(const SensorSpec& spec, const ReadRequest& r) {
  return std::make_unique<OneField>(spec, r);
}
std::unique_ptr<DeliveryLayout> BothFieldsLayout(const SensorSpec& spec, const ReadRequest& r) {
  return std::make_unique<BothFields>(spec, r);
}

LayoutShape ShapeOf(const SensorSpec& spec, const ReadRequest& r) {
  if (r.sensor == 1) return LayoutShape::Progressive;
  if (spec.model == 89) return LayoutShape::Model89LinePairs;
  if (spec.model == 90) return LayoutShape::Model90FoldedColumns;
  if (!spec.interlaced) return LayoutShape::Progressive;
  return r.field == 1 || r.field == 2 ? LayoutShape::OneField : LayoutShape::BothFields;
}

std::unique_ptr<DeliveryLayout> LayoutFor(const SensorSpec& spec, const ReadRequest& r) {
  switch (ShapeOf(spec, r)) {
    case LayoutShape::OneField: return OneFieldLayout(spec, r);
    case LayoutShape::BothFields: return BothFieldsLayout(spec, r);
    case LayoutShape::Model89LinePairs: return Model89Layout(spec, r);
    case LayoutShape::Model90FoldedColumns: return Model90Layout(spec, r);
    case LayoutShape::Progressive: break;
  }
  return ProgressiveLayout(spec, r);
}

void FieldsRead(const SensorSpec& spec, const ReadRequest& r, bool* f0, bool* f1) {
  const bool interlaced = r.sensor == 0 && spec.interlaced;
  if (!interlaced) {
    *f0 = true;
    *f1 = false;
    return;
  }
  *f0 = r.field != 2;
  *f1 = r.field != 1;
}

}  // namespace cvsim
