// A copy of a host text that an action keeps for the next one, and the proof that the next action's text is
// the same: authors read field after field of one large JSON text, and the host hands the whole text to every
// action. Equality is established by comparing every byte (a hash would be no proof), in one pass that also
// finds the host text's length, so a repeated text costs no more than reading it once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TKeptText {
 public:
  // Keeps a copy of `text` (which holds no zero byte), replacing the one kept before; false, keeping nothing
  // and giving the block back, when the text is longer than kMaxKeptTextBytes or its copy finds no memory.
  bool Store(std::string_view text) noexcept;
  // Whether the zero-terminated host text is exactly the kept one; false when nothing is kept.
  bool Matches(const char* host) const noexcept;
  // Keeps nothing; the block stays for the next text of a similar size.
  void Clear() noexcept;
  // Keeps nothing and gives the block back.
  void Release() noexcept;

 private:
  // The text's bytes, then kTail zeros. The block is reused for the next text of a similar size, so that
  // reading document after document of one size takes no fresh pages for it.
  std::string bytes_;
  std::size_t size_ = 0;
  bool holds_ = false;
};
