// The version a plug-in file declares: from its version resource on Windows; on Linux, where a shared object
// has none, from the plug-in's quillet_version export, which carries the same number.
#pragma once

#include <filesystem>
#include <string>

// "1.0.0". Throws HostError when the file is missing, cannot be loaded or declares no version.
std::string PluginVersion(const std::filesystem::path& pluginPath);
