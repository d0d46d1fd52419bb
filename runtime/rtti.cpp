/*
 * Implements the readings of a boxed TValue, the lookups on a class description, the invocation of
 * a described method, and the text conversions that unboxing and boxing use. Each reading tries
 * the held alternatives in a fixed order and throws EInvocationError when none of them applies.
 * InheritsFrom walks the parent pointers set by QUILLET_DESCRIBE_CLASS, and Invoke passes straight
 * to the method's invoker. The invoker checks the values and converts them through the rtti_detail
 * helpers here.
 */
#include "runtime/rtti.h"

#include <cmath>

#include "platform/ansi_codepage.h"
#include "runtime/errors.h"

namespace runtime {

namespace {

// These names appear in the message thrown when a parameter's kind takes no boxed value; a value
// outside the enumerators reads as "unknown".
const char* KindName(TypeKind kind) {
  switch (kind) {
    case TypeKind::Integer: return "integer";
    case TypeKind::Float: return "floating point";
    case TypeKind::Int64: return "64-bit integer";
    case TypeKind::ShortString: return "short string";
    case TypeKind::AnsiString: return "8-bit string";
    case TypeKind::WideString: return "wide string";
    case TypeKind::UnicodeString: return "UTF-16 string";
    case TypeKind::Variant: return "variant";
    case TypeKind::Char: return "character";
    case TypeKind::Enumeration: return "enumeration";
    case TypeKind::Set: return "set";
    case TypeKind::Class: return "class";
    case TypeKind::Record: return "record";
    case TypeKind::Array: return "array";
    case TypeKind::Pointer: return "pointer";
  }
  return "unknown";
}

[[noreturn]] void ThrowNoReading(const char* wanted) {
  throw EInvocationError(std::string("the boxed value cannot be read as ") + wanted);
}

}  // namespace

std::int32_t TValue::AsInt32() const {
  if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return static_cast<std::int32_t>(*v);
  // A double is read through Variant's ToInteger, so it follows the variant's own rounding and
  // range rules.
  if (const auto* v = std::get_if<double>(&value_)) return Variant(*v).ToInteger();
  if (const auto* v = std::get_if<Variant>(&value_)) return v->ToInteger();
  ThrowNoReading("a 32-bit integer");
}

std::int64_t TValue::AsInt64() const {
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return *v;
  if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v;
  if (const auto* v = std::get_if<double>(&value_)) {
    // The negated test also rejects NaN. The bound is 2^63, so 9.3e18 throws ERangeError, while
    // 2.5 becomes 2 under the default round-to-nearest-even mode.
    if (!(std::fabs(*v) < 9.2233720368547758e18)) throw ERangeError();
    return static_cast<std::int64_t>(std::nearbyint(*v));
  }
  ThrowNoReading("a 64-bit integer");
}

double TValue::AsFloat() const {
  if (const auto* v = std::get_if<double>(&value_)) return *v;
  if (const auto* v = std::get_if<std::int32_t>(&value_)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*v);
  if (const auto* v = std::get_if<Variant>(&value_)) return v->ToDouble();
  ThrowNoReading("a floating-point value");
}

std::u16string TValue::AsText() const {
  // Only text or a variant has a text reading; a boxed number throws here.
  if (const auto* v = std::get_if<std::u16string>(&value_)) return *v;
  if (const auto* v = std::get_if<Variant>(&value_)) return v->ToText();
  ThrowNoReading("a text");
}

const TMethodInfo* TClassInfo::FindByEntry(const void* entry) const {
  for (const TMethodInfo& method : methods_) {
    // Linear search in declaration order, so the first method with a matching entry wins.
    if (method.EntryAddress() == entry) return &method;
  }
  return nullptr;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
  // The walk starts at this class, so every class inherits from itself, and it ends at the root,
  // whose parent is null.
  for (const TClassInfo* info = this; info != nullptr; info = info->parent_) {
    if (info == &other) return true;
  }
  return false;
}

const TClassInfo& TObject::StaticClassInfo() {
  // The root description has no parent and no methods; it is built on the first call.
  static const TClassInfo info(u"TObject", nullptr, {});
  return info;
}

TValue Invoke(const TMethodInfo& method, TObject* self, std::span<const TValue> args) {
  // The invoker checks the argument count, the receiver's class and the unboxing before the method
  // body runs.
  return method.entry(self, args);
}

namespace rtti_detail {

std::string NarrowForShortString(const std::u16string& text) {
  std::string narrowed = platform::NarrowAnsi(text);
  // The 255 limit counts bytes of the narrowed text, not UTF-16 units.
  if (narrowed.size() > 255) narrowed.resize(255);
  return narrowed;
}

std::string NarrowText(const std::u16string& text) { return platform::NarrowAnsi(text); }

std::u16string FromNarrow(const std::string& text) { return platform::WidenAnsi(text); }

// wchar_t is 16 bits on Windows and 32 on Linux; characters beyond U+FFFF travel as pairs in UTF-16.
std::wstring ToWide(const std::u16string& text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if constexpr (sizeof(wchar_t) == 4) {
      // A high surrogate followed by a low one becomes one code point. For example, D83D DE00
      // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate passes through
      // unchanged.
      if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
      }
    }
    wide.push_back(static_cast<wchar_t>(unit));
  }
  return wide;
}

std::u16string FromWide(const std::wstring& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    const auto cp = static_cast<char32_t>(c);
    // This reverses ToWide. For example, 0x1F600 splits into D83D and DE00. Smaller values are
    // cast to one unit.
    if (cp > 0xFFFF && cp <= 0x10FFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

void ThrowUnboxable(TypeKind kind) {
  throw EInvocationError(std::string("a parameter of the ") + KindName(kind) + " kind cannot be passed a boxed value");
}

void CheckArgumentCount(std::size_t given, std::size_t wanted) {
  if (given != wanted) {
    // The message reports the expected count before the given one.
    throw EInvocationError("the method takes " + std::to_string(wanted) + " values, " + std::to_string(given) +
                           " were given");
  }
}

}  // namespace rtti_detail

}  // namespace runtime
