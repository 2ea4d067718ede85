#include "app/members/registration_window.h"

#include <algorithm>
#include <memory>

#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/record_window_creator.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

ksdb::TKSDBQuery* LiveQuery(TComponent* aOwner) {
  auto* q = new ksdb::TKSDBQuery(aOwner);
  q->SetDatabaseName(RavirDatabaseName);
  q->SetRequestLive(true);
  return q;
}

}  // namespace

void TFormRegistration::Created() {
  TFormDataEntryAncestor::Created();
  SetWidth(1014);
  SetHeight(Application->Backend().WorkAreaHeight() < 701 ? 600 : 670);
  tblHousehold = LiveQuery(this);
  tblHousehold->SetSQL("select * from Household where Household_ID = :vHousehold_ID");
  tblHousehold->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  tblClubber = LiveQuery(this);
  tblLeader = LiveQuery(this);
  for (ksdb::TKSDBQuery* t : {tblClubber, tblLeader}) t->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
  dsHousehold->SetDataSet(tblHousehold);
  dsClubber->SetDataSet(tblClubber);
  dsLeader->SetDataSet(tblLeader);
  const std::string column = CurrentClubYear() + " Club Assignment";
  cxGridClubber1TV1vClub_Name->Caption = column;
  cxGridLeader1TV1vClub_Name->Caption = column;
  cxGridClubber1TV1vClub_Name->OnGetDisplayText = [this](TGridColumn*, int, std::string& text) {
    text = ClubOf(std::stoi(text.empty() ? "0" : text), true);
  };
  cxGridLeader1TV1vClub_Name->OnGetDisplayText = [this](TGridColumn*, int, std::string& text) {
    text = ClubOf(std::stoi(text.empty() ? "0" : text), false);
  };
  // A locked member's box is read-only.
  const auto editing = [](ksdb::TKSDBQuery* t, TGridColumn* box) {
    return [t, box](TGridView*, int, TGridColumn* column, bool& allow) {
      if (column == box && PersonIsLocked(t->FieldByName("Person_ID")->AsInteger())) allow = false;
    };
  };
  cxGridClubber1TV1->OnEditing = editing(tblClubber, cxGridClubber1TV1Registration_Current);
  cxGridLeader1TV1->OnEditing = editing(tblLeader, cxGridLeader1TV1Registration_Current);
  cxGridClubber1TV1->OnFocusedRecordChanged = [this](TGridView*, int, int) { SetRowState(tblClubber); };
  cxGridLeader1TV1->OnFocusedRecordChanged = [this](TGridView*, int, int) { SetRowState(tblLeader); };
  // The ledger lives inside Step 2 for as long as this window.
  if (TForm* ledger = TFormManager::CreateDialog(HouseholdLedgerDialogClass, Application)) {
    HouseholdLedger = ledger;
    ledger->SetBorderStyle(TBorderStyle::bsNone);
    ledger->SetParent(cxTabSheetStep2);
    lblLedgerNotAvailable->SetVisible(false);
    if (IRegistrationLedger* l = Ledger()) l->SetupFormWithRegistrationAsParent();
  }
  cxCheckComboBoxStatus->CheckOnly({"Active", "Inactive"});
  dxBarButtonStayOnTop->SetDown(true);
  SetFormStyle(TFormStyle::fsStayOnTop);
}

IRegistrationLedger* TFormRegistration::Ledger() const {
  return dynamic_cast<IRegistrationLedger*>(HouseholdLedger.Get());
}

std::string TFormRegistration::ClubOf(int32_t aPerson_ID, bool aClubber) const {
  TMainWindowRoutines* main = FormMain();
  if (main == nullptr || aPerson_ID <= 0) return "";
  return aClubber ? main->GetClubNameForClubber(aPerson_ID, CurrentClubYear())
                  : main->GetPrimaryClubNameForMember(aPerson_ID);
}

void TFormRegistration::OpenMembers(ksdb::TKSDBQuery* aTable, const std::string& aMemberType) {
  aTable->Close();
  // The "in" list comes from the box's own fixed items.
  aTable->SetSQL("select * from Person where (Household_ID = :vHousehold_ID) and (Member_Type = '" + aMemberType +
                 "')" + BuildCheckComboAndInClause(cxCheckComboBoxStatus, "Status"));
  aTable->ParamByName("vHousehold_ID")->SetAsInteger(FFormHousehold_ID);
  aTable->Open();
  const bool clubber = aMemberType == "Clubber";
  aTable->FieldByName("Registration_Current")->OnChange = [this, aTable, clubber](TField* f) {
    RegisterChanged(aTable, f, clubber);
  };
}

