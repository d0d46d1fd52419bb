/*
 * Exercises the bridge that lets scripts call methods of a class described with
 * QUILLET_DESCRIBE_CLASS. The fixture registers TProbe's class info with an entered Tv8Engine,
 * wraps a native instance through the resulting template and stores it as a script global. Each
 * test then evaluates script text and compares the string it reads back, either the value or the
 * caught error's name and message. TProbe counts every method that runs in calls, so the tests
 * that expect a refusal can also check that nothing ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/v8.h"
#include "runtime/rtti.h"

namespace {

// Gives Feel and TakeMood an enumeration type. The tests expect the bridge to set no result for an
// enumeration return and to refuse an enumeration parameter.
enum class Mood { Calm, Busy };

// A native class with a method of each shape the bridge tells apart; it records what ran.
class TProbe : public runtime::TObject {
  QUILLET_RTTI(TProbe)

 public:
  TProbe() = default;
  explicit TProbe(std::int32_t start) : calls(start) {}
  std::int32_t Add(std::int32_t a, std::int32_t b) { ++calls; return a + b; }
  double Half(double v) { ++calls; return v / 2; }
  std::int64_t Big(std::int64_t v) { ++calls; return v; }
  // Returns 2^53 + 1 = 9007199254740993, the first integer a double cannot hold, so the test sees
  // it come back rounded to 9007199254740992.
  std::int64_t Huge() { ++calls; return (std::int64_t{1} << 53) + 1; }
  // 3000000000 is above the int32 maximum of 2147483647. The test expects 3000000000 - 4294967296
  // = -1294967296, which is the same 32 bits read as signed.
  std::uint32_t Unsigned() { ++calls; return 3000000000u; }
  // lastLength records how many UTF-16 units actually arrived, so a test can compare what went in
  // with what the script gets back.
  std::u16string Echo(const std::u16string& text) { ++calls; lastLength = text.size(); return text; }
  std::string Shout(const std::string& text) { ++calls; return text + "!"; }
  runtime::Variant Wrap(const runtime::Variant& v) { ++calls; return v; }
  void Touch() { ++calls; }
  bool Yes() { ++calls; return true; }
  Mood Feel() { ++calls; return Mood::Busy; }
  void TakeFlag(bool) { ++calls; }
  void TakeChar(char) { ++calls; }
  void TakeMood(Mood) { ++calls; }
  // Throws before it touches calls. The test expects the exception's message to reach the script
  // as an Error.
  void Fail() { throw std::runtime_error("the probe broke"); }
  // Registered as a ClassMethod, which the tests expect never to appear on instances.
  static std::int32_t Version() { return 1; }

  // Starts at 0 for the fixture's probe_, so a refused call must leave it at 0.
  int calls = 0;
  std::size_t lastLength = 0;
};

// Described with TProbe as its parent but with only Own of its own. TheReceiversActualClassDecides
// expects inherited Add to be missing when it is called on a TSubProbe.
class TSubProbe : public TProbe {
  QUILLET_RTTI(TSubProbe)

 public:
  std::int32_t Own() { return 7; }
};

}  // namespace

// Lists a constructor, instance methods, a class method and a destructor, each under its script
// name. Only the Method entries are expected to show up on a script object.
QUILLET_DESCRIBE_CLASS(TProbe, runtime::TObject,
                       runtime::Constructor<TProbe, std::int32_t>(u"Create"),
                       runtime::Method<&TProbe::Add>(u"Add"), runtime::Method<&TProbe::Half>(u"Half"),
                       runtime::Method<&TProbe::Big>(u"Big"), runtime::Method<&TProbe::Huge>(u"Huge"),
                       runtime::Method<&TProbe::Unsigned>(u"Unsigned"),
                       runtime::Method<&TProbe::Echo>(u"Echo"), runtime::Method<&TProbe::Shout>(u"Shout"),
                       runtime::Method<&TProbe::Wrap>(u"Wrap"), runtime::Method<&TProbe::Touch>(u"Touch"),
                       runtime::Method<&TProbe::Yes>(u"Yes"), runtime::Method<&TProbe::Feel>(u"Feel"),
                       runtime::Method<&TProbe::TakeFlag>(u"TakeFlag"),
                       runtime::Method<&TProbe::TakeChar>(u"TakeChar"),
                       runtime::Method<&TProbe::TakeMood>(u"TakeMood"), runtime::Method<&TProbe::Fail>(u"Fail"),
                       runtime::ClassMethod<&TProbe::Version>(u"Version"),
                       runtime::Destructor<TProbe>(u"Destroy"))

QUILLET_DESCRIBE_CLASS(TSubProbe, TProbe, runtime::Method<&TSubProbe::Own>(u"Own"))

namespace {

// An entered engine with the probe class published and one instance stored as the global `probe`.
class RttiBridge : public ::testing::Test {
 protected:
  // Entering must come before RegisterRttiClass, because templates and instances rely on the
  // entered engine. probe_ is published last, once the template exists.
  void SetUp() override {
    v8_init();
    engine_ = std::make_unique<Tv8Engine>();
    engine_->enter();
    template_ = engine_->RegisterRttiClass(TProbe::StaticClassInfo());
    Publish(u"probe", &probe_);
  }

  // Releases the template while the engine is still entered, then leaves and destroys the engine.
  // Only then must the live handle count be back to 0.
  void TearDown() override {
    template_.reset();
    engine_->leave();
    engine_.reset();
    EXPECT_EQ(ondrix_debug_live_handles(), 0);
  }

  // The wrapper carries the raw pointer without owning it, and nullptr is allowed, as
  // ReceiversWithoutANativeObjectAreRefused uses. ASSERT_TRUE returns only from Publish.
  void Publish(std::u16string_view name, runtime::TObject* object) {
    Iv8ObjectPtr instance = template_->CreateInstance(object);
    ASSERT_TRUE(instance);
    engine_->GlobalObject()->SetObject(name, instance);
  }

  // What the script sees: the value, or the error's name and message.
  std::u16string Run(std::u16string_view expression) {
    // The try/catch turns a thrown error into returned text, since eval of a failing program gives
    // empty text. For example, probe.Add(1) reads "TypeError: no enough parameters!", and String()
    // makes a missing result read "undefined".
    return engine_->eval(u"(function(){try{return String(" + std::u16string(expression) +
                         u")}catch(e){return e.name+': '+e.message}})()");
  }

  std::unique_ptr<Tv8Engine> engine_;
  std::unique_ptr<Tv8ObjectTemplate> template_;
  // Lives as long as the fixture, so the native pointer behind the global stays valid for every
  // Run.
  TProbe probe_;
};

// Big(-5.9) reading -5 shows that a fractional argument is cut toward zero on its way to an int64
// parameter.
TEST_F(RttiBridge, CallsMethodsAndHandsBackTheirResults) {
  const struct {
    std::u16string_view expression;
    std::u16string_view seen;
  } cases[] = {
      {u"probe.Add(2, 3)", u"5"},
      {u"probe.Add(2, 3, 99)", u"5"},                       // extra arguments are ignored
      {u"probe.Add('x', 3)", u"3"},                         // unreadable numbers count as 0
      {u"probe.Half(5)", u"2.5"},
      {u"probe.Unsigned()", u"-1294967296"},                // an unsigned 32-bit result arrives negative
      {u"probe.Big(1234567890123)", u"1234567890123"},
      {u"probe.Big(-5.9)", u"-5"},
      {u"probe.Huge() === 9007199254740992", u"true"},      // 64-bit results arrive as doubles
      {u"probe.Big(Math.pow(2, 53)) === Math.pow(2, 53)", u"true"},
      {u"probe.Echo('h\u00E9llo')", u"h\u00E9llo"},
      {u"probe.Shout('hey')", u"hey!"},
      {u"probe.Wrap('v')", u"v"},
      {u"probe.Touch()", u"undefined"},                     // procedures set no result
      {u"probe.Yes()", u"undefined"},                       // nor do boolean and enumeration results
      {u"probe.Feel()", u"undefined"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.expression), c.seen) << std::string(c.expression.begin(), c.expression.end());
  }
}

TEST_F(RttiBridge, TextWithZeroUnitsArrivesWhole) {
  // The method gets all four units; its result goes back zero-terminated, so the script sees up to the first.
  EXPECT_EQ(Run(u"probe.Echo('a\\u0000b\\u0000').length"), u"1");
  // The four units are a, zero, b, zero; the script saw only the first, a.
  EXPECT_EQ(probe_.lastLength, 4u);
}

// Covers one call with too few arguments and one for each of the bool, char and enumeration
// parameter types. calls staying at 0 shows every refusal happens before the method runs.
TEST_F(RttiBridge, RefusedCallsFailWithTheirMessageAndRunNothing) {
  const struct {
    std::u16string_view expression;
    std::u16string_view error;
  } cases[] = {
      {u"probe.Add(1)", u"TypeError: no enough parameters!"},
      {u"probe.TakeFlag(true)", u"TypeError: parameter type dismatch!"},
      {u"probe.TakeChar('c')", u"TypeError: parameter type dismatch!"},
      {u"probe.TakeMood(0)", u"TypeError: parameter type dismatch!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.expression), c.error) << std::string(c.expression.begin(), c.expression.end());
  }
  EXPECT_EQ(probe_.calls, 0);
}

TEST_F(RttiBridge, PublishesOnlyTheClassesOwnInstanceMethods) {
  // Create, Destroy and Version are described on TProbe but are not instance methods; Own belongs
  // to TSubProbe, which probe is not.
  for (const std::u16string_view name : {u"Create", u"Destroy", u"Version", u"Own"}) {
    EXPECT_EQ(Run(u"typeof probe." + std::u16string(name)), u"undefined") << std::string(name.begin(), name.end());
  }
  EXPECT_EQ(Run(u"typeof probe.Add"), u"function");
}

TEST_F(RttiBridge, TheReceiversActualClassDecides) {
  TSubProbe sub;
  // Published through TProbe's template, yet the method lookup is expected to go by TSubProbe's
  // own description, where Add is absent.
  Publish(u"sub", &sub);
  EXPECT_EQ(Run(u"sub.Add(1, 2)"), u"ReferenceError: method not found!");
  EXPECT_EQ(sub.calls, 0);
}

TEST_F(RttiBridge, ReceiversWithoutANativeObjectAreRefused) {
  // Covers three receivers: a wrapper carrying nullptr, a plain script object passed to call, and
  // an undefined receiver.
  Publish(u"empty", nullptr);
  EXPECT_EQ(Run(u"empty.Add(1, 2)"), u"TypeError: the method was called on an object that carries no native object");
  EXPECT_EQ(Run(u"probe.Add.call({}, 1, 2)"),
            u"TypeError: the method was called on an object that carries no native object");
  EXPECT_EQ(Run(u"probe.Add.call(undefined, 1, 2)"),
            u"TypeError: the method was called on an object that carries no native object");
}

TEST_F(RttiBridge, NativeExceptionsBecomeScriptErrors) {
  EXPECT_EQ(Run(u"probe.Fail()"), u"Error: the probe broke");
  // A native exception must not leave the engine unable to answer the next call.
  EXPECT_EQ(Run(u"probe.Add(1, 1)"), u"2") << "the engine goes on after the error";
}

// Reads back the data pointer given at registration, so the string must outlive every call to
// report.
void ONDRIX_CALL ReportData(V8FunctionCallbackInfo info) {
  const auto* text = static_cast<const std::u16string*>(v8_FunctionCallbackInfo_data(info));
  v8_FunctionCallbackInfo_return_string(info, text->c_str());
}

TEST_F(RttiBridge, NativeFunctionsGetTheirDataBack) {
  const std::u16string data = u"from the host";
  // The const_cast only fits the registration's pointer type; ReportData only reads through it.
  ASSERT_TRUE(engine_->RegisterNativeFunction("report", &ReportData, const_cast<std::u16string*>(&data)));
  EXPECT_EQ(Run(u"report()"), data);
}

}  // namespace
