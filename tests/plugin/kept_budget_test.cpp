// What the plug-in holds between actions stays under one bound, whatever the order and mix of actions and
// texts: jx_parsobj's text and tree, jx_parse's text and parsed value, one copy of a text both keep, and
// the memory kept for reuse. Counted by the test program's own malloc (process_heap.h), so that everything
// the plug-in and the engine library hold shows, and checked against what the plug-in itself counts. Every
// answer is the one a fresh read gives. The bound is lowered for the tests, so that small texts try it.
#include "plugin_fixture.h"

#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "plugin/action_numbers.h"
#include "plugin/kept_budget.h"
#include "process_heap.h"
#include "tests/support/capped_address_space.h"

#if !defined(_WIN32)
namespace {

// {"tag":"<tag>","count":N,"ids":[...],"records":[{...},...]}: N records of about 88 bytes with their ids,
// ids[k] = 3k+seed. On the Linux build jx_parsobj's text and tree take about 7 times the text, jx_parse's
// parsed value about 5 times.
struct GeneratedText {
  std::string tag;
  std::size_t count;
  int seed;
  std::string json;

  std::string Id(std::size_t k) const { return std::to_string(3 * k + std::size_t(seed)); }
};

// `padding` blanks before the closing brace make a text long at little cost to read.
GeneratedText Generate(const std::string& tag, std::size_t count, int seed, std::size_t padding = 0) {
  GeneratedText text{tag, count, seed, {}};
  std::string& j = text.json;
  j.reserve(count * 96 + 64);
  j += "{\"tag\":\"" + tag + "\",\"count\":" + std::to_string(count) + ",\"ids\":[";
  for (std::size_t k = 0; k < count; ++k) {
    if (k != 0) j += ',';
    j += text.Id(k);
  }
  j += "],\"records\":[";
  for (std::size_t k = 0; k < count; ++k) {
    if (k != 0) j += ',';
    j += "{\"id\":" + std::to_string(k) + ",\"name\":\"" + tag + " record " + std::to_string(k) +
         "\",\"score\":" + std::to_string(k) + ".5,\"ok\":true,\"tags\":[\"x\",\"y\"]}";
  }
  j += "]";
  j.append(padding, ' ');
  j += "}";
  return text;
}

constexpr std::size_t kMB = std::size_t(1) << 20;

class KeptBudget : public PluginTest {
 protected:
  template <class Function>
  Function* Hook(const char* name) {
    auto* hook = reinterpret_cast<Function*>(host_->Library().Symbol(name));
    EXPECT_NE(hook, nullptr) << name;
    return hook;
  }
  void SetBound(std::size_t bytes) { Hook<void(std::size_t)>("quillet_test_set_kept_bytes_bound")(bytes); }
  std::size_t Bound() { return Hook<std::size_t()>("quillet_test_kept_bytes_bound")(); }
  std::size_t HeldByItsCount() { return Hook<std::size_t()>("quillet_test_kept_bytes_held")(); }
  // Of those, what is not memory kept only for reuse (blocks of a text's size kept for the next text).
  std::size_t InUseByItsCount() { return Hook<std::size_t()>("quillet_test_kept_bytes_in_use")(); }
  void ReleaseSpareMemory() { Hook<void()>("quillet_test_release_spare_memory")(); }
  bool DocumentKept() { return Hook<bool()>("quillet_test_document_is_kept")(); }
  bool ParseKept() { return Hook<bool()>("quillet_test_parse_is_kept")(); }
  bool TextShared() { return Hook<bool()>("quillet_test_kept_text_is_shared")(); }

  void TearDown() override {
    SetBound(0);
    PluginTest::TearDown();
  }

  std::string Field(const GeneratedText& text, const std::string& field) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kParseObject, {text.json, field, "out"}));
    return *Variable("out");
  }
  std::string Element(const GeneratedText& text, std::size_t k) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kParse, {text.json, "ids", std::to_string(k), "out"}));
    return *Variable("out");
  }

  // Both actions read `text` in turn and keep one copy of it. Gives the count of large blocks before, so that
  // the caller can check that copy again; large blocks are those of the text's size from here on.
  std::int64_t ExpectBothKeepOneCopy(const GeneratedText& text) {
    processheap::SetLargeBlockBytes(text.json.size());
    ReleaseSpareMemory();  // blocks of the text's size kept for reuse are no copies of it
    const std::int64_t copiesBefore = processheap::LiveLargeBlocks();
    EXPECT_EQ(Field(text, "tag"), text.tag);
    EXPECT_EQ(Element(text, 5), text.Id(5));
    EXPECT_EQ(Element(text, 6), text.Id(6));
    EXPECT_EQ(Field(text, "count"), std::to_string(text.count));
    EXPECT_TRUE(DocumentKept());
    EXPECT_TRUE(ParseKept());
    EXPECT_TRUE(TextShared());
    ReleaseSpareMemory();
    if (processheap::Available()) {
      EXPECT_EQ(processheap::LiveLargeBlocks() - copiesBefore, 1);
    }
    return copiesBefore;
  }
};

