// The floating-point environment that our number work assumes: IEEE arithmetic rounded to nearest, no traps,
// subnormals kept. A host process sets the x87 unit and SSE's control register as its own runtime wants: a
// reduced x87 precision (53 or 24 bits), another rounding direction, unmasked exceptions (invalid operation,
// division by zero and overflow trapping), subnormals flushed to zero. While a StandardFloatingPoint lives,
// both units compute under the standard setting: the x87 unit at its own default (full 64-bit significand,
// nearest, every exception masked), SSE at its own (nearest, masked, no flushing). The caller's settings come
// back when it ends, on every way out, and so do its exception flags, exactly as they were: those it had raised
// itself, and none of our work's.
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
    const std::uint16_t status = ReadX87StatusWord();
    savedX87Flags_ = status & kX87StatusFlags;
    if (savedX87_ == kStandardX87) return;
    // A flag pending for an exception the caller unmasked would trap at the very next instruction, in our
    // code: the flags are cleared meanwhile, and come back at the end.
    if (UnmasksAnException(savedX87_) && (status & kX87StatusPending) != 0) {
      clearedX87Flags_ = true;
      asm volatile("fnclex" : : : "memory");
    }
    LoadX87ControlWord(kStandardX87);
  }
  ~StandardFloatingPoint() {
    // Both registers come back as the caller left them, flags included: a caller that reads its flags after
    // the call (or traps on them) finds only those it raised itself. Mostly its flags already hold every one
    // our work raised (the inexact flag, nearly always), and a standard setting then costs no load at all.
    if (ReadSseControl() != savedSse_) LoadSseControl(savedSse_);
    GiveBackX87Flags();
    if (savedX87_ != kStandardX87) LoadX87ControlWord(savedX87_);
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

  // The status word's flags become those the caller had, before its own control word is back: a flag of our
  // own masked work would otherwise stay for the caller to read, or trap at its next x87 instruction.
  void GiveBackX87Flags() noexcept {
    if (!clearedX87Flags_ && (ReadX87StatusWord() & kX87StatusFlags) == savedX87Flags_) return;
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
