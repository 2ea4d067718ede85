/*
 * Computes the extra columns of each clubber row and carries out bulk actions on the selected
 * rows. CalcRow takes the ids, club and team stored in the row and looks the rest up for the
 * current club year. The actions read the selection of CurrentTV as lists of ids and column texts,
 * then hand them to a dialog, a report or an assignment routine. The handbook and leader actions
 * reload the list once they are through, so that the computed columns are worked out again.
 */
#include "app/members/clubber_list.h"

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/people_list_seams.h"
#include "app/members/select_leader_dlg.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

void TFormClubberList::AfterFirstRun() {
  HideZeroDates({"Birth_Date", "Registration_Date", "Last_Attend", "ReBirth_Date", "Baptism_Date"});
  // The test is only that the first fill came back empty, whatever the cause, which is why the
  // hint is worded as a probability.
  if (ListQuery()->IsEmpty()) ShowInformationMessage(NoClubbersAfterNewYearHint);
}

void TFormClubberList::UpdateListActions() {
  TFormMemberListBase::UpdateListActions();
  // The uniform dialog is given a single person, so two or more selected rows disable the action
  // just as none does. The base class goes first and this action's state is set on top of it.
  ActionAssignUniform->SetEnabled(CurrentTV->SelectedRowCount() == 1);
}

void TFormClubberList::CalcRow(TDataSet* DataSet) {
  TMainWindowRoutines* main = FormMain();
  // Several of the lookups below go through the main window; without one, the computed columns of
  // the row stay unset.
  if (main == nullptr) return;
  const std::string year = CurrentClubYear();
  const int32_t id = DataSet->FieldByName("Person_ID")->AsInteger();
  const std::string club = DataSet->FieldByName("Club_Name")->AsString();
  const std::string team = DataSet->FieldByName("Team_Name")->AsString();
  TField* birth = DataSet->FieldByName("Birth_Date");
  const int32_t leader = DataSet->FieldByName("Leader_ID")->AsInteger();
  DataSet->FieldByName("vLIT_Club_Name")->SetAsString(GetLITClubName(id, year));
  // A null or zero birth date leaves vAge unset, where computing from it would show an age counted
  // from the zero date.
  if (!birth->IsNull() && birth->AsDateTime() > 0) DataSet->FieldByName("vAge")->SetAsInteger(TMemberLookups::Age(birth->AsDateTime()));
  DataSet->FieldByName("vLeader_Name")->SetAsString(leader < 1 ? std::string() : GetPersonFilingName(leader));
  DataSet->FieldByName("vPoints")->SetAsInteger(main->GetPersonNetPoints(id, year));
  DataSet->FieldByName("vAttendanceRatio")->SetAsString(main->GetAttendanceRatioByClub(id, year, club));
  DataSet->FieldByName("vDuesRatio")
      ->SetAsString(main->GetDuesRatio(id, CurrentWeekNumber(), DataSet->FieldByName("Registration_Date")->AsDateTime(),
                                       year, club));
  DataSet->FieldByName("vPrimary_Email")->SetAsString(main->GetPrimaryEmail(DataSet->FieldByName("Household_ID")->AsInteger()));
  DataSet->FieldByName("vClub_Location")->SetAsString(TAttendanceCounts::GetClubLocation(year, club));
  if (!team.empty()) DataSet->FieldByName("vTeam_Location")->SetAsString(TAttendanceCounts::GetTeamLocation(year, club, team));
}

// Does nothing on a closed query or one that is only browsing, so the handbook action can call it
// both before and after its dialog without checking the state.
void TFormClubberList::PostPendingEdit() {
  TDataSet* q = ListQuery();
  if (q->Active() && (q->State() == TDataSetState::dsEdit || q->State() == TDataSetState::dsInsert)) q->Post();
}

