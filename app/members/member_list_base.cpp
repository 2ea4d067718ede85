/*
 * Builds and runs the SQL statement behind a member list and passes the selected rows to the
 * shared bulk actions. Set-up creates one query, shows it through the banded view and runs it;
 * later searches, status changes and refreshes close that query, build the text anew and open it
 * again. Derived lists supply the member type, extra columns and the calculation of a row, which
 * is called as rows are read while calculations are on. RunQuery needs the query made by
 * SetupTheList, and the box handlers stay quiet while set-up is under way.
 */
#include "app/foundation/bulk_actions.h"
#include "app/members/member_list_base.h"

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "engine/access/table.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_utilities.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/dm_actions_and_images.h"
#include "app/main/formmain.h"
#include "app/members/list_fields.h"
#include "app/members/people_list_seams.h"
#include "app/members/registration_window.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"

namespace ks {

bool TFormMemberListBase::CalculationsOn() const { return cbCalculations->Text() == "On"; }

bool TFormMemberListBase::SettingUp() const { return FSettingUp; }

// The joins are outer joins with their IsPrimary and year tests in the "on" part, so a member
// without a role, household, phone or book still gets a row; moved to "where", those tests would
// drop him. Grouping by Person_ID keeps one row per member when a join matches several records,
// such as two primary phones in a household.
std::string TFormMemberListBase::BuildSql() const {
  std::string sql =
      "select P.*, R.Club_Name, R.Team_Color, R.Team_Name" + ExtraRoleColumns() +
      ", H.Filing_Name as \"HH_Filing_Name\", H.Mailing_Name as \"HH_Mailing_Name\", "
      "H.External_ID as \"HH_External_ID\", H.Parent_Name, H.Address_Line1, H.City, H.State, H.Postal_Code, "
      "H.Church_Name, H.Non_Parent_Pickup, C.Display_As as \"Primary_Phone\", C.Carrier, C.OkToText, "
      "B.Percent_Complete, B.Award_Set from Person P "
      "Left Outer Join Role R on (P.Person_ID = R.Person_ID and R.IsPrimary=True and R.Club_Year = :vClub_Year) "
      "Left Outer Join Household H on (P.Household_ID = H.Household_ID) "
      "Left Outer Join Book B on (P.Person_ID = B.Person_ID and B.IsPrimary=True) "
      "Left Outer Join Communication C on (C.Household_ID = H.Household_ID and C.IsPrimary=True and C.Category=" +
      QuotedSqlText("Phone") + ") ";
  // This condition is present in each statement, which lets the search condition start with "and".
  sql += "where (P.Member_Type = " + QuotedSqlText(MemberType()) + ") ";
  // The names are compared in upper case, matching the search text, which is upper-cased as it is
  // typed. RunQuery sets vSearch under the same test, so the parameter and its value must be added
  // or dropped together.
  if (!FSearchString.empty())
    sql += "and ((Upper(P.Filing_Name) like :vSearch) or (Upper(P.First_Name) like :vSearch) "
           "or (Upper(P.Preferred_Name) like :vSearch)) ";
  sql += BuildCheckComboAndInClause(cbStatus, "P.Status");
  sql += "Group By P.Person_ID Order by P.Filing_Name ";
  return sql;
}

void TFormMemberListBase::CreateFields() {
  CreateListFields(*FQuery,
                   {{"vLIT_Club_Name", 40}, {"vDuesRatio", 5}, {"vPrimary_Email", 40}, {"vLeader_Name", 40},
                    {"vClub_Location", 10}, {"vTeam_Location", 10}, {"vAttendanceRatio", 10}},
                   {"vAge", "vPoints"});
}

// The query is closed before its text changes, and the fields are set up after the parameters and
// before Open. A search for "smi" is held as "SMI" and sent as "%SMI%", so it matches anywhere in
// a name.
void TFormMemberListBase::RunQuery() {
  TCursorGuard cursor;
  Application->ProcessMessages();
  FQuery->Close();
  FQuery->SetSQL(BuildSql());
  FQuery->ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
  if (!FSearchString.empty()) FQuery->ParamByName("vSearch")->SetAsString("%" + FSearchString + "%");
  CreateFields();
  FQuery->Open();
  Application->ProcessMessages();
}

// FSettingUp keeps the box handlers from running the query while the status box gets its first
// choice, so the statement runs once, after everything it reads is ready. The flag is cleared on
// failure as well; otherwise the boxes would stay dead.
void TFormMemberListBase::SetupTheList() {
  FSettingUp = true;
  try {
    CurrentTV = cxGridBandedTV;
    ShowListInView(CurrentTV, {cxGridTV, cxGridCardView});
    FQuery = new ksdb::TKSDBQuery(this);
    FQuery->SetName(QueryName());
    FQuery->SetDatabaseName(RavirDatabaseName);
    FQuery->OnCalcFields = [this](TDataSet* d) { QueryCalcFields(d); };
    DataSet = FQuery;
    dsList->SetDataSet(FQuery);
    cxGridBandedTV->NoDataText = "<No data to display>";
    cbStatus->CheckOnly({"Active"});
    if (TDM1* dm = DM1())
      if (!dm->tblOption->Active()) dm->tblOption->Open();
    RunQuery();
    AfterFirstRun();
  } catch (...) {
    FSettingUp = false;
    throw;
  }
  FSettingUp = false;
}

// While calculations are off the calculated fields are left unfilled, which spares the cost of
// CalcRow for each row. Switching them on therefore needs a new run.
void TFormMemberListBase::QueryCalcFields(TDataSet* DataSet) {
  if (CalculationsOn()) CalcRow(DataSet);
}

// Runs the list again and returns to the member who was current, found by Person_ID; 0 stands for
// no current row. If he no longer matches the statement, the Locate finds nothing.
void TFormMemberListBase::RefreshTheList() {
  TCursorGuard cursor;
  int32_t current = 0;
  if (FQuery->Active() && !FQuery->IsEmpty()) current = FQuery->FieldByName("Person_ID")->AsInteger();
  // The shared last-attendance query is read again before the list's own statement runs. If it is
  // closed, it stays closed.
  if (TDM1* dm = DM1())
    if (dm->qryLastAttend->Active()) {
      dm->qryLastAttend->Close();
      dm->qryLastAttend->Open();
    }
  // The view is held still during the run. EndUpdate must match BeginUpdate on both paths, or the
  // view would stay frozen after an error. FNeedsRefreshing is cleared after success alone, so a
  // failed refresh remains due.
  CurrentTV->DataController().BeginUpdate();
  try {
    RunQuery();
    if (current != 0) FQuery->Locate("Person_ID", Variant(current), {});
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  FNeedsRefreshing = false;
}

void TFormMemberListBase::UpdateListActions() {
  dxBarSubItemAction->SetEnabled(CurrentTV->SelectedRowCount() > 0);
}

void TFormMemberListBase::DoOpen() { ActionOpenMember->Execute(); }

void TFormMemberListBase::DoNew() {
  if (TDMActionsAndImages* actions = DMActionsAndImages())
    if (actions->ActionNewMember != nullptr) actions->ActionNewMember->Execute();
}

void TFormMemberListBase::DoDelete() { DeleteSelectedMembers(CurrentTV, FQuery); }

// Changes the displayed text and leaves the value as it is. A handler is set on the columns of the
// view current at the time of the call; names without a column there are skipped.
void TFormMemberListBase::HideZeroDates(const std::vector<std::string>& aFieldNames) {
  for (const std::string& name : aFieldNames) {
    TGridColumn* column = CurrentTV->ColumnByFieldName(name);
    if (column == nullptr) continue;
    column->OnGetDisplayText = [](TGridColumn* c, int record, std::string& text) {
      const Variant v = c->View()->DataController().Value(record, c);
      if (!v.IsClear() && v.AsDateTime() == 0) text.clear();
    };
  }
}

void TFormMemberListBase::ActionSetTeamNameExecute(TPersistent*) {
  SetTeamNameOfSelectedMembers(CurrentTV, FQuery);
}

void TFormMemberListBase::ActionRegisterAndPayExecute(TPersistent*) {
  RegisterAndPaySelectedMembers(CurrentTV, FQuery);
}

void TFormMemberListBase::ActionCopyEmailExecute(TPersistent*) {
  CopySelectedEmailAddresses(CalculationsOn(), CurrentTV);
}

void TFormMemberListBase::ActionCopyTextExecute(TPersistent*) { CopySelectedTextMessageAddresses(CurrentTV); }

// Works on the query's current row, not on the selected rows. The dialog is released here if its
// set-up fails; after that point ShowModalAndFree disposes of it.
void TFormMemberListBase::ActionPhotosExecute(TPersistent*) {
  if (!FQuery->Active() || FQuery->IsEmpty()) return;
  TForm* dialog = TFormManager::CreateDialog(PhotoListDialogClass, Application);
  if (dialog == nullptr) {
    ShowInformationMessage("The photo list is not available in this version.");
    return;
  }
  if (auto* photos = dynamic_cast<IPhotoList*>(dialog)) {
    try {
      photos->SetupRecord(FQuery->FieldByName("Person_ID")->AsInteger());
    } catch (...) {
      dialog->Release();
      throw;
    }
  }
  ShowModalAndFree(dialog);
}

// The action's caption is itself the status passed on, so changing a caption changes the value
// that is stored. The team color menu works the same way.
void TFormMemberListBase::ActionStatusExecute(TPersistent* Sender) {
  auto* action = dynamic_cast<TAction*>(Sender);
  if (action != nullptr) SetStatusOfSelectedMembers(action->Caption(), CurrentTV, FQuery);
}

void TFormMemberListBase::ActionFlagExecute(TPersistent* Sender) {
  auto* action = dynamic_cast<TAction*>(Sender);
  if (action == nullptr) return;
  // "Red Flag" sets "Red"; "No Flag" clears the flag.
  std::string flag = action->Caption();
  // The text up to the first space is kept; a caption without a space is used whole, because
  // substr then runs to the end.
  flag = flag == "No Flag" ? std::string() : flag.substr(0, flag.find(' '));
  SetFlagOfSelectedMembers(flag, CurrentTV, FQuery);
}

// Leaders are picked by their own filing name and other members by that of their household, read
// as column texts from the selected rows.
void TFormMemberListBase::ActionPrintRegistrationFormExecute(TPersistent*) {
  const bool leaders = MemberType() == "Leader";
  ShowMemberReport(RegistrationFormReportClass, RegistrationFormReport, SelectedColumnTexts(CurrentTV, leaders ? "Filing_Name" : "HH_Filing_Name"),
                   MemberType());
}

void TFormMemberListBase::mnuTeamColorClick(TPersistent* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (item != nullptr) SetTeamColorOfSelectedMembers(item->Caption(), CurrentTV, FQuery);
}

// The search text is taken over at each key release, but the statement runs on Enter or Delete. A
// refresh started for another reason therefore uses whatever has been typed so far. Delete empties
// the whole box and lists without a search.
void TFormMemberListBase::editSearchKeyUp(TPersistent*, TKey& Key, TShiftState) {
  FSearchString = UpperCase(editSearch->Text());
  if (Key == VK_RETURN) {
    RunQuery();
    if (cxGrid->CanFocus()) cxGrid->SetFocus();
  } else if (Key == VK_DELETE) {
    editSearch->SetText("");
    FSearchString.clear();
    if (cxGrid->CanFocus()) cxGrid->SetFocus();
    RunQuery();
  }
  // Read again from the box, since Delete may just have cleared it. The status choice is disabled
  // while there is search text.
  const bool empty = editSearch->Text().empty();
  cbStatus->SetEnabled(empty);
  lblShow->SetEnabled(empty);
}

void TFormMemberListBase::cbStatusChange(TPersistent*) {
  if (SettingUp() || AppSettingUpForm) return;
  RunQuery();
}

// The list must run again for the calculated fields to be filled or left empty. The selection is
// carried over by row position, not by member: with rows 2 and 9 selected and 6 rows afterwards,
// row 2 is selected again and 9 is dropped.
void TFormMemberListBase::cbCalculationsChange(TPersistent*) {
  if (SettingUp() || AppSettingUpForm) return;
  std::vector<int> rows;
  for (int record : CurrentTV->SelectedRecords()) rows.push_back(CurrentTV->RowOfRecord(record));
  RefreshTheList();
  CurrentTV->ClearSelection();
  for (int row : rows)
    if (row >= 0 && row < CurrentTV->RowCount()) CurrentTV->SelectRow(row, true);
}

void TFormMemberListBase::cxGridKeyUp(TPersistent*, TKey& Key, TShiftState Shift) {
  if ((Key == 'E' || Key == 'e') && ((Shift & ssCtrl) != 0 || (Shift & ssAlt) != 0)) editSearch->SetFocus();
}

}  // namespace ks
