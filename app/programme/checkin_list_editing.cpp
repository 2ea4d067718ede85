// The check-in list's editing of one row: the before-edit snapshot and the
// reminders, the marks and their points, the dues mark and amount with the
// payment rebuild, the offering, the excused absences, the week's team,
// the speed check, and the post that carries the row to the rest of the
// database.
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/main/session_row_edits.h"
#include "app/programme/checkin_list.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The check boxes that only change the row's points (and post at once).
constexpr const char* kPointMarks[] = {"SS_Attend", "Uniform", "Bible", "Handbook", "Bonus", "Custom_Chkbox1",
                                       "Custom_Chkbox2"};
// Recounted when the user leaves their cell.
constexpr const char* kTypedNumbers[] = {"Visitors_Num", "Offering", "Game_Points", "Other_Points"};

// Sets a flag for its lifetime.
struct TFlagOn {
  // The earlier value is put back, not plain false, so nested use is sound: if the flag was
  // already true, it is still true after the inner object ends.
  explicit TFlagOn(bool& aFlag) : Flag(aFlag), Was(aFlag) { Flag = true; }
  ~TFlagOn() { Flag = Was; }
  bool& Flag;
  bool Was;
};

}  // namespace

int32_t TFormCheckInList::RowInt(const char* aField) const { return tblCheckIn->FieldByName(aField)->AsInteger(); }

std::string TFormCheckInList::RowWho() const {
  return tblCheckIn->FieldByName("vPreferred_Name")->AsString() + " " + tblCheckIn->FieldByName("vLast_Name")->AsString();
}

// Needs the table's fields to exist, since handlers are hung on them one by one. A field written
// by code fires the same handlers as one changed by the user, which is why the handlers for marks,
// dues, excuses and team test FChangingRow first.
void TFormCheckInList::BindRowEvents() {
  tblCheckIn->BeforeEdit = [this](TDataSet* d) { tblCheckInBeforeEdit(d); };
  tblCheckIn->AfterEdit = [this](TDataSet* d) { tblCheckInAfterEdit(d); };
  tblCheckIn->BeforePost = [this](TDataSet* d) { tblCheckInBeforePost(d); };
  tblCheckIn->AfterPost = [this](TDataSet* d) { tblCheckInAfterPost(d); };
  // ReadOnly belongs to the whole column, not to a row, so it is set again when another row gets
  // the focus.
  tblCheckIn->AfterScroll = [this](TDataSet*) {
    if (tblCheckIn->Active() && !tblCheckIn->IsEmpty()) colAttend->ReadOnly = RowInt("Attend_Excused") == 1;
  };
  for (const char* f : kPointMarks) tblCheckIn->FieldByName(f)->OnChange = [this](TField* s) { MarkChange(s); };
  for (const char* f : kTypedNumbers) tblCheckIn->FieldByName(f)->OnChange = [this](TField*) { RecalculateRowPoints(); };
  tblCheckIn->FieldByName("Attend")->OnChange = [this](TField* s) { AttendChange(s); };
  tblCheckIn->FieldByName("Visitors")->OnChange = [this](TField* s) { VisitorsChange(s); };
  tblCheckIn->FieldByName("Dues_Pd")->OnChange = [this](TField* s) { DuesPdChange(s); };
  tblCheckIn->FieldByName("Dues_Pd_Amt")->OnChange = [this](TField* s) { DuesPdAmtChange(s); };
  tblCheckIn->FieldByName("Attend_Excused")->OnChange = [this](TField* s) { AttendExcusedChange(s); };
  tblCheckIn->FieldByName("SS_Attend_Excused")->OnChange = [this](TField* s) { SSAttendExcusedChange(s); };
  tblCheckIn->FieldByName("Team_Color")->OnChange = [this](TField* s) { TeamChange(s); };
  tblCheckIn->FieldByName("Team_Name")->OnChange = [this](TField* s) { TeamChange(s); };
  colDues_Pd_Amt->Properties().OnValidate = [this](TGridColumn* c, Variant& v, std::string& t, bool& e) {
    DuesPdAmtValidate(c, v, t, e);
  };
}