// One step of a sequence and the answer a fresh read gives.
struct Step {
  enum Kind { kObject, kElement, kInit } kind;
  const GeneratedText* text;
};

TEST_F(KeptBudget, WhatIsHeldStaysWithinTheBoundWhateverTheOrderAndEveryAnswerIsAFreshOne) {
  // Each text alone, kept by one action, fits the bound; kept by both, or two of them, they pass it.
  const std::size_t bound = 4 * kMB;
  const GeneratedText a = Generate("alpha", 4000, 1);     // about 350 KB
  const GeneratedText b = Generate("beta", 5000, 2);      // about 440 KB
  const GeneratedText over = Generate("over", 14000, 3);  // its tree or its value alone passes the bound
  const GeneratedText huge = Generate("huge", 100, 4, bound);  // the text alone passes the bound
  ASSERT_GT(huge.json.size(), bound);
  ASSERT_LT(over.json.size(), bound / 2);
  SetBound(bound);
  // The host's texts, the host's variables and the test's own records are the program's, not the plug-in's;
  // what the plug-in holds is counted from here on, the engine that the first jx_init starts included.
  const std::int64_t start = processheap::LiveBytes();
  // Blocks the plug-in or the engine library make besides what the plug-in counts (the library's loading, the
  // message box records; about 250 KB): below what any kept text, tree or value here takes.
  const std::int64_t slack = std::int64_t(kMB / 2);
  const Step steps[] = {
      {Step::kObject, &a},  {Step::kElement, &a}, {Step::kObject, &a},  {Step::kElement, &b},
      {Step::kObject, &b},  {Step::kElement, &a}, {Step::kInit, nullptr}, {Step::kElement, &b},
      {Step::kObject, &a},  {Step::kElement, &b}, {Step::kObject, &over}, {Step::kElement, &a},
      {Step::kElement, &over}, {Step::kObject, &a}, {Step::kObject, &huge}, {Step::kElement, &b},
      {Step::kElement, &huge}, {Step::kObject, &b}, {Step::kElement, &b}, {Step::kInit, nullptr},
      {Step::kObject, &b},  {Step::kElement, &b},
  };
  std::size_t k = 7;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    k = (k * 7919 + 13) % 1000;
    switch (step.kind) {
      case Step::kObject:
        EXPECT_EQ(Field(*step.text, "tag"), step.text->tag) << "step " << i;
        EXPECT_EQ(Field(*step.text, "count"), std::to_string(step.text->count)) << "step " << i;
        break;
      case Step::kElement: {
        const std::size_t at = k % (step.text->count - 1);
        EXPECT_EQ(Element(*step.text, at), step.text->Id(at)) << "step " << i;
        EXPECT_EQ(Element(*step.text, at + 1), step.text->Id(at + 1)) << "step " << i;
        break;
      }
      case Step::kInit:
        EXPECT_TRUE(Exec(action::kInit, {}));
        break;
    }
    EXPECT_LE(HeldByItsCount(), bound) << "step " << i;
    if (processheap::Available()) {
      EXPECT_LE(processheap::LiveBytes() - start, std::int64_t(bound) + slack) << "step " << i;
    }
  }
  EXPECT_TRUE(host_->TakeMessages().empty());
}

// Keeping is worth its memory only while it keeps: within the bound, both actions keep what they read, and a
// text that both keep is one copy.
TEST_F(KeptBudget, BothActionsKeepOneCopyOfTheSameTextWithinTheBound) {
  EXPECT_EQ(Bound(), kKeptBytesBound);  // the product's bound, as README gives it
  EXPECT_EQ(kKeptBytesBound, 192 * kMB);
  const GeneratedText a = Generate("alpha", 8000, 1);
  const std::int64_t copiesBefore = ExpectBothKeepOneCopy(a);
  // Either action dropping its own leaves the other's copy.
  const GeneratedText b = Generate("beta", 100, 2);
  EXPECT_EQ(Field(b, "tag"), "beta");
  EXPECT_EQ(Element(a, 9), a.Id(9));
  EXPECT_TRUE(ParseKept());
  EXPECT_EQ(Field(a, "tag"), "alpha");
  ReleaseSpareMemory();
  if (processheap::Available()) {
    EXPECT_EQ(processheap::LiveLargeBlocks() - copiesBefore, 1);
  }
  processheap::SetLargeBlockBytes(0);
}

