// How long one script run may take. Every Tv8Engine reads the limit when it is made, from the environment
// variable QUILLET_SCRIPT_TIMEOUT (whole seconds; 0 means no limit), and a run that takes longer is stopped.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "engine/script_time_limit_setting.h"

// The limit a setting of QUILLET_SCRIPT_TIMEOUT gives (WholeSecondsOf). A text that is not a whole number of
// seconds gives the default, so that a mistyped setting never removes the limit.
std::int32_t ParseScriptTimeLimit(std::string_view setting);

// The limit the environment sets now: the default when QUILLET_SCRIPT_TIMEOUT is not set.
std::int32_t ScriptTimeLimitSeconds();

// A script ran longer than the limit and was stopped. The message is what the person at the screen is told.
class EScriptTimeout : public std::runtime_error {
 public:
  explicit EScriptTimeout(std::int32_t seconds);
  std::int32_t Seconds() const noexcept { return seconds_; }

 private:
  std::int32_t seconds_;
};
