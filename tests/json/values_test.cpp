/*
 * Tests the JSON value classes: their kinds and exact classes, conversion to and from Variant,
 * ownership when lists and objects add, replace and delete children, typed getters with their
 * defaults and errors, and the name index that objects keep for look-ups. Texts are checked in
 * both their narrow and wide forms, and read lists are checked against built ones. The fixture
 * resets the shared Tracked::live counter and fixes '.' as the decimal separator before each test.
 * After each test it expects every Tracked value to be freed, so any test that creates Tracked
 * values relies on the list or object freeing exactly what it owns.
 */
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "json_test_support.h"
#include "platform/decimal_separator.h"
#include "runtime/errors.h"
#include "tests/support/error_of.h"

using runtime::Variant;

namespace {

using test_support::ErrorOf;

using json_test::Tracked;

class ValuesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Tracked::live is static and shared by every test, so each test starts from zero and its
    // counts mean only its own values.
    Tracked::live = 0;
    // Fixing the separator makes conversions such as "2.5" to 2.5 and back independent of the
    // machine's setting.
    platform::SetDecimalSeparatorForTesting(u'.');
  }
  // Runs after the test body and its locals are gone, so a list or object that failed to free a
  // Tracked child shows here.
  void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "tracked values leaked"; }
};

// Returns the number as a base pointer, so it can go straight into Add or be compared through
// GetValue.
std::unique_ptr<TqjJSONbase> Num(long double v) { return TqjJSONnumber::Generate(v); }

TEST_F(ValuesTest, KindsAnswerForTheirOwnClass) {
  struct Case {
    std::unique_ptr<TqjJSONbase> value;
    TqjJSONtypes type;
    std::u16string_view name;
  };
  // The custom list and the pair have no kind of their own, so they answer jsBase like the base
  // class.
  Case cases[] = {
      {std::make_unique<TqjJSONbase>(), jsBase, u"jsBase"},
      {std::make_unique<TqjJSONcustomlist>(), jsBase, u"jsBase"},
      {std::make_unique<TqjJSONobjectmethod>(), jsBase, u"jsBase"},
      {std::make_unique<TqjJSONnumber>(), jsNumber, u"jsNumber"},
      {std::make_unique<TqjJSONstring>(), jsString, u"jsString"},
      {std::make_unique<TqjJSONboolean>(), jsBoolean, u"jsBoolean"},
      {std::make_unique<TqjJSONnull>(), jsNull, u"jsNull"},
      {std::make_unique<TqjJSONlist>(), jsList, u"jsList"},
      {std::make_unique<TqjJSONobject>(true), jsObject, u"jsObject"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value->SelfType(), c.type);
    EXPECT_EQ(c.value->SelfTypeName(), c.name);
  }
  // The class-level forms give the same answers without an instance.
  EXPECT_EQ(TqjJSONlist::ClassSelfType(), jsList);
  EXPECT_EQ(TqjJSONobject::ClassSelfTypeName(), u"jsObject");
  EXPECT_EQ(TqjJSONnumber::ClassSelfTypeName(), u"jsNumber");
}

// A class derived elsewhere counts as its library class, but is not that very class: it may answer Count,
// Child and the rest its own way, so nothing may read its members past them.
struct OwnNumber : TqjJSONnumber {};
struct OwnList : TqjJSONlist {};
struct OwnObject : TqjJSONobject {};
struct OwnPair : TqjJSONobjectmethod {};

// ValueClass names the library class a value belongs to, and IsExactClass tells whether it is that
// class itself; each Own* case shares its class but is not exact.
TEST_F(ValuesTest, ExactClassIsTheLibrarysOwnAndNotOneDerivedFromIt) {
  struct Case {
    std::unique_ptr<TqjJSONbase> value;
    TqjValueClass valueClass;
    bool exact;
  };
  Case cases[] = {
      {std::make_unique<TqjJSONbase>(), TqjValueClass::Base, true},
      {std::make_unique<TqjJSONnumber>(), TqjValueClass::Number, true},
      {std::make_unique<TqjJSONstring>(), TqjValueClass::String, true},
      {std::make_unique<TqjJSONboolean>(), TqjValueClass::Boolean, true},
      {std::make_unique<TqjJSONnull>(), TqjValueClass::Null, true},
      {std::make_unique<TqjJSONcustomlist>(), TqjValueClass::CustomList, true},
      {std::make_unique<TqjJSONlist>(), TqjValueClass::List, true},
      {std::make_unique<TqjJSONobject>(false), TqjValueClass::Object, true},
      {std::make_unique<TqjJSONobjectmethod>(), TqjValueClass::Pair, true},
      {std::make_unique<OwnNumber>(), TqjValueClass::Number, false},
      {std::make_unique<OwnList>(), TqjValueClass::List, false},
      {std::make_unique<OwnObject>(), TqjValueClass::Object, false},
      {std::make_unique<OwnPair>(), TqjValueClass::Pair, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value->ValueClass(), c.valueClass) << static_cast<int>(c.valueClass);
    EXPECT_EQ(c.value->IsExactClass(), c.exact) << static_cast<int>(c.valueClass);
  }
}

