/*
 * Reads the decimal separator of the user's numeric locale, as set in the environment, as one
 * UTF-16 unit. It falls back to '.' when the locale cannot be made or when its separator is not a
 * one-, two- or three-byte UTF-8 sequence.
 */
#include "platform/decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

char16_t ReadSystemDecimalSeparator() noexcept {
  // A locale object of our own: the process's global locale stays as it is.
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return u'.';
  const auto* s = reinterpret_cast<const unsigned char*>(nl_langinfo_l(RADIXCHAR, loc));
  char16_t result = u'.';
  if (s != nullptr && s[0] != 0) {
    if (s[0] < 0x80) {
      result = char16_t(s[0]);
    } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
      // Two bytes give U+0080 to U+07FF: C2 AB gives (2 << 6) | 0x2B, which is U+00AB.
      result = char16_t(((s[0] & 0x1F) << 6) | (s[1] & 0x3F));
    } else if ((s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
      result = char16_t(((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
    }
  }
  freelocale(loc);
  return result;
}

}  // namespace platform
