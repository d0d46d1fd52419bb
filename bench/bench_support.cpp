/*
 * Counts heap use for the benchmarks in two independent ways and supplies shared timing helpers.
 * HeapScope counts only the replaced operator new and delete, through Allocate, AllocateAligned
 * and Release. PeakScope counts the C allocator entry points, which are replaced only in builds
 * without address sanitizer. Because operator new calls std::malloc, those builds' PeakScope sees
 * blocks from new as well. Both scopes keep their counts in file globals, so opening a scope
 * zeroes the counts of any scope already open. The corpus and field-object helpers build their
 * data once and keep it in static maps, so the references they return stay valid for the whole
 * run.
 */
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "json/uQjJSON.h"

namespace bench {

const std::string& CorpusBytes(const std::string& name) {
  // Map nodes never move when others are inserted, so a reference returned earlier outlives later
  // loads.
  static std::map<std::string, std::string> loaded;
  auto found = loaded.find(name);
  if (found != loaded.end()) return found->second;
  const std::string path = std::string(QUILLET_CORPUS_DIR) + "/" + name + ".json";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return loaded.emplace(name, bytes.str()).first->second;
}

namespace {

// Plain globals: the benchmarks run on one thread, and an atomic would tax every allocation of every library
// measured, counted or not.
bool g_counting = false;
std::int64_t g_live = 0;
std::int64_t g_blocks = 0;

// Blocks only ever go up, since Release never touches it; Live goes both ways.
void Count(void* p) {
  if (!g_counting) return;
  g_live += std::int64_t(malloc_usable_size(p));
  ++g_blocks;
}

void* Allocate(std::size_t size) {
  // A zero-byte request gets one byte, so that each new returns a distinct pointer that is not
  // null.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  Count(p);
  return p;
}

void* AllocateAligned(std::size_t size, std::size_t alignment) {
  void* p = nullptr;
  // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requests
  // such as 4 are raised to it.
  if (posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, size == 0 ? 1 : size) != 0) {
    throw std::bad_alloc();
  }
  Count(p);
  return p;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  // A block made before the scope opened and freed inside it still lowers g_live, so Live() can
  // end below zero.
  if (g_counting) g_live -= std::int64_t(malloc_usable_size(p));
  std::free(p);
}

}  // namespace

HeapScope::HeapScope() {
  g_live = 0;
  g_blocks = 0;
  g_counting = true;
}

HeapScope::~HeapScope() { g_counting = false; }

std::int64_t HeapScope::Live() const { return g_live; }

std::int64_t HeapScope::Blocks() const { return g_blocks; }

namespace {

bool g_peakCounting = false;
std::int64_t g_peakLive = 0;
std::int64_t g_peak = 0;

}  // namespace

PeakScope::PeakScope() {
  g_peakLive = 0;
  g_peak = 0;
  g_peakCounting = true;
}

PeakScope::~PeakScope() { g_peakCounting = false; }

std::int64_t PeakScope::Peak() const { return g_peak; }

}  // namespace bench

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer supplies its own allocator, so this build defines none of the C entry points below
// and cannot count a peak.
bool bench::PeakScope::Available() { return false; }
#else
bool bench::PeakScope::Available() { return true; }

// The C library's allocator under its own names, and ours in front of it under the standard ones: the
// executable's definitions come first in symbol lookup, so the shared libraries it loads (the plug-in, the
// engine library, the C++ runtime) allocate through these too.
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* p);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

inline void CountMade(void* p) {
  if (bench::g_peakCounting && p != nullptr) {
    bench::g_peakLive += std::int64_t(malloc_usable_size(p));
    // The peak is raised only on growth. It starts at zero, so frees of blocks made before the
    // scope can push g_peakLive negative without lowering the peak.
    if (bench::g_peakLive > bench::g_peak) bench::g_peak = bench::g_peakLive;
  }
}

inline void CountGone(void* p) {
  if (bench::g_peakCounting && p != nullptr) bench::g_peakLive -= std::int64_t(malloc_usable_size(p));
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  CountMade(p);
  return p;
}

void free(void* p) {
  CountGone(p);
  __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  CountMade(p);
  return p;
}

void* realloc(void* p, std::size_t size) {
  // The old block's size is read before the call, because afterwards p may already be freed.
  const std::int64_t before = p != nullptr && bench::g_peakCounting ? std::int64_t(malloc_usable_size(p)) : 0;
  void* q = __libc_realloc(p, size);
  // A null result with a nonzero size leaves the old block in place, so nothing is subtracted. A
  // null result with size 0 means the old block was freed.
  if (q != nullptr || size == 0) bench::g_peakLive -= before;
  CountMade(q);
  return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  CountMade(p);
  return p;
}

