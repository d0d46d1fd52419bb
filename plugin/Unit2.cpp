#include "plugin/Unit2.h"

#include <memory>

#include "plugin/parameter_dialog.h"
#include "plugin/plugin_texts.h"

TForm2* Form2 = nullptr;

// Position and border are the toolkit's defaults: a sizeable window at its own Left and Top. Tab goes from
// the JSON text to OK before the result variable and the field name: authors who fill the dialog from the
// keyboard type the text and confirm, and that order is the one their fingers know.
TForm2::TForm2()
    : platform::Form(u"TForm2", u"Form2"),
      Label4(AddLabel(u"Label4", u"Result Variable Name", {56, 125, 101, 13})),
      Label2(AddLabel(u"Label2", u"Enter your field name", {56, 80, 103, 13})),
      Label1(AddLabel(u"Label1", u"Please Enter your json content or variable", {56, 35, 202, 13})),
      Label3(AddLabel(u"Label3", kAuthorCredit, {74, 8, 196, 13})),
      Edit1(AddEdit(u"Edit1", {56, 53, 249, 21}, 0)),
      Button1(AddButton(u"Button1", u"OK", {128, 178, 89, 33}, 1, platform::kModalOk)),
      Edit3(AddEdit(u"Edit3", {56, 140, 185, 21}, 2)),
      Edit2(AddEdit(u"Edit2", {56, 96, 249, 21}, 3)) {
  Caption = u"json object";
  Left = 0;
  Top = 0;
  ClientWidth = 339;
  ClientHeight = 228;
  Font = {u"Tahoma", -11};
}

bool EditParseObject(HostTextSlot* jsonText, HostTextSlot* fieldName, HostTextSlot* resultVariable) {
  auto dialog = std::make_unique<TForm2>();
  UnitReference<TForm2> reference(Form2, dialog.get());
  return EditParametersIn(*dialog, {{jsonText, dialog->Edit1}, {fieldName, dialog->Edit2}, {resultVariable, dialog->Edit3}});
}
