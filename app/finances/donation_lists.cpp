#include "app/finances/donation_lists.h"

#include <exception>

#include "app/finances/adopt_a_club_dialog.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/list_fields.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {


int32_t DonationIntAt(TGridView* aView, int aRecord, const char* aField) {
  return aView->DataController().Value(aRecord, aView->ColumnByFieldName(aField)).AsInteger();
}

}  // namespace

void RegisterDonationLists() {
  TFormManager::RegisterListClass(4, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormDonationList>(Owner, Tab, PersonID);
  });
  TFormManager::RegisterListClass(15, [](TComponent* Owner, TTabSheet* Tab, int PersonID) -> TForm* {
    return MakeForm<TFormDonationsAdoptedClubList>(Owner, Tab, PersonID);
  });
}

// ---- set-up ------------------------------------------------------------------------------------

void TFormDonationList::SetupTheList() {
  FFilling = true;
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  DataSet = tblDonation;
  dsList->SetDataSet(tblDonation);
  CreateListFields(*tblDonation, {{"vMemberName", 60}, {"vMemberClubName", 30}, {"vMemberType", 10}});
  tblDonation->OnCalcFields = [this](TDataSet* d) { CalcRow(d); };
  tblDonation->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  CurrentTV->OnDblClick = [this](TPersistent*) { DoOpen(); };
  SetClubYear();
  FFilling = false;
  ApplyFilter();
  tblDonation->Open();
}

void TFormDonationList::HideMemberLinkActions() {
  TFormListAncestor::HideMemberLinkActions();
  FCalcMembers = false;
  for (TGridColumn* c : {colvMemberType, colvMemberName, colvMemberClubName}) c->SetVisible(false);
  ApplyFilter();
}

void TFormDonationList::SetClubYear() {
  const bool was = FFilling;
  FFilling = true;
  FillBarComboWithClubYearsAtCurrent(cbClubYear);
  FFilling = was;
  if (!FFilling && tblDonation->Active()) ApplyFilter();
}

void TFormDonationList::SetPrintLinkTitles() {
  TFormListAncestor::SetPrintLinkTitles();
  if (PersonID > 0) PrinterLink->ReportTitle = "Donations given by " + GetPersonMailingName(PersonID);
}

// ---- the filter --------------------------------------------------------------------------------

std::string TFormDonationList::FilterText() const {
  // "(All)" is every donation, those without a club year included.
  return ClubYearAndMemberFilter(cbClubYear->Text(), PersonID);
}

void TFormDonationList::ApplyFilter() {
  TCursorGuard cursor;
  SetDataSetFilter(tblDonation, FilterText());
}

void TFormDonationList::cbClubYearChange(TPersistent*) {
  if (!FFilling) ApplyFilter();
}

// ---- rows --------------------------------------------------------------------------------------

const TFormDonationList::TMemberValues& TFormDonationList::ValuesOf(int32_t aPerson_ID) {
  if (!FMembersRead) {
    FMembersRead = true;
    TRavirQuery q("select Person_ID, Filing_Name, Member_Type from Person");
    ksdb::TKSDBQuery& r = q.Open();
    TField* id = r.FieldByName("Person_ID");
    TField* name = r.FieldByName("Filing_Name");
    TField* type = r.FieldByName("Member_Type");
    for (; !r.Eof(); r.Next()) {
      TMemberValues& v = FMembers[id->AsInteger()];
      v.Name = name->AsString();
      v.Type = type->AsString();
    }
  }
  auto it = FMembers.find(aPerson_ID);
  if (it == FMembers.end()) it = FMembers.emplace(aPerson_ID, TMemberValues{}).first;
  TMemberValues& v = it->second;
  if (!v.ClubRead) {
    v.ClubRead = true;
    if (TMainWindowRoutines* main = FormMain()) v.Club = main->GetPrimaryClubNameForMember(aPerson_ID);
  }
  return v;
}