void TFormRegistration::ApplyStatusFilter() {
  if (FFormHousehold_ID <= 0) return;
  OpenMembers(tblClubber, "Clubber");
  OpenMembers(tblLeader, "Leader");
  const std::vector<std::string> ticked = cxCheckComboBoxStatus->CheckedItems();
  if (std::find(ticked.begin(), ticked.end(), "Archived") != ticked.end()) {
    cxGridClubber1TV1Status->SetVisible(true);
    cxGridLeader1TV1Status->SetVisible(true);
  }
}

void TFormRegistration::SetupRecord(int aRecord_ID) {
  FSettingUpRecord = true;
  TCursorGuard cursor;
  try {
    cxPageControl1->SetActivePage(cxTabSheetStep1);
    cxPageControlMembers->SetActivePage(cxTabSheetClubbers);
    cxTabSheetClubbers->SetEnabled(false);
    cxTabSheetLeaders->SetEnabled(false);
    for (ksdb::TKSDBQuery* t : {tblHousehold, tblClubber, tblLeader}) t->Close();
    FFormHousehold_ID = aRecord_ID;
    Tag = aRecord_ID;
    if (aRecord_ID > 0) {
      tblHousehold->ParamByName("vHousehold_ID")->SetAsInteger(aRecord_ID);
      tblHousehold->Open();
      FHousehold_Name = GetHouseholdFilingName(aRecord_ID);
      ApplyStatusFilter();
      cxTabSheetStep2->SetEnabled(!tblHousehold->IsEmpty());
      cxTabSheetClubbers->SetEnabled(true);
      cxTabSheetLeaders->SetEnabled(!tblLeader->IsEmpty());
      if (tblClubber->IsEmpty() && tblLeader->IsEmpty()) ShowInformationMessage(NoMembersShownText);
      if (tblLeader->IsEmpty()) tblLeader->Close();
      if (IRegistrationLedger* l = Ledger()) l->SetupRecord(FFormHousehold_ID);
      SetCaption("Registration Window: " + FHousehold_Name);
      if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
    }
    FSettingUpRecord = false;
    Show();
    if (cxDBTextEditHouseholdFilingName->CanFocus()) cxDBTextEditHouseholdFilingName->SetFocus();
    BringToFront();
  } catch (const std::exception& e) {
    FSettingUpRecord = false;
    WriteErrorLog("FormRegistration.SetupRecord: " + std::string(e.what()));
  }
}

void TFormRegistration::RegisterChanged(ksdb::TKSDBQuery* aTable, TField* aField, bool aClubber) {
  if (FSettingUpRecord) return;
  const int32_t person = aTable->FieldByName("Person_ID")->AsInteger();
  const std::string status = aField->AsString() == "Yes" ? "Yes" : "No";
  const std::string first = aTable->FieldByName("First_Name")->AsString();
  // The routine writes the member's row itself: not inside this change.
  auto alive = std::make_shared<TComponentRef<TForm>>(this);
  Application->Post([this, alive, aTable, aClubber, person, status, first] {
    if (alive->Get() == nullptr) return;
    if (IsEditMode(aTable->State())) aTable->Cancel();
    TMainWindowRoutines* main = FormMain();
    if (main == nullptr) return;
    if (status == "No") {
      ksdb::TKSDBQuery fee(nullptr);
      fee.SetDatabaseName(RavirDatabaseName);
      fee.SetSQL(aClubber ? "select Created, Created_By from Fee where Person_ID = :vPerson_ID and For_Dues = True and "
                            "Club_Year = :vClub_Year"
                          : "select Created, Created_By from Fee where Person_ID = :vPerson_ID and Fee_Category = "
                            "'Uniform' and Club_Year = :vClub_Year");
      fee.ParamByName("vPerson_ID")->SetAsInteger(person);
      fee.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
      fee.Open();
      if (!fee.Eof() && DateToStr(fee.FieldByName("Created")->AsDateTime()) == DateToStr(Application->Now()) &&
          fee.FieldByName("Created_By")->AsInteger() == CurrentUserID())
        ShowInformationMessage(
            aClubber ? "Since you are not registering " + first +
                           " this year, the existing Fee record for the Annual Dues (which was created when you "
                           "clicked the \"Register\" checkbox the first time) will be deleted.\r\rNote: If you "
                           "assigned a new book or uniform to " + first +
                           " while using this Registration module, you will want to delete any corresponding Fee "
                           "record(s) from the Household Ledger in Step 2."
                     : "Since you are not registering " + first +
                           " this year, you may want to delete the Uniform Fee record from the Household Ledger in "
                           "Step 2.");
    }
    const TDateTime date = main->DefaultRegistrationDate > 1 ? main->DefaultRegistrationDate : CurrentClubDate();
    main->UpdatePersonRegistration(person, ClubOf(person, aClubber), status, date);
    aTable->Close();
    aTable->Open();
    aTable->FieldByName("Registration_Current")->OnChange = [this, aTable, aClubber](TField* f) {
      RegisterChanged(aTable, f, aClubber);
    };
    aTable->Locate("Person_ID", Variant(person), {});
    if (IRegistrationLedger* l = Ledger()) l->RefreshFeeTable();
    if (FormManager() != nullptr) {
      FormManager()->RefreshMembersOf(FFormHousehold_ID);
      FormManager()->RefreshAList(10);
    }
    SetRowState(aTable);
  });
}

