// The check-in list's actions: attendance and excused absences of the
// selected rows, their status, flag, team colour and team name, the week's
// team colours of the chosen clubs, handbook and uniform assignment, and the
// actions on the focused member (a visitor he brought, registration with a
// payment, photos, profile and registration form, the book's inventory item,
// a book taken off the list, his points recalculated).
#include <string>
#include <unordered_set>
#include <vector>

#include "app/foundation/bulk_actions.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/attendance_counts.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/main_routines.h"
#include "app/members/people_list_seams.h"
#include "app/members/registration_window.h"
#include "app/programme/checkin_list.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"

namespace ks {

namespace {

// Does nothing when the main window's services are not there. Callers must pair off with on
// themselves; the batch methods below do so through a local struct whose destructor turns the
// timer on again, so an early return or an exception cannot leave it off.
void SetMinuteTimerForActions(bool aOn) {
  if (IMainWindowServices* s = MainWindowServices()) s->SetMinuteTimerEnabled(aOn);
}

// Sets a flag for the length of a block and then puts back the value it had, rather than false. If
// the flag was already true when the block began, it stays true afterwards, so an inner block does
// not end an outer one's quiet period. The flag is held by reference and must outlive the guard.
struct TActionFlagOn {
  explicit TActionFlagOn(bool& aFlag) : Flag(aFlag), Was(aFlag) { Flag = true; }
  ~TActionFlagOn() { Flag = Was; }
  bool& Flag;
  bool Was;
};

// Worded for two or more: 2 gives "both Members " and 5 gives "all 5 Members ". The callers skip
// their question when exactly one row is selected, so there is no singular form.
std::string SelectedMembersText(int n) { return n == 2 ? "both Members " : "all " + IntToStr(n) + " Members "; }

}  // namespace

// Connects each action to its handler. The handlers capture this form, and the bulk ones work out
// the selected rows when they run, not when they are bound. Call it once: the popup handler is
// wrapped around the one already there, so a second call would nest another wrapper and update the
// states twice for each popup.
void TFormCheckInList::BindActions() {
  ActionPresent->OnExecute = [this](TPersistent*) { SetAttendanceOfSelected(1); };
  ActionNotPresent->OnExecute = [this](TPersistent*) { SetAttendanceOfSelected(0); };
  ActionExcuseClub->OnExecute = [this](TPersistent*) { SetExcusedOfSelected(true, false, 1); };
  ActionExcuseSS->OnExecute = [this](TPersistent*) { SetExcusedOfSelected(false, true, 1); };
  ActionExcuseClubAndSS->OnExecute = [this](TPersistent*) { SetExcusedOfSelected(true, true, 1); };
  ActionClearExcusedClub->OnExecute = [this](TPersistent*) { SetExcusedOfSelected(true, false, 0); };
  ActionClearExcusedSS->OnExecute = [this](TPersistent*) { SetExcusedOfSelected(false, true, 0); };
  ActionClearExcusedClubAndSS->OnExecute = [this](TPersistent*) { SetExcusedOfSelected(true, true, 0); };
  ActionExcuseClub->SetCaption("Club absence of selected member(s) for this week");
  ActionExcuseSS->SetCaption("Church/SS absence of selected member(s) for this week");
  ActionExcuseClubAndSS->SetCaption("Club and Church/SS absence of selected member(s) for this week");
  ActionClearExcusedClub->SetCaption("Club absence of selected member(s) for this week");
  ActionClearExcusedSS->SetCaption("Church/SS absence of selected member(s) for this week");
  ActionClearExcusedClubAndSS->SetCaption("Club and Church/SS absences of selected member(s) for this week");
  const std::vector<std::pair<TAction*, const char*>> statuses = {
      {ActionStatusActive, "Active"},     {ActionStatusArchived, "Archived"}, {ActionStatusGraduated, "Graduated"},
      {ActionStatusInactive, "Inactive"}, {ActionStatusProspect, "Prospect"}, {ActionStatusVisitor, "Visitor"}};
  for (const auto& [action, status] : statuses) {
    // Each handler needs its own copy of the text, because it runs long after the loop's variables
    // are gone.
    const std::string s = status;
    action->OnExecute = [this, s](TPersistent*) { SetStatusOfSelectedMembers(s, CurrentTV, tblCheckIn); };
  }
  const std::vector<std::pair<TAction*, const char*>> flags = {
      {ActionFlagNone, ""},     {ActionFlagRed, "Red"},     {ActionFlagYellow, "Yellow"}, {ActionFlagGreen, "Green"},
      {ActionFlagBlue, "Blue"}, {ActionFlagBlack, "Black"}, {ActionFlagWhite, "White"}};
  for (const auto& [action, flag] : flags) {
    const std::string f = flag;
    action->OnExecute = [this, f](TPersistent*) { SetFlagOfSelectedMembers(f, CurrentTV, tblCheckIn); };
  }
  for (int i = 0; i < mnuTeamColors->Count(); ++i) {
    TMenuItem* item = mnuTeamColors->Items(i);
    // Items with an action of their own are left to that action, and "-" is a separator line.
    // Every other item counts as a colour, with its caption passed on as the colour's name, so an
    // item added to this menu without an action becomes a team colour choice.
    if (item->Action() != nullptr || item->Caption() == "-") continue;
    // The caption is read at the click, so a colour renamed after binding is passed on under its
    // new name.
    item->OnClick = [this, item](TPersistent*) {
      SetTeamColorOfSelectedMembers(item->Caption(), CurrentTV, tblCheckIn);
    };
  }
  ActionSetTeamName->OnExecute = [this](TPersistent*) { SetTeamNameOfSelectedMembers(CurrentTV, tblCheckIn); };
  ActionClearTeamColors->OnExecute = [this](TPersistent* s) { ActionClearTeamColorsExecute(s); };
  ActionResetTeamColors->OnExecute = [this](TPersistent* s) { ActionResetTeamColorsExecute(s); };
  ActionAssignHandbook->OnExecute = [this](TPersistent* s) { ActionAssignHandbookExecute(s); };
  ActionAssignUniform->OnExecute = [this](TPersistent* s) { ActionAssignUniformExecute(s); };
  ActionAddVisitor->OnExecute = [this](TPersistent* s) { ActionAddVisitorExecute(s); };
  ActionRegisterAndPay->OnExecute = [this](TPersistent* s) { ActionRegisterAndPayExecute(s); };
  ActionPhotos->OnExecute = [this](TPersistent* s) { ActionPhotosExecute(s); };
  ActionPrintMemberProfile->OnExecute = [this](TPersistent* s) { ActionPrintMemberProfileExecute(s); };
  ActionPrintRegistrationForm->OnExecute = [this](TPersistent* s) { ActionPrintRegistrationFormExecute(s); };
  ActionOpenInventoryItem->OnExecute = [this](TPersistent* s) { ActionOpenInventoryItemExecute(s); };
  ActionSetBookNotCurrent->OnExecute = [this](TPersistent* s) { ActionSetBookNotCurrentExecute(s); };
  ActionRecalculatePointTotalsSelectedMember->OnExecute = [this](TPersistent* s) { ActionRecalculatePointsExecute(s); };
  // The shared actions module is looked up at each click and both pointers are tested, so the item
  // simply does nothing while the module or its action is missing.
  ActionNewMember->OnExecute = [](TPersistent*) {
    if (TDMActionsAndImages* actions = DMActionsAndImages())
      if (actions->ActionNewMember != nullptr) actions->ActionNewMember->Execute();
  };
  // The handler already on the menu is copied before it is replaced, and runs first. The states
  // are then worked out at each popup, so they match the selection and the focused row at that
  // moment.
  const TNotifyEvent popup = dxBarPopupMenu1->OnPopup;
  dxBarPopupMenu1->OnPopup = [this, popup](TPersistent* s) {
    if (popup) popup(s);
    UpdateActionStates();
  };
  UpdateActionStates();
}

// Enables the actions from three facts: whether the list has rows, how many are selected, and
// whether the current row's member is checked out. The attendance, excuse and team colour actions
// stay enabled for a checked-out member because their handlers test the lock row by row and leave
// such members out.
void TFormCheckInList::UpdateActionStates() {
  const bool rows = tblCheckIn->Active() && !tblCheckIn->IsEmpty();
  const int selected = CurrentTV->SelectedRowCount();
  // No selection counts as one member too, since the single-member actions work on the table's
  // current row. With 0 or 1 rows selected this is true, with 2 it is false.
  const bool one = rows && selected <= 1;
  // Testing rows first keeps RowInt from reading a field of a closed or empty table.
  const bool locked = rows && PersonIsLocked(RowInt("Person_ID"));
  for (TAction* a : {ActionPresent, ActionNotPresent, ActionExcuseClub, ActionExcuseSS, ActionExcuseClubAndSS,
                     ActionClearExcusedClub, ActionClearExcusedSS, ActionClearExcusedClubAndSS, ActionClearTeamColors,
                     ActionResetTeamColors, ActionSetTeamName, ActionAssignHandbook, ActionPrintMemberProfile,
                     ActionPrintRegistrationForm, ActionStatusActive, ActionStatusArchived, ActionStatusGraduated,
                     ActionStatusInactive, ActionStatusProspect, ActionStatusVisitor, ActionFlagNone, ActionFlagRed,
                     ActionFlagYellow, ActionFlagGreen, ActionFlagBlue, ActionFlagBlack, ActionFlagWhite})
    a->SetEnabled(rows);
  ActionNewMember->SetEnabled(true);
  ActionPhotos->SetEnabled(one);
  ActionRecalculatePointTotalsSelectedMember->SetEnabled(rows);
  // The actions that change the member's data wait while he is checked out.
  ActionAddVisitor->SetEnabled(one && !locked);
  ActionRegisterAndPay->SetEnabled(one && !locked);
  ActionAssignUniform->SetEnabled(one && !locked);
  // The book actions need a member row as well as a book row. Opening the inventory item changes
  // nothing on the member, so unlike the notes and the "not current" action it does not wait for
  // the lock.
  const bool book = rows && tblBook->Active() && !tblBook->IsEmpty();
  ActionSetBookNotCurrent->SetEnabled(book && !locked);
  ActionOpenInventoryItem->SetEnabled(book);
  cxMemoNotes->SetEnabled(book && !locked);
}

// Makes the bulk actions work without an explicit selection by selecting the focused row first.
// The result is 0 only when nothing is selected and no row has the focus, and callers then stop.
int TFormCheckInList::SelectFocusedWhenNone() {
  if (CurrentTV->SelectedRowCount() == 0 && CurrentTV->FocusedRow() >= 0) CurrentTV->SelectRow(CurrentTV->FocusedRow(), false);
  return CurrentTV->SelectedRowCount();
}

// ---- attendance and excused absences -----------------------------------------------------------

void TFormCheckInList::SetAttendanceOfSelected(int aAttend) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  // A pending edit is posted before the question and the walk, because the loop below moves the
  // table to other rows and opens edits of its own.
  PostCheckInChanges();
  const int n = SelectFocusedWhenNone();
  if (n == 0) return;
  const bool speed = ActionSpeedCheck->Checked();
  if (n != 1) {
    const std::string question =
        "Are you sure you want to set the Attendance of " + SelectedMembersText(n) + " to " +
        (aAttend == 1 ? "\"Present\"" : "\"Not Present\"") + "?\r\r" +
        (speed ? "SpeedCheck is ON, other checkboxes will be affected."
               : "SpeedCheck is OFF, no other checkboxes will be affected.");
    if (!AskYesNo(question)) return;
  }
  // The members and the current one are noted as IDs before the loop. Locate moves the current row
  // and RefreshTheList reloads the table, so row positions would not hold, while an ID can be
  // looked up again.
  const std::vector<int32_t> ids = SelectedPersonIDs(CurrentTV);
  const int32_t focused = RowInt("Person_ID");
  IMainWindowShell* shell = MainWindowShell();
  TCursorGuard cursor;
  SetMinuteTimerForActions(false);
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, n);
  std::vector<std::string> left;
  // Undoes the preparation on every way out, exceptions included: first the progress display, then
  // the minute timer. The cursor guard was declared earlier, so it ends after this one.
  struct TEnd {
    IMainWindowShell* Shell;
    ~TEnd() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
      SetMinuteTimerForActions(true);
    }
  } end{shell};
  for (int32_t person : ids) {
    if (shell != nullptr) shell->LongProcessProgress();
    // A member who is no longer among the list's rows is passed over without a message. The lock,
    // excuse and name reads that follow all rely on the table standing on this member.
    if (!tblCheckIn->Locate("Person_ID", Variant(person), {})) continue;
    if (PersonIsLocked(person)) {
      ShowWarningMessage(tblCheckIn->FieldByName("vFiling_Name")->AsString() +
                         " is currently checked out, so you cannot edit this record at this time.");
      continue;
    }
    // An excused absence is not marked present: the row's own rule.
    if (aAttend == 1 && RowInt("Attend_Excused") == 1) {
      left.push_back(tblCheckIn->FieldByName("vFiling_Name")->AsString());
      continue;
    }
    {
      // The block ends before Post, so FChangingRow is back to its former value when the post's
      // events run. The steps inside are in order: Attend first, then the speed check that may
      // change other boxes, then the points, which have to count the final marks.
      TActionFlagOn quiet(FChangingRow);
      tblCheckIn->Edit();
      tblCheckIn->FieldByName("Attend")->SetAsInteger(aAttend);
      if (speed) RunSpeedCheck();
      main->CalculateCategoryPoints(tblCheckIn);
    }
    tblCheckIn->Post();
  }
  // A single selected row stays selected, while a larger selection is dropped so that the next
  // action does not hit the same group by accident. Example: of three selected members, one
  // excused and one checked out, "Present" writes one row, warns about the second and names the
  // excused one at the end.
  if (n > 1) CurrentTV->ClearSelection();
  RefreshTheList();
  if (focused > 0) tblCheckIn->Locate("Person_ID", Variant(focused), {});
  if (!left.empty()) {
    std::string text = "These members were left unchanged because their marks do not allow it:";
    for (const std::string& name : left) text += "\r" + name;
    ShowInformationMessage(text);
  }
}

