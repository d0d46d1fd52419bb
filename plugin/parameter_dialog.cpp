/*
 * Fills each box from its slot, shows the dialog modally, and copies the boxes back only on OK.
 */
#include "plugin/parameter_dialog.h"

#include "plugin/host_text.h"

bool EditParametersIn(platform::Form& dialog, std::initializer_list<SlotAndBox> slots) {
  for (const SlotAndBox& pair : slots) pair.box.SetText(ReadHostText(pair.slot));
  if (dialog.ShowModal() != platform::kModalOk) return false;
  for (const SlotAndBox& pair : slots) AssignHostText(pair.slot, pair.box.GetText());
  return true;
}
