// Run-time type information for native classes whose methods scripts may call: each class describes the
// methods it declares itself (name, kind, entry, parameter and result kinds), the description is found from
// the class or from an object's actual class, and a method is invoked with boxed values.
//
// Declaring a class takes one block. In the header:
//
//   class TCounter : public runtime::TObject {
//     QUILLET_RTTI(TCounter)
//    public:
//     std::int32_t Add(std::int32_t step);
//   };
//
// and in its source file:
//
//   QUILLET_DESCRIBE_CLASS(TCounter, runtime::TObject,
//                          runtime::Method<&TCounter::Add>(u"Add"))
//
// Parameter and result kinds are deduced from the member-function pointer; a method's entry address is its
// invoker's address, unique per declared method.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/variant.h"

namespace runtime {

class TObject;
class TClassInfo;

// The kinds of declared types that callers tell apart.
enum class TypeKind {
  Integer,        // integers of up to 32 bits, signed or unsigned (not bool, not characters)
  Float,          // float, double, long double
  Int64,          // 64-bit integers, signed or unsigned
  ShortString,    // runtime::ShortString
  AnsiString,     // std::string (8-bit, ANSI code page)
  WideString,     // std::wstring
  UnicodeString,  // std::u16string
  Variant,        // runtime::Variant
  Char,           // char, wchar_t, char8_t, char16_t, char32_t
  Enumeration,    // enums, and bool
  Set,            // std::bitset
  Class,          // pointers to TObject descendants
  Record,         // other classes and structs
  Array,          // std::vector, std::array, built-in arrays
  Pointer,        // other pointers
};

enum class MethodKind { Procedure, Function, Constructor, Destructor, ClassProcedure, ClassFunction };

// An 8-bit text of at most 255 characters, as the short string kind holds.
struct ShortString {
  std::string text;
};

// A boxed value: what a method receives and returns through Invoke.
class TValue {
 public:
  TValue() = default;
  explicit TValue(std::int32_t v) : value_(v) {}
  explicit TValue(std::int64_t v) : value_(v) {}
  explicit TValue(double v) : value_(v) {}
  explicit TValue(std::u16string v) : value_(std::move(v)) {}
  explicit TValue(runtime::Variant v) : value_(std::move(v)) {}
  // A value of a kind that has no boxed reading (a character, an enumeration, an object...).
  static TValue Opaque() { return TValue(Unreadable{}); }

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  // Readings; each throws EInvocationError when the boxed value has none of that kind.
  std::int32_t AsInt32() const;
  std::int64_t AsInt64() const;
  double AsFloat() const;
  std::u16string AsText() const;

 private:
  struct Unreadable {};
  explicit TValue(Unreadable u) : value_(u) {}
  std::variant<std::monostate, std::int32_t, std::int64_t, double, std::u16string, runtime::Variant, Unreadable> value_;
};

// A method could not be invoked with the values given (wrong count, a value of a kind the parameter cannot
// take, a receiver of another class).
class EInvocationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TInvoker = TValue (*)(TObject* self, std::span<const TValue> args);

struct TMethodInfo {
  std::u16string name;
  MethodKind kind;
  TInvoker entry;  // the method's entry address
  std::vector<TypeKind> parameters;
  std::optional<TypeKind> result;

  const void* EntryAddress() const { return reinterpret_cast<const void*>(entry); }
};

class TClassInfo {
 public:
  TClassInfo(std::u16string name, const TClassInfo* parent, std::vector<TMethodInfo> methods)
      : name_(std::move(name)), parent_(parent), methods_(std::move(methods)) {}

  const std::u16string& Name() const { return name_; }
  const TClassInfo* Parent() const { return parent_; }
  // The methods this class declares itself, in declaration order; inherited ones are not listed.
  const std::vector<TMethodInfo>& DeclaredMethods() const { return methods_; }
  // The first declared method with this entry address, or null.
  const TMethodInfo* FindByEntry(const void* entry) const;
  bool InheritsFrom(const TClassInfo& other) const;

