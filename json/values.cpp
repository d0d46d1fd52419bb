#include "json/values.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <mutex>
#include <typeinfo>
#include <string>
#include <unordered_map>
#include <utility>

#include "runtime/checked_size.h"
#include "runtime/errors.h"

using runtime::Variant;

namespace {
// The bytes of one element's place in a list's block: an owned pointer.
// NOLINTNEXTLINE(bugprone-sizeof-expression): the size of the pointer itself is meant, not of what it points to.
constexpr std::size_t kSlotBytes = sizeof(TqjJSONbase*);
}  // namespace

// ---- TqjJSONbase ----

Variant TqjJSONbase::GetValue() const { return Variant::MakeNull(); }

void TqjJSONbase::SetValue(const Variant&) {}

TqjJSONbase* TqjJSONbase::GetChild(std::int32_t) const { return nullptr; }

void TqjJSONbase::SetChild(std::int32_t, TqjJSONbase*) {}

std::int32_t TqjJSONbase::GetCount() const { return 0; }

TqjJSONbase* TqjJSONbase::GetField(const Variant&) { return this; }

bool TqjJSONbase::IsExactClass() const noexcept {
  const std::type_info& own = typeid(*this);
  switch (fClass) {
    case TqjValueClass::Base: return own == typeid(TqjJSONbase);
    case TqjValueClass::Number: return own == typeid(TqjJSONnumber);
    case TqjValueClass::String: return own == typeid(TqjJSONstring);
    case TqjValueClass::Boolean: return own == typeid(TqjJSONboolean);
    case TqjValueClass::Null: return own == typeid(TqjJSONnull);
    case TqjValueClass::List: return own == typeid(TqjJSONlist);
    case TqjValueClass::Object: return own == typeid(TqjJSONobject);
    case TqjValueClass::Pair: return own == typeid(TqjJSONobjectmethod);
    case TqjValueClass::CustomList: return own == typeid(TqjJSONcustomlist);
  }
  return false;
}

// ---- scalars ----

std::unique_ptr<TqjJSONnumber> TqjJSONnumber::Generate(long double AValue) {
  auto n = std::make_unique<TqjJSONnumber>();
  n->SetExtended(AValue);
  return n;
}

namespace {

// Rounds to double as the FPU would, but defined for every input: magnitudes from DBL_MAX plus half its
// last place upward become an infinity of their sign rather than a conversion with undefined behaviour.
double RoundToDouble(long double v) {
  constexpr long double kOverflow = (2.0L - 0x1p-53L) * 0x1p1023L;
  if (std::isfinite(v) && std::fabs(v) >= kOverflow) return v < 0 ? -HUGE_VAL : HUGE_VAL;
  return static_cast<double>(v);
}

}  // namespace

Variant TqjJSONnumber::GetValue() const { return Variant(RoundToDouble(GetExtended())); }

void TqjJSONnumber::SetValue(const Variant& AValue) { SetExtended(AValue.ToDouble()); }

std::unique_ptr<TqjJSONstring> TqjJSONstring::Generate(std::u16string_view wsValue) {
  return Generate(std::u16string(wsValue));
}

std::unique_ptr<TqjJSONstring> TqjJSONstring::Generate(std::u16string&& wsValue) {
  auto s = std::make_unique<TqjJSONstring>();
  s->FValue.Assign(wsValue);
  return s;
}

std::unique_ptr<TqjJSONstring> TqjJSONstring::Generate(const char16_t* wsValue) {
  return Generate(wsValue != nullptr ? std::u16string(wsValue) : std::u16string());
}

Variant TqjJSONstring::GetValue() const { return Variant(std::u16string(FValue)); }

void TqjJSONstring::SetValue(const Variant& AValue) { FValue.Assign(AValue.ToText()); }

std::unique_ptr<TqjJSONboolean> TqjJSONboolean::Generate(bool AValue) {
  auto b = std::make_unique<TqjJSONboolean>();
  b->SetValue(Variant(AValue));
  return b;
}

Variant TqjJSONboolean::GetValue() const { return Variant(FValue); }

void TqjJSONboolean::SetValue(const Variant& AValue) { FValue = AValue.ToBoolean(); }

Variant TqjJSONnull::GetValue() const { return Variant::MakeNull(); }

// ---- TqjJSONcustomlist ----

