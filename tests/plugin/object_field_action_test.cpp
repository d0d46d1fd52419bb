#include <cstdlib>

#include "plugin_fixture.h"

namespace {

constexpr std::int32_t kParseObject = 4;

class ObjectFieldAction : public PluginTest {
 protected:
  // Runs jx_parsobj into the variable "out"; the result of the call must be true whatever happens.
  void Parse(const std::optional<std::string>& json, const std::string& field) {
    EXPECT_TRUE(Exec(kParseObject, {json, field, "out"}));
  }
};

TEST_F(ObjectFieldAction, StoresTheFieldValueAsText) {
  struct Case {
    const char* json;
    const char* field;
    const char* stored;
  };
  const Case cases[] = {
      {R"({"n":42})", "n", "42"},
      {R"({"s":"abc"})", "s", "abc"},
      {R"({"b":true})", "b", "True"},
      {R"({"b":false})", "b", "False"},
      {R"({"z":null})", "z", ""},
      {R"({"l":[1,2]})", "l", ""},
      {R"({"o":{"p":1}})", "o", ""},
      {R"({"f":0.1})", "f", "0.1"},
      {R"({"f":1e20})", "f", "1E20"},
      {R"({"f":-2.5})", "f", "-2.5"},
      {R"({"f":0.00001})", "f", "1E-5"},
      {R"({"f":1234567890123456})", "f", "1.23456789012346E15"},
      {R"({"a":1,"a":2})", "a", "1"},
      {R"({"":5})", "", "5"},
      {"{\"s\":\"caf\xC3\xA9\"}", "s", "caf\xE9"},                // UTF-8 in, ANSI out
      {"{\"caf\xC3\xA9\":1}", "caf\xE9", "1"},                     // names are decoded the same way
      {R"({"s":"tab\there"})", "s", "tab\there"},
  };
  for (const Case& c : cases) {
    Parse(c.json, c.field);
    EXPECT_EQ(Variable("out"), c.stored) << c.json << " field " << c.field;
  }
  EXPECT_TRUE(host_->TakeMessages().empty());
}

TEST_F(ObjectFieldAction, EmptyOrNonJsonTextSaysNotJsonAndSetsNothing) {
  const std::optional<std::string> texts[] = {std::nullopt, "", "not json", "[1,2]", "42", "{\"a\":", "   "};
  for (const auto& text : texts) {
    Parse(text, "a");
    EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"not json"}) << text.value_or("(null slot)");
  }
  EXPECT_FALSE(Variable("out").has_value());
}

TEST_F(ObjectFieldAction, AnAbsentFieldSetsNothingAndSaysNothing) {
  Parse(R"({"n":42})", "N");  // names compare exactly, letter case included
  Parse(R"({"n":42})", "");
  EXPECT_FALSE(Variable("out").has_value());
  EXPECT_TRUE(host_->TakeMessages().empty());
}

TEST_F(ObjectFieldAction, NullFieldAndVariableSlotsAreReadAsEmptyTexts) {
  EXPECT_TRUE(Exec(kParseObject, {R"({"":7})", std::nullopt, "out"}));
  EXPECT_EQ(Variable("out"), "7");
  EXPECT_TRUE(Exec(kParseObject, {R"({"a":1})", "a", std::nullopt}));
  EXPECT_EQ(Variable(""), "1");
}

TEST(ObjectFieldActionUnregistered, RunsWithoutASetVariableCallback) {
  PluginHost host(PluginPath());
  host.CaptureMessageBoxes();
  ParameterSlots slots({R"({"a":1})", "a", "out"});
  EXPECT_TRUE(host.Exec(kParseObject, slots));
  EXPECT_TRUE(host.Variables().empty());
}

#if defined(_WIN32)
// Windows takes the separator from the user's locale when the library starts; the win32 suite runs this test
// a second time under a German locale (see CMakeLists.txt), with QUILLET_EXPECT_DECIMAL_COMMA set.
TEST_F(ObjectFieldAction, NumbersUseTheLocalesDecimalSeparator) {
  const bool comma = std::getenv("QUILLET_EXPECT_DECIMAL_COMMA") != nullptr;
  Parse(R"({"f":2.5})", "f");
  EXPECT_EQ(Variable("out"), comma ? "2,5" : "2.5");
}
#else
TEST_F(ObjectFieldAction, NumbersUseTheLocalesDecimalSeparator) {
  using SetSeparator = void (*)(char16_t);
  const auto set = reinterpret_cast<SetSeparator>(host_->Library().Symbol("quillet_test_set_decimal_separator"));
  ASSERT_NE(set, nullptr);
  set(u',');
  Parse(R"({"f":2.5})", "f");
  EXPECT_EQ(Variable("out"), "2,5");
  Parse(R"({"f":1e-7})", "f");
  EXPECT_EQ(Variable("out"), "1E-7");
  set(u'.');
  Parse(R"({"f":2.5})", "f");
  EXPECT_EQ(Variable("out"), "2.5");
}
#endif

}  // namespace
