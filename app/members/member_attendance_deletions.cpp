// The Attendance tab's deletions and the repair of the rows' club-date
// links.  A locked member's rows are never changed here: a Secondary's
// check-in relies on them.
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/member_window.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {
// One wording for both refusals, of a whole command and of a single row.
std::string LockedText(const std::string& aName) {
  return "The records for " + aName + " are locked and cannot be deleted.";
}
}  // namespace

// True means the caller has to stop; the user has already been told why.
bool TFormMember::RefuseLockedSessionChange() {
  if (!PersonIsLocked(FFormPerson_ID)) return false;
  ShowInformationMessage(LockedText(FMailingName));
  return true;
}

// The rows by their grid records, each found again by its key: the
// snapshot's positions move as rows go.
void TFormMember::DeleteAttendanceRows(const std::vector<int>& aRecords) {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr) return;
  TGridBandedTableView* tv = cxGridMemberAttendanceTV1;
  TGridColumn* person = tv->ColumnByFieldName("Person_ID");
  TGridColumn* session = tv->ColumnByFieldName("Session_ID");
  // Filled completely before the first deletion, while the record numbers still fit the grid.
  std::vector<std::pair<Variant, Variant>> keys;
  for (int r : aRecords) keys.emplace_back(tv->DataController().Value(r, person), tv->DataController().Value(r, session));
  TCursorGuard cursor;
  for (const auto& [p, s] : keys) {
    // The lock is looked up for each row by the row's own Person_ID, because callers may come here
    // without having asked. A locked row is reported and skipped, and the others still go.
    if (PersonIsLocked(p.AsInteger())) {
      ShowInformationMessage(LockedText(FMailingName));
      continue;
    }
    // A key no longer in the table is passed over quietly, so a row that has already gone does not
    // stop the rest.
    if (tblPerson_Session->Locate("Person_ID;Session_ID", VarArrayOf({p, s}), {}))
      main->DeletePerson_Session(tblPerson_Session);
  }
}

void TFormMember::ActionDeleteSelectedSessionsExecute(TPersistent*) {
  PostAttendanceRow();
  const std::vector<int> selected = cxGridMemberAttendanceTV1->SelectedRecords();
  if (selected.empty()) return;
  std::string question;
  // Three selected rows are asked about by number; a single one is named by its date and club as
  // the grid displays them.
  if (selected.size() > 1) {
    question = "Delete the " + std::to_string(selected.size()) + " selected Session records for " + FMailingName + " ?";
  } else {
    const std::string date = cxGridMemberAttendanceTV1->DataController().DisplayText(
        selected.front(), cxGridMemberAttendanceTV1->ColumnByFieldName("Session_Date"));
    const std::string club = cxGridMemberAttendanceTV1->DataController().DisplayText(
        selected.front(), cxGridMemberAttendanceTV1->ColumnByFieldName("Club_Name"));
    question = "Are you sure you want to delete the " + date + " " + club + " Club Session record for " + FMailingName + "?";
  }
  if (AskYesNo(question)) {
    DeleteAttendanceRows(selected);
    cxGridMemberAttendanceTV1->ClearSelection();
    RefreshCheckInList();
  }
  // Follows either answer to the question, but not an empty selection, which has already returned.
  // False keeps the repair silent, and a locked person's rows are not touched.
  if (!PersonIsLocked(FFormPerson_ID)) VerifySessionIDs(false);
}

void TFormMember::ActionDeleteClubYearSessionsExecute(TPersistent*) {
  PostAttendanceRow();
  if (!tblPerson_Session->Active() || tblPerson_Session->IsEmpty()) return;
  if (RefuseLockedSessionChange()) return;
  // Both are taken before the question and the deletion, while the current row is still there.
  // They decide what goes: all rows of that club and year, whatever is selected in the grid.
  const std::string year = tblPerson_Session->FieldByName("Club_Year")->AsString();
  const std::string club = tblPerson_Session->FieldByName("Club_Name")->AsString();
  if (!AskYesNo("Are you sure you want to delete the " + year + " " + club + " Club Session records for " +
                FMailingName + "?"))
    return;
  if (TMainWindowRoutines* main = FormMain()) main->DeletePersonSessionRecordsForMember(FFormPerson_ID, year, club);
  // The rows were deleted through the main window and not through this table, so they have to be
  // read again before the grid is right.
  RefreshAttendanceRows();
  RefreshCheckInList();
}

