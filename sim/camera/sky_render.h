// The data of a readout when the camera looks at the sky: the scene's light
// integrated over each field's window, as the light history shifted and
// shuttered it, and turned into samples by the noise model.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cooler_model.h"
#include "light_history.h"
#include "scene.h"
#include "sensor_description.h"
#include "wire_format.h"

namespace cvsim {

// Not thread-safe: the camera calls it under its own lock.
class SkyRender {
 public:
  explicit SkyRender(const SensorSpec& spec) : spec_(spec) {}

  // MakeSky for both sensors (the guide head's with seed + 1), made on first use.
  void setSky(const SkyParams& params);
  // Replace the scenes; a null scene keeps that sensor's.
  void setScene(std::shared_ptr<const Scene> imaging, std::shared_ptr<const Scene> guide);

  // What a request returns when its fields collected light over `windows`,
  // read at the cooler's temperature at windows.end; nothing for a request
  // larger than the camera can buffer.
  std::vector<uint8_t> render(const ReadRequest& request, const FieldWindows& windows,
                              uint64_t readIndex, const LightHistory& light,
                              const NoiseModel& noise, CoolerModel& cooler) const;

 private:
  // The scene's rate per unbinned pixel at a fixed shift, filled as pixels
  // are asked for (NaN: not yet), so that unguided readouts ask the scene
  // once per pixel and camera.
  struct RateMap {
    double dx, dy;
    std::vector<double> rate;
  };
  const Scene& sceneFor(int sensor) const;
  // A render holds the maps it uses: taking another may evict one from the cache.
  std::shared_ptr<RateMap> rateMap(int sensor, double dx, double dy) const;

  SensorSpec spec_;
  SkyParams sky_;
  mutable std::shared_ptr<const Scene> scene_[2];
  mutable std::vector<std::shared_ptr<RateMap>> rateMaps_[2];
};

}  // namespace cvsim
