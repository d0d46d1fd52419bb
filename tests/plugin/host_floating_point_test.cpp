// A host leaves the floating-point units set as its own runtime wants. The actions' numbers are the same under
// every such setting, and the host finds its setting as it left it after each action.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "plugin/action_numbers.h"
#include "plugin_fixture.h"
#include "tests/support/floating_point_settings.h"

namespace {

using test_support::FloatingPointSettings;

// Number texts of every kind: hard cases of both readers, and random decimals of every size.
std::vector<std::string> NumberTexts() {
  std::vector<std::string> texts = {"5379330879076748e15", "3355259458905323e9", "0.1", "0.6", "-0.25",
                                    "9007199254740993", "1.00000000000000005", "0.000123456789012345678",
                                    "123456789012345678901234567890", "1e400", "-1e-400", "2.2250738585072011e-308",
                                    "4.9406564584124654e-324", "999999999999999.5", "1e23"};
  std::mt19937_64 random(1987);
  for (int i = 0; i < 300; ++i) {
    std::string digits(1, static_cast<char>('1' + random() % 9));
    const int count = 1 + static_cast<int>(random() % 19);
    for (int k = 1; k < count; ++k) digits += static_cast<char>('0' + random() % 10);
    const auto point = static_cast<std::size_t>(random() % digits.size()) + 1;
    texts.push_back((random() % 2 ? "-" : "") + digits.substr(0, point) +
                    (point < digits.size() ? "." + digits.substr(point) : "") + "e" +
                    std::to_string(static_cast<int>(random() % 80) - 40));
  }
  return texts;
}

class HostFloatingPoint : public PluginTest {
 protected:
  struct Results {
    std::vector<std::optional<std::string>> values;
    std::vector<FloatingPointSettings> settingsAfter;
    std::vector<test_support::ExceptionFlags> flagsAfter;
  };

  // jx_parsobj and jx_parse of each text, under the caller's setting with the flags it raised itself, and the
  // setting and flags found after each.
  Results RunUnder(const FloatingPointSettings& caller, const std::vector<std::string>& texts,
                   const test_support::ExceptionFlags& hostsOwnFlags = {0, 0}) {
    Results results;
    const test_support::ScopedFloatingPointSettings applied(caller);
    test_support::RaiseExceptionFlags(hostsOwnFlags);
    for (const std::string& text : texts) {
      host_->SetVariable("out", "(untouched)");
      Exec(action::kParseObject, {"{\"v\":" + text + "}", "v", "out"});
      results.settingsAfter.push_back(test_support::ReadFloatingPointSettings());
      results.flagsAfter.push_back(test_support::ReadExceptionFlags());
      results.values.push_back(Variable("out"));
      host_->SetVariable("out", "(untouched)");
      Exec(action::kParse, {"{\"a\":[" + text + "]}", "a", "0", "out"});
      results.settingsAfter.push_back(test_support::ReadFloatingPointSettings());
      results.flagsAfter.push_back(test_support::ReadExceptionFlags());
      results.values.push_back(Variable("out"));
    }
    return results;
  }
};

TEST_F(HostFloatingPoint, ActionsGiveTheSameNumbersAndLeaveTheHostsSetting) {
  ASSERT_TRUE(Exec(action::kInit, {}));
  const std::vector<std::string> texts = NumberTexts();
  const std::vector<FloatingPointSettings> settings = test_support::HostFloatingPointSettings();
  const Results standard = RunUnder(settings[0], texts);
  // As every build gives them (the first texts above, read by jx_parsobj and jx_parse).
  const char* const known[] = {"5,37933087907675E30", "5.379330879076747e+30", "3,35525945890532E24",
                               "3.355259458905323e+24", "0,1", "0.1", "0,6", "0.6", "-0,25", "-0.25"};
  const std::string separator = standard.values[4] == std::string("0,1") ? "," : ".";
  for (std::size_t i = 0; i < std::size(known); ++i) {
    std::string expected = known[i];
    if (i % 2 == 0) expected.replace(expected.find(','), 1, separator);
    EXPECT_EQ(standard.values[i], expected) << texts[i / 2];
  }
  for (const FloatingPointSettings& caller : settings) {
    // None; inexact and underflow (masked in every setting), as most of a host's arithmetic leaves them; and
    // inexact alone, so that any other flag of the actions' work (from the tiniest and largest numbers) is one
    // the host does not hold.
    const test_support::ExceptionFlags hostsOwnFlags[] = {{0, 0},
                                                          {static_cast<std::uint16_t>(caller.x87 & 0x30), 0x30},
                                                          {static_cast<std::uint16_t>(caller.x87 & 0x20), 0x20}};
    for (const test_support::ExceptionFlags& host : hostsOwnFlags) {
      const Results results = RunUnder(caller, texts, host);
      for (std::size_t i = 0; i < results.values.size(); ++i) {
        const std::string action = (i % 2 ? "jx_parse of " : "jx_parsobj of ") + texts[i / 2];
        EXPECT_EQ(results.values[i], standard.values[i]) << action << " under " << caller;
        EXPECT_EQ(results.settingsAfter[i], caller) << "after " << action;
        // SSE's flags exactly the host's own; on the x87 unit, the host's own kept and none pending for an
        // exception it unmasked.
        const test_support::ExceptionFlags after = results.flagsAfter[i];
        EXPECT_EQ(after.sse, host.sse) << "SSE flags after " << action << " under " << caller;
        EXPECT_EQ(after.x87 & host.x87, host.x87) << "the host's own x87 flags, after " << action << " under "
                                                  << caller;
        EXPECT_EQ(after.x87 & ~caller.x87 & 0x3F, 0) << "an x87 flag pending for an unmasked exception, after "
                                                     << action << " under " << caller;
      }
      EXPECT_TRUE(host_->TakeMessages().empty()) << caller;
    }
  }
}

}  // namespace
