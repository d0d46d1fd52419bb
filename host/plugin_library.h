// The plug-in's file loaded as a library, the way a host application loads it: by its path, in one of the
// load styles hosts use.
#pragma once

#include <filesystem>

#include "platform/shared_library.h"

// Throws HostError naming the file and the reason when it cannot be loaded.
platform::TSharedLibrary LoadPluginLibrary(const std::filesystem::path& path,
                                           platform::LoadStyle style = platform::LoadStyle::BesideItsImports);
