/*
 * Registers a small class hierarchy with the runtime's type information, then checks what that
 * information reports and how calls go through it. TShape has one method for each parameter or
 * result kind, and TSquare adds a single method so a test can show that a derived class lists only
 * its own. Each test looks a method up by name with Find, then compares its deduced kinds or
 * passes boxed TValue arguments through runtime::Invoke against a live object, expecting
 * EInvocationError where an argument, instance or result can't be passed.
 */
#include "runtime/rtti.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Returned by Paint and Tint, so the registry reports it as an Enumeration result.
enum class Colour { Red, Green };

// size_ is the only state, changed by Grow and Reset and read back through size() to show that an
// invoked call acts on the object passed to Invoke.
class TShape : public runtime::TObject {
  QUILLET_RTTI(TShape)

 public:
  TShape() = default;
  // Registered below as "Create", so the constructor entry has one Integer parameter.
  explicit TShape(std::int32_t size) : size_(size) {}
  std::int32_t Grow(std::int32_t by) { return size_ += by; }
  void Reset() { size_ = 0; }
  double Scale(double factor) const { return size_ * factor; }
  // The value is above the int32 maximum, so a boxed read shows whether an unsigned result keeps
  // its bits.
  std::uint32_t Big() const { return 3000000000u; }
  std::int64_t Wide(std::int64_t v) const { return v * 2; }
  std::u16string Echo(const std::u16string& text) const { return text; }
  std::string Narrow(const std::string& text) const { return text + "!"; }
  std::wstring Wide16(const std::wstring& text) const { return text; }
  runtime::Variant Wrap(const runtime::Variant& v) const { return v; }
  bool Flag(bool b) const { return b; }
  Colour Paint(char c) const { return c == 'r' ? Colour::Red : Colour::Green; }
  Colour Tint() const { return Colour::Green; }
  // Static, so it is registered with ClassMethod and reported as a ClassFunction that needs no
  // instance's state.
  static std::int32_t Version() { return 3; }
  std::int32_t size() const { return size_; }

 private:
  std::int32_t size_ = 0;
};

// Declares one method of its own, so its class information can be checked for leaving out TShape's
// entries.
class TSquare : public TShape {
  QUILLET_RTTI(TSquare)

 public:
  std::int32_t Side() const { return 4; }
};

}  // namespace

// Fifteen entries in this order: the constructor, twelve methods, the class method and the
// destructor; the tests rely on both the order and the count.
QUILLET_DESCRIBE_CLASS(TShape, runtime::TObject,
                       runtime::Constructor<TShape, std::int32_t>(u"Create"),
                       runtime::Method<&TShape::Grow>(u"Grow"),
                       runtime::Method<&TShape::Reset>(u"Reset"),
                       runtime::Method<&TShape::Scale>(u"Scale"),
                       runtime::Method<&TShape::Big>(u"Big"),
                       runtime::Method<&TShape::Wide>(u"Wide"),
                       runtime::Method<&TShape::Echo>(u"Echo"),
                       runtime::Method<&TShape::Narrow>(u"Narrow"),
                       runtime::Method<&TShape::Wide16>(u"Wide16"),
                       runtime::Method<&TShape::Wrap>(u"Wrap"),
                       runtime::Method<&TShape::Flag>(u"Flag"),
                       runtime::Method<&TShape::Paint>(u"Paint"),
                       runtime::Method<&TShape::Tint>(u"Tint"),
                       runtime::ClassMethod<&TShape::Version>(u"Version"),
                       runtime::Destructor<TShape>(u"Destroy"))

QUILLET_DESCRIBE_CLASS(TSquare, TShape, runtime::Method<&TSquare::Side>(u"Side"))

