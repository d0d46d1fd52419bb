#include "plugin/kept_document.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/ansi_codepage.h"
#include "plugin/host_text.h"

#if defined(__SSE2__)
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

  // Takes the bytes of a text about to be kept; throws std::bad_alloc and keeps no text then.
  void Store(const char* text, std::size_t length) {
    // A block far larger than the text (a long document before) goes back rather than sit unused.
    if (bytes.capacity() > 2 * (length + kTail)) std::string().swap(bytes);
    size = 0;
    bytes.assign(text, length);
    bytes.append(kTail, '\0');
    size = length;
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
#if defined(__SSE2__)
__attribute__((no_sanitize("address")))  // the aligned reads past the host text's end are meant
#endif
bool SameText(const char* host, const KeptDocument& kept) noexcept {
  const char* own = kept.bytes.data();
  const std::size_t size = kept.size;
  std::size_t i = 0;
#if defined(__SSE2__)
  // Up to the first aligned block of the host text byte by byte.
  for (; (reinterpret_cast<std::uintptr_t>(host + i) & 15) != 0; ++i) {
    if (host[i] != own[i]) return false;
    if (host[i] == '\0') return i == size;
  }
  const __m128i zero = _mm_setzero_si128();
  for (;; i += 16) {
    const __m128i theirs = _mm_load_si128(reinterpret_cast<const __m128i*>(host + i));
    const __m128i ours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + i));
    // Where the texts differ or the host text ends. The kept bytes hold no zero before their end, and a zero
    // at it: the first such place is the host text's end exactly when the texts are equal.
    const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(theirs, ours))) ^ 0xFFFFu;
    const unsigned end = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(theirs, zero)));
    if ((stop | end) != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(stop | end));
      return at == size && host[at] == '\0';
    }
    // Past the kept end without a stop cannot happen: its zero stops the loop at the latest.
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
  if (size > kMaxKeptBytes) {
    kept.Release();
    unkept_ = std::move(root);
    root_ = unkept_.get();
    return;
  }
  kept.Store(text, size);
  kept.codePage = codePage;
  kept.root = std::move(root);
  kept.holds = true;
  root_ = kept.root.get();
}
