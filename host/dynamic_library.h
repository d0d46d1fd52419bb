// A library loaded by path, as the host application loads a plug-in.
#pragma once

#include <string>

// How the library is loaded, as different host applications do it. Linux loads both ways alike.
enum class LoadStyle {
  // Windows: LOAD_WITH_ALTERED_SEARCH_PATH, so the library's own imports are looked for beside it.
  BesideItsImports,
  // Windows: a plain LoadLibrary; its imports are looked for beside the host program, in the system folders
  // and on the path, not beside the library.
  Plain,
};

class DynamicLibrary {
 public:
  // Throws HostError naming the file and the reason when it cannot be loaded.
  explicit DynamicLibrary(const std::string& path, LoadStyle style = LoadStyle::BesideItsImports);
  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Null when the library has no such export.
  void* Symbol(const char* name) const;
  void* NativeHandle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};