// aClub and aSS choose which of the two excuses is written, and aValue is 1 to excuse or 0 to
// clear. It runs like the attendance change: post, ask when several are selected, walk the IDs,
// reload, return to the member.
void TFormCheckInList::SetExcusedOfSelected(bool aClub, bool aSS, int aValue) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  PostCheckInChanges();
  const int n = SelectFocusedWhenNone();
  if (n == 0) return;
  if (n != 1) {
    const std::string verb = aValue == 1 ? "Excuse" : "Clear the Excused";
    const std::string what = aClub && aSS ? "Club and Church/SS" : aClub ? "Club" : "Church/SS";
    if (!AskYesNo("Are you sure you want to " + verb + " the " + what + " absence of " + SelectedMembersText(n))) return;
  }
  const std::vector<int32_t> ids = SelectedPersonIDs(CurrentTV);
  const int32_t focused = RowInt("Person_ID");
  IMainWindowShell* shell = MainWindowShell();
  TCursorGuard cursor;
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, n);
  std::vector<std::string> left;
  struct TEnd {
    IMainWindowShell* Shell;
    ~TEnd() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
    }
  } end{shell};
  for (int32_t person : ids) {
    if (shell != nullptr) shell->LongProcessProgress();
    if (!tblCheckIn->Locate("Person_ID", Variant(person), {})) continue;
    if (PersonIsLocked(person)) {
      ShowWarningMessage(tblCheckIn->FieldByName("vFiling_Name")->AsString() +
                         " is currently checked out, so you cannot edit this record at this time.");
      continue;
    }
    // A marked row is not excused: the row's own rules.
    if (aValue == 1 && ((aClub && CountNonZeroSessionCategories(tblCheckIn) > 0) || (aSS && RowInt("SS_Attend") == 1))) {
      left.push_back(tblCheckIn->FieldByName("vFiling_Name")->AsString());
      continue;
    }
    {
      TActionFlagOn quiet(FChangingRow);
      tblCheckIn->Edit();
      // Only the chosen fields are written, so excusing the club absence leaves an existing
      // Church/SS excuse as it was. The points are recounted after both writes and before the
      // post, so they are stored with the row.
      if (aClub) tblCheckIn->FieldByName("Attend_Excused")->SetAsInteger(aValue);
      if (aSS) tblCheckIn->FieldByName("SS_Attend_Excused")->SetAsInteger(aValue);
      main->CalculateCategoryPoints(tblCheckIn);
    }
    tblCheckIn->Post();
  }
  if (n > 1) CurrentTV->ClearSelection();
  RefreshTheList();
  if (focused > 0) tblCheckIn->Locate("Person_ID", Variant(focused), {});
  if (FormManager() != nullptr) FormManager()->RefreshMemberAttendanceData();
  if (!left.empty()) {
    std::string text = "These members were left unchanged because their marks do not allow it:";
    for (const std::string& name : left) text += "\r" + name;
    ShowInformationMessage(text);
  }
}

