// A library loaded by path, as the host application loads a plug-in.
#pragma once

#include <string>

class DynamicLibrary {
 public:
  // Throws HostError naming the file and the reason when it cannot be loaded.
  explicit DynamicLibrary(const std::string& path);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Null when the library has no such export.
  void* Symbol(const char* name) const;
  void* NativeHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};
