/*
 * Finds the UTF-8 byte-order mark at a host text's start, either widened to UTF-16 or as raw
 * bytes, so readers can skip it.
 */
#include "platform/byte_order_mark.h"

#include <string>

#include "platform/ansi_codepage.h"

namespace platform {

std::size_t WidenedByteOrderMarkUnits(std::u16string_view text) {
  if (text.empty() || text[0] < 0x80) return 0;  // every form starts outside ASCII
  const std::u16string widenedMark = WidenAnsi("\xEF\xBB\xBF");
  const std::u16string_view marks[] = {widenedMark, u"\u00EF\u00BB\u061F"};
  for (const std::u16string_view mark : marks) {
    // substr clips at the end, so a text shorter than the mark compares unequal.
    if (text.substr(0, mark.size()) == mark) return mark.size();
  }
  return 0;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return bytes;
}

}  // namespace platform
