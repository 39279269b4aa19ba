// Loads a plug-in library from a path and finds its exports, by name or (on
// Windows) by ordinal, as a host application does. One implementation per
// platform: plugin_library_native.cpp (dlopen), plugin_library_win32.cpp
// (LoadLibrary).
#pragma once

#include <string>

class PluginLibrary {
 public:
  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  bool load(const std::string& path, std::string* error);
  bool loaded() const { return handle_ != nullptr; }
  void* symbol(const char* name) const;
  // By ordinal where the platform has ordinals (Windows); null elsewhere.
  void* ordinal(unsigned number) const;
  // The export as the platform's host application finds it: by its ordinal
  // on Windows, by its name elsewhere, never the other way round.
  void* platformExport(unsigned ordinal, const char* name) const;
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};