TqjJSONcustomlist::~TqjJSONcustomlist() {
  TqjJSONbase** const slots = Slots();
  while (fCount != 0) delete slots[--fCount];
  if (fRoomShift != kInlineSlots) qjpool::Free(fSlots);
}

TqjJSONbase* TqjJSONcustomlist::GetChild(std::int32_t idx) const { return InRange(idx) ? Element(idx) : nullptr; }

void TqjJSONcustomlist::SetChild(std::int32_t idx, TqjJSONbase* AValue) {
  // Storing the element that is already there must not free it.
  if (!InRange(idx) || Slots()[idx] == AValue) return;
  BeforeElementChange();
  TqjJSONbase* const old = std::exchange(Slots()[idx], AValue);
  delete old;
}

std::int32_t TqjJSONcustomlist::GetCount() const { return static_cast<std::int32_t>(fCount); }

TqjJSONbase* TqjJSONcustomlist::GetField(const Variant& AName) {
  if (AName.IsNumeric()) return GetChild(AName.ToInteger());
  return this;
}

TqjJSONbase* TqjJSONcustomlist::ForEachElement(std::int32_t idx, std::u16string& nm) {
  const std::string digits = std::to_string(idx);
  nm.assign(digits.begin(), digits.end());
  return GetChild(idx);
}

void TqjJSONcustomlist::MakeRoomForOne() {
  if (fCount < Capacity()) return;
  // Positions are 32-bit signed integers: the last one is 2^31 - 1.
  if (fCount >= 0x7FFFFFFFu) throw std::length_error("a list or object of 2^31 elements");
  // Doubling from four, so that appending costs a constant number of copies per element; the old block stays
  // behind until its chunk is free, never more than the new one holds.
  std::uint8_t shift = 2;
  while ((std::size_t(1) << shift) <= fCount) ++shift;
  const std::size_t bytes = runtime::CheckedSizeProduct(std::size_t(1) << shift, kSlotBytes);
  auto* grown = static_cast<TqjJSONbase**>(qjpool::Allocate(bytes));
  // memcpy, not element by element: in the list's own block the elements lie in the place of fSlots.
  if (fCount != 0) std::memcpy(grown, Slots(), fCount * kSlotBytes);
  if (fRoomShift != kInlineSlots) qjpool::Free(fSlots);
  fSlots = grown;
  fRoomShift = shift;
}

std::size_t TqjJSONcustomlist::InlineListBytes(std::size_t n) {
  // fSlots is the list's last member (it declares none of its own), and so its last pointer's width.
  static_assert(sizeof(TqjJSONlist) == 2 * sizeof(void*) + 8, "a list ends with the place of its elements' block");
  return runtime::CheckedSizeSum(sizeof(TqjJSONlist) - sizeof(TqjJSONbase**),
                                 runtime::CheckedSizeProduct(n, kSlotBytes));
}

void TqjJSONcustomlist::AdoptElementsInline(TqjJSONbase* const* from, std::size_t n) noexcept {
  std::memcpy(InlineSlots(), from, n * kSlotBytes);
  fCount = static_cast<std::uint32_t>(n);
  fRoomShift = kInlineSlots;
}

void TqjJSONcustomlist::AdoptElements(TqjJSONbase* const* from, std::size_t n, qjpool::Cursor& cursor) {
  if (n == 0) return;
  if (n > 0x7FFFFFFFu) throw std::length_error("a list or object of 2^31 elements");
  fSlots = static_cast<TqjJSONbase**>(qjpool::Allocate(cursor, runtime::CheckedSizeProduct(n, kSlotBytes)));
  std::memcpy(fSlots, from, n * kSlotBytes);
  fCount = static_cast<std::uint32_t>(n);
  fRoomShift = 0;
}

std::int32_t TqjJSONcustomlist::Add(TqjJSONbase* obj) {
  if (obj == nullptr) return -1;
  // Room first, so that running out of memory leaves obj with the caller rather than half taken.
  MakeRoomForOne();
  const auto pos = static_cast<std::int32_t>(fCount);
  Append(obj);
  return pos;
}

std::int32_t TqjJSONcustomlist::Add(std::unique_ptr<TqjJSONbase> obj) {
  if (!obj) return -1;
  const std::int32_t pos = Add(obj.get());
  if (pos >= 0) static_cast<void>(obj.release());  // the list owns it now
  return pos;
}

