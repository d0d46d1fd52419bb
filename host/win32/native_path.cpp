/*
 * Converts text into filesystem paths, from UTF-8 or from ANSI-code-page host text, and turns a
 * path into UTF-8 for display.
 */
#include "host/native_path.h"

#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"

namespace {

std::filesystem::path FromUnits(const std::u16string& units) {
  // Each UTF-16 unit becomes one 16-bit wchar_t, so surrogate pairs pass through as they are.
  return std::filesystem::path(std::wstring(units.begin(), units.end()));
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view utf8) { return FromUnits(unicode::Utf8ToUtf16(utf8)); }

std::filesystem::path PathFromHostText(std::string_view text) { return FromUnits(platform::WidenAnsi(text)); }

std::string ShownPath(const std::filesystem::path& path) {
  const std::wstring& units = path.native();
  return unicode::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}
