#include "app/finances/ledger_fee_list.h"

#include <algorithm>
#include <exception>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm1.h"
#include "app/foundation/shared_tables.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/menus.h"

namespace ks {

namespace {

const char* const kFeeListAllYears = "(All)";
const char* const kFeeListCR = "\r";

int32_t FeeListIntAt(TGridView* aView, int aRecord, const char* aField) {
  return aView->DataController().Value(aRecord, aView->ColumnByFieldName(aField)).AsInteger();
}

std::string FeeListWaivedPayor() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.Refresh();
  option.First();
  return option.IsEmpty() ? std::string() : option.FieldByName("PayorNameForWaivedFees")->AsString();
}

bool FeeListInventoryReduction() {
  ksdb::TKSDBTable& option = OpenShared(DM1()->tblOption);
  option.Refresh();
  option.First();
  return !option.IsEmpty() && !option.FieldByName("Inventory_Reduction_Enabled")->IsNull() &&
         option.FieldByName("Inventory_Reduction_Enabled")->AsBoolean();
}

// The name a fee's messages give: the member's mailing name, or for a
// household-level fee the household's.
std::string FeeOwnerName(int32_t aPerson_ID, int32_t aHousehold_ID) {
  if (aPerson_ID > 0) return GetPersonMailingName(aPerson_ID);
  TRavirQuery q("select Mailing_Name from Household where Household_ID = :vHousehold_ID");
  q.Int("vHousehold_ID", aHousehold_ID);
  const Variant name = q.Scalar();
  return name.IsClear() ? std::string() : name.AsString();
}

}  // namespace

void RegisterLedgerFeeList() {
  TFormManager::RegisterListClass(3, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormLedgerFeeList>(Owner, Tab, PersonID);
  });
}

// ---- set-up ------------------------------------------------------------------------------------

void TFormLedgerFeeList::SetupTheList() {
  FFilling = true;
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  DataSet = tblFee;
  dsList->SetDataSet(tblFee);
  CreateListFields(*tblFee, {{"vHousehold_Filing_Name", 60},
                             {"vFiling_Name", 60},
                             {"vMember_Type", 10},
                             {"vClub_Name", 30},
                             {"vTeam_Name", 30}});
  auto* paid = new TCurrencyField(tblFee);
  paid->SetFieldName("vTotal_Paid");
  paid->SetFieldKind(fkCalculated);
  paid->SetDataSet(tblFee);
  tblFee->OnCalcFields = [this](TDataSet* d) { CalcRow(d); };
  tblFee->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  CurrentTV->OnDblClick = [this](TPersistent*) { DoOpen(); };
  cbShow->SetItemIndex(cbShow->Items.IndexOf("Unpaid Fees"));
  SetClubYear();
  FFilling = false;
  ApplyFilter();
  tblFee->Open();
}

void TFormLedgerFeeList::HideMemberLinkActions() {
  TFormListAncestor::HideMemberLinkActions();
  FCalcMembers = false;
  for (TGridColumn* c : {colvHousehold_Filing_Name, colvFiling_Name, colvMember_Type, colvClub_Name, colvTeam_Name})
    c->SetVisible(false);
  // A member's own fees: all of them, of every club year.
  FFilling = true;
  cbShow->SetItemIndex(cbShow->Items.IndexOf("All Fees"));
  cbClubYear->SetItemIndex(cbClubYear->Items.IndexOf(kFeeListAllYears));
  FillDateReceived();
  FFilling = false;
  ApplyFilter();
}

void TFormLedgerFeeList::SetClubYear() {
  const bool was = FFilling;
  FFilling = true;
  FillBarComboWithClubYears(cbClubYear);
  if (cbClubYear->ItemIndex() < 0) cbClubYear->SetItemIndex(0);
  FillDateReceived();
  FFilling = was;
  if (!FFilling && tblFee->Active()) ApplyFilter();
}

void TFormLedgerFeeList::FillDateReceived() {
  const std::string year = cbClubYear->Text();
  FillComboWithClubDates(cbDateReceived, year.empty() || year == kFeeListAllYears ? CurrentClubYear() : year);
  SetClubDate();
}

void TFormLedgerFeeList::SetClubDate() {
  const int index = cbDateReceived->Items.IndexOf(DateToStr(CurrentClubDate()));
  cbDateReceived->SetItemIndex(index >= 0 ? index : (cbDateReceived->Items.Count() > 0 ? 0 : -1));
}