// ---- the week's team colours -------------------------------------------------------------------

namespace {

// The members of the date within the clubs condition, each with his club.
struct TWeekRow {
  int32_t Person_ID;
  std::string Club_Name;
};

// Reads the table directly, so the list's member type, status and search do not narrow the result;
// only the date and the clubs do. The condition is appended behind a finished where clause and
// must therefore be empty or begin with "and". The rows are copied out first, so callers can
// update the same table afterwards.
std::vector<TWeekRow> RowsOfTheWeek(TDateTime aDate) {
  TRavirQuery q("select Person_ID, Club_Name from Person_Session where (Session_Date = :vSession_Date) " +
                CheckInListClubsCondition());
  q.Date("vSession_Date", aDate);
  std::vector<TWeekRow> rows;
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next())
    rows.push_back({r.FieldByName("Person_ID")->AsInteger(), r.FieldByName("Club_Name")->AsString()});
  return rows;
}

// Writes past tblCheckIn, straight to the member's row of that date. The list shows the new colour
// only after the caller has refreshed the table and the grid.
void SetTeamColorOfRow(int32_t aPerson_ID, TDateTime aDate, const std::string& aColor) {
  TRavirQuery u("update Person_Session set Team_Color = :vTeam_Color "
                "where (Person_ID = :vPerson_ID) and (Session_Date = :vSession_Date) ");
  u.Str("vTeam_Color", aColor).Int("vPerson_ID", aPerson_ID).Date("vSession_Date", aDate);
  u.Exec();
}

