// The reader and the writer against each other. Whatever the reader accepts, the writer writes as a text
// that the reader accepts again, giving the same tree up to what reading itself does to strings.
//
// "The second writing equals the first" is not that oracle, and neither is "write, read, write is a fixpoint
// after one round". The reader narrows every string to the ANSI code page and decodes the bytes as UTF-8,
// while the writer writes UTF-16 unchanged, so a string s written and read back becomes
// Utf8ToUtf16(NarrowAnsi(s)); and that mapping can change a string again on every round: the units U+00C3
// U+00A9 come back as U+00E9, which comes back as U+FFFD, which comes back as "?". What holds exactly, for
// one write and read, and what is checked:
// - a text written from an accepted tree is accepted;
// - the tree read back has the same kinds, counts, order and booleans;
// - each string and field name comes back as Utf8ToUtf16(NarrowAnsi(s)) of the one written;
// - each number comes back as one that is written with the same text: 15 significant digits survive the
//   extended type. The one exception is a number just above the smallest normal value, whose 15-digit text
//   can read back below it, and such a number is written "0";
// - in every object the name index gives each field name the position of the first field of that name.
//
// Each input is read twice: its bytes widened through the ANSI code page, as the plug-in reads a host text,
// and its bytes decoded as UTF-8, which reaches every code unit of the basic plane (the mark U+061F too).
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& where) {
  std::fprintf(stderr, "round trip broken at %s: %s\n", where.c_str(), what);
  std::abort();
}

std::u16string ReadBack(std::u16string_view written) {
  return unicode::Utf8ToUtf16(platform::NarrowAnsi(written));
}

// A number whose 15-digit text may read back as a subnormal, which the writer writes "0".
bool JustAboveSmallestNormal(long double v) { return std::fabs(v) < LDBL_MIN * (1.0L + 1e-14L); }

void CheckNameIndex(const TqjJSONobject& object, const std::string& where) {
  std::map<std::u16string, std::int32_t> first;
  const std::int32_t n = object.GetCount();
  for (std::int32_t i = 0; i < n; ++i) {
    const std::u16string name = static_cast<const TqjJSONobjectmethod*>(object.GetChild(i))->Name();
    first.emplace(name, i);
    if (object.GetHashTable().IndexOf(name) != first[name]) Fail("name index", where);
  }
}

// `written` is the tree that was written, `read` the tree read back from that text.
void Compare(const TqjJSONbase* written, const TqjJSONbase* read, const std::string& where) {
  if (written == nullptr || read == nullptr) {
    if (written != read) Fail("a value is missing", where);
    return;
  }
  if (written->ValueClass() != read->ValueClass()) Fail("kinds differ", where);
  switch (written->ValueClass()) {
    case TqjValueClass::Number: {
      const std::u16string a = TqjJSON::GenerateText(written);
      const std::u16string b = TqjJSON::GenerateText(read);
      const long double v = static_cast<const TqjJSONnumber*>(written)->GetExtended();
      if (a != b && !(b == u"0" && JustAboveSmallestNormal(v))) Fail("numbers differ", where);
      break;
    }
    case TqjValueClass::String:
      if (!(static_cast<const TqjJSONstring*>(read)->GetText() ==
            ReadBack(static_cast<const TqjJSONstring*>(written)->GetText().ToUtf16()))) {
        Fail("strings differ", where);
      }
      break;
    case TqjValueClass::Boolean:
      if (static_cast<const TqjJSONboolean*>(written)->GetBool() !=
          static_cast<const TqjJSONboolean*>(read)->GetBool()) {
        Fail("booleans differ", where);
      }
      break;
    case TqjValueClass::Pair: {
      const auto* a = static_cast<const TqjJSONobjectmethod*>(written);
      const auto* b = static_cast<const TqjJSONobjectmethod*>(read);
      if (!(b->Name() == ReadBack(a->Name().ToUtf16()))) Fail("names differ", where);
      Compare(a->ObjValue(), b->ObjValue(), where + ".value");
      break;
    }
    case TqjValueClass::List:
    case TqjValueClass::Object: {
      const std::int32_t n = written->GetCount();
      if (read->GetCount() != n) Fail("counts differ", where);
      for (std::int32_t i = 0; i < n; ++i) {
        Compare(written->GetChild(i), read->GetChild(i), where + "[" + std::to_string(i) + "]");
      }
      if (written->ValueClass() == TqjValueClass::Object) {
        CheckNameIndex(*static_cast<const TqjJSONobject*>(written), where);
        CheckNameIndex(*static_cast<const TqjJSONobject*>(read), where + "(read back)");
      }
      break;
    }
    case TqjValueClass::Null:
    case TqjValueClass::Base:
    case TqjValueClass::CustomList:
      break;
  }
}

void RoundTrip(std::u16string_view text) {
  const auto first = TqjJSON::ParseText(text);
  if (!first) return;
  const std::u16string written = TqjJSON::GenerateText(first.get());
  const auto second = TqjJSON::ParseText(written);
  if (!second) Fail("the written text is not accepted", "$");
  Compare(first.get(), second.get(), "$");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  RoundTrip(platform::WidenAnsi(bytes));
  RoundTrip(unicode::Utf8ToUtf16(bytes));
  return 0;
}
