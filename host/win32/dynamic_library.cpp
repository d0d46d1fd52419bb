/*
 * Loads a plug-in library for the object's lifetime and looks up its exported symbols by name. A
 * missing file or a load that Windows refuses raises HostError, and the destructor releases the
 * handle.
 */
#include "host/dynamic_library.h"

#include <windows.h>

#include <filesystem>

#include "host/host_error.h"

DynamicLibrary::DynamicLibrary(const std::string& path, LoadStyle style) {
  if (!std::filesystem::exists(path)) throw HostError("plug-in file not found: " + path);
  // The non-plain style searches for the library's own dependencies starting from its directory
  // (LOAD_WITH_ALTERED_SEARCH_PATH).
  HMODULE module = style == LoadStyle::Plain ? LoadLibraryA(path.c_str())
                                             : LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    throw HostError("cannot load plug-in " + path + ": Windows error " + std::to_string(GetLastError()));
  }
  handle_ = module;
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* DynamicLibrary::Symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}