TEST_F(ValuesTest, ValuesAsVariants) {
  // A default value gives 0.0, empty text or false, while a null value and a pair both give a Null
  // variant.
  EXPECT_EQ(TqjJSONnumber().GetValue(), Variant(0.0));
  EXPECT_EQ(TqjJSONstring().GetValue(), Variant(u""));
  EXPECT_EQ(TqjJSONboolean().GetValue(), Variant(false));
  EXPECT_TRUE(TqjJSONnull().GetValue().IsNull());
  EXPECT_TRUE(TqjJSONobjectmethod().GetValue().IsNull());
  // The extended 0.1 is not the double 0.1; Value rounds it to the nearest double.
  EXPECT_EQ(Num(0.1L)->GetValue(), Variant(0.1));
  // 1e400 is beyond a double's range, so the value becomes an infinity of the same sign.
  EXPECT_EQ(Num(1e400L)->GetValue(), Variant(HUGE_VAL));
  EXPECT_EQ(Num(-1e400L)->GetValue(), Variant(-HUGE_VAL));

  TqjJSONlist list;
  list.Add(1);
  // A list has no scalar value: SetValue leaves its one element alone, and GetValue stays Null.
  list.SetValue(Variant(5));
  EXPECT_TRUE(list.GetValue().IsNull());
  EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(ValuesTest, AssigningValue) {
  TqjJSONnumber n;
  n.SetValue(Variant(u"2.5"));
  EXPECT_EQ(n.GetExtended(), 2.5L);
  // A true variant converts to -1, not 1, as the next expectation shows.
  n.SetValue(Variant(true));
  EXPECT_EQ(n.GetExtended(), -1.0L);
  // Both Null and non-numeric text throw the Double conversion error, and the number keeps -1.
  EXPECT_EQ(ErrorOf([&] { n.SetValue(Variant::MakeNull()); }),
            "Could not convert variant of type (Null) into type (Double)");
  EXPECT_EQ(ErrorOf([&] { n.SetValue(Variant(u"abc")); }),
            "Could not convert variant of type (UnicodeString) into type (Double)");
  EXPECT_EQ(n.GetExtended(), -1.0L) << "a failed assignment keeps the old value";

  TqjJSONstring s;
  s.SetValue(Variant(u"x"));
  // For a string, Null becomes empty text instead of failing, and a double becomes its text with
  // the '.' set in SetUp.
  s.SetValue(Variant::MakeNull());
  EXPECT_EQ(s.GetText(), u"");
  s.SetValue(Variant(2.5));
  EXPECT_EQ(s.GetText(), u"2.5");

  TqjJSONboolean b;
  // Any nonzero number is true; Null throws and leaves the boolean true.
  b.SetValue(Variant(7));
  EXPECT_TRUE(b.GetBool());
  EXPECT_EQ(ErrorOf([&] { b.SetValue(Variant::MakeNull()); }),
            "Could not convert variant of type (Null) into type (Boolean)");
  EXPECT_TRUE(b.GetBool());
}

// [a, b, c, d] with the letters' positions remembered by identity.
struct FourElements {
  // Each element is a Tracked, so Tracked::live counts how many the list still owns.
  TqjJSONlist list;
  // Original pointers in their first order, so tests can compare by identity after Delete reorders
  // the list.
  TqjJSONbase* e[4];
  FourElements() {
    for (auto*& p : e) {
      p = new Tracked;
      list.Add(p);
    }
  }
  // Reads the elements back through GetChild in their current order.
  std::vector<TqjJSONbase*> Elements() const {
    std::vector<TqjJSONbase*> out;
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetChild(i));
    return out;
  }
};

