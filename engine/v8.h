// Unit v8: classes that own the engine library's handles.
//
// Tv8Engine owns one isolate with one context; Tv8Object owns one object handle and is used through the
// reference-counted interface Iv8Object; Tv8ObjectTemplate owns one template. Every handle is released exactly
// once, by the wrapper that received it; string handles never leave the operation that received them.
//
// The wrappers test only what they must: a null string handle reads as empty text, a null object handle from
// CreateInstance (or a null receiver) gives an empty reference, and library booleans become bool. Every other
// handle is kept and passed on as received, and the library itself answers null handles harmlessly.
//
// The library is reached through the table of engine_library.h, bound at first use: the first wrapper call
// (in practice v8_init through that table, or a Tv8Engine's construction) throws EEngineLibraryUnavailable
// when the library cannot be found or lacks a function. Objects and templates exist only once it is bound.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "engine/byte_forms.h"
#include "engine/script_time_limit.h"
#include "ondrix/ondrix.h"
#include "runtime/rtti.h"

// --- Reference-counted interfaces ------------------------------------------------------------------------------

// An interface identity.
struct TGUID {
  std::uint32_t D1;
  std::uint16_t D2;
  std::uint16_t D3;
  std::uint8_t D4[8];

  friend bool operator==(const TGUID& a, const TGUID& b) {
    if (a.D1 != b.D1 || a.D2 != b.D2 || a.D3 != b.D3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.D4[i] != b.D4[i]) return false;
    }
    return true;
  }
};

// QueryInterface results.
inline constexpr std::int32_t kInterfaceOk = 0;
inline constexpr std::int32_t kNoInterface = static_cast<std::int32_t>(0x80004002u);

inline constexpr TGUID IID_IInterface = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr TGUID IID_Iv8Object = {0x6A1F3C52, 0x8E0B, 0x4D7A, {0x9C, 0x21, 0x5B, 0x3E, 0x7D, 0x90, 0xA4, 0xF1}};

