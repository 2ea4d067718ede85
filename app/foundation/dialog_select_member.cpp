#include "app/foundation/dialog_select_member.h"

#include "app/foundation/main_window_services.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"

namespace ks {

void TDialogSelectMember::Created() {
  FSettingUpForm = true;
  FillList();
  SetActiveControl(cxTextEditSearch);
  FSettingUpForm = false;
}

void TDialogSelectMember::SetSearchText(const std::string& aText) {
  cxTextEditSearch->SetText(aText);
  FSearchString = UpperCase(aText);
  FillList();
}

void TDialogSelectMember::FillList() {
  // The typed text is a parameter: "%" and "_" stay wildcards, and nothing
  // typed reaches the statement.
  Query1->DisableControls();
  Query1->Close();
  Query1->SetSQL(
      "select Person_ID, Filing_Name, Member_Type, Status from Person where Upper(Filing_Name) like :vSearch "
      "order by Filing_Name");
  Query1->ParamByName("vSearch")->SetAsString("%" + FSearchString + "%");
  Query1->Open();
  Query1->EnableControls();
}

void TDialogSelectMember::cxTextEditSearchKeyUp(TPersistent*, TKey&, TShiftState) {
  FSearchString = UpperCase(cxTextEditSearch->Text());
  FillList();
}

void TDialogSelectMember::ChooseFocusedMember() {
  if (!Query1->Active() || (Query1->Eof() && Query1->Bof())) return;
  if (IMainWindowServices* main = MainWindowServices()) {
    main->SetFindDialogRecordID(Query1->FieldByName("Person_ID")->AsInteger());
  }
}

void TDialogSelectMember::btnOKClick(TPersistent*) { ChooseFocusedMember(); }

void TDialogSelectMember::cxGrid1DBTableView1DblClick(TPersistent*) {
  ChooseFocusedMember();
  SetModalResult(mrOk);
}

}  // namespace ks
