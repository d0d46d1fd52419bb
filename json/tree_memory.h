// What the library's trees hold from the system, for a caller that keeps trees between calls and must keep
// what they cost within a bound.
#pragma once

#include <cstddef>

namespace qjmemory {

// Bytes that every tree in the process holds together, with the memory kept for the next tree: the pool's
// chunks in use, whole, and the spare chunks kept for reuse (json/detail/pool.h).
std::size_t TreesHeldBytes() noexcept;

// Of TreesHeldBytes, the memory kept only for the next tree (none on Linux).
std::size_t SpareTreeBytes() noexcept;

// Gives the memory kept for the next tree back to the system; the trees in use keep theirs.
void ReleaseSpareTreeMemory() noexcept;

}  // namespace qjmemory
