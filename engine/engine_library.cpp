#include "engine/engine_library.h"

#include <utility>

#include "platform/shared_library.h"
#include "runtime/utf8.h"

namespace {

std::u16string Unavailable(const platform::TSharedLibraryLoad& load, const std::u16string& fileName) {
  if (!load.refusedFile.empty()) {
    return u"the engine library " + load.refusedFile + u" could not be loaded: " + load.reason;
  }
  if (load.ownFolder.empty()) {
    return u"the engine library " + fileName + u" was not found where the system looks for libraries";
  }
  return u"the engine library " + fileName + u" was not found in " + load.ownFolder +
         u" nor where the system looks for libraries";
}

TEngineLibrary Bind() {
  const std::u16string fileName = platform::SharedLibraryFileName(u"ondrix");
  platform::TSharedLibraryLoad load = platform::LoadSharedLibraryBesideModule(fileName);
  if (!load.library.IsLoaded()) throw EEngineLibraryUnavailable(Unavailable(load, fileName));
  TEngineLibrary table;
  // A library without one of the functions is refused whole (and unloaded when `load` goes): a half-bound
  // table would fail in the middle of a run instead of before it.
#define QUILLET_ENGINE_LIBRARY_BIND(name)                                                                    \
  table.name = reinterpret_cast<decltype(table.name)>(load.library.Symbol(#name));                           \
  if (table.name == nullptr) {                                                                               \
    throw EEngineLibraryUnavailable(u"the engine library " + load.library.Path() + u" lacks the function " + \
                                    runtime::Utf8ToUtf16(#name));                                            \
  }
  QUILLET_ENGINE_LIBRARY_FUNCTIONS(QUILLET_ENGINE_LIBRARY_BIND)
#undef QUILLET_ENGINE_LIBRARY_BIND
  load.library.KeepForProcess();
  return table;
}

}  // namespace

EEngineLibraryUnavailable::EEngineLibraryUnavailable(std::u16string message)
    : std::runtime_error(runtime::Utf16ToUtf8(message)), message_(std::move(message)) {}

const TEngineLibrary& EngineLibrary() {
  // A static whose initialisation throws is initialised again on the next call: a failed look is retried.
  static const TEngineLibrary table = Bind();
  return table;
}
