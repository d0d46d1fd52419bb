/*
 * Counts the pool's chunk bytes through counting hooks that track live and peak bytes in two
 * file-wide counters. CountTreeMemory must install the hooks before the first pool block is made.
 * PrintTreeMemory retires the thread's chunk and reads each corpus into a tree. It takes the
 * growth in live bytes as the tree's size and divides that by the value count from CountValues.
 */
#include "bench/cross/tree_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "json/detail/pool.h"
#include "json/uQjJSON.h"

namespace {

// These are the bytes of chunks taken and not yet given back; peakBytes is their highest value
// since PrintTreeMemory last reset it.
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;

// As the product takes chunks: on Windows whole pages of the system's virtual memory.
void* TakeChunk(std::size_t bytes) {
#if defined(_WIN32)
  void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) throw std::bad_alloc();
#else
  // Off Windows, the chunk is aligned to the pool's chunk size.
  void* memory = ::operator new(bytes, std::align_val_t(qjpool::kChunkSize));
#endif
  liveBytes += bytes;
  peakBytes = std::max(peakBytes, liveBytes);
  return memory;
}

void GiveChunk(void* memory, std::size_t bytes) noexcept {
  liveBytes -= bytes;
#if defined(_WIN32)
  VirtualFree(memory, 0, MEM_RELEASE);
#else
  ::operator delete(memory, std::align_val_t(qjpool::kChunkSize));
#endif
}

// A pair adds nothing itself, only its value, so object keys are left out of the count. A null
// value counts 0.
long CountValues(const TqjJSONbase* v) {
  if (v == nullptr) return 0;
  if (v->ValueClass() == TqjValueClass::Pair) {
    return CountValues(static_cast<const TqjJSONobjectmethod*>(v)->ObjValue());
  }
  long n = 1;
  for (std::int32_t i = 0; i < v->GetCount(); ++i) n += CountValues(v->GetChild(i));
  return n;
}

}  // namespace

void CountTreeMemory() { qjpool::SetChunkMemoryForTesting({&TakeChunk, &GiveChunk}); }

void PrintTreeMemory(const std::vector<std::pair<std::string, std::string>>& corpora) {
  for (const auto& [name, bytes] : corpora) {
    // A fresh chunk for the tree, so that what came before counts neither way.
    qjpool::RetireThreadChunk();
    const std::size_t before = liveBytes;
    // Resetting the peak to the current level makes it cover only this corpus.
    peakBytes = liveBytes;
    std::unique_ptr<TqjJSONbase> root = TqjJSON::ReadAnsiText(bytes);
    if (!root) throw std::runtime_error(name + " is not read as JSON");
    const std::size_t tree = liveBytes - before;
    // jx_parsobj's look-up builds the outer object's name index.
    if (root->ValueClass() == TqjValueClass::Object) (void)static_cast<TqjJSONobject*>(root.get())->IndexOfName(u"x");
    const double values = double(CountValues(root.get()));
    std::cout << "memory " << name << "/bytes_per_value " << double(tree) / values << '\n';
    // For example, a 1,000,000-byte text whose chunks peak 3,000,000 bytes above the start gives
    // 4.0.
    std::cout << "memory " << name << "/peak_per_text_byte "
              << double(bytes.size() + (peakBytes - before)) / double(bytes.size()) << '\n';
    root.reset();
    qjpool::RetireThreadChunk();
  }
  std::cout.flush();
}
