// The member window's visitor grids on "Misc ": the guests the member
// brought (tblVisitor, by Brought_By_ID) and his own visits as a guest
// (tblVisit, by Person_ID); adding a visitor, the visit dialog, opening the
// visitor or the bringer, and the deletions that take the bringer's credit
// for that date back.
#include <exception>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/members/member_small_dialogs.h"
#include "app/members/member_window.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// The table belongs to the data module and is shared with other windows, so don't count on its
// cursor staying where a search left it.
ksdb::TKSDBTable& SharedPersonTable() {
  ksdb::TKSDBTable& t = *DM1()->tblPerson;
  if (!t.Active()) t.Open();
  return t;
}

// Enter on a grid runs its open command.
TKeyEvent EnterRuns(std::function<void()> aCommand) {
  // A key set to 0 counts as handled, so the grid doesn't act on Enter as well.
  return [aCommand](TPersistent*, TKey& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    Key = 0;
    aCommand();
  };
}

}  // namespace

void TFormMember::SetupVisitorsAndLeadership() {
  // The guests' "Joined our club" comes from the shared person table.
  CreateListFields(*tblVisitor, {});
  // A lookup field stores nothing in the Visitor table: for each row it finds the guest's
  // Person_ID in the shared person table and shows that row's Date_Joined. It is owned by
  // tblVisitor, and it has to be added while that table is closed.
  auto* joined = new TDateField(tblVisitor);
  joined->SetFieldName("vDateJoined");
  joined->SetFieldKind(fkLookup);
  joined->KeyFields = "Person_ID";
  joined->LookupKeyFields = "Person_ID";
  joined->LookupResultField = "Date_Joined";
  joined->SetLookupDataSet(DM1()->tblPerson);
  joined->SetDataSet(tblVisitor);
  // A date never entered is held as the zero date: it shows nothing.
  cxGridGuestsTV1vDateJoined->OnGetDisplayText = [this](TGridColumn* c, int record, std::string& text) {
    // Only the text shown is emptied; the value in the record stays as it is.
    const Variant v = c->View()->DataController().Value(record, c);
    if (v.IsNull() || v.AsDateTime() == 0) text.clear();
  };
  for (ksdb::TKSDBTable* t : {tblVisitor, tblVisit}) {
    // Opening and scrolling both decide whether there is a row to act on, so each brings the
    // commands up to date.
    t->AfterOpen = [this](TDataSet*) { UpdateVisitorCommands(); };
    t->AfterScroll = [this](TDataSet*) { UpdateVisitorCommands(); };
  }
  // The joined dates are read from the shared table, so it is refreshed before the guests load;
  // otherwise a date changed elsewhere would show its old value.
  tblVisitor->BeforeOpen = [](TDataSet*) { SharedPersonTable().Refresh(); };
  // Takes the place of the plain stamping handler Created has already set on tblVisit, so
  // tblVisitBeforePost has to do the stamping itself.
  tblVisit->BeforePost = [this](TDataSet* d) { tblVisitBeforePost(d); };
  tblVisit->AfterPost = [this](TDataSet* d) { tblVisitAfterPost(d); };
  cxGridGuestsTV1->OnKeyDown = EnterRuns([this] { ActionOpenVisitorExecute(nullptr); });
  cxGridVisitsTV1->OnKeyDown = EnterRuns([this] { ActionOpenVisitExecute(nullptr); });
  SetupLeadershipTab();
}

void TFormMember::RefreshVisitorData() {
  if (tblVisitor->Active()) {
    // A refresh doesn't run BeforeOpen, so the table behind the joined dates is reread here too,
    // and before the guests that use it.
    SharedPersonTable().Refresh();
    tblVisitor->Refresh();
  }
  if (tblVisit->Active()) tblVisit->Refresh();
  UpdateVisitorCommands();
}

void TFormMember::UpdateVisitorCommands() {
  const bool guests = !FIsLocked && tblVisitor->Active() && !tblVisitor->IsEmpty();
  const bool visits = !FIsLocked && tblVisit->Active() && !tblVisit->IsEmpty();
  ActionOpenVisitor->SetEnabled(guests);
  ActionDeleteGuest->SetEnabled(guests);
  mnuGuestDelete->Enabled = guests;
  for (TAction* a : {ActionOpenVisit, ActionDeleteVisit, ActionOpenBroughtBy}) a->SetEnabled(visits);
  // A new visit needs no existing row, so the lock alone decides.
  mnuVisitNew->Enabled = !FIsLocked;
}

void TFormMember::PopupMenuVisitorsPopup(TPersistent*) { UpdateVisitorCommands(); }

void TFormMember::VisitorGridEnter(TPersistent* Sender) {
  FVisitorGridFocused = true;
  panelGuestsFrame->SetVisible(Sender == cxGridGuests);
  panelVisitsFrame->SetVisible(Sender == cxGridVisits);
  // Off while a visitor grid has the focus, so a delete given there can't take the whole member.
  ActionDeleteMember->SetEnabled(false);
}

void TFormMember::VisitorGridExit(TPersistent*) {
  FVisitorGridFocused = false;
  panelGuestsFrame->SetVisible(false);
  panelVisitsFrame->SetVisible(false);
  // Stays off for a locked member, as SetReadOnlyState left it.
  ActionDeleteMember->SetEnabled(!FIsLocked);
}

// ---- the visit row ---------------------------------------------------------------

void TFormMember::tblVisitBeforePost(TDataSet* DataSet) {
  // Worked out again at each post, so a visit moved to a date in another club year changes its
  // Club_Year with it.
  DataSet->FieldByName("Club_Year")->SetAsString(
      GetClubYearOfSessionDate(DataSet->FieldByName("Date_Visited")->AsDateTime()));
  StampBeforePost(DataSet);
}

void TFormMember::tblVisitAfterPost(TDataSet* DataSet) {
  if (TMainWindowRoutines* main = FormMain())
    main->SetClubSessionNeedsToBeUpdatedFlag(DataSet->FieldByName("Date_Visited")->AsDateTime(),
                                             DataSet->FieldByName("Club_Visited")->AsString());
}

// ---- commands --------------------------------------------------------------------

bool TFormMember::NewMemberIsSaved(const char* aWhat) {
  // An existing member passes without a save. A new one passes only if SaveAll succeeds, as a
  // visitor or visit shouldn't hang on a member whose required fields are still open.
  if (!FNewRecord || SaveAll()) return true;
  ShowErrorMessage(std::string("Please fill in the member's required fields (First Name, Last Name, and Gender) "
                               "before adding a ") +
                   aWhat);
  return false;
}

void TFormMember::ActionAddVisitorExecute(TPersistent*) {
  if (!NewMemberIsSaved("visitor")) return;
  PostAttendanceRow();
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormAddAVisitorDlg", FFormPerson_ID);
}

void TFormMember::ActionNewVisitExecute(TPersistent*) {
  if (!NewMemberIsSaved("visit.")) return;
  CreateNewVisit();
}

void TFormMember::CreateNewVisit() {
  PostAttendanceRow();
  ShowVisitDialog(true);
}

void TFormMember::ActionOpenVisitExecute(TPersistent*) {
  if (!tblVisit->Active() || tblVisit->IsEmpty()) return;
  PostAttendanceRow();
  ShowVisitDialog(false);
}

void TFormMember::ShowVisitDialog(bool aNewRecord) {
  // Checked before a row is appended, so a missing dialog leaves the table untouched.
  if (StandInWhenMissing(VisitDialogClass, VisitNotAvailableText)) return;
  auto* d = dynamic_cast<TFormVisitDlg*>(TFormManager::CreateDialog(VisitDialogClass, Application));
  if (d == nullptr) return;
  if (!tblVisit->Active()) tblVisit->Open();
  d->FNewRecord = aNewRecord;
  if (aNewRecord) {
    // The row is appended before the dialog is bound to it, and carries Person_ID from the start:
    // the dialog reads that field for the caption and for marking attendance.
    tblVisit->Append();
    tblVisit->FieldByName("Person_ID")->SetAsInteger(FFormPerson_ID);
  }
  d->dsVisit->SetDataSet(tblVisit);
  try {
    ShowModalAndFree(d);
  } catch (...) {
    // A row left in insert would be posted by the next move of the cursor, so it is dropped before
    // the exception goes on.
    if (IsEditMode(tblVisit->State())) tblVisit->Cancel();
    throw;
  }
  // A dialog closed without OK leaves no half-made row behind.
  if (IsEditMode(tblVisit->State())) tblVisit->Cancel();
  // Rereads the grids after OK and after Cancel alike.
  RefreshVisitorData();
}

