// jx_parsobj keeps the document it read last and answers a repeated text from it: through the exports, every
// answer to a repeated text (its result, its message boxes, the variables it sets) is the answer of a fresh
// read, whatever came in between.
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "plugin/action_numbers.h"
#include "tests/support/capped_address_space.h"
#include "tests/support/page_end_buffer.h"

namespace {

// What one call did: its answer, its message boxes and the variables it set.
struct Answer {
  bool result = false;
  std::vector<std::string> messages;
  std::map<std::string, std::string> stored;

  friend bool operator==(const Answer& a, const Answer& b) {
    return a.result == b.result && a.messages == b.messages && a.stored == b.stored;
  }
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  out << (a.result ? "true" : "false") << ", boxes:";
  for (const std::string& m : a.messages) out << " [" << m << "]";
  out << ", set:";
  for (const auto& [name, value] : a.stored) out << " " << name << "=" << value;
  return out;
}

// A text that no test below reads: reading it makes the next text a fresh read.
const std::string kOther = R"({"other":0})";

class RepeatedText : public PluginTest {
 protected:
  Answer Run(std::int32_t number, const std::vector<std::optional<std::string>>& parameters) {
    const std::size_t before = host_->CallbackLog().size();
    Answer answer;
    answer.result = Exec(number, parameters);
    const auto& log = host_->CallbackLog();
    for (std::size_t i = before; i < log.size(); ++i) {
      if (log[i].rfind("set ", 0) == 0) answer.stored[log[i].substr(4)] = host_->Variables().at(log[i].substr(4));
    }
    answer.messages = host_->TakeMessages();
    return answer;
  }
  Answer Field(const std::string& json, const std::string& field) { return Run(action::kParseObject, {json, field, "out"}); }
  Answer Fresh(const std::string& json, const std::string& field) {
    Field(kOther, "other");
    return Field(json, field);
  }
};

const struct {
  const char* what;
  std::string json;
} kTexts[] = {
    {"an object", R"({"s":"abc","n":2.5,"b":true,"z":null,"l":[1],"o":{"p":1},"dup":1,"dup":2,"":"e"})"},
    {"an object with non-ASCII names and values", "{\"\xC3\xA9\":\"\xE2\x82\xAC\",\"\\u00e9\":\"x\",\"s\":\"\xC3\"}"},
    {"an object after a byte-order mark", "\xEF\xBB\xBF{\"s\":1}"},
    {"a text that is not JSON", "{\"s\":"},
    {"a list, which is not an object", "[1,2]"},
    {"a number", "5"},
    {"a text that stops being read at a bad escape", R"({"s":"\u12G4"})"},
};
const char* const kFields[] = {"s", "n", "b", "z", "l", "o", "dup", "", "missing", "\xC3\xA9", "S"};

TEST_F(RepeatedText, AnswersAsAFreshReadInEveryStateUnderEveryCodePage) {
  for (const auto& text : kTexts) {
    std::map<std::string, Answer> fresh;
    for (const char* field : kFields) fresh[field] = Fresh(text.json, field);
    // Field after field of the kept text, twice (the second round finds every name index built), then with
    // other actions between them, which must not change what the kept text gives.
    const std::function<void()> between[] = {
        [] {},
        [this] { Run(action::kStringify, {"x", "y"}); },
        [this] { Run(action::kInit, {}); },
        [this, &text] { Run(action::kParse, {text.json, "s", "0", "y"}); },
        [this] { Run(action::kParseObject, {"", "s", "y"}); },
    };
    for (int round = 0; round < 2; ++round) {
      for (const auto& other : between) {
        for (const char* field : kFields) {
          other();
          EXPECT_EQ(Field(text.json, field), fresh[field]) << text.what << ", field " << field << ", round " << round;
        }
      }
    }
  }
}

TEST_F(RepeatedText, ATextDifferingInOneByteIsReadAfresh) {
  // Around the comparison's steps of sixteen and sixty-four bytes: the differing byte at the end, a byte more,
  // a byte less.
  for (std::size_t padding = 0; padding < 150; ++padding) {
    const std::string head = "{\"k\":" + std::string(padding, ' ');
    const std::string one = head + "1}";
    SCOPED_TRACE("padding " + std::to_string(padding));
    EXPECT_EQ(Fresh(one, "k").stored.at("out"), "1");
    EXPECT_EQ(Field(head + "2}", "k").stored.at("out"), "2");
    EXPECT_EQ(Field(head + "2} ", "k").stored.at("out"), "2");
    EXPECT_EQ(Field(head + "2", "k").messages, std::vector<std::string>{"not json"});
    EXPECT_EQ(Field(head + "2}", "k").stored.at("out"), "2");
    EXPECT_EQ(Field(one, "k").stored.at("out"), "1");
  }
}

#if !defined(_WIN32)
// Linux switches the plug-in's code page through its test hook. Under 1252 and 1251 alike every byte comes
// back as itself, so the kept tree would read the same either way; what a call stores, and which field its
// name finds, follow the page of the call.
TEST_F(RepeatedText, AnswersFollowTheCodePageOfTheCall) {
  using SetCodePage = bool (*)(int);
  const auto select = reinterpret_cast<SetCodePage>(host_->Library().Symbol("quillet_test_set_ansi_code_page"));
  ASSERT_NE(select, nullptr);
  // The euro sign is byte 80 under 1252 and 88 under 1251, the name's byte E9 decodes to no character in either.
  const std::string json = "{\"v\":\"\xE2\x82\xAC\",\"\xE9\":1}";
  std::map<int, std::map<std::string, Answer>> fresh;
  for (const int page : {1252, 1251}) {
    ASSERT_TRUE(select(page));
    for (const char* field : {"v", "\xE9", "?"}) fresh[page][field] = Fresh(json, field);
  }
  EXPECT_EQ(fresh[1252]["v"].stored.at("out"), "\x80");
  EXPECT_EQ(fresh[1251]["v"].stored.at("out"), "\x88");
  for (const int page : {1252, 1251, 1252, 1251}) {
    ASSERT_TRUE(select(page));
    for (const char* field : {"v", "\xE9", "?"}) EXPECT_EQ(Field(json, field), fresh[page][field]) << page << " " << field;
  }
  ASSERT_TRUE(select(1252));
}
#endif

TEST_F(RepeatedText, TextsBeyondTheKeptSizeAreReadEveryTime) {
  // Texts about as long as the bound on what is kept allows (kept_budget_test tries the bound itself): each
  // answers as a fresh read, whether it is kept or read and freed each time, and the text kept before it
  // answers as ever.
  const std::string small = R"({"a":"small"})";
  for (const std::size_t size : {std::size_t(64) << 20, (std::size_t(64) << 20) + 1}) {
    SCOPED_TRACE("text of " + std::to_string(size) + " bytes");
    std::string large = "{\"a\":\"large\",";
    large += std::string(size - large.size() - 8, ' ') + "\"b\":2.5}";
    ASSERT_EQ(large.size(), size);
    EXPECT_EQ(Field(small, "a").stored.at("out"), "small");
    for (const char* field : {"a", "b", "a"}) {
      const Answer got = Field(large, field);
#if defined(_WIN32) && !defined(_WIN64)
      // A 32-bit process may not find room for a text this long beside the test's own copies.
      if (got.messages == std::vector<std::string>{"not enough memory to run this action"}) continue;
#endif
      EXPECT_EQ(got.messages, std::vector<std::string>{});
      EXPECT_EQ(got.stored.at("out"), std::string(field) == "a" ? "large" : "2.5");
    }
    EXPECT_EQ(Field(small, "a").stored.at("out"), "small");
  }
}

// The kept text and the host's are compared in blocks, the host's from an aligned address on: whatever the
// host text's place in memory, its length against the kept one's, and where a difference lies (before the
// first aligned block, in a block of four, in the last blocks, at the kept end), a text that
// differs is read afresh. Host texts are placed at every offset of a 64-byte line, past the plug-in's reach into
// our own buffer.
TEST_F(RepeatedText, EveryDifferenceIsSeenWhereverTheHostTextLies) {
  alignas(64) static char buffer[64 + 256 + 64];
  auto readAt = [&](const std::string& json, std::size_t offset) {
    std::memcpy(buffer + offset, json.c_str(), json.size() + 1);
    char field[] = "a";
    char out[] = "out";
    HostTextSlot block[] = {buffer + offset, field, out};
    EXPECT_TRUE(host_->EntryPoints().execAction(action::kParseObject, block) != 0);
    EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{});
    return host_->Variables().at("out");
  };
  auto text = [](std::string value) { return "{\"a\":\"" + value + "\"}"; };
  for (const std::size_t length : {1, 7, 8, 9, 23, 24, 25, 55, 56, 57, 119, 120, 121, 200}) {
    const std::string value(length, 'x');
    const std::string kept = text(value);
    for (std::size_t offset = 0; offset < 64; ++offset) {
      ASSERT_EQ(Field(kept, "a").stored.at("out"), value);
      std::vector<std::string> others = {value.substr(0, length - 1), value + "x", value + "xxxxxxxxxxxxxxxxx"};
      for (std::size_t at = 0; at < length; ++at) others.push_back(value.substr(0, at) + "y" + value.substr(at + 1));
      for (const std::string& other : others) {
        ASSERT_EQ(readAt(text(other), offset), other) << "kept " << length << ", offset " << offset;
        ASSERT_EQ(readAt(kept, offset), value) << "kept " << length << ", offset " << offset;
      }
    }
  }
}

