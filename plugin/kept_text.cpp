#include "plugin/kept_text.h"

#include <cstdint>
#include <new>

#include "plugin/host_text.h"
#include "plugin/kept_budget.h"
#include "runtime/checked_size.h"

// The comparison below reads the host's text in aligned blocks, past its end within the last one, as the C
// library's string functions do; AddressSanitizer would take that for an overflow, so its builds compare byte
// by byte.
#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__)
#define QUILLET_COMPARE_BLOCKS 1
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef QUILLET_COMPARE_BLOCKS
#endif
#endif
#endif

#if defined(QUILLET_COMPARE_BLOCKS)
#include <emmintrin.h>
#endif

namespace {

// Room after the kept bytes that the comparison may read: zeros, the first of them the text's end.
constexpr std::size_t kTail = 16;

}  // namespace

bool TKeptText::Store(std::string_view text) noexcept {
  Clear();
  if (text.size() > KeptBytesBound()) {
    Release();
    return false;
  }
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
// is found on the way, so a repeated text costs no more than reading it once. Sixteen bytes at a time, the
// host text read in aligned blocks, which never reach past the page that holds the text's end (the way the C
// library's own string functions read), the kept bytes unaligned, up to kTail bytes past their end.
bool TKeptText::Matches(const char* host) const noexcept {
  if (!holds_) return false;
  const char* own = bytes_.data();
  const std::size_t size = size_;
  std::size_t i = 0;
#if defined(QUILLET_COMPARE_BLOCKS)
  // Up to the first aligned block of the host text byte by byte.
  for (; (reinterpret_cast<std::uintptr_t>(host + i) & 15) != 0; ++i) {
    if (host[i] != own[i]) return false;
    if (host[i] == '\0') return i == size;
  }
  // Where the texts differ or the host text ends, one bit per byte of the sixteen at i. The kept bytes hold
  // no zero before their end, and a zero at it: the first such place is the host text's end exactly when the
  // texts are equal, and the loop stops at the kept end at the latest.
  const __m128i zero = _mm_setzero_si128();
  auto stops = [&](std::size_t at) {
    const __m128i theirs = _mm_load_si128(reinterpret_cast<const __m128i*>(host + at));
    const __m128i ours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + at));
    const __m128i differ = _mm_xor_si128(_mm_cmpeq_epi8(theirs, ours), _mm_set1_epi8(-1));
    return _mm_or_si128(differ, _mm_cmpeq_epi8(theirs, zero));
  };
  // Whether the sixteen bytes at `at` hold a stop, and then, in `same`, the answer.
  auto stopsIn = [&](std::size_t at, bool& same) {
    const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(stops(at)));
    if (stop == 0) return false;
    const std::size_t first = at + static_cast<std::size_t>(__builtin_ctz(stop));
    same = first == size && host[first] == '\0';
    return true;
  };
  bool same = false;
  // Four blocks per step while the kept text lasts, so that the loop runs at the speed of memory; a stop
  // among them is found again block by block. The four lie in one aligned 64 bytes, which no page boundary
  // cuts: up to such a start, block by block. Before the kept end the kept bytes hold no zero, so there the
  // host text's end is also a difference, and comparing alone finds every stop.
  for (; (reinterpret_cast<std::uintptr_t>(host + i) & 63) != 0; i += 16) {
    if (stopsIn(i, same)) return same;
  }
  auto equal = [&](std::size_t at) {
    return _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(host + at)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + at)));
  };
  for (; i + 64 <= size; i += 64) {
    const __m128i all = _mm_and_si128(_mm_and_si128(equal(i), equal(i + 16)), _mm_and_si128(equal(i + 32), equal(i + 48)));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
  }
  for (;; i += 16) {
    if (stopsIn(i, same)) return same;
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