void TFormClubberList::ActionAssignHandbookExecute(TPersistent*) {
  const std::vector<int32_t> ids = SelectedPersonIDs(CurrentTV);
  const int n = static_cast<int>(ids.size());
  if (n == 0) return;
  std::string question = n == 2 ? "Are you sure you want to assign the same handbook to both Members? "
                                 : "Are you sure you want to assign the same handbook to all " + IntToStr(n) +
                                       " Members? ";
  question +=
      "\r\rIMPORTANT: The choices you make on the Handbook Assignment dialog will apply to all selected members, "
      "including the Translation and the optional creation of Fees. \r\rNote: If a member already has the "
      "handbook assigned, it will not be duplicated.";
  // The pending edit is posted before the question is asked, so it stays saved even when the
  // answer is No.
  PostPendingEdit();
  // A single member skips the question, because the test for one comes first and AskYesNo is then
  // not called. Two members are asked about as "both", three as "all 3".
  if (n == 1 || AskYesNo(question)) {
    ListQuery()->DisableControls();
    try {
      if (n == 1)
        RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook assignment dialog",
                            SelectedColumnTexts(CurrentTV, "Club_Name").front(), ids.front());
      else
        RunAssignmentDialog(HandbookAssignmentDialogClass, "handbook assignment dialog",
                            ListQuery()->FieldByName("Club_Name")->AsString(), 0, false, ids);
    } catch (...) {
      // The controls are switched back on here and on the normal path below; without this an
      // exception from the dialog would leave the list disconnected from its data.
      ListQuery()->EnableControls();
      throw;
    }
    ListQuery()->EnableControls();
  }
  if (n > 1) CurrentTV->ClearSelection();
  PostPendingEdit();
  ActionRefresh->Execute();
}

void TFormClubberList::ActionAssignLeaderExecute(TPersistent*) {
  int32_t leader = -1;
  auto* picker = MakeForm<TFormSelectLeaderDlg>(Application);
  // The picker writes its choice straight into this local variable, which works because the modal
  // call returns before the method ends. A value of 0 or less after OK is taken as "no leader
  // chosen".
  picker->ResultTarget = &leader;
  if (ShowModalAndFree(picker) != mrOk) return;
  std::string leaderName;
  const int n = CurrentTV->SelectedRowCount();
  bool assign = true;
  if (leader > 0) {
    leaderName = GetPersonFilingName(leader);
    const std::string ending = n == 1   ? "as the Leader for this Clubber?"
                               : n == 2 ? "as the Leader for both Clubbers?"
                                        : "as the Leader for all " + IntToStr(n) + " Clubbers?";
    assign = AskYesNo("Are you sure you want to assign \"" + GetPersonMailingName(leader) + "\"\r" + ending);
  } else {
    // A No here leaves at once and keeps the selection. A No to the question for a named leader
    // only clears the assign flag, so the selection is still cleared and the list reloaded.
    if (!AskYesNo("No Leader was selected. Do you want to clear the Leader Name for the selected clubber(s)?")) return;
    leader = 0;
  }
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, n);
  if (assign) {
    const std::vector<int32_t> ids = SelectedPersonIDs(CurrentTV);
    // Statuses and ids are paired by index, so both must be read from the same selection, before
    // it is cleared below.
    const std::vector<std::string> statuses = SelectedColumnTexts(CurrentTV, "Status");
    for (size_t i = 0; i < ids.size(); ++i) {
      if (shell != nullptr) shell->LongProcessProgress();
      const bool past = statuses[i] == "Graduated" || statuses[i] == "Archived";
      // Current clubbers are assigned without a further question. For a graduated or archived one,
      // a No skips that person only and the loop goes on.
      if (!past || AskYesNo(GetPersonMailingName(ids[i]) +
                                " is currently listed as \"Graduated\".\rAre you sure you want to assign a Leader?",
                            TMsgDlgType::Warning))
        TMainWindowRoutines::AssignLeaderToClubber(ids[i], leader, leaderName);
    }
  }
  CurrentTV->ClearSelection();
  RefreshTheList();
  if (TFormManager* manager = FormManager()) manager->RefreshAList(11);
  if (shell != nullptr) shell->LongProcessCleanup(nullptr);
}

void TFormClubberList::ActionAssignUniformExecute(TPersistent*) {
  const std::vector<int32_t> ids = SelectedPersonIDs(CurrentTV);
  if (ids.size() != 1) return;
  RunAssignmentDialog(UniformAssignmentDialogClass, "uniform assignment dialog",
                      SelectedColumnTexts(CurrentTV, "Club_Name").front(), ids.front());
}

void TFormClubberList::ActionPrintMemberProfileExecute(TPersistent*) {
  ShowMemberReport(MemberProfileReportClass, MemberProfileReport, SelectedColumnTexts(CurrentTV, "Filing_Name"), "Clubber");
}

}  // namespace ks
