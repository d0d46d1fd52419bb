/*
 * Reads the user's locale decimal separator, or a period when Windows gives none.
 */
#include "platform/decimal_separator.h"

#include <windows.h>

namespace platform {

char16_t ReadSystemDecimalSeparator() noexcept {
  wchar_t buf[8] = {};
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 1 && buf[0] != 0) {
    return static_cast<char16_t>(buf[0]);
  }
  return u'.';
}

}  // namespace platform
