// The text that string values and pair names hold: UTF-16 units in a block of the library's pool
// (json/detail/pool.h), with no heap block and no allocator header per text; a text that fits in the place of the
// block's address (up to four units on 64-bit builds) is kept right there and needs no block at all. Reads
// as a std::u16string_view and converts to std::u16string where a caller wants its own copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "json/detail/byte_scan.h"
#include "json/detail/pool.h"
#include "runtime/checked_size.h"

class TqjText {
 public:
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
  // The same from `n` units of `from`; bytes (the byte reader's ASCII runs) become the units of equal value.
  template <typename Unit>
  void AssignUnits(const Unit* from, std::size_t n, qjpool::Cursor& cursor) {
    if constexpr (sizeof(std::size_t) > sizeof(std::uint32_t)) {
      if (n > 0xFFFFFFFFu) throw std::bad_alloc();  // a length the text cannot count: as memory running out
    }
    if (n <= kInline) {
      Release();
      CopyUnits(from, n, reinterpret_cast<char16_t*>(store_));
    } else {
      auto* units = static_cast<char16_t*>(qjpool::Allocate(cursor, runtime::CheckedSizeProduct(n, sizeof(char16_t))));
      CopyUnits(from, n, units);
      Release();
      std::memcpy(store_, &units, sizeof units);
    }
    size_ = static_cast<std::uint32_t>(n);
  }

  const char16_t* data() const noexcept { return size_ <= kInline ? reinterpret_cast<const char16_t*>(store_) : Block(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const char16_t* begin() const noexcept { return data(); }
  const char16_t* end() const noexcept { return data() + size_; }
  std::u16string_view View() const noexcept { return {data(), size_}; }
  operator std::u16string_view() const noexcept { return View(); }  // NOLINT: reads as a view
  operator std::u16string() const { return std::u16string(data(), size_); }  // NOLINT: copies out

  friend bool operator==(const TqjText& a, const TqjText& b) noexcept { return a.View() == b.View(); }
  friend bool operator==(const TqjText& a, std::u16string_view b) noexcept { return a.View() == b; }
  friend bool operator==(const TqjText& a, const std::u16string& b) noexcept { return a.View() == b; }
  friend bool operator==(const TqjText& a, const char16_t* b) noexcept { return a.View() == b; }

 private:
  static constexpr std::size_t kInline = sizeof(void*) / 2;  // units in the place of an address

  static void CopyUnits(const char16_t* from, std::size_t n, char16_t* to) noexcept {
    if (n != 0) std::memcpy(to, from, n * sizeof(char16_t));
  }
  static void CopyUnits(const unsigned char* from, std::size_t n, char16_t* to) noexcept { qjscan::WidenBytes(from, n, to); }

  char16_t* Block() const noexcept {
    char16_t* block;
    std::memcpy(&block, store_, sizeof block);
    return block;
  }
  void Release() noexcept {
    if (size_ > kInline) qjpool::Free(Block());
    size_ = 0;
  }
  void Take(TqjText& other) noexcept {
    std::memcpy(store_, other.store_, sizeof store_);
    size_ = std::exchange(other.size_, 0);
  }

  // A 32-bit length and the block's address (or the units) as bytes: aligned to 4 only, the text takes 12
  // bytes on 64-bit builds instead of 16 and fits behind a value's class tag.
  std::uint32_t size_ = 0;
  alignas(char16_t) unsigned char store_[sizeof(char16_t*)] = {};
};
