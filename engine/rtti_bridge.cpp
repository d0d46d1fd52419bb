// Publishing a native class's methods to scripts. One callback serves them all; the data registered with each
// method is its entry address, which identifies it again in the receiver's actual class at call time.
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "engine/engine_library.h"
#include "engine/v8.h"
#include "platform/ansi_codepage.h"

namespace {

using runtime::TypeKind;

bool IsInstanceMethod(runtime::MethodKind kind) {
  return kind == runtime::MethodKind::Procedure || kind == runtime::MethodKind::Function;
}

bool IsTextKind(TypeKind kind) {
  return kind == TypeKind::ShortString || kind == TypeKind::AnsiString || kind == TypeKind::WideString ||
         kind == TypeKind::UnicodeString || kind == TypeKind::Variant;
}

void Throw(std::int32_t kind, const std::u16string& message) {
  EngineLibrary().v8_throw_exception(kind, message.c_str());
}

// Reads script argument i for a parameter of the given kind; false for a kind scripts cannot pass.
bool ReadArgument(const Tv8CallbackInfo& call, std::int32_t i, TypeKind kind, std::vector<runtime::TValue>& boxes) {
  const Tv8CallbackArg arg = call.Arg(i);
  if (kind == TypeKind::Integer) {
    boxes.emplace_back(arg.AsInt32());
  } else if (kind == TypeKind::Float) {
    boxes.emplace_back(arg.AsFloat());
  } else if (kind == TypeKind::Int64) {
    boxes.emplace_back(arg.AsInt64());
  } else if (IsTextKind(kind)) {
    boxes.emplace_back(arg.AsStr());
  } else {
    return false;
  }
  return true;
}

void HandBack(V8FunctionCallbackInfo info, TypeKind kind, const runtime::TValue& result) {
  if (kind == TypeKind::Integer) {
    EngineLibrary().v8_FunctionCallbackInfo_return_int32(info, result.AsInt32());
  } else if (kind == TypeKind::Float) {
    EngineLibrary().v8_FunctionCallbackInfo_return_float(info, result.AsFloat());
  } else if (kind == TypeKind::Int64) {
    EngineLibrary().v8_FunctionCallbackInfo_return_float(info, static_cast<double>(result.AsInt64()));
  } else if (IsTextKind(kind)) {
    EngineLibrary().v8_FunctionCallbackInfo_return_string(info, result.AsText().c_str());
  }
  // Results of other kinds (booleans, characters, enumerations, objects, records) have no script form here.
}

void CallMethod(V8FunctionCallbackInfo info) {
  const Tv8CallbackInfo call(info);
  auto* native = static_cast<runtime::TObject*>(call.GetThisInternalField(0));
  if (native == nullptr) {
    Throw(V8_TYPE_ERROR, u"the method was called on an object that carries no native object");
    return;
  }
  const runtime::TMethodInfo* method =
      native->ClassInfo().FindByEntry(EngineLibrary().v8_FunctionCallbackInfo_data(info));
  if (method == nullptr) {
    Throw(V8_REFERENCE_ERROR, u"method not found!");
    return;
  }
  const auto count = static_cast<std::int32_t>(method->parameters.size());
  if (count > call.ArgCount()) {
    Throw(V8_TYPE_ERROR, u"no enough parameters!");
    return;
  }
  std::vector<runtime::TValue> boxes;
  boxes.reserve(method->parameters.size());
  for (std::int32_t i = 0; i < count; ++i) {
    if (!ReadArgument(call, i, method->parameters[static_cast<std::size_t>(i)], boxes)) {
      Throw(V8_TYPE_ERROR, u"parameter type dismatch!");
      return;
    }
  }
  const runtime::TValue result = runtime::Invoke(*method, native, boxes);
  if (method->result) HandBack(info, *method->result, result);
}

}  // namespace

std::unique_ptr<Tv8ObjectTemplate> Tv8Engine::RegisterRttiClass(const runtime::TClassInfo& _ClassType) {
  auto objectTemplate = std::make_unique<Tv8ObjectTemplate>(1);
  for (const runtime::TMethodInfo& method : _ClassType.DeclaredMethods()) {
    if (!IsInstanceMethod(method.kind)) continue;
    objectTemplate->AddMethod(platform::NarrowAnsi(method.name), &RttiMethodCallback,
                              const_cast<void*>(method.EntryAddress()));
  }
  return objectTemplate;
}

void ONDRIX_CALL RttiMethodCallback(V8FunctionCallbackInfo info) {
  // The engine is not C++: whatever the method throws becomes a script error carrying its message.
  try {
    CallMethod(info);
  } catch (const std::bad_alloc&) {
    Throw(V8_ERROR, u"out of memory in a native method");
  } catch (const std::exception& error) {
    Throw(V8_ERROR, platform::WidenAnsi(error.what()));
  } catch (...) {
    Throw(V8_ERROR, u"a native method failed");
  }
}