TEST_F(ValuesTest, ListDeleteMovesTheLastIntoTheGap) {
  struct Case {
    const char* what;
    int idx;
    std::vector<int> remaining;  // indexes into the original four
  };
  // Delete moves the last element into the gap instead of shifting: deleting 1 from [a,b,c,d]
  // gives [a,d,c]. Deleting 0 gives [d,b,c], and out-of-range indexes change and free nothing.
  const Case cases[] = {
      {"middle", 1, {0, 3, 2}}, {"first", 0, {3, 1, 2}},     {"last", 3, {0, 1, 2}},
      {"negative", -1, {0, 1, 2, 3}}, {"past the end", 4, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    FourElements f;
    f.list.Delete(c.idx);
    std::vector<TqjJSONbase*> expected;
    for (int i : c.remaining) expected.push_back(f.e[i]);
    EXPECT_EQ(f.Elements(), expected) << c.what;
    // A real removal leaves 3 live; an out-of-range one leaves all 4.
    EXPECT_EQ(Tracked::live, int(c.remaining.size())) << c.what << ": the removed element is freed";
  }
}

TEST_F(ValuesTest, AddAndSetChildOwnership) {
  FourElements f;
  // Null is refused with -1 through both overloads, the typed base pointer and plain nullptr, and
  // no slot is added.
  EXPECT_EQ(f.list.Add(static_cast<TqjJSONbase*>(nullptr)), -1);
  EXPECT_EQ(f.list.Add(nullptr), -1);
  EXPECT_EQ(f.list.GetCount(), 4);

  auto outsider = std::make_unique<Tracked>();
  // An out-of-range SetChild does not take the pointer, so the list holds 4 and the unique_ptr the
  // fifth.
  f.list.SetChild(4, outsider.get());  // out of range: stays ours
  f.list.SetChild(-1, outsider.get());
  EXPECT_EQ(Tracked::live, 5);
  outsider.reset();

  // Replacing an element with itself must not free it; once the outsider is gone, live is back to
  // the list's 4.
  f.list.SetChild(1, f.list.GetChild(1));  // storing what is already there frees nothing
  EXPECT_EQ(Tracked::live, 4);
  // Setting null frees the old element but keeps its slot, so the freed pointer's IndexOf is then
  // -1.
  f.list.SetChild(0, nullptr);
  EXPECT_EQ(Tracked::live, 3);
  EXPECT_EQ(f.list.GetCount(), 4) << "a null element still counts";
  EXPECT_EQ(f.list.GetChild(0), nullptr);
  EXPECT_EQ(f.list.IndexOf(f.e[2]), 2);
  EXPECT_EQ(f.list.IndexOf(f.e[0]), -1);
  EXPECT_EQ(f.list.GetChild(4), nullptr);
  EXPECT_EQ(f.list.GetChild(-1), nullptr);
}

TEST_F(ValuesTest, AddOverloadsPickTheRightKind) {
  TqjJSONlist list;
  const std::u16string owned = u"owned";
  // Add returns the new element's index; the expected kinds below show a u"" literal becomes a
  // string and a float a number.
  EXPECT_EQ(list.Add(u"text"), 0);
  list.Add(true);
  list.Add(1.5);
  list.Add(3);
  list.Add(owned);
  list.Add(std::u16string_view(u"view"));
  list.Add(TqjJSONnumber::Generate(7));
  list.Add(new TqjJSONnull);
  list.Add(1.5f);
  const TqjJSONtypes expected[] = {jsString, jsBoolean, jsNumber, jsNumber, jsString,
                                   jsString, jsNumber,  jsNull,   jsNumber};
  ASSERT_EQ(list.GetCount(), 9);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(list.GetChild(i)->SelfType(), expected[i]) << "element " << i;
  EXPECT_EQ(list.getString(0), u"text");
  EXPECT_EQ(list.getInt(3), 3);

  TqjJSONobject obj(true);
  obj.Add(u"s", u"text");
  obj.Add(u"b", false);
  obj.Add(u"d", 2.5);
  obj.Add(u"i", 4);
  obj.Add(u"n", new TqjJSONnull);
  obj.Add(u"l", TqjJSONlist::Generate());
  // A null value is refused with -1 and adds no field, so the count stays 6.
  EXPECT_EQ(obj.Add(u"z", nullptr), -1);
  EXPECT_EQ(obj.Add(u"z", static_cast<TqjJSONbase*>(nullptr)), -1);
  const TqjJSONtypes fields[] = {jsString, jsBoolean, jsNumber, jsNumber, jsNull, jsList};
  ASSERT_EQ(obj.GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(obj.GetFieldByIndex(i)->SelfType(), fields[i]) << "field " << i;
  EXPECT_EQ(obj.getString(u"s"), u"text");
}

TEST_F(ValuesTest, FieldByVariant) {
  TqjJSONlist list;
  list.Add(10);
  list.Add(11);
  list.Add(12);
  EXPECT_EQ(list.GetField(Variant(2)), list.GetChild(2));
  // Numbers are rounded to an index: 1.5 goes to 2, false to 0, and true to -1, which is out of
  // range and gives null.
  EXPECT_EQ(list.GetField(Variant(1.5)), list.GetChild(2)) << "halves round to even";
  EXPECT_EQ(list.GetField(Variant(std::uint8_t(1))), list.GetChild(1));
  EXPECT_EQ(list.GetField(Variant(false)), list.GetChild(0));
  EXPECT_EQ(list.GetField(Variant(true)), nullptr) << "true is -1";
  // Text, Null, empty and date variants are not indexes, so the list answers with itself.
  EXPECT_EQ(list.GetField(Variant(u"1")), &list);
  EXPECT_EQ(list.GetField(Variant::MakeNull()), &list);
  EXPECT_EQ(list.GetField(Variant()), &list);
  EXPECT_EQ(list.GetField(Variant::MakeDate(1)), &list);
  // 1e10 does not fit the index's integer, so it throws instead of giving null.
  EXPECT_EQ(ErrorOf([&] { list.GetField(Variant(1e10)); }), "Range check error");

  TqjJSONstring s;
  // A string has no children, so any variant gives the string itself.
  EXPECT_EQ(s.GetField(Variant(0)), &s);
  EXPECT_EQ(s.GetField(Variant(u"a")), &s);

  TqjJSONobject obj(true);
  obj.Add(u"a", 1);
  TqjJSONbase& base = obj;
  // Through the base, a numeric variant on an object gives the pair at that position, a jsBase
  // with a Null value. Text of either kind gives the field's value, and an absent name gives null.
  TqjJSONbase* pair = base.GetField(Variant(0));
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->SelfTypeName(), u"jsBase");
  EXPECT_TRUE(pair->GetValue().IsNull());
  TqjJSONbase* one = base.GetField(Variant(u"a"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetValue(), Variant(1.0));
  EXPECT_EQ(base.GetField(Variant::MakeOleStr(u"a")), one);
  EXPECT_EQ(base.GetField(Variant(u"b")), nullptr);
  EXPECT_EQ(base.GetField(Variant::MakeNull()), &obj);
}

// Classes derived from the value classes with a stricter alignment than the pool's plain 8 bytes: one that
// `new` serves without being asked (16 bytes, like a long double on x86-64) and an over-aligned one.
struct Aligned16Number : TqjJSONnumber {
  // alignas(16) on the member raises the whole class's alignment to 16.
  alignas(16) long double extra = 1;
};
struct Aligned32Number : TqjJSONnumber {
  alignas(32) unsigned char block[32] = {1};
};

TEST_F(ValuesTest, DerivedClassesGetStorageAlignedForThem) {
  TqjJSONlist list;
  for (int i = 0; i < 200; ++i) {
    // Plain 24-byte numbers in between leave the pool's next block at every multiple of 8.
    list.Add(Num(i));
    auto* a16 = new Aligned16Number;
    auto* a32 = new Aligned32Number;
    // Each pointer must be a multiple of its class's alignment, and its members must hold their
    // initial values.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a16) % alignof(Aligned16Number), 0u) << "element " << i;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a32) % alignof(Aligned32Number), 0u) << "element " << i;
    EXPECT_EQ(a16->extra, 1);
    EXPECT_EQ(a32->block[0], 1);
    // The list now owns both objects.
    list.Add(a16);
    list.Add(a32);
  }
  EXPECT_EQ(list.GetCount(), 600);
  // The list frees them, each through its own class's deallocation.
}

TEST_F(ValuesTest, TypedGetters) {
  TqjJSONlist list;
  for (long double v : {2.7L, -2.7L, 2147483648.0L, 4294967301.0L, 0.0L}) list.Add(Num(v));
  // getInt truncates toward zero and keeps the low 32 bits. 2147483648 becomes the lowest 32-bit
  // int, and 4294967301 (2^32 + 5) becomes 5.
  EXPECT_EQ(list.getInt(0), 2);
  EXPECT_EQ(list.getInt(1), -2);
  EXPECT_EQ(list.getInt(2), -2147483647 - 1);
  EXPECT_EQ(list.getInt(3), 5);
  EXPECT_EQ(list.getDouble(0), 2.7);
  list.Add(u"s");
  list.Add(true);
  list.Add(new TqjJSONnull);
  list.Add(Num(NAN));
  list.Add(Num(1e30L));

  EXPECT_EQ(list.getString(5), u"s");
  EXPECT_EQ(list.getWideString(5), u"s");
  EXPECT_TRUE(list.getBoolean(6));
  // Missing elements give the defaults.
  const int past = list.GetCount();
  // A missing index, past the end or negative, gives the getter's default instead of failing.
  EXPECT_EQ(list.getInt(past), 0);
  EXPECT_EQ(list.getDouble(-1), 0.0);
  EXPECT_EQ(list.getString(past), u"");
  EXPECT_FALSE(list.getBoolean(past));
  // Present elements of the wrong class fail; a null value is of no class.
  for (auto fn : std::initializer_list<std::function<void()>>{
           [&] { list.getString(0); }, [&] { list.getInt(5); }, [&] { list.getDouble(6); },
           [&] { list.getBoolean(7); }, [&] { list.getInt(7); }, [&] { list.getWideString(6); }}) {
    // Index 7 is the null element, so getInt and getBoolean on it fail like any wrong class.
    EXPECT_EQ(ErrorOf(fn), "Invalid class typecast");
  }
  // NaN and 1e30 have no 64-bit integer, so they throw instead of wrapping.
  EXPECT_EQ(ErrorOf([&] { list.getInt(8); }), "Range check error") << "NaN has no integer";
  EXPECT_EQ(ErrorOf([&] { list.getInt(9); }), "Range check error") << "beyond 64 bits";
}

TEST_F(ValuesTest, GetIntAtTheEdgesOfSixtyFourBits) {
  struct Case {
    long double value;
    const char* expected;  // the low 32 bits, or the error
  };
  // The low 32 bits of -2^63 are 0. 0x7FFFFFFFFFFFFC00 keeps 0xFFFFFC00, which reads as -1024
  // signed, while 2^63 itself is out of range.
  const Case cases[] = {
      {-0x1p63L, "0"},                              // the lowest 64-bit integer itself
      {-0x1p63L + 1024, "1024"},                    // the next double above it
      {0x1p63L - 1024, "-1024"},                    // the highest double below 2^63: 0x7FFFFFFFFFFFFC00
      {0x1p63L, "Range check error"},               // one past the highest 64-bit integer
      {-0x1p63L - 2048, "Range check error"},       // the next double below -2^63
  };
  for (const Case& c : cases) {
    TqjJSONlist list;
    list.Add(Num(c.value));
    std::string got;
    try {
      // The result or the error message goes into one string, so a single comparison covers both
      // outcomes.
      got = std::to_string(list.getInt(0));
    } catch (const std::exception& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << static_cast<double>(c.value);
  }
}

// Two fields named a (1 and 2), then b (3).
std::unique_ptr<TqjJSONobject> RepeatedNames(bool useHash) {
  // Generate's flag chooses whether the object keeps a name index; the tests run both ways.
  auto obj = TqjJSONobject::Generate(useHash);
  obj->Add(u"a", 1);
  obj->Add(u"a", 2);
  obj->Add(u"b", 3);
  return obj;
}

TEST_F(ValuesTest, RepeatedNamesReachTheFirstField) {
  for (bool useHash : {true, false}) {
    auto obj = RepeatedNames(useHash);
    EXPECT_EQ(obj->GetCount(), 3);
    EXPECT_EQ(obj->IndexOfName(u"a"), 0);
    EXPECT_EQ(obj->IndexOfName(u"b"), 2);
    EXPECT_EQ(obj->IndexOfName(u"A"), -1);
    // Position 1 still names "a", but its field is the first a's value 1: fields by index are
    // reached through the name.
    EXPECT_EQ(obj->GetNameOf(1), u"a");
    EXPECT_EQ(obj->GetFieldByIndex(1)->GetValue(), Variant(1.0));
    EXPECT_EQ(obj->getInt(1), 1);
    EXPECT_EQ(obj->getInt(u"b"), 3);
    EXPECT_EQ(obj->getInt(u"absent"), 0);
    EXPECT_EQ(obj->IndexOfObject(obj->OldGetField(u"b")), 2);
    std::vector<std::u16string> names;
    std::vector<double> values;
    // ForEach passes data through unchanged and reports the second "a" with value 1 as well.
    obj->ForEach(
        [&](const std::u16string& name, TqjJSONbase* el, void* data, bool&) {
          EXPECT_EQ(data, &names);
          names.push_back(name);
          values.push_back(el->GetValue().ToDouble());
        },
        &names);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"a", u"b"}));
    EXPECT_EQ(values, (std::vector<double>{1, 1, 3}));
  }
}