void TqjJSONcustomlist::RemoveElement(std::int32_t idx) {
  if (!InRange(idx)) return;
  BeforeElementChange();
  TqjJSONbase** const slots = Slots();
  TqjJSONbase* const removed = slots[idx];
  const std::uint32_t last = fCount - 1;
  slots[idx] = slots[last];
  fCount = last;
  // A block made to measure (or its shrunk remains) now holds a free place it does not count; one of a power
  // of two keeps counting it.
  delete removed;
}

void TqjJSONcustomlist::Delete(std::int32_t idx) { RemoveElement(idx); }

std::int32_t TqjJSONcustomlist::IndexOf(const TqjJSONbase* obj) const {
  for (std::uint32_t i = 0; i < fCount; ++i) {
    if (Slots()[i] == obj) return static_cast<std::int32_t>(i);
  }
  return -1;
}

namespace {

// The element a typed getter reads, or null for the default; EInvalidCast when it is of another class.
const TqjJSONbase* Typed(const TqjJSONbase* e, TqjValueClass wanted) {
  if (e != nullptr && e->ValueClass() != wanted) throw runtime::EInvalidCast();
  return e;
}

std::int32_t IntOf(const TqjJSONbase* e) {
  if (Typed(e, TqjValueClass::Number) == nullptr) return 0;
  const double d = e->GetValue().ToDouble();
  // Truncation to 64 bits, then the low 32 bits. Nothing sensible is left of a value beyond 64 bits; -2^63
  // itself is the lowest 64-bit integer, while 2^63 is one past the highest.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw runtime::ERangeError();
  const auto wide = static_cast<std::int64_t>(d);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

std::u16string TextOf(const TqjJSONbase* e) {
  if (Typed(e, TqjValueClass::String) == nullptr) return {};
  return e->GetValue().ToText();
}

double DoubleOf(const TqjJSONbase* e) {
  if (Typed(e, TqjValueClass::Number) == nullptr) return 0.0;
  return e->GetValue().ToDouble();
}

bool BooleanOf(const TqjJSONbase* e) {
  if (Typed(e, TqjValueClass::Boolean) == nullptr) return false;
  return e->GetValue().ToBoolean();
}

}  // namespace

std::int32_t TqjJSONcustomlist::getInt(std::int32_t idx) { return IntOf(GetChild(idx)); }
std::u16string TqjJSONcustomlist::getString(std::int32_t idx) { return TextOf(GetChild(idx)); }
std::u16string TqjJSONcustomlist::getWideString(std::int32_t idx) { return TextOf(GetChild(idx)); }
double TqjJSONcustomlist::getDouble(std::int32_t idx) { return DoubleOf(GetChild(idx)); }
bool TqjJSONcustomlist::getBoolean(std::int32_t idx) { return BooleanOf(GetChild(idx)); }

void TqjJSONcustomlist::ForEach(const TqjJSONFuncEnum& fnCallBack, void* pUserData) {
  if (!fnCallBack) return;
  bool Continue = true;
  const std::int32_t n = GetCount();
  std::u16string name;
  for (std::int32_t i = 0; i < n; ++i) {
    TqjJSONbase* el = ForEachElement(i, name);
    if (el != nullptr) fnCallBack(name, el, pUserData, Continue);
    if (!Continue) break;
  }
}

// ---- TqjJSONlist ----

std::unique_ptr<TqjJSONlist> TqjJSONlist::Generate() { return std::make_unique<TqjJSONlist>(); }

std::int32_t TqjJSONlist::Add(bool aboolean) { return Add(TqjJSONboolean::Generate(aboolean)); }
std::int32_t TqjJSONlist::Add(double nmb) { return Add(TqjJSONnumber::Generate(nmb)); }
std::int32_t TqjJSONlist::Add(std::int32_t inmb) { return Add(TqjJSONnumber::Generate(inmb)); }
std::int32_t TqjJSONlist::Add(std::u16string_view ws) { return Add(TqjJSONstring::Generate(ws)); }
std::int32_t TqjJSONlist::Add(const char16_t* ws) { return Add(TqjJSONstring::Generate(ws)); }

// ---- TqjJSONobjectmethod ----

std::unique_ptr<TqjJSONobjectmethod> TqjJSONobjectmethod::Generate(std::u16string_view aname,
                                                                   std::unique_ptr<TqjJSONbase> aobj) {
  auto p = std::make_unique<TqjJSONobjectmethod>();
  p->FName.Assign(aname);
  p->FValue = std::move(aobj);
  return p;
}

namespace {

// A pair's name has two homes for a while after reading. The reader leaves a read object's name index to the
// object's first use of it (fAwaitingIndex) and marks each pair it read as awaiting it (kAwaitsIndex). That
// index must come out as if it had been built while reading, from the names the pairs were read with. So a
// pair renamed before then (SetName) keeps its new name in FName and records the name it was read with here,
// marked kRenamedBeforeIndex (a second rename keeps that record); building the index (BuildAwaitedIndex) takes
// the recorded name and drops the record, and so does freeing the pair. Pairs added later, and pairs renamed
// after the index was built, never come here: the index sees their names in FName.
//
// The records, and the lock that guards them and serialises building read objects' indexes (const look-ups
// may start that from several threads at once).
struct NamesAtReading {
  std::mutex lock;
  std::unordered_map<const TqjJSONobjectmethod*, std::u16string> names;
};

// Made in place and never destroyed, the lock included: a tree that a static object holds may be freed
// during the program's end after the statics of this file would be, and must still find both.
NamesAtReading& ReadNames() noexcept {
  alignas(NamesAtReading) static unsigned char storage[sizeof(NamesAtReading)];
  static NamesAtReading& side = *::new (storage) NamesAtReading();
  return side;
}

}  // namespace

TqjJSONobjectmethod::~TqjJSONobjectmethod() {
  if ((fIndexState & kRenamedBeforeIndex) != 0) {
    NamesAtReading& side = ReadNames();
    const std::lock_guard<std::mutex> lock(side.lock);
    side.names.erase(this);
  }
}

void TqjJSONobjectmethod::SetName(std::u16string_view aname) {
  // Everything that can run out of memory first: the new name, then the record of the name read.
  TqjText renamed(aname);
  if (fIndexState == kAwaitsIndex) {
    NamesAtReading& side = ReadNames();
    const std::lock_guard<std::mutex> lock(side.lock);
    side.names.emplace(this, FName.ToUtf16());
    fIndexState |= kRenamedBeforeIndex;
  }
  FName = std::move(renamed);
}

// ---- TqjJSONobject ----

void TqjJSONcustomlist::BeforeElementChange() const {
  if (ValueClass() == TqjValueClass::Object) static_cast<const TqjJSONobject*>(this)->CompleteIndex();
}

TqjJSONobject::~TqjJSONobject() {
  // The pairs go first (element-level, the index untouched), then the index with the members.
  TqjJSONbase** const slots = Slots();
  while (fCount != 0) delete slots[--fCount];
}

std::unique_ptr<TqjJSONobject> TqjJSONobject::Generate(bool AUseHash) {
  return std::make_unique<TqjJSONobject>(AUseHash);
}

void TqjJSONobject::BuildAwaitedIndex() const {
  NamesAtReading& side = ReadNames();
  const std::lock_guard<std::mutex> lock(side.lock);
  const std::uint32_t count = fAwaitingIndex.load(std::memory_order_relaxed);
  if (count == 0) return;  // another thread built it meanwhile
  // The first `count` elements are still the pairs that were read: every change to an element that is
  // already there builds the index first (BeforeElementChange), and the elements are the library's own.
  auto pairAt = [&](std::uint32_t i) { return static_cast<TqjJSONobjectmethod*>(Slots()[i]); };
  std::u16string widened;  // the index holds UTF-16 names
  auto nameAt = [&](std::uint32_t i) -> std::u16string_view {
    const TqjJSONobjectmethod* pair = pairAt(i);
    if ((pair->fIndexState & TqjJSONobjectmethod::kRenamedBeforeIndex) != 0) return side.names.at(pair);
    return pair->FName.Utf16View(widened);
  };
  std::size_t room = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const TqjJSONobjectmethod* pair = pairAt(i);
    room += TqjBalTree::RoomFor((pair->fIndexState & TqjJSONobjectmethod::kRenamedBeforeIndex) != 0
                                    ? side.names.at(pair).size()
                                    : pair->FName.size());
  }
  try {
    qjpool::Cursor& cursor = qjpool::ThreadCursor();
    ht.Reserve(room, cursor);
    for (std::uint32_t i = 0; i < count; ++i) ht.Insert(nameAt(i), static_cast<std::int32_t>(i), cursor);
  } catch (...) {
    // Left as it was, to be built by the next use.
    ht.Clear();
    throw;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    TqjJSONobjectmethod* pair = pairAt(i);
    if ((pair->fIndexState & TqjJSONobjectmethod::kRenamedBeforeIndex) != 0) side.names.erase(pair);
    pair->fIndexState = 0;
  }
  fAwaitingIndex.store(0, std::memory_order_release);
}