void TFormLedgerFeeList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  const std::string year = cbClubYear->Text();
  std::string title = cbShow->Text() + (year.empty() || year == kFeeListAllYears ? std::string(" for All Club Years")
                                                                         : " for " + year);
  if (PersonID > 0) title += " incurred by " + GetPersonMailingName(PersonID);
  PrinterLink->ReportTitle = title;
}

// ---- the filter --------------------------------------------------------------------------------

std::string TFormLedgerFeeList::FilterText() const {
  std::vector<std::string> parts;
  const std::string year = cbClubYear->Text();
  if (!year.empty() && year != kFeeListAllYears) parts.push_back("Club_Year = " + QuotedSqlText(year));
  const std::string show = cbShow->Text();
  if (show == "Paid Fees") parts.push_back("Balance_Due = 0");
  else if (show == "Unpaid Fees") parts.push_back("Balance_Due > 0");
  if (PersonID > 0) parts.push_back("Person_ID = " + IntToStr(PersonID));
  std::string filter;
  for (const std::string& p : parts) filter += (filter.empty() ? "" : " and ") + p;
  return filter;
}

void TFormLedgerFeeList::ApplyFilter() {
  TCursorGuard cursor;
  SetDataSetFilter(tblFee, FilterText());
}

void TFormLedgerFeeList::FilterChange(TPersistent*) {
  if (!FFilling) ApplyFilter();
}

void TFormLedgerFeeList::cbClubYearChange(TPersistent*) {
  if (FFilling) return;
  FFilling = true;
  FillDateReceived();
  FFilling = false;
  ApplyFilter();
}

// ---- rows --------------------------------------------------------------------------------------

void TFormLedgerFeeList::ForgetCalculatedValues() {
  FMembers.clear();
  FHouseholds.clear();
  FTeams.clear();
  FMembersRead = false;
  FHouseholdsRead = false;
}

TFormLedgerFeeList::TMemberValues& TFormLedgerFeeList::ValuesOf(int32_t aPerson_ID) {
  if (!FMembersRead) {
    FMembersRead = true;
    TRavirQuery q("select Person_ID, Filing_Name, Member_Type from Person");
    ksdb::TKSDBQuery& r = q.Open();
    TField* id = r.FieldByName("Person_ID");
    TField* name = r.FieldByName("Filing_Name");
    TField* type = r.FieldByName("Member_Type");
    for (; !r.Eof(); r.Next()) {
      TMemberValues& v = FMembers[id->AsInteger()];
      v.FilingName = name->AsString();
      v.MemberType = type->AsString();
    }
  }
  TMemberValues& v = FMembers[aPerson_ID];
  if (!v.ClubRead) {
    v.ClubRead = true;
    if (TMainWindowRoutines* main = FormMain()) v.ClubName = main->GetPrimaryClubNameForMember(aPerson_ID);
  }
  return v;
}

const std::string& TFormLedgerFeeList::HouseholdNameOf(int32_t aHousehold_ID) {
  if (!FHouseholdsRead) {
    FHouseholdsRead = true;
    TRavirQuery q("select Household_ID, Filing_Name from Household");
    ksdb::TKSDBQuery& r = q.Open();
    TField* id = r.FieldByName("Household_ID");
    TField* name = r.FieldByName("Filing_Name");
    for (; !r.Eof(); r.Next()) FHouseholds[id->AsInteger()] = name->AsString();
  }
  auto it = FHouseholds.find(aHousehold_ID);
  if (it == FHouseholds.end()) it = FHouseholds.emplace(aHousehold_ID, GetHouseholdFilingName(aHousehold_ID)).first;
  return it->second;
}

const std::string& TFormLedgerFeeList::TeamNameOf(int32_t aPerson_ID, const std::string& aClub_Name,
                                                  const std::string& aClub_Year) {
  const std::string key = IntToStr(aPerson_ID) + '\t' + aClub_Name + '\t' + aClub_Year;
  auto it = FTeams.find(key);
  if (it == FTeams.end()) it = FTeams.emplace(key, GetRoleTeamName(aPerson_ID, aClub_Name, aClub_Year)).first;
  return it->second;
}

