/*
 * Each function here passes straight through to the shared pool's own accounting and release of
 * its chunks.
 */
#include "json/tree_memory.h"

#include "json/detail/pool.h"

namespace qjmemory {

std::size_t TreesHeldBytes() noexcept { return qjpool::HeldBytes(); }

std::size_t SpareTreeBytes() noexcept { return qjpool::SpareBytes(); }

void ReleaseSpareTreeMemory() noexcept { qjpool::ReleaseSpareChunks(); }

}  // namespace qjmemory
