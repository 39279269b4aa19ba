/*
 * Lists the device interfaces of the camera driver's interface class that are present, through the
 * host's device calls, which go where the plug-ins' calls go. For each interface it fetches the
 * detail, copies the device path, and upper-cases it to pull out the four characters after VID_
 * and PID_. It then looks the product up in the product table and tries a read-write open to set
 * `opens`. If the set cannot be listed, it returns an empty list and fills in the error.
 * Interfaces whose detail cannot be read are left out of the result.
 */
#include "device_listing.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "camera_facts.h"
#include "product_table.h"
#include "platform/device_world.h"
#include "win32.h"

namespace {
const GUID kDriverGuid = cvcam::DriverInterfaceClassAs<GUID>();

// Returns up to four characters after the marker. For a made-up path containing
// "VID_1A2B&PID_00C3" it gives "1A2B" for VID_. It returns fewer characters if the string ends
// sooner, and empty if the marker is absent.
std::string After(const std::string& upper, const char* marker) {
  size_t at = upper.find(marker);
  if (at == std::string::npos) return "";
  return upper.substr(at + std::strlen(marker), 4);
}
}  // namespace

std::vector<ListedCamera> ListDriverInterfaces(std::string* error) {
  const DeviceCalls& sys = HostDeviceCalls();
  std::vector<ListedCamera> out;
  HDEVINFO set =
      sys.getClassDevs(&kDriverGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) {
    if (error) *error = "the camera driver's interfaces cannot be listed";
    return out;
  }
  for (DWORD i = 0;; ++i) {
    SP_DEVICE_INTERFACE_DATA iface;
    std::memset(&iface, 0, sizeof iface);
    iface.cbSize = sizeof iface;
    if (!sys.enumDeviceInterfaces(set, nullptr, &kDriverGuid, i, &iface)) break;
    DWORD required = 0;
    // The first call passes no buffer only to learn the required size. Its failure is expected and
    // ignored.
    sys.getDeviceInterfaceDetail(set, &iface, nullptr, 0, &required, nullptr);
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
    std::vector<unsigned char> storage(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage.data());
    // cbSize must be the fixed structure size, not the allocated size, or the detail call rejects
    // the buffer.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (!sys.getDeviceInterfaceDetail(set, &iface, detail, required, nullptr, nullptr))
      continue;
    ListedCamera c;
    c.path = detail->DevicePath;
    std::string upper = c.path;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    c.vendor = After(upper, "VID_");
    c.product = After(upper, "PID_");
    c.makers = c.vendor == cvcam::kVendorId;
    // Only a four-character product is looked up. Otherwise the row is -1, so name stays empty and
    // modelCode stays 0.
    int row = c.product.size() == 4 ? FindProductRow(c.product.c_str()) : -1;
    if (row >= 0) {
      c.name = ProductTable[row].name;
      c.modelCode = ProductTable[row].modelCode;
    }
    // Opened only to probe that the device can be opened, then closed at once.
    HANDLE h = sys.createFile(c.path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      c.opens = true;
      sys.closeHandle(h);
    }
    out.push_back(c);
  }
  // Reached only through the break when enumeration runs out, so the set is always destroyed after
  // a successful listing.
  sys.destroyDeviceInfoList(set);
  return out;
}