// Whether each member the lock rule holds is locked, read once: the members
// checked out, and which copy is open.
class TLockedMembers {
 public:
  TLockedMembers() {
    TRavirQuery q("select Person_ID from Person where IsCheckedOut = True");
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) FCheckedOut.insert(r.FieldByName("Person_ID")->AsInteger());
  }
  bool Locked(int32_t aPerson_ID) const {
    return aPerson_ID != 0 && (FCheckedOut.count(aPerson_ID) > 0) == IsPrimaryDatabase();
  }

 private:
  std::unordered_set<int32_t> FCheckedOut;
};

void TellCheckedOutLeft(int aCount) {
  if (aCount > 0) ShowInformationMessage(IntToStr(aCount) + " checked-out members were left unchanged.");
}

}  // namespace

void TFormCheckInList::ActionClearTeamColorsExecute(TPersistent*) {
  if (!AskYesNo("Set Team Colors to \"None\" for All Members in the " + cxCheckComboBoxClubs->Text() +
                " club(s) for this week?"))
    return;
  PostCheckInChanges();
  const TDateTime date = CurrentClubDate();
  TCursorGuard cursor;
  // Checked-out members keep their rows; one statement changes the rest.
  std::string locked;
  int lockedCount = 0;
  const TLockedMembers lock;
  for (const TWeekRow& r : RowsOfTheWeek(date))
    if (lock.Locked(r.Person_ID)) {
      locked += (locked.empty() ? "" : ",") + IntToStr(r.Person_ID);
      ++lockedCount;
    }
  TRavirQuery u("update Person_Session set Team_Color = :vTeam_Color where (Session_Date = :vSession_Date) " +
                CheckInListClubsCondition() + (locked.empty() ? std::string() : " and Person_ID not in (" + locked + ")"));
  u.Str("vTeam_Color", "None").Date("vSession_Date", date);
  u.Exec();
  tblCheckIn->Refresh();
  TellCheckedOutLeft(lockedCount);
}

