// Redirecting a module's import slots: the protection each page gets for the write and gets back after it, a
// page whose protection cannot be changed, and a set of slots that is redirected whole or not at all.
#if defined(_WIN32)
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "host/host_error.h"
#include "host/win32/import_table.h"

namespace {

int g_targets[4];
void* const kOriginal[2] = {&g_targets[0], &g_targets[1]};
void* const kReplacement[2] = {&g_targets[2], &g_targets[3]};

// A page of its own holding two slots, filled as a loader fills them and then given `protection`.
class SlotPage {
 public:
  explicit SlotPage(DWORD protection) {
    slots_ = static_cast<void**>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    slots_[0] = kOriginal[0];
    slots_[1] = kOriginal[1];
    DWORD before = 0;
    VirtualProtect(slots_, 4096, protection, &before);
  }
  ~SlotPage() { VirtualFree(slots_, 0, MEM_RELEASE); }
  SlotPage(const SlotPage&) = delete;
  SlotPage& operator=(const SlotPage&) = delete;

  void** Slot(int i) const { return slots_ + i; }
  // Read with the page made readable for a moment: an execute-only page cannot be read as it is.
  void* Held(int i) const {
    DWORD before = 0;
    VirtualProtect(slots_, 4096, PAGE_EXECUTE_READ, &before);
    void* const held = slots_[i];
    VirtualProtect(slots_, 4096, before, &before);
    return held;
  }
  DWORD Protection() const {
    MEMORY_BASIC_INFORMATION page{};
    VirtualQuery(slots_, &page, sizeof(page));
    return page.Protect;
  }

 private:
  void** slots_;
};

// Every protection the code under test asks for, passed on to the system except the `refused`th (from 1).
std::vector<DWORD> g_asked;
std::size_t g_refused = 0;

BOOL WINAPI WatchedProtect(LPVOID address, SIZE_T size, DWORD protection, PDWORD before) {
  g_asked.push_back(protection);
  if (g_asked.size() == g_refused) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return VirtualProtect(address, size, protection, before);
}

class ImportPatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_asked.clear();
    g_refused = 0;
  }
  PageProtectForTesting watched_{&WatchedProtect};
};

TEST(WritableFormOf, KeepsExecutePermissionAndTheModifiers) {
  struct Case {
    DWORD protection;
    DWORD writable;
  };
  const Case cases[] = {
      {PAGE_READONLY, PAGE_READWRITE},
      {PAGE_NOACCESS, PAGE_READWRITE},
      {PAGE_EXECUTE, PAGE_EXECUTE_READWRITE},
      {PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE},
      {PAGE_READWRITE, PAGE_READWRITE},
      {PAGE_WRITECOPY, PAGE_WRITECOPY},
      {PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_READWRITE},
      {PAGE_EXECUTE_WRITECOPY, PAGE_EXECUTE_WRITECOPY},
      {PAGE_READONLY | PAGE_GUARD, PAGE_READWRITE | PAGE_GUARD},
      {PAGE_EXECUTE_READ | PAGE_NOCACHE, PAGE_EXECUTE_READWRITE | PAGE_NOCACHE},
  };
  for (const Case& c : cases) EXPECT_EQ(WritableFormOf(c.protection), c.writable) << std::hex << c.protection;
}

TEST_F(ImportPatchTest, WritesUnderTheWritableFormOfThePageAndGivesItsProtectionBack) {
  struct Case {
    DWORD protection;
    std::vector<DWORD> asked;  // for the write, then back
  };
  const Case cases[] = {
      {PAGE_READONLY, {PAGE_READWRITE, PAGE_READONLY}},
      {PAGE_EXECUTE_READ, {PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_READ}},
      {PAGE_EXECUTE, {PAGE_EXECUTE_READWRITE, PAGE_EXECUTE}},
      {PAGE_READWRITE, {}},  // already writable: left as it is
      {PAGE_EXECUTE_READWRITE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protection);
    g_asked.clear();
    SlotPage page(c.protection);
    EXPECT_EQ(ReplaceImport(page.Slot(0), kReplacement[0]), kOriginal[0]);
    EXPECT_EQ(g_asked, c.asked);
    EXPECT_EQ(page.Protection(), c.protection);
    EXPECT_EQ(page.Held(0), kReplacement[0]);
  }
}

TEST_F(ImportPatchTest, APageThatCannotBeMadeWritableIsNeitherWrittenNorGivenAnotherProtection) {
  SlotPage page(PAGE_READONLY);
  g_refused = 1;
  try {
    ReplaceImport(page.Slot(0), kReplacement[0]);
    ADD_FAILURE() << "a refused protection change went unnoticed";
  } catch (const HostError& error) {
    EXPECT_STREQ(error.what(), "cannot make an import slot writable (system error 5)");
  }
  EXPECT_EQ(g_asked, std::vector<DWORD>{PAGE_READWRITE});  // and no restoring call with a protection of 0
  EXPECT_EQ(page.Held(0), kOriginal[0]);
  EXPECT_EQ(page.Protection(), DWORD{PAGE_READONLY});
}

TEST_F(ImportPatchTest, RedirectsEverySlotWhileItLivesOrNoneWhenOneCannotBeWritten) {
  SlotPage page(PAGE_READONLY);
  const std::vector<std::pair<void**, void*>> redirects = {{page.Slot(0), kReplacement[0]},
                                                            {page.Slot(1), kReplacement[1]}};
  {
    ImportPatch patch(redirects);
    EXPECT_EQ(page.Held(0), kReplacement[0]);
    EXPECT_EQ(page.Held(1), kReplacement[1]);
  }
  EXPECT_EQ(page.Held(0), kOriginal[0]);
  EXPECT_EQ(page.Held(1), kOriginal[1]);

  g_asked.clear();
  g_refused = 3;  // the first slot written (2 changes), the second's page refused
  EXPECT_THROW(ImportPatch{redirects}, HostError);
  EXPECT_EQ(page.Held(0), kOriginal[0]);
  EXPECT_EQ(page.Held(1), kOriginal[1]);
  EXPECT_EQ(page.Protection(), DWORD{PAGE_READONLY});
}

}  // namespace
#endif
