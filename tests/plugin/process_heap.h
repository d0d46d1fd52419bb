// The heap that the whole test process holds, counted at malloc itself: the plug-in, the engine library and
// the C++ runtime all allocate through the C library's malloc, which this program replaces (forwarding to the
// C library's own), so what the plug-in keeps between actions shows in the count whatever part of it made it.
// Linux without a sanitizer only; elsewhere Available() is false and nothing is counted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace processheap {

bool Available() noexcept;
// Usable bytes of the blocks made and not given back, all threads together, since the program started.
std::int64_t LiveBytes() noexcept;
// How many of those blocks have at least `SetLargeBlockBytes` usable bytes (none until it is set).
std::int64_t LiveLargeBlocks() noexcept;
void SetLargeBlockBytes(std::size_t bytes) noexcept;

}  // namespace processheap
