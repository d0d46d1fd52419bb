/*
 * Wraps the engine library's handles in owning C++ objects. Tv8Engine holds one isolate and its
 * context, Tv8Object holds one object handle under a reference count, Tv8ObjectTemplate holds one
 * template handle, and the callback structs read a running native call. Every library call goes
 * through the EngineLibrary() table. Code to run is passed as a zero-terminated copy. Each
 * returned string handle is copied into text and released at once by TakeString, and a null result
 * is first checked by ThrowIfRunFailed, which turns running out of memory or time into exceptions.
 * In this file object handles become Tv8Object only through Wrapped.
 */
#include "engine/v8.h"

#include <cstring>
#include <new>

#include "engine/engine_library.h"
#include "runtime/checked_size.h"

namespace {

// A zero-terminated copy for the library; an empty text goes as an empty string, never as null.
std::u16string Terminated(std::u16string_view text) { return std::u16string(text); }

// Copies and releases a string handle; null reads as empty text. The handle goes also when the copy finds no
// memory.
std::u16string TakeString(V8String handle) {
  // The guard's destructor runs on every exit, a throw from the copy included, so the handle is
  // destroyed exactly once. It also runs for a null handle.
  struct Release {
    V8String handle;
    ~Release() { EngineLibrary().v8_destroy_string(handle); }
  } release{handle};
  std::u16string text;
  if (handle != nullptr) V8StringToText(handle, text);
  return text;
}

// Gives a handle its wrapper. When the wrapper cannot be made the handle goes back to the library at once: an
// object handle pins its script object (a parsed document, say) for the engine's life, and memory running out
// is exactly when that must not happen.
Iv8ObjectPtr Wrapped(V8Object handle) {
  Tv8Object* wrapper = nullptr;
  try {
    wrapper = new Tv8Object(handle);
  } catch (...) {
    EngineLibrary().v8_destroy_object(handle);
    throw;
  }
  // The TInterfacePtr constructor adds the first reference to a count that starts at 0, so the
  // wrapper lives exactly as long as some reference to it does.
  return Iv8ObjectPtr(wrapper);
}

}  // namespace

void V8StringToText(V8String handle, std::u16string& text) {
  int32_t n = 0;
  const V8Char* p = EngineLibrary().v8_strinfo(handle, &n);
  // The length is tested before it is cast to size_t, so a negative count gives empty text rather
  // than a huge size.
  if (p == nullptr || n <= 0) {
    text.clear();
    return;
  }
  // Exactly n units are copied and no terminator is sought, so zero units inside the text are kept
  // like any others.
  text.resize(static_cast<std::size_t>(n));
  std::memcpy(text.data(), p, static_cast<std::size_t>(n) * sizeof(char16_t));
}

// --- Tv8Engine ---------------------------------------------------------------------------------------------------

Tv8Engine::Tv8Engine() : FTimeLimitSeconds(ScriptTimeLimitSeconds()) {
  // The time limit is set in milliseconds before any run, so a limit of 5 seconds becomes 5000.
  // The isolate is entered only while the context is made and is then left, so callers must call
  // enter() before running code.
  FIsolate = EngineLibrary().v8_new_isolate();
  EngineLibrary().ondrix_set_time_limit(FIsolate, FTimeLimitSeconds * 1000);
  EngineLibrary().v8_enter_isolate(FIsolate);
  FContext = EngineLibrary().v8_new_context(FIsolate);
  EngineLibrary().v8_leave_isolate(FIsolate);
}

