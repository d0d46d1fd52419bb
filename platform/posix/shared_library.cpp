#include "platform/shared_library.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "unicode/utf8.h"

namespace platform {
namespace {

std::string AsPath(std::u16string_view text) { return unicode::Utf16ToUtf8(text); }
std::u16string AsText(std::string_view path) { return unicode::Utf8ToUtf16(path); }

std::string Absolute(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

// The folder of the module (plug-in or program) that holds this code, found through an address inside it.
std::string OwnModuleFolder() {
  Dl_info info{};
  std::string path;
  if (dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) != 0 && info.dli_fname != nullptr &&
      info.dli_fname[0] != '\0') {
    path = Absolute(info.dli_fname);
  }
  // The program itself may be reported by the name it was started with, which need not be a path.
  if (path.empty()) path = Absolute("/proc/self/exe");
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::string LoadedPath(void* handle, const std::string& fallback) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
      map->l_name[0] != '\0') {
    std::string path = Absolute(map->l_name);
    if (!path.empty()) return path;
  }
  return fallback;
}

std::u16string LastError() {
  const char* error = dlerror();
  return u"could not be loaded: " + AsText(error != nullptr ? error : "unknown error");
}

// Loads the file at `path` now, every symbol bound, none of them offered to libraries loaded later.
TSharedLibrary Open(const std::string& path, std::u16string& reason) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    reason = LastError();
    return TSharedLibrary();
  }
  return TSharedLibrary(handle, AsText(LoadedPath(handle, path)));
}

}  // namespace

TSharedLibrary::~TSharedLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* TSharedLibrary::Symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

TSharedLibrary LoadSharedLibraryFile(const std::filesystem::path& path, LoadStyle, std::u16string& reason) {
  // A path without a slash would be searched for on the library path instead of taken as given.
  const std::string& name = path.native();
  return Open(name.find('/') == std::string::npos ? "./" + name : name, reason);
}

std::u16string SharedLibraryFileName(std::u16string_view name) { return u"lib" + std::u16string(name) + u".so"; }

TSharedLibraryLoad LoadSharedLibraryBesideModule(std::u16string_view fileName) {
  TSharedLibraryLoad load;
  const std::string folder = OwnModuleFolder();
  if (!folder.empty()) load.searchedFolders.push_back(AsText(folder));
  load.systemSearched = true;
  const std::string file = AsPath(fileName);
  if (!folder.empty()) {
    const std::string besideUs = folder + "/" + file;
    if (access(besideUs.c_str(), F_OK) == 0) {
      load.library = Open(besideUs, load.reason);
      if (!load.library.IsLoaded()) load.refusedFile = AsText(besideUs);
      return load;
    }
  }
  // A bare name: the system's search (the library path, the loader's cache and its default folders).
  std::u16string unused;  // a file that is nowhere is what the caller reports; the loader's wording adds nothing
  load.library = Open(file, unused);
  return load;
}

}  // namespace platform
