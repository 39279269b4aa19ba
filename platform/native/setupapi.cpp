// Device-setup services of the stand-in: enumeration sets over the
// simulated world's published interfaces.
#include <cstring>

#include "last_error.h"
#include "win32.h"
#include "world.h"

// The records a plug-in fills in have the system's sizes on each build (the
// plug-in puts sizeof into cbSize, and the checks below compare with it):
// 32-bit Windows packs the detail record to 5 bytes.
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5, "32-bit detail record");
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 28, "32-bit interface record");
static_assert(sizeof(SP_DEVINFO_DATA) == 28, "32-bit device record");
#else
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8, "64-bit detail record");
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32, "64-bit interface record");
static_assert(sizeof(SP_DEVINFO_DATA) == 32, "64-bit device record");
#endif
// The HID attributes record has the same size on both builds, so it is checked once.
static_assert(sizeof(HIDD_ATTRIBUTES) == 12, "HID attributes record");

using cvwin32::setLastError;
using cvworld::World;

namespace {
// Copies field by field, with Data4's 8 bytes copied as a block; fromWorld below does the reverse.
cvworld::Guid toWorld(const GUID& g) {
  cvworld::Guid w;
  w.data1 = g.Data1;
  w.data2 = g.Data2;
  w.data3 = g.Data3;
  std::memcpy(w.data4, g.Data4, 8);
  return w;
}
GUID fromWorld(const cvworld::Guid& w) {
  GUID g;
  g.Data1 = w.data1;
  g.Data2 = w.data2;
  g.Data3 = w.data3;
  std::memcpy(g.Data4, w.data4, 8);
  return g;
}
}  // namespace

extern "C" {

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR, HWND, DWORD Flags) {
  // Only what the plug-ins ask for is offered: present interfaces of a class.
  if (ClassGuid == nullptr || !(Flags & DIGCF_DEVICEINTERFACE)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // A set of 0 from the world means none could be made.
  uintptr_t set = World::instance().createSet(toWorld(*ClassGuid));
  if (set == 0) {
    setLastError(ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HDEVINFO>(set);
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  // cbSize must equal this build's record size, or the call fails with ERROR_INVALID_USER_BUFFER.
  if (DeviceInterfaceData == nullptr || InterfaceClassGuid == nullptr ||
      DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    setLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  cvworld::InterfaceInfo info;
  // An index past the set's end answers ERROR_NO_MORE_ITEMS, which ends the caller's enumeration
  // loop.
  if (!World::instance().setMember(reinterpret_cast<uintptr_t>(DeviceInfoSet), MemberIndex, &info)) {
    setLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  // A member whose class differs from the requested one also answers ERROR_NO_MORE_ITEMS.
  if (!(info.cls == toWorld(*InterfaceClassGuid))) {
    setLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  DeviceInterfaceData->InterfaceClassGuid = fromWorld(info.cls);
  DeviceInterfaceData->Flags = 1;  // SPINT_ACTIVE
  // Reserved keeps the member index, and SetupDiGetDeviceInterfaceDetailA reads it back to find
  // the member again.
  DeviceInterfaceData->Reserved = MemberIndex;
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet,
                                             PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A Detail,
                                             DWORD DetailSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA) {
  if (DeviceInterfaceData == nullptr) {
    setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  cvworld::InterfaceInfo info;
  if (!World::instance().setMember(reinterpret_cast<uintptr_t>(DeviceInfoSet),
                                   static_cast<uint32_t>(DeviceInterfaceData->Reserved), &info)) {
    setLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The offset of DevicePath plus the path and its terminator; the path is stored inline at the
  // record's end.
  DWORD required = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) +
                                      info.path.size() + 1);
  if (RequiredSize) *RequiredSize = required;
  // Supports the two-call pattern: a first call with no buffer and size 0 learns RequiredSize and
  // gets ERROR_INSUFFICIENT_BUFFER, while a null buffer with a nonzero size gets
  // ERROR_INVALID_USER_BUFFER.
  if (Detail == nullptr) {
    setLastError(DetailSize == 0 ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  // cbSize holds the fixed record size, not DetailSize; the room for the path is checked next.
  if (Detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    setLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (DetailSize < required) {
    setLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // Copies the terminator too, which the required size already counted.
  std::memcpy(Detail->DevicePath, info.path.c_str(), info.path.size() + 1);
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  // A set the world does not know fails with ERROR_INVALID_HANDLE.
  if (!World::instance().destroySet(reinterpret_cast<uintptr_t>(DeviceInfoSet))) {
    setLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
