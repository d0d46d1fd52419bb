// The JSON value tree: one class per scalar kind, lists, objects and the name/value pairs that objects hold.
// A container owns its elements and a pair its value; every query hands back a borrowed pointer.
#pragma once

#include <atomic>
#include <cfloat>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "json/balanced_tree.h"
#include "json/detail/pool.h"
#include "json/detail/text.h"
#include "runtime/variant.h"

enum TqjJSONtypes : std::uint8_t { jsBase, jsNumber, jsString, jsBoolean, jsNull, jsList, jsObject };

class TqjJSONbase;
class TqjJSONnumber;
class TqjJSONstring;
class TqjJSONboolean;
class TqjJSONnull;
class TqjJSONcustomlist;
class TqjJSONlist;
class TqjJSONobject;
class TqjJSONobjectmethod;

// The callback of ForEach. `Continue` starts true; clearing it stops the walk after this call.
using TqjJSONFuncEnum =
    std::function<void(const std::u16string& ElName, TqjJSONbase* Elem, void* data, bool& Continue)>;

// What a value is has three answers, each for its own asker:
// - SelfType / SelfTypeName, the public one: the kind, which a class derived elsewhere may answer its own way;
// - ValueClass, this enumeration: which of the library's classes the value is or derives from (a derived class
//   counts as its library class). Set once by the constructors; the reader, the writer and the typed getters
//   branch on it instead of asking RTTI;
// - IsExactClass: whether the value is that very class and not one derived from it, so that its members may
//   be read directly instead of through the operations a derived class may override.
enum class TqjValueClass : std::uint8_t { Base, Number, String, Boolean, Null, List, Object, Pair, CustomList };

class TqjJSONbase {
 public:
  TqjJSONbase() noexcept : fClass(TqjValueClass::Base) {}
  virtual ~TqjJSONbase() = default;
  TqjJSONbase(const TqjJSONbase&) = delete;
  TqjJSONbase& operator=(const TqjJSONbase&) = delete;

  // Null for every class without a scalar value.
  virtual runtime::Variant GetValue() const;
  // Ignored by every class without a scalar value.
  virtual void SetValue(const runtime::Variant& AValue);
  // Null / does nothing (AValue stays the caller's) / 0 outside containers.
  virtual TqjJSONbase* GetChild(std::int32_t idx) const;
  virtual void SetChild(std::int32_t idx, TqjJSONbase* AValue);
  virtual std::int32_t GetCount() const;
  // The value itself, whatever AName holds.
  virtual TqjJSONbase* GetField(const runtime::Variant& AName);
  // The kind and its name for the instance's own class; ClassSelfType/ClassSelfTypeName ask a class.
  virtual TqjJSONtypes SelfType() const noexcept { return ClassSelfType(); }
  virtual std::u16string_view SelfTypeName() const noexcept { return ClassSelfTypeName(); }
  static TqjJSONtypes ClassSelfType() noexcept { return jsBase; }
  static std::u16string_view ClassSelfTypeName() noexcept { return u"jsBase"; }

  TqjValueClass ValueClass() const noexcept { return fClass; }
  // True when the value is an instance of exactly the library class that ValueClass names.
  bool IsExactClass() const noexcept;

  // Every value, pair and object lives in the library's pool (json/detail/pool.h): a tree is a few large blocks
  // instead of one heap block per value. Ownership is unchanged: whoever owns a value frees it with delete.
  // A class derived elsewhere gets storage aligned for it: `new` passes only the size, and a size that is a
  // multiple of 16 gets a 16-aligned block; a class aligned beyond what `new` guarantees (the compiler then
  // asks for the aligned form) lives on the heap.
  static void* operator new(std::size_t size) { return qjpool::Allocate(size, qjpool::AlignmentForSize(size)); }
  static void* operator new(std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
  static void operator delete(void* p) noexcept { qjpool::Free(p); }
  static void operator delete(void* p, std::align_val_t alignment) noexcept { ::operator delete(p, alignment); }

 protected:
  explicit TqjJSONbase(TqjValueClass c) noexcept : fClass(c) {}

 private:
  TqjValueClass fClass;
};

class TqjJSONnumber : public TqjJSONbase {
 public:
  TqjJSONnumber() noexcept : TqjJSONbase(TqjValueClass::Number) { SetExtended(0); }
  // FValue is AValue, unrounded.
  static std::unique_ptr<TqjJSONnumber> Generate(long double AValue);

