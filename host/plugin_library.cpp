/*
 * Loads a plug-in file as a shared library. A missing path gets its own message; otherwise the
 * loader's reason is reported.
 */
#include "host/plugin_library.h"

#include "host/host_error.h"
#include "host/native_path.h"
#include "host/standard_output.h"

platform::TSharedLibrary LoadPluginLibrary(const std::filesystem::path& path, platform::LoadStyle style) {
  std::error_code unknown;
  if (!std::filesystem::exists(path, unknown)) throw HostError("plug-in file not found: " + ShownPath(path));
  std::u16string reason;
  platform::TSharedLibrary library = platform::LoadSharedLibraryFile(path, style, reason);
  if (!library.IsLoaded()) throw HostError("the plug-in " + ShownPath(path) + " " + MessageTextOf(reason));
  return library;
}