void TFormLedgerFeeList::CalcRow(TDataSet* d) {
  d->FieldByName("vTotal_Paid")
      ->SetAsCurrency(d->FieldByName("Amount")->AsCurrency() - d->FieldByName("Balance_Due")->AsCurrency());
  if (!FCalcMembers) return;
  d->FieldByName("vHousehold_Filing_Name")->SetAsString(HouseholdNameOf(d->FieldByName("Household_ID")->AsInteger()));
  const int32_t person = d->FieldByName("Person_ID")->AsInteger();
  if (person <= 0) return;
  const TMemberValues& v = ValuesOf(person);
  d->FieldByName("vFiling_Name")->SetAsString(v.FilingName);
  d->FieldByName("vMember_Type")->SetAsString(v.MemberType);
  d->FieldByName("vClub_Name")->SetAsString(v.ClubName);
  d->FieldByName("vTeam_Name")->SetAsString(TeamNameOf(person, v.ClubName, d->FieldByName("Club_Year")->AsString()));
}

void TFormLedgerFeeList::RefreshTheList() {
  TCursorGuard cursor;
  ForgetCalculatedValues();
  ReopenKeepingRow(tblFee, "Fee_ID");
  FNeedsRefreshing = false;
}

void TFormLedgerFeeList::UpdateListActions() {
  const bool any = CurrentTV->SelectedRowCount() > 0;
  ActionWaive->SetEnabled(any);
  ActionRcvd->SetEnabled(any);
  ActionNotRcvd->SetEnabled(any);
}

// ---- the actions -------------------------------------------------------------------------------

std::vector<int32_t> TFormLedgerFeeList::ActedOnFeeIDs() const {
  std::vector<int32_t> ids;
  for (int record : CurrentTV->SelectedRecords()) ids.push_back(FeeListIntAt(CurrentTV, record, "Fee_ID"));
  if (ids.empty() && CurrentTV->FocusedRecord() >= 0)
    ids.push_back(FeeListIntAt(CurrentTV, CurrentTV->FocusedRecord(), "Fee_ID"));
  return ids;
}

bool TFormLedgerFeeList::LocateFee(int32_t aFee_ID) {
  return tblFee->Active() && tblFee->Locate("Fee_ID", Variant(aFee_ID), {});
}

bool TFormLedgerFeeList::SkipLockedMember(int32_t aPerson_ID, const char* aWhat) {
  if (aPerson_ID <= 0 || !PersonIsLocked(aPerson_ID)) return false;
  ShowInformationMessage("The record for " + GetPersonMailingName(aPerson_ID) + " is locked and cannot be " + aWhat +
                         ".");
  return true;
}

void TFormLedgerFeeList::RefreshAfterChange() {
  RefreshTheList();
  if (TFormManager* manager = FormManager()) {
    if (PersonID != 0) manager->RefreshAList(3);
    manager->RefreshAList(11);
    manager->RefreshMemberAttendanceData();
  }
}

void TFormLedgerFeeList::DoNew() {
  TFormManager* manager = FormManager();
  if (manager == nullptr) return;
  // A member's list hands the dialog its member and his household, with or
  // without a fee row to take them from.
  if (PersonID > 0)
    manager->ShowFeeDialog(0, GetHouseholdIDOfPerson(PersonID), PersonID);
  else
    manager->ShowFeeDialog(0, 0, 0);
  if (PersonID != 0) RefreshTheList();
}

void TFormLedgerFeeList::DoOpen() {
  TFormManager* manager = FormManager();
  const int record = CurrentTV->FocusedRecord();
  if (manager == nullptr || record < 0) return;
  const bool saved = manager->ShowFeeDialog(FeeListIntAt(CurrentTV, record, "Fee_ID"), FeeListIntAt(CurrentTV, record, "Household_ID"),
                                            FeeListIntAt(CurrentTV, record, "Person_ID"));
  if (saved && PersonID != 0) RefreshTheList();
}