  // A 64-bit float: FValue rounded to double (beyond the double range: an infinity of its sign).
  runtime::Variant GetValue() const override;
  // Stores the variant's 64-bit float reading; a variant without one throws and FValue stays.
  void SetValue(const runtime::Variant& AValue) override;
  TqjJSONtypes SelfType() const noexcept override { return ClassSelfType(); }
  std::u16string_view SelfTypeName() const noexcept override { return ClassSelfTypeName(); }
  static TqjJSONtypes ClassSelfType() noexcept { return jsNumber; }
  static std::u16string_view ClassSelfTypeName() noexcept { return u"jsNumber"; }

  // The stored number at full precision.
  long double GetExtended() const noexcept {
    long double v = 0;
    std::memcpy(&v, FValue, sizeof FValue);
    return v;
  }
  void SetExtended(long double AValue) noexcept { std::memcpy(FValue, &AValue, sizeof FValue); }

 private:
  // The extended type's significant bytes only: kept as bytes, the number needs no 16-byte alignment and
  // takes 24 bytes instead of 32 (the x87 format's 80 bits are its first 10 bytes; the rest is padding).
  unsigned char FValue[LDBL_MANT_DIG == 64 ? 10 : sizeof(long double)];
};

class TqjJSONstring : public TqjJSONbase {
 public:
  TqjJSONstring() noexcept : TqjJSONbase(TqjValueClass::String) {}
  static std::unique_ptr<TqjJSONstring> Generate(std::u16string_view wsValue);
  static std::unique_ptr<TqjJSONstring> Generate(std::u16string&& wsValue);
  static std::unique_ptr<TqjJSONstring> Generate(const char16_t* wsValue);  // null: empty text

  runtime::Variant GetValue() const override;
  // Stores the variant's text reading (null gives empty text).
  void SetValue(const runtime::Variant& AValue) override;
  TqjJSONtypes SelfType() const noexcept override { return ClassSelfType(); }
  std::u16string_view SelfTypeName() const noexcept override { return ClassSelfTypeName(); }
  static TqjJSONtypes ClassSelfType() noexcept { return jsString; }
  static std::u16string_view ClassSelfTypeName() noexcept { return u"jsString"; }

  // The text as held, one byte per unit or UTF-16 (json/detail/text.h); ToUtf16, or the conversion to
  // std::u16string, copies it out as UTF-16.
  const TqjText& GetText() const noexcept { return FValue; }

 private:
  TqjText FValue;

  friend class TqjJSON;
};

class TqjJSONboolean : public TqjJSONbase {
 public:
  TqjJSONboolean() noexcept : TqjJSONbase(TqjValueClass::Boolean), FValue(false) {}
  static std::unique_ptr<TqjJSONboolean> Generate(bool AValue);

  runtime::Variant GetValue() const override;
  // Stores the variant's Boolean reading; a variant without one throws and FValue stays.
  void SetValue(const runtime::Variant& AValue) override;
  TqjJSONtypes SelfType() const noexcept override { return ClassSelfType(); }
  std::u16string_view SelfTypeName() const noexcept override { return ClassSelfTypeName(); }
  static TqjJSONtypes ClassSelfType() noexcept { return jsBoolean; }
  static std::u16string_view ClassSelfTypeName() noexcept { return u"jsBoolean"; }

  bool GetBool() const noexcept { return FValue; }

 private:
  bool FValue;

  friend class TqjJSON;
};

class TqjJSONnull : public TqjJSONbase {
 public:
  TqjJSONnull() noexcept : TqjJSONbase(TqjValueClass::Null) {}