std::int32_t TqjJSONobject::AddField(std::u16string_view aname, TqjJSONbase* aobj) {
  // Everything that can run out of memory comes first: the index awaited, the pair, room in the list, the
  // index entry. Appending then cannot fail, so a failure anywhere before leaves the object as it was.
  CompleteIndex();
  auto pair = TqjJSONobjectmethod::Generate(aname, nullptr);
  MakeRoomForOne();
  const auto p = static_cast<std::int32_t>(fCount);
  if (FUseHash) ht.Insert(aname, p);
  pair->FValue.reset(aobj);
  Append(pair.release());
  return p;
}

std::int32_t TqjJSONobject::Add(std::u16string_view aname, std::unique_ptr<TqjJSONbase> aobj) {
  if (!aobj) return -1;
  const std::int32_t p = AddField(aname, aobj.get());
  (void)aobj.release();
  return p;
}

std::int32_t TqjJSONobject::Add(std::u16string_view aname, TqjJSONbase* aobj) {
  if (aobj == nullptr) return -1;
  return AddField(aname, aobj);
}

std::int32_t TqjJSONobject::Add(std::u16string_view aname, bool aboolean) {
  return Add(aname, std::unique_ptr<TqjJSONbase>(TqjJSONboolean::Generate(aboolean)));
}
std::int32_t TqjJSONobject::Add(std::u16string_view aname, double nmb) {
  return Add(aname, std::unique_ptr<TqjJSONbase>(TqjJSONnumber::Generate(nmb)));
}
std::int32_t TqjJSONobject::Add(std::u16string_view aname, std::int32_t inmb) {
  return Add(aname, std::unique_ptr<TqjJSONbase>(TqjJSONnumber::Generate(inmb)));
}
std::int32_t TqjJSONobject::Add(std::u16string_view aname, std::u16string_view ws) {
  return Add(aname, std::unique_ptr<TqjJSONbase>(TqjJSONstring::Generate(ws)));
}
std::int32_t TqjJSONobject::Add(std::u16string_view aname, const char16_t* ws) {
  return Add(aname, std::unique_ptr<TqjJSONbase>(TqjJSONstring::Generate(ws)));
}

