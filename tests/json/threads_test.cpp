// What may run on several threads: const look-ups and writing text on one tree at the same time, and trees
// made on one thread and freed on another; and what a thread leaves behind when it ends.
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "failing_allocation.h"
#include "json/detail/pool.h"

namespace {

constexpr int kThreads = 8;

// {"f0":0,...,"f199":199,"inner":{"f0":0,...}}: enough fields that building the index takes a while.
std::u16string ManyFields() {
  std::u16string fields;
  for (int i = 0; i < 200; ++i) {
    const std::string field = "\"f" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    fields.append(field.begin(), field.end());
  }
  return u"{" + fields + u"\"inner\":{" + fields.substr(0, fields.size() - 1) + u"}}";
}

TEST(Threads, ConstLookUpsAndWritingRunAtTheSameTime) {
  const std::u16string text = ManyFields();
  for (int round = 0; round < 20; ++round) {
    std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(text);
    ASSERT_NE(root, nullptr);
    auto* obj = static_cast<TqjJSONobject*>(root.get());
    // A pair renamed before the index is built: the index then needs the name it was read with.
    static_cast<TqjJSONobjectmethod*>(obj->GetChild(7))->SetName(u"renamed");
    const TqjJSONobject& shared = *obj;
    const std::u16string written = TqjJSON::GenerateText(&shared);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          const int field = (i * 7 + t * 31) % 200;
          const std::string name = "f" + std::to_string(field);
          if (shared.IndexOfName(std::u16string(name.begin(), name.end())) != field) ++wrong;
          const auto* inner = static_cast<const TqjJSONobject*>(shared.OldGetField(u"inner"));
          if (inner == nullptr || inner->IndexOfName(std::u16string(name.begin(), name.end())) != field) ++wrong;
        }
        if (shared.IndexOfName(u"renamed") != -1 || shared.IndexOfName(u"f7") != 7) ++wrong;
        if (TqjJSON::GenerateText(&shared) != written) ++wrong;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0) << "round " << round;
  }
}

TEST(Threads, AThreadThatEndsGivesItsChunkBack) {
#if defined(QJPOOL_HEAP_BLOCKS)
  GTEST_SKIP() << "the pool hands out heap blocks under AddressSanitizer: there are no chunks to give back";
#endif
  const std::u16string text = ManyFields();
  struct Case {
    const char* what;
    bool madeHere;  // the trees come from this thread, and the threads only free them
  };
  const Case cases[] = {{"each thread reads a tree and frees it", false},
                        {"each thread frees a tree read on another", true}};
  for (const Case& c : cases) {
    qjpool::RetireThreadChunk();
    const long before = failing_allocation::ChunksLive();
    std::vector<std::unique_ptr<TqjJSONbase>> trees(kThreads);
    if (c.madeHere) {
      for (auto& tree : trees) {
        tree = TqjJSON::ParseText(text);
        static_cast<TqjJSONobject*>(tree.get())->IndexOfName(u"f1");
      }
    }
    std::vector<std::thread> threads;
    for (auto& tree : trees) {
      threads.emplace_back([&] {
        if (!tree) {
          tree = TqjJSON::ParseText(text);
          static_cast<TqjJSONobject*>(tree.get())->IndexOfName(u"f1");
        }
        tree.reset();
      });
    }
    for (std::thread& thread : threads) thread.join();
    qjpool::RetireThreadChunk();
    EXPECT_EQ(failing_allocation::ChunksLive(), before) << c.what;
  }
}

}  // namespace
