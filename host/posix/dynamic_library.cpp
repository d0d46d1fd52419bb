#include "host/dynamic_library.h"

#include <dlfcn.h>

#include <filesystem>

#include "host/host_error.h"

DynamicLibrary::DynamicLibrary(const std::string& path, LoadStyle) {
  if (!std::filesystem::exists(path)) throw HostError("plug-in file not found: " + path);
  // A path without a slash would be searched for on the library path instead of taken as given.
  const std::string given = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(given.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw HostError("cannot load plug-in " + path + ": " + dlerror());
}

DynamicLibrary::~DynamicLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* DynamicLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }
