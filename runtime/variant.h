// A tagged scalar with the kinds and conversion rules of a Windows desktop toolkit's variant: what the JSON
// library hands out as a value's Value and takes as a field selector, and what the object-field action turns
// into text. Authors see its texts ("True", the general number text), so its rules are kept exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The kinds a variant can hold. The names (VarTypeName) are the ones error messages show.
enum class VarType : unsigned char {
  Empty,
  Null,
  Smallint,  // 16-bit signed
  Integer,   // 32-bit signed
  Single,
  Double,
  Currency,  // 64-bit integer scaled by 10,000
  Date,      // days since 1899-12-30, fraction = time of day
  OleStr,
  Boolean,
  ShortInt,  // 8-bit signed
  Byte,
  Word,
  LongWord,
  Int64,
  UInt64,
  String,
  UnicodeString,
};

// "Empty", "Null", "Smallint", ... exactly as the enumerators are spelled.
const char* VarTypeName(VarType type) noexcept;

class Variant {
 public:
  Variant() noexcept : type_(VarType::Empty) { u_.i = 0; }
  Variant(bool v) noexcept : type_(VarType::Boolean) { u_.b = v; }
  Variant(std::int8_t v) noexcept : type_(VarType::ShortInt) { u_.i = v; }
  Variant(std::uint8_t v) noexcept : type_(VarType::Byte) { u_.u = v; }
  Variant(std::int16_t v) noexcept : type_(VarType::Smallint) { u_.i = v; }
  Variant(std::uint16_t v) noexcept : type_(VarType::Word) { u_.u = v; }
  Variant(std::int32_t v) noexcept : type_(VarType::Integer) { u_.i = v; }
  Variant(std::uint32_t v) noexcept : type_(VarType::LongWord) { u_.u = v; }
  Variant(std::int64_t v) noexcept : type_(VarType::Int64) { u_.i = v; }
  Variant(std::uint64_t v) noexcept : type_(VarType::UInt64) { u_.u = v; }
  Variant(float v) noexcept : type_(VarType::Single) { u_.f = v; }
  Variant(double v) noexcept : type_(VarType::Double) { u_.d = v; }
  // Texts are UnicodeString. A literal must not fall to the bool constructor, hence the pointer overload.
  Variant(std::u16string v) noexcept : type_(VarType::UnicodeString), text_(std::move(v)) { u_.i = 0; }
  Variant(std::u16string_view v) : type_(VarType::UnicodeString), text_(v) { u_.i = 0; }
  // A null pointer is the empty text.
  Variant(const char16_t* v) : Variant(v != nullptr ? std::u16string_view(v) : std::u16string_view()) {}

  static Variant MakeNull() noexcept;
  // Rounds to the currency's four decimals.
  static Variant MakeCurrency(double v) noexcept;
  static Variant MakeCurrencyScaled(std::int64_t tenThousandths) noexcept;
  static Variant MakeDate(double v) noexcept;
  static Variant MakeOleStr(std::u16string v) noexcept;
  static Variant MakeString(std::u16string v) noexcept;

  VarType Type() const noexcept { return type_; }
  bool IsEmpty() const noexcept { return type_ == VarType::Empty; }
  bool IsNull() const noexcept { return type_ == VarType::Null; }
  // Integer kinds, float kinds, currency and boolean; a date is not numeric.
  bool IsNumeric() const noexcept;
  // Any of the three text kinds.
  bool IsText() const noexcept;

  // To a 64-bit float: integers exactly (as far as a double holds them), true as -1, false and empty as 0,
  // text read as a decimal number with the process's separator. Null or unreadable text throws
  // EVariantTypeCastError.
  double ToDouble() const;
  // To a Boolean: empty false, numbers true when not zero, text "true"/"false" (any case) or a number.
  bool ToBoolean() const;
  // To a 32-bit integer: floats rounded to nearest with halves to even, true as -1; a result outside 32 bits
  // throws ERangeError.
  std::int32_t ToInteger() const;
  // To text: empty and null as empty text, numbers as the general number text with the process's decimal
  // separator, booleans "True"/"False".
  std::u16string ToText() const;

  // The stored text of a text kind (empty for other kinds); no copy.
  const std::u16string& TextRef() const noexcept { return text_; }

  // Same kind and same content.
  friend bool operator==(const Variant& a, const Variant& b) noexcept;

 private:
  explicit Variant(VarType t) noexcept : type_(t) { u_.i = 0; }

  VarType type_;
  union {
    std::int64_t i;
    std::uint64_t u;
    float f;
    double d;
    bool b;
  } u_;
  std::u16string text_;
};

}  // namespace runtime
