#include "host/script_runner.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host_error.h"
#include "host/native_path.h"
#include "plugin_fixture.h"

namespace {

class ScriptRunnerTest : public PluginTest {
 protected:
  std::string Run(const std::string& script) {
    std::ostringstream out;
    std::ostringstream notes;
    ScriptRunner(*host_, out, notes, "demo").Run(ParseActionScript(script, "demo"));
    return out.str();
  }

  std::string Failure(const std::string& script) {
    std::ostringstream out;
    std::ostringstream notes;
    try {
      ScriptRunner(*host_, out, notes, "demo").Run(ParseActionScript(script, "demo"));
    } catch (const ScriptError& error) {
      EXPECT_EQ(out.str(), "") << "ran before the bad line was found: " << script;
      return error.what();
    }
    ADD_FAILURE() << "accepted: " << script;
    return {};
  }
};

TEST_F(ScriptRunnerTest, SetsLoadsAndPrintsVariables) {
  const std::string path = testing::TempDir() + "quillet_load_test.json";
  std::ofstream(path, std::ios::binary) << "{\"a\":\n1}";
  EXPECT_EQ(Run("set who world\nprint hello [who]\nload doc '" + path + "'\nprint \"[doc]\""),
            "hello world\n{\"a\":\n1}\n");
  EXPECT_EQ(Variable("who"), "world");
}

#ifdef _WIN32
constexpr const char* kCafeInScript = "print a\nset caf\xE9 1";  // é in code page 1252
#else
constexpr const char* kCafeInScript = "print a\nset caf\xC3\xA9 1";
#endif

TEST_F(ScriptRunnerTest, BadLinesStopTheScriptBeforeAnythingRuns) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"print a\nfrobnicate x", "demo:2: unknown command or action 'frobnicate' (commands: set, load, print, edit; "
                                "the plug-in's actions: jx_init, jx_parse, jx_stringfy, jx_parsobj)"},
      {"print a\nedit", "demo:2: edit: no action named (usage: edit ACTION PARAMETER...)"},
      {"print a\nedit jx_nothing x", "demo:2: edit: unknown action 'jx_nothing'; the plug-in's actions: jx_init, "
                                     "jx_parse, jx_stringfy, jx_parsobj (usage: edit ACTION PARAMETER...)"},
      {"print a\nedit [a] x", "demo:2: edit: write the action's name as it is (usage: edit ACTION PARAMETER...)"},
      {"print a\nedit jx_stringfy a b c",
       "demo:2: edit: jx_stringfy takes 2 parameters, the line gives 3 (usage: edit ACTION PARAMETER...)"},
      {"print a\njx_parsobj '{}' a", "demo:2: jx_parsobj takes 3 parameters, the line gives 2"},
      {"print a\njx_init extra", "demo:2: jx_init takes 0 parameters, the line gives 1"},
      {"print a\nset onlyname", "demo:2: usage: set NAME VALUE"},
      {"print a\nset [x] 1", "demo:2: set: write the variable's name without brackets: x, not [x]"},
      {"print a\nset a[x] 1", "demo:2: set needs a variable name as it is, not one made of [NAME]"},
      // An action's result variable follows the same rule: [out] would store under out's value, an empty name.
      {"print a\njx_parsobj '{}' a [out]",
       "demo:2: jx_parsobj: write the result variable's name without brackets: out, not [out]"},
      {"print a\njx_parse '{}' a 0 ''", "demo:2: jx_parse: the result variable '' is not a variable name (a name "
                                        "starts with an ASCII letter or _ and goes on with letters, digits, _ and "
                                        "dots)"},
      {"print a\njx_stringfy x 1x", "demo:2: jx_stringfy: the result variable '1x' is not a variable name (a name "
                                     "starts with an ASCII letter or _ and goes on with letters, digits, _ and dots)"},
      {"print a\nload v", "demo:2: usage: load NAME PATH"},
      // One rule for every name, the one [NAME] follows, so that what set sets can be read back.
      {"print a\nset 1a b", "demo:2: set: '1a' is not a variable name (a name starts with an ASCII letter or _ and "
                            "goes on with letters, digits, _ and dots)"},
      {"print a\nset \"a b\" c", "demo:2: set: 'a b' is not a variable name (a name starts with an ASCII letter "
                                  "or _ and goes on with letters, digits, _ and dots)"},
      // The script quoted in a message keeps its letters: the message is UTF-8 on Windows, whose script (without
      // a mark) is in the code page; on Linux both are the bytes as they are.
      {kCafeInScript, "demo:2: set: 'caf\xC3\xA9' is not a variable name (a name starts with an ASCII "
                      "letter or _ and goes on with letters, digits, _ and dots)"},
      {"print a\nload '' x.json", "demo:2: load: '' is not a variable name (a name starts with an ASCII letter or _ "
                                  "and goes on with letters, digits, _ and dots)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Failure(c.script), c.message);
}