namespace {

using runtime::MethodKind;
using runtime::TValue;
using runtime::TypeKind;

// A linear search over the declared entries only. Throwing on a missing name makes a test fail
// outright instead of holding a reference to nothing.
const runtime::TMethodInfo& Find(const runtime::TClassInfo& info, std::u16string_view name) {
  for (const auto& method : info.DeclaredMethods()) {
    if (method.name == name) return method;
  }
  throw std::runtime_error("no such method");
}

TEST(Rtti, DescribesDeclaredMethodsWithDeducedKinds) {
  const auto& info = TShape::StaticClassInfo();
  EXPECT_EQ(info.Name(), u"TShape");
  // 1 constructor + 12 methods + 1 class method + 1 destructor = 15.
  ASSERT_EQ(info.DeclaredMethods().size(), 15u);
  EXPECT_EQ(info.DeclaredMethods().front().name, u"Create");  // declaration order is kept

  struct Case {
    std::u16string_view name;
    MethodKind kind;
    std::vector<TypeKind> parameters;
    std::optional<TypeKind> result;
  };
  // A procedure and the destructor have no result (nullopt), while the constructor's result is the
  // Class. A bool is reported as an Enumeration and a uint32_t as an Integer. Tint is registered
  // but left out of this table.
  const Case cases[] = {
      {u"Create", MethodKind::Constructor, {TypeKind::Integer}, TypeKind::Class},
      {u"Grow", MethodKind::Function, {TypeKind::Integer}, TypeKind::Integer},
      {u"Reset", MethodKind::Procedure, {}, std::nullopt},
      {u"Scale", MethodKind::Function, {TypeKind::Float}, TypeKind::Float},
      {u"Big", MethodKind::Function, {}, TypeKind::Integer},
      {u"Wide", MethodKind::Function, {TypeKind::Int64}, TypeKind::Int64},
      {u"Echo", MethodKind::Function, {TypeKind::UnicodeString}, TypeKind::UnicodeString},
      {u"Narrow", MethodKind::Function, {TypeKind::AnsiString}, TypeKind::AnsiString},
      {u"Wide16", MethodKind::Function, {TypeKind::WideString}, TypeKind::WideString},
      {u"Wrap", MethodKind::Function, {TypeKind::Variant}, TypeKind::Variant},
      {u"Flag", MethodKind::Function, {TypeKind::Enumeration}, TypeKind::Enumeration},
      {u"Paint", MethodKind::Function, {TypeKind::Char}, TypeKind::Enumeration},
      {u"Version", MethodKind::ClassFunction, {}, TypeKind::Integer},
      {u"Destroy", MethodKind::Destructor, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto& method = Find(info, c.name);
    EXPECT_EQ(method.kind, c.kind) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(method.parameters, c.parameters) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(method.result, c.result) << std::string(c.name.begin(), c.name.end());
  }
}

TEST(Rtti, EntriesAreUniquePerMethodAndInheritedMethodsAreNotListed) {
  const auto& shape = TShape::StaticClassInfo();
  const auto& square = TSquare::StaticClassInfo();
  ASSERT_EQ(square.DeclaredMethods().size(), 1u);
  EXPECT_EQ(square.Parent(), &shape);
  EXPECT_TRUE(square.InheritsFrom(shape));
  EXPECT_FALSE(shape.InheritsFrom(square));
  const auto& grow = Find(shape, u"Grow");
  // A lookup by entry address stays within one class: Grow is found on TShape, but not on TSquare,
  // which doesn't declare it.
  EXPECT_EQ(shape.FindByEntry(grow.EntryAddress()), &grow);
  EXPECT_EQ(square.FindByEntry(grow.EntryAddress()), nullptr);
  EXPECT_NE(Find(shape, u"Scale").EntryAddress(), Find(shape, u"Big").EntryAddress());

  TSquare object;
  const runtime::TObject& asRoot = object;
  EXPECT_EQ(&asRoot.ClassInfo(), &square);  // the actual class, through a root reference
}

TEST(Rtti, InvokesWithBoxedValues) {
  TShape shape(5);
  const auto& info = TShape::StaticClassInfo();
  // Binds the one TShape, so calls through the lambda change its size_ in turn.
  const auto call = [&](std::u16string_view name, std::vector<TValue> args) {
    return runtime::Invoke(Find(info, name), &shape, args);
  };
  // 5 + 2 = 7, returned and also stored.
  EXPECT_EQ(call(u"Grow", {TValue(std::int32_t{2})}).AsInt32(), 7);
  EXPECT_EQ(shape.size(), 7);
  // A procedure's boxed result is empty.
  EXPECT_TRUE(call(u"Reset", {}).IsEmpty());
  EXPECT_EQ(shape.size(), 0);
  // 3000000000 - 2^32 = -1294967296.
  EXPECT_EQ(call(u"Big", {}).AsInt32(), -1294967296);  // an unsigned result keeps its 32 bits
  // (1 << 40) * 2 = 2^41, which a double holds exactly.
  EXPECT_DOUBLE_EQ(call(u"Wide", {TValue(std::int64_t{1} << 40)}).AsFloat(), 2199023255552.0);
  const std::u16string withZero(u"a\0b", 3);
  // The text is built with an explicit length of 3, so the embedded zero must survive both ways.
  EXPECT_EQ(call(u"Echo", {TValue(withZero)}).AsText(), withZero);
  // The AnsiString parameter receives UTF-16 text and its result comes back as UTF-16, with the é
  // kept and the "!" appended.
  EXPECT_EQ(call(u"Narrow", {TValue(std::u16string(u"caf\u00E9"))}).AsText(), u"caf\u00E9!");
  // A character outside the 16-bit range takes two UTF-16 units and must come back unchanged
  // through the WideString parameter.
  EXPECT_EQ(call(u"Wide16", {TValue(std::u16string(u"x\U0001F600"))}).AsText(), u"x\U0001F600");
  EXPECT_EQ(call(u"Wrap", {TValue(std::u16string(u"v"))}).AsText(), u"v");
  // A class function called with an instance still gives its static result.
  EXPECT_EQ(call(u"Version", {}).AsInt32(), 3);
}

TEST(Rtti, RefusesWhatCannotBePassed) {
  TShape shape;
  TSquare square;
  const auto& info = TShape::StaticClassInfo();
  const std::vector<TValue> one{TValue(std::int32_t{1})};
  // Flag's parameter is an Enumeration, so a boxed int32 is refused.
  EXPECT_THROW(runtime::Invoke(Find(info, u"Flag"), &shape, one), runtime::EInvocationError);
  // Grow needs one argument; an empty list is refused.
  EXPECT_THROW(runtime::Invoke(Find(info, u"Grow"), &shape, {}), runtime::EInvocationError);
  // A constructor invoked with no instance is refused here.
  EXPECT_THROW(runtime::Invoke(Find(info, u"Create"), nullptr, one), runtime::EInvocationError);
  // Side belongs to TSquare, and a plain TShape is not one.
  EXPECT_THROW(runtime::Invoke(Find(TSquare::StaticClassInfo(), u"Side"), &shape, {}), runtime::EInvocationError);
  // A text value has no int32 reading.
  EXPECT_THROW(TValue(std::u16string(u"x")).AsInt32(), runtime::EInvocationError);
  // A result of a kind without a boxed reading has none.
  EXPECT_THROW(runtime::Invoke(Find(info, u"Paint"), &shape, std::vector<TValue>{TValue(std::u16string(u"r"))}),
               runtime::EInvocationError);
  // Invoking succeeds: Tint is inherited, so a TSquare is a valid instance. Only reading its
  // Enumeration result as an int32 fails.
  const TValue colour = runtime::Invoke(Find(info, u"Tint"), &square, {});
  EXPECT_THROW(colour.AsInt32(), runtime::EInvocationError);
}

}  // namespace