  // The null variant.
  runtime::Variant GetValue() const override;
  TqjJSONtypes SelfType() const noexcept override { return ClassSelfType(); }
  std::u16string_view SelfTypeName() const noexcept override { return ClassSelfTypeName(); }
  static TqjJSONtypes ClassSelfType() noexcept { return jsNull; }
  static std::u16string_view ClassSelfTypeName() noexcept { return u"jsNull"; }
};

// Common base of lists and objects: an ordered sequence of owned elements.
class TqjJSONcustomlist : public TqjJSONbase {
 public:
  TqjJSONcustomlist() noexcept : TqjJSONbase(TqjValueClass::CustomList) {}
  // Frees the elements from the last to the first.
  ~TqjJSONcustomlist() override;

  // The element at idx; null outside 0..Count-1.
  TqjJSONbase* GetChild(std::int32_t idx) const override;
  // In range: frees the old element and stores AValue (which may be null). Out of range: nothing, and
  // AValue stays the caller's, as it does when memory runs out.
  void SetChild(std::int32_t idx, TqjJSONbase* AValue) override;
  std::int32_t GetCount() const override;
  // A numeric AName (integer, float, currency, boolean; not a date) selects the element at that position
  // (ERangeError when it does not fit 32 bits); anything else yields the container itself.
  TqjJSONbase* GetField(const runtime::Variant& AName) override;

  // nm := the decimal text of idx; yields GetChild(idx).
  virtual TqjJSONbase* ForEachElement(std::int32_t idx, std::u16string& nm);
  // Appends obj and takes it over; its position is the result. Null yields -1 and takes nothing. When
  // memory runs out the exception leaves obj with the caller.
  virtual std::int32_t Add(TqjJSONbase* obj);
  // Frees the element at idx and moves the last element into its place (nothing shifts); out of range,
  // nothing. When memory runs out nothing is removed.
  virtual void Delete(std::int32_t idx);
  // Position of the very instance obj, or -1.
  virtual std::int32_t IndexOf(const TqjJSONbase* obj) const;
  // Typed reading of the element at idx: the default (0, empty, false) for a missing element,
  // EInvalidCast for an element of another class. getInt truncates toward zero to 64 bits and keeps the
  // low 32 (a non-finite number or one beyond 64 bits throws ERangeError).
  virtual std::int32_t getInt(std::int32_t idx);
  virtual std::u16string getString(std::int32_t idx);
  virtual std::u16string getWideString(std::int32_t idx);
  virtual double getDouble(std::int32_t idx);
  virtual bool getBoolean(std::int32_t idx);

  // Add that takes a unique_ptr (what the factories give): on success it is released into the list.
  std::int32_t Add(std::unique_ptr<TqjJSONbase> obj);
  // Add(nullptr) is -1; without this overload the call would be ambiguous.
  std::int32_t Add(std::nullptr_t) noexcept { return -1; }

  // Calls fnCallBack for each element that ForEachElement yields non-null, over the Count read at the
  // start, until the callback clears Continue. An empty fnCallBack does nothing.
  void ForEach(const TqjJSONFuncEnum& fnCallBack, void* pUserData);

 protected:
  explicit TqjJSONcustomlist(TqjValueClass c) noexcept : TqjJSONbase(c) {}
  TqjJSONbase* Element(std::int32_t idx) const noexcept { return Slots()[std::size_t(idx)]; }
  bool InRange(std::int32_t idx) const noexcept { return idx >= 0 && std::uint32_t(idx) < fCount; }

