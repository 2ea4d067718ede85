#include "app/members/contact_household_lists.h"

#include <filesystem>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "app/members/people_list_seams.h"
#include "app/members/registration_window.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

// ---- contacts ------------------------------------------------------------------

void TFormContactList::SetupTheList() {
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  PanelClientAreaHeader->SetHeight(24);
  FQuery = new ksdb::TKSDBQuery(this);
  FQuery->SetName("qryContact");
  FQuery->SetDatabaseName(RavirDatabaseName);
  FQuery->SetSQL(
      "SELECT c.*, p.Filing_Name As Member_Name, r.Club_Name As Member_Club, l.Filing_Name AS Contacted_By "
      "  FROM contact c "
      "  left JOIN person p ON c.person_id = p.person_id "
      "  left JOIN role r ON r.person_id = p.person_id and r.isprimary = True AND r.club_year = c.club_year "
      "  left JOIN person l ON l.person_id = contact_by_id "
      "ORDER BY contact_date ");
  FQuery->BeforePost = [](TDataSet* d) {
    // The creator is filled in only while it is still 0, so later edits keep the first user; the
    // modification stamp is renewed at every post.
    if (d->FieldByName("Created_By")->AsInteger() == 0) d->FieldByName("Created_By")->SetAsInteger(CurrentUserID());
    StampModified(d);
  };
  DataSet = FQuery;
  dsList->SetDataSet(FQuery);
  FillBarComboWithClubYears(cbClubYear);
  SetClubYear();
  // Choosing the year normally opens the query through the change handler. This covers the case
  // where that did not happen, without loading twice.
  if (!FQuery->Active()) ApplyFilter();
}

void TFormContactList::SetClubYear() {
  int index = cbClubYear->Items.IndexOf(CurrentClubYear());
  // The current year may be newer than the filled box, so the box is filled once more and searched
  // again before the year counts as missing.
  if (index < 0) {
    FillBarComboWithClubYears(cbClubYear);
    index = cbClubYear->Items.IndexOf(CurrentClubYear());
  }
  // The year is already shown and the query is open, so a reload would change nothing.
  if (index == cbClubYear->ItemIndex() && FQuery->Active()) return;
  // The change handler applies the filter.
  cbClubYear->SetItemIndex(index);
  if (index < 0) ApplyFilter();
}

void TFormContactList::ApplyFilter() {
  FQuery->Close();
  SetDataSetFilter(FQuery, ClubYearAndMemberFilter(cbClubYear->Text(), PersonID));
  FQuery->Open();
}

void TFormContactList::cbClubYearChange(TPersistent*) {
  // The box can change before SetupTheList has created the query, and there is nothing to filter
  // then.
  if (FQuery != nullptr) ApplyFilter();
}

void TFormContactList::RefreshTheList() {
  // Reopening runs the query again with the filter it already has, so the chosen year and person
  // stay in force.
  FQuery->Close();
  FQuery->Open();
  FNeedsRefreshing = false;
}

void TFormContactList::HideMemberLinkActions() {
  TFormListAncestor::HideMemberLinkActions();
  for (const char* field : {"Member_Name", "Member_Club"})
    if (TGridColumn* c = CurrentTV->ColumnByFieldName(field)) c->SetVisible(false);
}

void TFormContactList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  if (PersonID > 0) PrinterLink->ReportTitle = "Contacts made with " + GetPersonMailingName(PersonID);
}

void TFormContactList::DoNew() {
  if (TFormManager* manager = FormManager()) manager->ShowContactDialog(0, PersonID);
}

void TFormContactList::DoOpen() {
  TFormManager* manager = FormManager();
  if (manager == nullptr || !FQuery->Active() || FQuery->IsEmpty()) return;
  manager->ShowContactDialog(FQuery->FieldByName("Contact_ID")->AsInteger(), FQuery->FieldByName("Person_ID")->AsInteger());
}

