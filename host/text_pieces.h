// A text made of pieces that live elsewhere (a script's words, variables' values), joined only where it goes:
// a variable of many megabytes substituted into a line is copied once, into its destination.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using TextPieces = std::vector<std::string_view>;

inline std::size_t JoinedSize(const TextPieces& pieces) {
  std::size_t size = 0;
  for (const std::string_view piece : pieces) size += piece.size();
  return size;
}

// The pieces in one block of exactly their size.
inline std::string Joined(const TextPieces& pieces) {
  std::string text;
  text.reserve(JoinedSize(pieces));
  for (const std::string_view piece : pieces) text += piece;
  return text;
}
