// Sizes computed from a host's text. On the 32-bit build a large-address-aware host can hand a text of 2 GB and
// more, and then `units * 2` or `bytes + header` wraps around to a small number: a block that small would be
// overflowed by the copy that follows. Every such computation goes through these, which treat a size that
// cannot be represented as memory that cannot be had: the caller's out-of-memory path (std::bad_alloc) runs,
// the action says it ran out of memory, and no short block is ever made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace runtime {

// Whether `count` items of `unit` bytes each can be counted in a std::size_t.
constexpr bool SizeProductFits(std::size_t count, std::size_t unit) noexcept {
  return unit == 0 || count <= SIZE_MAX / unit;
}

// Whether `a + b` can be counted in a std::size_t.
constexpr bool SizeSumFits(std::size_t a, std::size_t b) noexcept { return a <= SIZE_MAX - b; }

// `count * unit`, or std::bad_alloc when that does not fit in a std::size_t.
inline std::size_t CheckedSizeProduct(std::size_t count, std::size_t unit) {
  if (!SizeProductFits(count, unit)) throw std::bad_alloc();
  return count * unit;
}

// `a + b`, or std::bad_alloc when that does not fit in a std::size_t.
inline std::size_t CheckedSizeSum(std::size_t a, std::size_t b) {
  if (!SizeSumFits(a, b)) throw std::bad_alloc();
  return a + b;
}

// `size` as the 32-bit length that a C interface takes (the engine library's, the system's text conversions),
// or std::bad_alloc when it is larger: a text that long cannot be handed on, as if memory had run out.
inline std::int32_t CheckedInt32Size(std::size_t size) {
  if (size > static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
  return static_cast<std::int32_t>(size);
}

}  // namespace runtime
