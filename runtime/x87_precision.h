// The x87 unit rounds every result to the precision that its control word selects. Linux starts programs at
// the full 64-bit significand; a 32-bit Windows process usually computes at 53 bits (the host application
// decides, and Windows' own default is 53), and then the extended type's arithmetic rounds like double's.
// While a FullX87Precision lives, the unit computes with the full significand; the caller's setting, and
// everything else in its control word, comes back when it ends.
//
// The compiler may move arithmetic that touches no memory across the switch, so the work that needs the full
// significand belongs in a function that the compiler neither inlines nor analyses ([[gnu::noipa]]: a call
// it knows to be free of side effects could move too), called while the object lives.
#pragma once

#include <cstdint>

// Marks those functions. clang knows no noipa; it builds only the x86-64 fuzzing targets, where the precision
// never changes, and would need another way to keep the work apart on 32-bit x86.
#if defined(__clang__)
#if defined(__i386__)
#error "keeping the full-precision work apart from the precision switch is written for GCC on 32-bit x86"
#endif
#define QUILLET_FULL_PRECISION_WORK [[gnu::noinline]]
#else
#define QUILLET_FULL_PRECISION_WORK [[gnu::noipa]]
#endif

namespace runtime {

class FullX87Precision {
 public:
#if defined(__i386__) && defined(__GNUC__)
  FullX87Precision() noexcept {
    asm volatile("fnstcw %0" : "=m"(saved_) : : "memory");
    const std::uint16_t full = saved_ | kPrecisionBits;
    if (full != saved_) asm volatile("fldcw %0" : : "m"(full) : "memory");
  }
  ~FullX87Precision() {
    if ((saved_ & kPrecisionBits) != kPrecisionBits) asm volatile("fldcw %0" : : "m"(saved_) : "memory");
  }
#else
  // x86-64 Linux, the other build, never runs below the full significand.
  FullX87Precision() noexcept = default;
#endif
  FullX87Precision(const FullX87Precision&) = delete;
  FullX87Precision& operator=(const FullX87Precision&) = delete;

 private:
#if defined(__i386__) && defined(__GNUC__)
  static constexpr std::uint16_t kPrecisionBits = 0x0300;  // precision control: 11 = 64-bit significand
  std::uint16_t saved_ = 0;
#endif
};

}  // namespace runtime
