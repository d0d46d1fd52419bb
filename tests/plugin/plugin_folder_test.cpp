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
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "child_process.h"
#include "dialog_fixture.h"
#include "plugin/action_numbers.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

#if defined(_WIN32)
constexpr const char* kEngineLibraryFile = "ondrix.dll";
constexpr const char* kTestProgram = "plugin_tests.exe";
#else
constexpr const char* kEngineLibraryFile = "libondrix.so";
constexpr const char* kTestProgram = "plugin_tests";
#endif

// What the parent tells the child: the plug-in to load, and how the engine's actions answer: empty when they
// work, else the start of the message each of them shows (the system's own wording of a load failure, after
// it, varies).
constexpr const char* kChildPlugin = "QUILLET_CHILD_PLUGIN";
constexpr const char* kChildTold = "QUILLET_CHILD_TOLD";

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The child: every action and every dialog, through the plug-in loaded plainly from where the parent put it.
TEST(PlugInLoadedPlainly, RunsEveryAction) {
  const std::string pluginPath = Environment(kChildPlugin);
  if (pluginPath.empty()) GTEST_SKIP() << "runs in a process of its own, started by PlugInInAFolderOfItsOwn";
  const std::string told = Environment(kChildTold);
  const bool engineBeside = told.empty();

  PluginHost host(pluginPath, LoadStyle::Plain);
  host.Init();
  host.Register();
  host.CaptureMessageBoxes();
  EXPECT_EQ(host.Actions().size(), 4u);
  ASSERT_EQ(host.Files().size(), 1u);
  EXPECT_EQ(host.Files()[0].name, "ondrix.dll");
  EXPECT_TRUE(host.Files()[0].flag);
  const ::testing::Matcher<std::vector<std::string>> toldOnce =
      engineBeside ? ::testing::Matcher<std::vector<std::string>>(ElementsAre())
                   : ::testing::Matcher<std::vector<std::string>>(ElementsAre(StartsWith(told)));

  ParameterSlots none({});
  EXPECT_TRUE(host.Edit(action::kInit, none));
  EXPECT_THAT(host.TakeMessages(), toldOnce) << "editing jx_init";
  EXPECT_TRUE(host.Exec(action::kInit, none));
  EXPECT_THAT(host.TakeMessages(), toldOnce) << "jx_init";
  ParameterSlots parse({R"({"a":[10,20]})", "a", "1", "parsed"});
  EXPECT_TRUE(host.Exec(action::kParse, parse));
  EXPECT_THAT(host.TakeMessages(), toldOnce) << "jx_parse";
  ParameterSlots stringify({"abc", "quoted"});
  EXPECT_TRUE(host.Exec(action::kStringify, stringify));
  EXPECT_THAT(host.TakeMessages(), toldOnce) << "jx_stringfy";
  ParameterSlots object({R"({"k":"v"})", "k", "field"});
  EXPECT_TRUE(host.Exec(action::kParseObject, object));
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

// What the parent puts beside the plug-in.
enum class Beside { EngineLibrary, Nothing, IncompleteLibrary, NotALibrary, NothingButADecoyInTheCurrentFolder };

// Where the plug-in looks after its own folder, as the message names it.
std::string SearchedAfter(const fs::path& programFolder) {
#if defined(_WIN32)
  char system[MAX_PATH];
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  return ", " + programFolder.string() + " nor " + std::string(system, length);
#else
  (void)programFolder;
  return " nor where the system looks for libraries";
#endif
}

class PlugInInAFolderOfItsOwn : public ::testing::Test {
 protected:
  // host/ holds a copy of this program, plugins/ the plug-in and what the case puts beside it, and the child
  // starts in work/: no folder the system searches holds the engine library unless plugins/ is one. The child
  // must have run its test and passed it.
  static void RunFromElsewhere(const std::string& name, Beside beside) {
    const fs::path root = fs::path(testing::TempDir()) / name;
    fs::remove_all(root);
    for (const char* folder : {"host", "plugins", "work"}) fs::create_directories(root / folder);
    const fs::path bin(QUILLET_BIN_DIR);
    const fs::path plugins = root / "plugins";
    const fs::path engineLibrary = plugins / kEngineLibraryFile;
    fs::copy_file(bin / kTestProgram, root / "host" / kTestProgram);
    fs::copy_file(bin / "Quillet.nbp", plugins / "Quillet.nbp");
    std::string told;
    switch (beside) {
      case Beside::EngineLibrary:
        fs::copy_file(bin / kEngineLibraryFile, engineLibrary);
        break;
      case Beside::NothingButADecoyInTheCurrentFolder:
        fs::copy_file(bin / "decoy_engine" / kEngineLibraryFile, root / "work" / kEngineLibraryFile);
        [[fallthrough]];
      case Beside::Nothing:
        told = std::string("the engine library ") + kEngineLibraryFile + " was not found in " + plugins.string() +
               SearchedAfter(root / "host");
        break;
      case Beside::IncompleteLibrary:
        fs::copy_file(bin / "incomplete_engine" / kEngineLibraryFile, engineLibrary);
        told = "the engine library " + engineLibrary.string() + " lacks the function v8_new_isolate";
        break;
      case Beside::NotALibrary:
        std::ofstream(engineLibrary, std::ios::binary) << std::string(4096, 'x');
#ifdef _WIN32
        told = "the engine library " + engineLibrary.string() +
               " is not a 32-bit Windows library: the file may be damaged; download the release again";
#else
        told = "the engine library " + engineLibrary.string() + " could not be loaded: ";
#endif
        break;
    }
    // The child's leak check is left to the suite itself: the sanitizer's leak tracer now and then crashes by
    // itself on this kind of machine, and the child's exit status must say whether its test passed.
    const ChildRun run = RunChild((root / "host" / kTestProgram).string(), {"--gtest_filter=PlugInLoadedPlainly.*"},
                                  (root / "work").string(),
                                  {{kChildPlugin, (plugins / "Quillet.nbp").string()},
                                   {kChildTold, told},
                                   {"ASAN_OPTIONS", "detect_leaks=0"}},
                                  (root / "child-output.txt").string());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(run.output, HasSubstr("[  PASSED  ] 1 test.")) << run.output;
    EXPECT_FALSE(fs::exists(root / "work" / "decoy-engine-ran")) << "the library in the current folder was loaded";
  }
};

TEST_F(PlugInInAFolderOfItsOwn, FindsTheEngineLibraryBesideItself) {
  RunFromElsewhere("quillet_engine_beside", Beside::EngineLibrary);
}

TEST_F(PlugInInAFolderOfItsOwn, WithoutTheEngineLibraryLoadsAndTellsWhereItLooked) {
  RunFromElsewhere("quillet_engine_missing", Beside::Nothing);
}

// The host's current folder is wherever the user last opened a document: a library there is a stranger's.
TEST_F(PlugInInAFolderOfItsOwn, NeverLoadsALibraryFromTheCurrentFolder) {
  RunFromElsewhere("quillet_engine_decoy", Beside::NothingButADecoyInTheCurrentFolder);
}

TEST_F(PlugInInAFolderOfItsOwn, RefusesAnEngineLibraryThatLacksAFunction) {
  RunFromElsewhere("quillet_engine_incomplete", Beside::IncompleteLibrary);
}

TEST_F(PlugInInAFolderOfItsOwn, RefusesAFileThatIsNoLibrary) {
  RunFromElsewhere("quillet_engine_not_a_library", Beside::NotALibrary);
}

}  // namespace
