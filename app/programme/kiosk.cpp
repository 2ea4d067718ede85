/*
 * Runs the visitor's side of the kiosk: a search page, a members page and a timer that takes an
 * idle station back to the search. A search fills qrySearch; Next takes its current household and
 * copies that family's session rows into an in-memory table, keeping each Attend value as it was
 * read. Done, a timeout or a menu command calls ApplyMarks, which compares the table with those
 * kept values and writes the differences to Person_Session. The steps set FSecondsElapsed back to
 * 0 and the timer counts it up. Created must run first, since it makes the in-memory table.
 */
#include "app/programme/kiosk.h"

#include <exception>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

TFormKiosk::TFormKiosk(TComponent* Owner) : TFormKioskLayout(Owner) {}

// The timer goes off first, so that no tick reaches a form being taken down. After FormClose the
// same calls find nothing left to do.
TFormKiosk::~TFormKiosk() {
  Timer1->SetEnabled(false);
  CloseQueries();
}

void TFormKiosk::Created() {
  Timer1->SetEnabled(false);
  SetConstraints(TSizeConstraints{1000, 600, 0, 0});
  editUserName->Clear();
  editPassword->Clear();
  ksdb::TKSDBTable* sessions = DM1()->tblPerson_Session;
  if (!sessions->Active()) sessions->Open();
  // The pages switch themselves: the tabs are hidden by the page control.

  const std::string date = DateToStr(CurrentClubDate());
  lblStep3->SetCaption("Step 3: Select the family members who are present on " + date);
  lblCurrentClubDate->SetCaption("Current Club Date: " + date + "  ");
  ksdb::TKSDBTable* admin = DM1()->tblAdministration;
  if (!admin->Active()) admin->Open();
  admin->First();
  lblWelcome->SetCaption("Welcome to " + admin->FieldByName("Church_Name")->AsString() + ".  Please check in.");

  // memTableMembers is still null here, which CloseQueries allows for. The call leaves the Next
  // button off until a search finds rows.
  CloseQueries();
  PageControl1->SetActivePage(tsSearch);
  CreateMembersTable();
  dsMembers->SetDataSet(memTableMembers);
  gridFamilyTV->OnFocusedRecordChanged = [this](TGridView*, int, int) { UpdateNextButton(); };
  gridFamilyTV->OnSelectionChanged = [this](TGridView*) { UpdateNextButton(); };

  // With this flag set cbStyleSelect returns at once, so filling the list and choosing the stored
  // style cannot be taken for a visitor's choice and written back to DB_User.
  FLoadingOptions = true;
  cbStyle->Items.Clear();
  for (const std::string& s : StyleNames()) cbStyle->Items.Add(s);
  TRavirQuery style("select Style from DB_User where User_ID = :vUser");
  style.Int("vUser", CurrentUserID());
  // The stored name can differ from the one offered: "MoneyTwins" in DB_User selects "BlueSky" in
  // the list.
  cbStyle->SetItemIndex(cbStyle->Items.IndexOf(StyleFromStoredName(VarToStr(style.Scalar()))));
  OpenKioskRow();
  FLoadingOptions = false;
  ShowInstructions();
  // One tick a second lets FSecondsElapsed count in seconds. The timer itself stays off until
  // StartResetTimer.
  Timer1->SetInterval(1000);
  lblCountdown->SetCaption("");
}

// Sets the 30 second default first, so that a user without a row, or with a Reset_Interval of 0 or
// less, still gets a usable interval. The column holds seconds and the field milliseconds: 45
// becomes 45000. Locate also moves the table to the user's row, which ShowInstructions relies on.
void TFormKiosk::OpenKioskRow() {
  if (!tblKiosk->Active()) tblKiosk->Open();
  FTimerResetInterval = 30000;
  if (tblKiosk->Locate("User_ID", Variant(CurrentUserID()), {})) {
    const int seconds = tblKiosk->FieldByName("Reset_Interval")->AsInteger();
    if (seconds > 0) FTimerResetInterval = seconds * 1000;
  }
}

void TFormKiosk::ShowInstructions() {
  // When Locate found no row the table may stand on another user's, so the number is compared
  // again before any text is shown.
  const bool found = tblKiosk->Active() && !tblKiosk->IsEmpty() &&
                     tblKiosk->FieldByName("User_ID")->AsInteger() == CurrentUserID();
  memoInstructions->SetText(found ? tblKiosk->FieldByName("Instructions")->AsString() : "");
}

// Builds the table the ticks are made in, so that Person_Session is not touched until ApplyMarks.
// FillMembers copies by field name: a column added to its list has to be added here too.
void TFormKiosk::CreateMembersTable() {
  memTableMembers = new ksdb::TKSDBTable(this);
  memTableMembers->SetDatabaseName(MemoryDatabaseName);
  memTableMembers->SetTableName(KioskMembersTableName);
  ksdb::TKSDBFieldDefs& f = memTableMembers->FieldDefs();
  f.Clear();
  f.Add("PrimaryKey", ftAutoInc, 0, true);
  f.Add("Household_ID", ftInteger);
  f.Add("Person_ID", ftInteger);
  f.Add("Filing_Name", ftString, 40);
  f.Add("First_Name", ftString, 25);
  f.Add("Last_Name", ftString, 25);
  f.Add("Member_Type", ftString, 10);
  f.Add("Grade", ftString, 3);
  f.Add("Gender", ftString, 6);
  f.Add("Status", ftString, 10);
  f.Add("Club_Name", ftString, 20);
  f.Add("Attend", ftSmallint);
  f.Add("Session_Date", ftDateTime);
  memTableMembers->IndexDefs().Clear();
  memTableMembers->IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  // FormClose empties the table without deleting it, so one of this name may already exist when
  // the window is opened again.
  if (!memTableMembers->Exists()) memTableMembers->CreateTable();
  memTableMembers->SetExclusive(true);
  memTableMembers->Open();
}

void TFormKiosk::FormShow(TPersistent*) {
  if (editSearch->CanFocus()) editSearch->SetFocus();
}

void TFormKiosk::FormClose(TPersistent*, TCloseAction& Action) {
  Timer1->SetEnabled(false);
  CloseQueries();
  Action = TCloseAction::caFree;
}

// Created leaves the timer off, so nothing is counted before this call. Calling it while the timer
// runs just starts the count again.
void TFormKiosk::StartResetTimer() {
  FSecondsElapsed = 0;
  Timer1->SetEnabled(true);
}

// Drops what belongs to one family. Each dataset is tested first, because this also runs before
// the members table exists and again from the destructor. The button comes last, as it depends on
// qrySearch being closed.
void TFormKiosk::CloseQueries() {
  if (qrySearch->Active()) qrySearch->Close();
  FReadAttend.clear();
  if (memTableMembers != nullptr && memTableMembers->Active()) memTableMembers->EmptyTable();
  UpdateNextButton();
}

// ---- family search

void TFormKiosk::editSearchKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  // A key of 0 tells the edit that Return has been dealt with.
  Key = 0;
  SearchFamilies();
}

void TFormKiosk::btnSearchClick(TPersistent*) { SearchFamilies(); }

// Finds Active households whose filing name begins with the text, whatever its case: " mil " is
// trimmed and sent as "MIL%". A blank text returns early and leaves the former result in place.
void TFormKiosk::SearchFamilies() {
  FSecondsElapsed = 0;
  const std::string text = Trim(editSearch->Text());
  if (text.empty()) return;
  lblNotCheckedIn->SetCaption("");
  qrySearch->Close();
  qrySearch->SetSQL(
      "select Household_ID, Filing_Name, Parent_Name, City, Postal_Code from Household "
      "where (Upper(Filing_Name) like :vName) and Status = :vStatus order by Filing_Name");
  qrySearch->ParamByName("vName")->SetValue(Variant(UpperCase(text) + "%"));
  qrySearch->ParamByName("vStatus")->SetValue(Variant(std::string("Active")));
  qrySearch->Open();
  UpdateNextButton();
  if (qrySearch->IsEmpty()) {
    // Ticks can still arrive while the message is open; the flag makes Timer1Timer ignore them, so
    // the station does not reset behind the box.
    FBoxOpen = true;
    ShowInformationMessage("No Active Household Family Names contain: \"" + editSearch->Text() + "\"\n\n" +
                           "Please ask for assistance.");
    FBoxOpen = false;
    FSecondsElapsed = 0;
    if (editSearch->CanFocus()) editSearch->SetFocus();
  }
}

