// Hosts that run their scripts on fibers: the plug-in's memory pool keeps one cursor per thread, which every
// fiber of the thread shares and which outlives any fiber deleted on it. Actions run on a fiber that is then
// deleted, and afterwards on the first fiber, on another one and on a new thread, all read as on a plain
// thread. (Windows only: fibers are its own.)
#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plugin_fixture.h"
#include "plugin/action_numbers.h"

namespace {

class Fibers : public PluginTest {
 protected:
  // Reads a field of texts the plug-in has not kept, each read building a tree in the pool and freeing the
  // one before; the number of reads that gave a wrong answer.
  int ReadFreshTexts(const std::string& where) {
    int wrong = 0;
    for (int i = 0; i < 20; ++i) {
      const std::string value = where + " text " + std::to_string(i) + ", longer than the inline units";
      const std::string json = R"({"n":[1,2,{"k":"a name of a field"}],"s":")" + value + R"("})";
      if (!Exec(action::kParseObject, {json, "s", "out"}) || Variable("out") != value) ++wrong;
    }
    return wrong;
  }

  struct FiberWork {
    Fibers* test;
    const char* where;
    void* back;  // the fiber to return to
    int wrong;
  };

  static void CALLBACK RunOnFiber(void* parameter) {
    auto* work = static_cast<FiberWork*>(parameter);
    work->wrong = work->test->ReadFreshTexts(work->where);
    SwitchToFiber(work->back);
  }

  // Runs the reads on a new fiber of this thread and comes back; the fiber is left to the caller to delete.
  void* ReadOnNewFiber(FiberWork& work) {
    void* fiber = CreateFiber(0, &RunOnFiber, &work);
    if (fiber != nullptr) SwitchToFiber(fiber);
    return fiber;
  }
};

// Blocks of the heap taken and written over, so that memory freed just before (a cursor, had deleting the
// fiber freed it) holds garbage when next read.
void OverwriteFreedBlocks() {
  std::vector<void*> blocks;
  for (int i = 0; i < 256; ++i) {
    for (std::size_t size : {24, 28, 32, 40, 48}) {
      void* block = std::malloc(size);
      if (block == nullptr) continue;
      std::memset(block, 0xFF, size);
      blocks.push_back(block);
    }
  }
  for (void* block : blocks) std::free(block);
}

TEST_F(Fibers, ActionsRunOnEveryFiberAndThreadAfterAFiberIsDeleted) {
  if (IsThreadAFiber()) GTEST_SKIP() << "the test program's thread is a fiber already";
  void* self = ConvertThreadToFiber(nullptr);
  ASSERT_NE(self, nullptr);

  // The plug-in's first blocks on this thread come on a second fiber, which is then deleted by another
  // thread (a host's clean-up thread, say) while this one goes on using the pool.
  FiberWork second{this, "a second fiber", self, -1};
  void* fiber = ReadOnNewFiber(second);
  ASSERT_NE(fiber, nullptr);
  EXPECT_EQ(second.wrong, 0);
  EXPECT_EQ(ReadFreshTexts("the first fiber"), 0);
  std::thread([fiber] { DeleteFiber(fiber); }).join();
  OverwriteFreedBlocks();
  EXPECT_EQ(ReadFreshTexts("the first fiber, the second deleted"), 0);

  // Another fiber, deleted on this thread.
  FiberWork third{this, "a third fiber", self, -1};
  fiber = ReadOnNewFiber(third);
  ASSERT_NE(fiber, nullptr);
  EXPECT_EQ(third.wrong, 0);
  DeleteFiber(fiber);
  OverwriteFreedBlocks();
  EXPECT_EQ(ReadFreshTexts("the first fiber, the third deleted"), 0);

  // A new thread, which ends (and gives its cursor back) before this one reads again.
  int wrongOnThread = -1;
  std::thread([&] { wrongOnThread = ReadFreshTexts("a new thread"); }).join();
  EXPECT_EQ(wrongOnThread, 0);
  OverwriteFreedBlocks();
  EXPECT_EQ(ReadFreshTexts("the first fiber after the thread"), 0);

  ConvertFiberToThread();
}

}  // namespace
#endif
