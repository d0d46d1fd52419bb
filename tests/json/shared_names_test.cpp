// Fields of one read text that bear the same name share its block (json/detail/shared_names.h): the tree
// reads and writes as copies would, and every chunk goes back once every holder of its blocks is freed, in
// whatever order, on whatever thread, after renaming and removing fields, and when reading fails halfway.
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "failing_allocation.h"
#include "json/detail/pool.h"

namespace {

// A list of `count` objects whose fields are named alike: long names as they stand, a name written with an
// escape (decoded, so held as a copy), and one short enough to sit inside its text.
std::string RepeatedNames(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i != 0) text += ',';
    text += "{\"shared_name\":" + n + ",\"escaped_nam\\u0065\":" + n + ",\"short\":{\"shared_name\":\"" + n + "\"}}";
  }
  return text + "]";
}

const TqjJSONobjectmethod& Field(const TqjJSONbase& list, int element, int field) {
  return *static_cast<const TqjJSONobjectmethod*>(list.GetChild(element)->GetChild(field));
}

TEST(SharedNames, RepeatedNamesHoldOneBlockAndReadAsCopies) {
  const std::string bytes = RepeatedNames(300);
  const std::u16string units(bytes.begin(), bytes.end());
  for (const bool fromBytes : {false, true}) {
    std::unique_ptr<TqjJSONbase> root = fromBytes ? TqjJSON::ReadAnsiText(bytes) : TqjJSON::ParseText(units);
    ASSERT_NE(root, nullptr);
    const std::string expected = [&] {
      std::string written = bytes;
      for (std::size_t at; (at = written.find("\\u0065")) != std::string::npos;) written.replace(at, 6, "e");
      return written;
    }();
    EXPECT_EQ(TqjJSON::GenerateText(root.get()), std::u16string(expected.begin(), expected.end()));
    const TqjJSONbase& list = *root;
    const void* shared = Field(list, 0, 0).Name().SharableBlock();
    ASSERT_NE(shared, nullptr);
    for (int i = 0; i < 300; ++i) {
      const TqjJSONbase& inner = *Field(list, i, 2).ObjValue();
      const void* innerName = static_cast<const TqjJSONobjectmethod*>(inner.GetChild(0))->Name().SharableBlock();
      EXPECT_EQ(Field(list, i, 0).Name() == u"shared_name", true) << i;
      EXPECT_EQ(Field(list, i, 1).Name() == u"escaped_name", true) << i;
      if (qjpool::kSharesBlocks) {
        EXPECT_EQ(Field(list, i, 0).Name().SharableBlock(), shared) << i;
        EXPECT_EQ(innerName, shared) << i;
        if (i > 0) {
          EXPECT_NE(Field(list, i, 1).Name().SharableBlock(), Field(list, 0, 1).Name().SharableBlock()) << i;
        }
      }
    }
  }
}

TEST(SharedNames, ChunksGoWhenEveryHolderIsFreed) {
  const std::string bytes = RepeatedNames(3000);  // several chunks
  struct Case {
    const char* what;
    void (*free)(std::unique_ptr<TqjJSONbase>& root);
  };
  const Case cases[] = {
      {"the tree freed whole", [](std::unique_ptr<TqjJSONbase>& root) { root.reset(); }},
      {"the first holder freed first, the rest read on",
       [](std::unique_ptr<TqjJSONbase>& root) {
         static_cast<TqjJSONcustomlist*>(root.get())->Delete(0);
         for (int i = 0; i < root->GetCount(); i += 97) {
           EXPECT_EQ(Field(*root, i, 0).Name() == u"shared_name", true) << i;
         }
         root.reset();
       }},
      {"fields renamed and removed, the rest freed on another thread",
       [](std::unique_ptr<TqjJSONbase>& root) {
         for (int i = 0; i < root->GetCount(); i += 2) {
           auto* object = static_cast<TqjJSONobject*>(root->GetChild(i));
           static_cast<TqjJSONobjectmethod*>(object->GetChild(0))->SetName(u"renamed_field");
           object->Delete(2);
         }
         std::thread([&] { root.reset(); }).join();
       }},
  };
  for (const Case& c : cases) {
    qjpool::RetireThreadChunk();
    const long before = failing_allocation::ChunksLive();
    std::unique_ptr<TqjJSONbase> root = TqjJSON::ReadAnsiText(bytes);
    ASSERT_NE(root, nullptr);
    c.free(root);
    qjpool::RetireThreadChunk();
    EXPECT_EQ(failing_allocation::ChunksLive(), before) << c.what;
  }
}

TEST(SharedNames, ReadingThatRunsOutOfMemoryLeavesNoChunk) {
  const std::string bytes = RepeatedNames(40);
  for (long nth = 1;; ++nth) {
    ASSERT_LT(nth, 5000) << "reading never ran through";
    qjpool::RetireThreadChunk();
    const long before = failing_allocation::ChunksLive();
    bool fired = false;
    bool read = false;
    {
      failing_allocation::FailAt failing(nth);
      try {
        read = TqjJSON::ReadAnsiText(bytes) != nullptr;
      } catch (const std::bad_alloc&) {
      }
      fired = failing.Fired();
    }
    qjpool::RetireThreadChunk();
    EXPECT_EQ(failing_allocation::ChunksLive(), before) << "allocation " << nth;
    if (!fired) {
      EXPECT_TRUE(read);
      break;
    }
  }
}

}  // namespace
