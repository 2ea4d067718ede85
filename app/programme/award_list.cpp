#include "app/programme/award_list.h"

#include <exception>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/attendance_counts.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// With this entry chosen, or an empty box, FilterText adds no condition on the year; kAllDates
// does the same for the date.
const char* const kAllYears = "(All)";
const char* const kAllDates = "All Dates";

// Sets the flag for its lifetime, as it was before afterwards.
struct TSettingUp {
  // The old value is kept because guards can nest: the one in ApplyFilter's error path may run
  // inside the one of SetupTheList and must leave the flag set for it.
  TSettingUp() : Was(AppSettingUpForm) { AppSettingUpForm = true; }
  ~TSettingUp() { AppSettingUpForm = Was; }
  bool Was;
};

}  // namespace

// ---- set-up ------------------------------------------------------------------------------------

void TFormAwardList::SetupTheList() {
  TSettingUp settingUp;
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  // Ctrl+R marks the selection received here; "Refresh" keeps its button.
  ActionRefresh->SetShortCut(0);
  DataSet = tblAward;
  dsList->SetDataSet(tblAward);
  CreateListFields(*tblAward, {{"vMember_Name", 40},
                               {"vClub_Name", 30},
                               {"vMember_Type", 10},
                               {"vTeam_Name", 30},
                               {"vTeam_Color", 10},
                               {"vLeader_Name", 40}});
  tblAward->OnCalcFields = [this](TDataSet* d) { CalcRow(d); };
  tblAward->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  ShowZeroDateEmpty(colDate_Received);
  PanelClientAreaHeader->SetHeight(30);
  deDateReceived->SetDate(CurrentClubDate());
  FillBarCombosWithClubYearsAndDates(cbClubYear, cbClubDate, CurrentClubYear());
  SetClubYear();
  SetClubDate();
  cbShow->SetItemIndex(0);
  ApplyFilter();
  tblAward->Open();
}

void TFormAwardList::HideMemberLinkActions() {
  TFormListAncestor::HideMemberLinkActions();
  // With the member columns hidden nobody sees their values, so CalcRow skips the queries for
  // them.
  FCalcMembers = false;
  for (TGridColumn* c : {colvClub_Name, colvMember_Name, colvMember_Type, colvTeam_Color, colvTeam_Name, colvLeader_Name})
    c->SetVisible(false);
  lblOnDate->SetVisible(false);
  // Hiding the combo also drops the date condition, because FilterText ignores the date while the
  // combo is not visible.
  cbClubDate->SetVisible(false);
}

void TFormAwardList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  if (PersonID > 0) PrinterLink->ReportTitle = "Awards earned by " + GetPersonMailingName(PersonID);
}

void TFormAwardList::SetClubYear() {
  const int index = cbClubYear->Items.IndexOf(CurrentClubYear());
  // A year missing from the list leaves the present choice alone, and a year already chosen needs
  // no second filtering.
  if (index >= 0 && index != cbClubYear->ItemIndex()) {
    cbClubYear->SetItemIndex(index);
    FillBarComboWithClubDates(cbClubDate, CurrentClubYear());
    if (!AppSettingUpForm) ApplyFilter();
  }
}

void TFormAwardList::SetClubDate() {
  // The first entry is the fallback, used on a member's window and when the current club date is
  // not in the list.
  int index = 0;
  if (PersonID <= 0) {
    const int found = cbClubDate->Items.IndexOf(DateToStr(CurrentClubDate()));
    if (found >= 0) index = found;
  }
  if (index == cbClubDate->ItemIndex()) return;
  cbClubDate->SetItemIndex(index);
  if (!AppSettingUpForm) ApplyFilter();
}

// ---- the filter --------------------------------------------------------------------------------

