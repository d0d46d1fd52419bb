// Caps the process's address space a little above what it uses now, for as long as the object lives, so that a
// test can make one large allocation fail for real without exhausting the machine (Linux only; the sanitizers'
// reserve is too large for a cap). A block above the C library's largest threshold for mapping a block of its
// own (32 MB) always needs fresh address space, whatever earlier tests left free in the heap.
#pragma once

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

class CappedAddressSpace {
 public:
  // Room for `headroom` bytes more than the process maps now.
  explicit CappedAddressSpace(std::size_t headroom) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    if (pages <= 0 || getrlimit(RLIMIT_AS, &before_) != 0) return;
    rlimit capped = before_;
    capped.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroom);
    applied_ = setrlimit(RLIMIT_AS, &capped) == 0;
  }
  ~CappedAddressSpace() {
    if (applied_) setrlimit(RLIMIT_AS, &before_);
  }
  CappedAddressSpace(const CappedAddressSpace&) = delete;
  CappedAddressSpace& operator=(const CappedAddressSpace&) = delete;

  bool Applied() const { return applied_; }

 private:
  rlimit before_{};
  bool applied_ = false;
};
#endif
