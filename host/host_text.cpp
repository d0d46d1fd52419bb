/*
 * Converts UTF-8 text to ANSI code page bytes by way of UTF-16. A round trip back to UTF-16 tests
 * whether the page holds the text. When it does not, each character (a surrogate pair counted as
 * one) is converted on its own, and each one that fails is written as '?' and collected.
 * LackingCharacters turns the collected list into a warning sentence.
 */
#include "host/host_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"

namespace {

constexpr bool IsLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
constexpr bool IsTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

}  // namespace

std::string HostTextFromUtf8(std::string_view utf8, std::vector<char32_t>& lacking) {
  const std::u16string text = unicode::Utf8ToUtf16(utf8);
  std::string narrowed = platform::NarrowAnsi(text);
  // Most texts convert whole; only one that does not come back the same is taken apart character by character.
  if (platform::WidenAnsi(narrowed) == text) return narrowed;
  narrowed.clear();
  for (std::size_t i = 0; i < text.size();) {
    // A lead surrogate counts as a pair only when a trail surrogate follows it; a lone surrogate
    // is taken as one unit.
    const bool pair = IsLeadSurrogate(text[i]) && i + 1 < text.size() && IsTrailSurrogate(text[i + 1]);
    const std::u16string_view character(text.data() + i, pair ? 2 : 1);
    const std::string bytes = platform::NarrowAnsi(character);
    if (platform::WidenAnsi(bytes) == character) {
      narrowed += bytes;
    } else {
      narrowed += '?';
      // Decodes the pair into its code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      const char32_t code = pair ? 0x10000 + ((character[0] - 0xD800) << 10) + (character[1] - 0xDC00) : character[0];
      if (std::find(lacking.begin(), lacking.end(), code) == lacking.end()) lacking.push_back(code);
    }
    i += character.size();
  }
  return narrowed;
}

std::string LackingCharacters(const std::vector<char32_t>& lacking) {
  constexpr std::size_t kNamed = 5;
  std::string names;
  const std::size_t shown = std::min(lacking.size(), kNamed);
  for (std::size_t i = 0; i < shown; ++i) {
    char name[16];
    // At most "U+10FFFF" and its terminator: the name always fits, so the count written tells nothing.
    (void)std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(lacking[i]));
    // Only the last entry of the whole list is joined with " or ": three lacking give "A, B or C".
    // Seven give five names joined by commas, which the line below ends with " or 2 more".
    if (i > 0) names += i + 1 == lacking.size() ? " or " : ", ";
    names += name;
  }
  if (lacking.size() > shown) names += " or " + std::to_string(lacking.size() - shown) + " more";
  return "code page " + std::to_string(platform::AnsiCodePage()) + " has no " + names + ", so the plug-in gets ? " +
         (lacking.size() == 1 ? "for it" : "for them");
}
