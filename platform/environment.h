// The process's environment variables, as the operating system holds them (on Windows not the C runtime's
// copy, which a host's own changes would not reach).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> ReadEnvironmentVariable(const char* name);

// Sets the variable for this process and the processes it starts; nothing removes it.
void WriteEnvironmentVariable(const char* name, const std::optional<std::string>& value);

}  // namespace platform