void TFormContactList::DoDelete() {
  const TGridColumn* key = CurrentTV->ColumnByFieldName("Contact_ID");
  // The ids are collected before anything is deleted, so the loop below does not depend on grid
  // positions that shift as rows go.
  std::vector<int32_t> ids;
  for (int record : CurrentTV->SelectedRecords()) ids.push_back(CurrentTV->DataController().Value(record, key).AsInteger());
  if (ids.empty()) return;
  std::string question = "Delete all of the selected Contact records?";
  if (ids.size() == 1) {
    // For a single contact the query is moved to it, so that the question can name its date and
    // member. If the row is no longer in the list, nothing is asked or deleted.
    if (!FQuery->Locate("Contact_ID", Variant(ids.front()), {})) return;
    question = "Delete the " + DateToStr(FQuery->FieldByName("Contact_Date")->AsDateTime()) + " Contact record for " +
               GetPersonMailingName(FQuery->FieldByName("Person_ID")->AsInteger()) + "?";
  }
  if (!AskYesNo(question)) return;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(ids.size()));
  // The list's own table: the main window's scratch table may be in the
  // middle of another window's work.
  tblContact->Open();
  TMainWindowRoutines* main = FormMain();
  for (int32_t id : ids) {
    // A contact that is already gone is passed over. One whose member is locked is reported and
    // kept, and the remaining ids are still handled. Progress advances in each case, so it matches
    // the count given at the start.
    if (tblContact->Locate("Contact_ID", Variant(id), {})) {
      const int32_t person = tblContact->FieldByName("Person_ID")->AsInteger();
      if (PersonIsLocked(person))
        ShowInformationMessage("The record for " + GetPersonMailingName(person) + " is locked and cannot be deleted.");
      else if (main != nullptr)
        main->DeleteContact(tblContact);
    }
    if (shell != nullptr) shell->LongProcessProgress();
  }
  CurrentTV->ClearSelection();
  if (TFormManager* manager = FormManager()) manager->RefreshAList(2);
  tblContact->Close();
  if (shell != nullptr) shell->LongProcessCleanup(nullptr);
}

// ---- households ------------------------------------------------------------------


void TFormHouseholdList::CreateFields() {
  // The field count shows whether this was done before; the fields and their handler are set up
  // once per table.
  if (tblHousehold->FieldCount() == 0) {
    CreateListFields(*tblHousehold, {{"vPrimaryPhone", 60}, {"vPrimaryEmail", 60}});
    tblHousehold->OnCalcFields = [this](TDataSet* d) {
      const int32_t id = d->FieldByName("Household_ID")->AsInteger();
      for (auto [name, values] : {std::pair<const char*, const std::unordered_map<int32_t, std::string>*>{
                                      "vPrimaryPhone", &FPrimaryPhones},
                                  std::pair<const char*, const std::unordered_map<int32_t, std::string>*>{
                                      "vPrimaryEmail", &FPrimaryEmails}}) {
        // A household without an entry leaves the field unset. The lookup is in memory, so no
        // query runs for each row shown.
        const auto it = values->find(id);
        if (it != values->end()) d->FieldByName(name)->SetAsString(it->second);
      }
    };
  }
  if (tblPerson->FieldCount() == 0) {
    CreateListFields(*tblPerson, {{"vClub_Name", 30}});
    tblPerson->OnCalcFields = [this](TDataSet* d) {
      // Tells "clubs not read" from "no primary club": in the first case the field is left alone,
      // in the second it is set to an empty text.
      if (!FPrimaryClubsRead) return;
      const auto it = FPrimaryClubs.find(d->FieldByName("Person_ID")->AsInteger());
      d->FieldByName("vClub_Name")->SetAsString(it != FPrimaryClubs.end() ? it->second : std::string());
    };
  }
}

