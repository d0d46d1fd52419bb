// The floating-point environment that our number work assumes: IEEE arithmetic rounded to nearest, no traps,
// subnormals kept. A host process sets the x87 unit and SSE's control register as its own runtime wants: a
// reduced x87 precision (53 bits under Microsoft's runtime, 24 under Direct3D 9), another rounding direction,
// unmasked exceptions (Delphi's runtime), subnormals flushed to zero (code built for fast math). While a
// StandardFloatingPoint lives, both units compute under the standard setting: the x87 unit at its own default
// (full 64-bit significand, nearest, every exception masked), SSE at its own (nearest, masked, no flushing).
// The caller's settings come back when it ends, on every way out.
//
// Header-only, so that the engine library, which links nothing of ours, sets the same environment.
#pragma once

#include <cstdint>

#include "runtime/x87_precision.h"

namespace runtime {

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
inline std::uint32_t ReadSseControl() noexcept {
  std::uint32_t word;
  asm volatile("stmxcsr %0" : "=m"(word) : : "memory");
  return word;
}

inline void LoadSseControl(std::uint32_t word) noexcept { asm volatile("ldmxcsr %0" : : "m"(word) : "memory"); }
#endif

class StandardFloatingPoint {
 public:
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
  StandardFloatingPoint() noexcept {
    savedSse_ = ReadSseControl();
    if (savedSse_ != kStandardSse) LoadSseControl(kStandardSse);
    // x86-64 too: its long double lives on the x87 unit.
    savedX87_ = ReadX87ControlWord();
    if (savedX87_ != kStandardX87) LoadX87ControlWord(kStandardX87);
  }
  ~StandardFloatingPoint() {
    // The caller's SSE register comes back whole: its flags as they were, without those our work raised.
    if (savedSse_ != kStandardSse) LoadSseControl(savedSse_);
    if (savedX87_ != kStandardX87) {
      // A flag that our masked work raised would trap at the caller's next x87 instruction once its unmasked
      // setting is back: clear them first.
      if ((savedX87_ & kX87ExceptionMasks) != kX87ExceptionMasks) asm volatile("fnclex" : : : "memory");
      LoadX87ControlWord(savedX87_);
    }
  }
#else
  StandardFloatingPoint() noexcept = default;
#endif
  StandardFloatingPoint(const StandardFloatingPoint&) = delete;
  StandardFloatingPoint& operator=(const StandardFloatingPoint&) = delete;

 private:
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
  static constexpr std::uint32_t kStandardSse = 0x1F80;  // every exception masked, nearest, no flushing
  std::uint32_t savedSse_ = kStandardSse;
  static constexpr std::uint16_t kStandardX87 = 0x037F;  // every exception masked, 64-bit significand, nearest
  static constexpr std::uint16_t kX87ExceptionMasks = 0x003F;
  std::uint16_t savedX87_ = kStandardX87;
#endif
};

}  // namespace runtime
