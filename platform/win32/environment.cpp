/*
 * Reads and writes environment variables through the ANSI Windows calls, growing the read buffer
 * until the value fits.
 */
#include "platform/environment.h"

#include <windows.h>

namespace platform {

std::optional<std::string> ReadEnvironmentVariable(const char* name) {
  std::string value(64, '\0');
  for (;;) {
    // Cleared so that a zero result tells an absent variable from an empty one.
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (needed == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (needed < value.size()) {
      value.resize(needed);
      return value;
    }
    value.resize(needed);  // the size that holds it with its terminator
  }
}

void WriteEnvironmentVariable(const char* name, const std::optional<std::string>& value) {
  // No value removes the variable.
  SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}

}  // namespace platform
