#include "plugin/object_field_action.h"

#include <optional>

#include "json/uQjJSON.h"
#include "platform/message_box.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_text.h"
#include "plugin/kept_document.h"
#include "plugin/plugin_texts.h"
#include "runtime/floating_point_environment.h"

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
    root = document.emplace(json).Root();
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
  // A string goes out straight from the tree: the text is narrowed once, with no copy on the way.
  if (value->ValueClass() == TqjValueClass::String) {
    SetHostVariable(resultVariable, static_cast<const TqjJSONstring*>(value)->GetText());
  } else {
    SetHostVariable(resultVariable, scalarText);
  }
  return true;
}
