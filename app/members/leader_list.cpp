/*
 * Runs the list of leaders: it computes the columns the query doesn't hold and carries out the
 * actions on the selected rows. The training and approval actions pass the grid, the query and a 1
 * or 0 to shared routines, while the role and LIT actions open a dialog for the query's current
 * row. Set-up, querying and refreshing come from the base class.
 */
#include "app/foundation/bulk_actions.h"
#include "app/members/leader_list.h"

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/foundation/form_manager_windows.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/people_list_seams.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"

namespace ks {

// AppSettingUpForm is shared by the program, so it must be lowered on the failing path too, or it
// would stay raised after an error here.
void TFormLeaderList::SetupTheList() {
  AppSettingUpForm = true;
  try {
    TFormMemberListBase::SetupTheList();
  } catch (...) {
    AppSettingUpForm = false;
    throw;
  }
  AppSettingUpForm = false;
}

void TFormLeaderList::AfterFirstRun() { HideZeroDates({"Last_Attend"}); }

void TFormLeaderList::UpdateListActions() {
  TFormMemberListBase::UpdateListActions();
  // The role dialog handles one person, so two or more selected rows, or none, disable the action.
  ActionSetClubAndRole->SetEnabled(CurrentTV->SelectedRowCount() == 1);
}

// Without a main window the computed fields stay unset. Locations, points and attendance are taken
// for the current club year.
void TFormLeaderList::CalcRow(TDataSet* DataSet) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  const std::string year = CurrentClubYear();
  const int32_t id = DataSet->FieldByName("Person_ID")->AsInteger();
  const std::string club = DataSet->FieldByName("Club_Name")->AsString();
  TField* birth = DataSet->FieldByName("Birth_Date");
  DataSet->FieldByName("vPrimary_Email")->SetAsString(main->GetPrimaryEmail(DataSet->FieldByName("Household_ID")->AsInteger()));
  DataSet->FieldByName("vClub_Location")->SetAsString(TAttendanceCounts::GetClubLocation(year, club));
  DataSet->FieldByName("vTeam_Location")
      ->SetAsString(TAttendanceCounts::GetTeamLocation(year, club, DataSet->FieldByName("Team_Name")->AsString()));
  // A birth date that is null or zero leaves the age blank instead of showing a false one.
  if (!birth->IsNull() && birth->AsDateTime() > 0) DataSet->FieldByName("vAge")->SetAsInteger(TMemberLookups::Age(birth->AsDateTime()));
  DataSet->FieldByName("vPoints")->SetAsInteger(main->GetPersonNetPoints(id, year));
  DataSet->FieldByName("vAttendanceRatio")->SetAsString(main->GetAttendanceRatioByClub(id, year, club));
}

void TFormLeaderList::ActionTrainingCompletedExecute(TPersistent*) {
  SetTrainingCompletedOfSelectedMembers(CurrentTV, ListQuery(), 1);
}
void TFormLeaderList::ActionTrainingNotCompletedExecute(TPersistent*) {
  SetTrainingCompletedOfSelectedMembers(CurrentTV, ListQuery(), 0);
}
void TFormLeaderList::ActionApprovedExecute(TPersistent*) {
  SetApprovedOfSelectedMembers(CurrentTV, ListQuery(), 1);
}
void TFormLeaderList::ActionNotApprovedExecute(TPersistent*) {
  SetApprovedOfSelectedMembers(CurrentTV, ListQuery(), 0);
}

void TFormLeaderList::ActionSetClubAndRoleExecute(TPersistent*) {
  TDataSet* q = ListQuery();
  if (!q->Active() || q->IsEmpty()) return;
  TForm* dialog = TFormManager::CreateDialog(RoleDialogClass, Application);
  if (dialog == nullptr) {
    ShowWindowNotAvailable("roles dialog");
    return;
  }
  // Until ShowModalAndFree takes the dialog over, it must be released here, both when set-up
  // throws and when no record was loaded.
  if (auto* record = dynamic_cast<IRecordDialog*>(dialog)) {
    try {
      record->SetupRecord(q->FieldByName("Primary_Role_ID")->AsInteger(), q->FieldByName("Person_ID")->AsInteger());
    } catch (...) {
      dialog->Release();
      throw;
    }
    if (!record->RecordLoaded()) {
      dialog->Release();
      return;
    }
  }
  ShowModalAndFree(dialog);
  // The refresh doesn't depend on how the dialog was closed.
  if (q->Active()) RefreshTheList();
}

void TFormLeaderList::ActionConvertToLITExecute(TPersistent*) {
  TDataSet* q = ListQuery();
  if (!q->Active() || q->IsEmpty()) return;
  auto* dialog = dynamic_cast<TFormLeaderToLITClubberDlg*>(
      TFormManager::CreateDialog(LeaderToLITClubberDialogClass, Application));
  if (dialog == nullptr) {
    ShowWindowNotAvailable("leader-to-LIT dialog");
    return;
  }
  // The ID is handed over before showing, so moving to another row later doesn't change whom the
  // dialog is about.
  dialog->FLeader_ID = q->FieldByName("Person_ID")->AsInteger();
  // Shown without waiting: the list stays usable meanwhile.
  dialog->Show();
}

}  // namespace ks
