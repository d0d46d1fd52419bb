// The blocks that texts handed to the host live in. The host releases them with the same allocator, so
// every block that crosses the boundary comes from here.
#pragma once

#include <cstddef>

namespace platform {

// A fixed block of the given size; throws std::bad_alloc when the system has none.
char* HostAlloc(std::size_t size);

// Accepts null.
void HostFree(char* block);

}  // namespace platform
