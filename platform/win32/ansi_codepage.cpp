#include "platform/ansi_codepage.h"

#include <windows.h>

#include <climits>
#include <optional>
#include <stdexcept>

#include "platform/single_byte_widening.h"

namespace platform {
namespace {

int CheckedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long for the code page conversion");
  return static_cast<int>(size);
}

}  // namespace

// The units of all 256 bytes when the system's ANSI code page is a single-byte one, as the system widens each
// byte (it widens such a page byte by byte); none under a multi-byte page, where a byte's character depends on
// the bytes around it. The page is fixed for the life of the process.
const SingleByteUnits* SingleByteAnsiUnits() noexcept {
  static const std::optional<SingleByteUnits> units = []() -> std::optional<SingleByteUnits> {
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize != 1) return std::nullopt;
    char bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
    SingleByteUnits table;
    if (MultiByteToWideChar(CP_ACP, 0, bytes, 256, reinterpret_cast<wchar_t*>(table.data()), 256) != 256) {
      return std::nullopt;
    }
    for (char16_t b = 0; b < 0x80; ++b) {
      if (table[b] != b) return std::nullopt;  // not a page that keeps ASCII
    }
    return table;
  }();
  return units ? &*units : nullptr;
}

void WidenAnsiInto(std::string_view ansi, std::u16string& out) {
  if (const SingleByteUnits* units = SingleByteAnsiUnits()) return WidenSingleByteInto(ansi, *units, out);
  if (ansi.empty()) return out.clear();
  const int length = CheckedLength(ansi.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  out.resize(static_cast<std::size_t>(units));
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, reinterpret_cast<wchar_t*>(out.data()), units);
}

void AppendNarrowAnsi(std::u16string_view text, std::string& out) {
  // ASCII is the same in every ANSI code page: copied as it is, the system conversion sees only the rest.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  const std::size_t start = out.size();
  out.resize(start + ascii);
  for (std::size_t i = 0; i < ascii; ++i) out[start + i] = static_cast<char>(text[i]);
  text.remove_prefix(ascii);
  if (text.empty()) return;
  const int length = CheckedLength(text.size());
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  const std::size_t before = out.size();
  out.resize(before + static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_ACP, 0, wide, length, out.data() + before, bytes, nullptr, nullptr);
}

int AnsiCodePage() noexcept { return static_cast<int>(GetACP()); }

}  // namespace platform
