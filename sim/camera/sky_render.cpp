/*
 * Renders a sky readout by adding up a scene's per-pixel light rate over each field's exposure
 * window and digitizing the sums. Each sensor has a scene, index 0 for the imaging CCD and 1 for
 * the guide head. A scene is either supplied by the caller or built on first use from the sky
 * parameters. Replacing a scene clears that sensor's cached rate maps, because they hold rates
 * taken from the old scene. render gets shift samples per field from the light history, uses rate
 * maps when a field has at most two samples, and then walks the delivery layout to sum electrons
 * over each sample's footprint before the noise model digitizes them.
 */
#include "sky_render.h"

#include <algorithm>
#include <cmath>

#include "delivery_layout.h"

namespace cvsim {

void SkyRender::setSky(const SkyParams& params) {
  sky_ = params;
  // Dropping both scenes makes the next sceneFor rebuild them from the new parameters. The maps
  // must go too, since their rates came from the old scenes.
  scene_[0].reset();
  scene_[1].reset();
  rateMaps_[0].clear();
  rateMaps_[1].clear();
}

void SkyRender::setScene(std::shared_ptr<const Scene> imaging, std::shared_ptr<const Scene> guide) {
  // A null pointer leaves that sensor's scene and cached rates as they were; only a replaced scene
  // clears its maps.
  if (imaging) {
    scene_[0] = std::move(imaging);
    rateMaps_[0].clear();
  }
  if (guide) {
    scene_[1] = std::move(guide);
    rateMaps_[1].clear();
  }
}

const Scene& SkyRender::sceneFor(int sensor) const {
  if (!scene_[sensor]) {
    SkyParams p = sky_;
    // The guide head uses seed + 1, so the two sensors do not get the same generated sky from one
    // seed.
    if (sensor == 1) p.seed += 1;
    const int w = sensor ? spec_.guideWidth : spec_.width;
    const int h = sensor ? spec_.guideHeight : FrameHeight(spec_);
    // Both sizes are raised to at least 1, so a spec with zero width or height still yields a
    // scene.
    scene_[sensor] = MakeSky(p, std::max(1, w), std::max(1, h));
  }
  return *scene_[sensor];
}

std::shared_ptr<SkyRender::RateMap> SkyRender::rateMap(int sensor, double dx, double dy) const {
  auto& maps = rateMaps_[sensor];
  // Shifts are compared exactly, so a cached map is reused only for the very same dx and dy.
  for (auto& m : maps)
    if (m->dx == dx && m->dy == dy) return m;
  // Each sensor keeps at most two maps, and a miss evicts the oldest at the front. A render still
  // holding the evicted map's shared_ptr can go on using it.
  if (maps.size() >= 2) maps.erase(maps.begin());
  const int w = sensor ? spec_.guideWidth : spec_.width;
  const int h = sensor ? spec_.guideHeight : FrameHeight(spec_);
  maps.push_back(std::make_shared<RateMap>(
      RateMap{dx, dy, std::vector<double>(size_t(w) * size_t(h), std::nan(""))}));
  return maps.back();
}

std::vector<uint8_t> SkyRender::render(const ReadRequest& request, const FieldWindows& windows,
                                       uint64_t readIndex, const LightHistory& light,
                                       const NoiseModel& noise, CoolerModel& cooler) const {
  const Delivery d = DeliveryOf(spec_, request);
  if (d.bytes() > kMaxRequestBytes) return {};
  std::vector<uint8_t> out(static_cast<size_t>(d.bytes()), 0);
  // Any sensor value other than 1 is treated as the imaging CCD.
  const int sensor = request.sensor == 1 ? 1 : 0;
  const int width = sensor ? spec_.guideWidth : spec_.width;
  const int frameH = sensor ? spec_.guideHeight : FrameHeight(spec_);
  const Scene& scene = sceneFor(sensor);

  std::vector<LightHistory::ShiftSample> samples[2];
  double seconds[2];
  for (int f = 0; f < 2; ++f) {
    samples[f] = light.samples(sensor, windows.start[f], windows.end);
    // Window bounds are in milliseconds. For example, start 1000 and end 1500 give 0.5 s, and a
    // window that does not end after it starts counts as zero.
    seconds[f] = windows.end > windows.start[f] ? (windows.end - windows.start[f]) / 1000.0 : 0.0;
  }
  const double temperature = cooler.temperature(windows.end);

  // Shifts that hold for a whole window come from the rate maps.
  std::vector<std::shared_ptr<RateMap>> maps[2];
  // Maps are used only for fields with at most two shift samples, the same as the cache's capacity
  // per sensor.
  for (int f = 0; f < 2; ++f)
    if (samples[f].size() <= 2)
      for (const auto& s : samples[f]) maps[f].push_back(rateMap(sensor, s.dx, s.dy));

  // Per sample: electrons summed over its pixels, the top-left pixel, the
  // pixel count and the mean integration time (for dark current).
  const auto layout = LayoutFor(spec_, request);
  const Footprint& footprint = layout->footprint();
  ForEachSample(*layout, [&](size_t i, const SampleSite& site) {
    if (site.empty) return;
    double electrons = 0, secondsSum = 0;
    int x0 = 0, y0 = 0, count = 0;
    footprint.forEachPixel(site.pixelRow, site.pixelColumn, [&](int fi, int row, int col) {
      // The first footprint pixel visited supplies the coordinates passed to the noise model.
      if (count == 0) {
        x0 = col;
        y0 = row;
      }
      ++count;
      // Time is added for every footprint pixel, including those off the frame, so the exposure is
      // averaged over the full count.
      secondsSum += seconds[fi];
      if (row < 0 || row >= frameH || col < 0 || col >= width) return;
      if (!maps[fi].empty()) {
        const size_t at = size_t(row) * width + col;
        for (size_t k = 0; k < maps[fi].size(); ++k) {
          double& r = maps[fi][k]->rate[at];
          // maps[fi] was filled in sample order, so k indexes the samples and the maps together. A
          // rate is computed once and reused by later renders at the same shift.
          if (std::isnan(r)) r = scene.rate(col, row, samples[fi][k].dx, samples[fi][k].dy);
          electrons += samples[fi][k].seconds * r;
        }
        return;
      }
      // When a field has more than two samples, every sample asks the scene directly.
      for (const auto& s : samples[fi]) electrons += s.seconds * scene.rate(col, row, s.dx, s.dy);
    });
    // A footprint with no pixels gives zero exposure instead of dividing by zero.
    const double exposure = count ? secondsSum / count : 0.0;
    PutSample(out, i, d.bytesPerSample,
              Digitize(noise, electrons, x0, y0, exposure, temperature, readIndex, count));
  });
  return out;
}

}  // namespace cvsim