void TFormDonationList::CalcRow(TDataSet* d) {
  if (!FCalcMembers) return;
  const int32_t person = d->FieldByName("Person_ID")->AsInteger();
  // A deleted member's kept donations (-2) name no one.
  if (person <= 0) return;
  const TMemberValues& v = ValuesOf(person);
  d->FieldByName("vMemberName")->SetAsString(v.Name);
  d->FieldByName("vMemberType")->SetAsString(v.Type);
  d->FieldByName("vMemberClubName")->SetAsString(v.Club);
}

void TFormDonationList::RefreshTheList() {
  TCursorGuard cursor;
  FMembers.clear();
  FMembersRead = false;
  ReopenKeepingRow(tblDonation, "Donation_ID");
  FNeedsRefreshing = false;
}

void TFormDonationList::UpdateListActions() {
  // Only a living member's donation opens a member window.
  const int record = CurrentTV->FocusedRecord();
  const bool member = record >= 0 && DonationIntAt(CurrentTV, record, "Person_ID") > 0;
  if (!member) ActionOpenMember->SetEnabled(false);
}

// ---- the actions -------------------------------------------------------------------------------

std::vector<int32_t> TFormDonationList::ActedOnIDs() const {
  std::vector<int32_t> ids;
  for (int record : CurrentTV->SelectedRecords()) ids.push_back(DonationIntAt(CurrentTV, record, "Donation_ID"));
  if (ids.empty() && CurrentTV->FocusedRecord() >= 0)
    ids.push_back(DonationIntAt(CurrentTV, CurrentTV->FocusedRecord(), "Donation_ID"));
  return ids;
}

void TFormDonationList::DoNew() {
  if (TFormManager* manager = FormManager()) manager->ShowDonationDialog(0, PersonID);
}

void TFormDonationList::DoOpen() {
  TFormManager* manager = FormManager();
  const int record = CurrentTV->FocusedRecord();
  if (manager == nullptr || record < 0) return;
  manager->ShowDonationDialog(DonationIntAt(CurrentTV, record, "Donation_ID"),
                              DonationIntAt(CurrentTV, record, "Person_ID"));
}

void TFormDonationList::DoDelete() {
  TMainWindowRoutines* main = FormMain();
  const std::vector<int32_t> ids = ActedOnIDs();
  if (main == nullptr || ids.empty()) return;
  const auto locate = [this](int32_t anID) {
    return tblDonation->Active() && tblDonation->Locate("Donation_ID", Variant(anID), {});
  };
  if (ids.size() == 1) {
    if (!locate(ids.front())) return;
    if (!AskYesNo("Delete the " + tblDonation->FieldByName("Date_Received")->AsString() + " Donation record for " +
                  GetPersonMailingName(tblDonation->FieldByName("Person_ID")->AsInteger()) + "?"))
      return;
  } else if (!AskYesNo("Delete all of the selected Donation records?")) {
    return;
  }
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
    if (!locate(id)) continue;
    const int32_t person = tblDonation->FieldByName("Person_ID")->AsInteger();
    if (person > 0 && PersonIsLocked(person)) {
      ShowInformationMessage("The record for " + GetPersonMailingName(person) + " is locked and cannot be deleted.");
      continue;
    }
    TField* autoCreated = tblDonation->FieldByName("AutoCreated");
    if (!autoCreated->IsNull() && autoCreated->AsBoolean() &&
        tblDonation->FieldByName("Amount")->AsCurrency() > Currency()) {
      ShowInformationMessage("The record for " + GetPersonMailingName(person) +
                             " was created by the system to track Offerings entered on the Check-in screen.  It "
                             "could not be deleted since the Amount was not $0.00.");
      continue;
    }
    // The routine reports its own failure.
    main->DeleteDonation(tblDonation);
  }
  CurrentTV->ClearSelection();
  RefreshTheList();
  if (TFormManager* manager = FormManager()) {
    manager->RefreshAList(4);
    manager->RefreshAList(0);
  }
}