 private:
  // The element-level removal; Delete of a list is exactly this. Out of range, nothing.
  void RemoveElement(std::int32_t idx);
  // Room for one more element, so that appending it cannot fail.
  void MakeRoomForOne();
  // Appends; the room must be there (MakeRoomForOne).
  void Append(TqjJSONbase* obj) noexcept { Slots()[fCount++] = obj; }
  // The first use of an empty container: its elements, moved in from `from` into a block of exactly their
  // number (the reader knows every element of a list or object before it makes the container).
  void AdoptElements(TqjJSONbase* const* from, std::size_t n, qjpool::Cursor& cursor);
  // The same for a list that the reader made in a block of InlineListBytes(n): the elements go into the
  // block's own end.
  void AdoptElementsInline(TqjJSONbase* const* from, std::size_t n) noexcept;
  // The bytes of a TqjJSONlist block with room for n >= 1 elements of its own.
  static std::size_t InlineListBytes(std::size_t n);
  // What the block holds room for: exactly the elements (a block made to measure, the list's own block, or
  // one the elements have since shrunk in, which then counts as full) or a power of two.
  std::size_t Capacity() const noexcept {
    return fRoomShift == 0 || fRoomShift == kInlineSlots ? fCount : std::size_t(1) << fRoomShift;
  }
  TqjJSONbase** Slots() const noexcept { return fRoomShift == kInlineSlots ? InlineSlots() : fSlots; }
  // A list the reader made holds its elements in its own block: they start in the place of the block's
  // address, which it then does not need, and run on past the object (8 bytes less per list, a third of a
  // canada point's [x,y]). Only the reader makes such lists, always of exactly TqjJSONlist, whose members end
  // with fSlots: a derived class's members would lie where the elements go.
  TqjJSONbase** InlineSlots() const noexcept {
    // The round trip through an integer is the point: it keeps the optimiser from reasoning with fSlots' own
    // bounds about elements that run on past it in the same block.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): as said above.
    return std::launder(reinterpret_cast<TqjJSONbase**>(reinterpret_cast<std::uintptr_t>(&fSlots)));
  }
  // A read object's name index, while it waits to be built, counts on the pairs that were read: every
  // change to an element that is already there builds it first. (Appending changes none of them.)
  void BeforeElementChange() const;

  // The elements: `fCount` owned pointers (a null one stands for a null element) at the start of a pool
  // block, which has room for Capacity() of them. Private, so that every change to the elements goes through
  // the operations above, derived classes' changes included; the library's own classes fill and read them
  // directly. Laid out to share the base's last eight bytes with its class tag: a list takes 24 bytes on
  // 64-bit builds (a std::vector alone took as much). The elements' block and the list's own are read only
  // through Slots(), and a change between them copies with memcpy: in the list's own block the elements take
  // the place of fSlots itself.
  static constexpr std::uint8_t kInlineSlots = 0xFF;
  std::uint8_t fRoomShift = 0;  // 0: room for exactly fCount; kInlineSlots: in the list's own block; else 2^shift

 protected:
  // The object's: whether it keeps its name index (fixed at construction). Kept here, in the padding after
  // the base's class tag, so that an object takes 40 bytes on 64-bit builds; lists leave it false.
  bool FUseHash = false;

 private:
  std::uint32_t fCount = 0;
  TqjJSONbase** fSlots = nullptr;

  friend class TqjJSONobject;
  friend class TqjJSON;
};

class TqjJSONlist : public TqjJSONcustomlist {
 public:
  TqjJSONlist() noexcept : TqjJSONcustomlist(TqjValueClass::List) {}
  static std::unique_ptr<TqjJSONlist> Generate();

  TqjJSONtypes SelfType() const noexcept override { return ClassSelfType(); }
  std::u16string_view SelfTypeName() const noexcept override { return ClassSelfTypeName(); }
  static TqjJSONtypes ClassSelfType() noexcept { return jsList; }
  static std::u16string_view ClassSelfTypeName() noexcept { return u"jsList"; }

  using TqjJSONcustomlist::Add;
  // Each appends a new scalar made from the argument and yields its position. A text literal picks the
  // text overload, never the Boolean one.
  std::int32_t Add(bool aboolean);
  std::int32_t Add(double nmb);
  std::int32_t Add(std::int32_t inmb);
  std::int32_t Add(std::u16string_view ws);
  std::int32_t Add(const char16_t* ws);
};

// One field of an object: a name and an owned value (which may be null).
class TqjJSONobjectmethod : public TqjJSONbase {
 public:
  TqjJSONobjectmethod() noexcept : TqjJSONbase(TqjValueClass::Pair) {}
  // A pair named aname that takes over aobj.
  static std::unique_ptr<TqjJSONobjectmethod> Generate(std::u16string_view aname,
                                                       std::unique_ptr<TqjJSONbase> aobj);