// An action that finds no field sets nothing; reading that variable later is the author's everyday case, so
// it gives an empty text, and the warning says where, once per use.
TEST_F(ScriptRunnerTest, AVariableThatIsNotSetIsEmptyWithAWarning) {
  std::ostringstream out;
  std::ostringstream notes;
  ScriptRunner runner(*host_, out, notes, "demo");
  runner.Run(ParseActionScript("jx_parsobj '{\"a\":1}' b x\nprint \"x=[x]\" [x]\nset y default\n"
                               "jx_parsobj '{\"a\":1}' b y\nprint \"y=[y]\"", "demo"));
  EXPECT_EQ(out.str(), "x= \ny=default\n");  // the second [x] an empty word of its own
  EXPECT_EQ(notes.str(),
            "demo:2: warning: the variable x is not set, so [x] is an empty text\n"
            "demo:2: warning: the variable x is not set, so [x] is an empty text\n");
  EXPECT_EQ(runner.WarningCount(), 2u);
  EXPECT_EQ(runner.MessageBoxCount(), 0u);
}

TEST_F(ScriptRunnerTest, MessageBoxesNameTheLineThatShowedThem) {
  std::ostringstream out;
  std::ostringstream notes;
  ScriptRunner runner(*host_, out, notes, "demo");
  runner.Run(ParseActionScript("print a\njx_parsobj '' a b\n\njx_parsobj 'x' a b\nprint b", "demo"));
  EXPECT_EQ(out.str(), "a\nb\n");
  EXPECT_EQ(notes.str(), "[message box] demo:2: not json\n[message box] demo:4: not json\n");
  EXPECT_EQ(runner.MessageBoxCount(), 2u);
  EXPECT_EQ(runner.WarningCount(), 0u);
}

// An edit line opens the action's dialog as the application does when its author edits the action: filled
// with the line's parameters, [NAME] replaced, the ones left out empty. Answered at once here, it prints each
// box under its label, then what OK gives back, slot by slot; nothing runs.
TEST_F(ScriptRunnerTest, EditLinesShowTheActionsDialogAndWhatItGivesBack) {
  std::ostringstream out;
  std::ostringstream notes;
  ScriptRunner runner(*host_, out, notes, "demo");
  runner.Run(ParseActionScript("set doc '{\"a\":[1]}'\nedit jx_parse [doc] a \"'k'\" r\nedit jx_parsobj x\n"
                               "edit jx_stringfy 'caf\xE9' q\nedit jx_init\n", "demo"));
  EXPECT_EQ(out.str(),
            "edit jx_parse: the dialog \"jx_Json by the Quillet developers\" shows\n"
            "  Please Enter your json content or variable: {\"a\":[1]}\n"
            "  Enter your field name: a\n"
            "  index: 'k'\n"
            "  Result Variable Name: r\n"
            "edit jx_parse: OK\n"
            "  0 = {\"a\":[1]}\n  1 = a\n  2 = 'k'\n  3 = r\n"
            "edit jx_parsobj: the dialog \"json object\" shows\n"
            "  Please Enter your json content or variable: x\n"
            "  Enter your field name:\n"
            "  Result Variable Name:\n"
            "edit jx_parsobj: OK\n"
            "  0 = x\n  1 =\n  2 =\n"
            "edit jx_stringfy: the dialog \"mbox2\" shows\n"
            "  Please Enter your json content or variable: caf\xE9\n"
            "  Result Variable: q\n"
            "edit jx_stringfy: OK\n"
            "  0 = caf\xE9\n  1 = q\n"
            "edit jx_init: OK, no parameters\n");
  EXPECT_EQ(notes.str(), "");
  EXPECT_EQ(runner.WarningCount(), 0u);
  EXPECT_FALSE(Variable("r"));
  EXPECT_FALSE(Variable("q"));
}