// Past the bound the older kept thing goes first; a text whose own keeping passes it is answered and not
// kept, and the older things stay.
TEST_F(KeptBudget, OlderKeptThingsGoFirstAndATextTooLargeToKeepIsOnlyAnswered) {
  const GeneratedText a = Generate("alpha", 4000, 1);
  const GeneratedText b = Generate("beta", 5000, 2);
  const GeneratedText over = Generate("over", 14000, 3);
  SetBound(4 * kMB);
  EXPECT_EQ(Field(a, "tag"), "alpha");
  EXPECT_TRUE(DocumentKept());
  EXPECT_EQ(Element(b, 3), b.Id(3));
  EXPECT_TRUE(ParseKept());
  EXPECT_FALSE(DocumentKept()) << "the older, and both together pass the bound";
  EXPECT_EQ(Field(over, "tag"), "over");
  EXPECT_FALSE(DocumentKept()) << "its tree alone passes the bound";
  EXPECT_TRUE(ParseKept());
  EXPECT_EQ(Field(a, "count"), "4000");
  EXPECT_TRUE(DocumentKept());
  EXPECT_FALSE(ParseKept()) << "the older";
  EXPECT_LE(HeldByItsCount(), 4 * kMB);
}


// What an action does not keep leaves nothing behind, however it ends: a program that throws or is stopped
// for its time holds the text and its parsed value only while it runs.
TEST_F(KeptBudget, AStoppedOrThrowingParseLeavesNothingHeld) {
  const GeneratedText a = Generate("alpha", 12000, 1);  // about 1 MB; its parsed value about 5 MB
  SetBound(16 * kMB);
  const std::optional<std::string> old = platform::ReadEnvironmentVariable("QUILLET_SCRIPT_TIMEOUT");
  platform::WriteEnvironmentVariable("QUILLET_SCRIPT_TIMEOUT", "1");
  ASSERT_TRUE(Exec(action::kInit, {}));
  const std::size_t before = InUseByItsCount();
  const char* const indexes[] = {"(function(){throw 1})()", "(function(){for(;;){}})()",
                                 "(function(){throw new Error('x')})()", "nosuchname", "(function(){return 0})()"};
  for (const char* index : indexes) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kParse, {a.json, "records", index, "out"}));
    EXPECT_LE(InUseByItsCount(), before + kMB / 2) << index;
  }
  platform::WriteEnvironmentVariable("QUILLET_SCRIPT_TIMEOUT", old);
  EXPECT_TRUE(Exec(action::kInit, {}));  // later tests get an engine with the limit of their own setting
  host_->TakeMessages();
}

// What an author's expression stores in the engine stays until jx_init and counts against the bound: the
// plug-in's own kept things make room for it. What it stored before and no longer reaches is garbage, not held.
TEST_F(KeptBudget, WhatAnExpressionStoresCountsUntilInitAndTheKeptThingsMakeRoom) {
  const GeneratedText a = Generate("alpha", 12000, 1);  // about 1 MB: tree and copy, or value and copy, about 6.7 MB
  const GeneratedText b = Generate("beta", 12000, 2);
  const std::size_t bound = 10 * kMB;
  SetBound(bound);
  ASSERT_TRUE(Exec(action::kInit, {}));
  const std::size_t start = HeldByItsCount();
  const std::string store = "(this.k=function(){return obj;},0)";
  EXPECT_EQ(Field(a, "tag"), "alpha");
  EXPECT_TRUE(DocumentKept());
  host_->SetVariable("out", "(untouched)");
  ASSERT_TRUE(Exec(action::kParse, {a.json, "ids", store, "out"}));
  EXPECT_EQ(*Variable("out"), a.Id(0));
  EXPECT_FALSE(DocumentKept()) << "the stored value and the document together pass the bound";
  EXPECT_LE(HeldByItsCount(), bound);
  const std::size_t storedOne = InUseByItsCount();
  EXPECT_GT(storedOne, start + 2 * kMB) << "what the expression stored is counted";
  ASSERT_TRUE(Exec(action::kParse, {b.json, "ids", store, "out"}));
  EXPECT_EQ(*Variable("out"), b.Id(0));
  EXPECT_LE(InUseByItsCount(), storedOne + kMB) << "the first stored value, unreachable now, is not held";
  ASSERT_TRUE(Exec(action::kInit, {}));
  EXPECT_LE(HeldByItsCount(), start + kMB / 2);
  EXPECT_TRUE(host_->TakeMessages().empty());
}