void TFormMember::OpenMemberOrSay(int32_t aPerson_ID, const std::string& aMissingText) {
  // A visit without a bringer holds -1 or 0 here; there is nobody to open and nothing to complain
  // about.
  if (aPerson_ID <= 0) return;
  ksdb::TKSDBTable& people = SharedPersonTable();
  // Refreshed before the search, so a member deleted through another window isn't found by
  // mistake.
  people.Refresh();
  if (!people.Locate("Person_ID", Variant(aPerson_ID), {})) {
    ShowErrorMessage(aMissingText);
    return;
  }
  if (FormManager() != nullptr) FormManager()->OpenForm("TFormMember", aPerson_ID);
}

void TFormMember::ActionOpenVisitorExecute(TPersistent*) {
  if (!tblVisitor->Active() || tblVisitor->IsEmpty()) return;
  OpenMemberOrSay(tblVisitor->FieldByName("Person_ID")->AsInteger(),
                  "The member record for visitor \"" + tblVisitor->FieldByName("Visitor_Name")->AsString() +
                      "\" is no longer in the database.");
}

void TFormMember::ActionOpenBroughtByExecute(TPersistent*) {
  if (!tblVisit->Active() || tblVisit->IsEmpty()) return;
  OpenMemberOrSay(tblVisit->FieldByName("Brought_By_ID")->AsInteger(),
                  "The member record for \"" + tblVisit->FieldByName("Brought_By_Name")->AsString() +
                      "\" is no longer in the database.");
}

void TFormMember::ActionDeleteVisitExecute(TPersistent*) {
  if (FIsLocked || !tblVisit->Active() || tblVisit->IsEmpty()) return;
  DeleteVisitorRow(tblVisit,
                   "Delete the " + DateToStr(tblVisit->FieldByName("Date_Visited")->AsDateTime()) + " visit?");
}

void TFormMember::ActionDeleteGuestExecute(TPersistent*) {
  if (FIsLocked || !tblVisitor->Active() || tblVisitor->IsEmpty()) return;
  DeleteVisitorRow(tblVisitor, "Delete this Guest Relationship between " + GetPersonMailingName(FFormPerson_ID) +
                                   " and " + GetPersonMailingName(tblVisitor->FieldByName("Person_ID")->AsInteger()) +
                                   "?");
}

void TFormMember::DeleteVisitorRow(TDataSet* aVisitor, const std::string& aQuestion) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || !AskYesNo(aQuestion)) return;
  // Copied out before any table is posted or refreshed; the steps below work from these values and
  // not from the grid's current row.
  const int32_t visitor_ID = aVisitor->FieldByName("Visitor_ID")->AsInteger();
  const int32_t bringer = aVisitor->FieldByName("Brought_By_ID")->AsInteger();
  const TDateTime date = aVisitor->FieldByName("Date_Visited")->AsDateTime();
  // The bringer's credit for that date goes with the visit; a row that
  // credits no guest is left as it is.
  ksdb::TKSDBTable& sessions = *DM1()->tblPerson_Session;
  if (!sessions.Active()) sessions.Open();
  sessions.Refresh();
  // Both parts of the key must match. When the bringer is 0 or -1, or has no session that day, the
  // credit step is skipped and the relationship is still deleted.
  if (bringer > 0 &&
      sessions.Locate("Person_ID;Session_Date", VarArrayOf({bringer, Variant::FromDateTime(date)}), {})) {
    TField* brought = sessions.FieldByName("Visitors_Num");
    const int32_t guests = brought->IsNull() ? 0 : brought->AsInteger();
    if (guests > 0) {
      sessions.Edit();
      brought->SetAsInteger(guests - 1);
      // From 1 guest the count becomes 0 and the flag is cleared; from 3 it becomes 2 and the flag
      // stays.
      if (guests - 1 == 0) sessions.FieldByName("Visitors")->SetAsInteger(0);
      sessions.Post();
      // The new count is posted before the points are worked out from the row; if the calculation
      // leaves the row in edit, the second post saves its result.
      main->CalculateCategoryPoints(&sessions);
      if (IsEditMode(sessions.State())) sessions.Post();
    }
  }
  main->DeleteGuestRelationship(visitor_ID);
  // Comes after the deletion, so the lists and open windows no longer show the row.
  RefreshAfterVisitChange();
  RefreshVisitorData();
}

}  // namespace ks
