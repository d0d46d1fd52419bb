// The floating-point environment that our number work assumes: IEEE arithmetic rounded to nearest, no traps,
// subnormals kept. A host process sets the x87 unit and SSE's control register as its own runtime wants: a
// reduced x87 precision (53 or 24 bits), another rounding direction, unmasked exceptions (invalid operation,
// division by zero and overflow trapping), subnormals flushed to zero. While a StandardFloatingPoint lives,
// both units compute under the standard setting: the x87 unit at its own default (full 64-bit significand,
// nearest, every exception masked), SSE at its own (nearest, masked, no flushing). The caller's settings come
// back when it ends, on every way out, and so do the exception flags it had raised itself before the call:
// SSE's exactly as they were, none of our work's left; the x87 unit's, where the caller unmasks an exception,
// without ours too (one would trap), otherwise with ours beside them (reading the x87 status word on every
// call would cost as much again as the whole guard).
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
    // Only the control bits decide whether to load: the sticky flags, the inexact one above all, are nearly
    // always set and say nothing of how the register computes.
    savedSse_ = ReadSseControl();
    if ((savedSse_ & kSseControlBits) != kStandardSse) LoadSseControl(kStandardSse);
    // x86-64 too: its long double lives on the x87 unit.
    savedX87_ = ReadX87ControlWord();
    if (savedX87_ == kStandardX87) return;
    if (UnmasksAnException(savedX87_)) {
      // The flags the caller raised itself: they stay, and come back alone. One pending for an unmasked
      // exception would trap at the very next instruction, in our code: then they are cleared meanwhile.
      const std::uint16_t status = ReadX87StatusWord();
      savedX87Flags_ = status & kX87StatusFlags;
      clearedX87Flags_ = (status & kX87StatusPending) != 0;
      if (clearedX87Flags_) asm volatile("fnclex" : : : "memory");
    }
    LoadX87ControlWord(kStandardX87);
  }
  ~StandardFloatingPoint() {
    // SSE's register comes back exactly as the caller left it, flags included: a caller that reads its flags
    // after the call finds only those it raised itself. Mostly its flags already hold every one our work
    // raised (the inexact flag, nearly always), and a standard setting then costs no load at all.
    if (ReadSseControl() != savedSse_) LoadSseControl(savedSse_);
    if (savedX87_ == kStandardX87) return;
    if (UnmasksAnException(savedX87_)) GiveBackX87Flags();
    LoadX87ControlWord(savedX87_);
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

  // Before the caller's unmasked setting is back, the status word's flags become those the caller had: a flag
  // of our own masked work would trap at the caller's next x87 instruction. Mostly the caller's flags already
  // hold every one of ours (the inexact flag, nearly always), and nothing needs to change.
  void GiveBackX87Flags() noexcept {
    if (!clearedX87Flags_ && (ReadX87StatusWord() & kX87StatusFlags & ~savedX87Flags_) == 0) return;
    if (savedX87Flags_ == 0) {
      asm volatile("fnclex" : : : "memory");
      return;
    }
    // No instruction sets chosen flags but loading the environment (costly, hence the cases above); the
    // stack's state is kept as it is now. The control word loaded here is the standard one, with the
    // exceptions masked until the caller's own control word follows.
    X87Environment environment;
    StoreX87Environment(environment);
    environment.control = (environment.control & ~0xFFFFu) | kStandardX87;
    environment.status = (environment.status & ~std::uint32_t(kX87StatusFlags | kX87StatusPending)) | savedX87Flags_;
    LoadX87Environment(environment);
  }

  static constexpr std::uint32_t kStandardSse = 0x1F80;  // every exception masked, nearest, no flushing
  static constexpr std::uint32_t kSseControlBits = 0xFFC0;  // all but the flags (bits 0-5)
  std::uint32_t savedSse_ = kStandardSse;
  static constexpr std::uint16_t kStandardX87 = 0x037F;  // every exception masked, 64-bit significand, nearest
  static constexpr std::uint16_t kX87ExceptionMasks = 0x003F;
  std::uint16_t savedX87_ = kStandardX87;
  std::uint16_t savedX87Flags_ = 0;
  bool clearedX87Flags_ = false;
#endif
};

}  // namespace runtime