std::string TFormAwardList::FilterText() const {
  // Each control that restricts something adds one condition, and an empty list gives an empty
  // text. With the year on "(All)", "Not Received" chosen, the date combo hidden and PersonID 7,
  // the result is the condition on Award_Received, " and ", then Person_ID = 7.
  std::vector<std::string> parts;
  const std::string year = cbClubYear->Text();
  if (!year.empty() && year != kAllYears) parts.push_back("Club_Year = " + QuotedSqlText(year));
  const std::string show = cbShow->Text();
  if (show == "Received") parts.push_back("Award_Received = " + QuotedSqlText("Yes"));
  else if (show == "Not Received") parts.push_back("Award_Received = " + QuotedSqlText("No"));
  const std::string date = cbClubDate->Visible() ? cbClubDate->Text() : std::string();
  if (!date.empty() && date != kAllDates) {
    // The combo shows the date as DateToStr writes it, while the filter needs the engine's own
    // text form, hence the way through StrToDate.
    parts.push_back("Date_Earned = " + QuotedSqlText(ksdb::KSDBDateToAnsiStr(StrToDate(date))));
  }
  if (PersonID > 0) parts.push_back("Person_ID = " + IntToStr(PersonID));
  std::string filter;
  for (const std::string& p : parts) filter += (filter.empty() ? "" : " and ") + p;
  return filter;
}

void TFormAwardList::ApplyFilter() {
  try {
    tblAward->SetFilteredValue(false);
    tblAward->SetFilter(FilterText());
    tblAward->SetFilteredValue(!tblAward->Filter().empty());
  } catch (const std::exception& e) {
    const std::string id =
        tblAward->Active() && !tblAward->IsEmpty() ? tblAward->FieldByName("Award_ID")->AsString() : std::string();
    const std::string text = "Award table Record_ID: " + id + " caused: \r" + e.what();
    WriteErrorLog(text);
    ShowErrorMessage(text);
    TSettingUp settingUp;
    cbClubDate->SetItemIndex(0);
    cbShow->SetItemIndex(0);
    tblAward->SetFilteredValue(false);
    tblAward->SetFilter(FilterText());
    tblAward->SetFilteredValue(!tblAward->Filter().empty());
  }
}

void TFormAwardList::FilterChange(TPersistent*) {
  if (AppSettingUpForm) return;
  ApplyFilter();
}

void TFormAwardList::cbClubYearChange(TPersistent*) {
  if (AppSettingUpForm) return;
  {
    // Refilling the dates would otherwise filter once through the date combo's own handler and
    // once more below.
    TSettingUp settingUp;
    FillBarComboWithClubDates(cbClubDate, cbClubYear->Text());
    cbClubDate->SetItemIndex(0);
  }
  ApplyFilter();
}

// ---- rows --------------------------------------------------------------------------------------

void TFormAwardList::ReadMemberValues() {
  FMembersRead = true;
  FMembers.clear();
  {
    TRavirQuery q("select Person_ID, Filing_Name, Member_Type, Leader_Name from Person");
    ksdb::TKSDBQuery& r = q.Open();
    TField* id = r.FieldByName("Person_ID");
    TField* name = r.FieldByName("Filing_Name");
    TField* type = r.FieldByName("Member_Type");
    TField* leader = r.FieldByName("Leader_Name");
    for (; !r.Eof(); r.Next()) {
      TMemberValues& v = FMembers[id->AsInteger()];
      v.Name = name->AsString();
      v.Type = type->AsString();
      v.LeaderName = leader->AsString();
      v.TeamColor = "None";
    }
  }
  // This year's roles in the order the role look-ups meet them: the club of
  // the first primary role; the team name of the first primary role in that
  // club; the team colour of the first role in that club ("None" without).
  struct TRole {
    std::string Club, TeamName, TeamColor;
    bool Primary;
  };
  std::unordered_map<int32_t, std::vector<TRole>> roles;
  {
    TRavirQuery q(
        "select Role_ID, Person_ID, Club_Name, Team_Name, Team_Color, IsPrimary from Role where Club_Year = "
        ":vClub_Year order by Role_ID");
    q.Str("vClub_Year", CurrentClubYear());
    ksdb::TKSDBQuery& r = q.Open();
    TField* id = r.FieldByName("Person_ID");
    TField* club = r.FieldByName("Club_Name");
    TField* team = r.FieldByName("Team_Name");
    TField* color = r.FieldByName("Team_Color");
    TField* primary = r.FieldByName("IsPrimary");
    for (; !r.Eof(); r.Next())
      roles[id->AsInteger()].push_back({club->AsString(), team->AsString(), color->AsString(), primary->AsBoolean()});
  }
  for (auto& [person, list] : roles) {
    auto it = FMembers.find(person);
    if (it == FMembers.end()) continue;
    TMemberValues& v = it->second;
    for (const TRole& r : list)
      if (r.Primary) {
        v.Club = r.Club;
        break;
      }
    for (const TRole& r : list)
      if (r.Primary && r.Club == v.Club) {
        v.TeamName = r.TeamName;
        break;
      }
    for (const TRole& r : list)
      if (r.Club == v.Club) {
        v.TeamColor = r.TeamColor;
        break;
      }
  }
}

