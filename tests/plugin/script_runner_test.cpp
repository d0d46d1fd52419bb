#include "host/script_runner.h"

#include <fstream>
#include <sstream>

#include "host/host_error.h"
#include "plugin_fixture.h"

namespace {

class ScriptRunnerTest : public PluginTest {
 protected:
  std::string Run(const std::string& script) {
    std::ostringstream out;
    ScriptRunner(*host_, out, "demo").Run(ParseActionScript(script, "demo"));
    return out.str();
  }

  std::string Failure(const std::string& script) {
    std::ostringstream out;
    try {
      ScriptRunner(*host_, out, "demo").Run(ParseActionScript(script, "demo"));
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

TEST_F(ScriptRunnerTest, BadLinesStopTheScriptBeforeAnythingRuns) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"print a\nfrobnicate x", "demo:2: unknown command or action 'frobnicate' (commands: set, load, print)"},
      {"print a\njx_parsobj '{}' a", "demo:2: jx_parsobj takes 3 parameters, the line gives 2"},
      {"print a\njx_init extra", "demo:2: jx_init takes 0 parameters, the line gives 1"},
      {"print a\nset onlyname", "demo:2: usage: set NAME VALUE"},
      {"print a\nset [x] 1", "demo:2: set needs a plain variable name"},
      {"print a\nload v", "demo:2: usage: load NAME PATH"},
  };
  for (const Case& c : cases) EXPECT_EQ(Failure(c.script), c.message);
}

TEST_F(ScriptRunnerTest, RunTimeFailuresNameTheLine) {
  std::ostringstream out;
  EXPECT_THROW(
      {
        try {
          ScriptRunner(*host_, out, "demo").Run(ParseActionScript("print [missing]", "demo"));
        } catch (const ScriptError& error) {
          EXPECT_STREQ(error.what(), "demo:1: the variable missing is not set");
          throw;
        }
      },
      ScriptError);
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
    try {
      ScriptRunner(*host_, out, "demo", folder).Run(ParseActionScript(c.script, "demo"));
      EXPECT_EQ(c.message, "") << c.script;
      EXPECT_EQ(Variable("v"), "[1]");
    } catch (const HostError& error) {
      EXPECT_EQ(error.what(), c.message) << c.script;
    }
  }
}

}  // namespace
