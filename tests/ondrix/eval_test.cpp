// Evaluation: completion values as String(v) gives them, failures as null, exact UTF-16 both ways, JSON.
#include "fixture.h"

namespace ondrix_test {
namespace {

TEST_F(Engine, EvalGivesTheCompletionValueAsStringWouldConvertIt) {
  // String(v) rules shown here: minus zero gives 0, an array joins its elements and nested arrays
  // with commas and writes null as empty (hence the trailing comma), and a program's value is that
  // of the last statement that gave one, so the if block's 'branch' replaces v * 10.
  const EvalCase cases[] = {
      {"integer", u"1 + 2", u"3"},
      {"shortest round-trip double", u"0.1 + 0.2", u"0.30000000000000004"},
      {"large number in exponent form", u"1e21", u"1e+21"},
      {"negative zero", u"-0", u"0"},
      {"not a number", u"0 / 0", u"NaN"},
      {"infinity", u"-1 / 0", u"-Infinity"},
      {"boolean", u"1 < 2", u"true"},
      {"string", u"'abc'", u"abc"},
      {"empty string", u"''", u""},
      {"null", u"null", u"null"},
      {"undefined", u"undefined", u"undefined"},
      {"declaration only", u"var declared = 5;", u"undefined"},
      {"empty program", u"", u"undefined"},
      {"last expression statement", u"var v = 2; v * 10; if (v) { 'branch'; }", u"branch"},
      {"plain object", u"({a: 1})", u"[object Object]"},
      {"array", u"[1, [2, 3], null]", u"1,2,3,"},
      {"own toString", u"({toString: function () { return 'mine'; }})", u"mine"},
      {"symbol, which only String() can convert", u"Symbol('tag')", u"Symbol(tag)"},
      {"function result", u"(function () { return 7; })()", u"7"},
  };
  ExpectResults(cases);
}

TEST_F(Engine, EvalGivesNullWhenTheProgramFails) {
  // Conversion failures count as the program failing: a completion value whose toString throws, or
  // that has neither toString nor valueOf, gives null just as a throw does.
  const FailingCase cases[] = {
      {"thrown error", u"throw new Error('boom')"},
      {"thrown primitive", u"throw 5"},
      {"syntax error", u"1 +"},
      {"unterminated literal", u"var s = 'abc"},
      {"unknown name", u"notDefinedAnywhere"},
      {"conversion throws", u"({toString: function () { throw 1; }})"},
      {"nothing to convert with", u"({toString: null, valueOf: null})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.source), std::nullopt) << c.what;
    EXPECT_EQ(ondrix_eval_out_of_memory(), 0) << c.what << ": a failing program is not a lack of memory";
  }
  // A RangeError whose message speaks of allocation is still the program's own throw.
  EXPECT_EQ(Eval(u"throw new RangeError('alloc failed')"), std::nullopt);
  EXPECT_EQ(ondrix_eval_out_of_memory(), 0) << "only a refused allocation counts";
  EXPECT_EQ(Take(v8_eval_asstr(nullptr, nullptr, nullptr)), std::nullopt) << "null source";
  EXPECT_EQ(Eval(u"'still usable'"), u"still usable") << "a failed program leaves the context working";
}

// Why a program gave nothing, as String() of what it threw; a run that gave a result, or whose thrown value
// cannot be made text, has no reason to tell.
TEST_F(Engine, EvalKeepsWhatTheFailedProgramThrew) {
  struct Case {
    const char* what;
    const char16_t* source;
    std::optional<std::u16string> error;
  };
  const Case cases[] = {
      {"thrown error", u"throw new Error('boom')", u"Error: boom"},
      {"thrown primitive", u"throw 5", u"5"},
      {"unknown name", u"notDefinedAnywhere", u"ReferenceError: identifier 'notDefinedAnywhere' undefined"},
      {"JSON that is not", u"JSON.parse('{x')", u"SyntaxError: invalid json (at offset 2)"},
      {"a thrown value that cannot be made text", u"throw {toString: function () { throw 1; }}", std::nullopt},
      {"a result", u"'fine'", std::nullopt},
      {"an empty result", u"''", std::nullopt},
  };
  // Each run replaces the reason: the case whose thrown value cannot be made text follows one that
  // left a SyntaxError, and expects none.
  for (const Case& c : cases) {
    Eval(c.source);
    // Take also releases the error handle, which the fixture's live-handle count at teardown
    // requires.
    EXPECT_EQ(Take(ondrix_eval_error()), c.error) << c.what;
  }
  EXPECT_EQ(Eval(u"1 +"), std::nullopt);
  const std::optional<std::u16string> syntax = Take(ondrix_eval_error());
  // Only the prefix is checked: rfind at position 0 tests that the text starts with it, and
  // value_or makes a missing reason fail.
  EXPECT_EQ(syntax.value_or(u"").rfind(u"SyntaxError: ", 0), 0u) << "a program that does not compile";
  EXPECT_EQ(Take(ondrix_eval_call_asstr(nullptr, nullptr, u"(function (t) { return t; })", nullptr, -1)),
            std::nullopt);
  EXPECT_EQ(Take(ondrix_eval_error()), std::nullopt) << "a refused argument runs nothing";
}

#if defined(_WIN32) && !defined(_WIN64)
// A 32-bit process runs out of address space long before the machine runs out of memory, so a program can
// exhaust the engine's memory here without harm.
TEST_F(Engine, EvalTellsWhenMemoryRanOut) {
  EXPECT_EQ(Eval(u"var s = 'x'; for (;;) s += s;"), std::nullopt);
  EXPECT_EQ(ondrix_eval_out_of_memory(), 1);
  EXPECT_EQ(Take(ondrix_eval_error()), std::nullopt) << "memory running out is not the program's error";
  // s still holds the huge string from the failed run; setting it to null lets that go within the
  // same context.
  EXPECT_EQ(Eval(u"s = null; 'recovered'"), u"recovered");
  EXPECT_EQ(ondrix_eval_out_of_memory(), 0) << "the next evaluation starts afresh";
}
#endif

TEST_F(Engine, GlobalsPersistAcrossProgramsAndStayInTheirContext) {
  // Function and var declarations give no value, so the assignment's 'A' is the program's value.
  EXPECT_EQ(Eval(u"function test() { return 'first'; } var kept = 41; Array.prototype.tag = 'A';"),
            u"A") << "the last value-producing statement";
  EXPECT_EQ(Eval(u"kept + 1"), u"42");
  EXPECT_EQ(Eval(u"function test() { return 'second'; } test();"), u"second") << "redefinition replaces";

  // A second context of the same isolate, reached by explicit handles while the fixture's stays
  // entered.
  V8Context other = v8_new_context(isolate_);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Take(v8_eval_asstr(isolate_, other, u"typeof kept + ',' + typeof test + ',' + [].tag")),
            u"undefined,undefined,undefined")
      << "each context has its own global object and built-ins";
  // Destroyed here so the teardown's live-handle count comes to zero.
  v8_destroy_context(other);
}

TEST_F(Engine, TextsGoInAndComeOutExactly) {
  // Lone surrogates pass through untouched from escapes and from raw source alike, and zero units
  // survive because lengths travel with the text; 56832 is 0xDE00, the pair's second unit.
  const EvalCase cases[] = {
      {"two- and three-byte units", u"'\u00e9\u0800\uffff'", u"\u00e9\u0800\uffff"},
      {"surrogate pair from source", u"'\U0001F600'", u"\U0001F600"},
      {"surrogate pair is two units", u"'\U0001F600'.length + ':' + '\U0001F600'.charCodeAt(1)", u"2:56832"},
      {"surrogate pair from escapes", u"'\\uD83D\\uDE00'", u"\U0001F600"},
      {"code point above the BMP", u"String.fromCodePoint(0x10FFFF)", u"\U0010FFFF"},
      {"lone high surrogate from escape", u"'a\\uD800b'", u"a\xD800" u"b"},
      {"lone low surrogate from escape", u"'\\uDC00'", u"\xDC00"},
      {"lone surrogate from source", u"'x\xDBFF'", u"x\xDBFF"},
      {"lone surrogate seen by script", u"'\xD800'.charCodeAt(0)", u"55296"},
      {"zero units inside", u"'a\\u0000b\\0'", std::u16string_view(u"a\0b\0", 4)},
      {"only a zero unit", u"String.fromCharCode(0)", std::u16string_view(u"\0", 1)},
  };
  ExpectResults(cases);
}

TEST_F(Engine, JsonParseAndStringifyWork) {
  const EvalCase cases[] = {
      {"member of a parsed array",
       u"function test(){var txt ='{\"a\":[10,20]}';var obj =JSON.parse(txt);return obj.a[1];}test();", u"20"},
      {"nested member and quoted index",
       u"var o = JSON.parse('{\"a\":{\"b\":[{\"k\":\"v\"}]}}'); o.a.b[0]['k']", u"v"},
      {"string literal with escapes",
       u"function test2(){var txt ='a\"b\\tc';var myJSON = JSON.stringify(txt);return myJSON;}test2();",
       u"\"a\\\"b\\tc\""},
      {"round trip keeps order and escapes",
       u"JSON.stringify(JSON.parse('{\"z\":1,\"a\":[true,null,\"\\\\u00e9\\\\u0000\"],\"n\":-1.5e3}'))",
       u"{\"z\":1,\"a\":[true,null,\"\u00e9\\u0000\"],\"n\":-1500}"},
      {"non-BMP text stays whole", u"JSON.parse('\"\\\\ud83d\\\\ude00\"')", u"\U0001F600"},
      {"missing member throws", u"JSON.parse('{\"a\":1}').b[0]", u""},
  };
  // An empty result marks a case that must fail, so a case expecting an empty text cannot be
  // written in this table.
  for (const auto& c : cases) {
    if (c.result.empty()) {
      EXPECT_EQ(Eval(c.source), std::nullopt) << c.what;
    } else {
      EXPECT_EQ(Eval(c.source), std::u16string(c.result)) << c.what;
    }
  }
  EXPECT_EQ(Eval(u"JSON.parse('{bad json}')"), std::nullopt) << "malformed JSON is a thrown SyntaxError";
}

TEST_F(Engine, LargeTextsRoundTrip) {
  std::u16string big;
  // 100000 letters, then é and a two-unit emoji: 100003 units, as the length check below expects.
  for (int i = 0; i < 100000; ++i) big += static_cast<char16_t>(u'a' + i % 26);
  big += u"\u00e9\U0001F600";
  // The text goes in as a quoted literal inside the source, which works because it holds no quote
  // or backslash.
  EXPECT_EQ(Eval(u"var s = '" + big + u"'; s"), big);
  // s survives as a global from the previous program.
  EXPECT_EQ(Eval(u"s.length"), u"100003");
}

// The text goes in as data: the program's completion value is called with it.
std::optional<std::u16string> EvalCall(std::u16string_view source, std::u16string_view argument) {
  // A terminated copy for c_str(); the argument goes by pointer and length, so zero units inside
  // it survive.
  const std::u16string program(source);
  return Take(ondrix_eval_call_asstr(nullptr, nullptr, program.c_str(), argument.data(),
                                     static_cast<int32_t>(argument.size())));
}

TEST_F(Engine, EvalCallHandsTheTextOverExactly) {
  const std::u16string_view texts[] = {
      u"",
      u"plain",
      u"';globalThis.ran=1;'",  // would end a quoted literal: as data it is only text
      u"back\\slash \"quoted\" line\nbreak\r\u2028\u2029",
      u"\u00e9\u0800\uffff\U0001F600",
      u"lone \xD800 and \xDC00 surrogates, reversed \xDC00\xD800",
      std::u16string_view(u"zero\0units\0", 11),
  };
  for (const std::u16string_view text : texts) {
    // The identity function gives the text back unit for unit, lone surrogates and zero units
    // included.
    EXPECT_EQ(EvalCall(u"(function (t) { return t; })", text), std::u16string(text)) << Ascii(text);
    const std::string length = std::to_string(text.size());
    // The completion value is the function count itself, declared by the first statement.
    EXPECT_EQ(EvalCall(u"function count(t) { return t.length; } count", text), Widen(length)) << Ascii(text);
  }
  EXPECT_EQ(Eval(u"typeof ran"), u"undefined");

  // Runs of ASCII are converted in blocks: a non-ASCII unit at every offset of and around a block.
  for (std::size_t at = 0; at < 40; ++at) {
    std::u16string text(40, u'x');
    // Alternates U+00E9 and U+20AC by the parity of the offset.
    text[at] = at % 2 == 0 ? u'\u00e9' : u'\u20ac';
    EXPECT_EQ(EvalCall(u"(function (t) { return t; })", text), text) << "non-ASCII unit at " << at;
  }
  std::u16string big;
  // Every 97th unit, starting at 0, is a unit from U+4E00 upward; the rest are letters.
  for (int i = 0; i < 100000; ++i) big += static_cast<char16_t>(i % 97 == 0 ? 0x4E00 + i % 500 : u'a' + i % 26);
  EXPECT_EQ(EvalCall(u"(function (t) { return JSON.parse(JSON.stringify(t)); })", big), big);
}

TEST_F(Engine, EvalCallGivesNullWhenItCannotCall) {
  const FailingCase cases[] = {
      {"completion value is not a function", u"42"},
      {"source does not compile", u"function ("},
      {"function throws", u"(function (t) { throw new Error(t); })"},
      {"result's conversion throws", u"(function () { return {toString: null, valueOf: null}; })"},
  };
  for (const auto& c : cases) {
    // None of these failures is reported as a lack of memory or a timeout.
    EXPECT_EQ(EvalCall(c.source, u"text"), std::nullopt) << c.what;
    EXPECT_EQ(ondrix_eval_out_of_memory(), 0) << c.what;
    EXPECT_EQ(ondrix_eval_timed_out(), 0) << c.what;
  }
  const V8Char* identity = u"(function (t) { return typeof t + ':' + t.length; })";
  EXPECT_EQ(Take(ondrix_eval_call_asstr(nullptr, nullptr, identity, u"abc", -1)), std::nullopt) << "negative length";
  EXPECT_EQ(Take(ondrix_eval_call_asstr(nullptr, nullptr, identity, nullptr, 3)), std::nullopt) << "null text";
  // A null text is accepted only with length 0, where it is the empty string.
  EXPECT_EQ(Take(ondrix_eval_call_asstr(nullptr, nullptr, identity, nullptr, 0)), u"string:0") << "null, empty";
  EXPECT_EQ(Take(ondrix_eval_call_asstr(nullptr, nullptr, nullptr, u"abc", 3)), std::nullopt) << "null source";
}

}  // namespace
}  // namespace ondrix_test
