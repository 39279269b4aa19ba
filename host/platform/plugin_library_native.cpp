// Plug-in libraries on the native build: shared objects through dlopen; they
// have no ordinals.
#include "plugin_library.h"

#include <dlfcn.h>

#include "trace.h"

PluginLibrary::~PluginLibrary() {
  if (handle_) dlclose(handle_);
}

bool PluginLibrary::load(const std::string& path, std::string* error) {
  path_ = path;
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    if (error) *error = dlerror();
    return false;
  }
  TraceLibrary(handle_);
  return true;
}

void* PluginLibrary::symbol(const char* name) const {
  if (!handle_) return nullptr;
  return dlsym(handle_, name);
}

void* PluginLibrary::ordinal(unsigned) const { return nullptr; }

void* PluginLibrary::platformExport(unsigned, const char* name) const { return symbol(name); }
