// The text that string values and pair names hold: UTF-16 units in a block of the library's pool
// (json/detail/pool.h), with no heap block and no allocator header per text; a text that fits in the place of the
// block's address (up to four units on 64-bit builds) is kept right there and needs no block at all. Reads
// as a std::u16string_view and converts to std::u16string where a caller wants its own copy.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "json/detail/pool.h"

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
  void Assign(std::u16string_view s, qjpool::Cursor& cursor) {
    if (s.size() <= kInline) {
      Release();
      if (!s.empty()) std::memcpy(store_.units, s.data(), s.size() * sizeof(char16_t));
    } else {
      auto* units = static_cast<char16_t*>(qjpool::Allocate(cursor, s.size() * sizeof(char16_t)));
      std::memcpy(units, s.data(), s.size() * sizeof(char16_t));
      Release();
      store_.block = units;
    }
    size_ = s.size();
  }

  const char16_t* data() const noexcept { return size_ <= kInline ? store_.units : store_.block; }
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

  void Release() noexcept {
    if (size_ > kInline) qjpool::Free(store_.block);
    size_ = 0;
  }
  void Take(TqjText& other) noexcept {
    store_ = other.store_;
    size_ = std::exchange(other.size_, 0);
  }

  union Store {
    char16_t* block;
    char16_t units[kInline];
  } store_{nullptr};
  std::size_t size_ = 0;
};
