#include "engine/script_time_limit.h"

#include <string>

#include "platform/environment.h"

std::int32_t ParseScriptTimeLimit(std::string_view setting) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!setting.empty() && blank(setting.front())) setting.remove_prefix(1);
  while (!setting.empty() && blank(setting.back())) setting.remove_suffix(1);
  if (setting.empty()) return kDefaultScriptTimeLimitSeconds;
  std::int32_t seconds = 0;
  for (const char c : setting) {
    if (c < '0' || c > '9') return kDefaultScriptTimeLimitSeconds;
    if (seconds < kMaxScriptTimeLimitSeconds) seconds = seconds * 10 + (c - '0');
  }
  return seconds < kMaxScriptTimeLimitSeconds ? seconds : kMaxScriptTimeLimitSeconds;
}

std::int32_t ScriptTimeLimitSeconds() {
  const auto setting = platform::ReadEnvironmentVariable(kScriptTimeLimitVariable);
  return setting ? ParseScriptTimeLimit(*setting) : kDefaultScriptTimeLimitSeconds;
}

namespace {

std::string TimeoutMessage(std::int32_t seconds) {
  return "the script ran longer than " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
         " and was stopped";
}

}  // namespace

EScriptTimeout::EScriptTimeout(std::int32_t seconds) : std::runtime_error(TimeoutMessage(seconds)), seconds_(seconds) {}