// The host text is read in aligned blocks, which never reach past the page that holds the text's end: a text
// ending on the last byte of a page whose next page is not readable is measured, compared and read, first and
// repeated, by both actions that keep texts.
TEST_F(RepeatedText, ATextEndingAtAPageEndIsReadWithoutTouchingTheNextPage) {
  PageEndBuffer pages;
  for (const std::size_t length : {1, 15, 16, 17, 64, 100}) {
    const std::string value(length, 'x');
    const std::string json = "{\"a\":\"" + value + "\",\"l\":[1]}";
    char* text = pages.Place(json);
    for (int time = 0; time < 2; ++time) {
      char field[] = "a";
      char out[] = "out";
      HostTextSlot object[] = {text, field, out};
      ASSERT_TRUE(host_->EntryPoints().execAction(action::kParseObject, object) != 0);
      EXPECT_EQ(host_->Variables().at("out"), value) << length;
      char list[] = "l";
      char index[] = "0";
      HostTextSlot element[] = {text, list, index, out};
      ASSERT_TRUE(host_->EntryPoints().execAction(action::kParse, element) != 0);
      EXPECT_EQ(host_->Variables().at("out"), "1") << length;
      EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{});
    }
  }
}

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// A text that could not be read for lack of memory is no text that is not JSON: the next call reads it again.
// The process's address space is capped for one call; the text is larger than any block the heap may have kept.
TEST_F(RepeatedText, ATextNotReadForLackOfMemoryIsReadAgain) {
  const std::size_t size = std::size_t(40) << 20;
  const std::string json = "{\"a\":\"" + std::string(size, 'x') + "\"}";
  ParameterSlots slots({json, std::string("a"), std::string("out")});
  Field(kOther, "other");
  bool result = false;
  {
    const CappedAddressSpace cap(std::size_t(4) << 20);  // room for small blocks, not for the tree's string
    ASSERT_TRUE(cap.Applied());
    result = host_->Exec(action::kParseObject, slots);
  }
  EXPECT_TRUE(result);
  EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{"not enough memory to run this action"});
  EXPECT_TRUE(host_->Exec(action::kParseObject, slots));
  EXPECT_EQ(host_->TakeMessages(), std::vector<std::string>{});
  ASSERT_TRUE(Variable("out").has_value());
  EXPECT_EQ(Variable("out")->size(), size);
}
#endif

}  // namespace