// Having no row selected is fine, because btnNextClick reads the dataset's current row. Two or
// more selected rows would leave the family in doubt, so they turn the button off.
void TFormKiosk::UpdateNextButton() {
  const bool rows = qrySearch->Active() && !qrySearch->IsEmpty();
  btnNext->SetEnabled(rows && gridFamilyTV->SelectedRowCount() <= 1);
}

// ---- members

void TFormKiosk::btnNextClick(TPersistent*) {
  if (!qrySearch->Active() || qrySearch->IsEmpty()) return;
  FSelectedHouseholdID = qrySearch->FieldByName("Household_ID")->AsInteger();
  PageControl1->SetActivePage(tsMembers);
  FillMembers();
  FSecondsElapsed = 0;
}

// Lists a member only when both joined rows exist: a primary role in the current club year and a
// session row for the current date. Each Attend value goes into the table and into FReadAttend
// together, since ApplyMarks skips a person it cannot find there.
void TFormKiosk::FillMembers() {
  FReadAttend.clear();
  memTableMembers->EmptyTable();
  TRavirQuery q(
      "select P.Household_ID, P.Person_ID, P.Filing_Name, P.First_Name, P.Last_Name, P.Member_Type, P.Grade, "
      "P.Gender, P.Status, R.Club_Name, PS.Attend, PS.Session_Date from Person P, Role R, Person_Session PS "
      "where P.Household_ID = :vHousehold and R.Person_ID = P.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = :vYear and PS.Session_Date = :vDate and PS.Person_ID = P.Person_ID "
      "order by P.Filing_Name");
  q.Int("vHousehold", FSelectedHouseholdID).Str("vYear", CurrentClubYear()).Date("vDate", CurrentClubDate());
  ksdb::TKSDBQuery& r = q.Open();
  for (; !r.Eof(); r.Next()) {
    const int32_t person = r.FieldByName("Person_ID")->AsInteger();
    // A member held by the lock rule is never written from here.
    if (PersonIsLocked(person)) continue;
    memTableMembers->Append();
    for (const char* f : {"Household_ID", "Person_ID", "Filing_Name", "First_Name", "Last_Name", "Member_Type", "Grade",
                          "Gender", "Status", "Club_Name", "Attend", "Session_Date"})
      memTableMembers->FieldByName(f)->SetValue(r.FieldByName(f)->Value());
    memTableMembers->Post();
    FReadAttend[person] = r.FieldByName("Attend")->AsInteger();
  }
  r.Close();
  memTableMembers->First();
}

// Unlike Done, Back drops the ticks without writing them.
void TFormKiosk::btnBackClick(TPersistent*) {
  FReadAttend.clear();
  memTableMembers->EmptyTable();
  PageControl1->SetActivePage(tsSearch);
  FSecondsElapsed = 0;
}

void TFormKiosk::btnDoneClick(TPersistent*) {
  // The marks come first, because ResetToSearch empties the table they are read from.
  ApplyMarks();
  ResetToSearch();
}

void TFormKiosk::ResetToSearch() {
  PageControl1->SetActivePage(tsSearch);
  editSearch->Clear();
  if (editSearch->CanFocus()) editSearch->SetFocus();
  CloseQueries();
  FSecondsElapsed = 0;
}

