// The conversions that give a new text, on both systems: each is the appending or replacing one into a
// text of its own.
#include "platform/ansi_codepage.h"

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

}  // namespace platform