#ifdef _WIN32
// Left to the person, the real dialog waits for them; closed with its close box, it gives nothing back.
TEST_F(ScriptRunnerTest, AnEditLineLeftToThePersonSaysWhenTheDialogWasClosed) {
  DialogDriver person(host_->Library(), [](ShownDialog& dialog) { dialog.Close(); });
  std::ostringstream out;
  std::ostringstream notes;
  ScriptRunner runner(*host_, out, notes, "demo");
  runner.AnswerDialogs(DialogAnswer::ByPerson);
  runner.Run(ParseActionScript("edit jx_stringfy a b", "demo"));
  person.Stop();
  EXPECT_EQ(out.str(), "edit jx_stringfy: closed without OK, the parameters stay as they were\n");
  EXPECT_EQ(person.Handled(), 1);
  EXPECT_EQ(notes.str(), "");
}
#endif

// A script saved as Unicode: its texts reach the plug-in in the code page (here 1252), what the page lacks as
// '?' with one warning for the line; values of variables and file names are not converted again.
TEST_F(ScriptRunnerTest, AUnicodeScriptsTextsReachThePlugInInTheCodePage) {
  const std::string folder = testing::TempDir() + "quillet \xC3\x89" "ditions \xD0\x96/";
  std::filesystem::create_directories(PathFromUtf8(folder));
  std::ofstream(PathFromUtf8(folder + "d\xC3\xA9j\xC3\xA0.json"), std::ios::binary) << "{\"t\":\"\xC3\xA9\"}";
  std::ostringstream out;
  std::ostringstream notes;
  ScriptRunner runner(*host_, out, notes, "demo", PathFromUtf8(folder), ScriptEncoding::Utf8);
  runner.Run(ParseActionScript("set a '\xC3\xA9t\xC3\xA9'\nprint [a] \xE2\x82\xAC\n"
                               "print \xD0\x96\xCE\xA9 [a] \xD0\x96\n"
                               "load doc d\xC3\xA9j\xC3\xA0.json\njx_parsobj [doc] t t\n", "demo"));
  EXPECT_EQ(out.str(), "\xE9t\xE9 \x80\n?? \xE9t\xE9 ?\n");
  EXPECT_EQ(notes.str(), "demo:3: warning: code page 1252 has no U+0416 or U+03A9, so the plug-in gets ? for them\n");
  EXPECT_EQ(runner.WarningCount(), 1u);
  EXPECT_EQ(Variable("doc"), "{\"t\":\"\xC3\xA9\"}");  // load keeps the file's bytes
  EXPECT_EQ(Variable("t"), "\xE9");
}

TEST_F(ScriptRunnerTest, LoadNamesTheFileAndWhyItCannotBeRead) {
  const std::string folder = testing::TempDir();
  std::ofstream(folder + "quillet_relative.json", std::ios::binary) << "[1]";
  const struct {
    std::string script;
    std::string message;  // empty: the load works
  } cases[] = {
      {"load v quillet_relative.json", ""},  // taken from the script's folder, not the current one
      {"load v no_such_file.json", "demo:1: cannot read the file " + folder + "no_such_file.json: no such file"},
      {"load v .", "demo:1: cannot read the file " + folder + ".: it is a directory"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    std::ostringstream notes;
    try {
      ScriptRunner(*host_, out, notes, "demo", folder).Run(ParseActionScript(c.script, "demo"));
      EXPECT_EQ(c.message, "") << c.script;
      EXPECT_EQ(Variable("v"), "[1]");
    } catch (const HostError& error) {
      EXPECT_EQ(error.what(), c.message) << c.script;
    }
  }
}

}  // namespace