const TFormAwardList::TMemberValues& TFormAwardList::ValuesOf(int32_t aPerson_ID) {
  auto it = FMembers.find(aPerson_ID);
  if (it != FMembers.end()) return it->second;
  TMainWindowRoutines* main = FormMain();
  // Every member at once, unless the new club year is being set up (the
  // primary club is then the new year's); a member not read so is looked
  // up alone.
  if (!FMembersRead && (main == nullptr || !main->RunningNewYearSetup)) {
    ReadMemberValues();
    it = FMembers.find(aPerson_ID);
    if (it != FMembers.end()) return it->second;
  }
  TMemberValues v;
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Filing_Name, Member_Type, Leader_Name from Person where Person_ID = :vPerson_ID");
  q.ParamByName("vPerson_ID")->SetAsInteger(aPerson_ID);
  q.Open();
  if (!q.Eof()) {
    v.Name = q.FieldByName("Filing_Name")->AsString();
    v.Type = q.FieldByName("Member_Type")->AsString();
    v.LeaderName = q.FieldByName("Leader_Name")->AsString();
  }
  q.Close();
  if (main != nullptr) v.Club = main->GetPrimaryClubNameForMember(aPerson_ID);
  v.TeamName = GetPrimaryRoleTeamName(aPerson_ID, v.Club);
  v.TeamColor = TAttendanceCounts::GetPersonTeamColor(aPerson_ID, v.Club);
  return FMembers.emplace(aPerson_ID, std::move(v)).first->second;
}

void TFormAwardList::CalcRow(TDataSet* d) {
  if (!FCalcMembers) return;
  const TMemberValues& v = ValuesOf(d->FieldByName("Person_ID")->AsInteger());
  d->FieldByName("vMember_Name")->SetAsString(v.Name);
  d->FieldByName("vClub_Name")->SetAsString(v.Club);
  d->FieldByName("vMember_Type")->SetAsString(v.Type);
  d->FieldByName("vTeam_Name")->SetAsString(v.TeamName);
  d->FieldByName("vTeam_Color")->SetAsString(v.TeamColor);
  d->FieldByName("vLeader_Name")->SetAsString(v.LeaderName);
}

void TFormAwardList::RefreshTheList() {
  TCursorGuard cursor;
  FMembers.clear();
  FMembersRead = false;
  ReopenKeepingRow(tblAward, "Award_ID");
  FNeedsRefreshing = false;
}

void TFormAwardList::UpdateListActions() {
  const bool any = CurrentTV->SelectedRowCount() > 0;
  ActionRcvd->SetEnabled(any);
  ActionNotRcvd->SetEnabled(any);
  // Delete with no row selected tells the user to select one.
  if (!any && CurrentTV->RowCount() > 0 && (PersonID == 0 || !PersonIsLocked(PersonID))) ActionDelete->SetEnabled(true);
}

// ---- the actions -------------------------------------------------------------------------------

namespace {

// The IDs are copied before anything changes, because the callers' Locate, Post and delete calls
// move the table's current row.
std::vector<int32_t> SelectedIDs(TGridView* aView, const char* aField) {
  std::vector<int32_t> ids;
  const TGridColumn* key = aView->ColumnByFieldName(aField);
  for (int record : aView->SelectedRecords()) ids.push_back(aView->DataController().Value(record, key).AsInteger());
  return ids;
}

}  // namespace