// Refills the maps behind the calculated fields. It must run before the tables are opened or
// refreshed, or the rows would be calculated from the old contents.
void TFormHouseholdList::LoadPrimaryContacts() {
  for (auto [query, values] : {std::pair<ksdb::TKSDBQuery*, std::unordered_map<int32_t, std::string>*>{
                                   qryPrimaryPhone, &FPrimaryPhones},
                               std::pair<ksdb::TKSDBQuery*, std::unordered_map<int32_t, std::string>*>{
                                   qryPrimaryEmail, &FPrimaryEmails}}) {
    values->clear();
    query->Close();
    query->Open();
    TField* household = query->FieldByName("Household_ID");
    TField* shown = query->FieldByName("Display_As");
    // The first row of a household, as a lookup would find it.
    for (query->First(); !query->Eof(); query->Next()) values->emplace(household->AsInteger(), shown->AsString());
    query->Close();
  }
  FPrimaryClubs.clear();
  // Lowered before the read and raised only after it, so without a main window the empty map is
  // not taken for members who have no club.
  FPrimaryClubsRead = false;
  if (TMainWindowRoutines* main = FormMain()) {
    FPrimaryClubs = main->GetPrimaryClubNamesOfMembers();
    FPrimaryClubsRead = true;
  }
}

// Chains a second step onto an action: the handler present at the time of the call is copied and
// runs first, then aThen. SetupTheList uses it to repeat the layout actions for the member level.
// Each further call on the same action would add another step.
void TFormHouseholdList::After(TAction* aAction, std::function<void()> aThen) {
  auto before = aAction->OnExecute;
  aAction->OnExecute = [before, aThen](TPersistent* Sender) {
    if (before) before(Sender);
    aThen();
  };
}

std::string TFormHouseholdList::MemberLayoutFileName() const { return GetUserGridIniFileName(tvMembers->Name()); }

void TFormHouseholdList::SetupTheList() {
  // While this is up, cbStatusChange returns at once, so checking "Active" below does not load the
  // tables by itself; ApplyStatusFilter then does it once, after the maps and fields are ready.
  AppSettingUpForm = true;
  try {
    CurrentTV = cxGridTV;
    ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
    DataSet = tblHousehold;
    dsList->SetDataSet(tblHousehold);
    LoadPrimaryContacts();
    CreateFields();
    cbStatus->CheckOnly({"Active"});
    ApplyStatusFilter();
  } catch (...) {
    AppSettingUpForm = false;
    throw;
  }
  AppSettingUpForm = false;
  cxGrid->OnFocusedViewChanged = [this](TPersistent*) { UpdateListActions(); };
  After(ActionExpandAll, [this] { cxGrid->ExpandAllDetails(true); });
  After(ActionCollapseAll, [this] { cxGrid->ExpandAllDetails(false); });
  After(ActionSaveGridLayout, [this] {
    if (TMainWindowRoutines* main = FormMain()) main->SaveGridLayout(*tvMembers);
  });
  After(ActionResetLayout, [this] {
    if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*tvMembers);
  });
  After(ActionRestoreDefaultLayout, [this] {
    if (TMainWindowRoutines* main = FormMain()) main->RestoreDefaultGridLayout(*tvMembers);
  });
  // The member level's own saved layout.
  if (std::filesystem::exists(MemberLayoutFileName()))
    if (TMainWindowRoutines* main = FormMain()) main->ResetGridLayout(*tvMembers);
}

void TFormHouseholdList::ApplyStatusFilter() {
  // An empty clause means no restriction, so filtering is turned off. Only the household table is
  // closed and reopened; the person table is opened the first time and then stays open.
  const std::string filter = BuildCheckComboInClause(cbStatus, "Status", false);
  tblHousehold->Close();
  tblHousehold->SetFilter(filter);
  tblHousehold->SetFilteredValue(!filter.empty());
  tblHousehold->Open();
  if (!tblPerson->Active()) tblPerson->Open();
}

void TFormHouseholdList::cbStatusChange(TPersistent*) {
  if (AppSettingUpForm) return;
  ApplyStatusFilter();
}