TEST_F(ValuesTest, EmptyNameIsReachedOnlyByName) {
  TqjJSONobject obj(true);
  obj.Add(u"", 5);
  // An empty name is found by OldGetField, but GetFieldByIndex gives null and ForEach skips it.
  EXPECT_EQ(obj.OldGetField(u"")->GetValue(), Variant(5.0));
  EXPECT_EQ(obj.GetFieldByIndex(0), nullptr);
  int calls = 0;
  obj.ForEach([&](const std::u16string&, TqjJSONbase*, void*, bool&) { ++calls; }, nullptr);
  EXPECT_EQ(calls, 0);
}

TEST_F(ValuesTest, OldSetFieldHandsThePreviousValueBack) {
  TqjJSONobject obj(true);
  obj.Add(u"a", new Tracked);
  // OldSetField does not free the value it replaces, so the test takes ownership of the old value
  // first.
  std::unique_ptr<TqjJSONbase> previous(obj.OldGetField(u"a"));
  auto* replacement = new Tracked;
  obj.OldSetField(u"a", replacement);
  EXPECT_EQ(obj.OldGetField(u"a"), replacement);
  EXPECT_EQ(Tracked::live, 2) << "the former value is still alive";
  previous.reset();

  auto stray = std::make_unique<Tracked>();
  // Setting an absent name adds nothing, so stray stays owned by its unique_ptr.
  obj.OldSetField(u"b", stray.get());
  EXPECT_EQ(obj.GetCount(), 1);
  EXPECT_EQ(obj.OldGetField(u"b"), nullptr);

  auto other = std::make_unique<Tracked>();
  // SetFieldByIndex does not free the replaced value either; second takes and frees it.
  std::unique_ptr<TqjJSONbase> second(obj.GetFieldByIndex(0));
  obj.SetFieldByIndex(0, other.release());
  second.reset();
  obj.SetFieldByIndex(1, stray.get());  // out of range: nothing
}

