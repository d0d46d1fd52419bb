/*
 * Loads the plug-in library and calls its exported quillet_version function, returning the text it
 * gives, or throwing HostError when the symbol is absent or gives a null text.
 */
#include "host/plugin_version.h"

#include "host/host_error.h"
#include "host/native_path.h"
#include "host/plugin_library.h"

std::string PluginVersion(const std::filesystem::path& pluginPath) {
  const platform::TSharedLibrary plugin = LoadPluginLibrary(pluginPath);
  using VersionFn = const char* (*)();
  const auto version = reinterpret_cast<VersionFn>(plugin.Symbol("quillet_version"));
  if (version == nullptr || version() == nullptr) {
    throw HostError("the plug-in " + ShownPath(pluginPath) + " declares no version");
  }
  return version();
}
