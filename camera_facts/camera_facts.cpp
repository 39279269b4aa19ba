/*
 * Builds the driver's device path for a product identifier and instance number from the shared
 * vendor identifier and interface class.
 */
#include "camera_facts.h"

#include <cctype>
#include <cstdio>

namespace cvcam {

std::string DriverDevicePath(const std::string& productId, int instance) {
  const InterfaceClass& g = kDriverInterfaceClass;
  char text[160];
  std::snprintf(text, sizeof text,
                "\\\\?\\usb#vid_%s&pid_%s#cv%04d#{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                kVendorId, productId.c_str(), instance, static_cast<unsigned>(g.data1), g.data2,
                g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5],
                g.data4[6], g.data4[7]);
  std::string path = text;
  // Lower-cases every character of the formatted path, so the vendor identifier 5A31 appears as
  // 5a31.
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path;
}

}  // namespace cvcam