// ---- the adopted clubs -------------------------------------------------------------------------

void TFormDonationsAdoptedClubList::SetupTheList() {
  CurrentTV = cxGridTV;
  ShowListInView(CurrentTV, {cxGridBandedTV, cxGridCardView});
  DataSet = tblAdoptAClub;
  dsList->SetDataSet(tblAdoptAClub);
  tblAdoptAClub->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  CurrentTV->OnDblClick = [this](TPersistent*) { DoOpen(); };
  ActionOpenMember->SetVisible(false);
  ActionOpenLedger->SetVisible(false);
  tblAdoptAClub->Open();
}

void TFormDonationsAdoptedClubList::RefreshTheList() {
  TCursorGuard cursor;
  if (!tblAdoptAClub->Active()) tblAdoptAClub->Open();
  const int32_t current = tblAdoptAClub->IsEmpty() ? 0 : tblAdoptAClub->FieldByName("AdoptAClub_ID")->AsInteger();
  CurrentTV->DataController().BeginUpdate();
  try {
    tblAdoptAClub->Close();
    tblAdoptAClub->Open();
    if (current != 0) tblAdoptAClub->Locate("AdoptAClub_ID", Variant(current), {});
  } catch (...) {
    CurrentTV->DataController().EndUpdate();
    throw;
  }
  CurrentTV->DataController().EndUpdate();
  FNeedsRefreshing = false;
}

void TFormDonationsAdoptedClubList::UpdateListActions() {
  // The focused club is the one acted on.
  const bool any = CurrentTV->RowCount() > 0 && CurrentTV->FocusedRecord() >= 0;
  ActionOpen->SetEnabled(any);
  ActionDelete->SetEnabled(any);
}

void TFormDonationsAdoptedClubList::ShowClubDialog() {
  auto* dialog = MakeForm<TFormAdoptAClubDlg>(this);
  dialog->SetDataSource(dsList);
  const bool ok = dialog->ShowModal() == mrOk;
  // The dialog frees itself; a pending row that was not posted goes.
  if (IsEditMode(tblAdoptAClub->State())) tblAdoptAClub->Cancel();
  if (ok) RefreshTheList();
}

void TFormDonationsAdoptedClubList::DoNew() {
  tblAdoptAClub->Append();
  tblAdoptAClub->FieldByName("Status")->SetAsString("Active");
  ShowClubDialog();
}

void TFormDonationsAdoptedClubList::DoOpen() {
  const int record = CurrentTV->FocusedRecord();
  if (record < 0) return;
  const int32_t id = CurrentTV->DataController().Value(record, colAdoptAClub_ID).AsInteger();
  if (!tblAdoptAClub->Locate("AdoptAClub_ID", Variant(id), {})) return;
  tblAdoptAClub->Edit();
  ShowClubDialog();
}

void TFormDonationsAdoptedClubList::DoDelete() {
  const int record = CurrentTV->FocusedRecord();
  if (record < 0) return;
  const int32_t id = CurrentTV->DataController().Value(record, colAdoptAClub_ID).AsInteger();
  if (!AskYesNo("Delete the selected Adopted CLUB? ")) return;
  PerformClubDeletion(id);
  RefreshTheList();
  UpdateActions();
}

void TFormDonationsAdoptedClubList::PerformClubDeletion(int32_t anAdoptAClub_ID) {
  TDatabaseTransaction transaction;
  try {
    TRavirQuery q("delete from AdoptAClub where AdoptAClub_ID = :vAdoptAClub_ID");
    q.Int("vAdoptAClub_ID", anAdoptAClub_ID);
    q.Exec();
    transaction.Commit();
  } catch (const std::exception& e) {
    transaction.Rollback(e.what());
    WriteErrorLog(std::string("FormAdoptAClubList.PerformClubDeletion: ") + e.what());
    Application->HandleException(this, e);
  }
}

}  // namespace ks
