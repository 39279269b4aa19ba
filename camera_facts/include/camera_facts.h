// What the camera plug-in, the simulated camera and the host program all
// know about the maker's cameras and their USB driver, written once: the
// driver's interface class and device paths, the maker's vendor identifier,
// the model codes that need handling of their own, which models have
// interlaced sensors, and the capability bits of a parameter reply. The
// product table is in product_table.h.
//
// Standard library only: the plug-in links this library statically.
#pragma once

#include <cstdint>
#include <string>

namespace cvcam {

// ---- The USB driver ----

// The interface class the maker's driver publishes its cameras under, laid
// out as a GUID is.
struct InterfaceClass {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
constexpr InterfaceClass kDriverInterfaceClass = {
    0x3F1A9C27, 0x5B04, 0x4E8D, {0xA2, 0xC6, 0x7D, 0x19, 0xE0, 0xB4, 0xF3, 0xA8}};

// The interface class as any structure with a GUID's four fields (the
// system's GUID, the simulated world's).
template <typename Guid>
constexpr Guid DriverInterfaceClassAs() {
  const InterfaceClass& g = kDriverInterfaceClass;
  return Guid{g.data1, g.data2, g.data3,
              {g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
               g.data4[6], g.data4[7]}};
}

// The maker's USB vendor identifier as it stands after "VID_" in a device
// path (compared in upper case).
constexpr char kVendorId[] = "5A31";

// The device path the driver gives a camera: the vendor and the product
// identifier (4 hexadecimal digits), an instance number and the interface
// class in its registry form, all in lower case as the system reports it:
// \\?\usb#vid_<vendor>&pid_<product>#cv<instance, 4 digits>#{<class>}
std::string DriverDevicePath(const std::string& productId, int instance);

// ---- Models ----

// Model codes that the readout and the guider dialog treat on their own.
constexpr int kModelR31 = 89;      // delivers line pairs, split into rows
constexpr int kModelR32 = 90;      // fields run along the columns
constexpr int kModelPellion = 70;  // dedicated guide camera
constexpr int kModelDuvane = 39;   // dedicated guide camera
constexpr int kModelRq2c = 132;    // interlaced without the 0x40 bit

// Whether a model's sensor is interlaced (read in two fields): bit 0x40 of
// the model code, or model 132; the family 86 to 89 has the bit set but is
// progressive.
constexpr bool IsInterlacedModel(int model) {
  return ((model & 0x40) != 0 || model == kModelRq2c) && !(model >= 86 && model <= kModelR31);
}

// ---- The parameter reply ----

// Capability bits, byte 16 of a sensor parameter reply.
enum : unsigned {
  kCapGuidePort = 0x01,
  kCapGuideHead = 0x08,
  kCapCooler = 0x10,
  kCapShutter = 0x20,
};

}  // namespace cvcam
