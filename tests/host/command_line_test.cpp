/*
 * Checks ParseCommandLine on argument lists. Options may come as --name VALUE or --name=VALUE,
 * before or after the script path, and --arg pairs are kept in the order given. A value is taken
 * as it stands even when it looks like an option. The second test feeds each list that must be
 * refused and compares the exact UsageError text; a list that parses is a failure of its own.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLine, ReadsOptionsInEitherSpellingAndInAnyOrder) {
  const HostOptions options = ParseCommandLine(
      {"--quiet", "--arg", "who", "Ada", "--plugin=p.nbp", "demo.script", "--strict", "--arg", "n", "--x", "--unattended"});
  EXPECT_EQ(options.pluginPath, "p.nbp");
  EXPECT_EQ(options.scriptPath, "demo.script");
  EXPECT_TRUE(options.quiet && options.strict && options.unattended);
  EXPECT_FALSE(options.help || options.version);
  // Pairs stay in argument order, and n's value is --x because --arg takes the next two arguments
  // whatever they look like.
  const std::vector<std::pair<std::string, std::string>> variables{{"who", "Ada"}, {"n", "--x"}};
  EXPECT_EQ(options.variables, variables);  // a value may look like an option

  // --plugin takes the next argument as its path, so --quiet is the path here and - is the script.
  EXPECT_EQ(ParseCommandLine({"--plugin", "--quiet", "-"}).pluginPath, "--quiet");
  EXPECT_EQ(ParseCommandLine({"-"}).scriptPath, "-");
  // After -- nothing more is read as an option, so --quiet names the script.
  EXPECT_EQ(ParseCommandLine({"--", "--quiet"}).scriptPath, "--quiet");
  // Only the first = splits option from value, so the path keeps its own =.
  EXPECT_EQ(ParseCommandLine({"--plugin=a=b.nbp", "s"}).pluginPath, "a=b.nbp");
  EXPECT_TRUE(ParseCommandLine({"-h"}).help);
  EXPECT_TRUE(ParseCommandLine({"--version"}).version);
}

TEST(CommandLine, RefusesWhatItCannotFollowAndSaysWhat) {
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"--bogus", "s"}, "unknown option --bogus"},
      {{"--bogus=1", "s"}, "unknown option --bogus"},
      {{"-x", "s"}, "unknown option -x"},
      {{"--quiet=1", "s"}, "the option --quiet takes no value"},
      {{"s", "--plugin"}, "the option --plugin needs PATH"},
      {{"--plugin=", "s"}, "the option --plugin needs PATH, not an empty text"},
      {{"s", "--arg", "a"}, "the option --arg needs NAME VALUE"},
      {{"--arg=a", "b", "s"}, "--arg takes two values: --arg NAME VALUE"},
      {{"--arg", "a b", "1", "s"},
       "--arg: 'a b' is not a variable name (a name starts with an ASCII letter or _ and goes on with letters, digits, _ "
       "and dots)"},
      {{"--quiet"}, "no script given (a file, or - for standard input)"},
      {{"a", "b"}, "one script at a time: both a and b were given"},
      {{""}, "the script's name is empty"},
  };
  for (const Case& c : cases) {
    try {
      ParseCommandLine(c.arguments);
      // Reached only when no exception was thrown; an exception of another type escapes and fails
      // the test.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const UsageError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
