// The text reader: recursive descent straight over the UTF-16 code units, no tokenizer. Every routine
// takes a cursor, reads one thing and advances it, or fails and leaves the cursor where it was.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "json/uQjJSON.h"
#include "platform/ansi_codepage.h"
#include "platform/number_text.h"
#include "platform/utf8.h"

namespace {

template <typename Out>
void AppendUtf8(Out& out, std::uint32_t c) {
  using Unit = typename Out::value_type;
  if (c < 0x80) {
    out += Unit(c);
  } else if (c < 0x800) {
    out += Unit(0xC0 + (c >> 6));
    out += Unit(0x80 + (c & 0x3F));
  } else if (c < 0x10000) {
    out += Unit(0xE0 + (c >> 12));
    out += Unit(0x80 + ((c >> 6) & 0x3F));
    out += Unit(0x80 + (c & 0x3F));
  } else {
    out += Unit(0xF0 + (c >> 18));
    out += Unit(0x80 + ((c >> 12) & 0x3F));
    out += Unit(0x80 + ((c >> 6) & 0x3F));
    out += Unit(0x80 + (c & 0x3F));
  }
}

inline bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

class TqjJSON::Reader {
 public:
  using Cursor = const char16_t*;

  explicit Reader(std::u16string_view txt) : end_(txt.data() + txt.size()) {}

  std::unique_ptr<TqjJSONbase> ParseValue(Cursor& cur);

