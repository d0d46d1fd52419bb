// Unit Unit1: the parameter dialog of jx_stringfy.
#pragma once

#include "platform/forms.h"
#include "plugin/host_api.h"

class Tmbox2 : public platform::Form {
 public:
  Tmbox2();

  platform::Label& Label3;
  platform::Label& Label1;
  platform::Label& Label2;
  platform::Edit& Edit1;
  platform::Edit& Edit2;
  platform::Button& Button1;
};

// The dialog of the edit call in progress; null between calls.
extern Tmbox2* mbox2;

// Slots 0 and 1 of jx_stringfy: text, result variable. True when the author pressed OK.
bool EditStringify(HostTextSlot* text, HostTextSlot* resultVariable);