// ---- what a cell allows ------------------------------------------------------------------------

bool TFormCheckInList::DuesPdIsFromLedger() const { return SessionDuesPaidFromLedger(*tblCheckIn); }

void TFormCheckInList::cxGridBandedTVEditing(TGridView*, int, TGridColumn* Column, bool& Allow) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  // A locked person's row refuses the cell, turns cell selection off in the view and records that
  // in FLockIsClosed.
  if (PersonIsLocked(RowInt("Person_ID"))) {
    CurrentTV->CellSelect = false;
    FLockIsClosed = true;
    Allow = false;
    return;
  }
  if (!SessionCellIsEditable(*tblCheckIn, Column != nullptr ? Column->FieldName() : "")) Allow = false;
}

// ---- the row's life ------------------------------------------------------------------------------

void TFormCheckInList::tblCheckInBeforeEdit(TDataSet* DataSet) {
  // An edit made by the code itself must not replace the snapshot; AfterPost compares the stored
  // dues with the values from before the user's own edit.
  if (FChangingRow) return;
  FStartingDuesPdValue = DataSet->FieldByName("Dues_Pd")->AsInteger();
  FStartingDuesPdAmt = DataSet->FieldByName("Dues_Pd_Amt")->AsCurrency();
  FStartingOfferingAmt = DataSet->FieldByName("Offering")->AsCurrency();
}

void TFormCheckInList::tblCheckInAfterEdit(TDataSet*) {
  if (!FChangingRow) ShowReminders();
}

void TFormCheckInList::ShowReminders() {
  // The casts drop the time of day, so 45000 and 45000.75 count as the same date. The flag goes up
  // before the message, so an edit begun while it is open does not show it again.
  if (!FTheCheckDateMsgHasBeenShown && static_cast<int64_t>(CurrentClubDate()) != static_cast<int64_t>(UiNow())) {
    FTheCheckDateMsgHasBeenShown = true;
    ShowWarningMessage(
        "Reminder: Check the Current Club Date to be sure you are editing the correct set of records. (Just in case "
        "you are working with last week's data)");
  }
  TMainWindowRoutines* main = FormMain();
  // The flag is raised further down, once the week matches, so until then the test is repeated at
  // each edit by the user.
  if (FTheLastWeekInQtrMsgHasBeenShown || main == nullptr || main->Current_Meeting_Interval != 7) return;
  const std::string quarter = !CurrentClubQuarter().empty()
                                  ? CurrentClubQuarter()
                                  : TClubCalendarRoutines::GetClubQuarterByDate(CurrentClubDate());
  if (TClubCalendarRoutines::GetLastWeekInQuarter(CurrentClubYear(), quarter) != CurrentWeekNumber()) return;
  FTheLastWeekInQtrMsgHasBeenShown = true;
  ShowInformationMessage("REMINDER: This is the last week of the " + quarter +
                         " Quarter. \r\rDon't forget to run the Attendance Awards Procedure AFTER you have entered "
                         "all Club Attendance for this week. \r\rThe Attendance Awards Procedure is accessible under "
                         "the Tools menu.");
}

void TFormCheckInList::tblCheckInBeforePost(TDataSet* DataSet) {
  PrepareSessionRowPost(FormMain(), *DataSet, FStartingOfferingAmt, FChangingRow);
}

