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

void NarrowAnsiInto(std::u16string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return;
  const int length = CheckedLength(text.size());
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), bytes, nullptr, nullptr);
}

std::string NarrowAnsi(std::u16string_view text) {
  std::string out;
  NarrowAnsiInto(text, out);
  return out;
}

}  // namespace platform