const TqjJSONobjectmethod* TqjJSONobject::PairAt(std::int32_t idx) const noexcept {
  if (!InRange(idx)) return nullptr;
  const TqjJSONbase* e = Element(idx);
  return e != nullptr && e->ValueClass() == TqjValueClass::Pair ? static_cast<const TqjJSONobjectmethod*>(e)
                                                                 : nullptr;
}

void TqjJSONobject::Delete(std::int32_t idx) {
  if (!InRange(idx)) return;
  CompleteIndex();
  if (!FUseHash) return RemoveElement(idx);
  // The index's own removal lowers positions as if later fields shifted down, while the element removal
  // moves the last pair into the gap; and of several fields sharing the name it would drop the only
  // entry. Building it anew from the pairs is what keeps every name on its first field. It is built aside
  // first, so that running out of memory leaves the object as it was.
  TqjBalTree rebuilt;
  IndexWithout(idx, rebuilt);
  RemoveElement(idx);
  ht.Swap(rebuilt);
}

void TqjJSONobject::IndexWithout(std::int32_t removed, TqjBalTree& index) const {
  // The last pair takes the removed one's place.
  const std::size_t last = fCount - 1;
  auto pairThen = [&](std::size_t i) {
    return PairAt(static_cast<std::int32_t>(i == std::size_t(removed) ? last : i));
  };
  std::size_t room = 0;
  for (std::size_t i = 0; i < last; ++i) {
    if (const TqjJSONobjectmethod* pair = pairThen(i)) room += TqjBalTree::RoomFor(pair->FName.size());
  }
  if (room == 0) return;
  qjpool::Cursor& cursor = qjpool::ThreadCursor();
  index.Reserve(room, cursor);
  std::u16string widened;  // the index holds UTF-16 names
  for (std::size_t i = 0; i < last; ++i) {
    if (const TqjJSONobjectmethod* pair = pairThen(i)) {
      index.Insert(pair->FName.Utf16View(widened), static_cast<std::int32_t>(i), cursor);
    }
  }
}

