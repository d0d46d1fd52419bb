/*
 * Tests ParseActionScript, which splits script text into ScriptLine records. Each record holds a
 * command and arguments, and each argument is a sequence of pieces that are either literal text or
 * a [NAME] variable. The cases cover splitting into words, single and double quotes with escapes,
 * comments, line endings and numbering, and ScriptError messages that give the file, the line and
 * the reason.
 */
#include "host/action_script.h"

#include <gtest/gtest.h>

namespace {

// Renders a parsed argument back as text, variables as {name}, for compact expectations.
std::string Render(const Argument& argument) {
  // Writes variables as {name} so that a variable can be told apart from literal bracket text such
  // as the single-quoted [out].
  std::string text;
  for (const ArgumentPiece& piece : argument) text += piece.isVariable ? "{" + piece.text + "}" : piece.text;
  return text;
}

// Expects exactly one parsed line; its command becomes the first word.
std::vector<std::string> Words(const std::string& line) {
  const std::vector<ScriptLine> lines = ParseActionScript(line, "t.script");
  EXPECT_EQ(lines.size(), 1u);
  std::vector<std::string> words{lines.at(0).command};
  for (const Argument& argument : lines.at(0).arguments) words.push_back(Render(argument));
  return words;
}

TEST(ActionScript, ReadsWordsQuotesAndVariables) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Single quotes keep brackets and # literal, while double quotes substitute variables and take
  // escapes. A # starts a comment only when it begins a word outside quotes, so a#b stays whole.
  const Case cases[] = {
      {"jx_init", {"jx_init"}},
      {"  print   a  b ", {"print", "a", "b"}},
      {"jx_parsobj '{\"n\":42}' n result", {"jx_parsobj", "{\"n\":42}", "n", "result"}},
      {"jx_parse [doc] a 1 out", {"jx_parse", "{doc}", "a", "1", "out"}},
      {"print \"value: [out]\"", {"print", "value: {out}"}},
      {"print 'no [out] here'", {"print", "no [out] here"}},
      {"print \"a\\\"b\\\\c\\td\"", {"print", "a\"b\\c\td"}},
      {"set json [1,2]", {"set", "json", "[1,2]"}},
      {"print x[a]y", {"print", "x{a}y"}},
      {"print ''", {"print", ""}},
      {"print a # a comment", {"print", "a"}},
      {"print a#b '#' \"#\"", {"print", "a#b", "#", "#"}},
      // [NAME] follows the one name rule (ASCII), so what is not a name stays text.
      {"print [a_1.b] [1a] [caf\xC3\xA9] [a b]", {"print", "{a_1.b}", "[1a]", "[caf\xC3\xA9]", "[a", "b]"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.line), c.words) << c.line;
}

TEST(ActionScript, SkipsCommentsAndBlankLinesAndKeepsLineNumbers) {
  const auto lines = ParseActionScript("# intro\n\n  # indented comment\nprint a\r\njx_init\n", "t");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].number, 4);
  EXPECT_EQ(lines[0].command, "print");
  EXPECT_EQ(lines[1].number, 5);
}

TEST(ActionScript, EndsLinesAtLfCrLfAndALoneCr) {
  struct Case {
    const char* script;
    const char* what;
  };
  const Case cases[] = {
      {"print a\nprint b\nprint c\n", "LF"},
      {"print a\r\nprint b\r\nprint c\r\n", "CR LF"},
      {"print a\rprint b\rprint c\r", "a lone CR, as classic Mac editors save"},
      {"print a\r\nprint b\rprint c", "mixed, no line end after the last"},
  };
  for (const Case& c : cases) {
    const auto lines = ParseActionScript(c.script, "t");
    ASSERT_EQ(lines.size(), 3u) << c.what;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(lines[i].number, i + 1) << c.what;
      // The three lines carry the arguments a, b and c in order.
      EXPECT_EQ(Render(lines[i].arguments.at(0)), std::string(1, static_cast<char>('a' + i))) << c.what;
    }
  }
  // A CR inside quotes ends the line too, so the quote is not closed on it.
  EXPECT_THROW(ParseActionScript("print 'a\rb'", "t"), ScriptError);
}

TEST(ActionScript, MalformedLinesNameFileLineAndReason) {
  struct Case {
    const char* script;
    const char* message;
  };
  // Columns count from 1: "print " takes six characters, so the quote sits at column 7.
  const Case cases[] = {
      {"print ok\nprint 'open", "demo:2: the quote ' that starts at column 7 is not closed"},
      {"print \"open", "demo:1: the quote \" that starts at column 7 is not closed"},
      {"print \"a\\qb\"", "demo:1: unknown escape \\q (known: \\\" \\\\ \\n \\t)"},
      {"print \"a\\", "demo:1: a backslash ends the line inside a quoted text"},
      {"[x] a", "demo:1: a line must start with a command or an action name"},
      {"'' a", "demo:1: a line must start with a command or an action name"},
  };
  for (const Case& c : cases) {
    try {
      ParseActionScript(c.script, "demo");
      ADD_FAILURE() << "accepted: " << c.script;
    } catch (const ScriptError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
