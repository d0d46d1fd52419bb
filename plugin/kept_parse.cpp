#include "plugin/kept_parse.h"

#include <cstring>

#include "platform/byte_order_mark.h"
#include "plugin/host_text.h"

namespace {

bool IsIdentifierStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u'$';
}
bool IsIdentifierPart(char16_t c) { return IsIdentifierStart(c) || (c >= u'0' && c <= u'9'); }

bool IsPlainField(std::u16string_view field) {
  bool atStart = true;  // of an identifier
  for (const char16_t c : field) {
    if (atStart) {
      if (!IsIdentifierStart(c)) return false;
      atStart = false;
    } else if (c == u'.') {
      atStart = true;
    } else if (!IsIdentifierPart(c)) {
      return false;
    }
  }
  return !atStart;  // neither empty nor ending with a dot
}

bool IsPlainIndex(std::u16string_view index) {
  if (index.empty()) return false;
  if (index[0] >= u'0' && index[0] <= u'9') {
    for (const char16_t c : index) {
      if (c < u'0' || c > u'9') return false;
    }
    return true;
  }
  const char16_t quote = index[0];
  if ((quote != u'\'' && quote != u'"') || index.size() < 2 || index.back() != quote) return false;
  for (const char16_t c : index.substr(1, index.size() - 2)) {
    if (c == quote || c == u'\\' || c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029) return false;
  }
  return true;
}

bool g_oneConversion = true;
bool g_reuse = true;

}  // namespace

bool IsPlainMemberRead(std::u16string_view field, std::u16string_view index) {
  return IsPlainField(field) && IsPlainIndex(index);
}

void TKeptParse::Restart() noexcept {
  Drop();
  FKeeping = true;
}

void TKeptParse::StopKeeping() noexcept {
  Drop();
  FKeeping = false;
}

void TKeptParse::Drop() noexcept {
  FValue = nullptr;
  FText.Release();
}

std::size_t TKeptParse::HeldBytes() const noexcept { return FText.Shares(FShareable) ? 0 : FText.BlockBytes(); }

std::size_t TKeptParse::SpareBytes() const noexcept { return FText.Holds() ? 0 : HeldBytes(); }

void TKeptParse::ReleaseSpare() noexcept {
  if (!FText.Holds()) FText.Release();
}

std::u16string TKeptParse::Read(Tv8Engine& engine, TKeptBudget& budget, const char* hostText,
                                const TByteForms& forms, std::u16string_view field, std::u16string_view index) {
  try {
    bool keepAfter = true;
    if (!FValue || std::memcmp(forms.data(), FForms.data(), sizeof(TByteForms)) != 0 || !FText.Matches(hostText)) {
      // The value goes before the new parse, which then has the memory. The text's block stays for the new
      // text when it is small: a fresh block of a text's size costs its pages' faults on every call (in
      // Windows' heap, every block above half a megabyte is mapped afresh), and holding a small one through
      // the parse costs little.
      FValue = nullptr;
      if (FText.BlockBytes() <= kReusedTextBlockBytes) {
        FText.Clear();
      } else {
        FText.Release();
      }
      const std::string_view text(hostText, HostTextLength(hostText));
      budget.MakeRoomToKeep(*this, text.size());
      const std::size_t inUseBefore = budget.InUseBytes();
      // The value in a list, so that whatever JSON.parse gives (a number, say) is kept as an object.
      Iv8ObjectPtr value = engine.EvalCallBytesAsObject(u"(function(txt){return [JSON.parse(txt)];})",
                                                        platform::WithoutByteOrderMark(text), forms);
      if (!value) return {};  // not JSON: the full program gives no result either
      FValue = std::move(value);
      FForms = forms;
      // A text whose keeping would pass the bound alone, or whose copy finds no memory, still gets its answer;
      // it is only not kept.
      keepAfter = budget.FitsAlone(*this, inUseBefore, text.size()) && FText.Store(text, FShareable);
      if (keepAfter) budget.NoteKept(*this);
    }
    std::u16string read = u"(function(kept){var obj=kept[0];return obj.";
    read += field;
    read += u"[";
    read += index;
    read += u"];})";
    std::u16string result = engine.EvalCallObject(read, *FValue);
    if (!keepAfter) Drop();
    return result;
  } catch (...) {
    // A run stopped for its time, or memory running out: nothing is kept that such a run may have touched.
    Drop();
    throw;
  }
}

void SetEngineTextPathsForTesting(bool oneConversion, bool reuse) noexcept {
  g_oneConversion = oneConversion;
  g_reuse = reuse;
}

bool OneConversionEnabled() noexcept { return g_oneConversion; }
bool ReuseEnabled() noexcept { return g_reuse; }
