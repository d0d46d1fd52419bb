// The setting QUILLET_SCRIPT_TIMEOUT and how it is read, header-only, so that quillet-host, which links
// nothing of the engine, reads it exactly as every engine does (and can say so when a setting is not used).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr const char* kScriptTimeLimitVariable = "QUILLET_SCRIPT_TIMEOUT";
inline constexpr std::int32_t kDefaultScriptTimeLimitSeconds = 30;
// The engine library counts the limit in milliseconds in 32 bits: about 24.8 days.
inline constexpr std::int32_t kMaxScriptTimeLimitSeconds = INT32_MAX / 1000;

// The limit a setting gives when it is a whole number of seconds, its decimal digits with blanks around them
// allowed: at most kMaxScriptTimeLimitSeconds, 0 for no limit. Nothing for any other text (an empty one too).
inline std::optional<std::int32_t> WholeSecondsOf(std::string_view setting) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!setting.empty() && blank(setting.front())) setting.remove_prefix(1);
  while (!setting.empty() && blank(setting.back())) setting.remove_suffix(1);
  if (setting.empty()) return std::nullopt;
  std::int32_t seconds = 0;
  for (const char c : setting) {
    if (c < '0' || c > '9') return std::nullopt;
    if (seconds < kMaxScriptTimeLimitSeconds) seconds = seconds * 10 + (c - '0');
  }
  return seconds < kMaxScriptTimeLimitSeconds ? seconds : kMaxScriptTimeLimitSeconds;
}