 private:
  void SkipWhiteSpace(Cursor& p) const {
    while (p != end_ && *p < 0x21) ++p;
  }
  bool Matches(Cursor p, std::u16string_view word) const {
    return std::size_t(end_ - p) >= word.size() && std::u16string_view(p, word.size()) == word;
  }
  std::unique_ptr<TqjJSONbase> ParseNumber(Cursor& cur);
  bool ParseStringText(Cursor& cur, std::u16string& out);
  bool UnescapeString(std::u16string_view raw, std::u16string& out);
  std::unique_ptr<TqjJSONbase> ParseList(Cursor& cur);
  std::unique_ptr<TqjJSONbase> ParseObject(Cursor& cur);
  bool ParsePair(Cursor& cur, TqjJSONobject& object);
  bool EnterNesting() {
    if (depth_ >= TqjJSON::kMaxNesting) {
      fatal_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  const char16_t* end_;
  int depth_ = 0;
  // Set by a conversion error or the nesting limit: the whole text is then not accepted, so every routine
  // on the way up gives up at once instead of trying alternatives.
  bool fatal_ = false;
};

std::unique_ptr<TqjJSONbase> TqjJSON::Reader::ParseValue(Cursor& cur) {
  Cursor p = cur;
  SkipWhiteSpace(p);
  if (p == end_) return nullptr;
  std::unique_ptr<TqjJSONbase> v;
  // Each kind of value has its own first code units, so looking at the first one picks the only routine
  // that can succeed.
  switch (*p) {
    case u't':
      if (Matches(p, u"true")) {
        v = TqjJSONboolean::Generate(true);
        p += 4;
      }
      break;
    case u'f':
      if (Matches(p, u"false")) {
        v = TqjJSONboolean::Generate(false);
        p += 5;
      }
      break;
    case u'n':
      if (Matches(p, u"null")) {
        v = std::make_unique<TqjJSONnull>();
        p += 4;
      }
      break;
    case u'"': {
      std::u16string text;
      if (ParseStringText(p, text)) v = TqjJSONstring::Generate(std::move(text));
      break;
    }
    case u'[':
      v = ParseList(p);
      break;
    case u'{':
      v = ParseObject(p);
      break;
    default:
      if (IsDigit(*p) || *p == u'+' || *p == u'-') v = ParseNumber(p);
      break;
  }
  if (v) cur = p;
  return v;
}

std::unique_ptr<TqjJSONbase> TqjJSON::Reader::ParseNumber(Cursor& cur) {
  Cursor p = cur;
  bool negative = false;
  if (*p == u'+' || *p == u'-') {
    negative = *p == u'-';
    if (++p == end_) return nullptr;
  }
  const Cursor intBegin = p;
  while (p != end_ && IsDigit(*p)) ++p;
  const Cursor intEnd = p;
  if (intBegin == intEnd) return nullptr;
  Cursor fracBegin = p;
  Cursor fracEnd = p;
  if (p != end_ && *p == u'.') {
    fracBegin = ++p;
    while (p != end_ && IsDigit(*p)) ++p;
    fracEnd = p;
    if (fracBegin == fracEnd) return nullptr;
  }
  std::int64_t exponent = 0;
  if (p != end_ && (*p == u'e' || *p == u'E')) {
    ++p;
    bool negExp = false;
    if (p != end_ && (*p == u'+' || *p == u'-')) negExp = *p++ == u'-';
    const Cursor expBegin = p;
    while (p != end_ && IsDigit(*p)) {
      if (exponent < 5000) exponent = exponent * 10 + (*p - u'0');
      ++p;
    }
    if (p == expBegin) return nullptr;
    // Whatever the digits before it, such an exponent is a conversion error for the whole text.
    if (exponent >= 5000) {
      fatal_ = true;
      return nullptr;
    }
    if (negExp) exponent = -exponent;
  }

  // Significant digits are those after the leading zeros, across the point.
  const auto fracCount = std::int64_t(fracEnd - fracBegin);
  Cursor s = intBegin;
  while (s != intEnd && *s == u'0') ++s;
  if (s == intEnd) {
    s = fracBegin;
    while (s != fracEnd && *s == u'0') ++s;
  }
  const std::int64_t significant = s < intEnd ? (intEnd - s) + fracCount : fracEnd - s;
  long double value = 0;
  bool ok;
  if (significant <= 19) {
    // The usual case: the digits fit 64 bits and no text is built.
    std::uint64_t mantissa = 0;
    for (Cursor d = s; d < intEnd; ++d) mantissa = mantissa * 10 + std::uint64_t(*d - u'0');
    for (Cursor d = s > fracBegin ? s : fracBegin; d != fracEnd; ++d) {
      mantissa = mantissa * 10 + std::uint64_t(*d - u'0');
    }
    ok = platform::DecimalToExtended(negative, mantissa, exponent - fracCount, value);
  } else {
    std::string digits;
    digits.reserve(std::size_t(significant));
    for (Cursor d = s; d < intEnd; ++d) digits += char(*d);
    for (Cursor d = s > fracBegin ? s : fracBegin; d != fracEnd; ++d) digits += char(*d);
    ok = platform::DecimalToExtended(negative, digits, exponent - fracCount, value);
  }
  if (!ok) {
    fatal_ = true;
    return nullptr;
  }
  auto number = TqjJSONnumber::Generate(value);
  cur = p;
  return number;
}

bool TqjJSON::Reader::ParseStringText(Cursor& cur, std::u16string& out) {
  Cursor p = cur;
  if (p == end_ || *p != u'"') return false;
  const Cursor rawBegin = ++p;
  bool plain = true;  // no escape and nothing above ASCII: the content is the text as it stands
  while (p != end_) {
    const char16_t c = *p;
    if (c == u'"') break;
    if (c == u'\\') {
      // The backslash and the unit after it go together; a text that ends in between has no closing quote.
      if (end_ - p < 2) return false;
      plain = false;
      p += 2;
      continue;
    }
    if (c >= 0x80) plain = false;
    ++p;
  }
  if (p == end_) return false;
  const std::u16string_view raw(rawBegin, std::size_t(p - rawBegin));
  if (plain) {
    out.assign(raw);
  } else if (!UnescapeString(raw, out)) {
    return false;
  }
  cur = p + 1;
  return true;
}

bool TqjJSON::Reader::UnescapeString(std::u16string_view raw, std::u16string& out) {
  std::u16string unescaped;
  unescaped.reserve(raw.size());
  bool ascii = true;
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t c = raw[i];
    if (c != u'\\') {
      if (c >= 0x80) ascii = false;
      unescaped += c;
      continue;
    }
    if (++i == n) break;
    switch (raw[i]) {
      case u'"': unescaped += u'"'; break;
      case u'\'': unescaped += u'\''; break;
      case u'/': unescaped += u'/'; break;
      case u'\\': unescaped += u'\\'; break;
      case u'b': unescaped += u'\b'; break;
      case u'f': unescaped += u'\f'; break;
      case u'n': unescaped += u'\n'; break;
      case u'r': unescaped += u'\r'; break;
      case u't': unescaped += u'\t'; break;
      case u'u': {
        const std::size_t count = n - (i + 1) < 4 ? n - (i + 1) : 4;
        if (count == 0) {
          fatal_ = true;
          return false;
        }
        std::uint32_t code = 0;
        for (std::size_t k = 1; k <= count; ++k) {
          const int h = HexValue(raw[i + k]);
          if (h < 0) {
            fatal_ = true;
            return false;
          }
          code = code * 16 + std::uint32_t(h);
        }
        if (code >= 0x80) ascii = false;
        AppendUtf8(unescaped, code);
        i += count;
        break;
      }
      default:
        break;  // an escape nobody defined vanishes together with its backslash
    }
  }
  out.clear();
  if (ascii) {
    // Narrowing and UTF-8 decoding leave ASCII as it is.
    out = std::move(unescaped);
  } else {
    platform::AppendUtf8AsUtf16(platform::NarrowAnsi(unescaped), out);
  }
  return true;
}

std::unique_ptr<TqjJSONbase> TqjJSON::Reader::ParseList(Cursor& cur) {
  Cursor p = cur;
  if (p == end_ || *p != u'[') return nullptr;
  if (!EnterNesting()) return nullptr;
  ++p;
  auto list = TqjJSONlist::Generate();
  TqjJSONlist& target = *list;
  for (;;) {
    auto v = ParseValue(p);
    if (!v) break;
    TqjJSON::AppendToList(target, std::move(v));
    SkipWhiteSpace(p);
    if (p != end_ && *p == u',') ++p;
  }
  --depth_;
  if (fatal_) return nullptr;
  SkipWhiteSpace(p);
  if (p == end_ || *p != u']') return nullptr;
  cur = p + 1;
  return list;
}

bool TqjJSON::Reader::ParsePair(Cursor& cur, TqjJSONobject& object) {
  Cursor p = cur;
  SkipWhiteSpace(p);
  if (p == end_) return false;
  std::u16string name;
  if (!ParseStringText(p, name)) return false;
  SkipWhiteSpace(p);
  if (p == end_ || *p != u':') return false;
  ++p;
  auto v = ParseValue(p);
  if (!v) return false;
  TqjJSON::AppendToObject(object, std::move(name), std::move(v));
  cur = p;
  return true;
}

std::unique_ptr<TqjJSONbase> TqjJSON::Reader::ParseObject(Cursor& cur) {
  Cursor p = cur;
  if (p == end_ || *p != u'{') return nullptr;
  if (!EnterNesting()) return nullptr;
  ++p;
  auto object = TqjJSONobject::Generate(true);
  for (;;) {
    if (!ParsePair(p, *object)) break;
    SkipWhiteSpace(p);
    if (p != end_ && *p == u',') ++p;
  }
  --depth_;
  if (fatal_) return nullptr;
  SkipWhiteSpace(p);
  if (p == end_ || *p != u'}') return nullptr;
  cur = p + 1;
  return object;
}

void TqjJSON::AppendToList(TqjJSONlist& list, std::unique_ptr<TqjJSONbase> value) {
  list.AppendOwned(std::move(value));
}

void TqjJSON::AppendToObject(TqjJSONobject& object, std::u16string&& name, std::unique_ptr<TqjJSONbase> value) {
  auto pair = std::make_unique<TqjJSONobjectmethod>();
  pair->FName = std::move(name);
  pair->FValue = std::move(value);
  object.AddPair(std::move(pair));
}

std::unique_ptr<TqjJSONbase> TqjJSON::ParseText(std::u16string_view txt) noexcept {
  try {
    if (txt.empty()) return nullptr;
    // The mark that a UTF-8 byte-order mark becomes after a trip through an ANSI code page.
    if (txt.size() >= 3 && txt[0] == 0x00EF && txt[1] == 0x00BB && txt[2] == 0x061F) {
      txt.remove_prefix(3);
      if (txt.empty()) return nullptr;
    }
    Reader reader(txt);
    Reader::Cursor cur = txt.data();
    return reader.ParseValue(cur);
  } catch (...) {
    // Whatever was built is owned by unique_ptrs on the way out and is gone by now.
    return nullptr;
  }
}

std::string CodePointToUTF8(std::uint32_t c) {
  std::string bytes;
  AppendUtf8(bytes, c);
  return bytes;
}
