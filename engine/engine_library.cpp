#include "engine/engine_library.h"

#include <utility>
#include <vector>

#include "platform/shared_library.h"
#include "unicode/utf8.h"

namespace {

// Names every place that was searched: "in A, B nor C", the system's own search last where there was one.
std::u16string Unavailable(const platform::TSharedLibraryLoad& load, const std::u16string& fileName) {
  if (!load.refusedFile.empty()) {
    return u"the engine library " + load.refusedFile + u" " + load.reason;
  }
  std::vector<std::u16string> places = load.searchedFolders;
  if (load.systemSearched) places.push_back(u"where the system looks for libraries");
  std::u16string where;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) where += i + 1 == places.size() ? u" nor " : u", ";
    if (i == 0 && !load.searchedFolders.empty()) where += u"in ";
    where += places[i];
  }
  return u"the engine library " + fileName + u" was not found " + where;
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
                                    unicode::Utf8ToUtf16(#name));                                            \
  }
  QUILLET_ENGINE_LIBRARY_FUNCTIONS(QUILLET_ENGINE_LIBRARY_BIND)
#undef QUILLET_ENGINE_LIBRARY_BIND
  load.library.KeepForProcess();
  return table;
}

}  // namespace

EEngineLibraryUnavailable::EEngineLibraryUnavailable(std::u16string message)
    : std::runtime_error(unicode::Utf16ToUtf8(message)), message_(std::move(message)) {}

const TEngineLibrary& EngineLibrary() {
  // A static whose initialisation throws is initialised again on the next call: a failed look is retried.
  static const TEngineLibrary table = Bind();
  return table;
}
