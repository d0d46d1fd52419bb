/*
 * Reads a plug-in's version from its file-version resource and formats it as dotted numbers.
 */
#include "host/plugin_version.h"

#include <windows.h>

#include <filesystem>
#include <vector>

#include "host/host_error.h"
#include "host/native_path.h"

std::string PluginVersion(const std::filesystem::path& pluginPath) {
  std::error_code unknown;
  // The file is checked first so that a missing file gets its own message rather than "declares no
  // version". The error_code overload keeps this check from throwing.
  if (!std::filesystem::exists(pluginPath, unknown)) {
    throw HostError("plug-in file not found: " + ShownPath(pluginPath));
  }
  const std::wstring& path = pluginPath.native();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<unsigned char> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // Any of these counts as no version: a size of zero, a failed read, or a fixed block that is
  // missing or shorter than VS_FIXEDFILEINFO.
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    throw HostError("the plug-in " + ShownPath(pluginPath) + " declares no version");
  }
  // FILEVERSION is major,minor,patch,build; the build part is always 0 in ours and shown only when set.
  std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS));
  if (LOWORD(fixed->dwFileVersionLS) != 0) version += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
  return version;
}
