// The parameter dialogs of jx_parse, jx_stringfy and jx_parsobj, edited through the host over the real
// exports. Linux drives the headless dialogs, Windows the real windows; the expectations are the same.
#include <optional>

#include "dialog_fixture.h"
#include "platform/ansi_codepage.h"
#include "unicode/utf8.h"
#include "plugin/action_numbers.h"

namespace {

using ::testing::ElementsAreArray;

// What the author sees of a host text: the edit boxes show it widened from the ANSI code page.
std::string Shown(const std::optional<std::string>& slot) {
  // A null slot shows as an empty box; otherwise the host's bytes are widened from the ANSI code
  // page and turned into UTF-8, so the text can be compared with what a box reports.
  return slot ? unicode::Utf16ToUtf8(platform::WidenAnsi(*slot)) : std::string();
}

// Distinct texts per slot, one of them outside ASCII ("\xE9" is e-acute in the host's code page), so that a
// box showing the wrong slot, or raw bytes, is seen.
std::vector<std::optional<std::string>> DistinctTexts(std::size_t count) {
  // Four texts, as many as the largest dialog in DialogsOfActions has boxes; the first `count` of
  // them are returned, so slot i always gets the same text whichever dialog it is for.
  const std::vector<std::optional<std::string>> texts = {"{\"a\":[10,20]}", "caf\xE9", "1", "result"};
  return {texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Each dialog in turn gets distinct slot texts and is confirmed with OK; each box must show its
// own slot, and every slot must come back as a new block holding the same text.
TEST_F(DialogTest, EachSlotShowsInItsBoxAndOkRewritesEverySlotWithItsText) {
  for (const DialogOfAction& dialog : DialogsOfActions()) {
    SCOPED_TRACE(dialog.action);
    const auto texts = DistinctTexts(dialog.boxes.size());
    ParameterSlots slots(texts);
    std::vector<const char*> before;
    // The addresses are taken before the edit so that a rewrite can be told apart from a slot left
    // alone.
    for (std::size_t i = 0; i < slots.Size(); ++i) before.push_back(slots.Raw(i));

    DialogSnapshot shown;
    EXPECT_TRUE(EditAndConfirm(dialog.number, slots, shown));

    for (std::size_t i = 0; i < dialog.boxes.size(); ++i) {
      const DialogControl* box = shown.Find(dialog.boxes[i]);
      ASSERT_NE(box, nullptr) << dialog.boxes[i];
      // The expectation goes through Shown, so "caf\xE9" must show as the widened e-acute and not
      // as its raw byte.
      EXPECT_EQ(box->text, Shown(texts[i])) << "slot " << i << " in " << dialog.boxes[i];
      // Rewritten even though unchanged: a fresh block (the old one was still held when it was allocated,
      // so the addresses cannot coincide) with the same text.
      EXPECT_NE(slots.Raw(i), before[i]) << "slot " << i;
      EXPECT_EQ(slots.Text(i), texts[i]) << "slot " << i;
    }
  }
}

// Each box is typed into with a text naming the box, then OK is pressed; each slot must hold the
// text of the box listed for it in DialogsOfActions.
TEST_F(DialogTest, OkWritesWhatWasTypedIntoEachBoxToItsSlot) {
  // Among them: a new result variable name typed into TForm2's Edit3 reaches slot 2.
  for (const DialogOfAction& dialog : DialogsOfActions()) {
    SCOPED_TRACE(dialog.action);
    ParameterSlots slots(DistinctTexts(dialog.boxes.size()));
    EXPECT_TRUE(EditWith(dialog.number, slots, [&dialog](ShownDialog& shown) {
      // The e-acute is typed as UTF-8 and must reach the slot narrowed to the host's code page.
      for (const std::string& box : dialog.boxes) shown.Type(box, "typed into " + box + " \u00E9");
      shown.Click("Button1");
    }));
    for (std::size_t i = 0; i < dialog.boxes.size(); ++i) {
      // For example, jx_parse's slot 2 is shown in Edit4, so it must hold "typed into Edit4 \xE9"
      // with e-acute as the single byte 0xE9.
      EXPECT_EQ(slots.Text(i), "typed into " + dialog.boxes[i] + " \xE9") << "slot " << i;
    }
  }
}

TEST_F(DialogTest, NullSlotsShowEmptyAndReceiveEmptyTextsOnOk) {
  for (const DialogOfAction& dialog : DialogsOfActions()) {
    SCOPED_TRACE(dialog.action);
    // One null slot per box.
    ParameterSlots slots(std::vector<std::optional<std::string>>(dialog.boxes.size()));
    DialogSnapshot shown;
    EXPECT_TRUE(EditAndConfirm(dialog.number, slots, shown));
    for (std::size_t i = 0; i < dialog.boxes.size(); ++i) {
      const DialogControl* box = shown.Find(dialog.boxes[i]);
      ASSERT_NE(box, nullptr) << dialog.boxes[i];
      EXPECT_EQ(box->text, "") << dialog.boxes[i];
      // After OK, even a slot that was null holds a block, and that block holds empty text.
      EXPECT_NE(slots.Raw(i), nullptr) << "slot " << i;
      EXPECT_EQ(slots.Text(i), "") << "slot " << i;
    }
  }
}

TEST_F(DialogTest, ClosingLeavesEverySlotAsItWasWhateverWasTyped) {
  // Both ways of closing are tried on every dialog, and closing must make the edit return false.
  for (const auto how : {ShownDialog::CloseBy::CloseBox, ShownDialog::CloseBy::SystemMenu}) {
    for (const DialogOfAction& dialog : DialogsOfActions()) {
      SCOPED_TRACE(std::string(dialog.action) + (how == ShownDialog::CloseBy::CloseBox ? " close box" : " system menu"));
      auto texts = DistinctTexts(dialog.boxes.size());
      // Slot 1 is made null, so the test covers a null slot and slots with text; every dialog has
      // at least two boxes, so index 1 is always there.
      texts[1] = std::nullopt;
      ParameterSlots slots(texts);
      std::vector<const char*> before;
      for (std::size_t i = 0; i < slots.Size(); ++i) before.push_back(slots.Raw(i));

      EXPECT_FALSE(EditWith(dialog.number, slots, [&dialog, how](ShownDialog& shown) {
        for (const std::string& box : dialog.boxes) shown.Type(box, "typed");
        shown.Close(how);
      }));
      for (std::size_t i = 0; i < slots.Size(); ++i) {
        // The same address shows that the slot was neither freed nor rewritten, whatever was typed
        // into its box.
        EXPECT_EQ(slots.Raw(i), before[i]) << "slot " << i;
        EXPECT_EQ(slots.Text(i), texts[i]) << "slot " << i;
      }
    }
  }
}

#if !defined(_WIN32)
// Only built off Windows: with no DialogDriver running, the headless dialog returns as if closed
// and leaves every slot as it was.
TEST_F(DialogTest, WithoutADriverAHeadlessDialogCountsAsClosed) {
  for (const DialogOfAction& dialog : DialogsOfActions()) {
    SCOPED_TRACE(dialog.action);
    const auto texts = DistinctTexts(dialog.boxes.size());
    ParameterSlots slots(texts);
    std::vector<const char*> before;
    for (std::size_t i = 0; i < slots.Size(); ++i) before.push_back(slots.Raw(i));
    EXPECT_FALSE(host_->Edit(dialog.number, slots));
    for (std::size_t i = 0; i < slots.Size(); ++i) {
      EXPECT_EQ(slots.Raw(i), before[i]) << "slot " << i;
      EXPECT_EQ(slots.Text(i), texts[i]) << "slot " << i;
    }
  }
}
#endif

// Bounds are given in pixels as designed at 96 pixels per inch.
struct ControlLayout {
  const char* name;
  const char* kind;
  const char* text;  // null: the author credit
  DialogRect bounds;
};

// Sizes are given as designed at 96 pixels per inch, and tabSequence lists the controls in tab
// order.
struct DialogLayout {
  std::int32_t action;
  const char* className;
  const char* formName;
  const char* caption;  // null: the author credit
  const char* border;
  bool centred;  // otherwise at the screen's top left corner
  int clientWidth;
  int clientHeight;
  const char* fontName;
  std::vector<ControlLayout> controls;
  std::vector<std::string> tabSequence;
};

const char* const kPrompt = "Please Enter your json content or variable";

// At 96 pixels per inch exactly as designed; at another density every position, size and font height scaled.
TEST_F(DialogTest, WindowsControlsAndTabOrderAreAsDesigned) {
  const DialogLayout layouts[] = {
      {2, "TMBoxForm", "MBoxForm", nullptr, "dialog", true, 364, 275, "MS Sans Serif",
       {{"Label1", "label", kPrompt, {56, 35, 196, 13}},
        {"Label2", "label", "Enter your field name", {56, 80, 99, 13}},
        {"Label3", "label", nullptr, {90, 8, 189, 13}},
        {"Label4", "label", "Result Variable Name", {56, 165, 102, 13}},
        {"Label5", "label", "index", {56, 124, 25, 13}},
        {"Edit1", "edit", "", {56, 53, 249, 21}},
        {"Edit2", "edit", "", {56, 96, 249, 21}},
        {"Button1", "button", "OK", {136, 226, 89, 33}},
        {"Edit3", "edit", "", {56, 178, 185, 21}},
        {"Edit4", "edit", "", {56, 138, 49, 21}}},
       {"Edit1", "Edit2", "Button1", "Edit3", "Edit4"}},
      {3, "Tmbox2", "mbox2", "mbox2", "sizeable", false, 340, 229, "Tahoma",
       {{"Label3", "label", nullptr, {80, 24, 169, 13}},
        {"Label1", "label", kPrompt, {48, 56, 202, 13}},
        {"Label2", "label", "Result Variable", {48, 104, 71, 13}},
        {"Edit1", "edit", "", {48, 72, 249, 21}},
        {"Edit2", "edit", "", {48, 120, 249, 21}},
        {"Button1", "button", "OK", {120, 168, 89, 33}}},
       {"Edit1", "Edit2", "Button1"}},
      {4, "TForm2", "Form2", "json object", "sizeable", false, 339, 228, "Tahoma",
       {{"Label4", "label", "Result Variable Name", {56, 125, 101, 13}},
        {"Label2", "label", "Enter your field name", {56, 80, 103, 13}},
        {"Label1", "label", kPrompt, {56, 35, 202, 13}},
        {"Label3", "label", nullptr, {74, 8, 196, 13}},
        {"Edit1", "edit", "", {56, 53, 249, 21}},
        {"Button1", "button", "OK", {128, 178, 89, 33}},
        {"Edit3", "edit", "", {56, 140, 185, 21}},
        {"Edit2", "edit", "", {56, 96, 249, 21}}},
       {"Edit1", "Button1", "Edit3", "Edit2"}},
  };
  // The credit stands in for each null caption or label text, and it must not be empty, so an
  // empty caption or label cannot match it.
  const std::string credit = host_->Init().author;
  ASSERT_FALSE(credit.empty());

  for (const DialogLayout& layout : layouts) {
    SCOPED_TRACE(layout.className);
    // One null slot per control, which is more than any dialog has boxes.
    ParameterSlots slots(std::vector<std::optional<std::string>>(layout.controls.size()));
    DialogSnapshot shown;
    // The handler only reads the dialog; the edit's result is not checked here.
    EditWith(layout.action, slots, [&shown](ShownDialog& dialog) { shown = dialog.Read(); });

    EXPECT_EQ(shown.className, layout.className);
    EXPECT_EQ(shown.name, layout.formName);
    EXPECT_EQ(shown.caption, layout.caption != nullptr ? layout.caption : credit);
    EXPECT_EQ(shown.border, layout.border);
    // For example, at 144 pixels per inch jx_parse's client width of 364 becomes (364*144+48)/96 =
    // 546.
    EXPECT_EQ(shown.clientWidth, AtDialogDensity(layout.clientWidth));
    EXPECT_EQ(shown.clientHeight, AtDialogDensity(layout.clientHeight));
    EXPECT_EQ(shown.fontName, layout.fontName);
    EXPECT_EQ(shown.fontHeight, AtDialogDensity(-11));
    if (layout.centred) {
      // A centred window may be off by one pixel on either axis, to allow for rounding of the
      // halved difference.
      EXPECT_NEAR(shown.window.left, (shown.screenWidth - shown.window.width) / 2, 1);
      EXPECT_NEAR(shown.window.top, (shown.screenHeight - shown.window.height) / 2, 1);
    } else {
      EXPECT_EQ(shown.window.left, 0);
      EXPECT_EQ(shown.window.top, 0);
    }

    // Equal counts mean the dialog has no controls beyond the listed ones.
    EXPECT_EQ(shown.controls.size(), layout.controls.size());
    for (const ControlLayout& expected : layout.controls) {
      const DialogControl* control = shown.Find(expected.name);
      ASSERT_NE(control, nullptr) << expected.name;
      EXPECT_EQ(control->kind, expected.kind) << expected.name;
      EXPECT_EQ(control->text, expected.text != nullptr ? expected.text : credit) << expected.name;
      const DialogRect designed = expected.bounds;
      // Each value is scaled on its own: at 144, Edit1's {56, 53, 249, 21} becomes {84, 80, 374,
      // 32}, with 79.5, 373.5 and 31.5 rounded up.
      const DialogRect scaled{AtDialogDensity(designed.left), AtDialogDensity(designed.top),
                              AtDialogDensity(designed.width), AtDialogDensity(designed.height)};
      EXPECT_EQ(control->bounds, scaled) << expected.name;
      EXPECT_EQ(control->fontName, layout.fontName) << expected.name;
      EXPECT_EQ(control->fontHeight, AtDialogDensity(-11)) << expected.name;
    }
    // The order must match exactly, not just the same set of controls.
    EXPECT_THAT(shown.tabSequence, ElementsAreArray(layout.tabSequence));
  }
}

TEST_F(DialogTest, MessageBoxesAreStillCapturedAlongsideTheDialogDriver) {
  // jx_parsobj's slots in order: the JSON content, the field name and the result variable name.
  ParameterSlots slots({"{\"n\":1}", "n", "result"});
  DialogDriver driver(host_->Library(), [](ShownDialog& dialog) {
    // Clearing Edit1 empties slot 0, so the run below has no JSON to parse.
    dialog.Type("Edit1", "");
    dialog.Click("Button1");
  });
  // The driver is kept running past the edit, so it is still active while Exec shows its message
  // box.
  ASSERT_TRUE(host_->Edit(action::kParseObject, slots));
  // The run's message box comes up while the driver still watches for dialogs.
  EXPECT_TRUE(host_->Exec(action::kParseObject, slots));
  driver.Stop();
  // The message box is not counted as a dialog; only the edit's dialog was handled.
  EXPECT_EQ(driver.Handled(), 1);
  EXPECT_THAT(host_->TakeMessages(), ElementsAreArray({"not json"}));
  // A failed parse leaves the result variable unset.
  EXPECT_FALSE(Variable("result").has_value());
}

}  // namespace