// Holds one reference on an interface: copying adds one, moving hands it over, destruction releases it.
template <class T>
class TInterfacePtr {
 public:
  TInterfacePtr() noexcept = default;
  TInterfacePtr(std::nullptr_t) noexcept {}
  TInterfacePtr(T* p) noexcept : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  TInterfacePtr(const TInterfacePtr& other) noexcept : TInterfacePtr(other.p_) {}
  TInterfacePtr(TInterfacePtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~TInterfacePtr() { reset(); }

  TInterfacePtr& operator=(TInterfacePtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }

  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  friend bool operator==(const TInterfacePtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

class Iv8Object;
using Iv8ObjectPtr = TInterfacePtr<Iv8Object>;

// One script object. The slot order is fixed: the three basic operations, then the object's own eleven.
class Iv8Object {
 public:
  virtual std::int32_t QueryInterface(const TGUID& iid, void** obj) = 0;
  virtual std::int32_t AddRef() = 0;
  virtual std::int32_t Release() = 0;

  virtual V8Object GetInternalObject() = 0;
  virtual std::int32_t GetInternalFieldCount() = 0;
  virtual void SetInternalField(std::int32_t idx, void* value) = 0;
  virtual void* GetInternalField(std::int32_t idx) = 0;
  virtual void SetObject(std::u16string_view name, Iv8ObjectPtr value) = 0;
  virtual std::u16string GetStr(std::u16string_view name) = 0;
  virtual std::int32_t GetInt32(std::u16string_view name) = 0;
  virtual std::uint32_t GetUInt32(std::u16string_view name) = 0;
  virtual std::int64_t GetInt64(std::u16string_view name) = 0;
  virtual double GetFloat(std::u16string_view name) = 0;
  virtual Iv8ObjectPtr GetObject(std::u16string_view name) = 0;

 protected:
  ~Iv8Object() = default;  // objects go through Release, never through delete on the interface
};

// --- The classes ------------------------------------------------------------------------------------------------

// Copies the units of a string handle into text; zero units stay. The handle is not released here.
void V8StringToText(V8String handle, std::u16string& text);

class Tv8ObjectTemplate;

class Tv8Engine {
 public:
  // A new isolate with one context, not entered, whose runs have the time limit that the environment sets
  // now (ScriptTimeLimitSeconds). v8_init must have run before.
  Tv8Engine();
  // Destroys the context, then the isolate, without leaving them first.
  virtual ~Tv8Engine();
  Tv8Engine(const Tv8Engine&) = delete;
  Tv8Engine& operator=(const Tv8Engine&) = delete;

  void enter();
  void leave();
  Iv8ObjectPtr GlobalObject();
  // The program's completion value as text; empty when the library gives none. Throws std::bad_alloc when
  // the engine ran out of memory, and EScriptTimeout when the program ran longer than the time limit (the
  // engine stays usable).
  std::u16string eval(std::u16string_view code);
  // Runs code whose completion value is a function and calls it with `argument` as a string value: the text
  // is data, never compiled. The call's result as text; otherwise as eval.
  std::u16string EvalCall(std::u16string_view code, std::u16string_view argument);
  // The same with a text of the host's bytes, each byte the character whose UTF-8 form `forms` gives it: the
  // bytes go into the engine's encoding in one pass, without a UTF-16 copy.
  std::u16string EvalCallBytes(std::u16string_view code, std::string_view bytes, const TByteForms& forms);
  // The same call, keeping what the function returns: a reference to it when it is an object, else empty.
  // Throws as eval does.
  Iv8ObjectPtr EvalCallBytesAsObject(std::u16string_view code, std::string_view bytes, const TByteForms& forms);
  // Runs code whose completion value is a function and calls it with the object `argument` (one of this
  // engine's); the call's result as text, otherwise as eval.
  std::u16string EvalCallObject(std::u16string_view code, Iv8Object& argument);
  // Why the last run gave no result when its program failed: what it threw, as text ("SyntaxError: invalid
  // json (at offset 1)"). Empty after a run that gave a result, and when the engine cannot tell.
  std::u16string LastRunError() const;
  // The limit on each run, in seconds; 0 for none.
  std::int32_t TimeLimitSeconds() const { return FTimeLimitSeconds; }
  // Bytes the engine's heap holds now, whatever its values (ondrix_heap_bytes).
  std::size_t HeapBytes() const noexcept;
  // Of those, the large blocks kept in reserve for the next texts (ondrix_heap_spare_bytes), and giving them
  // back (ondrix_release_heap_spare).
  std::size_t HeapSpareBytes() const noexcept;
  void ReleaseHeapSpare() noexcept;
  bool RegisterNativeFunction(std::string_view name, V8FunctionCallback func, void* data);
  // A template (one internal field) whose methods are the class's own instance procedures and functions, each
  // served by RttiMethodCallback. Its instances carry the native object, as a runtime::TObject*, in field 0.
  std::unique_ptr<Tv8ObjectTemplate> RegisterRttiClass(const runtime::TClassInfo& _ClassType);

 private:
  // The library's result as text, or the failure it stands for.
  std::u16string TakeResult(V8String result) const;
  // Throws the failure that a null result stands for, if it stands for one.
  void ThrowIfRunFailed() const;

  V8Isolate FIsolate = nullptr;
  V8Context FContext = nullptr;
  std::int32_t FTimeLimitSeconds = 0;
};

class Tv8Object final : public Iv8Object {
 public:
  explicit Tv8Object(V8Object _obj);
  virtual ~Tv8Object();
  Tv8Object(const Tv8Object&) = delete;
  Tv8Object& operator=(const Tv8Object&) = delete;

  std::int32_t QueryInterface(const TGUID& iid, void** obj) override;
  std::int32_t AddRef() override;
  std::int32_t Release() override;

  V8Object GetInternalObject() override;
  std::int32_t GetInternalFieldCount() override;
  void SetInternalField(std::int32_t idx, void* value) override;
  void* GetInternalField(std::int32_t idx) override;
  void SetObject(std::u16string_view name, Iv8ObjectPtr value) override;
  std::u16string GetStr(std::u16string_view name) override;
  std::int32_t GetInt32(std::u16string_view name) override;
  std::uint32_t GetUInt32(std::u16string_view name) override;
  std::int64_t GetInt64(std::u16string_view name) override;
  double GetFloat(std::u16string_view name) override;
  // Always empty: the library has no reader of object-valued properties.
  Iv8ObjectPtr GetObject(std::u16string_view name) override;

 private:
  std::atomic<std::int32_t> FRefCount{0};
  V8Object FInternalObject = nullptr;
};

class Tv8Base {
 public:
  Tv8Base() = default;
  virtual ~Tv8Base() = default;
  Tv8Base(const Tv8Base&) = delete;
  Tv8Base& operator=(const Tv8Base&) = delete;

  void* GetInternalDataPointer() const { return FInternalDataPointer; }

 protected:
  void* FInternalDataPointer = nullptr;  // the library handle that the object owns
};

// Makes script objects; they keep their methods and fields after the template goes. Needs an entered engine.
class Tv8ObjectTemplate : public Tv8Base {
 public:
  explicit Tv8ObjectTemplate(std::int32_t InternalFieldCount);
  ~Tv8ObjectTemplate() override;

  bool AddMethod(std::string_view name, V8FunctionCallback func, void* data);
  // An object whose internal field 0 holds FirstInternalField; empty when the library makes none.
  Iv8ObjectPtr CreateInstance(void* FirstInternalField);
};

// Serves every method RegisterRttiClass publishes: finds the method by the entry address registered with it in
// the receiver's actual class, converts the script arguments, calls it and hands back its result. Failures
// become script errors; nothing unwinds into the engine.
void ONDRIX_CALL RttiMethodCallback(V8FunctionCallbackInfo info);

// --- Reading a native call ---------------------------------------------------------------------------------------

// One argument of a running call. Numbers the library cannot read come back as 0.
struct Tv8CallbackArg {
  V8FunctionCallbackInfo FInfo;
  std::int32_t FIndex;

  std::int32_t AsInt32() const;
  std::int64_t AsInt64() const;
  double AsFloat() const;
  std::u16string AsStr() const;
};

// The information of a running call; valid only while its callback runs.
struct Tv8CallbackInfo {
  V8FunctionCallbackInfo FInfo;

  explicit Tv8CallbackInfo(V8FunctionCallbackInfo info) : FInfo(info) {}

  std::int32_t ArgCount() const;
  // The receiver, or an empty reference when it is not an object.
  Iv8ObjectPtr This() const;
  // The receiver's internal field, or null when there is no receiver.
  void* GetThisInternalField(std::int32_t index) const;
  Tv8CallbackArg Arg(std::int32_t index) const { return Tv8CallbackArg{FInfo, index}; }
};
