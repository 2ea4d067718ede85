/*
 * Each Run function makes its dialog, fills its public fields, shows it modally and turns the
 * modal result into true or false. The unlock dialog writes its texts in FormShow and keeps its
 * unlock button in step with the tick box. The household dialog runs a query built from the chosen
 * status filter, leaving out the household the member is in. Its accept path goes through Choose,
 * which puts the ID into the main window before the dialog closes, so the ID travels there and not
 * through the return value. RegisterMemberDialogs makes both classes known to the form manager by
 * name.
 */
#include "app/members/member_window_dialogs.h"

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "platform/ui/application.h"

namespace ks {

// ---- unlock ------------------------------------------------------------------

void TFormUnlockMemberDlg::FormShow(TPersistent*) {
  lblMemberName->SetCaption(FMemberName);
  lblInformation->SetCaption(
      IsPrimaryDatabase()
          ? "Since you have the Primary Database... if you unlock this record and take ownership of it, your version "
            "of the record will NOT be overwritten when the " +
                GetSecondaryDbName(FCheckout_Key) + " secondary database is checked back in."
          : "Since you have a Secondary Database, if you unlock this record and take ownership of it, your version of "
            "the record will overwrite the copy in the Primary database when this Secondary database is checked back "
            "in.");
}

void TFormUnlockMemberDlg::cbSureClick(TPersistent*) { btnUnlock->SetEnabled(cbSure->Checked()); }

bool RunUnlockMemberDialog(const std::string& aMemberName, int32_t aCheckout_Key) {
  auto* dialog = MakeForm<TFormUnlockMemberDlg>(Application);
  // Both fields have to be set before the modal call, because FormShow builds the captions from
  // them.
  dialog->FMemberName = aMemberName;
  dialog->FCheckout_Key = aCheckout_Key;
  return ShowModalAndFree(dialog) == mrOk;
}

// ---- select a household ---------------------------------------------------------

std::string SelectHouseholdSql(int aChoice) {
  // Status stays blank for a choice other than 0 or 1, so 2 adds no status condition. With 1 the
  // text gains " and (Status in ('Active','Inactive'))" ahead of the ordering.
  std::string status;
  if (aChoice == 0) status = " and (Status = 'Active')";
  if (aChoice == 1) status = " and (Status in ('Active','Inactive'))";
  return "select Household_ID, Filing_Name, Parent_Name, Address_Line1, City, State, Postal_Code, Status from "
         "Household where (Household_ID > -1) and (Household_ID <> :vCurrent_Household_ID)" +
         status + " Order by Filing_Name";
}

void TFormSelectHouseholdDlg::FormShow(TPersistent*) {
  SetCaption("Select a Household for " + FMemberName);
  // On showing, the choice is read from the radio buttons; ShowChoiceClick goes by the button
  // clicked instead.
  ShowHouseholds(rbAll->Checked() ? 2 : rbActiveInactive->Checked() ? 1 : 0);
  ActionChoiceClick(nullptr);
}

void TFormSelectHouseholdDlg::ShowHouseholds(int aChoice) {
  qryHouseholds->Close();
  // The parameter is named inside the SQL, so the text is set first and the value bound before the
  // query opens.
  qryHouseholds->SetSQL(SelectHouseholdSql(aChoice));
  qryHouseholds->ParamByName("vCurrent_Household_ID")->SetAsInteger(FHouseholdID);
  qryHouseholds->Open();
}

void TFormSelectHouseholdDlg::ActionChoiceClick(TPersistent*) {
  const bool reassign = rbReassign->Checked();
  cxGridHouseholds->SetEnabled(reassign);
  cxGridHouseholds->SetVisible(reassign);
  grpShow->SetEnabled(reassign);
}

void TFormSelectHouseholdDlg::ShowChoiceClick(TPersistent* Sender) {
  ShowHouseholds(Sender == rbAll ? 2 : Sender == rbActiveInactive ? 1 : 0);
}

void TFormSelectHouseholdDlg::Choose() {
  // 0 stays as the answer when the user is not reassigning to an existing household.
  int32_t chosen = 0;
  if (rbReassign->Checked()) {
    // Without a current row there is nothing to take, so the dialog stays open and no result is
    // set.
    if (!qryHouseholds->Active() || qryHouseholds->Eof()) return;
    chosen = qryHouseholds->FieldByName("Household_ID")->AsInteger();
  }
  // The ID was read while the query was still open; it is stored before the modal result ends the
  // dialog.
  if (TMainWindowRoutines* main = FormMain()) main->ReassignedHousehold_ID = chosen;
  qryHouseholds->Close();
  SetModalResult(mrOk);
}

void TFormSelectHouseholdDlg::btnOKClick(TPersistent*) { Choose(); }
void TFormSelectHouseholdDlg::GridDblClick(TPersistent*) { Choose(); }
void TFormSelectHouseholdDlg::GridKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key == VK_RETURN) Choose();
}
void TFormSelectHouseholdDlg::btnCancelClick(TPersistent*) { qryHouseholds->Close(); }

bool RunSelectHouseholdDialog(const std::string& aMemberName, int32_t aHousehold_ID) {
  auto* dialog = MakeForm<TFormSelectHouseholdDlg>(Application);
  dialog->FMemberName = aMemberName;
  dialog->FHouseholdID = aHousehold_ID;
  return ShowModalAndFree(dialog) == mrOk;
}

void RegisterMemberDialogs() {
  TFormManager::RegisterDialogClass("TFormUnlockMemberDlg",
                                    [](TComponent* Owner) -> TForm* { return MakeForm<TFormUnlockMemberDlg>(Owner); });
  TFormManager::RegisterDialogClass("TFormSelectHouseholdDlg", [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormSelectHouseholdDlg>(Owner);
  });
}

}  // namespace ks