void TFormHouseholdList::RefreshTheList() {
  if (!tblHousehold->Active()) {
    ApplyStatusFilter();
    FNeedsRefreshing = false;
    return;
  }
  // Remembers the household the user is on, with 0 for an empty list, because the refresh may move
  // the cursor. It is looked up again before the controls are switched back on, so the grid does
  // not show the jump.
  const int32_t current = tblHousehold->IsEmpty() ? 0 : tblHousehold->FieldByName("Household_ID")->AsInteger();
  tblHousehold->DisableControls();
  try {
    LoadPrimaryContacts();
    tblHousehold->Refresh();
    if (current != 0) tblHousehold->Locate("Household_ID", Variant(current), {});
    if (tblPerson->Active())
      tblPerson->Refresh();
    else
      tblPerson->Open();
  } catch (...) {
    tblHousehold->EnableControls();
    throw;
  }
  tblHousehold->EnableControls();
  FNeedsRefreshing = false;
}

// Reloads like RefreshTheList, but then moves to the household asked for instead of the one that
// was current. An id of 0 or less asks for no move.
void TFormHouseholdList::RefreshTheListWithID(int aHousehold_ID) {
  if (!tblHousehold->Active()) {
    ApplyStatusFilter();
    return;
  }
  tblHousehold->DisableControls();
  try {
    LoadPrimaryContacts();
    tblHousehold->Refresh();
    tblPerson->Refresh();
  } catch (...) {
    tblHousehold->EnableControls();
    return;
  }
  tblHousehold->EnableControls();
  if (aHousehold_ID > 0) tblHousehold->Locate("Household_ID", Variant(aHousehold_ID), {});
}

// The grid has one focused view at a time, so comparing it with the member view tells which level
// the user is on.
bool TFormHouseholdList::OnMemberRows() const { return cxGrid->FocusedView() == tvMembers; }

void TFormHouseholdList::UpdateListActions() {
  // Only a member can be opened from this list: with the focus on a household row, or on no record
  // (an index below 0), the action is off.
  ActionOpen->SetEnabled(OnMemberRows() && tvMembers->FocusedRecord() >= 0);
}

void TFormHouseholdList::DoOpen() {
  // Double click and Enter call this directly and not through the action, so the action's
  // condition is tested again here.
  if (!OnMemberRows() || tvMembers->FocusedRecord() < 0) return;
  const TGridColumn* key = tvMembers->ColumnByFieldName("Person_ID");
  const int32_t person = tvMembers->DataController().Value(tvMembers->FocusedRecord(), key).AsInteger();
  if (TFormManager* manager = FormManager()) manager->OpenForm("TFormMember", person);
}

void TFormHouseholdList::tvMembersDblClick(TPersistent*) { DoOpen(); }

void TFormHouseholdList::cxGridHouseholdKeyDown(TPersistent*, TKey& Key, TShiftState) {
  if (Key != VK_RETURN || !OnMemberRows()) return;
  // Zeroing the key marks it as handled, so the grid does not also act on Enter.
  Key = 0;
  DoOpen();
}

void TFormHouseholdList::ActionRederiveFilingNameExecute(TPersistent*) {
  // Without a current household there is no id to build the name from and no row to edit.
  if (!tblHousehold->Active() || tblHousehold->IsEmpty()) return;
  tblHousehold->Edit();
  tblHousehold->FieldByName("Filing_Name")
      ->SetAsString(BuildHouseholdFilingName(tblHousehold->FieldByName("Household_ID")->AsInteger()));
  tblHousehold->Post();
}

void TFormHouseholdList::ActionPrintRegistrationFormExecute(TPersistent*) {
  std::string name = tblHousehold->FieldByName("Filing_Name")->AsString();
  // The form is printed for the household under its own filing name as "Clubber", unless a
  // leader's row has the focus; then it takes that leader's filing name and the type "Leader". A
  // focused member of another type still prints the household's form.
  std::string type = "Clubber";
  if (OnMemberRows() && tvMembers->FocusedRecord() >= 0) {
    auto value = [this](const char* field) {
      return tvMembers->DataController().Value(tvMembers->FocusedRecord(), tvMembers->ColumnByFieldName(field)).AsString();
    };
    if (value("Member_Type") == "Leader") {
      type = "Leader";
      name = value("Filing_Name");
    }
  }
  ShowMemberReport(RegistrationFormReportClass, RegistrationFormReport, {name}, type);
}

}  // namespace ks
