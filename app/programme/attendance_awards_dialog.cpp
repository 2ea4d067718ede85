/*
 * Collects the criteria for an attendance award run, passes them to
 * TAttendanceAwardsRun::ReviewMembers and shows the resulting names and counts. The run works on
 * the UI thread and calls AfterMember after each member, which moves the progress bar and lets
 * window messages through. Because clicks can arrive in the middle of a run, FRunning blocks a
 * second start and the closing of the window, and FCancelRequested carries the wish to stop.
 * FSettingUp keeps the change handlers quiet while FormShow fills the controls.
 */
#include "app/programme/attendance_awards_dialog.h"

#include "app/foundation/app_settings.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/attendance_counts.h"
#include "app/main/club_calendar_routines.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kSecondaryNote =
    "Note: Only the clubbers in the checked-out club(s) of this Secondary DB will be reviewed for award "
    "eligibility.";
const char* const kPrimaryNote =
    "Note: Clubbers in any of the checked-out club(s) will NOT be reviewed for award eligibility.";

}  // namespace

TFormAttendanceAwardsDlg::TFormAttendanceAwardsDlg(TComponent* Owner) : TFormAttendanceAwardsDlgLayout(Owner) {}

void TFormAttendanceAwardsDlg::FormShow(TPersistent*) {
  FSettingUp = true;
  ProgressBar1->SetVisible(false);
  edtClubYear->SetText(CurrentClubYear());
  cbQuarter->Items.Clear();
  for (const char* q : {"1st", "2nd", "3rd", "4th"}) cbQuarter->Items.Add(q);
  // A quarter that is not in the list leaves nothing selected, and ShowSemester then blanks its
  // label.
  cbQuarter->SetItemIndex(cbQuarter->Items.IndexOf(TClubCalendarRoutines::GetClubQuarterByDate(CurrentClubDate())));
  ShowSemester();
  cbMemberType->Items.Clear();
  for (const char* t : {"Clubber", "Leader", "All Members"}) cbMemberType->Items.Add(t);
  cbMemberType->SetItemIndex(0);
  deDateEarned->SetDate(CurrentClubDate());
  cbAwardReceived->SetChecked(false);
  deDateReceived->SetText("");
  deDateReceived->SetEnabled(false);
  // The notes mirror the member filter in ReviewMembers: a Secondary reviews only checked-out
  // members, the Primary only the others. The Primary needs the note only while some club is
  // checked out.
  if (!IsPrimaryDatabase()) lblNote->SetCaption(kSecondaryNote);
  else if (GetNumberOfCheckoutKeysInUse() > 0) lblNote->SetCaption(kPrimaryNote);
  else lblNote->SetCaption("");
  lblHeader->SetCaption(
      "This procedure will create Club and Church Attendance Award records according to your Attendance Award "
      "Preferences*, and the selection criteria below.  If you have a club set to use a Semester term, that club "
      "will only be evaluated if the selected Club Quarter is for the 2nd or 4th Quarter.    (Note: The Current "
      "Club Date of " +
      DateToStr(CurrentClubDate()) + " falls within the " + CurrentClubQuarter() + " Quarter.)");
  // The run posts its awards through this shared table, so it is reopened here to start from
  // current rows.
  ksdb::TKSDBTable* award = DM1()->tblAward;
  if (award->Active()) award->Close();
  award->Open();
  FSettingUp = false;
  if (cbQuarter->CanFocus()) cbQuarter->SetFocus();
}

void TFormAttendanceAwardsDlg::FormClose(TPersistent*, TCloseAction& Action) {
  if (FormManager() != nullptr) FormManager()->RefreshAList(0);
  Action = TCloseAction::caFree;
}

void TFormAttendanceAwardsDlg::FormCloseQuery(TPersistent*, bool& CanClose) {
  // The walk asks after the member in hand whether to stop.
  if (FRunning) {
    FCancelRequested = true;
    CanClose = false;
  }
}

// Indexes 0 and 1 are the 1st semester, 2 and 3 the 2nd. TAttendanceAwardsRun::AwardInfo divides
// the quarters the same way.
void TFormAttendanceAwardsDlg::ShowSemester() {
  const int i = cbQuarter->ItemIndex();
  lblSemester->SetCaption(i < 0 ? "" : i < 2 ? "(1st Semester)" : "(2nd Semester)");
}

// Also turns Generate on again after a run, which leaves it disabled until the quarter or member
// type changes.
void TFormAttendanceAwardsDlg::CriterionChanged() {
  if (FSettingUp || FRunning) return;
  // No run without the date its awards are earned on.
  btnGenerate->SetEnabled(!deDateEarned->Text().empty());
}

// Proposes the last club date of the chosen quarter as the date earned. CriterionChanged must come
// last because it reads that date to decide whether Generate is allowed.
void TFormAttendanceAwardsDlg::cbQuarterChange(TPersistent*) {
  ShowSemester();
  if (FSettingUp) return;
  if (cbQuarter->ItemIndex() >= 0) {
    // A quarter without club dates leaves the date empty.
    const TDateTime last = TClubCalendarRoutines::GetLastDateInQuarter(CurrentClubYear(), cbQuarter->Text());
    if (last == 0) deDateEarned->SetText("");
    else deDateEarned->SetDate(last);
  }
  CriterionChanged();
}

