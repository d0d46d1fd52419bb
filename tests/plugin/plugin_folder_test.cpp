// The plug-in where a host keeps plug-ins in a folder of their own and loads them by full path with a plain
// load call: the engine library is found beside the plug-in, and without it everything that needs no engine
// still works while the engine's actions say what is missing.
//
// Each case runs in a process of its own, a copy of this test program in a third folder, started from a
// fourth: a process that had loaded the engine library already, or a program folder that holds one, would
// hand the plug-in that library whatever the plug-in did itself.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "dialog_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

#if defined(_WIN32)
constexpr const char* kEngineLibraryFile = "ondrix.dll";
constexpr const char* kTestProgram = "plugin_tests.exe";
#else
constexpr const char* kEngineLibraryFile = "libondrix.so";
constexpr const char* kTestProgram = "plugin_tests";
#endif

// What the parent tells the child: the plug-in to load, and whether the engine library is beside it.
constexpr const char* kChildPlugin = "QUILLET_CHILD_PLUGIN";
constexpr const char* kChildEngine = "QUILLET_CHILD_ENGINE";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The child: every action and every dialog, through the plug-in loaded plainly from where the parent put it.
TEST(PlugInLoadedPlainly, RunsEveryAction) {
  const std::string pluginPath = Environment(kChildPlugin);
  if (pluginPath.empty()) GTEST_SKIP() << "runs in a process of its own, started by PlugInInAFolderOfItsOwn";
  const bool engineBeside = Environment(kChildEngine) == "beside";

  PluginHost host(pluginPath, LoadStyle::Plain);
  host.Init();
  host.Register();
  host.CaptureMessageBoxes();
  EXPECT_EQ(host.Actions().size(), 4u);
  ASSERT_EQ(host.Files().size(), 1u);
  EXPECT_EQ(host.Files()[0].name, "ondrix.dll");
  EXPECT_TRUE(host.Files()[0].flag);

  const std::string folder = fs::path(pluginPath).parent_path().string();
  const std::vector<std::string> told =
      engineBeside ? std::vector<std::string>{}
                   : std::vector<std::string>{std::string("the engine library ") + kEngineLibraryFile +
                                              " was not found in " + folder +
                                              " nor where the system looks for libraries"};
  ParameterSlots none({});
  EXPECT_TRUE(host.Edit(1, none));
  EXPECT_EQ(host.TakeMessages(), told) << "editing jx_init";
  EXPECT_TRUE(host.Exec(1, none));
  EXPECT_EQ(host.TakeMessages(), told) << "jx_init";
  ParameterSlots parse({R"({"a":[10,20]})", "a", "1", "parsed"});
  EXPECT_TRUE(host.Exec(2, parse));
  EXPECT_EQ(host.TakeMessages(), told) << "jx_parse";
  ParameterSlots stringify({"abc", "quoted"});
  EXPECT_TRUE(host.Exec(3, stringify));
  EXPECT_EQ(host.TakeMessages(), told) << "jx_stringfy";
  ParameterSlots object({R"({"k":"v"})", "k", "field"});
  EXPECT_TRUE(host.Exec(4, object));
  EXPECT_EQ(host.TakeMessages(), std::vector<std::string>{}) << "jx_parsobj";
  const std::map<std::string, std::string> expected =
      engineBeside ? std::map<std::string, std::string>{{"field", "v"}, {"parsed", "20"}, {"quoted", "\"abc\""}}
                   : std::map<std::string, std::string>{{"field", "v"}};
  EXPECT_EQ(host.Variables(), expected);

  for (const DialogOfAction& dialog : DialogsOfActions()) {
    ParameterSlots slots(std::vector<std::optional<std::string>>(dialog.boxes.size(), std::string("before")));
    DialogDriver driver(host.Library(), [&dialog](ShownDialog& shown) {
      shown.Type(dialog.boxes[0], "typed");
      shown.Click("Button1");
    });
    EXPECT_TRUE(host.Edit(dialog.number, slots)) << dialog.action;
    driver.Stop();
    EXPECT_EQ(driver.Handled(), 1) << dialog.action;
    EXPECT_EQ(slots.Text(0), "typed") << dialog.action;
  }
}

class PlugInInAFolderOfItsOwn : public ::testing::Test {
 protected:
  // host/ holds a copy of this program, plugins/ the plug-in (and the engine library when asked), and the child
  // starts in work/: no folder the system searches holds the engine library unless plugins/ is one.
  static ChildRun RunFromElsewhere(const std::string& name, bool withEngine) {
    const fs::path root = fs::path(testing::TempDir()) / name;
    fs::remove_all(root);
    for (const char* folder : {"host", "plugins", "work"}) fs::create_directories(root / folder);
    const fs::path bin(QUILLET_BIN_DIR);
    fs::copy_file(bin / kTestProgram, root / "host" / kTestProgram);
    fs::copy_file(bin / "Quillet.nbp", root / "plugins" / "Quillet.nbp");
    if (withEngine) fs::copy_file(bin / kEngineLibraryFile, root / "plugins" / kEngineLibraryFile);
    return RunChild((root / "host" / kTestProgram).string(), {"--gtest_filter=PlugInLoadedPlainly.*"},
                    (root / "work").string(),
                    {{kChildPlugin, (root / "plugins" / "Quillet.nbp").string()},
                     {kChildEngine, withEngine ? "beside" : "missing"}},
                    (root / "child-output.txt").string());
  }
};

TEST_F(PlugInInAFolderOfItsOwn, FindsTheEngineLibraryBesideItself) {
  const ChildRun run = RunFromElsewhere("quillet_engine_beside", true);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 test.")) << run.output;
}

TEST_F(PlugInInAFolderOfItsOwn, WithoutTheEngineLibraryLoadsAndTellsWhatIsMissing) {
  const ChildRun run = RunFromElsewhere("quillet_engine_missing", false);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 test.")) << run.output;
}

}  // namespace
