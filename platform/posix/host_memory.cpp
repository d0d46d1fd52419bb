/*
 * Host blocks come from malloc and go back through free.
 */
#include "platform/host_memory.h"

#include <cstdlib>
#include <new>

namespace platform {

char* HostAlloc(std::size_t size) {
  // Zero becomes one byte, so null can only mean no memory.
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<char*>(block);
}

void HostFree(char* block) { std::free(block); }

}  // namespace platform
