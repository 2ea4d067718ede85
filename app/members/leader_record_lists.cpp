/*
 * Shows leaders' service, training and role records in three lists built on one base. The base
 * creates the query, runs the SQL each list builds and deletes selected rows through callbacks the
 * list provides. PersonID switches the service and training lists between two modes: above zero
 * they show one member's rows, otherwise they filter by the ticked statuses. AppSettingUpForm is
 * raised during set-up so that ticking the default status doesn't start a query of its own.
 */
#include "app/members/leader_record_lists.h"

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

// ---- the shared part ---------------------------------------------------------

void TFormLeaderRecordListBase::SetupTheList() {
  // The query must be attached to its calculation handler and the default status ticked before
  // RunQuery, which reads both. The flag is lowered on the error path as well.
  AppSettingUpForm = true;
  try {
    CurrentTV = cxGridTV;
    ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
    FQuery = new ksdb::TKSDBQuery(this);
    FQuery->SetName(QueryName());
    FQuery->SetDatabaseName(RavirDatabaseName);
    FQuery->OnCalcFields = [this](TDataSet* d) { CalcRow(d); };
    DataSet = FQuery;
    dsList->SetDataSet(FQuery);
    cbStatus->CheckOnly({"Active"});
    RunQuery();
    AfterFirstRun();
  } catch (...) {
    AppSettingUpForm = false;
    throw;
  }
  AppSettingUpForm = false;
}

// A member's list ignores status, so the records of someone inactive still show in his own window.
std::string TFormLeaderRecordListBase::StatusCondition() const {
  return PersonID > 0 ? std::string() : BuildCheckComboAndInClause(cbStatus, "P.Status");
}

// Rebuilds the statement on each run, so it picks up the current status ticks. The query is closed
// first because its SQL and fields are about to change.
void TFormLeaderRecordListBase::RunQuery() {
  TCursorGuard cursor;
  FQuery->Close();
  FQuery->SetSQL(BuildSql());
  // This test must agree with MemberCondition: the parameter is in the statement only when
  // PersonID is above zero.
  if (PersonID > 0) FQuery->ParamByName("vPerson_ID")->SetAsInteger(PersonID);
  const auto calculated = CalculatedFields();
  if (!calculated.empty()) CreateListFields(*FQuery, calculated);
  FQuery->Open();
  QueryRan();
}

void TFormLeaderRecordListBase::HideMemberLinkActions() {
  TFormListAncestor::HideMemberLinkActions();
  // Name and status would be the same on every row of one member's list, so the columns go along
  // with the status box.
  for (const char* field : {"Filing_Name", "Status"})
    if (TGridColumn* c = CurrentTV->ColumnByFieldName(field)) c->SetVisible(false);
  lblShow->SetVisible(false);
  cbStatus->SetVisible(false);
}

void TFormLeaderRecordListBase::cbStatusChange(TPersistent*) {
  if (AppSettingUpForm) return;
  RunQuery();
}

// Deletes the selected rows after a single question, then refreshes the list numbered in
// aDeletion. With three rows selected and the second person's record locked, the first and third
// go to Delete, the second brings a message, and progress still advances three times.
void TFormLeaderRecordListBase::DeleteSelectedRows(const TDeletion& aDeletion) {
  const TGridColumn* key = CurrentTV->ColumnByFieldName(aDeletion.KeyField);
  std::vector<int32_t> ids;
  // Keys are gathered before anything is deleted, since record positions can shift as rows go.
  for (int record : CurrentTV->SelectedRecords()) ids.push_back(CurrentTV->DataController().Value(record, key).AsInteger());
  if (ids.empty()) return;
  // The question for one row reads its details from the query, which must therefore stand on that
  // row first.
  if (ids.size() == 1 && !FQuery->Locate(aDeletion.KeyField, Variant(ids.front()), {})) return;
  if (!AskYesNo(ids.size() == 1 ? aDeletion.One(FQuery) : aDeletion.More)) return;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(ids.size()));
  for (int32_t id : ids) {
    // A row gone before its turn is passed over.
    if (FQuery->Locate(aDeletion.KeyField, Variant(id), {})) {
      const int32_t person = FQuery->FieldByName("Person_ID")->AsInteger();
      if (PersonIsLocked(person))
        ShowInformationMessage("The record for " + GetPersonMailingName(person) + " is locked and cannot be deleted.");
      else
        aDeletion.Delete(FQuery);
    }
    // Progress also counts rows that were skipped or locked, to match the total given to
    // LongProcessPrepare.
    if (shell != nullptr) shell->LongProcessProgress();
  }
  CurrentTV->ClearSelection();
  if (TFormManager* manager = FormManager()) manager->RefreshAList(aDeletion.ListNo);
  if (shell != nullptr) shell->LongProcessCleanup(nullptr);
}

