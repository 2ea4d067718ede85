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
  // The same four names as the main window's search, so every member it
  // found can be chosen here.
  Query1->SetSQL(
      "select Person_ID, Filing_Name, Member_Type, Status from Person where Upper(Filing_Name) like :vFiling "
      "or Upper(First_Name) like :vFirst or Upper(Preferred_Name) like :vPreferred or Upper(Nickname) like :vNick "
      "order by Filing_Name");
  const std::string pattern = "%" + FSearchString + "%";
  for (const char* name : {"vFiling", "vFirst", "vPreferred", "vNick"}) Query1->ParamByName(name)->SetAsString(pattern);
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
