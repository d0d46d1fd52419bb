#include "platform/ansi_codepage.h"

#include <windows.h>

#include <climits>
#include <stdexcept>

namespace platform {
namespace {

int CheckedLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) throw std::length_error("text too long for the code page conversion");
  return static_cast<int>(size);
}

}  // namespace

std::u16string WidenAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int length = CheckedLength(ansi.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, reinterpret_cast<wchar_t*>(out.data()), units);
  return out;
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

std::string NarrowAnsi(std::u16string_view text) {
  std::string out;
  AppendNarrowAnsi(text, out);
  return out;
}

}  // namespace platform