namespace {

// Runs the refresh of a service or training list: the member windows'
// data first when the list sits in one, then the query with the grid
// suspended, back on the row it was on.
void RefreshLeaderRecords(TFormLeaderRecordListBase& aList, int aPersonID, TGridView* aView, const char* aKey,
                          const std::function<void()>& aBefore) {
  if (aPersonID != 0)
    if (TFormManager* manager = FormManager()) manager->RefreshMemberData();
  ksdb::TKSDBQuery* q = aList.ListQuery();
  if (!q->Active()) return;
  TCursorGuard cursor;
  // Zero stands for no row to return to. If the old row is gone after the run, the failed Locate
  // is simply ignored.
  const int32_t current = q->IsEmpty() ? 0 : q->FieldByName(aKey)->AsInteger();
  if (aBefore) aBefore();
  // EndUpdate must follow on both paths, or an error in the query would leave the grid suspended.
  aView->DataController().BeginUpdate();
  try {
    aList.RunQuery();
    if (current != 0) q->Locate(aKey, Variant(current), {});
  } catch (...) {
    aView->DataController().EndUpdate();
    throw;
  }
  aView->DataController().EndUpdate();
}

// For member 12 and alias "LS" this gives "and (LS.Person_ID = :vPerson_ID) "; the 12 itself is
// bound later by RunQuery. The trailing space keeps the text apart from the "order by" that
// follows.
std::string MemberCondition(int aPersonID, const char* aAlias) {
  return aPersonID > 0 ? std::string("and (") + aAlias + ".Person_ID = :vPerson_ID) " : std::string();
}

}  // namespace

// ---- service history -----------------------------------------------------------

std::string TFormLeaderServiceList::BuildSql() const {
  // In a member's list the status part is empty and the member part is filled; in the main list it
  // is the other way round, so at most one of them narrows the join.
  return "select P.Filing_Name, P.Status, P.Person_ID, LS.* from Person P, Leader_Service LS "
         "where (P.Person_ID = LS.Person_ID) " +
         StatusCondition() + MemberCondition(PersonID, "LS") + "order by LS.Club_Year, P.Filing_Name ";
}

// The totals belong to one person, so the main list leaves the labels untouched.
void TFormLeaderServiceList::FillTotals() {
  if (PersonID <= 0) return;
  lblTotalYears->SetCaption("Total Years of Service: " + IntToStr(GetTotalYearsOfService(PersonID)));
  lblPinYears->SetCaption("Service Pin Years: " + IntToStr(GetServicePinYears(PersonID)));
}

void TFormLeaderServiceList::HideMemberLinkActions() {
  TFormLeaderRecordListBase::HideMemberLinkActions();
  lblTotalYears->SetVisible(true);
  lblPinYears->SetVisible(true);
  FillTotals();
}

void TFormLeaderServiceList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  if (PersonID > 0) PrinterLink->ReportTitle = "Leadership Service History for " + GetPersonMailingName(PersonID);
}

void TFormLeaderServiceList::RefreshTheList() {
  // The totals are worked out again before the rows are read. If the refresh throws,
  // FNeedsRefreshing keeps its value.
  RefreshLeaderRecords(*this, PersonID, CurrentTV, "Leader_Service_ID", [this] { FillTotals(); });
  FNeedsRefreshing = false;
}

void TFormLeaderServiceList::DoNew() {
  if (TFormManager* manager = FormManager()) {
    // Pending edits to person records are posted before the service dialog opens. The 0 passed
    // next takes the place of the record key that DoOpen sends.
    manager->PostAnyUnpostedPersonRecords();
    manager->ShowServiceDialog(0, PersonID);
  }
}

void TFormLeaderServiceList::DoOpen() {
  TFormManager* manager = FormManager();
  if (manager == nullptr || !ListQuery()->Active() || ListQuery()->IsEmpty()) return;
  manager->ShowServiceDialog(ListQuery()->FieldByName("Leader_Service_ID")->AsInteger(),
                             ListQuery()->FieldByName("Person_ID")->AsInteger());
}

