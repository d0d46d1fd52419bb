// Captures of the built plug-in's message boxes: several at once, ending in either order; and, on Windows, the
// plug-in's import of the system's message box left as it was whenever redirecting it fails, and a recorder
// that runs out of memory inside the plug-in's call.
#include "host/message_box_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_error.h"
#include "host/plugin_host.h"

#if defined(_WIN32)
#include <windows.h>

#include "host/win32/import_table.h"
#include "tests/json/failing_allocation.h"
#endif

namespace {

const std::vector<std::string> kNotJson = {"not json"};
const std::vector<std::string> kNone = {};

class MessageBoxCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<PluginHost>(std::string(QUILLET_BIN_DIR) + "/Quillet.nbp");
    host_->Init();
    host_->Register();
  }

  std::unique_ptr<MessageBoxCapture> Capture() {
    return std::make_unique<MessageBoxCapture>(host_->Library(), MessageBoxReply::Answer);
  }

  // An action on an empty text, which shows "not json".
  void ShowABox() {
    ParameterSlots slots = EmptyTextToParse();
    EXPECT_TRUE(host_->Exec(ParseObjectNumber(), slots));
  }

  ParameterSlots EmptyTextToParse() const { return ParameterSlots({std::string(), std::string("n"), std::string("r")}); }
  std::int32_t ParseObjectNumber() const {
    const RegisteredAction* parsobj = host_->FindAction("jx_parsobj");
    return parsobj != nullptr ? parsobj->number : -1;
  }

#if defined(_WIN32)
  // Where the plug-in calls the system's MessageBoxW, and what it calls there when no capture is alive.
  void** Slot() const {
    return ImportSlot(static_cast<HMODULE>(host_->Library().NativeHandle()), "user32.dll", "MessageBoxW");
  }
  void* const systemMessageBoxW_ = reinterpret_cast<void*>(&MessageBoxW);
#endif

  std::unique_ptr<PluginHost> host_;
};

TEST_F(MessageBoxCaptureTest, TheNewestCaptureReceivesAndTheOtherTakesOverWhicheverEndsFirst) {
  for (const bool newestEndsFirst : {true, false}) {
    SCOPED_TRACE(newestEndsFirst ? "the newest ends first" : "the oldest ends first");
    auto oldest = Capture();
    auto newest = Capture();
    ShowABox();
    EXPECT_EQ(newest->Take(), kNotJson);
    EXPECT_EQ(oldest->Take(), kNone);

    std::unique_ptr<MessageBoxCapture>& survivor = newestEndsFirst ? oldest : newest;
    (newestEndsFirst ? newest : oldest).reset();
#if defined(_WIN32)
    // Checked before any box is shown: an unredirected one would wait for a person.
    ASSERT_NE(*Slot(), systemMessageBoxW_);
#endif
    ShowABox();
    EXPECT_EQ(survivor->Take(), kNotJson);
    survivor.reset();
#if defined(_WIN32)
    EXPECT_EQ(*Slot(), systemMessageBoxW_);
#endif
  }
}

#if defined(_WIN32)

BOOL WINAPI RefusedProtect(LPVOID, SIZE_T, DWORD, PDWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// The plug-in's import table on a read-only page, as the loader leaves a module whose imports sit among its
// read-only data (the mingw linker's own layout keeps them writable, so the redirection would never have to
// change a protection).
class ReadOnlyImports {
 public:
  explicit ReadOnlyImports(void** slot) : slot_(slot) { VirtualProtect(slot_, sizeof(void*), PAGE_READONLY, &before_); }
  ~ReadOnlyImports() { VirtualProtect(slot_, sizeof(void*), before_, &before_); }
  ReadOnlyImports(const ReadOnlyImports&) = delete;
  ReadOnlyImports& operator=(const ReadOnlyImports&) = delete;

 private:
  void** slot_;
  DWORD before_ = 0;
};

TEST_F(MessageBoxCaptureTest, ImportsThatCannotBeRedirectedAreLeftAsTheyWere) {
  ReadOnlyImports readOnly(Slot());
  {
    PageProtectForTesting refused(&RefusedProtect);
    EXPECT_THROW(Capture(), HostError);
    EXPECT_EQ(*Slot(), systemMessageBoxW_);
  }
  auto capture = Capture();  // nothing of the failed one is left in the way
  ShowABox();
  EXPECT_EQ(capture->Take(), kNotJson);
  capture.reset();
  EXPECT_EQ(*Slot(), systemMessageBoxW_);
}

TEST_F(MessageBoxCaptureTest, ACaptureThatRunsOutOfMemoryLeavesTheImportsAsTheyWere) {
  std::unique_ptr<MessageBoxCapture> capture;
  for (long nth = 1; !capture; ++nth) {
    failing_allocation::FailAt failing(nth);
    try {
      capture = Capture();
      if (failing.Fired()) ADD_FAILURE() << "allocation " << nth << " failed unseen";
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(*Slot(), systemMessageBoxW_) << "allocation " << nth;
    }
  }
  ShowABox();
  EXPECT_EQ(capture->Take(), kNotJson);
}

TEST_F(MessageBoxCaptureTest, ABoxWhoseTextCannotBeKeptIsCountedAndNothingUnwindsIntoThePlugIn) {
  auto capture = Capture();
  ParameterSlots slots = EmptyTextToParse();
  const std::int32_t number = ParseObjectNumber();
  bool shown = false;
  bool fired = false;
  {
    failing_allocation::FailAt failing(1);  // the first block the host takes: the recorder's copy of the text
    shown = host_->Exec(number, slots);
    fired = failing.Fired();
  }
  EXPECT_TRUE(shown);
  EXPECT_TRUE(fired);
  ShowABox();
  EXPECT_EQ(capture->Take(), (std::vector<std::string>{"not json", MessageBoxCapture::kUnrecordedText}));
}

#endif

}  // namespace