// A text that starts with a byte-order mark is kept once, mark and all, by both actions.
TEST_F(KeptBudget, ATextWithAByteOrderMarkIsOneCopyForBothActions) {
  GeneratedText marked = Generate("alpha", 8000, 1);
  marked.json.insert(0, "\xEF\xBB\xBF");
  ExpectBothKeepOneCopy(marked);
  processheap::SetLargeBlockBytes(0);
}

// A text one action cannot keep, once that action has measured what keeping such a text takes, costs the
// other action nothing: its kept value stays and answers the next call.
TEST_F(KeptBudget, ATextOneActionCannotKeepLeavesWhatTheOtherKept) {
  std::string numbers = "{\"ids\":[";
  for (int k = 0; k < 150000; ++k) numbers += (k != 0 ? "," : "") + std::to_string(1000000 + k);
  numbers += "]}";
  // jx_parse's copy and value take 3.3 times the text, jx_parsobj's copy and tree 5 times.
  SetBound(numbers.size() * 9 / 2);
  ASSERT_TRUE(Exec(action::kInit, {}));
  const auto element = [&](int k) {
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kParse, {numbers, "ids", std::to_string(k), "out"}));
    return *Variable("out");
  };
  host_->SetVariable("out", "(untouched)");
  EXPECT_TRUE(Exec(action::kParseObject, {numbers, "ids", "out"}));
  EXPECT_FALSE(DocumentKept());
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(element(7), "1000007") << "round " << round;
    EXPECT_TRUE(ParseKept()) << "round " << round;
    host_->SetVariable("out", "(untouched)");
    EXPECT_TRUE(Exec(action::kParseObject, {numbers, "ids", "out"}));
    EXPECT_FALSE(DocumentKept()) << "round " << round;
    EXPECT_TRUE(ParseKept()) << "round " << round;
  }
  EXPECT_TRUE(host_->TakeMessages().empty());
}

#if !defined(__SANITIZE_ADDRESS__)
// A kept thing never makes an action fail: when reading runs out of memory, everything kept goes and the read
// is tried once more. The address space is capped for one call below what the new tree's string needs while
// jx_parse's value and copy are kept, above what the tree and the text's copy need once they are gone.
TEST_F(KeptBudget, AReadThatRunsOutOfMemoryDropsWhatIsKeptAndIsTriedAgain) {
  const std::size_t size = std::size_t(40) << 20;
  const std::string kept = "{\"a\":[\"" + std::string(size, 'x') + "\"]}";
  const std::string read = "{\"b\":\"" + std::string(size, 'y') + "\",\"c\":\"small\"}";
  ParameterSlots slots({read, std::string("c"), std::string("out")});
  ASSERT_TRUE(Exec(action::kInit, {}));
  host_->SetVariable("out", "(untouched)");
  ASSERT_TRUE(Exec(action::kParse, {kept, "a", "0", "out"}));
  EXPECT_EQ(Variable("out")->size(), size);
  ASSERT_TRUE(ParseKept());
  bool result = false;
  {
    const CappedAddressSpace cap(std::size_t(30) << 20);
    ASSERT_TRUE(cap.Applied());
    result = host_->Exec(action::kParseObject, slots);
  }
  EXPECT_TRUE(result);
  EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{});
  EXPECT_FALSE(ParseKept());
  EXPECT_EQ(Variable("out"), "small");
}

// Memory that the plug-in drops, or that jx_init frees, goes back to the system, not only to the heap.
TEST_F(KeptBudget, DroppedMemoryGoesBackToTheSystem) {
  const GeneratedText big = Generate("big", 200000, 1);  // about 18 MB: tree and value about 100 MB each
  const GeneratedText small = Generate("small", 10, 2);
  const auto resident = [] {
    long pages = 0;
    long residentPages = 0;
    std::ifstream("/proc/self/statm") >> pages >> residentPages;
    return std::int64_t(residentPages) * sysconf(_SC_PAGESIZE);
  };
  const std::int64_t allowed = 10 * std::int64_t(kMB);
  ASSERT_TRUE(Exec(action::kInit, {}));
  EXPECT_EQ(Field(small, "tag"), "small");
  const std::int64_t before = resident();
  EXPECT_EQ(Element(big, 3), big.Id(3));
  ASSERT_TRUE(ParseKept());
  ASSERT_TRUE(Exec(action::kInit, {}));
  EXPECT_LE(resident() - before, allowed) << "after jx_init";
  EXPECT_EQ(Field(big, "tag"), "big");
  ASSERT_TRUE(DocumentKept());
  EXPECT_EQ(Field(small, "tag"), "small");
  EXPECT_LE(resident() - before, allowed) << "after the document was dropped";
}
#endif

}  // namespace
#endif
