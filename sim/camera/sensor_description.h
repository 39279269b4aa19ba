// The cameras the simulator can be: each model's geometry and capabilities
// as its firmware describes them, and the catalogue of the maker's models.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvsim {

// One camera model, as the simulated firmware describes itself.
struct SensorSpec {
  std::string productKey;  // the 4 hexadecimal digits after PID_
  std::string name;
  int model = 0;           // model code the camera reports
  uint16_t width = 0;      // pixels
  uint16_t height = 0;     // lines of one read: one field's lines when interlaced
  uint8_t bitsPerPixel = 16;
  uint8_t capabilities = 0;  // guide port 0x01, guide head 0x08, cooler 0x10, shutter 0x20
  bool interlaced = false;
  uint16_t guideWidth = 0;   // guide head, when capabilities has 0x08
  uint16_t guideHeight = 0;
  uint32_t firmware = 0x00010203;
};

// Every model of the maker's product table. Several models share a product
// identifier; FindSensor gives the first of them, as the plug-in's table does.
const std::vector<SensorSpec>& Catalogue();
// The sensor of a product identifier (either letter case), or null.
const SensorSpec* FindSensor(const std::string& productKey);
// The first spec reporting this model code, or null.
const SensorSpec* FindSensorByModel(int model);

// Frame rows of the imaging CCD: twice the reported lines when interlaced.
int FrameHeight(const SensorSpec& spec);

}  // namespace cvsim