// Carries the stored row on to the session flag, the last attendance date, other windows, dues,
// the offering and the leader record. Posts made under FChangingRow or by the dues payment
// procedure leave at once, otherwise they would start this whole chain again from inside.
void TFormCheckInList::tblCheckInAfterPost(TDataSet* DataSet) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || main->RunningCreateOrEditDuesPaymentProc || FChangingRow) return;
  TOwnHandler handler(*this);
  const int32_t person = DataSet->FieldByName("Person_ID")->AsInteger();
  const TDateTime date = DataSet->FieldByName("Session_Date")->AsDateTime();
  main->SetClubSessionNeedsToBeUpdatedFlag(date, DataSet->FieldByName("Club_Name")->AsString());
  main->UpdateMemberLastAttendDate(person);
  if (FormManager() != nullptr) FormManager()->RefreshMemberAttendanceData();
  // Mark and amount are compared with the snapshot: 5.00 before and 8.00 now refreshes list 3,
  // after a rebuild of the payment if DuesPdAmtChange asked for one.
  if (DataSet->FieldByName("Dues_Pd")->AsInteger() != FStartingDuesPdValue ||
      DataSet->FieldByName("Dues_Pd_Amt")->AsCurrency() != FStartingDuesPdAmt) {
    if (FNeedToDeleteAndRecreateDuesPayment) {
      // Cleared before the rebuild, so a post made during it finds no request to repeat.
      FNeedToDeleteAndRecreateDuesPayment = false;
      CurrentTV->DataController().BeginUpdate();
      struct TEndUpdate {
        TGridView* View;
        ~TEndUpdate() { View->DataController().EndUpdate(); }
      } endUpdate{CurrentTV};
      RecreateDuesPayment();
      ReadDuesBalanceOf(person);
      tblCheckIn->Refresh();
    }
    if (FormManager() != nullptr) FormManager()->RefreshAList(3);
  }
  if (PostSessionOffering(*main, *DataSet, FStartingOfferingAmt)) ShowOfferingFunds();
  if (DataSet->FieldByName("Member_Type")->AsString() == "Leader") main->UpdateLeaderServiceRecord(person);
  // The stored values become the new baseline; a later post with the same dues is then no dues
  // change.
  FStartingDuesPdValue = DataSet->FieldByName("Dues_Pd")->AsInteger();
  FStartingDuesPdAmt = DataSet->FieldByName("Dues_Pd_Amt")->AsCurrency();
}

void TFormCheckInList::tblCheckInEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action) {
  Action = HandleDataSetError(DataSet, E);
}

// ---- the marks ---------------------------------------------------------------------------------

void TFormCheckInList::RecalculateRowPoints() {
  if (FRecordsAreLoading) return;
  RecountSessionRowPoints(FormMain(), *tblCheckIn, FChangingRow);
}

// Posts the row, or just notes the wish in FPostWhenHandlerEnds while a handler is at work,
// because a post in the middle of one would run AfterPost on a half-finished change. A row that is
// not in edit is left alone.
void TFormCheckInList::PostRowNow() {
  if (FOwnHandlers > 0) {
    FPostWhenHandlerEnds = true;
    return;
  }
  FPostWhenHandlerEnds = false;
  if (IsEditMode(tblCheckIn->State())) tblCheckIn->Post();
}

void TFormCheckInList::MarkChange(TField*) {
  if (FChangingRow) return;
  // The recount comes first, so the mark and its points are stored in the same post.
  RecalculateRowPoints();
  PostRowNow();
}

void TFormCheckInList::AttendChange(TField*) {
  if (FChangingRow) return;
  {
    TOwnHandler handler(*this);
    // With two or more rows selected, speed check and recount are both skipped and the row is just
    // posted. With one, the copied marks must be on the row before the recount, or the points
    // would miss them.
    if (CurrentTV->SelectedRowCount() <= 1) {
      if (ActionSpeedCheck->Checked()) RunSpeedCheck();
      RecalculateRowPoints();
    }
  }
  PostRowNow();
}

void TFormCheckInList::VisitorsChange(TField*) {
  if (FChangingRow) return;
  MatchVisitorsNumber(*tblCheckIn, FChangingRow);
  RecalculateRowPoints();
  PostRowNow();
}

// ---- dues --------------------------------------------------------------------------------------

void TFormCheckInList::DuesPdChange(TField*) {
  if (FChangingRow) return;
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || main->RunningCreateOrEditDuesPaymentProc) return;
  {
    TOwnHandler handler(*this);
    DuesPaidChanged();
  }
  PostRowNow();
}

