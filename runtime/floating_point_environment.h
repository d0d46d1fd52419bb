// The floating-point environment that our number work assumes: IEEE arithmetic rounded to nearest, no traps,
// subnormals kept. A host process sets the x87 unit and SSE's control register as its own runtime wants: a
// reduced x87 precision (53 or 24 bits), another rounding direction, unmasked exceptions (invalid operation,
// division by zero and overflow trapping), subnormals flushed to zero. While a StandardFloatingPoint lives,
// both units compute under the standard setting: the x87 unit at its own default (full 64-bit significand,
// nearest, every exception masked), SSE at its own (nearest, masked, no flushing). The caller's settings come
// back when it ends, on every way out, and so do the exception flags it had raised itself before the call.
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

// The x87 unit's environment as fnstenv stores it in 32-bit form (the form x86-64 stores too): the control,
// status and tag words each in the low half of a 32-bit field, then where the last instruction and operand were.
struct X87Environment {
  std::uint32_t control;
  std::uint32_t status;
  std::uint32_t tag;
  std::uint32_t where[4];
};

inline std::uint16_t ReadX87StatusWord() noexcept {
  std::uint16_t word;
  asm volatile("fnstsw %0" : "=m"(word) : : "memory");
  return word;
}

// Storing masks every x87 exception as a side effect; loading puts back the stored words as they are.
inline void StoreX87Environment(X87Environment& environment) noexcept {
  asm volatile("fnstenv %0" : "=m"(environment) : : "memory");
}
inline void LoadX87Environment(const X87Environment& environment) noexcept {
  asm volatile("fldenv %0" : : "m"(environment) : "memory");
}
#endif

// The status word's exception flags (invalid operation, denormal, division by zero, overflow, underflow,
// precision) and stack fault; and the two bits that say an unmasked one is pending (error summary, busy).
constexpr std::uint16_t kX87StatusFlags = 0x007F;
constexpr std::uint16_t kX87StatusPending = 0x8080;

class StandardFloatingPoint {
 public:
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
  StandardFloatingPoint() noexcept {
    // Only the control bits decide: the sticky flags, the inexact one above all, are nearly always set and
    // say nothing of how the register computes.
    savedSse_ = ReadSseControl();
    if ((savedSse_ & kSseControlBits) != kStandardSse) LoadSseControl(kStandardSse);
    // x86-64 too: its long double lives on the x87 unit.
    savedX87_ = ReadX87ControlWord();
    if (savedX87_ == kStandardX87) return;
    if (UnmasksAnException(savedX87_)) {
      // The flags the caller raised itself, which come back in place of those of our own work. Cleared
      // meanwhile: one left pending and unmasked would trap at the very next instruction, in our code.
      savedX87Flags_ = ReadX87StatusWord() & kX87StatusFlags;
      if (savedX87Flags_ != 0) asm volatile("fnclex" : : : "memory");
    }
    LoadX87ControlWord(kStandardX87);
  }
  ~StandardFloatingPoint() {
    // A changed SSE register comes back whole: the caller's flags as they were, without those our work raised.
    if ((savedSse_ & kSseControlBits) != kStandardSse) LoadSseControl(savedSse_);
    if (savedX87_ == kStandardX87) return;
    if (!UnmasksAnException(savedX87_)) {
      LoadX87ControlWord(savedX87_);
      return;
    }
    // A flag that our masked work raised would trap at the caller's next x87 instruction once its unmasked
    // setting is back: the status word's flags become the caller's own again, those it had before the call.
    if (savedX87Flags_ == 0) {
      asm volatile("fnclex" : : : "memory");
      LoadX87ControlWord(savedX87_);
      return;
    }
    // No instruction sets flags but loading the environment; the stack's state is kept as it is now.
    X87Environment environment;
    StoreX87Environment(environment);
    environment.control = (environment.control & ~0xFFFFu) | savedX87_;
    environment.status = (environment.status & ~std::uint32_t(kX87StatusFlags | kX87StatusPending)) | savedX87Flags_;
    // One the caller left pending and unmasked stays pending: it traps where it would have without our call.
    if ((savedX87Flags_ & ~savedX87_ & kX87ExceptionMasks) != 0) environment.status |= kX87StatusPending;
    LoadX87Environment(environment);
  }
#else
  StandardFloatingPoint() noexcept = default;
#endif
  StandardFloatingPoint(const StandardFloatingPoint&) = delete;
  StandardFloatingPoint& operator=(const StandardFloatingPoint&) = delete;

 private:
#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)
  static bool UnmasksAnException(std::uint16_t control) noexcept {
    return (control & kX87ExceptionMasks) != kX87ExceptionMasks;
  }

  static constexpr std::uint32_t kStandardSse = 0x1F80;  // every exception masked, nearest, no flushing
  static constexpr std::uint32_t kSseControlBits = 0xFFC0;  // all but the flags (bits 0-5)
  std::uint32_t savedSse_ = kStandardSse;
  static constexpr std::uint16_t kStandardX87 = 0x037F;  // every exception masked, 64-bit significand, nearest
  static constexpr std::uint16_t kX87ExceptionMasks = 0x003F;
  std::uint16_t savedX87_ = kStandardX87;
  std::uint16_t savedX87Flags_ = 0;
#endif
};

}  // namespace runtime
