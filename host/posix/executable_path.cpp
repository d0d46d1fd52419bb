#include "host/executable_path.h"

#include <system_error>

#include "host/host_error.h"

std::filesystem::path ExecutablePath() {
  std::error_code error;
  // The kernel's link names the file itself, even when the program was started through a chain of links.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw HostError("cannot find quillet-host's own file: " + error.message());
  return path;
}
