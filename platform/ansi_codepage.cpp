// The conversions that give a new text, on both systems: each is the appending or replacing one into a
// text of its own.
#include "platform/ansi_codepage.h"

#include <atomic>

namespace platform {

std::u16string WidenAnsi(std::string_view ansi) {
  std::u16string out;
  WidenAnsiInto(ansi, out);
  return out;
}

std::string NarrowAnsi(std::u16string_view text) {
  std::string out;
  AppendNarrowAnsi(text, out);
  return out;
}

bool AnsiBytesRoundTrip() {
  // The page and its answer in one word (page * 2 + answer), so that a reader never pairs one page's answer
  // with another page; 0 until the first question. Only the Linux build's test hook changes the page.
  static std::atomic<long> known{0};
  const long page = AnsiCodePage();
  const long seen = known.load(std::memory_order_acquire);
  if (seen != 0 && seen / 2 == page) return (seen & 1) != 0;
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; ++b) bytes[std::size_t(b)] = static_cast<char>(b);
  const std::u16string units = WidenAnsi(bytes);
  bool exact = units.size() == bytes.size() && NarrowAnsi(units) == bytes;
  for (std::size_t b = 0; exact && b < units.size(); ++b) exact = (b < 0x80) == (units[b] < 0x80) && (b >= 0x80 || units[b] == b);
  known.store(page * 2 + (exact ? 1 : 0), std::memory_order_release);
  return exact;
}

}  // namespace platform