// Common path for a changed dues mark and for an amount taken back to zero: recount, apply the
// change to the payment, then reread the balance and status bar.
void TFormCheckInList::DuesPaidChanged() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  RecalculateRowPoints();
  // One reload of the grid for the whole change, however many times the
  // payment's steps read the rows again.
  CurrentTV->DataController().BeginUpdate();
  struct TEndUpdate {
    TGridView* View;
    ~TEndUpdate() { View->DataController().EndUpdate(); }
  } endUpdate{CurrentTV};
  // The rebuild goes along as a callback, so ApplyDuesPaidChange decides whether it runs. On
  // false, the balance and the status bar are not reread.
  const bool acted = ApplyDuesPaidChange(*main, *tblCheckIn, FStartingDuesPdValue, FRelevantClubYear,
                                         tblCheckIn->FieldByName("vPreferred_Name")->AsString(), FChangingRow,
                                         [this] { RecreateDuesPayment(); });
  if (!acted) return;
  ReadDuesBalanceOf(RowInt("Person_ID"));
  // A row still in edit keeps its snapshot for AfterPost to compare with. A row already stored on
  // the way takes its present values as the baseline and is reread.
  if (!IsEditMode(tblCheckIn->State())) {
    FStartingDuesPdValue = RowInt("Dues_Pd");
    FStartingDuesPdAmt = tblCheckIn->FieldByName("Dues_Pd_Amt")->AsCurrency();
    tblCheckIn->Refresh();
  }
  SetStatusBarMessage();
}

// Runs from AfterPost after a changed amount and from the callback in DuesPaidChanged. Taking the
// snapshot at the end keeps the rebuilt values from looking like yet another change.
void TFormCheckInList::RecreateDuesPayment() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  TOwnHandler handler(*this);
  tblCheckIn->DisableControls();
  struct TEnable {
    TDataSet* Data;
    ~TEnable() { Data->EnableControls(); }
  } enable{tblCheckIn};
  RebuildDuesPayment(*main, *tblCheckIn, FChangingRow, "CheckInList");
  FStartingDuesPdValue = RowInt("Dues_Pd");
  FStartingDuesPdAmt = tblCheckIn->FieldByName("Dues_Pd_Amt")->AsCurrency();
}

// Corrects the typed value instead of refusing it; the error flag is never set. A null, empty or
// blank entry counts as zero, and a negative one is reported and becomes zero.
void TFormCheckInList::DuesPdAmtValidate(TGridColumn*, Variant& Value, std::string&, bool&) {
  const Currency entered = Value.IsNull() || Value.IsEmpty() || VarToStr(Value).empty() ? Currency() : Value.AsCurrency();
  if (entered < Currency()) {
    ShowErrorMessage("Negative amounts are not permitted.");
    Value = Variant(Currency());
    return;
  }
  const TDuesAmountSplit split = SplitTypedDuesAmount(
      FStartingDuesPdAmt, tblCheckIn->FieldByName("vPerson_Dues_Balance")->AsCurrency(), entered);
  // Done when the whole amount is kept. Otherwise the cell gets the kept part and the rest is
  // offered as an overpayment: if 20.00 is typed and 15.00 kept, the cell shows 15.00.
  if (split.Kept == entered) return;
  Value = Variant(split.Kept);
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  TOwnHandler handler(*this);
  OfferDuesOverpayment(*main, RowInt("Person_ID"), tblCheckIn->FieldByName("Session_Date")->AsDateTime(),
                       tblCheckIn->FieldByName("vPreferred_Name")->AsString(), split.Kept, split.Overpaid);
  SetStatusBarMessage();
}

void TFormCheckInList::DuesPdAmtChange(TField* Sender) {
  TMainWindowRoutines* main = FormMain();
  if (FChangingRow || main == nullptr || main->RunningCreateOrEditDuesPaymentProc) return;
  // From one cent up, the change only raises the request, and the rebuild waits until AfterPost,
  // when the amount is stored. Anything lower, such as 0.00, is treated as taking the dues mark
  // away.
  if (Sender->AsCurrency() >= Currency::FromDouble(0.01)) {
    FNeedToDeleteAndRecreateDuesPayment = true;
    return;
  }
  {
    TOwnHandler handler(*this);
    {
      // Without the flag, clearing Dues_Pd would fire DuesPdChange and apply the same change
      // twice.
      TFlagOn quiet(FChangingRow);
      tblCheckIn->FieldByName("Dues_Pd")->SetAsInteger(0);
    }
    DuesPaidChanged();
  }
  PostRowNow();
}

