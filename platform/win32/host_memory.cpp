#include "platform/host_memory.h"

#include <windows.h>

#include <new>

namespace platform {

char* HostAlloc(std::size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return static_cast<char*>(block);  // a GMEM_FIXED handle is the block's address
}

void HostFree(char* block) {
  if (block != nullptr) GlobalFree(block);
}

}  // namespace platform
