/*
 * Loads the camera plug-in library, looks up three of its exports and keeps them as typed function
 * pointers. Each call through them runs inside a HostCallScope named after the export. load must
 * succeed first, because the other methods call the stored pointers without checking them.
 */
#include "camera_plugin_api.h"

#include <vector>

#include "host_call.h"

namespace {
// A host that knows the ordinals asks for them; names are the fallback
// where the platform has no ordinals.
void* Find(const PluginLibrary& library, unsigned ordinal, const char* name) {
  void* address = library.ordinal(ordinal);
  return address ? address : library.symbol(name);
}
#define CVKT_FIND(library, name) Find(library, cvkt::kOrdinal##name, #name)
}  // namespace

bool CameraPlugin::load(const std::string& path, std::string* error) {
  if (!library_.load(path, error)) return false;
  void* name = CVKT_FIND(library_, CamAPIGetDisplayName);
  void* id = CVKT_FIND(library_, CamAPIGetDeviceId);
  void* alloc = CVKT_FIND(library_, AllocObject);
  // All three exports are required. On failure the pointers stay null, though the library stays
  // loaded.
  if (!name || !id || !alloc) {
    if (error) *error = path + " lacks the camera plug-in's exports";
    return false;
  }
  displayName_ = reinterpret_cast<int (*)(char*, int)>(name);
  deviceId_ = reinterpret_cast<int (*)(int*)>(id);
  allocObject_ = reinterpret_cast<void* (*)()>(alloc);
  return true;
}

std::string CameraPlugin::displayName(int size) {
  // The buffer always has at least one zeroed byte, so the result is empty when the plug-in writes
  // nothing. The caller's size is still passed unchanged, even when it is zero or negative.
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1), '\0');
  HostCallScope call("CamAPIGetDisplayName");
  displayName_(buffer.data(), size);
  return buffer.data();
}

int CameraPlugin::deviceId() {
  // Starts at 0, which is what comes back if the export leaves id untouched.
  int id = 0;
  HostCallScope call("CamAPIGetDeviceId");
  deviceId_(&id);
  return id;
}

std::unique_ptr<CameraObject> CameraPlugin::allocObject() {
  HostCallScope call("AllocObject");
  void* object = allocObject_();
  // A null object gets no wrapper, so a CameraObject made here never holds null.
  if (!object) return nullptr;
  return std::make_unique<CameraObject>(object);
}
