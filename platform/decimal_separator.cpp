#include "platform/decimal_separator.h"

namespace platform {

namespace {

char16_t& Separator() noexcept {
  static char16_t separator = ReadSystemDecimalSeparator();
  return separator;
}

// Reads the setting while the library starts, not at the first number some later call formats: the
// original took it from the locale at start-up, and a locale changed afterwards must not show.
[[maybe_unused]] const char16_t kReadAtStart = Separator();

}  // namespace

char16_t DecimalSeparator() noexcept { return Separator(); }

void SetDecimalSeparatorForTesting(char16_t separator) noexcept { Separator() = separator; }

}  // namespace platform
