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
  const std::unique_ptr<TqjJSONbase> root = TqjJSON::ParseText(ReadHostText(json));
  const auto* object = dynamic_cast<const TqjJSONobject*>(root.get());
  if (object == nullptr) {
    platform::ShowMessageBox(kNotJsonMessage);
    return true;
  }
  const TqjJSONbase* value = object->OldGetField(ReadHostText(field));
  if (value == nullptr) return true;
  // Numbers become the general number text with the user's decimal separator, booleans "True"/"False",
  // strings their text; null, lists and objects have no scalar value and give an empty text.
  SetHostVariable(resultVariable, value->GetValue().ToText());
  return true;
}
