// A copy of a host text that an action keeps for the next one, and the proof that the next action's text is
// the same: authors read field after field of one large JSON text, and the host hands the whole text to every
// action. Equality is established by comparing every byte (a hash would be no proof), in one pass that also
// finds the host text's length, so a repeated text costs no more than reading it once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The largest block that a kept text's holder may keep for its next text while that is read.
inline constexpr std::size_t kReusedTextBlockBytes = std::size_t(4) << 20;

class TKeptText {
 public:
  // Keeps a copy of `text` (which holds no zero byte), replacing the one kept before; false, keeping nothing
  // and giving the block back, when its copy finds no memory. Whether the text may be kept at all is the
  // bound's to say (plugin/kept_budget.h), before.
  bool Store(std::string_view text) noexcept;
  // Whether the zero-terminated host text is exactly the kept one; false when nothing is kept.
  bool Matches(const char* host) const noexcept;
  // Keeps nothing; the block stays for the next text of a similar size.
  void Clear() noexcept;
  // Keeps nothing and gives the block back.
  void Release() noexcept;

  bool Holds() const noexcept { return holds_; }
  // The kept text's length in bytes; 0 when nothing is kept.
  std::size_t Size() const noexcept { return size_; }
  // The bytes of the block, kept text or not, counted against the bound on what is kept.
  std::size_t BlockBytes() const noexcept { return bytes_.capacity(); }

 private:
  // The text's bytes, then kTail zeros. The block is reused for the next text of a similar size, so that
  // reading document after document of one size takes no fresh pages for it.
  std::string bytes_;
  std::size_t size_ = 0;
  bool holds_ = false;
};

// One action's hold on a kept text, which the other action may share: when both keep the same text, it is
// copied once. The host runs actions on one thread, one at a time; so must every user of this class.
class TKeptTextRef {
 public:
  bool Holds() const noexcept { return text_ != nullptr && text_->Holds(); }
  // Whether the zero-terminated host text is exactly the one held; false when none is.
  bool Matches(const char* host) const noexcept { return text_ != nullptr && text_->Matches(host); }
  // Holds `text`, which views a zero-terminated host text (the comparison with `other`'s copy reads up to its
  // terminator): `other`'s copy when that holds the same bytes, else a copy of its own (in the block it held
  // before when that was its own alone). False, holding nothing, as TKeptText::Store.
  bool Store(std::string_view text, const TKeptTextRef& other) noexcept;
  // Holds nothing; a block of its own alone stays for the next text of a similar size.
  void Clear() noexcept;
  // Holds nothing and lets its block go (to the other action, if it shares it).
  void Release() noexcept;
  // Whether `other` holds the very copy this one does.
  bool Shares(const TKeptTextRef& other) const noexcept { return text_ != nullptr && text_ == other.text_; }
  // Bytes of the block it holds, kept text or one kept for reuse; 0 for none.
  std::size_t BlockBytes() const noexcept { return text_ != nullptr ? text_->BlockBytes() : 0; }

 private:
  bool OwnsAlone() const noexcept { return text_ != nullptr && text_.use_count() == 1; }

  std::shared_ptr<TKeptText> text_;
};
