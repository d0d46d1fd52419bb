#include "plugin/kept_document.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/ansi_codepage.h"
#include "plugin/host_text.h"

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

struct KeptDocument {
  // The text's bytes, then kTail zeros. The block is reused for the next text of a similar size, so that
  // reading document after document of one size takes no fresh pages for it.
  std::string bytes;
  std::size_t size = 0;
  int codePage = 0;
  bool holds = false;
  std::unique_ptr<TqjJSONbase> root;  // null for a text that is not JSON

  void Forget() noexcept {
    holds = false;
    root.reset();
  }

  // Takes the bytes of a text about to be kept; false, keeping no text, when memory runs out.
  bool Store(const char* text, std::size_t length) noexcept {
    // A block far larger than the text (a long document before) goes back rather than sit unused.
    if (bytes.capacity() > 2 * (length + kTail)) std::string().swap(bytes);
    size = 0;
    bytes.clear();
    try {
      // Exactly the room needed, at once: growing by appending would hold a block of twice the text's size
      // and, while it moves, the text twice more.
      bytes.reserve(length + kTail);
    } catch (const std::bad_alloc&) {
      return false;
    }
    bytes.append(text, length);
    bytes.append(kTail, '\0');
    size = length;
    return true;
  }

  void Release() noexcept {
    Forget();
    std::string().swap(bytes);
    size = 0;
  }
};

// Made at the first jx_parsobj, so it goes before the pool it was read into (statics go in the reverse order
// of their making), when the plug-in unloads or the process ends.
KeptDocument& TheKeptDocument() {
  static KeptDocument kept;
  return kept;
}

// Whether the zero-terminated host text is exactly the kept text. One pass over both: the host text's length
// is found on the way, so a repeated text costs no more than reading it once. Sixteen bytes at a time, the
// host text read in aligned blocks, which never reach past the page that holds the text's end (the way the C
// library's own string functions read), the kept bytes unaligned, up to kTail bytes past their end.
bool SameText(const char* host, const KeptDocument& kept) noexcept {
  const char* own = kept.bytes.data();
  const std::size_t size = kept.size;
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

}  // namespace

ReadDocument::ReadDocument(const HostTextSlot* slot) {
  KeptDocument& kept = TheKeptDocument();
  const char* text = *slot;
  const int codePage = platform::AnsiCodePage();
  if (kept.holds && kept.codePage == codePage && SameText(text, kept)) {
    root_ = kept.root.get();
    return;
  }
  // The tree kept so far goes first, so that it and the new one never take memory together.
  kept.Forget();
  const std::size_t size = std::strlen(text);
  std::unique_ptr<TqjJSONbase> root;
  if (platform::AnsiBytesRoundTrip()) {
    root = TqjJSON::ReadAnsiText(std::string_view(text, size));
  } else {
    root = TqjJSON::ReadText(KeptHostText(slot).View());
  }
  // A text too long to keep, or whose copy finds no memory, is answered all the same, and freed with this.
  if (size > kMaxKeptTextBytes || !kept.Store(text, size)) {
    kept.Release();
    unkept_ = std::move(root);
    root_ = unkept_.get();
    return;
  }
  kept.codePage = codePage;
  kept.root = std::move(root);
  kept.holds = true;
  root_ = kept.root.get();
}
