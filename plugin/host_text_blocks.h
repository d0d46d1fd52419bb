// Reading a zero-terminated host text sixteen bytes at a time, in aligned blocks, before its length is known:
// as the C library's string functions do. A block whose first byte lies inside the text may reach past its
// terminator, outside the block the host allocated, but never past the page that holds that first byte.
// AddressSanitizer would take such a read for an overflow, so its builds go byte by byte
// (QUILLET_HOST_TEXT_BLOCKS undefined).
#pragma once

#if defined(__SSE2__) && !defined(__SANITIZE_ADDRESS__)
#define QUILLET_HOST_TEXT_BLOCKS 1
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef QUILLET_HOST_TEXT_BLOCKS
#endif
#endif
#endif

#if defined(QUILLET_HOST_TEXT_BLOCKS)
#include <emmintrin.h>

// The aligned sixteen bytes at `at`, whose first byte lies inside the host text. In C++ a read past the
// terminator is outside the object, and a compiler that can see the object's bounds (link-time optimisation,
// a caller inlined, a future flag) may assume it never happens. So the read is written in assembly: the
// compiler is told only that it reads the byte at `at`, which is inside the text, and cannot reason about the
// other fifteen, whatever the build flags. Volatile, so that the read is never moved ahead of the test that
// allows it (a block read early could lie on the next page).
inline __m128i HostTextBlock(const char* at) noexcept {
  __m128i block;
  asm volatile("movdqa %1, %0" : "=x"(block) : "m"(*at));
  return block;
}
#endif
