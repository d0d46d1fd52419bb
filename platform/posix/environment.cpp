#include "platform/environment.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> ReadEnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void WriteEnvironmentVariable(const char* name, const std::optional<std::string>& value) {
  // Only tests change the environment, on their own thread, while no other thread of theirs reads it.
  if (value) {
    setenv(name, value->c_str(), 1);  // NOLINT(concurrency-mt-unsafe): see above
  } else {
    unsetenv(name);  // NOLINT(concurrency-mt-unsafe): see above
  }
}

}  // namespace platform