// ---- excused absences ----------------------------------------------------------------------------

void TFormCheckInList::AttendExcusedChange(TField* Sender) {
  if (FChangingRow) return;
  {
    TOwnHandler handler(*this);
    if (Sender->AsInteger() == 1 && CountNonZeroSessionCategories(tblCheckIn) > 0) {
      ShowInformationMessage(
          "You cannot excuse attendance for this member because one or more of the categories (e.g. Attendance, "
          "Uniform, Bible, Book, Bonus, etc) has been marked, or there is a completed handbook Section for this "
          "date.");
      // Writing the field back fires this same handler again; the flag makes that inner call
      // return at once.
      TFlagOn quiet(FChangingRow);
      Sender->SetAsInteger(0);
    }
  }
  PostRowNow();
  colAttend->ReadOnly = RowInt("Attend_Excused") == 1;
  // The row can still be in edit here when PostRowNow put the post off, and then it is not reread.
  if (!IsEditMode(tblCheckIn->State())) tblCheckIn->Refresh();
}

void TFormCheckInList::SSAttendExcusedChange(TField* Sender) {
  if (FChangingRow) return;
  {
    TOwnHandler handler(*this);
    // Present and excused may not stand together, so one gives way: yes leaves SS_Attend 0 and the
    // excuse 1, no leaves SS_Attend 1 and the excuse 0. Both writes are quiet, and one recount
    // follows.
    if (Sender->AsInteger() == 1 && RowInt("SS_Attend") == 1) {
      const bool yes = AskYesNo(
          "This member is currently marked as present for SS/Church. If you mark this as an excused SS/Church "
          "absence, the SS/Church Attendance checkbox will be cleared.\r\rAre you sure you want to do this?");
      TFlagOn quiet(FChangingRow);
      if (yes) tblCheckIn->FieldByName("SS_Attend")->SetAsInteger(0);
      else Sender->SetAsInteger(0);
    }
    RecalculateRowPoints();
  }
  PostRowNow();
  colSS_Attend->ReadOnly = RowInt("SS_Attend_Excused") == 1;
  if (!IsEditMode(tblCheckIn->State())) tblCheckIn->Refresh();
}

// ---- team colour and name ------------------------------------------------------------------------

void TFormCheckInList::TeamChange(TField* Sender) {
  if (FChangingRow || FRecordsAreLoading) return;
  TOwnHandler handler(*this);
  const bool color = Sender->FieldName() == "Team_Color";
  const std::string lead =
      color ? "The Team Color has been changed on this member's master record, and it has been changed for this "
              "week. "
            : "";
  const bool future = ChangeSessionTeamValue(*tblCheckIn, color, RowWho(), lead, FChangingRow);
  if (!future) return;
  tblCheckIn->Refresh();
  if (FormManager() != nullptr) {
    FormManager()->RefreshMemberAttendanceData();
    // A changed team name refreshes no people list; a changed colour refreshes list 8 for a
    // Clubber and list 9 for anyone else.
    if (color) FormManager()->RefreshAList(tblCheckIn->FieldByName("Member_Type")->AsString() == "Clubber" ? 8 : 9, true);
  }
}

// ---- the speed check -----------------------------------------------------------------------------

void TFormCheckInList::ActionSpeedCheckExecute(TPersistent*) {
  const bool down = ActionSpeedCheck->Checked();
  if (TMainWindowRoutines* main = FormMain()) main->CheckInListSpeedCheck = down;
  colAttend->Highlighted = down;
  CurrentTV->Invalidate();
}

void TFormCheckInList::RunSpeedCheck() {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  // True for a visible column among these eight; a hidden column and a field outside the eight
  // both give false.
  const auto shown = [this](const char* aField) {
    for (TGridColumn* c : {colSS_Attend, colUniform, colBible, colHandbook, colBonus, colCustom_Chkbox1,
                           colCustom_Chkbox2, colDues_Pd})
      if (c->FieldName() == aField) return c->Visible();
    return false;
  };
  CopyAttendanceToMarks(*main, *tblCheckIn, shown, FChangingRow);
}

}  // namespace ks
