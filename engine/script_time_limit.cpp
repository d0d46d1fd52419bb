/*
 * Turns the QUILLET_SCRIPT_TIMEOUT setting into seconds, using the default when it is unset or
 * unreadable, and builds the timeout error's message from those seconds.
 */
#include "engine/script_time_limit.h"

#include <string>

#include "platform/environment.h"

std::int32_t ParseScriptTimeLimit(std::string_view setting) {
  // A text such as "10s" gives the default of 30, while "0" stays 0, meaning no limit.
  return WholeSecondsOf(setting).value_or(kDefaultScriptTimeLimitSeconds);
}

std::int32_t ScriptTimeLimitSeconds() {
  const auto setting = platform::ReadEnvironmentVariable(kScriptTimeLimitVariable);
  return setting ? ParseScriptTimeLimit(*setting) : kDefaultScriptTimeLimitSeconds;
}

namespace {

std::string TimeoutMessage(std::int32_t seconds) {
  // A limit of 1 reads "1 second", and 5 reads "5 seconds".
  return "the script ran longer than " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
         " and was stopped";
}

}  // namespace

EScriptTimeout::EScriptTimeout(std::int32_t seconds) : std::runtime_error(TimeoutMessage(seconds)), seconds_(seconds) {}
