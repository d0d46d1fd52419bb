// The x87 unit rounds every result to the precision and in the direction that its control word selects. Linux
// starts programs at the full 64-bit significand, rounding to nearest; a 32-bit Windows process computes as its
// host decides (most hosts run the unit at 53 bits, some at 24, some in another rounding direction). While an
// X87Precision lives, the unit computes with the significand it asks for, rounding to nearest; the caller's
// setting, and everything else in its control word, comes back when it ends.
//
// The compiler may move arithmetic that touches no memory across the switch, so the work that needs the
// setting belongs in a function that the compiler neither inlines nor analyses ([[gnu::noipa]]: a call it
// knows to be free of side effects could move too), called while the object lives.
#pragma once

#include <cstdint>

// Marks those functions. clang knows no noipa; it builds only the x86-64 fuzzing targets, where the precision
// never changes, and would need another way to keep the work apart on 32-bit x86.
#if defined(__clang__)
#if defined(__i386__) && !defined(__clang_analyzer__)  // the static check only reads the code
#error "keeping the full-precision work apart from the precision switch is written for GCC on 32-bit x86"
#endif
#define QUILLET_FULL_PRECISION_WORK [[gnu::noinline]]
#else
#define QUILLET_FULL_PRECISION_WORK [[gnu::noipa]]
#endif

namespace runtime {

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
inline std::uint16_t ReadX87ControlWord() noexcept {
  std::uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word) : : "memory");
  return word;
}

inline void LoadX87ControlWord(std::uint16_t word) noexcept { asm volatile("fldcw %0" : : "m"(word) : "memory"); }
#endif

// The control word's precision field (bits 8-9) and rounding field (bits 10-11, zero for nearest).
constexpr std::uint16_t kX87PrecisionAndRounding = 0x0F00;
constexpr std::uint16_t kX87Significand64 = 0x0300;
constexpr std::uint16_t kX87Significand53 = 0x0200;

template <std::uint16_t kSignificand>
class X87Precision {
 public:
#if defined(__i386__) && defined(__GNUC__)
  X87Precision() noexcept : saved_(ReadX87ControlWord()) {
    const std::uint16_t wanted = static_cast<std::uint16_t>((saved_ & ~kX87PrecisionAndRounding) | kSignificand);
    changed_ = wanted != saved_;
    if (changed_) LoadX87ControlWord(wanted);
  }
  ~X87Precision() {
    if (changed_) LoadX87ControlWord(saved_);
  }
#else
  // x86-64 computes doubles with SSE, and its long double always has the full significand.
  X87Precision() noexcept = default;
#endif
  X87Precision(const X87Precision&) = delete;
  X87Precision& operator=(const X87Precision&) = delete;

 private:
#if defined(__i386__) && defined(__GNUC__)
  std::uint16_t saved_ = 0;
  bool changed_ = false;
#endif
};

// The extended type's own precision: what the number conversions of the JSON library rely on.
using FullX87Precision = X87Precision<kX87Significand64>;
// Double precision: arithmetic on the unit then rounds as SSE's does, for code of the static C++ runtime that
// computes doubles on the x87 unit.
using DoubleX87Precision = X87Precision<kX87Significand53>;

}  // namespace runtime
