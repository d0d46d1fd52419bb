#include "host/plugin_version.h"

#include <windows.h>

#include <filesystem>
#include <vector>

#include "host/host_error.h"

std::string PluginVersion(const std::string& pluginPath) {
  if (!std::filesystem::exists(pluginPath)) throw HostError("plug-in file not found: " + pluginPath);
  const std::wstring path = std::filesystem::path(pluginPath).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  std::vector<unsigned char> data(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
      !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    throw HostError("the plug-in " + pluginPath + " declares no version");
  }
  // FILEVERSION is major,minor,patch,build; the build part is always 0 in ours and shown only when set.
  std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS));
  if (LOWORD(fixed->dwFileVersionLS) != 0) version += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
  return version;
}
