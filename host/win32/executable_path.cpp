/*
 * Finds the full path of the running executable, growing the buffer until the whole name fits.
 */
#include "host/executable_path.h"

#include <windows.h>

#include <string>

#include "host/host_error.h"

std::filesystem::path ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw HostError("cannot find quillet-host's own file: Windows error " + std::to_string(GetLastError()));
    // A length equal to the buffer size means the name was cut off, so the buffer doubles from
    // MAX_PATH: 260, then 520, then 1040.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    path.resize(path.size() * 2);  // a long path: the name was cut off
  }
}
