// Unit mbox: the parameter dialog of jx_parse.
#pragma once

#include "platform/forms.h"
#include "plugin/host_api.h"

class TMBoxForm : public platform::Form {
 public:
  TMBoxForm();

  platform::Label& Label1;
  platform::Label& Label2;
  platform::Label& Label3;
  platform::Label& Label4;
  platform::Label& Label5;
  platform::Edit& Edit1;
  platform::Edit& Edit2;
  platform::Button& Button1;
  platform::Edit& Edit3;
  platform::Edit& Edit4;

  // OK's click handler. The modal result does the work; the handler has nothing to add.
  void Button1Click();
};

// The dialog of the edit call in progress; null between calls.
extern TMBoxForm* MBoxForm;

// Slots 0 to 3 of jx_parse: JSON text, field, index, result variable. True when the author pressed OK.
bool EditParseArray(HostTextSlot* jsonText, HostTextSlot* field, HostTextSlot* index, HostTextSlot* resultVariable);