  ~TqjJSONobjectmethod() override;

  TqjJSONbase* ObjValue() const noexcept { return FValue.get(); }
  // The name as held, as GetText of a string; GetNameOf of the object copies it out as UTF-16.
  const TqjText& Name() const noexcept { return FName; }
  // When memory runs out the name stays.
  void SetName(std::u16string_view aname);

 private:
  // Whether the name index of the object holding the pair is still to be built (the reader leaves that to
  // the object's first use of it), and whether the pair was renamed meanwhile: the index must then get the
  // name the pair was read with, as an index built at once would hold it.
  enum : std::uint8_t { kAwaitsIndex = 1, kRenamedBeforeIndex = 2 };

  // The state and the name first: with the name's 4-byte alignment they share the base's last eight bytes
  // with the class tag.
  std::uint8_t fIndexState = 0;
  // The name as it is now. A pair renamed while its object's index is still to be built also leaves the name
  // it was read with in a side table, for the index (SetName and BuildAwaitedIndex in values.cpp).
  TqjText FName;
  std::unique_ptr<TqjJSONbase> FValue;

  friend class TqjJSONobject;
  friend class TqjJSON;
};

// A JSON object: a sequence of pairs, optionally with a name index (fixed at construction).
class TqjJSONobject : public TqjJSONcustomlist {
 public:
  explicit TqjJSONobject(bool bUseHash = true) noexcept
      : TqjJSONcustomlist(TqjValueClass::Object) {
    FUseHash = bUseHash;
  }
  ~TqjJSONobject() override;
  static std::unique_ptr<TqjJSONobject> Generate(bool AUseHash = true);

  TqjJSONtypes SelfType() const noexcept override { return ClassSelfType(); }
  std::u16string_view SelfTypeName() const noexcept override { return ClassSelfTypeName(); }
  static TqjJSONtypes ClassSelfType() noexcept { return jsObject; }
  static std::u16string_view ClassSelfTypeName() noexcept { return u"jsObject"; }

  // Element-level Add(pair): appends without touching the name index.
  using TqjJSONcustomlist::Add;
  // Appends the field (aname, aobj), offering the name to the index (which keeps the first position of a
  // repeated name); a repeated name still makes a second field. Null aobj yields -1 and takes nothing.
  // When memory runs out, nothing is added and aobj stays the caller's.
  std::int32_t Add(std::u16string_view aname, TqjJSONbase* aobj);
  std::int32_t Add(std::u16string_view aname, std::unique_ptr<TqjJSONbase> aobj);
  std::int32_t Add(std::u16string_view, std::nullptr_t) noexcept { return -1; }
  std::int32_t Add(std::u16string_view aname, bool aboolean);
  std::int32_t Add(std::u16string_view aname, double nmb);
  std::int32_t Add(std::u16string_view aname, std::int32_t inmb);
  std::int32_t Add(std::u16string_view aname, std::u16string_view ws);
  std::int32_t Add(std::u16string_view aname, const char16_t* ws);

  // Removes and frees the field at idx (the last field moves into its place) and keeps the name index
  // true: afterwards every name leads to the first remaining field of that name. Reached through any
  // reference but a qualified call of the element-level removal (TqjJSONcustomlist::Delete), which leaves
  // the index as it was, as every element-level change does.
  void Delete(std::int32_t idx) override;

