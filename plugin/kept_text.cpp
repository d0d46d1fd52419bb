#include "plugin/kept_text.h"

#include <cstdint>
#include <new>

#include "plugin/host_text.h"
#include "plugin/host_text_blocks.h"
#include "runtime/checked_size.h"

namespace {

// Room after the kept bytes that the comparison may read: zeros, the first of them the text's end.
constexpr std::size_t kTail = 16;

}  // namespace

bool TKeptText::Store(std::string_view text) noexcept {
  Clear();
  try {
    const std::size_t room = runtime::CheckedSizeSum(text.size(), kTail);
    // A block far larger than the text (a long document before) goes back rather than sit unused.
    if (bytes_.capacity() / 2 > room) std::string().swap(bytes_);
    // Exactly the room needed, at once: growing by appending would hold a block of twice the text's size
    // and, while it moves, the text twice more.
    bytes_.reserve(room);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  bytes_.append(text);
  bytes_.append(kTail, '\0');
  size_ = text.size();
  holds_ = true;
  return true;
}

void TKeptText::Clear() noexcept {
  holds_ = false;
  size_ = 0;
  bytes_.clear();
}

void TKeptText::Release() noexcept {
  Clear();
  std::string().swap(bytes_);
}

// Whether the zero-terminated host text is exactly the kept text. One pass over both: the host text's length
// is found on the way, so a repeated text costs no more than reading it once. Sixteen bytes at a time: the kept
// bytes unaligned, up to kTail bytes past their end; the host text in aligned blocks, each read only once the
// block before it held no terminator. So every block read starts inside the host text, and the part of it
// past the terminator lies in the same aligned sixteen bytes, which no page boundary cuts (the way the C
// library's own string functions read). A memory checker sees only such partial reads of an aligned block,
// which it lets pass, marking the bytes after the text as undefined; they decide nothing, since the
// terminator's own bit comes first (below).
bool TKeptText::Matches(const char* host) const noexcept {
  if (!holds_) return false;
  const char* own = bytes_.data();
  const std::size_t size = size_;
  std::size_t i = 0;
#if defined(QUILLET_HOST_TEXT_BLOCKS)
  // Up to the first aligned block of the host text byte by byte.
  for (; (reinterpret_cast<std::uintptr_t>(host + i) & 15) != 0; ++i) {
    if (host[i] != own[i]) return false;
    if (host[i] == '\0') return i == size;
  }
  // Whether the host's block at `at` equals the kept bytes there. Before the kept end the kept bytes hold no
  // zero, so an equal block there holds no terminator either: the next block still starts inside the text.
  auto equal = [&](std::size_t at) {
    const __m128i ours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + at));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(HostTextBlock(host + at), ours)) == 0xFFFF;
  };
  // Four blocks per step while the kept text lasts, each compared before the next is read (the branches are
  // taken only at the end, so this runs at the speed of memory).
  while (i + 64 <= size && equal(i) && equal(i + 16) && equal(i + 32) && equal(i + 48)) i += 64;
  // From the first block that may differ or hold the end, block by block: the first place where the texts
  // differ or the host text ends. The kept bytes hold a zero at their end, so that place comes at the kept
  // end at the latest, and it is the host text's end exactly when the texts are equal. Its bit is the lowest
  // set one: the bits of bytes after the host's terminator (and so after its block in memory) come later.
  const __m128i zero = _mm_setzero_si128();
  for (;; i += 16) {
    const __m128i theirs = HostTextBlock(host + i);
    const __m128i ours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + i));
    const __m128i differ = _mm_xor_si128(_mm_cmpeq_epi8(theirs, ours), _mm_set1_epi8(-1));
    const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(differ, _mm_cmpeq_epi8(theirs, zero))));
    if (stop == 0) continue;
    const std::size_t first = i + static_cast<std::size_t>(__builtin_ctz(stop));
    return first == size && host[first] == '\0';
  }
#else
  for (;; ++i) {
    if (host[i] != own[i]) return false;
    if (host[i] == '\0') return i == size;
  }
#endif
}

bool TKeptTextRef::Store(std::string_view text, const TKeptTextRef& other) noexcept {
  if (other.Holds() && other.text_->Size() == text.size() && other.text_->Matches(text.data())) {
    text_ = other.text_;
    return true;
  }
  if (!OwnsAlone()) {
    text_.reset();
    try {
      text_ = std::make_shared<TKeptText>();
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  if (text_->Store(text)) return true;
  text_.reset();
  return false;
}

void TKeptTextRef::Clear() noexcept {
  if (OwnsAlone()) {
    text_->Clear();
  } else {
    text_.reset();
  }
}

void TKeptTextRef::Release() noexcept { text_.reset(); }