void TFormCheckInList::ActionResetTeamColorsExecute(TPersistent*) {
  if (!AskYesNo("Reset the Team Colors for all members in the " + cxCheckComboBoxClubs->Text() +
                " club(s) for this week?\r\rNote: The Team Color for each person will be set according to the "
                "default value as established in each person's Member record."))
    return;
  PostCheckInChanges();
  const TDateTime date = CurrentClubDate();
  TCursorGuard cursor;
  cxGrid->SetEnabled(false);
  int lockedCount = 0;
  try {
    const TLockedMembers lock;
    for (const TWeekRow& r : RowsOfTheWeek(date)) {
      if (lock.Locked(r.Person_ID)) {
        ++lockedCount;
        continue;
      }
      SetTeamColorOfRow(r.Person_ID, date, TAttendanceCounts::GetPersonTeamColor(r.Person_ID, r.Club_Name));
    }
  } catch (...) {
    cxGrid->SetEnabled(true);
    throw;
  }
  cxGrid->SetEnabled(true);
  tblCheckIn->Refresh();
  TellCheckedOutLeft(lockedCount);
}

// ---- handbook and uniform ----------------------------------------------------------------------

void TFormCheckInList::ActionAssignHandbookExecute(TPersistent*) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  // Unlike the attendance actions, this one does not select the focused row by itself: with
  // nothing selected it ends silently.
  const int n = CurrentTV->SelectedRowCount();
  if (n == 0) return;
  if (n > 1) {
    const std::string question =
        "Are you sure you want to assign the same handbook to " +
        (n == 2 ? std::string("both Members? ") : "all " + IntToStr(n) + " Members? ") +
        "\r\rIMPORTANT: The choices you make on the Handbook Assignment dialog will apply to all selected members, "
        "including the Translation and the optional creation of Fees. \r\rNote: If a member already has the "
        "handbook assigned, it will not be duplicated.";
    if (!AskYesNo(question)) {
      // Answering no also discards a half-made change in the required sections query.
      if (qrySectionReq->Active() && IsEditMode(qrySectionReq->State())) qrySectionReq->Cancel();
      return;
    }
  }
  const std::vector<int32_t> ids = SelectedPersonIDs(CurrentTV);
  const std::string club = tblCheckIn->FieldByName("Club_Name")->AsString();
  const int32_t person = RowInt("Person_ID");
  SetMinuteTimerForActions(false);
  // While FSectionUpdateRunning is set, the list is neither posted before the dialog nor cleared,
  // posted and refreshed after it.
  if (!FSectionUpdateRunning) PostCheckInChanges();
  cxGrid->SetEnabled(false);
  struct TEnd {
    TFormCheckInList& List;
    ~TEnd() {
      List.cxGrid->SetEnabled(true);
      SetMinuteTimerForActions(true);
    }
  } end{*this};
  // The dialog gets its members in one of two ways: a single one as the person with an empty ID
  // list, several as the ID list with person 0. The club is the current row's in both cases.
  if (n == 1)
    RunAssignmentDialog(HandbookAssignmentDialogClass, "The handbook assignment dialog", club, person, false, {}, this);
  else
    RunAssignmentDialog(HandbookAssignmentDialogClass, "The handbook assignment dialog", club, 0, false, ids, this);
  if (!FSectionUpdateRunning) {
    if (n > 1) CurrentTV->ClearSelection();
    PostCheckInChanges();
    if (tblBook->Active()) tblBook->Refresh();
  }
}

