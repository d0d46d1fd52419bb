/*
 * Tests the plug-in's entry points as a host calls them: the registration of four actions and then
 * the engine library, in that order, the title, author and description that init writes into its
 * slots, the refusal of action numbers 0, 5 and -1, and the quiet acceptance of notifications.
 * Every check goes through the fixture's host_, which records actions, files, variables, messages
 * and a log of callbacks.
 */
#include <cstring>

#include "platform/host_memory.h"
#include "plugin_fixture.h"

namespace {

using EntryPoints = PluginTest;

TEST_F(EntryPoints, RegistersTheFourActionsThenTheEngineLibrary) {
  struct Expected {
    std::int32_t number;
    const char* name;
    const char* hint;
    std::vector<std::uint8_t> codes;
    // In each row highIndex is count minus one; jx_parse, for example, has four parameter codes, a
    // count of 4 and a highIndex of 3.
    std::int32_t highIndex;
    std::int32_t count;
  };
  const Expected expected[] = {
      {1, "jx_init", "This is Json System Initialize", {0}, 0, 0},
      {2, "jx_parse", "This is Json parse array plugin to get json value of Json content", {1, 1, 3, 6}, 3, 4},
      {3, "jx_stringfy", "This is Json stringfy plugin to stringfy json value of Json content", {1, 6}, 1, 2},
      {4, "jx_parsobj", "This is Json parse object plugin to get json value of Json content", {1, 1, 6}, 2, 3},
  };
  const auto& actions = host_->Actions();
  ASSERT_EQ(actions.size(), 4u);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i].number, expected[i].number);
    EXPECT_EQ(actions[i].name, expected[i].name);
    EXPECT_EQ(actions[i].hint, expected[i].hint);
    EXPECT_EQ(actions[i].codes, expected[i].codes) << actions[i].name;
    EXPECT_EQ(actions[i].highIndex, expected[i].highIndex) << actions[i].name;
    EXPECT_EQ(actions[i].count, expected[i].count) << actions[i].name;
  }
  ASSERT_EQ(host_->Files().size(), 1u);
  EXPECT_EQ(host_->Files()[0].name, "ondrix.dll");
  EXPECT_TRUE(host_->Files()[0].flag);
  // Both the order and the total of five entries are checked, and the last test relies on that
  // total.
  const std::vector<std::string> order = {"action 1", "action 2", "action 3", "action 4", "file ondrix.dll"};
  EXPECT_EQ(host_->CallbackLog(), order);
}

TEST_F(EntryPoints, InitFillsNullSlotsWithTheTitleCreditAndDescription) {
  const PlugInIntroduction intro = host_->Init(7);
  EXPECT_EQ(intro.title, "jx_Json");
  EXPECT_EQ(intro.author, "jx_Json by the Quillet developers");
  EXPECT_EQ(intro.description, "This is Json object ,array,stringfy, Parser Plugin To Get Field Value Of Json Content");
}

TEST_F(EntryPoints, InitReplacesBlocksTheSlotsAlreadyHold) {
  // The old blocks must be released by the plug-in (the sanitizer build reports them if not) and replaced
  // by fresh ones.
  ParameterSlots slots({"old title", "old author", "old hint"});
  // The addresses of the block's own entries are passed, so that the plug-in can free the old
  // texts and store its new blocks in their place.
  host_->EntryPoints().initPlugIn(0, &slots.Block()[0], &slots.Block()[1], &slots.Block()[2]);
  EXPECT_EQ(slots.Text(0), "jx_Json");
  EXPECT_EQ(slots.Text(1), "jx_Json by the Quillet developers");
  EXPECT_EQ(slots.Text(2), "This is Json object ,array,stringfy, Parser Plugin To Get Field Value Of Json Content");
}

TEST_F(EntryPoints, UnknownActionNumbersAreRefusedAndChangeNothing) {
  for (const std::int32_t number : {0, 5, -1}) {
    ParameterSlots slots({"{\"a\":1}", "a", "result"});
    // The raw pointers are kept so that the check below shows the plug-in neither replaced nor
    // freed any slot.
    const char* before[] = {slots.Raw(0), slots.Raw(1), slots.Raw(2)};
    const std::size_t callbacks = host_->CallbackLog().size();
    EXPECT_FALSE(host_->Edit(number, slots)) << number;
    EXPECT_FALSE(host_->Exec(number, slots)) << number;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(slots.Raw(i), before[i]) << number;
    EXPECT_EQ(host_->CallbackLog().size(), callbacks) << number;
    EXPECT_TRUE(host_->Variables().empty());
    EXPECT_TRUE(host_->TakeMessages().empty());
  }
}

TEST_F(EntryPoints, NotificationsAndHostEntriesAreAcceptedQuietly) {
  int scriptProcessor = 0;
  int interfaceAccess = 0;
  host_->EntryPoints().registerScriptProcessor(&scriptProcessor);
  host_->EntryPoints().registerInterfaceAccess(&interfaceAccess);
  host_->EntryPoints().message(1, 2);
  // Five is the count that registration alone leaves, so these three calls added no callback.
  EXPECT_EQ(host_->CallbackLog().size(), 5u);
}

}  // namespace
