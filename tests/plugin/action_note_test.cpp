// The note a host may ask for after a run call (jxLastActionNote): why jx_parse stored an empty text.
#include "plugin_fixture.h"

#include "plugin/action_numbers.h"

namespace {

// Fixture running each test against a registered plug-in through PluginTest, with a helper that
// calls jx_parse and returns the note it left behind.
class ActionNote : public PluginTest {
 protected:
  // Runs jx_parse on the JSON text, field and index into the variable out, then reads the host's
  // note for that one call; an empty string means no note was given.
  std::string ParseNote(const std::string& json, const std::string& field, const std::string& index) {
    // Presetting out gives each case a known starting value, so nothing stored by an earlier case
    // carries over.
    host_->SetVariable("out", "(untouched)");
    // The call reports success even when an empty text is stored; the reason reaches the host only
    // through the note.
    EXPECT_TRUE(Exec(action::kParse, {json, field, index, "out"}));
    return host_->LastActionNote();
  }
};

TEST_F(ActionNote, SaysWhyJxParseStoredAnEmptyText) {
  struct Case {
    const char* description;
    const char* json;
    const char* field;
    const char* index;
    const char* note;
  };
  // A note is the fixed prefix, the engine's error, and an explanation in the author's terms where
  // one fits. The last three cases expect no note: a thrown value whose toString throws, an
  // element that really is the empty string, and a normal result.
  const Case cases[] = {
      {"not JSON: the parser's position", "not json", "a", "0",
       "jx_parse stored an empty text: SyntaxError: invalid json (at offset 2)"},
      {"a missing member, named in the author's terms", R"({"a":[1]})", "b", "0",
       "jx_parse stored an empty text: TypeError: cannot read property 0 of undefined (the JSON text has no member b)"},
      {"a null member, its named index quoted", R"({"a":null})", "a", "'k'",
       "jx_parse stored an empty text: TypeError: cannot read property 'k' of null (the member a is null)"},
      {"an index of an unknown name", R"({"a":[1]})", "a", "k",
       "jx_parse stored an empty text: ReferenceError: identifier 'k' undefined"},
      {"an arrow function", R"({"a":[1]})", "a", "[0].map(x => x)[0]",
       "jx_parse stored an empty text: SyntaxError: parse error (line 1) (the engine's JavaScript is ECMAScript 5.1, "
       "which lacks an arrow function (=>): write function (x) { return x; })"},
      {"let and a template string together", R"({"a":[1]})", "a", "(function(){let q = `${0}`; return q;})()",
       "jx_parse stored an empty text: SyntaxError: unterminated statement (line 1) (the engine's JavaScript is "
       "ECMAScript 5.1, which lacks let: write var; a template string (`a${b}`): write 'a' + b)"},
      {"optional chaining in the field", R"({"a":{"b":[5]}})", "a?.b", "0",
       "jx_parse stored an empty text: SyntaxError: parse error (line 1) (the engine's JavaScript is ECMAScript 5.1, "
       "which lacks optional chaining (?.): write o && o.a)"},
      {"a conditional before a number is no chaining", R"({"a":[1]})", "a", "true?.5:x)",
       "jx_parse stored an empty text: SyntaxError: parse error (line 1)"},
      {"a thrown value that cannot be made text: no note", R"({"a":[1]})", "a",
       "(function(){throw {toString:function(){throw 1;}};})()", ""},
      {"an element that is an empty string: no note", R"({"a":[""]})", "a", "0", ""},
      {"a result: no note", R"({"a":[1]})", "a", "0", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNote(c.json, c.field, c.index), c.note) << c.description;
  // No case shows a message box: the notes are for the host to ask for, not for the person.
  EXPECT_TRUE(host_->TakeMessages().empty());
}

// The note belongs to the call that made it: the next run call, of any action, starts without one; and a text
// that jx_parse kept answers with the same notes as a fresh one.
TEST_F(ActionNote, LastsOneCallAndDoesNotDependOnWhatWasKept) {
  // Member a gives a result, c is missing and b is null, so one text yields three kinds of note.
  const std::string json = R"({"a":[1],"b":null})";
  EXPECT_EQ(ParseNote(json, "a", "0"), "");
  EXPECT_EQ(ParseNote(json, "c", "0"), "jx_parse stored an empty text: TypeError: cannot read property 0 of undefined "
                                       "(the JSON text has no member c)");
  // jx_parsobj on the same text runs between two jx_parse calls and must clear the earlier note
  // even though it gives none of its own.
  EXPECT_TRUE(Exec(action::kParseObject, {json, "b", "out"}));
  EXPECT_EQ(host_->LastActionNote(), "");
  EXPECT_EQ(ParseNote(json, "b", "0"),
            "jx_parse stored an empty text: TypeError: cannot read property 0 of null (the member b is null)");
  EXPECT_TRUE(Exec(action::kStringify, {"abc", "out"}));
  EXPECT_EQ(host_->LastActionNote(), "");
  // jx_stringfy stores the JSON string literal of its text, quotes included.
  EXPECT_EQ(Variable("out"), "\"abc\"");
}

}  // namespace