// Counted through memalign, so both entry points count a block the same way.
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  // Goes through the counting memalign, so posix_memalign, and with it AllocateAligned, reaches
  // the peak count as well.
  void* p = memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
#endif

// Every new and delete of the program (and of the libraries it loads, which bind to these) goes through the
// counter above.
void* operator new(std::size_t size) { return bench::Allocate(size); }
void* operator new[](std::size_t size) { return bench::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t al) { return bench::AllocateAligned(size, std::size_t(al)); }
void* operator new[](std::size_t size, std::align_val_t al) {
  return bench::AllocateAligned(size, std::size_t(al));
}
void operator delete(void* p) noexcept { bench::Release(p); }
void operator delete[](void* p) noexcept { bench::Release(p); }
void operator delete(void* p, std::size_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { bench::Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { bench::Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { bench::Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { bench::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bench::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bench::Release(p); }

namespace bench {

void CompleteEveryIndex(const TqjJSONbase* value) {
  if (value == nullptr) return;
  // A pair carries no index of its own; the object or array it holds is walked instead.
  if (value->ValueClass() == TqjValueClass::Pair) {
    return CompleteEveryIndex(static_cast<const TqjJSONobjectmethod*>(value)->ObjValue());
  }
  if (value->ValueClass() == TqjValueClass::Object) static_cast<const TqjJSONobject*>(value)->GetHashTable();
  for (std::int32_t i = 0; i < value->GetCount(); ++i) CompleteEveryIndex(value->GetChild(i));
}

void TimeParseText(benchmark::State& state, const std::u16string& text, std::size_t bytes, bool indexAll) {
  for (auto _ : state) {
    // The tree is built and freed inside each iteration, so freeing it is part of the time.
    std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(text);
    if (!root) {
      state.SkipWithError("not accepted");
      break;
    }
    if (indexAll) CompleteEveryIndex(root.get());
    benchmark::DoNotOptimize(root.get());
  }
  // For example, 200 iterations of a 1000-byte corpus report 200000 bytes. The caller's byte count
  // is used, not the length of the UTF-16 text.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

const FieldObject& FieldObjectOf(std::uint32_t n, std::uint32_t distinct) {
  static std::map<std::pair<std::uint32_t, std::uint32_t>, FieldObject> made;
  const auto found = made.find({n, distinct});
  if (found != made.end()) return found->second;
  const auto fieldName = [](std::uint32_t i) { return "field" + std::to_string(i); };
  std::vector<std::uint32_t> order(n);
  for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
  // The fixed seed makes the order and the look-ups the same on every run.
  std::mt19937 random(7);
  std::shuffle(order.begin(), order.end(), random);
  FieldObject object;
  object.text = "{";
  for (const std::uint32_t i : order) {
    if (object.text.size() > 1) object.text += ',';
    object.text += '"' + fieldName(i) + "\":" + std::to_string(i);
  }
  object.text += '}';
  std::vector<std::uint32_t> picks;
  // Draws may repeat, so `distinct` is an upper bound on the number of different names. With n = 4
  // and distinct = 10, there are only 4 draws.
  for (std::uint32_t k = 0; k < (distinct < n ? distinct : n); ++k) picks.push_back(std::uint32_t(random() % n));
  for (int k = 0; k < 4096; ++k) object.lookups.push_back(fieldName(picks[std::size_t(random() % picks.size())]));
  return made.emplace(std::make_pair(n, distinct), std::move(object)).first->second;
}

void TimeIndexOfName(benchmark::State& state, const FieldObject& fields) {
  // Each char is widened on its own; this is enough because the generated names and numbers are
  // ASCII.
  const std::u16string text(fields.text.begin(), fields.text.end());
  const std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(text);
  if (!root || root->SelfType() != jsObject) {
    state.SkipWithError("not accepted");
    return;
  }
  const auto& object = static_cast<const TqjJSONobject&>(*root);
  object.GetHashTable();  // built by the first look-up otherwise, inside the timing
  std::vector<std::u16string> names;
  for (const std::string& name : fields.lookups) names.emplace_back(name.begin(), name.end());
  std::size_t k = 0;
  for (auto _ : state) {
    // Keeps the result live so that the look-up is not dropped. k wraps after the 4096 names.
    benchmark::DoNotOptimize(object.IndexOfName(names[k]));
    k = (k + 1) % names.size();
  }
}

}  // namespace bench
