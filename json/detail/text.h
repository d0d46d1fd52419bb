// The text that string values and pair names hold, in the smaller of two forms: one byte per unit when every
// unit is below U+0100 (JSON texts are mostly ASCII, so most strings and nearly all names), UTF-16 units
// otherwise. The form follows from the units alone, so two equal texts are always held alike and compare by
// their bytes. The units live in a block of the library's pool (json/detail/pool.h), with no heap block and
// no allocator header per text; a text that fits in the place of the block's address (up to eight narrow or
// four wide units on 64-bit builds, half that on 32-bit ones) is kept right there and needs no block at all.
//
// A caller that wants UTF-16 gets its own copy (ToUtf16, or the conversion to std::u16string); the writer
// and the host's narrowing read either form as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "json/detail/byte_scan.h"
#include "json/detail/pool.h"
#include "runtime/checked_size.h"
#include "runtime/unit_scan.h"

// Builds with assertions or the address sanitizer check what a text is made of where nothing else would
// (the fuzzers' build too, whose sanitizers run without assertions).
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
#define QJ_TEXT_CHECKS_ITS_FORM 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QJ_TEXT_CHECKS_ITS_FORM 1
#endif
#endif

class TqjText {
 public:
  using NarrowUnits = std::basic_string_view<unsigned char>;

  // Texts of more units are refused as memory that cannot be had (std::bad_alloc), before any unit is read or
  // any block allocated: the top bit of the length tells the form.
  static constexpr std::size_t kMaxSize = 0x7FFFFFFF;