TEST_F(ValuesTest, ForEachWalksTheCountReadAtTheStart) {
  TqjJSONlist list;
  for (int i = 0; i < 4; ++i) list.Add(i);
  int calls = 0;
  // Setting go to false stops the walk after the first call.
  list.ForEach([&](const std::u16string&, TqjJSONbase*, void*, bool& go) { ++calls, go = false; }, nullptr);
  EXPECT_EQ(calls, 1);

  std::vector<std::u16string> names;
  list.ForEach(
      [&](const std::u16string& name, TqjJSONbase*, void*, bool&) {
        names.push_back(name);
        // Elements added during the walk are not visited; names are the positions as text.
        list.Add(99);
      },
      nullptr);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"0", u"1", u"2", u"3"}));

  TqjJSONlist shrinking;
  for (int i = 0; i < 4; ++i) shrinking.Add(i);
  calls = 0;
  shrinking.ForEach(
      [&](const std::u16string&, TqjJSONbase*, void*, bool&) {
        ++calls;
        // Four counted at the start. Call 0 cuts the list to 2 and call 1 cuts it to 0, so
        // positions 2 and 3 are skipped.
        shrinking.Delete(shrinking.GetCount() - 1);
        shrinking.Delete(shrinking.GetCount() - 1);
      },
      nullptr);
  EXPECT_EQ(calls, 2) << "positions that deletions put out of range are skipped";
  list.ForEach(TqjJSONFuncEnum(), nullptr);  // empty callback: nothing happens
}