 private:
  std::u16string name_;
  const TClassInfo* parent_;
  std::vector<TMethodInfo> methods_;
};

// The root of described classes.
class TObject {
 public:
  virtual ~TObject() = default;
  static const TClassInfo& StaticClassInfo();
  // The description of the object's actual class.
  virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
};

// Calls the method on the object with one boxed value per parameter, in order.
TValue Invoke(const TMethodInfo& method, TObject* self, std::span<const TValue> args);

#define QUILLET_RTTI(Class)                                                                   \
 public:                                                                                      \
  static const ::runtime::TClassInfo& StaticClassInfo();                                     \
  const ::runtime::TClassInfo& ClassInfo() const override { return Class::StaticClassInfo(); } \
                                                                                              \
 private:

#define QUILLET_DESCRIBE_CLASS(Class, Parent, ...)                                            \
  const ::runtime::TClassInfo& Class::StaticClassInfo() {                                    \
    static const ::runtime::TClassInfo info(u## #Class, &Parent::StaticClassInfo(),          \
                                             std::vector<::runtime::TMethodInfo>{__VA_ARGS__}); \
    return info;                                                                              \
  }

// ---- deduction of kinds and conversion of boxed values ----

namespace rtti_detail {

template <typename T> struct IsBitset : std::false_type {};
template <std::size_t N> struct IsBitset<std::bitset<N>> : std::true_type {};
template <typename T> struct IsArray : std::is_array<T> {};
template <typename T, typename A> struct IsArray<std::vector<T, A>> : std::true_type {};
template <typename T, std::size_t N> struct IsArray<std::array<T, N>> : std::true_type {};

template <typename T> constexpr bool kIsChar =
    std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<T, char8_t> ||
    std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

template <typename Raw>
constexpr TypeKind KindOf() {
  using T = std::remove_cv_t<std::remove_reference_t<Raw>>;
  if constexpr (std::is_same_v<T, bool> || std::is_enum_v<T>) return TypeKind::Enumeration;
  else if constexpr (kIsChar<T>) return TypeKind::Char;
  else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) return TypeKind::Integer;
  else if constexpr (std::is_integral_v<T>) return TypeKind::Int64;
  else if constexpr (std::is_floating_point_v<T>) return TypeKind::Float;
  else if constexpr (std::is_same_v<T, ShortString>) return TypeKind::ShortString;
  else if constexpr (std::is_same_v<T, std::string>) return TypeKind::AnsiString;
  else if constexpr (std::is_same_v<T, std::wstring>) return TypeKind::WideString;
  else if constexpr (std::is_same_v<T, std::u16string>) return TypeKind::UnicodeString;
  else if constexpr (std::is_same_v<T, runtime::Variant>) return TypeKind::Variant;
  else if constexpr (IsBitset<T>::value) return TypeKind::Set;
  else if constexpr (IsArray<T>::value) return TypeKind::Array;
  else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<T>>>)
    return TypeKind::Class;
  else if constexpr (std::is_pointer_v<T>) return TypeKind::Pointer;
  else return TypeKind::Record;
}

std::string NarrowForShortString(const std::u16string& text);
std::string NarrowText(const std::u16string& text);
std::wstring ToWide(const std::u16string& text);
std::u16string FromNarrow(const std::string& text);
std::u16string FromWide(const std::wstring& text);
[[noreturn]] void ThrowUnboxable(TypeKind kind);

// A parameter of type T from a boxed value.
template <typename Raw>
std::remove_cv_t<std::remove_reference_t<Raw>> Unbox(const TValue& value) {
  using T = std::remove_cv_t<std::remove_reference_t<Raw>>;
  constexpr TypeKind kind = KindOf<T>();
  if constexpr (kind == TypeKind::Integer) return static_cast<T>(value.AsInt32());
  else if constexpr (kind == TypeKind::Int64) return static_cast<T>(value.AsInt64());
  else if constexpr (kind == TypeKind::Float) return static_cast<T>(value.AsFloat());
  else if constexpr (kind == TypeKind::ShortString) return ShortString{NarrowForShortString(value.AsText())};
  else if constexpr (kind == TypeKind::AnsiString) return NarrowText(value.AsText());
  else if constexpr (kind == TypeKind::WideString) return ToWide(value.AsText());
  else if constexpr (kind == TypeKind::UnicodeString) return value.AsText();
  else if constexpr (kind == TypeKind::Variant) return runtime::Variant(value.AsText());
  else ThrowUnboxable(kind);
}

// A result of type T as a boxed value.
template <typename Raw>
TValue Box(Raw&& result) {
  using T = std::remove_cv_t<std::remove_reference_t<Raw>>;
  constexpr TypeKind kind = KindOf<T>();
  if constexpr (kind == TypeKind::Integer) return TValue(static_cast<std::int32_t>(result));
  else if constexpr (kind == TypeKind::Int64) return TValue(static_cast<std::int64_t>(result));
  else if constexpr (kind == TypeKind::Float) return TValue(static_cast<double>(result));
  else if constexpr (kind == TypeKind::ShortString) return TValue(FromNarrow(result.text));
  else if constexpr (kind == TypeKind::AnsiString) return TValue(FromNarrow(result));
  else if constexpr (kind == TypeKind::WideString) return TValue(FromWide(result));
  else if constexpr (kind == TypeKind::UnicodeString) return TValue(std::u16string(result));
  else if constexpr (kind == TypeKind::Variant) return TValue(runtime::Variant(result));
  else return TValue::Opaque();
}

void CheckArgumentCount(std::size_t given, std::size_t wanted);