std::size_t Tv8Engine::HeapBytes() const noexcept {
  const std::int64_t bytes = EngineLibrary().ondrix_heap_bytes(FIsolate);
  // A negative answer from the library reads as 0 instead of wrapping to a huge size_t.
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

std::size_t Tv8Engine::HeapSpareBytes() const noexcept {
  const std::int64_t bytes = EngineLibrary().ondrix_heap_spare_bytes(FIsolate);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

void Tv8Engine::ReleaseHeapSpare() noexcept { EngineLibrary().ondrix_release_heap_spare(FIsolate); }

Tv8Engine::~Tv8Engine() {
  // The context, made from the isolate, is destroyed before the isolate.
  EngineLibrary().v8_destroy_context(FContext);
  EngineLibrary().v8_destroy_isolate(FIsolate);
}

void Tv8Engine::enter() {
  // The isolate is entered before its context, and leave() undoes the two in reverse order, so
  // each enter() needs a matching leave().
  EngineLibrary().v8_enter_isolate(FIsolate);
  EngineLibrary().v8_enter_context(FContext);
}

void Tv8Engine::leave() {
  EngineLibrary().v8_leave_context(FContext);
  EngineLibrary().v8_leave_isolate(FIsolate);
}

Iv8ObjectPtr Tv8Engine::GlobalObject() {
  return Wrapped(EngineLibrary().v8_global_object(FContext));
}

std::u16string Tv8Engine::eval(std::u16string_view code) {
  // The library reads a zero-terminated source, so the view is copied, and the copy lives until
  // the call returns.
  const std::u16string source = Terminated(code);
  return TakeResult(EngineLibrary().v8_eval_asstr(FIsolate, FContext, source.c_str()));
}

std::u16string Tv8Engine::EvalCall(std::u16string_view code, std::u16string_view argument) {
  const std::u16string source = Terminated(code);
  // The argument goes with an explicit length and no terminator, so zero units inside it reach the
  // script. Its size is narrowed to the library's int32 through CheckedInt32Size.
  return TakeResult(EngineLibrary().ondrix_eval_call_asstr(FIsolate, FContext, source.c_str(), argument.data(),
                                                           runtime::CheckedInt32Size(argument.size())));
}

std::u16string Tv8Engine::EvalCallBytes(std::u16string_view code, std::string_view bytes, const TByteForms& forms) {
  const std::u16string source = Terminated(code);
  const std::int32_t length = runtime::CheckedInt32Size(bytes.size());
  return TakeResult(EngineLibrary().ondrix_eval_call_bytes_asstr(FIsolate, FContext, source.c_str(), bytes.data(),
                                                                 length, forms.data()));
}

Iv8ObjectPtr Tv8Engine::EvalCallBytesAsObject(std::u16string_view code, std::string_view bytes,
                                              const TByteForms& forms) {
  const std::u16string source = Terminated(code);
  const std::int32_t length = runtime::CheckedInt32Size(bytes.size());
  V8Object kept = EngineLibrary().ondrix_eval_call_bytes_asobject(FIsolate, FContext, source.c_str(), bytes.data(),
                                                                  length, forms.data());
  // A null handle can mean a failed run or a function that returned no object. ThrowIfRunFailed
  // throws only for memory or timeout, so any other null becomes an empty reference.
  if (kept == nullptr) {
    ThrowIfRunFailed();
    return nullptr;
  }
  return Wrapped(kept);
}

std::u16string Tv8Engine::EvalCallObject(std::u16string_view code, Iv8Object& argument) {
  const std::u16string source = Terminated(code);
  return TakeResult(EngineLibrary().ondrix_eval_call_object_asstr(FIsolate, FContext, source.c_str(),
                                                                  argument.GetInternalObject()));
}

std::u16string Tv8Engine::TakeResult(V8String result) const {
  // Only a null result is checked. A script error that the library reports as null without memory
  // or time running out comes back as empty text, and LastRunError tells why.
  if (result == nullptr) ThrowIfRunFailed();
  return TakeString(result);
}

void Tv8Engine::ThrowIfRunFailed() const {
  // Memory running out in the engine is not the program failing: it leaves as it would in our own copies.
  if (EngineLibrary().ondrix_eval_out_of_memory() != 0) throw std::bad_alloc();
  // Neither is a program stopped for its time: the caller must not take its empty text for a result.
  if (EngineLibrary().ondrix_eval_timed_out() != 0) throw EScriptTimeout(FTimeLimitSeconds);
}

// The error handle is taken like any result: it is copied, released, and read as empty when null.
std::u16string Tv8Engine::LastRunError() const { return TakeString(EngineLibrary().ondrix_eval_error()); }

bool Tv8Engine::RegisterNativeFunction(std::string_view name, V8FunctionCallback func, void* data) {
  const std::string terminated(name);
  return EngineLibrary().v8_register_native_function(FIsolate, FContext, terminated.c_str(), func, data) != 0;
}

// --- Tv8Object ---------------------------------------------------------------------------------------------------

Tv8Object::Tv8Object(V8Object _obj) : FInternalObject(_obj) {}

// The one release of the handle this wrapper received. It runs when the last reference goes,
// through Release.
Tv8Object::~Tv8Object() { EngineLibrary().v8_destroy_object(FInternalObject); }

std::int32_t Tv8Object::QueryInterface(const TGUID& iid, void** obj) {
  // A null out-pointer is refused before anything is written. A known identity adds a reference
  // that the caller must Release, and an unknown one writes null.
  if (obj == nullptr) return kNoInterface;
  if (iid == IID_Iv8Object || iid == IID_IInterface) {
    AddRef();
    *obj = static_cast<Iv8Object*>(this);
    return kInterfaceOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

std::int32_t Tv8Object::AddRef() { return ++FRefCount; }

std::int32_t Tv8Object::Release() {
  // The count is read into a local first because the object, and with it FRefCount, may be gone
  // after delete this.
  const std::int32_t left = --FRefCount;
  if (left == 0) delete this;
  return left;
}

V8Object Tv8Object::GetInternalObject() { return FInternalObject; }

std::int32_t Tv8Object::GetInternalFieldCount() {
  return EngineLibrary().v8_object_internal_field_count(FInternalObject);
}

void Tv8Object::SetInternalField(std::int32_t idx, void* value) {
  EngineLibrary().v8_object_set_internal_field(FInternalObject, idx, value);
}

void* Tv8Object::GetInternalField(std::int32_t idx) {
  return EngineLibrary().v8_object_get_internal_field(FInternalObject, idx);
}

void Tv8Object::SetObject(std::u16string_view name, Iv8ObjectPtr value) {
  // `value` holds its reference for the whole call; any implementation of the interface will do.
  if (!value) return;
  const std::u16string key = Terminated(name);
  EngineLibrary().v8_set_object(nullptr, nullptr, key.c_str(), FInternalObject, value->GetInternalObject());
}

std::u16string Tv8Object::GetStr(std::u16string_view name) {
  const std::u16string key = Terminated(name);
  return TakeString(EngineLibrary().v8_object_get_string_field(FInternalObject, key.c_str()));
}

std::int32_t Tv8Object::GetInt32(std::u16string_view name) {
  const std::u16string key = Terminated(name);
  return EngineLibrary().v8_object_get_int32_field(FInternalObject, key.c_str(), 0);
}

std::uint32_t Tv8Object::GetUInt32(std::u16string_view name) {
  const std::u16string key = Terminated(name);
  return EngineLibrary().v8_object_get_uint32_field(FInternalObject, key.c_str(), 0);
}

std::int64_t Tv8Object::GetInt64(std::u16string_view name) {
  const std::u16string key = Terminated(name);
  std::int64_t value = 0;  // what comes back when the library writes nothing
  EngineLibrary().v8_object_get_int64_field(FInternalObject, key.c_str(), &value);
  return value;
}

double Tv8Object::GetFloat(std::u16string_view name) {
  const std::u16string key = Terminated(name);
  double value = 0;
  EngineLibrary().v8_object_get_float_field(FInternalObject, key.c_str(), &value);
  return value;
}

Iv8ObjectPtr Tv8Object::GetObject(std::u16string_view) { return nullptr; }

// --- Tv8ObjectTemplate -------------------------------------------------------------------------------------------

Tv8ObjectTemplate::Tv8ObjectTemplate(std::int32_t InternalFieldCount) {
  // The handle is kept as the library returns it; AddMethod and CreateInstance pass it on
  // unchecked.
  FInternalDataPointer = EngineLibrary().v8_new_object_template(nullptr, InternalFieldCount);
}

Tv8ObjectTemplate::~Tv8ObjectTemplate() { EngineLibrary().v8_destroy_object_template(FInternalDataPointer); }

bool Tv8ObjectTemplate::AddMethod(std::string_view name, V8FunctionCallback func, void* data) {
  const std::string terminated(name);
  return EngineLibrary().v8_object_template_add_method(nullptr, nullptr, FInternalDataPointer, terminated.c_str(), func,
                                                       data) != 0;
}

Iv8ObjectPtr Tv8ObjectTemplate::CreateInstance(void* FirstInternalField) {
  V8Object handle = EngineLibrary().v8_new_object(nullptr, nullptr, FInternalDataPointer, FirstInternalField);
  // A null handle is answered with an empty reference rather than a wrapper around null.
  if (handle == nullptr) return nullptr;
  return Wrapped(handle);
}

// --- Tv8CallbackInfo and Tv8CallbackArg ----------------------------------------------------------------------

std::int32_t Tv8CallbackInfo::ArgCount() const { return EngineLibrary().v8_FunctionCallbackInfo_arg_count(FInfo); }

Iv8ObjectPtr Tv8CallbackInfo::This() const {
  V8Object handle = EngineLibrary().v8_FunctionCallbackInfo_this(FInfo);
  if (handle == nullptr) return nullptr;
  return Wrapped(handle);
}

void* Tv8CallbackInfo::GetThisInternalField(std::int32_t index) const {
  // Each This() call wraps a fresh handle in a new Tv8Object, which self releases when it goes out
  // of scope.
  const Iv8ObjectPtr self = This();
  return self ? self->GetInternalField(index) : nullptr;
}

std::int32_t Tv8CallbackArg::AsInt32() const {
  std::int32_t value = 0;
  // A zero answer means the argument could not be read as the type asked for. The value is reset
  // to 0 whatever the library may have written, so unreadable numbers always come back as 0.
  if (EngineLibrary().v8_FunctionCallbackInfo_arg_as_int32(FInfo, FIndex, &value) == 0) value = 0;
  return value;
}

std::int64_t Tv8CallbackArg::AsInt64() const {
  std::int64_t value = 0;
  if (EngineLibrary().v8_FunctionCallbackInfo_arg_as_int64(FInfo, FIndex, &value) == 0) value = 0;
  return value;
}

double Tv8CallbackArg::AsFloat() const {
  double value = 0;
  if (EngineLibrary().v8_FunctionCallbackInfo_arg_as_float(FInfo, FIndex, &value) == 0) value = 0;
  return value;
}

std::u16string Tv8CallbackArg::AsStr() const {
  // The string handle for the argument is copied and released at once; a null handle reads as
  // empty text.
  return TakeString(EngineLibrary().v8_FunctionCallbackInfo_arg_as_str(FInfo, FIndex));
}
