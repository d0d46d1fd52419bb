#include "plugin/object_field_action.h"

#include "json/uQjJSON.h"
#include "platform/message_box.h"
#include "plugin/host_callbacks.h"
#include "plugin/host_text.h"
#include "plugin/plugin_texts.h"

bool ExecParseObject(const HostTextSlot* json, const HostTextSlot* field, const HostTextSlot* resultVariable) {
  if (HostTextIsEmpty(json)) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  const std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(KeptHostText(json).View());
  if (root == nullptr || root->ValueClass() != TqjValueClass::Object) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  const auto* object = static_cast<const TqjJSONobject*>(root.get());
  const TqjJSONbase* value = object->OldGetField(ReadHostText(field));
  if (value == nullptr) return true;
  // A string goes out straight from the tree: the text is narrowed once, with no copy on the way. Numbers
  // become the general number text with the user's decimal separator, booleans "True"/"False"; null, lists and
  // objects have no scalar value and give an empty text.
  if (value->ValueClass() == TqjValueClass::String) {
    SetHostVariable(resultVariable, static_cast<const TqjJSONstring*>(value)->GetText());
  } else {
    SetHostVariable(resultVariable, value->GetValue().ToText());
  }
  return true;
}
