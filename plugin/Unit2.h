// Unit Unit2: the parameter dialog of jx_parsobj.
#pragma once

#include "platform/forms.h"
#include "plugin/host_api.h"

class TForm2 : public platform::Form {
 public:
  TForm2();

  platform::Label& Label4;
  platform::Label& Label2;
  platform::Label& Label1;
  platform::Label& Label3;
  platform::Edit& Edit1;
  platform::Button& Button1;
  platform::Edit& Edit3;
  platform::Edit& Edit2;
};

// The dialog of the edit call in progress; null between calls.
extern TForm2* Form2;

// Slots 0 to 2 of jx_parsobj: JSON text, field name, result variable. True when the author pressed OK.
bool EditParseObject(HostTextSlot* jsonText, HostTextSlot* fieldName, HostTextSlot* resultVariable);
