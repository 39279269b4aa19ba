// Plug-in libraries on Windows: DLLs through LoadLibrary, exports by name or
// by ordinal.
#include "plugin_library.h"

#include <windows.h>

#include "device_world.h"
#include "trace.h"

PluginLibrary::~PluginLibrary() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

// The path is recorded even when loading fails, so path() still names the library.
bool PluginLibrary::load(const std::string& path, std::string* error) {
  path_ = path;
  handle_ = LoadLibraryA(path.c_str());
  if (!handle_) {
    if (error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  AttachDeviceWorld(handle_);
  TraceLibrary(handle_);
  return true;
}

void* PluginLibrary::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* PluginLibrary::ordinal(unsigned number) const {
  if (!handle_) return nullptr;
  // MAKEINTRESOURCEA turns the ordinal into the form GetProcAddress takes for lookup by ordinal.
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(number)));
}

// The name is ignored: on Windows exports are found only by ordinal.
void* PluginLibrary::platformExport(unsigned number, const char*) const { return ordinal(number); }
