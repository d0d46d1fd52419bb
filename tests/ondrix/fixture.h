// A fresh isolate and context, entered, for each test; every test must give back every handle it took.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ondrix/ondrix.h"

namespace ondrix_test {

// A program and the text its completion value must give, with what the case is about.
struct EvalCase {
  const char* what;
  std::u16string_view source;
  std::u16string_view result;
};

// A program that is expected to give no result.
struct FailingCase {
  const char* what;
  std::u16string_view source;
};

// Copies a string handle's text and releases the handle; nullopt for a null handle.
inline std::optional<std::u16string> Take(V8String s) {
  if (s == nullptr) return std::nullopt;
  int32_t length = -1;
  const V8Char* units = v8_strinfo(s, &length);
  std::u16string text(units, static_cast<std::size_t>(length));
  v8_destroy_string(s);
  return text;
}

// For messages: ASCII stays, everything else shows as '?'.
inline std::string Ascii(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

inline std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ondrix_debug_live_handles(), 0) << "an earlier test leaked handles";
    v8_init();
    isolate_ = v8_new_isolate();
    ASSERT_NE(isolate_, nullptr);
    v8_enter_isolate(isolate_);
    context_ = v8_new_context(isolate_);
    ASSERT_NE(context_, nullptr);
    v8_enter_context(context_);
  }

  void TearDown() override {
    v8_leave_context(context_);
    v8_leave_isolate(isolate_);
    v8_destroy_context(context_);
    v8_destroy_isolate(isolate_);
    EXPECT_EQ(ondrix_debug_live_handles(), 0) << "handles left open";
    V8Isolate entered_isolate = nullptr;
    V8Context entered_context = nullptr;
    ondrix_debug_entered(&entered_isolate, &entered_context);
    EXPECT_EQ(entered_isolate, nullptr);
    EXPECT_EQ(entered_context, nullptr);
  }

  // Runs source in the entered context.
  static std::optional<std::u16string> Eval(std::u16string_view source) {
    const std::u16string text(source);
    return Take(v8_eval_asstr(nullptr, nullptr, text.c_str()));
  }

  // Each case's source, run in the entered context, gives its result.
  template <std::size_t N>
  static void ExpectResults(const EvalCase (&cases)[N]) {
    for (const EvalCase& c : cases) EXPECT_EQ(Eval(c.source), std::u16string(c.result)) << c.what;
  }

  V8Isolate isolate_ = nullptr;
  V8Context context_ = nullptr;
};

}  // namespace ondrix_test