void TFormRegistration::SetRowState(ksdb::TKSDBQuery* aTable) {
  if (!aTable->Active() || aTable->IsEmpty()) return;
  const int32_t person = aTable->FieldByName("Person_ID")->AsInteger();
  TStatusPanel* panel = StatusBar->Panels(1);
  if (PersonIsLocked(person)) {
    panel->SetText("The member record for " + aTable->FieldByName("Mailing_Name")->AsString() + " is locked");
    StatusBar->SetColor(clYellow);
  } else {
    panel->SetText("");
    StatusBar->SetColor(clBtnFace);
  }
}

void TFormRegistration::cxCheckComboBoxStatusPropertiesEditValueChanged(TPersistent*) {
  if (!FSettingUpRecord) ApplyStatusFilter();
}

void TFormRegistration::cxDBTextEditHouseholdFilingNameExit(TPersistent*) {
  if (!IsEditMode(tblHousehold->State())) return;
  cxDBTextEditHouseholdFilingName->PostEditValue();
  TField* name = tblHousehold->FieldByName("Filing_Name");
  const std::string trimmed = Trim(name->AsString());
  name->SetAsString(trimmed.empty() ? BuildHouseholdFilingName(FFormHousehold_ID) : trimmed);
  tblHousehold->Post();
  FHousehold_Name = name->AsString();
  SetCaption("Registration Window: " + FHousehold_Name);
  if (FormManager() != nullptr) FormManager()->UpdateWindowsListCaption(this);
}

void TFormRegistration::SaveStep() {
  PostComponentEditValues();
  if (IsEditMode(tblHousehold->State())) tblHousehold->Post();
  for (ksdb::TKSDBQuery* t : {tblClubber, tblLeader})
    if (t->Active() && IsEditMode(t->State())) t->Post();
  if (FormManager() != nullptr) FormManager()->RefreshMembersOf(FFormHousehold_ID);
  if (cxPageControl1->ActivePage() == cxTabSheetStep2)
    if (IRegistrationLedger* l = Ledger()) l->RefreshTheList();
}

void TFormRegistration::DoRefresh() {
  if (FFormHousehold_ID <= 0) return;
  tblHousehold->Refresh();
  ApplyStatusFilter();
  if (IRegistrationLedger* l = Ledger()) l->RefreshTheList();
}

void TFormRegistration::DoPrint() {
  SaveStep();
  TFormManager::ShowReport(RegistrationFormReportClass, "Registration Form", {FHousehold_Name}, "Clubber");
}

void TFormRegistration::DoFormClose(TCloseAction& Action) {
  if (TForm* ledger = HouseholdLedger.Get()) ledger->Release();
  TFormDataEntryAncestor::DoFormClose(Action);
}

void TFormRegistration::CancelAllChanges() {
  for (ksdb::TKSDBQuery* t : {tblHousehold, tblClubber, tblLeader})
    if (t != nullptr && t->Active() && IsEditMode(t->State())) t->Cancel();
}

void TFormRegistration::FormCloseQuery(TPersistent*, bool& CanClose) {
  CanClose = true;
  PostComponentEditValues();
  if (!tblHousehold->Active() || !IsEditMode(tblHousehold->State())) return;
  if (AskYesNo("Do you want to save changes?")) {
    SaveStep();
  } else {
    CancelAllChanges();
  }
}

void RegisterRegistrationWindow() {
  RegisterRecordFormClass<TFormRegistration>(RegistrationFormClass);
}

}  // namespace ks
