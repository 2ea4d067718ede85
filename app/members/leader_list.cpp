#include "app/members/leader_list.h"

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/members/people_list_seams.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"

namespace ks {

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
  ActionSetClubAndRole->SetEnabled(CurrentTV->SelectedRowCount() == 1);
}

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
  if (!birth->IsNull() && birth->AsDateTime() > 0) DataSet->FieldByName("vAge")->SetAsInteger(TMemberLookups::Age(birth->AsDateTime()));
  DataSet->FieldByName("vPoints")->SetAsInteger(main->GetPersonNetPoints(id, year));
  DataSet->FieldByName("vAttendanceRatio")->SetAsString(main->GetAttendanceRatioByClub(id, year, club));
}

void TFormLeaderList::ActionTrainingCompletedExecute(TPersistent*) {
  people_list_seam::SetTrainingCompletedOfSelectedMembers(CurrentTV, ListQuery(), 1);
}
void TFormLeaderList::ActionTrainingNotCompletedExecute(TPersistent*) {
  people_list_seam::SetTrainingCompletedOfSelectedMembers(CurrentTV, ListQuery(), 0);
}
void TFormLeaderList::ActionApprovedExecute(TPersistent*) {
  people_list_seam::SetApprovedOfSelectedMembers(CurrentTV, ListQuery(), 1);
}
void TFormLeaderList::ActionNotApprovedExecute(TPersistent*) {
  people_list_seam::SetApprovedOfSelectedMembers(CurrentTV, ListQuery(), 0);
}

namespace {

// The dialog of the class set up on the record and member, or null after
// saying it is not available.
TForm* MakePersonRecordDialog(const char* aClassName, const std::string& aWhat, int32_t aRecord_ID,
                              int32_t aPerson_ID) {
  TForm* dialog = TFormManager::CreateDialog(aClassName, Application);
  if (dialog == nullptr) {
    ShowWindowNotAvailable(aWhat);
    return nullptr;
  }
  if (auto* record = dynamic_cast<IPersonRecordDialog*>(dialog)) {
    try {
      record->SetupRecord(aRecord_ID, aPerson_ID);
    } catch (...) {
      dialog->Release();
      throw;
    }
  }
  return dialog;
}

}  // namespace

void TFormLeaderList::ActionSetClubAndRoleExecute(TPersistent*) {
  TDataSet* q = ListQuery();
  if (!q->Active() || q->IsEmpty()) return;
  TForm* dialog = MakePersonRecordDialog(RoleDialogClass, "roles dialog", q->FieldByName("Primary_Role_ID")->AsInteger(),
                                         q->FieldByName("Person_ID")->AsInteger());
  if (dialog == nullptr) return;
  ShowModalAndFree(dialog);
  if (q->Active()) RefreshTheList();
}

void TFormLeaderList::ActionConvertToLITExecute(TPersistent*) {
  TDataSet* q = ListQuery();
  if (!q->Active() || q->IsEmpty()) return;
  // Shown without waiting: the list stays usable meanwhile.
  if (TForm* dialog = MakePersonRecordDialog(LeaderToLITDialogClass, "leader-to-LIT dialog", 0,
                                             q->FieldByName("Person_ID")->AsInteger()))
    dialog->Show();
}

}  // namespace ks