template <typename Class>
Class* Receiver(TObject* self) {
  auto* receiver = dynamic_cast<Class*>(self);
  if (receiver == nullptr) throw EInvocationError("the receiver is not an object of the method's class");
  return receiver;
}

template <typename R, typename... Args, typename Call, std::size_t... I>
TValue CallWith(Call&& call, std::span<const TValue> args, std::index_sequence<I...>) {
  CheckArgumentCount(args.size(), sizeof...(Args));
  // Unboxed first, all of them, so that a bad value fails before the method runs.
  std::tuple<std::remove_cv_t<std::remove_reference_t<Args>>...> values(Unbox<Args>(args[I])...);
  if constexpr (std::is_void_v<R>) {
    call(std::get<I>(values)...);
    return TValue();
  } else {
    return Box(call(std::get<I>(values)...));
  }
}

template <typename T> struct MemberTraits;
template <typename C, typename R, typename... A> struct MemberTraits<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Params = std::tuple<A...>;
};
template <typename C, typename R, typename... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};

template <typename T> struct FunctionTraits;
template <typename R, typename... A> struct FunctionTraits<R (*)(A...)> {
  using Result = R;
  using Params = std::tuple<A...>;
};

template <typename Tuple> struct ParameterKinds;
template <typename... A> struct ParameterKinds<std::tuple<A...>> {
  static std::vector<TypeKind> Get() { return {KindOf<A>()...}; }
};

template <typename R>
std::optional<TypeKind> ResultKind() {
  if constexpr (std::is_void_v<R>) return std::nullopt;
  else return KindOf<R>();
}

template <auto M, typename Tuple> struct MemberInvoker;
template <auto M, typename... A> struct MemberInvoker<M, std::tuple<A...>> {
  static TValue Invoke(TObject* self, std::span<const TValue> args) {
    using Traits = MemberTraits<decltype(M)>;
    auto* receiver = Receiver<typename Traits::Class>(self);
    return CallWith<typename Traits::Result, A...>(
        [receiver](auto&&... values) -> decltype(auto) { return (receiver->*M)(std::forward<decltype(values)>(values)...); },
        args, std::index_sequence_for<A...>{});
  }
};

template <auto F, typename Tuple> struct StaticInvoker;
template <auto F, typename... A> struct StaticInvoker<F, std::tuple<A...>> {
  static TValue Invoke(TObject*, std::span<const TValue> args) {
    using Traits = FunctionTraits<decltype(F)>;
    return CallWith<typename Traits::Result, A...>(
        [](auto&&... values) -> decltype(auto) { return F(std::forward<decltype(values)>(values)...); }, args,
        std::index_sequence_for<A...>{});
  }
};

// A boxed value cannot carry the object a constructor makes, so constructors are described, not invoked.
template <typename C, typename... A> struct ConstructorInvoker {
  static TValue Invoke(TObject*, std::span<const TValue>) {
    throw EInvocationError("a constructor cannot be invoked with boxed values");
  }
};

template <typename C> struct DestructorInvoker {
  static TValue Invoke(TObject* self, std::span<const TValue>) {
    delete Receiver<C>(self);
    return TValue();
  }
};

}  // namespace rtti_detail

// An instance procedure or function.
template <auto M>
TMethodInfo Method(std::u16string name) {
  using Traits = rtti_detail::MemberTraits<decltype(M)>;
  using R = typename Traits::Result;
  return {std::move(name), std::is_void_v<R> ? MethodKind::Procedure : MethodKind::Function,
          &rtti_detail::MemberInvoker<M, typename Traits::Params>::Invoke,
          rtti_detail::ParameterKinds<typename Traits::Params>::Get(), rtti_detail::ResultKind<R>()};
}

// A class-level procedure or function (a static member function).
template <auto F>
TMethodInfo ClassMethod(std::u16string name) {
  using Traits = rtti_detail::FunctionTraits<decltype(F)>;
  using R = typename Traits::Result;
  return {std::move(name), std::is_void_v<R> ? MethodKind::ClassProcedure : MethodKind::ClassFunction,
          &rtti_detail::StaticInvoker<F, typename Traits::Params>::Invoke,
          rtti_detail::ParameterKinds<typename Traits::Params>::Get(), rtti_detail::ResultKind<R>()};
}

template <typename C, typename... A>
TMethodInfo Constructor(std::u16string name) {
  return {std::move(name), MethodKind::Constructor, &rtti_detail::ConstructorInvoker<C, A...>::Invoke,
          {rtti_detail::KindOf<A>()...}, TypeKind::Class};
}

template <typename C>
TMethodInfo Destructor(std::u16string name) {
  return {std::move(name), MethodKind::Destructor, &rtti_detail::DestructorInvoker<C>::Invoke, {}, std::nullopt};
}

}  // namespace runtime
