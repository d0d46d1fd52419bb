// What the three parameter dialogs share: the round trip of the action's parameter texts through the
// dialog's edit boxes.
#pragma once

#include <initializer_list>

#include "platform/forms.h"
#include "plugin/host_api.h"

struct SlotAndBox {
  HostTextSlot* slot;
  platform::Edit& box;
};

// Puts each slot's text into its box, in the order given, and shows the dialog modally. Confirmed with the
// modal result 1, every slot is rewritten from its box in the same order, also when nothing changed, and the
// result is true; closed in any other way, no slot is touched and the result is false.
bool EditParametersIn(platform::Form& dialog, std::initializer_list<SlotAndBox> slots);

// Points a unit's global dialog reference at the dialog for the length of an edit call.
template <typename TDialog>
class UnitReference {
 public:
  UnitReference(TDialog*& reference, TDialog* dialog) : reference_(reference) { reference_ = dialog; }
  ~UnitReference() { reference_ = nullptr; }
  UnitReference(const UnitReference&) = delete;
  UnitReference& operator=(const UnitReference&) = delete;

 private:
  TDialog*& reference_;
};