void TFormCheckInList::ActionAssignUniformExecute(TPersistent*) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  RunAssignmentDialog(UniformAssignmentDialogClass, "The uniform assignment dialog",
                      tblCheckIn->FieldByName("Club_Name")->AsString(), RowInt("Person_ID"), false, {}, this);
}

// ---- the focused member ------------------------------------------------------------------------

void TFormCheckInList::ActionAddVisitorExecute(TPersistent*) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  PostCheckInChanges();
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormAddAVisitorDlg", RowInt("Person_ID"));
}

void TFormCheckInList::ActionRegisterAndPayExecute(TPersistent*) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  PostCheckInChanges();
  SelectFocusedWhenNone();
  // Noted before the registration and the reload, either of which may move the current row, so
  // that the list can return to this member.
  const int32_t person = RowInt("Person_ID");
  RegisterAndPaySelectedMembers(CurrentTV, tblCheckIn);
  CurrentTV->ClearSelection();
  RefreshTheList();
  tblCheckIn->Locate("Person_ID", Variant(person), {});
  if (TFormManager* m = FormManager())
    for (int list : {10, 8, 9}) m->RefreshAList(list);
}

void TFormCheckInList::ActionPhotosExecute(TPersistent*) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  TForm* dialog = TFormManager::CreateDialog(PhotoListDialogClass, Application);
  if (dialog == nullptr) {
    ShowInformationMessage("The photo list is not available in this version.");
    return;
  }
  // A dialog without the IPhotoList interface is still shown, just without a member set up. If
  // SetupRecord throws, the dialog is released here, because ShowModalAndFree, which would free
  // it, is not reached.
  if (auto* photos = dynamic_cast<IPhotoList*>(dialog)) {
    try {
      photos->SetupRecord(RowInt("Person_ID"));
    } catch (...) {
      dialog->Release();
      throw;
    }
  }
  ShowModalAndFree(dialog);
}

