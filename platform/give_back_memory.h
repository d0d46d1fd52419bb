// Handing the memory that the C runtime's heap keeps after frees back to the system. A heap keeps freed
// blocks for its next allocations; in a 32-bit host, address space that the plug-in's heap keeps so is address
// space the host cannot use, and after a large text is dropped that can be hundreds of megabytes.
#pragma once

namespace platform {

// Gives the free memory of the C runtime's heap back to the system, as far as the heap allows. Costs a walk
// of the heap: for after large frees, not after every one.
void GiveBackFreedMemory() noexcept;

}  // namespace platform
