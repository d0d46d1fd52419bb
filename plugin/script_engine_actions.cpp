#include "plugin/script_engine_actions.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine_library.h"
#include "engine/v8.h"
#include "platform/message_box.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_text.h"
#include "plugin/plugin_texts.h"

std::unique_ptr<Tv8Engine>& GlobalEngine() {
  static std::unique_ptr<Tv8Engine> engine;
  return engine;
}

bool StartEngine() {
  EngineLibrary().v8_init();
  auto engine = std::make_unique<Tv8Engine>();
  std::unique_ptr<Tv8Engine>& current = GlobalEngine();
  if (current) {
    // Nothing runs in the replaced engine again; leaving it first keeps the thread's entries balanced.
    current->leave();
    current.reset();
  }
  current = std::move(engine);
  current->enter();
  return true;
}

namespace {

Tv8Engine& RunningEngine() {
  if (!GlobalEngine()) StartEngine();
  return *GlobalEngine();
}

}  // namespace

namespace {

// Whether the unit needs an escape inside a single-quoted literal.
inline bool NeedsEscape(char16_t unit) {
  return unit == u'\\' || unit == u'\'' || unit == u'\n' || unit == u'\r' || unit == u'\0' || (unit & 0xFFFE) == 0x2028;
}

// The first unit from p on that NeedsEscape, or end; eight units per step where the machine allows.
const char16_t* FindEscape(const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i backslash = _mm_set1_epi16(0x5C);
  const __m128i apostrophe = _mm_set1_epi16(0x27);
  const __m128i lineFeed = _mm_set1_epi16(0x0A);
  const __m128i carriageReturn = _mm_set1_epi16(0x0D);
  const __m128i separatorMask = _mm_set1_epi16(static_cast<short>(0xFFFE));
  const __m128i separator = _mm_set1_epi16(0x2028);
  while (end - p >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(v, backslash), _mm_cmpeq_epi16(v, apostrophe));
    hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi16(v, lineFeed), _mm_cmpeq_epi16(v, carriageReturn)));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi16(v, zero));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi16(_mm_and_si128(v, separatorMask), separator));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(unsigned(mask)) / 2;
    p += 8;
  }
#endif
  while (p != end && !NeedsEscape(*p)) ++p;
  return p;
}

}  // namespace

void AppendSingleQuotedLiteralBody(std::u16string& program, std::u16string_view text) {
  // Whole runs of units that need no escape are copied at once: the text is most of the program.
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  for (;;) {
    const char16_t* run = FindEscape(p, end);
    program.append(p, std::size_t(run - p));
    if (run == end) break;
    switch (*run) {
      case u'\\': program += u"\\\\"; break;
      case u'\'': program += u"\\'"; break;
      case u'\n': program += u"\\n"; break;
      case u'\r': program += u"\\r"; break;
      case u'\0': program += u"\\u0000"; break;
      case 0x2028: program += u"\\u2028"; break;
      default: program += u"\\u2029"; break;
    }
    p = run + 1;
  }
}

bool ExecParseArray(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* index,
                    const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(json)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  const std::u16string text = ReadHostText(json);
  const std::u16string member = ReadHostText(field);
  const std::u16string position = ReadHostText(index);
  std::u16string program;
  program.reserve(text.size() + text.size() / 8 + member.size() + position.size() + 96);
  program += u"function test(){var txt ='";
  AppendSingleQuotedLiteralBody(program, text);
  // The member and the index stay expressions the author writes: "a.b" reads a nested member, "'k'" a named one.
  program += u"';var obj =JSON.parse(txt);return obj.";
  program += member;
  program += u"[";
  program += position;
  program += u"];}test();";
  SetHostVariable(resultVariable, RunningEngine().eval(program));
  return true;
}

bool ExecStringify(const HostTextSlot* text, const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(text)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  std::u16string program = u"function test2(){var txt ='";
  AppendSingleQuotedLiteralBody(program, ReadHostText(text));
  program += u"';var myJSON = JSON.stringify(txt);return myJSON;}test2();";
  std::u16string result = RunningEngine().eval(program);
  result.erase(std::remove(result.begin(), result.end(), u'\\'), result.end());
  if (!result.empty()) SetHostVariable(resultVariable, result);
  return true;
}
