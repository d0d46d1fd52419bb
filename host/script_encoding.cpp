/*
 * Chooses a script's encoding from its leading byte-order mark. A UTF-8 mark is stripped, a UTF-16
 * body of either byte order is converted to UTF-8, and UTF-32 is refused. Anything without a mark
 * passes through as the code page's bytes.
 */
#include "host/script_encoding.h"

#include <string_view>

#include "host/host_error.h"
#include "unicode/utf8.h"

namespace {

// A text shorter than the mark gives a shorter prefix, so it never matches.
bool StartsWith(const std::string& bytes, std::string_view mark) {
  return std::string_view(bytes).substr(0, mark.size()) == mark;
}

std::string Utf16AsUtf8(std::string_view bytes, bool littleEndian) {
  // Two bytes make one unit; DecodeScript refuses an odd body before calling this.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    // Little endian puts the low byte first: bytes 41 00 give the unit 0x0041, which big endian
    // reads from 00 41.
    units[i] = static_cast<char16_t>(littleEndian ? first | second << 8 : first << 8 | second);
  }
  return unicode::Utf16ToUtf8(units);
}

}  // namespace

ScriptSource DecodeScript(std::string bytes, const std::string& fileName) {
  using namespace std::string_view_literals;
  const auto refuse = [&](const std::string& reason) {
    return HostError("cannot read the script " + fileName + ": " + reason);
  };
  if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) return {ScriptEncoding::Utf8, bytes.substr(3)};
  // UTF-32 LE starts with the UTF-16 LE mark, so it is told apart first.
  if (StartsWith(bytes, "\xFF\xFE\0\0"sv) || StartsWith(bytes, "\0\0\xFE\xFF"sv)) {
    throw refuse("it is saved as UTF-32, which quillet-host does not read; save it as UTF-8");
  }
  const bool little = StartsWith(bytes, "\xFF\xFE"sv);
  if (little || StartsWith(bytes, "\xFE\xFF"sv)) {
    const std::string_view body = std::string_view(bytes).substr(2);
    if (body.size() % 2 != 0) {
      throw refuse(std::string("it is saved as UTF-16 ") + (little ? "LE" : "BE") +
                   " and ends in the middle of a character (an odd number of bytes): the file is cut short");
    }
    return {ScriptEncoding::Utf8, Utf16AsUtf8(body, little)};
  }
  // With no mark the bytes are moved into the result, not copied.
  return {ScriptEncoding::CodePage, std::move(bytes)};
}
