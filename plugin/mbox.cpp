/*
 * Shows the parameter dialog of jx_parse and carries its four parameter texts through it. The form
 * builds five labels, four edit boxes and an OK button carrying the modal OK result.
 * EditParseArray creates one dialog per call and hands it to EditParametersIn, which fills the
 * boxes and writes them back when OK closes the dialog. MBoxForm points at that dialog only while
 * the call runs.
 */
#include "plugin/mbox.h"

#include <memory>

#include "plugin/parameter_dialog.h"
#include "plugin/plugin_texts.h"

TMBoxForm* MBoxForm = nullptr;

TMBoxForm::TMBoxForm()
    : platform::Form(u"TMBoxForm", u"MBoxForm"),
      Label1(AddLabel(u"Label1", u"Please Enter your json content or variable", {56, 35, 196, 13})),
      Label2(AddLabel(u"Label2", u"Enter your field name", {56, 80, 99, 13})),
      Label3(AddLabel(u"Label3", kAuthorCredit, {90, 8, 189, 13})),
      Label4(AddLabel(u"Label4", u"Result Variable Name", {56, 165, 102, 13})),
      Label5(AddLabel(u"Label5", u"index", {56, 124, 25, 13})),
      Edit1(AddEdit(u"Edit1", {56, 53, 249, 21}, 0)),
      Edit2(AddEdit(u"Edit2", {56, 96, 249, 21}, 1)),
      Button1(AddButton(u"Button1", u"OK", {136, 226, 89, 33}, 2, platform::kModalOk)),
      Edit3(AddEdit(u"Edit3", {56, 178, 185, 21}, 3)),
      Edit4(AddEdit(u"Edit4", {56, 138, 49, 21}, 4)) {
  Caption = kAuthorCredit;
  Left = 231;
  Top = 123;
  ClientWidth = 364;
  ClientHeight = 275;
  BorderStyle = platform::FormBorderStyle::Dialog;
  Position = platform::FormPosition::ScreenCenter;
  Font = {u"MS Sans Serif", -11};
  Button1.OnClick = [this] { Button1Click(); };
}

void TMBoxForm::Button1Click() {}

bool EditParseArray(HostTextSlot* jsonText, HostTextSlot* field, HostTextSlot* index, HostTextSlot* resultVariable) {
  auto dialog = std::make_unique<TMBoxForm>();
  // Declared after the dialog, so it is destroyed first: MBoxForm is back to null before the
  // dialog is freed.
  UnitReference<TMBoxForm> reference(MBoxForm, dialog.get());
  // Boxes pair with slots by role, not by creation order: the index goes to Edit4 and the result
  // variable to Edit3.
  return EditParametersIn(*dialog, {{jsonText, dialog->Edit1},
                                    {field, dialog->Edit2},
                                    {index, dialog->Edit4},
                                    {resultVariable, dialog->Edit3}});
}
