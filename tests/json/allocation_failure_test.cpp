// Every change to a tree gives the strong guarantee: when memory runs out in the middle of it, the object
// answers, counts and writes exactly as before, and a value handed in by pointer is still the caller's, neither
// freed nor kept. Each operation runs on a read object and on the same object built field by field, with its
// 1st, 2nd, 3rd... allocation failing until it runs through; when it does, the read object answers as the
// built one. What a failure leaks shows at the end of the program under AddressSanitizer.
#include "json/uQjJSON.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "json/detail/pool.h"
#include "json_test_support.h"

using failing_allocation::FailAt;
using json_test::Show;
using json_test::Tracked;

namespace {

// Names and texts beyond eight units below U+0100, or four units when one is beyond it, take a block of
// their own; the wide ones are held as UTF-16.
constexpr const char16_t* kLongName = u"a name longer than four units";
constexpr const char16_t* kLongText = u"a text longer than four units";
constexpr const char16_t* kNewName = u"a new name longer than four units";
// Two units beyond U+0100 and five ASCII ones make seven units, over the four allowed once one
// unit is beyond U+0100.
constexpr const char16_t* kWideName = u"\u540d\u524d name";
// Five units, two units beyond U+0100, then five more: twelve, so it needs a block of its own.
constexpr const char16_t* kWideText = u"wide \u6587\u5b57 text";

// Fields: c, a, list, a (repeated), the long name, e.
constexpr const char16_t* kText =
    u"{\"c\":1,\"a\":2,\"list\":[1,\"two\",true],\"a\":3,"
    u"\"a name longer than four units\":\"a text longer than four units\",\"e\":{\"x\":null}}";

// The two ways the same object comes to be, so a difference between the parser and the Add methods
// shows up when their observations are compared.
enum class Made { Read, Built };

// Read parses kText and casts the root down, which holds because kText is an object. Built adds
// the same six fields in the same order, a twice, so both start equal, as the first test asserts
// before any operation runs.
std::unique_ptr<TqjJSONobject> Make(Made made) {
  if (made == Made::Read) {
    std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(kText);
    return std::unique_ptr<TqjJSONobject>(static_cast<TqjJSONobject*>(root.release()));
  }
  auto obj = TqjJSONobject::Generate(true);
  obj->Add(u"c", 1);
  obj->Add(u"a", 2);
  auto list = TqjJSONlist::Generate();
  list->Add(1);
  list->Add(u"two");
  list->Add(true);
  obj->Add(u"list", std::move(list));
  obj->Add(u"a", 3);
  obj->Add(kLongName, kLongText);
  auto inner = TqjJSONobject::Generate(true);
  inner->Add(u"x", new TqjJSONnull);
  obj->Add(u"e", std::move(inner));
  return obj;
}

const char* NameOf(Made made) { return made == Made::Read ? "read" : "built"; }

// Everything a user can ask of the object: its text, its count and each name's position and value.
struct Observed {
  std::u16string text;
  int count = 0;
  std::vector<int> positions;
  std::vector<std::u16string> values;
  // Defaulted comparison lets EXPECT_EQ compare two observations member by member.
  bool operator==(const Observed&) const = default;
};

Observed Observe(const TqjJSONobject& obj) {
  // Names in the object, x which sits only in the inner object, names that only the operations add
  // or rename to, and the empty name, so any change to the name index shows in positions.
  static const std::u16string_view kProbes[] = {u"c", u"a", u"list", kLongName, u"e", u"x", u"new", kNewName,
                                                u"renamed", kWideName, u""};
  // Positions and values are filled in probe order, one entry per probe, so two observations line
  // up index by index.
  Observed seen{TqjJSON::GenerateText(&obj), obj.GetCount(), {}, {}};
  for (std::u16string_view name : kProbes) {
    seen.positions.push_back(obj.IndexOfName(name));
    const TqjJSONbase* value = obj.OldGetField(name);
    // A missing field is kept as the text (none) so it can be compared and printed like any value.
    seen.values.push_back(value == nullptr ? u"(none)" : TqjJSON::GenerateText(value));
  }
  return seen;
}

std::string Describe(const Observed& seen) {
  // Each probe appears as position=value, in probe order, after the text and the count.
  std::string out = Show(seen.text) + ", count " + std::to_string(seen.count) + ", positions";
  for (std::size_t i = 0; i < seen.positions.size(); ++i) {
    out += " " + std::to_string(seen.positions[i]) + "=" + Show(seen.values[i]);
  }
  return out;
}

// gtest finds PrintTo by argument-dependent lookup in this namespace and uses it to print an
// Observed when a comparison fails.
void PrintTo(const Observed& seen, std::ostream* out) { *out << Describe(seen); }

// Whether the tree under `root` holds the very instance `value`.
bool Holds(const TqjJSONbase* root, const TqjJSONbase* value) {
  if (root == nullptr) return false;
  if (root == value) return true;
  // A pair reaches its value through ObjValue, not through its children, so the search steps into
  // it; every other node is searched child by child.
  if (root->ValueClass() == TqjValueClass::Pair) return Holds(static_cast<const TqjJSONobjectmethod*>(root)->ObjValue(), value);
  for (int i = 0; i < root->GetCount(); ++i) {
    if (Holds(root->GetChild(i), value)) return true;
  }
  return false;
}

// The value an operation hands in by pointer: the caller's until the call returns.
enum class Handed { Nothing, Value, Pair };

// Owns the value an operation hands in by pointer until the operation returns. If the call throws,
// the value is still freed here at scope end, and raw_ keeps its address so the test can look for
// it in the tree afterwards.
class CallerValue {
 public:
  explicit CallerValue(Handed handed) {
    if (handed == Handed::Value) value_ = std::make_unique<Tracked>();
    // A pair named new whose value is Tracked, so destroying the pair shows in Tracked::live as
    // well.
    if (handed == Handed::Pair) value_ = TqjJSONobjectmethod::Generate(u"new", std::make_unique<Tracked>());
    // Taken before value_ may let go, so Raw stays valid for the call and for Holds after it.
    raw_ = value_.get();
  }
  TqjJSONbase* Raw() const noexcept { return raw_; }
  // The call returned: the object has it now.
  void Taken() noexcept { (void)value_.release(); }
  // A value the object handed back to the caller (OldSetField's previous value).
  void HandedBack(TqjJSONbase* previous) { handedBack_.reset(previous); }
  // Still true after a failed call means the object did not claim the value; Taken or Abandon
  // makes it false.
  bool Ours() const noexcept { return value_ != nullptr; }
  // The object has freed or kept it after all: the test must not free it as well.
  void Abandon() noexcept { (void)value_.release(); }