void TFormMember::ActionDeleteDisplayedSessionsExecute(TPersistent*) {
  PostAttendanceRow();
  if (RefuseLockedSessionChange()) return;
  if (!AskYesNo("Are you sure you want to delete ALL Club Session records displayed for " + FMailingName + "?")) return;
  TGridBandedTableView* tv = cxGridMemberAttendanceTV1;
  std::vector<int> shown;
  // Group headings take up grid rows too but stand for no single session, so only data rows give a
  // record.
  for (int row = tv->RowCount() - 1; row >= 0; --row)
    if (tv->Row(row).kind == TGridRow::Data) shown.push_back(tv->Row(row).record);
  DeleteAttendanceRows(shown);
  RefreshAttendanceRows();
  RefreshCheckInList();
}

// Makes the Session_ID of the person's rows agree with the club calendar. It covers one club, that
// of the current row after the refresh, and the year from RelevantAttendanceYear. The grid is left
// sorted by date alone.
void TFormMember::VerifySessionIDs(bool aReport) {
  if (!tblPerson_Session->Active() || tblPerson_Session->IsEmpty()) return;
  TGridBandedTableView* tv = cxGridMemberAttendanceTV1;
  for (TGridColumn* c : tv->SortingColumns()) c->SetSortOrder(TGridSortOrder::soNone);
  TGridColumn* date = tv->ColumnByFieldName("Session_Date");
  date->SetSortOrder(TGridSortOrder::soAscending);
  date->SetSortIndex(0);
  tblPerson_Session->Refresh();
  const std::string club = tblPerson_Session->FieldByName("Club_Name")->AsString();
  TRavirQuery rows(
      "select person_id, session_id, session_date, club_year, club_name from person_session where person_id = "
      ":vPerson_ID and club_year = :vClub_Year and club_name = :vClub_Name order by session_date ");
  rows.Int("vPerson_ID", FFormPerson_ID).Str("vClub_Year", RelevantAttendanceYear()).Str("vClub_Name", club);
  struct TRow {
    int32_t SessionID;
    TDateTime Date;
  };
  // The rows are gathered first and corrected afterwards, so the query is read to its end before
  // anything it selects from is changed.
  std::vector<TRow> found;
  for (ksdb::TKSDBQuery& r = rows.Open(); !r.Eof(); r.Next())
    found.push_back({r.FieldByName("session_id")->AsInteger(), r.FieldByName("session_date")->AsDateTime()});
  ksdb::TKSDBTable& calendar = *DM1()->tblClub_Session;
  ksdb::TKSDBTable& shared = *DM1()->tblPerson_Session;
  // These tables are shared with the rest of the program: they may not be open yet, and what they
  // hold may be out of date.
  if (!calendar.Active()) calendar.Open();
  if (!shared.Active()) shared.Open();
  calendar.Refresh();
  shared.Refresh();
  int corrected = 0;
  for (const TRow& row : found) {
    // A date the club's calendar does not have gives no number to compare with, so the row stays
    // as it is.
    if (!calendar.Locate("club_name;session_date", VarArrayOf({Variant(club), Variant::FromDateTime(row.Date)}), {}))
      continue;
    const int32_t id = calendar.FieldByName("session_id")->AsInteger();
    // If the row has 12 and the calendar 15 for that date, the row gets 15. If both have 15, it is
    // neither written nor stamped.
    if (id == row.SessionID) continue;
    // Looked for by person, date and club, because the session number is the very value in doubt.
    if (!shared.Locate("person_id;session_date;club_name",
                       VarArrayOf({Variant(FFormPerson_ID), Variant::FromDateTime(row.Date), Variant(club)}), {}))
      continue;
    shared.Edit();
    shared.FieldByName("session_id")->SetAsInteger(id);
    // Stamped between Edit and Post, so the stamp is saved together with the new number.
    StampCreatedAndModified(&shared);
    shared.Post();
    ++corrected;
  }
  // The corrections went through the shared table; this window's own table shows them only after a
  // refresh.
  tblPerson_Session->Refresh();
  if (!aReport) return;
  if (corrected > 0)
    ShowInformationMessage(std::to_string(corrected) +
                           " Session ID values were corrected to match the Club Session master records.");
  else
    ShowInformationMessage("All Session ID values match the Club Session master records.");
}

void TFormMember::ActionVerifySessionIDsExecute(TPersistent*) {
  PostAttendanceRow();
  // Either the window's own lock flag or a fresh look at the person is enough to stop the repair.
  if (FIsLocked || PersonIsLocked(FFormPerson_ID)) return;
  VerifySessionIDs(true);
}

}  // namespace ks