  // Position of the first field named aname (exact, case-sensitive), or -1. With the index on, the
  // position the index holds: after element-level changes, which the index does not see, it may be one
  // that no longer holds that field, or none at all (the look-ups built on it then yield null).
  std::int32_t IndexOfName(std::u16string_view aname) const;
  // Position of the first pair whose value is the very instance aobj, or -1.
  std::int32_t IndexOfObject(const TqjJSONbase* aobj) const;
  // The value of the first field named nm, or null.
  TqjJSONbase* OldGetField(std::u16string_view nm) const;
  // The first field named nm takes AValue; its previous value is not freed but passes to the caller (take
  // it with OldGetField first). An absent name changes nothing and AValue stays the caller's.
  void OldSetField(std::u16string_view nm, TqjJSONbase* AValue);
  // The name of the pair at idx; empty out of range. EInvalidCast when the element there is not a pair.
  std::u16string GetNameOf(std::int32_t idx) const;
  // Through the name: null for an empty name, and a repeated name reaches its first field.
  TqjJSONbase* GetFieldByIndex(std::int32_t idx) const;
  void SetFieldByIndex(std::int32_t idx, TqjJSONbase* AValue);
  bool UseHash() const noexcept { return FUseHash; }
  // The index, also when UseHash is off (it is then empty).
  TqjBalTree& GetHashTable() {
    CompleteIndex();
    return ht;
  }
  const TqjBalTree& GetHashTable() const {
    CompleteIndex();
    return ht;
  }

  // A text AName reads the field of that name; otherwise as the list's GetField (a number selects the
  // pair at that position, not its value).
  TqjJSONbase* GetField(const runtime::Variant& AName) override;
  // nm := GetNameOf(idx); yields GetFieldByIndex(idx).
  TqjJSONbase* ForEachElement(std::int32_t idx, std::u16string& nm) override;
  // By position the element read is GetFieldByIndex(idx), a field value.
  std::int32_t getInt(std::int32_t idx) override;
  std::u16string getString(std::int32_t idx) override;
  std::u16string getWideString(std::int32_t idx) override;
  double getDouble(std::int32_t idx) override;
  bool getBoolean(std::int32_t idx) override;
  // By name: the getter by position at IndexOfName(nm); an absent name gives the default.
  std::int32_t getInt(std::u16string_view nm);
  std::u16string getString(std::u16string_view nm);
  std::u16string getWideString(std::u16string_view nm);
  double getDouble(std::u16string_view nm);
  bool getBoolean(std::u16string_view nm);
  // Literals would otherwise be ambiguous between a position (null pointer) and a name.
  std::int32_t getInt(const char16_t* nm) { return getInt(std::u16string_view(nm)); }
  std::u16string getString(const char16_t* nm) { return getString(std::u16string_view(nm)); }
  std::u16string getWideString(const char16_t* nm) { return getWideString(std::u16string_view(nm)); }
  double getDouble(const char16_t* nm) { return getDouble(std::u16string_view(nm)); }
  bool getBoolean(const char16_t* nm) { return getBoolean(std::u16string_view(nm)); }

 private:
  // Adds the field and takes aobj over only once nothing can fail any more.
  std::int32_t AddField(std::u16string_view aname, TqjJSONbase* aobj);
  // Fills `index` with the names of the pairs as they stand once the element at `removed` is gone.
  void IndexWithout(std::int32_t removed, TqjBalTree& index) const;
  // The pair at idx, or null when idx is out of range or the element there is not a pair.
  const TqjJSONobjectmethod* PairAt(std::int32_t idx) const noexcept;
  // Builds the index that the reader left for later, if it did; every use of the index and every change
  // that the index must see comes through here first.
  void CompleteIndex() const {
    if (fAwaitingIndex.load(std::memory_order_acquire) != 0) BuildAwaitedIndex();
  }
  void BuildAwaitedIndex() const;

  // Built on first use (also by a const look-up, hence mutable; see fAwaitingIndex). The count below lies in
  // the tree's last four bytes, which are padding on 64-bit builds.
  [[no_unique_address]] mutable TqjBalTree ht;
  // How many of the first fields the index has yet to take in: a read object's index costs time and memory
  // that only a look-up by name needs, so the reader leaves it for the first one. Inserting those fields
  // then, one by one in their order, builds the very tree that inserting them while reading would have.
  mutable std::atomic<std::uint32_t> fAwaitingIndex{0};

  friend class TqjJSONcustomlist;
  friend class TqjJSON;
};