void TFormLeaderServiceList::DoDelete() {
  TDeletion d;
  d.KeyField = "Leader_Service_ID";
  d.One = [](TDataSet* q) {
    return "Delete the " + q->FieldByName("Leadership_Role")->AsString() + " Service History record for " +
           GetPersonMailingName(q->FieldByName("Person_ID")->AsInteger()) + "?";
  };
  d.More = "Delete all of the selected Service History records?";
  d.Delete = [](TDataSet* q) {
    TMainWindowRoutines* main = FormMain();
    // The person is read before the delete, because afterwards the query no longer stands on that
    // row. His years of service and pin years are brought up to date only if the delete succeeded.
    const int32_t person = q->FieldByName("Person_ID")->AsInteger();
    if (main == nullptr || !main->DeleteLeader_Service(q)) return false;
    UpdatePersonYearsOfService(person);
    UpdatePersonServicePinYears(person);
    return true;
  };
  d.ListNo = 5;
  DeleteSelectedRows(d);
}

// ---- training history ----------------------------------------------------------

std::string TFormLeaderTrainingList::BuildSql() const {
  return "select P.Filing_Name, P.Status, P.Person_ID, LT.* from Person P, Leader_Training LT "
         "where (P.Person_ID = LT.Person_ID) " +
         StatusCondition() + MemberCondition(PersonID, "LT") + "order by LT.Club_Year, P.Filing_Name ";
}

void TFormLeaderTrainingList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  if (PersonID > 0) PrinterLink->ReportTitle = "Leadership Training History for " + GetPersonMailingName(PersonID);
}

void TFormLeaderTrainingList::RefreshTheList() {
  // There are no totals to work out here, so no step is passed to run before the query.
  RefreshLeaderRecords(*this, PersonID, CurrentTV, "Leader_Training_ID", nullptr);
  FNeedsRefreshing = false;
}

void TFormLeaderTrainingList::DoNew() {
  if (TFormManager* manager = FormManager()) manager->ShowTrainingDialog(0, PersonID);
}

void TFormLeaderTrainingList::DoOpen() {
  TFormManager* manager = FormManager();
  if (manager == nullptr || !ListQuery()->Active() || ListQuery()->IsEmpty()) return;
  manager->ShowTrainingDialog(ListQuery()->FieldByName("Leader_Training_ID")->AsInteger(),
                              ListQuery()->FieldByName("Person_ID")->AsInteger());
}

void TFormLeaderTrainingList::DoDelete() {
  TDeletion d;
  d.KeyField = "Leader_Training_ID";
  d.One = [](TDataSet* q) {
    return "Delete the " + q->FieldByName("Description")->AsString() + " Training record for " +
           GetPersonMailingName(q->FieldByName("Person_ID")->AsInteger()) + "?";
  };
  d.More = "Delete all of the selected Training records?";
  // Unlike a service record, a training record has no yearly figures to update after it goes. A
  // missing main window counts as not deleted.
  d.Delete = [](TDataSet* q) {
    TMainWindowRoutines* main = FormMain();
    return main != nullptr && main->DeleteLeader_Training(q);
  };
  d.ListNo = 6;
  DeleteSelectedRows(d);
}

// ---- leadership roles ----------------------------------------------------------

std::string TFormLeaderRoleList::BuildSql() const {
  // Limited to people whose member type is Leader, a test the service and training statements
  // don't make.
  return "select P.Filing_Name, P.Status, P.Person_ID, R.* from Person P, Role R "
         "where (P.Person_ID = R.Person_ID) and (P.Member_Type = " +
         QuotedSqlText("Leader") + ") " + StatusCondition() + "order by R.Club_Year, P.Filing_Name ";
}

// This list offers neither New nor Delete, and opening a row opens the member instead of the role.
void TFormLeaderRoleList::AfterFirstRun() {
  ActionNew->SetVisible(false);
  ActionDelete->SetVisible(false);
}

void TFormLeaderRoleList::CalcRow(TDataSet* DataSet) {
  // Locations are looked up for the row's own club year, so an older role shows where the club met
  // in that year, not in the current one.
  const std::string year = DataSet->FieldByName("Club_Year")->AsString();
  const std::string club = DataSet->FieldByName("Club_Name")->AsString();
  DataSet->FieldByName("vClub_Location")->SetAsString(TAttendanceCounts::GetClubLocation(year, club));
  DataSet->FieldByName("vTeam_Location")
      ->SetAsString(TAttendanceCounts::GetTeamLocation(year, club, DataSet->FieldByName("Team_Name")->AsString()));
}

void TFormLeaderRoleList::QueryRan() {
  // Chosen after each run, so an empty grid tells apart having no status ticked from having no
  // matching records.
  CurrentTV->NoDataText = cbStatus->CheckedItems().empty() ? SelectStatusHint : "<No data to display>";
}

void TFormLeaderRoleList::RefreshTheList() {
  // Runs the query directly, without returning to the row it was on as the service and training
  // lists do.
  RunQuery();
  FNeedsRefreshing = false;
}

}  // namespace ks