void TFormLedgerFeeList::DoDelete() {
  TMainWindowRoutines* main = FormMain();
  const std::vector<int32_t> ids = ActedOnFeeIDs();
  if (main == nullptr || ids.empty()) return;
  if (ids.size() == 1) {
    if (!LocateFee(ids.front())) return;
    if (!AskYesNo("Delete the " + tblFee->FieldByName("Fee_Description")->AsString() + " Fee record for " +
                  FeeOwnerName(tblFee->FieldByName("Person_ID")->AsInteger(),
                            tblFee->FieldByName("Household_ID")->AsInteger()) +
                  "?"))
      return;
  } else if (!AskYesNo("Delete all of the selected Fees?")) {
    return;
  }
  const bool reduction = FeeListInventoryReduction();
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(ids.size()));
  struct TCleanup {
    IMainWindowShell* Shell;
    ~TCleanup() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
    }
  } cleanup{shell};
  for (int32_t id : ids) {
    if (shell != nullptr) shell->LongProcessProgress();
    if (!LocateFee(id)) continue;
    if (SkipLockedMember(tblFee->FieldByName("Person_ID")->AsInteger(), "deleted")) continue;
    TField* adjust = tblFee->FieldByName("AdjustInventory");
    bool putBack = false;
    if (reduction && !adjust->IsNull() && adjust->AsBoolean())
      putBack = AskYesNo("When this Fee was created, Item number " + tblFee->FieldByName("Item_Number")->AsString() +
                         " - " + kFeeListCR + tblFee->FieldByName("Fee_Description")->AsString() +
                         " was removed from Inventory. " + kFeeListCR + kFeeListCR +
                         "Do you want this item added back into Inventory?");
    // The routine reports its own failure.
    main->DeleteFee(tblFee, putBack);
  }
  CurrentTV->ClearSelection();
  RefreshAfterChange();
  if (TFormManager* manager = FormManager()) {
    manager->RefreshInventoryItem();
    manager->RefreshAList(17);
  }
  if (TDM1* dm = DM1()) dm->RefreshInventoryDatasets();
}

void TFormLedgerFeeList::WaiveSelected() {
  TMainWindowRoutines* main = FormMain();
  const std::vector<int32_t> ids = ActedOnFeeIDs();
  const size_t k = ids.size();
  if (main == nullptr || k == 0) return;
  std::string question = k == 1   ? std::string("Are you sure you want to waive the balance due on this Fee?")
                         : k == 2 ? std::string("Are you sure you want to waive the balance due on both Fees?")
                                  : "Are you sure you want to waive the balance due on all " +
                                        IntToStr(static_cast<int64_t>(k)) + " Fees?";
  question += std::string(kFeeListCR) + kFeeListCR + "Note: The current club date of " + DateToStr(CurrentClubDate()) +
              " will be used as the Date Received value when creating the Waived payment record to offset the "
              "Balance Due. " +
              kFeeListCR + kFeeListCR + "The Payor will be listed as \"" + FeeListWaivedPayor() +
              "\". This Payor name is editable under Admin > Options > Fees and Dues if you need to change it "
              "prior to performing this action.";
  if (!AskYesNo(question)) return;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(k));
  struct TCleanup {
    IMainWindowShell* Shell;
    ~TCleanup() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
    }
  } cleanup{shell};
  for (int32_t fee : ids) {
    if (shell != nullptr) shell->LongProcessProgress();
    if (!LocateFee(fee)) continue;
    if (SkipLockedMember(tblFee->FieldByName("Person_ID")->AsInteger(), "changed")) continue;
    if (main->GetBalanceDueOnFee(fee) <= Currency()) continue;
    // Each waiver whole or not at all: the payment, its application and
    // the fee's balance.
    TDatabaseTransaction transaction;
    try {
      main->WaiveTheBalanceOnFee(fee);
      transaction.Commit();
    } catch (const std::exception& e) {
      transaction.Rollback(e.what());
      WriteErrorLog(std::string("FormLedgerFeeList.ActionWaiveExecute: ") + e.what());
      ShowErrorMessage(e.what());
    }
  }
  CurrentTV->ClearSelection();
  RefreshAfterChange();
}