TEST_F(ValuesTest, ObjectWithoutIndexScans) {
  auto obj = TqjJSONobject::Generate(false);
  obj->Add(u"x", 1);
  obj->Add(u"y", 2);
  // Without an index, look-ups scan, and the tree stays empty: root equals bottom and the level is
  // 0.
  EXPECT_FALSE(obj->UseHash());
  EXPECT_EQ(obj->IndexOfName(u"y"), 1);
  EXPECT_EQ(obj->GetHashTable().Root(), obj->GetHashTable().Bottom());
  EXPECT_EQ(obj->GetHashTable().counters(), u"Balanced tree root node level is 0");
}

TEST_F(ValuesTest, NameOperationsOnElementsThatAreNotPairs) {
  TqjJSONobject obj(true);
  obj.Add(u"a", 1);
  // The base Add puts a bare number, not a pair, into the object.
  obj.TqjJSONcustomlist::Add(TqjJSONnumber::Generate(2));
  // Name operations on the non-pair throw; past the end, GetNameOf gives empty text, and "a" is
  // still found.
  EXPECT_EQ(ErrorOf([&] { obj.GetNameOf(1); }), "Invalid class typecast");
  EXPECT_EQ(ErrorOf([&] { obj.GetFieldByIndex(1); }), "Invalid class typecast");
  EXPECT_EQ(obj.GetNameOf(2), u"");
  EXPECT_EQ(obj.IndexOfName(u"a"), 0);
}

// The names at each position of an object, for the index check below.
using Names = std::vector<std::u16string>;

Names NamesOf(const TqjJSONobject& obj) {
  Names names;
  for (int i = 0; i < obj.GetCount(); ++i) names.push_back(obj.GetNameOf(i));
  return names;
}

// After every removal each name must lead to the first remaining field of that name.
void ExpectIndexTrue(const TqjJSONobject& obj, const std::string& context) {
  // For each position, finds the first position with the same name; IndexOfName must return it,
  // and both positions must give the same field.
  const Names names = NamesOf(obj);
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::size_t first = 0;
    while (names[first] != names[i]) ++first;
    EXPECT_EQ(obj.IndexOfName(names[i]), int(first)) << context << ", name at " << i;
    EXPECT_EQ(obj.GetFieldByIndex(int(i)), obj.GetFieldByIndex(int(first))) << context;
  }
  // Names never present must still give -1 after every change.
  for (const char16_t* gone : {u"gone", u"zz"}) EXPECT_EQ(obj.IndexOfName(gone), -1) << context;
}

