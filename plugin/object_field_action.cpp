#include "plugin/object_field_action.h"

#include <optional>
#include <string>
#include <string_view>

#include "json/uQjJSON.h"
#include "platform/message_box.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_text.h"
#include "plugin/kept_state.h"
#include "plugin/plugin_texts.h"
#include "runtime/floating_point_environment.h"

namespace {

// A string goes out straight from the form the tree holds it in: ASCII, which every ANSI code page keeps as it
// is, as its bytes; anything else through the code page's narrowing, once.
void SetStringVariable(const HostTextSlot* resultVariable, const TqjText& text) {
  if (text.IsAscii()) {
    const TqjText::NarrowUnits units = text.NarrowView();
    SetHostVariableBytes(resultVariable, std::string_view(reinterpret_cast<const char*>(units.data()), units.size()));
    return;
  }
  std::u16string widened;
  SetHostVariable(resultVariable, text.Utf16View(widened));
}

}  // namespace

bool ExecParseObject(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(json)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  std::optional<ReadDocument> document;  // outlives the block: a tree too long to keep goes with it
  const TqjJSONbase* root = nullptr;
  const TqjJSONbase* value = nullptr;
  std::u16string scalarText;
  {
    // Reading numbers and writing their text give the same digits in every host, whatever it has set the
    // floating-point units to; the host's own setting is back before the host is called.
    [[maybe_unused]] const runtime::StandardFloatingPoint standard;
    TKeptState& kept = Kept();
    root = document.emplace(json, kept.document, kept.Budget()).Root();
    if (root != nullptr && root->ValueClass() == TqjValueClass::Object) {
      value = static_cast<const TqjJSONobject*>(root)->OldGetField(ReadHostText(field));
      // Numbers become the general number text with the user's decimal separator, booleans "True"/"False";
      // null, lists and objects have no scalar value and give an empty text.
      if (value != nullptr && value->ValueClass() != TqjValueClass::String) scalarText = value->GetValue().ToText();
    }
  }
  if (root == nullptr || root->ValueClass() != TqjValueClass::Object) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  if (value == nullptr) return true;
  if (value->ValueClass() == TqjValueClass::String) {
    SetStringVariable(resultVariable, static_cast<const TqjJSONstring*>(value)->GetText());
  } else {
    SetHostVariable(resultVariable, scalarText);
  }
  return true;
}
