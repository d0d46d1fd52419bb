/*
 * Builds the parameter dialog of jx_stringfy, a fixed-size form with a credit label, two edits and
 * an OK button. EditStringify creates the form, points mbox2 at it while the edit call lasts, and
 * lets EditParametersIn pair slot 0 with Edit1 and slot 1 with Edit2.
 */
#include "plugin/Unit1.h"

#include <memory>

#include "plugin/parameter_dialog.h"
#include "plugin/plugin_texts.h"

Tmbox2* mbox2 = nullptr;

// Position and border are the toolkit's defaults: a sizeable window at its own Left and Top.
Tmbox2::Tmbox2()
    : platform::Form(u"Tmbox2", u"mbox2"),
      Label3(AddLabel(u"Label3", kAuthorCredit, {80, 24, 169, 13})),
      Label1(AddLabel(u"Label1", u"Please Enter your json content or variable", {48, 56, 202, 13})),
      Label2(AddLabel(u"Label2", u"Result Variable", {48, 104, 71, 13})),
      Edit1(AddEdit(u"Edit1", {48, 72, 249, 21}, 0)),
      Edit2(AddEdit(u"Edit2", {48, 120, 249, 21}, 1)),
      Button1(AddButton(u"Button1", u"OK", {120, 168, 89, 33}, 2, platform::kModalOk)) {
  Caption = u"mbox2";
  Left = 0;
  Top = 0;
  ClientWidth = 340;
  ClientHeight = 229;
  Font = {u"Tahoma", -11};
}

bool EditStringify(HostTextSlot* text, HostTextSlot* resultVariable) {
  auto dialog = std::make_unique<Tmbox2>();
  UnitReference<Tmbox2> reference(mbox2, dialog.get());
  return EditParametersIn(*dialog, {{text, dialog->Edit1}, {resultVariable, dialog->Edit2}});
}
