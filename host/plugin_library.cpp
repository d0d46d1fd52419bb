#include "host/plugin_library.h"

#include <filesystem>

#include "host/host_error.h"
#include "unicode/utf8.h"

platform::TSharedLibrary LoadPluginLibrary(const std::string& path, platform::LoadStyle style) {
  if (!std::filesystem::exists(path)) throw HostError("plug-in file not found: " + path);
  std::u16string reason;
  platform::TSharedLibrary library = platform::LoadSharedLibraryFile(path, style, reason);
  if (!library.IsLoaded()) throw HostError("cannot load plug-in " + path + ": " + unicode::Utf16ToUtf8(reason));
  return library;
}