void TFormLedgerFeeList::MarkSelectedReceived(bool aReceived) {
  const std::vector<int32_t> ids = ActedOnFeeIDs();
  if (ids.empty()) return;
  // The date is read first: a text that is not a date stops before any
  // fee changes.
  const std::string dateText = cbDateReceived->Text();
  const TDateTime date = aReceived && !dateText.empty() ? StrToDate(dateText) : TDateTime();
  TCursorGuard cursor;
  bool uniform = false;
  bool clubber = false, leader = false;
  CurrentTV->DataController().BeginUpdate();
  try {
    for (int32_t id : ids) {
      if (!LocateFee(id)) continue;
      const int32_t person = tblFee->FieldByName("Person_ID")->AsInteger();
      if (SkipLockedMember(person, "changed")) continue;
      const std::string item = tblFee->FieldByName("Item_Number")->AsString();
      tblFee->Edit();
      tblFee->FieldByName("Item_Received")->SetAsString(aReceived ? "Yes" : "No");
      TField* received = tblFee->FieldByName("Date_Received");
      if (aReceived && date > 0)
        received->SetAsDateTime(date);
      else
        received->Clear();
      tblFee->Post();
      if (person > 0 && !item.empty() && GetInventoryIsUniform(item)) {
        SetPersonHasUniformValue(person, aReceived ? "Yes" : "No");
        uniform = true;
        TRavirQuery type("select Member_Type from Person where Person_ID = :vPerson_ID");
        type.Int("vPerson_ID", person);
        const Variant t = type.Scalar();
        (!t.IsClear() && t.AsString() == "Clubber" ? clubber : leader) = true;
      }
    }
  } catch (...) {
    if (IsEditMode(tblFee->State())) tblFee->Cancel();
    CurrentTV->DataController().EndUpdate();
    CurrentTV->ClearSelection();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  CurrentTV->ClearSelection();
  if (!uniform) return;
  if (TFormManager* manager = FormManager()) {
    if (clubber) manager->RefreshAList(8, true);
    if (leader) manager->RefreshAList(9, true);
    manager->RefreshMemberData();
    manager->RefreshAList(3, true);
  }
}

void TFormLedgerFeeList::dxBarPopupMenu1Popup(TPersistent*) {
  mnuExpenseCategory->Clear();
  TRavirQuery q("select Expense_Category from Gen_Expense_Category order by Expense_Category");
  for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
    auto* item = new TMenuItem(this);
    const std::string category = r.Fields().Fields(0)->AsString();
    item->SetCaption(category);
    item->OnClick = [this, category](TPersistent*) { SetExpenseCategoryOfSelected(category); };
    mnuExpenseCategory->Add(item);
  }
}

void TFormLedgerFeeList::SetExpenseCategoryOfSelected(const std::string& anExpense_Category) {
  const std::vector<int32_t> ids = ActedOnFeeIDs();
  if (ids.empty()) return;
  IMainWindowShell* shell = MainWindowShell();
  if (shell != nullptr) shell->LongProcessPrepare(nullptr, static_cast<int>(ids.size()));
  struct TCleanup {
    IMainWindowShell* Shell;
    ~TCleanup() {
      if (Shell != nullptr) Shell->LongProcessCleanup(nullptr);
    }
  } cleanup{shell};
  CurrentTV->DataController().BeginUpdate();
  try {
    for (int32_t id : ids) {
      if (shell != nullptr) shell->LongProcessProgress();
      if (!LocateFee(id)) continue;
      if (SkipLockedMember(tblFee->FieldByName("Person_ID")->AsInteger(), "changed")) continue;
      tblFee->Edit();
      tblFee->FieldByName("Expense_Category")->SetAsString(anExpense_Category);
      tblFee->Post();
    }
  } catch (...) {
    if (IsEditMode(tblFee->State())) tblFee->Cancel();
    CurrentTV->DataController().EndUpdate();
    CurrentTV->ClearSelection();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  CurrentTV->ClearSelection();
}

void TFormLedgerFeeList::PrintAccountStatements() {
  std::vector<std::string> names;
  const auto add = [&names](const std::string& aName) {
    if (std::find(names.begin(), names.end(), aName) == names.end()) names.push_back(aName);
  };
  for (int record : CurrentTV->SelectedRecords())
    add(GetHouseholdFilingName(FeeListIntAt(CurrentTV, record, "Household_ID")));
  if (names.empty() && PersonID > 0) add(GetHouseholdFilingName(GetHouseholdIDOfPerson(PersonID)));
  if (names.empty() && CurrentTV->FocusedRecord() >= 0)
    add(GetHouseholdFilingName(FeeListIntAt(CurrentTV, CurrentTV->FocusedRecord(), "Household_ID")));
  if (names.empty()) return;
  TFormManager::ShowReport("TReportHouseholdAccountStatement", "Household Account Statement", names, "Clubber");
}

}  // namespace ks
