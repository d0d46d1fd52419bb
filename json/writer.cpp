// The text writer: compact JSON, one output text grown in place, nothing written for what has no form.

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include "json/uQjJSON.h"
#include "platform/number_text.h"

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

class Writer {
 public:
  explicit Writer(std::u16string& out) : out_(out) {}

  void Value(const TqjJSONbase* value) {
    if (value == nullptr) return;
    switch (value->ValueClass()) {
      case TqjValueClass::Number:
        Number(static_cast<const TqjJSONnumber*>(value)->GetExtended());
        break;
      case TqjValueClass::String:
        String(static_cast<const TqjJSONstring*>(value)->GetText());
        break;
      case TqjValueClass::Boolean:
        out_ += static_cast<const TqjJSONboolean*>(value)->GetBool() ? u"true" : u"false";
        break;
      case TqjValueClass::Null:
        out_ += u"null";
        break;
      case TqjValueClass::List:
        Elements(value, u'[', u']');
        break;
      case TqjValueClass::Pair: {
        const auto* pair = static_cast<const TqjJSONobjectmethod*>(value);
        String(pair->Name());
        out_ += u':';
        Value(pair->ObjValue());
        break;
      }
      case TqjValueClass::Object:
        Elements(value, u'{', u'}');
        break;
      case TqjValueClass::Base:
      case TqjValueClass::CustomList:
        break;
    }
  }

 private:
  void Elements(const TqjJSONbase* container, char16_t open, char16_t close) {
    out_ += open;
    const std::int32_t n = container->GetCount();
    for (std::int32_t i = 0; i < n; ++i) {
      if (i > 0) out_ += u',';
      Value(container->GetChild(i));
    }
    out_ += close;
  }

  void Number(long double v) {
    // Below the smallest normal extended value (zeros of either sign, subnormals) the text is a bare 0.
    if (std::fabs(v) < LDBL_MIN) {
      out_ += u'0';
      return;
    }
    platform::AppendGeneralNumberText(out_, v, u'.');
  }

  void String(std::u16string_view s) {
    out_ += u'"';
    const std::size_t n = s.size();
    std::size_t run = 0;  // start of the units that go out unchanged
    for (std::size_t i = 0; i < n; ++i) {
      const char16_t c = s[i];
      if (c >= 0x20 && c != u'"' && c != u'/' && c != u'\\' && (c < 0xD800 || c > 0xDFFF)) continue;
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        ++i;  // a proper pair goes out as it is
        continue;
      }
      out_.append(s.data() + run, i - run);
      run = i + 1;
      switch (c) {
        case u'\b': out_ += u"\\b"; break;
        case u'\t': out_ += u"\\t"; break;
        case u'\n': out_ += u"\\n"; break;
        case u'\f': out_ += u"\\f"; break;
        case u'\r': out_ += u"\\r"; break;
        case u'"':
        case u'/':
        case u'\\':
          out_ += u'\\';
          out_ += c;
          break;
        default:
          if (c < 0x20) {
            out_ += u"\\u00";
            out_ += kHex[c >> 4];
            out_ += kHex[c & 0xF];
          } else {
            out_ += u'\uFFFD';  // an unpaired surrogate, as a trip through UTF-8 leaves it
          }
          break;
      }
    }
    out_.append(s.data() + run, n - run);
    out_ += u'"';
  }

  std::u16string& out_;
};

}  // namespace

std::u16string TqjJSON::GenerateText(const TqjJSONbase* obj) {
  std::u16string out;
  if (obj == nullptr) return out;
  Writer(out).Value(obj);
  return out;
}