  TqjText() noexcept = default;
  explicit TqjText(std::u16string_view s) { Assign(s); }
  TqjText(TqjText&& other) noexcept { Take(other); }
  TqjText& operator=(TqjText&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  TqjText(const TqjText&) = delete;
  TqjText& operator=(const TqjText&) = delete;
  ~TqjText() { Release(); }

  // Replaces the text; when memory runs out the old text stays.
  void Assign(std::u16string_view s) { Assign(s, qjpool::ThreadCursor()); }
  void Assign(std::u16string_view s, qjpool::Cursor& cursor) { AssignUnits(s.data(), s.size(), cursor); }
  void AssignUnits(const char16_t* from, std::size_t n, qjpool::Cursor& cursor) {
    RefuseUncountable(n);
    if (HasWideUnit(from, n)) return Store(from, n, true, cursor);
    Store(from, n, false, cursor);
  }
  // Bytes (the byte reader's runs) stand for the units of equal value, so they are held as they are.
  void AssignUnits(const unsigned char* from, std::size_t n, qjpool::Cursor& cursor) { Store(from, n, false, cursor); }
  // UTF-16 units that the caller knows to be below U+0080 (the UTF-16 reader's runs), held narrow at once.
  // Equality takes one form per text for granted, and here nothing else would see a unit that breaks it.
  void AssignAsciiUnits(const char16_t* from, std::size_t n, qjpool::Cursor& cursor) {
#ifdef QJ_TEXT_CHECKS_ITS_FORM
    AbortUnlessAscii(from, n);
#endif
    Store(from, n, false, cursor);
  }

  // The block of a text too long to sit inside it, which another text may share (ShareBlock); null for a text
  // without one.
  const void* SharableBlock() const noexcept { return HasBlock() ? Block() : nullptr; }
  // Holds the very block of `other`, a text with a block (SharableBlock), instead of its own text. The caller
  // has handed that block out once more for it (qjpool::AddHolds): every holder frees it once. Blocks are
  // never written once made, so sharing them changes no text.
  void ShareBlock(const TqjText& other) noexcept {
    Release();
    std::memcpy(store_, other.store_, sizeof store_);
    size_ = other.size_;
  }

  // Whether the text holds a unit from U+0100 on, and so is kept as UTF-16.
  bool IsWide() const noexcept { return (size_ & kWide) != 0; }
  std::size_t size() const noexcept { return size_ & kMaxSize; }
  // Whether every unit is below U+0080: such a text is the same bytes in every ANSI code page.
  bool IsAscii() const noexcept {
    if (IsWide()) return false;
    const unsigned char* p = NarrowView().data();
    const unsigned char* end = p + size();
    return qjscan::FindFirst(p, end, [](auto v) { return qjscan::Above(v, 0x7F); },
                             [](unsigned char c) { return c > 0x7F; }) == end;
  }
  bool empty() const noexcept { return size() == 0; }
  // The units as they are held: NarrowView of a narrow text, WideView of a wide one.
  NarrowUnits NarrowView() const noexcept { return {static_cast<const unsigned char*>(Units()), size()}; }
  std::u16string_view WideView() const noexcept { return {static_cast<const char16_t*>(Units()), size()}; }
  char16_t operator[](std::size_t i) const noexcept {
    return IsWide() ? static_cast<const char16_t*>(Units())[i] : static_cast<const unsigned char*>(Units())[i];
  }

  // The text as UTF-16, in the caller's own string.
  std::u16string ToUtf16() const {
    std::u16string out;
    AppendUtf16To(out);
    return out;
  }
  operator std::u16string() const { return ToUtf16(); }  // NOLINT: copies out, as the wide texts did
  // The text as UTF-16 units: a wide text's own, or a narrow one's widened into `buffer`.
  std::u16string_view Utf16View(std::u16string& buffer) const {
    if (IsWide()) return WideView();
    buffer.clear();
    AppendUtf16To(buffer);
    return buffer;
  }
  void AppendUtf16To(std::u16string& out) const {
    if (IsWide()) {
      out.append(WideView());
      return;
    }
    const std::size_t at = out.size();
    out.resize(at + size());
    qjscan::WidenBytes(NarrowView().data(), size(), out.data() + at);
  }

  // Unit by unit, as UTF-16 texts compare.
  bool Equals(std::u16string_view other) const noexcept {
    if (other.size() != size()) return false;
    if (IsWide()) return WideView() == other;
    const unsigned char* mine = NarrowView().data();
    for (std::size_t i = 0; i < other.size(); ++i) {
      if (mine[i] != other[i]) return false;
    }
    return true;
  }
  friend bool operator==(const TqjText& a, const TqjText& b) noexcept {
    // Equal texts are held in the same form, so their bytes decide.
    return a.size_ == b.size_ &&
           (a.size() == 0 || std::memcmp(a.Units(), b.Units(), a.size() * (a.IsWide() ? 2 : 1)) == 0);
  }
  friend bool operator==(const TqjText& a, std::u16string_view b) noexcept { return a.Equals(b); }
  friend bool operator==(const TqjText& a, const std::u16string& b) noexcept { return a.Equals(b); }
  friend bool operator==(const TqjText& a, const char16_t* b) noexcept { return a.Equals(b); }

 private:
  static constexpr std::uint32_t kWide = 0x80000000u;
  static constexpr std::size_t kInlineBytes = sizeof(void*);

  template <char16_t kLimit>
  static const char16_t* FirstUnitAbove(const char16_t* p, std::size_t n) noexcept {
    using namespace runtime::scan;
    return FindFirst(p, p + n, [](auto v) { return Above(v, kLimit); }, [](char16_t c) { return c > kLimit; });
  }
  static bool HasWideUnit(const char16_t* p, std::size_t n) noexcept { return FirstUnitAbove<0xFF>(p, n) != p + n; }

  static void CopyUnits(const char16_t* from, std::size_t n, bool wide, void* to) noexcept {
    if (wide) {
      if (n != 0) std::memcpy(to, from, n * sizeof(char16_t));
    } else {
      qjscan::NarrowUnits(from, n, static_cast<unsigned char*>(to));
    }
  }
  static void CopyUnits(const unsigned char* from, std::size_t n, bool, void* to) noexcept {
    if (n != 0) std::memcpy(to, from, n);
  }

#ifdef QJ_TEXT_CHECKS_ITS_FORM
  static void AbortUnlessAscii(const char16_t* p, std::size_t n) noexcept {
    const char16_t* unit = FirstUnitAbove<0x7F>(p, n);
    if (unit == p + n) return;
    std::fprintf(stderr, "TqjText: unit %lu of %lu, U+%04X, is not ASCII, and would be held in the wrong form\n",
                 static_cast<unsigned long>(unit - p), static_cast<unsigned long>(n), static_cast<unsigned>(*unit));
    std::abort();
  }
#endif

  static void RefuseUncountable(std::size_t n) {
    if (n > kMaxSize) throw std::bad_alloc();  // a length the text cannot count: as memory running out
  }

  template <typename Unit>
  void Store(const Unit* from, std::size_t n, bool wide, qjpool::Cursor& cursor) {
    RefuseUncountable(n);
    const std::size_t bytes = runtime::CheckedSizeProduct(n, wide ? sizeof(char16_t) : 1);
    if (bytes <= kInlineBytes) {
      // The units may be this text's own, in its block or right here: copied out before either is reused.
      unsigned char units[kInlineBytes] = {};
      if (n > kInlineBytes) __builtin_unreachable();  // lets the compiler see that no 16-unit pass runs here
      CopyUnits(from, n, wide, units);
      Release();
      std::memcpy(store_, units, sizeof units);
    } else {
      void* units = qjpool::Allocate(cursor, bytes);
      CopyUnits(from, n, wide, units);
      Release();
      std::memcpy(store_, &units, sizeof units);
    }
    size_ = static_cast<std::uint32_t>(n) | (wide ? kWide : 0);
  }

  bool HasBlock() const noexcept { return size() * (IsWide() ? 2 : 1) > kInlineBytes; }
  const void* Units() const noexcept { return HasBlock() ? Block() : static_cast<const void*>(store_); }
  void* Block() const noexcept {
    void* block;
    std::memcpy(&block, store_, sizeof block);
    return block;
  }
  void Release() noexcept {
    if (HasBlock()) qjpool::Free(Block());
    size_ = 0;
  }
  void Take(TqjText& other) noexcept {
    std::memcpy(store_, other.store_, sizeof store_);
    size_ = std::exchange(other.size_, 0);
  }

  // The length with the form in its top bit, and the block's address (or the units) as bytes: aligned to 4
  // only, the text takes 12 bytes on 64-bit builds instead of 16 and fits behind a value's class tag.
  std::uint32_t size_ = 0;
  alignas(char16_t) unsigned char store_[kInlineBytes] = {};
};