TEST_F(ValuesTest, DeleteKeepsTheNameIndexTrue) {
  const Names layout = {u"a", u"b", u"a", u"c", u"b", u"a", u"d"};
  // Every removal position, then removals down to an empty object in several orders.
  const std::vector<std::vector<int>> orders = {
      {0, 0, 0, 0, 0, 0, 0}, {6, 5, 4, 3, 2, 1, 0}, {3, 1, 4, 0, 2, 1, 0}, {2, 2, 2, 2, 1, 1, 0},
  };
  for (bool throughBase : {false, true}) {
    for (int idx = 0; idx < int(layout.size()); ++idx) {
      TqjJSONobject obj(true);
      // Each value is its position, so moved pairs can be told apart.
      for (const auto& n : layout) obj.Add(n, int(obj.GetCount()));
      // The last pair's value, which Delete moves into the gap unless it is the one removed.
      auto* value = obj.GetFieldByIndex(int(layout.size()) - 1);
      if (throughBase) {
        // Deleting through the base class's Delete must keep the index as true as the object's own
        // Delete does.
        static_cast<TqjJSONcustomlist&>(obj).Delete(idx);
      } else {
        obj.Delete(idx);
      }
      ExpectIndexTrue(obj, "removal at " + std::to_string(idx));
      if (idx != int(layout.size()) - 1) {
        EXPECT_EQ(obj.IndexOfObject(value), idx) << "the last pair moved in";
      }
    }
    for (const auto& order : orders) {
      TqjJSONobject obj(true);
      TqjJSONobject plain(false);
      for (const auto& n : layout) {
        obj.Add(n, 0);
        plain.Add(n, 0);
      }
      for (int idx : order) {
        obj.Delete(idx);
        plain.Delete(idx);
        ExpectIndexTrue(obj, "order step");
        // An unindexed twin gets the same deletions, so the names at each position must match.
        EXPECT_EQ(NamesOf(obj), NamesOf(plain));
      }
      // Once every field is gone, the index tree is empty.
      EXPECT_EQ(obj.GetHashTable().Root(), obj.GetHashTable().Bottom());
    }
  }
  TqjJSONobject obj(true);
  obj.Add(u"a", 1);
  // Out-of-range deletions on either side leave the single field.
  obj.Delete(1);
  obj.Delete(-1);
  EXPECT_EQ(obj.GetCount(), 1);
}

TEST_F(ValuesTest, FreeingTheRootFreesTheTree) {
  {
    auto root = TqjJSONobject::Generate(true);
    auto inner = TqjJSONlist::Generate();
    inner->Add(new Tracked);
    // A pair can sit inside a list; it owns its Tracked value.
    inner->Add(TqjJSONobjectmethod::Generate(u"p", std::make_unique<Tracked>()));
    root->Add(u"l", std::move(inner));
    root->Add(u"t", new Tracked);
    // Three Tracked values are owned across three levels: the list, the pair in it, and the root.
    EXPECT_EQ(Tracked::live, 3);
  }
  EXPECT_EQ(Tracked::live, 0);
}