// Checks each listed row against the value kept by FillMembers: read as 0 and now 1 is written, 1
// and still 1 is left alone. Errors are caught row by row, so one member's failure does not stop
// the rest of the family. With no members listed it returns before the timer or the label is
// touched.
void TFormKiosk::ApplyMarks() {
  if (memTableMembers == nullptr || !memTableMembers->Active() || memTableMembers->IsEmpty()) return;
  // The last tick may still sit in the edit buffer; it is posted so that the walk below sees it.
  if (IsEditMode(memTableMembers->State())) memTableMembers->Post();
  Timer1->SetEnabled(false);
  FApplying = true;
  TMainWindowRoutines* main = FormMain();
  std::string failed;
  for (memTableMembers->First(); !memTableMembers->Eof(); memTableMembers->Next()) {
    const int32_t person = memTableMembers->FieldByName("Person_ID")->AsInteger();
    const int32_t attend = memTableMembers->FieldByName("Attend")->AsInteger();
    auto read = FReadAttend.find(person);
    // Only what the family changed is written: another station's marks on
    // the other rows stay.
    if (read == FReadAttend.end() || read->second == attend) continue;
    try {
      TRavirQuery q("select * from Person_Session where Person_ID = :vPerson and Session_Date = :vDate");
      q.Int("vPerson", person).Date("vDate", CurrentClubDate());
      // The result must be live for Edit and Post to reach Person_Session.
      q.Query().SetRequestLive(true);
      ksdb::TKSDBQuery& row = q.Open();
      if (row.IsEmpty()) continue;
      row.Edit();
      row.FieldByName("Attend")->SetAsInteger(attend);
      // Called between Edit and Post, so that anything it sets on the row is saved with the mark.
      if (main != nullptr) main->CalculateCategoryPoints(&row);
      StampCreatedAndModified(&row);
      row.Post();
      // The kept value follows the write, so a second call on the same list does not write this
      // row again.
      read->second = attend;
      if (main != nullptr) {
        main->SetClubSessionNeedsToBeUpdatedFlag(row.FieldByName("Session_Date")->AsDateTime(),
                                                 row.FieldByName("Club_Name")->AsString());
        main->UpdateMemberLastAttendDate(person);
        if (memTableMembers->FieldByName("Member_Type")->AsString() == "Leader") main->UpdateLeaderServiceRecord(person);
      }
      row.Close();
    } catch (const std::exception& e) {
      WriteErrorLog(std::string("FormKiosk.ApplyMarks: ") + e.what());
      failed += memTableMembers->FieldByName("First_Name")->AsString() +
                " could not be checked in. Please ask a staff member for assistance.\n";
    }
  }
  FApplying = false;
  if (FormManager() != nullptr) FormManager()->RefreshMemberAttendanceData();
  lblNotCheckedIn->SetCaption(Trim(failed));
  // The marks written: the timer runs from here on, also when the window
  // was opened from the Tools menu and had not started it yet.
  StartResetTimer();
}

// ---- the reset timer

void TFormKiosk::Timer1Timer(TPersistent*) {
  if (FBoxOpen || FApplying) return;
  ++FSecondsElapsed;
  // With 30000 the limit is 30 ticks. A timeout saves the marks as Done does, so a family that
  // walks away keeps its ticks.
  if (FSecondsElapsed >= FTimerResetInterval / 1000) {
    // The names of rows that could not be written stay shown until the
    // next reset or search.
    lblNotCheckedIn->SetCaption("");
    ApplyMarks();
    const std::string failed = lblNotCheckedIn->Caption();
    ResetToSearch();
    lblNotCheckedIn->SetCaption(failed);
  }
  // Right after a reset the count is 0 again, which shows as "0/30" with the default interval.
  ShowCountdown();
}

void TFormKiosk::ShowCountdown() {
  lblCountdown->SetCaption(IntToStr(FSecondsElapsed) + "/" + IntToStr(FTimerResetInterval / 1000));
}

void RegisterKioskWindow() {
  TFormManager::RegisterFormClass("TFormKiosk", [](TComponent* Owner, const TFormOpenArgs&) -> TForm* {
    return MakeForm<TFormKiosk>(Owner);
  });
}

}  // namespace ks