std::int32_t TqjJSONobject::IndexOfName(std::u16string_view aname) const {
  if (FUseHash) {
    CompleteIndex();
    return ht.IndexOf(aname);
  }
  for (std::uint32_t i = 0; i < fCount; ++i) {
    const TqjJSONobjectmethod* pair = PairAt(static_cast<std::int32_t>(i));
    if (pair != nullptr && pair->FName.Equals(aname)) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t TqjJSONobject::IndexOfObject(const TqjJSONbase* aobj) const {
  for (std::uint32_t i = 0; i < fCount; ++i) {
    const TqjJSONobjectmethod* pair = PairAt(static_cast<std::int32_t>(i));
    if (pair != nullptr && pair->FValue.get() == aobj) return static_cast<std::int32_t>(i);
  }
  return -1;
}

TqjJSONbase* TqjJSONobject::OldGetField(std::u16string_view nm) const {
  const std::int32_t p = IndexOfName(nm);
  if (p < 0) return nullptr;
  const TqjJSONobjectmethod* pair = PairAt(p);
  return pair != nullptr ? pair->FValue.get() : nullptr;
}

void TqjJSONobject::OldSetField(std::u16string_view nm, TqjJSONbase* AValue) {
  const std::int32_t p = IndexOfName(nm);
  if (p < 0) return;
  if (const TqjJSONobjectmethod* found = PairAt(p)) {
    auto* pair = const_cast<TqjJSONobjectmethod*>(found);
    // The previous value now belongs to the caller.
    (void)pair->FValue.release();
    pair->FValue.reset(AValue);
  }
}

std::u16string TqjJSONobject::GetNameOf(std::int32_t idx) const {
  if (!InRange(idx) || Element(idx) == nullptr) return {};
  const TqjJSONobjectmethod* pair = PairAt(idx);
  if (pair == nullptr) throw runtime::EInvalidCast();
  return pair->FName.ToUtf16();
}

TqjJSONbase* TqjJSONobject::GetFieldByIndex(std::int32_t idx) const {
  // GetNameOf without its copy: the pair's name stays put during the look-up.
  if (!InRange(idx) || Element(idx) == nullptr) return nullptr;
  const TqjJSONobjectmethod* pair = PairAt(idx);
  if (pair == nullptr) throw runtime::EInvalidCast();
  if (pair->FName.empty()) return nullptr;
  std::u16string widened;
  return OldGetField(pair->FName.Utf16View(widened));
}

void TqjJSONobject::SetFieldByIndex(std::int32_t idx, TqjJSONbase* AValue) {
  const std::u16string name = GetNameOf(idx);
  if (!name.empty()) OldSetField(name, AValue);
}

TqjJSONbase* TqjJSONobject::GetField(const Variant& AName) {
  if (AName.IsText()) return OldGetField(AName.TextRef());
  return TqjJSONcustomlist::GetField(AName);
}

TqjJSONbase* TqjJSONobject::ForEachElement(std::int32_t idx, std::u16string& nm) {
  nm = GetNameOf(idx);
  return GetFieldByIndex(idx);
}

std::int32_t TqjJSONobject::getInt(std::int32_t idx) { return IntOf(GetFieldByIndex(idx)); }
std::u16string TqjJSONobject::getString(std::int32_t idx) { return TextOf(GetFieldByIndex(idx)); }
std::u16string TqjJSONobject::getWideString(std::int32_t idx) { return TextOf(GetFieldByIndex(idx)); }
double TqjJSONobject::getDouble(std::int32_t idx) { return DoubleOf(GetFieldByIndex(idx)); }
bool TqjJSONobject::getBoolean(std::int32_t idx) { return BooleanOf(GetFieldByIndex(idx)); }

// By name through the virtual getter by position, so a derived class's getter is the one that runs.
std::int32_t TqjJSONobject::getInt(std::u16string_view nm) { return getInt(IndexOfName(nm)); }
std::u16string TqjJSONobject::getString(std::u16string_view nm) { return getString(IndexOfName(nm)); }
std::u16string TqjJSONobject::getWideString(std::u16string_view nm) { return getWideString(IndexOfName(nm)); }
double TqjJSONobject::getDouble(std::u16string_view nm) { return getDouble(IndexOfName(nm)); }
bool TqjJSONobject::getBoolean(std::u16string_view nm) { return getBoolean(IndexOfName(nm)); }