// Texts are held one byte per unit when every unit is below U+0100 and as UTF-16 otherwise, inline when short:
// whichever way, every operation gives back exactly the units it was given.
TEST_F(ValuesTest, TextsKeepEveryUnitInEitherForm) {
  struct Case {
    const char* what;
    std::u16string text;
    bool wide;
  };
  const Case cases[] = {
      {"empty", u"", false},
      {"short ASCII", u"id", false},
      {"eight ASCII units (inline)", u"abcdefgh", false},
      {"nine ASCII units", u"abcdefghi", false},
      {"U+0000, U+0080 and U+00FF", std::u16string(u"\0\x80\xFF\x7F", 4), false},
      {"long text below U+0100", u"caf\xE9 \xA0 na\xEFve \xFF\x80\x9F with a long tail", false},
      {"U+0100", u"\x100", true},
      {"four wide units (inline on 64-bit)", u"\x65E5\x672C\x8A9E!", true},
      {"five wide units", u"\x65E5\x672C\x8A9E!!", true},
      {"one wide unit at the end of a long text", u"abcdefghijklmnopqrstuvwxyz\xFFFF", true},
      {"lone surrogate", u"a\xD800", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto str = TqjJSONstring::Generate(c.text);
    // Any unit up to U+00FF, U+0000 included, stays narrow; one unit at U+0100 or above makes the
    // whole text wide.
    EXPECT_EQ(str->GetText().IsWide(), c.wide);
    EXPECT_EQ(str->GetText().size(), c.text.size());
    EXPECT_EQ(str->GetText().ToUtf16(), c.text);
    EXPECT_TRUE(str->GetText() == c.text);
    EXPECT_EQ(str->GetValue().ToText(), c.text);

    auto list = TqjJSONlist::Generate();
    list->Add(std::u16string_view(c.text));
    EXPECT_EQ(list->getString(0), c.text);

    // Names: found by look-up with the index on and off, after renames from and to the other form.
    for (const bool useHash : {true, false}) {
      auto obj = TqjJSONobject::Generate(useHash);
      obj->Add(u"\x4E00wide", 1);
      obj->Add(c.text, 2);
      obj->Add(u"narrow", 3);
      EXPECT_EQ(obj->IndexOfName(c.text), 1);
      EXPECT_EQ(obj->GetNameOf(1), c.text);
      // An empty name is reached only by name, so getInt gives the default 0.
      EXPECT_EQ(obj->getInt(c.text), c.text.empty() ? 0 : 2) << "an empty name is not reached by position";
      auto* pair = static_cast<TqjJSONobjectmethod*>(obj->GetChild(1));
      EXPECT_EQ(pair->Name().IsWide(), c.wide);
      // Renaming to the other form and back must restore both the units and the form.
      pair->SetName(c.wide ? u"now narrow" : u"now \x4E00");
      pair->SetName(c.text);
      EXPECT_EQ(pair->Name().ToUtf16(), c.text);
      EXPECT_EQ(pair->Name().IsWide(), c.wide);
    }
  }
  // Equal texts compare equal whatever made them; a narrow unit never equals a wide one.
  EXPECT_TRUE(TqjJSONstring::Generate(u"\xE9t\xE9")->GetText() == TqjJSONstring::Generate(u"\xE9t\xE9")->GetText());
  // U+00E9 and U+01E9 share the low byte 0xE9, yet narrow and wide never compare equal.
  EXPECT_FALSE(TqjJSONstring::Generate(u"\xE9")->GetText() == TqjJSONstring::Generate(u"\x1E9")->GetText());
  EXPECT_FALSE(TqjJSONstring::Generate(u"\xE9")->GetText() == u"\x1E9");
}

// A read list holds its elements in its own block until it grows; then it grows and shrinks as a built one.
TEST_F(ValuesTest, ReadListsChangeAsBuiltOnes) {
  for (int n = 0; n <= 5; ++n) {
    SCOPED_TRACE(n);
    std::u16string text = u"[";
    auto built = TqjJSONlist::Generate();
    for (int i = 0; i < n; ++i) {
      if (i > 0) text += u',';
      text += char16_t(u'0' + i);
      built->Add(i);
    }
    text += u']';
    std::unique_ptr<TqjJSONbase> read = TqjJSON::ParseText(text);
    ASSERT_NE(read, nullptr);
    auto* list = static_cast<TqjJSONlist*>(read.get());
    // The same steps are applied to the read list and the built one; the output text must agree
    // after each step.
    const std::function<void(TqjJSONlist&)> steps[] = {
        [](TqjJSONlist& l) { l.Delete(0); },
        [](TqjJSONlist& l) { l.Add(7); },
        [](TqjJSONlist& l) { l.SetChild(0, new TqjJSONnull); },
        [](TqjJSONlist& l) { l.Add(u"eight"); },
        [](TqjJSONlist& l) { l.Delete(l.GetCount() - 1); },
        [](TqjJSONlist& l) { l.Delete(1); },
        [](TqjJSONlist& l) { l.Add(true); },
        [](TqjJSONlist& l) { l.SetChild(l.GetCount() - 1, nullptr); },
    };
    for (const auto& step : steps) {
      step(*list);
      step(*built);
      // ASSERT stops at the first step where the lists disagree.
      ASSERT_EQ(TqjJSON::GenerateText(list), TqjJSON::GenerateText(built.get()));
    }
  }
}

// Read while the program starts, so it is freed at the program's end after every static that the library
// makes on first use (those go in reverse order of their making).
const std::unique_ptr<TqjJSONbase> heldUntilTheEnd = TqjJSON::ParseText(u"{\"a\":1,\"b\":2}");

TEST_F(ValuesTest, ATreeFreedAtTheProgramsEndFindsTheNamesItWasReadWith) {
  // Renamed before the index is built: freeing the pair then takes the lock of the names read, which must
  // still be there (the test program exits cleanly).
  auto* obj = static_cast<TqjJSONobject*>(heldUntilTheEnd.get());
  // The rename comes before any look-up has built the index.
  static_cast<TqjJSONobjectmethod*>(obj->GetChild(0))->SetName(u"renamed");
  EXPECT_EQ(obj->GetNameOf(0), u"renamed");
}

}  // namespace