 private:
  std::unique_ptr<TqjJSONbase> value_;
  TqjJSONbase* raw_ = nullptr;
  // Frees a value the object gave back when this CallerValue goes out of scope.
  std::unique_ptr<TqjJSONbase> handedBack_;
};

// Casts unchecked: callers pass only indexes that hold a pair in both the Read and the Built
// object.
TqjJSONobjectmethod& PairAt(TqjJSONobject& obj, int idx) { return static_cast<TqjJSONobjectmethod&>(*obj.GetChild(idx)); }
// Index 2 is the list field, c, a, list being the first three fields in both objects.
TqjJSONlist& ListIn(TqjJSONobject& obj) { return static_cast<TqjJSONlist&>(*PairAt(obj, 2).ObjValue()); }

using Step = std::function<void(TqjJSONobject&, CallerValue&)>;

// One change under test: what it hands in by pointer, the change itself, and an optional step that
// runs before any allocation is made to fail, so a change can be tried on an object already
// renamed.
struct Operation {
  const char* what;
  Handed handed;
  Step run;
  Step prepare = nullptr;  // runs first, with memory to spare
};

// Indexes assume the fields c, a, list, a, long name, e: 0 is c, 1 the first a, 2 the list, 3 the
// repeated a, 4 the long-named pair, 5 e. Each lambda calls Taken only after the call that
// receives the value returns, so a throwing call leaves the value with the caller.
const Operation kOperations[] = {
    {"Add(name, pointer)", Handed::Value, [](TqjJSONobject& o, CallerValue& v) { o.Add(u"new", v.Raw()); v.Taken(); }},
    {"Add(long name, pointer)", Handed::Value, [](TqjJSONobject& o, CallerValue& v) { o.Add(kNewName, v.Raw()); v.Taken(); }},
    {"Add(name, unique_ptr)", Handed::Nothing,
     [](TqjJSONobject& o, CallerValue&) { o.Add(u"new", TqjJSONstring::Generate(kLongText)); }},
    {"Add(name, bool)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Add(kNewName, true); }},
    {"Add(name, double)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Add(kNewName, 2.5); }},
    {"Add(name, integer)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Add(kNewName, 7); }},
    {"Add(name, text)", Handed::Nothing,
     [](TqjJSONobject& o, CallerValue&) { o.Add(kNewName, std::u16string_view(kLongText)); }},
    {"Add(name, zero-terminated text)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Add(u"new", kLongText); }},
    {"Add(wide name, wide text)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Add(kWideName, kWideText); }},
    {"Add(name, repeated name)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Add(u"a", 4); }},
    {"element-level Add(pair)", Handed::Pair,
     [](TqjJSONobject& o, CallerValue& v) { o.TqjJSONcustomlist::Add(v.Raw()); v.Taken(); }},
    {"Delete(first)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Delete(0); }},
    {"Delete(middle)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Delete(2); }},
    {"Delete(last)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Delete(5); }},
    {"element-level Delete(first)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.TqjJSONcustomlist::Delete(0); }},
    {"element-level Delete(second)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.TqjJSONcustomlist::Delete(1); }},
    {"element-level Delete(last)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.TqjJSONcustomlist::Delete(5); }},
    {"SetChild(pair) through the base", Handed::Pair,
     [](TqjJSONobject& o, CallerValue& v) { static_cast<TqjJSONcustomlist&>(o).SetChild(1, v.Raw()); v.Taken(); }},
    {"element-level SetChild(pair)", Handed::Pair,
     [](TqjJSONobject& o, CallerValue& v) { o.TqjJSONcustomlist::SetChild(0, v.Raw()); v.Taken(); }},
    {"SetChild(null)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.SetChild(3, nullptr); }},
    {"element-level SetChild(null)", Handed::Nothing,
     [](TqjJSONobject& o, CallerValue&) { o.TqjJSONcustomlist::SetChild(0, nullptr); }},
    {"rename a pair", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { PairAt(o, 0).SetName(kNewName); }},
    {"rename a pair to a wide name", Handed::Nothing,
     [](TqjJSONobject& o, CallerValue&) { PairAt(o, 3).SetName(kWideName); }},
    {"rename a pair to a name in use", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { PairAt(o, 4).SetName(u"c"); }},
    {"rename a renamed pair", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { PairAt(o, 0).SetName(kNewName); },
     [](TqjJSONobject& o, CallerValue&) { PairAt(o, 0).SetName(u"renamed"); }},
    {"first look-up", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { (void)o.IndexOfName(u"a"); }},
    {"first look-up after a rename", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { (void)o.IndexOfName(u"c"); },
     [](TqjJSONobject& o, CallerValue&) { PairAt(o, 0).SetName(kNewName); }},
    {"GetHashTable", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { (void)o.GetHashTable(); }},
    {"Delete after a rename", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { o.Delete(1); },
     [](TqjJSONobject& o, CallerValue&) { PairAt(o, 5).SetName(u"renamed"); }},
    {"element-level Delete after a rename", Handed::Nothing,
     [](TqjJSONobject& o, CallerValue&) { o.TqjJSONcustomlist::Delete(0); },
     [](TqjJSONobject& o, CallerValue&) { PairAt(o, 0).SetName(u"renamed"); }},
    {"OldSetField", Handed::Value,
     [](TqjJSONobject& o, CallerValue& v) {
       // Read before the set, because the object gives the old value back; HandedBack runs only
       // after a call that returned, so on a throw the old value stays with the object.
       TqjJSONbase* previous = o.OldGetField(u"c");
       o.OldSetField(u"c", v.Raw());
       v.Taken();
       v.HandedBack(previous);
     }},
    {"SetFieldByIndex", Handed::Value,
     [](TqjJSONobject& o, CallerValue& v) {
       // Index 4 is the long-named pair; its old value comes back to the caller as with
       // OldSetField.
       TqjJSONbase* previous = o.GetFieldByIndex(4);
       o.SetFieldByIndex(4, v.Raw());
       v.Taken();
       v.HandedBack(previous);
     }},
    {"string Value", Handed::Nothing,
     [](TqjJSONobject& o, CallerValue&) { PairAt(o, 4).ObjValue()->SetValue(runtime::Variant(kNewName)); }},
    {"string Value, wide", Handed::Nothing,
     [](TqjJSONobject& o, CallerValue&) { PairAt(o, 4).ObjValue()->SetValue(runtime::Variant(kWideText)); }},
    {"GenerateText", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { (void)TqjJSON::GenerateText(&o); }},
    {"list Add(pointer)", Handed::Value, [](TqjJSONobject& o, CallerValue& v) { ListIn(o).Add(v.Raw()); v.Taken(); }},
    {"list Add(unique_ptr)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Add(TqjJSONnumber::Generate(5)); }},
    {"list Add(bool)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Add(false); }},
    {"list Add(double)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Add(0.5); }},
    {"list Add(integer)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Add(9); }},
    {"list Add(text)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Add(std::u16string_view(kLongText)); }},
    {"list Add(zero-terminated text)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Add(kLongText); }},
    {"list Add(wide text)", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Add(kWideText); }},
    {"list Delete", Handed::Nothing, [](TqjJSONobject& o, CallerValue&) { ListIn(o).Delete(0); }},
    {"list SetChild", Handed::Value, [](TqjJSONobject& o, CallerValue& v) { ListIn(o).SetChild(1, v.Raw()); v.Taken(); }},
};

// The object as the operation finds it.
std::unique_ptr<TqjJSONobject> Prepared(Made made, const Operation& op) {
  // Every run starts from a fresh object prepared here, so preparation never runs while an
  // allocation is made to fail.
  auto obj = Make(made);
  // Preparation hands nothing in, so an empty CallerValue serves.
  CallerValue none(Handed::Nothing);
  if (op.prepare) op.prepare(*obj, none);
  return obj;
}

TEST(AllocationFailure, EveryChangeLeavesTheObjectAsItWas) {
  // No Tracked value may be alive at the start or the end; a count above zero at the end means one
  // was freed by neither the object nor the test.
  ASSERT_EQ(Tracked::live, 0);
  for (const Operation& op : kOperations) {
    SCOPED_TRACE(op.what);
    // Indexed by Made: 0 for Read, 1 for Built.
    Observed before[2];
    Observed after[2];
    for (Made made : {Made::Read, Made::Built}) {
      // Observed on its own object, not the one the operation gets: a first look-up is among the
      // operations tested, so observing first would run it early.
      before[int(made)] = Observe(*Prepared(made, op));
      auto obj = Prepared(made, op);
      CallerValue value(op.handed);
      op.run(*obj, value);
      after[int(made)] = Observe(*obj);
    }
    // ASSERT ends the whole test, since every later comparison would rest on objects that already
    // differ.
    ASSERT_EQ(before[0], before[1]) << "read and built objects differ before the change";
    EXPECT_EQ(after[0], after[1]) << "a read object answers otherwise than a built one";

    for (Made made : {Made::Read, Made::Built}) {
      // Fails the 1st allocation, then the 2nd, and so on; the first run in which no failure fires
      // ran through, and its result must match the unfailed run.
      for (long nth = 1;; ++nth) {
        // Caps the search at 1000 runs in case an operation keeps allocating.
        ASSERT_LT(nth, 1000) << "the operation never ran through";
        auto obj = Prepared(made, op);
        CallerValue value(op.handed);
        // Counted just before the call, so a drop during a failed call shows the object destroyed
        // the caller's value.
        const int live = Tracked::live;
        // The operation's first block from the pool then needs a chunk, which can fail too.
        qjpool::RetireThreadChunk();
        bool threw = false;
        bool fired = false;
        {
          FailAt failing(nth);
          try {
            op.run(*obj, value);
          } catch (const std::bad_alloc&) {
            threw = true;
          }
          fired = failing.Fired();
        }
        const std::string where = std::string(NameOf(made)) + " object, allocation " + std::to_string(nth);
        // Nothing failed, so the operation completed: it must not have thrown and must leave the
        // object as the unfailed run did, which ends the loop for this kind of object.
        if (!fired) {
          EXPECT_FALSE(threw) << where;
          EXPECT_EQ(Observe(*obj), after[int(made)]) << where;
          break;
        }
        // A failure fired, so bad_alloc must have reached the test and the object must observe
        // exactly as before the call.
        EXPECT_TRUE(threw) << where << ": the failure was swallowed";
        EXPECT_EQ(Observe(*obj), before[int(made)]) << where;
        if (value.Raw() != nullptr) {
          EXPECT_TRUE(value.Ours()) << where;
          // A drop in live means the Tracked value, or the pair holding it, was destroyed during
          // the call.
          const bool freed = Tracked::live != live;
          // Holds runs only when nothing was freed, since the tree could otherwise hold a dangling
          // address.
          const bool kept = !freed && Holds(obj.get(), value.Raw());
          EXPECT_FALSE(freed) << where << ": the caller's value was freed";
          EXPECT_FALSE(kept) << where << ": the object kept the caller's value";
          // Either way the object now has it or has destroyed it, so the test lets go to avoid
          // freeing it twice.
          if (freed || kept) value.Abandon();
        }
      }
    }
  }
  EXPECT_EQ(Tracked::live, 0);
}

// A failed allocation while parsing must show as a null root, with no exception and no partial
// tree; when no failure fires, the text must come back exactly as an unfailed parse gives it.
TEST(AllocationFailure, ReadingYieldsNothing) {
  const std::u16string_view texts[] = {
      kText,
      // Escapes, characters beyond ASCII, a number of more than 19 digits, deep nesting.
      u"{\"\\u00e9t\\u00e9 \\ud83d\\ude00\":[[[\"line\\nbreak \\u20ac\"]]],\"n\":12345678901234567890123,"
      u"\"\":{\"a\":{\"b\":[true,false,null,-0.5e-3]}}}",
  };
  for (std::u16string_view text : texts) {
    // Taken from an unfailed parse of the same text, so the run that ran through has something to
    // match.
    const std::u16string expected = TqjJSON::GenerateText(TqjJSON::ParseText(text).get());
    ASSERT_FALSE(expected.empty());
    for (long nth = 1;; ++nth) {
      ASSERT_LT(nth, 1000) << "reading never ran through";
      std::unique_ptr<TqjJSONbase> root;
      bool fired = false;
      // As in the test above, retiring the chunk makes the parse's first pool block need a chunk
      // under the failing allocation.
      qjpool::RetireThreadChunk();
      {
        FailAt failing(nth);
        root = TqjJSON::ParseText(text);
        fired = failing.Fired();
      }
      if (!fired) {
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(TqjJSON::GenerateText(root.get()), expected);
        break;
      }
      // The failure fired, so the parse must have given up rather than return part of the tree.
      EXPECT_EQ(root, nullptr) << "allocation " << nth << " failed, yet the text was read";
    }
  }
}

}  // namespace