void TFormAttendanceAwardsDlg::cbMemberTypeChange(TPersistent*) { CriterionChanged(); }

void TFormAttendanceAwardsDlg::deDateEarnedChange(TPersistent*) {
  if (FSettingUp || FRunning) return;
  if (deDateEarned->Text().empty()) btnGenerate->SetEnabled(false);
}

void TFormAttendanceAwardsDlg::cbAwardReceivedClick(TPersistent*) {
  const bool on = cbAwardReceived->Checked();
  deDateReceived->SetEnabled(on);
  // A date already entered is kept. Unticking leaves the date in place, but the run reads it only
  // while the box is ticked.
  if (on && deDateReceived->Text().empty()) deDateReceived->SetDate(CurrentClubDate());
}

// Returning true ends the walk. Awards already made stay, since each member's awards are committed
// before this call.
bool TFormAttendanceAwardsDlg::AfterMember(int32_t aDone, int32_t aTotal) {
  ProgressBar1->SetMax(aTotal);
  ProgressBar1->SetPosition(aDone);
  if (Application != nullptr) Application->ProcessMessages();
  // A close of the window during the run only asks to cancel.
  if (ModalResult() != mrNone) {
    // Clearing the result keeps the modal loop from ending the form while the run is still going.
    SetModalResult(mrNone);
    FCancelRequested = true;
  }
  if (!FCancelRequested) return false;
  if (AskYesNo("Do you want to cancel the procedure?")) {
    ProgressBar1->SetPosition(0);
    return true;
  }
  // After a No the request is forgotten, or the question would return after every further member.
  FCancelRequested = false;
  return false;
}

void TFormAttendanceAwardsDlg::btnGenerateClick(TPersistent*) {
  // Messages are handled during the run, so this handler can be entered again before the first
  // call has returned.
  if (FRunning) return;
  if (cbAwardReceived->Checked() && deDateReceived->Text().empty()) {
    ShowErrorMessage("A Date Received must be entered");
    return;
  }
  const std::string incomplete = TAttendanceAwardsRun::IncompleteCriteriaMessage();
  if (!incomplete.empty()) {
    ShowWarningMessage(incomplete);
    return;
  }
  TAttendanceAwardCriteria c;
  c.ClubYear = CurrentClubYear();
  c.Quarter = cbQuarter->Text();
  c.MemberType = cbMemberType->Text();
  c.DateEarned = deDateEarned->Date();
  c.AwardReceived = cbAwardReceived->Checked();
  if (c.AwardReceived) c.DateReceived = deDateReceived->Date();

  FRunning = true;
  FCancelRequested = false;
  btnClose->SetCaption("Cancel");
  // With no modal result the button no longer closes the form; btnCloseClick just records the
  // request to cancel.
  btnClose->ModalResult = mrNone;
  btnGenerate->SetEnabled(false);
  ProgressBar1->SetPosition(0);
  ProgressBar1->SetVisible(true);
  lbClubAttendance->Items.Clear();
  lbChurchAttendance->Items.Clear();
  bool completed = false;
  {
    TCursorGuard hourglass;
    // False only when a member's review failed. A cancelled run also returns true, so its
    // summaries show the counts reached so far.
    completed = FRun.ReviewMembers(c, [this](int32_t aDone, int32_t aTotal) { return AfterMember(aDone, aTotal); });
  }
  // Filled after a failure too, because the awards of the members before it are already committed.
  for (const std::string& name : FRun.ClubList) lbClubAttendance->Items.Add(name);
  for (const std::string& name : FRun.ChurchList) lbChurchAttendance->Items.Add(name);
  if (completed) {
    ShowInformationMessage(FRun.ClubSummary());
    ShowInformationMessage(FRun.ChurchSummary());
  }
  FRunning = false;
  FCancelRequested = false;
  ProgressBar1->SetVisible(false);
  btnClose->SetCaption("Close");
  // Gives the button back its closing role, as btnCloseClick does nothing outside a run.
  btnClose->ModalResult = mrCancel;
  btnGenerate->SetEnabled(false);
}

void TFormAttendanceAwardsDlg::btnCloseClick(TPersistent*) {
  if (FRunning) FCancelRequested = true;
}

void TFormAttendanceAwardsDlg::btnReportClick(TPersistent*) {
  TFormManager::ShowReport("TReportAwardList", "Award List", {deDateEarned->Text()}, "", this);
}

// Must run before the form manager is asked for the dialog by this class name.
void RegisterAttendanceAwardsDialog() {
  TFormManager::RegisterDialogClass(AttendanceAwardsDialogClass, [](TComponent* Owner) -> TForm* {
    return MakeForm<TFormAttendanceAwardsDlg>(Owner);
  });
}

}  // namespace ks