void TFormAwardList::MarkSelected(bool aReceived) {
  const std::vector<int32_t> ids = SelectedIDs(CurrentTV, "Award_ID");
  if (ids.empty()) return;
  TCursorGuard cursor;
  const TDateTime date = deDateReceived->Date();
  CurrentTV->DataController().BeginUpdate();
  try {
    for (int32_t id : ids) {
      // An award the table no longer finds is passed over and the rest are still marked.
      if (!tblAward->Locate("Award_ID", Variant(id), {})) continue;
      const int32_t person = tblAward->FieldByName("Person_ID")->AsInteger();
      // A checked-out member's awards are changed in the copy that holds him.
      if (PersonIsLocked(person)) {
        ShowInformationMessage("The record for " + GetPersonMailingName(person) +
                               " is locked and cannot be changed.");
        continue;
      }
      tblAward->Edit();
      tblAward->FieldByName("Award_Received")->SetAsString(aReceived ? "Yes" : "No");
      TField* received = tblAward->FieldByName("Date_Received");
      // The date is cleared for "Not Rcvd", and also for "Rcvd" when the header holds no date (0).
      if (aReceived && date > 0) received->SetAsDateTime(date);
      else received->Clear();
      tblAward->Post();
    }
  } catch (...) {
    // A failed Post leaves the row in edit mode, so the edit is dropped before the exception goes
    // on.
    if (IsEditMode(tblAward->State())) tblAward->Cancel();
    CurrentTV->DataController().EndUpdate();
    CurrentTV->ClearSelection();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  CurrentTV->ClearSelection();
}

void TFormAwardList::DoNew() {
  // An award ID of 0 asks for a new award, where DoOpen passes the ID of an existing one.
  if (TFormManager* manager = FormManager()) manager->ShowAwardDialog(0, PersonID);
}

void TFormAwardList::DoOpen() {
  TFormManager* manager = FormManager();
  if (manager == nullptr || !tblAward->Active() || tblAward->IsEmpty()) return;
  manager->ShowAwardDialog(tblAward->FieldByName("Award_ID")->AsInteger(),
                           tblAward->FieldByName("Person_ID")->AsInteger());
}

void TFormAwardList::DoDelete() {
  std::vector<int32_t> ids = SelectedIDs(CurrentTV, "Award_ID");
  if (ids.empty()) {
    if (tblAward->Active() && !tblAward->IsEmpty())
      ShowWarningMessage("No records are currently selected. Please try again.");
    return;
  }
  if (ids.size() == 1) {
    // The question names the award and the member from the current row, so the table must stand on
    // it first.
    if (!tblAward->Locate("Award_ID", Variant(ids.front()), {})) return;
    if (!AskYesNo("Delete the " + tblAward->FieldByName("Award_Name")->AsString() + " Award record for " +
                  GetPersonMailingName(tblAward->FieldByName("Person_ID")->AsInteger()) + "?"))
      return;
  } else if (!AskYesNo("Delete all of the selected Award records?")) {
    return;
  }
  TMainWindowRoutines* main = FormMain();
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(ids.size()));
  bool deleted = false;
  // Each award is handled on its own: a locked member's award is reported and kept, and the loop
  // goes on. The progress moves for skipped awards too, since the total counted them.
  for (int32_t id : ids) {
    if (tblAward->Locate("Award_ID", Variant(id), {})) {
      const int32_t person = tblAward->FieldByName("Person_ID")->AsInteger();
      if (PersonIsLocked(person))
        ShowInformationMessage("The record for " + GetPersonMailingName(person) + " is locked and cannot be deleted.");
      else if (main != nullptr && main->DeleteAward(tblAward, tblAward->FieldByName("AdjustInventory")->AsBoolean()))
        deleted = true;
    }
    if (shell != nullptr) shell->LongProcessProgress();
  }
  CurrentTV->ClearSelection();
  if (shell != nullptr) shell->LongProcessCleanup(nullptr);
  // If nothing was deleted, no other view is out of date and the refreshes are skipped.
  if (!deleted) return;
  if (TFormManager* manager = FormManager()) {
    // List 0 is this list, under the number RegisterAwardList gives it.
    manager->RefreshAList(0);
    manager->RefreshInventoryItem();
    manager->RefreshAList(17);
  }
  if (TDM1* dm = DM1()) dm->RefreshInventoryDatasets();
}

void ShowZeroDateEmpty(TGridColumn* aColumn) {
  aColumn->OnGetDisplayText = [](TGridColumn* c, int record, std::string& text) {
    const Variant v = c->View()->DataController().Value(record, c);
    if (!v.IsClear() && v.AsDateTime() == 0) text.clear();
  };
}

void RegisterAwardList() {
  TFormManager::RegisterListClass(0, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormAwardList>(Owner, Tab, PersonID);
  });
}

}  // namespace ks
