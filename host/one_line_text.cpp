#include "host/one_line_text.h"

#include <cstdio>
#include <iterator>

std::string EscapedOnOneLine(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      char escape[5];
      static_cast<void>(std::snprintf(escape, sizeof escape, "\\x%02X", byte));  // a byte's 4 characters always fit
      shown += escape;
    }
  }
  return shown;
}

std::string ShortenedOnOneLine(std::string_view text) {
  if (text.size() <= kShownWhole) return EscapedOnOneLine(text);
  std::size_t cut = kShownWhenCut;
  // Back off to the start of a UTF-8 character: its continuation bytes are 10xxxxxx, and one has at most three.
  for (int step = 0; step < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++step) --cut;
  return EscapedOnOneLine(text.substr(0, cut)) + "... (" + SizeInBytes(text.size()) + ")";
}

std::string SizeInBytes(std::size_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  const char* const units[] = {"KB", "MB", "GB", "TB"};
  double size = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (size >= 1023.95 && unit + 1 < std::size(units)) {
    size /= 1024;
    ++unit;
  }
  char text[32];
  static_cast<void>(std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]));  // below 1024.0 and a unit: fits
  return text;
}