void TFormCheckInList::ActionPrintMemberProfileExecute(TPersistent*) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  std::vector<std::string> names = SelectedColumnTexts(CurrentTV, "vFiling_Name");
  // Without a selection the current row's member is reported. The member type passed along comes
  // from the current row alone, even when several names are selected.
  if (names.empty()) names.push_back(tblCheckIn->FieldByName("vFiling_Name")->AsString());
  ShowMemberReport(MemberProfileReportClass, MemberProfileReport, names,
                   tblCheckIn->FieldByName("Member_Type")->AsString());
}

void TFormCheckInList::ActionPrintRegistrationFormExecute(TPersistent*) {
  if (!tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  const std::string type = tblCheckIn->FieldByName("Member_Type")->AsString();
  // A leader's form is looked up by the household's filing name, anyone else's by the member's
  // own.
  const std::string name = type == "Leader" ? GetHouseholdFilingName(RowInt("Household_ID"))
                                            : tblCheckIn->FieldByName("vFiling_Name")->AsString();
  ShowMemberReport(RegistrationFormReportClass, RegistrationFormReport, {name}, type);
}

void TFormCheckInList::ActionOpenInventoryItemExecute(TPersistent*) {
  if (!tblBook->Active() || tblBook->IsEmpty()) return;
  if (!WindowClassAvailable("TFormInventory", "The inventory item window is not available in this version.")) return;
  FormManager()->OpenForm("TFormInventory", GetInventoryIDByItemNumber(tblBook->FieldByName("Item_Number")->AsString()));
}

void TFormCheckInList::ActionSetBookNotCurrentExecute(TPersistent*) {
  if (!tblBook->Active() || tblBook->IsEmpty()) return;
  // A pending edit, such as typed notes, is posted on its own first, so it is stored before the
  // book is marked as not current. The grid is sized last, after the refresh has settled which
  // books remain.
  if (IsEditMode(tblBook->State())) tblBook->Post();
  tblBook->Edit();
  tblBook->FieldByName("IsCurrent")->SetAsBoolean(false);
  tblBook->Post();
  tblBook->Refresh();
  if (FormManager() != nullptr) FormManager()->RefreshMemberHandbookData();
  SizeBookGrid();
}

void TFormCheckInList::ActionRecalculatePointsExecute(TPersistent*) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !tblCheckIn->Active() || tblCheckIn->IsEmpty()) return;
  PostCheckInChanges();
  const int32_t person = RowInt("Person_ID");
  {
    TCursorGuard cursor;
    // An empty relevant year falls back to the current club year. The surrounding block ends the
    // wait cursor before the list is reloaded, and the reload has to come before Locate, which
    // then finds the member among the new rows.
    main->RecalculatePointsOfYear(FRelevantClubYear.empty() ? CurrentClubYear() : FRelevantClubYear, person, nullptr,
                                  [](const std::string& l) { WriteErrorLog(l); }, false);
  }
  RefreshTheList();
  tblCheckIn->Locate("Person_ID", Variant(person), {});
}

}  // namespace ks
