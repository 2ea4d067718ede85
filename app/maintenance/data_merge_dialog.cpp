#include "app/maintenance/data_merge_dialog.h"

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/drives.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/club_calendar_routines.h"
#include "app/members/list_fields.h"
#include "engine/access/session.h"
#include "platform/data/fields.h"
#include "platform/runtime/registryini.h"

namespace ks {

ksdb::TKSDBTable& TFormDataMergeDlg::Administration() {
  if (!tblAdministration->Active()) tblAdministration->Open();
  return *tblAdministration;
}

void TFormDataMergeDlg::AddTablePasswords() {
  TRegistryIniFile* settings = SettingsIniFile();
  if (settings == nullptr) return;
  ksdb::TKSDBSession* session = ksdb::GetDefaultSession();
  for (const char* key : {"DatabasePassword", "TablePassword1", "TablePassword2"}) {
    const std::string password = settings->ReadString(SettingsSection, key, "");
    if (!password.empty()) session->AddPassword(password);
  }
}

void TFormDataMergeDlg::Created() {
  FInvalidExecutableFileName = false;
  FSecondaryFound = false;
  FVersionWarningShown = false;
  FPrimaryVerified = false;
  FVersionMismatch = false;
  FSecondaryVersion.clear();
  FCheckoutKey = 0;
  FSuppressEvents = true;
  AddTablePasswords();

  cxPageControl1->SetActivePage(cxTabSheetMain);
  cxPageControlStep3->SetActivePage(cxTabSheetExistingGroups);
  cxRadioButtonExistingGroups->SetChecked(true);
  SetMessage("");
  cxTextEditSecondaryDbName->SetText("");
  cxMemo1->SetText("");

  FCheckoutBasis = Administration().FieldByName("Checkout_Basis")->AsString();
  tblClub_Checkout->AfterPost = [this](TDataSet* d) { tblClub_CheckoutAfterPost(d); };
  tblHousehold_Checkout->BeforePost = [this](TDataSet* d) { tblHousehold_CheckoutBeforePost(d); };
  tblHousehold_Checkout->AfterPost = [this](TDataSet* d) { tblHousehold_CheckoutAfterPost(d); };
  CreateListFields(*tblClub_Checkout, {}, {"LockIcon"});
  CreateListFields(*tblHousehold_Checkout, {}, {"LockIcon"});
  tblHousehold_Checkout->Open();

  FillCheckListBoxWithActiveClubNames(cxCheckListBoxClubNames, CurrentClubYear());
  FillDriveList();
  FDrivePath = DrivePath();
  FClubYearGatePassed = CurrentClubYear() == TClubCalendarRoutines::GetLatestClubSessionClubYear();
}

void TFormDataMergeDlg::FillDriveList() {
  const std::string current = cxDBShellComboBoxDrive->Text();
  cxDBShellComboBoxDrive->Items.Clear();
  for (const std::string& drive : ListDrives()) cxDBShellComboBoxDrive->Items.Add(drive);
  if (!current.empty() && cxDBShellComboBoxDrive->Items.IndexOf(current) < 0) cxDBShellComboBoxDrive->Items.Add(current);
}

std::string TFormDataMergeDlg::DrivePath() const { return cxDBShellComboBoxDrive->Text(); }

void TFormDataMergeDlg::SetDrivePathQuietly(const std::string& aPath) {
  const bool suppressed = FSuppressEvents;
  FSuppressEvents = true;
  if (!aPath.empty() && cxDBShellComboBoxDrive->Items.IndexOf(aPath) < 0) cxDBShellComboBoxDrive->Items.Add(aPath);
  cxDBShellComboBoxDrive->SetText(aPath);
  FDrivePath = aPath;
  FSuppressEvents = suppressed;
}

bool TFormDataMergeDlg::CheckInChosen() const { return cxRadioButtonCheckIn->Checked(); }
bool TFormDataMergeDlg::CheckOutChosen() const { return cxRadioButtonCheckOut->Checked(); }

void TFormDataMergeDlg::AddLogLine(const std::string& aLine) {
  TStringList lines = cxMemo1->Lines();
  if (cxMemo1->Text().empty()) lines.Clear();
  lines.Add(aLine);
  cxMemo1->SetLines(lines);
}

TStringList TFormDataMergeDlg::LogLines() const { return cxMemo1->Lines(); }

void TFormDataMergeDlg::SetMessage(const std::string& aText) { cxLabelMessage->SetCaption(aText); }

void TFormDataMergeDlg::AddStatusLine(const std::string& aLine) {
  TStringList lines = cxMemoStatus->Lines();
  if (cxMemoStatus->Text().empty()) lines.Clear();
  lines.Add(aLine);
  cxMemoStatus->SetLines(lines);
}

TStringList TFormDataMergeDlg::StatusLines() const {
  if (cxMemoStatus->Text().empty()) return {};
  return cxMemoStatus->Lines();
}

void TFormDataMergeDlg::ClearClubChoices() {
  const bool suppressed = FSuppressEvents;
  FSuppressEvents = true;
  FUpdatingCheckComboBox = true;
  for (int i = 0; i < cxCheckListBoxClubNames->Items.Count(); ++i) cxCheckListBoxClubNames->SetChecked(i, false);
  for (TCheckComboBox* combo : {cxCheckComboBoxTeamColors, cxCheckComboBoxTeamNames}) {
    for (int i = 0; i < combo->Items.Count(); ++i) combo->SetChecked(i, false);
  }
  cxTextEditSecondaryDbName->SetText("");
  FUpdatingCheckComboBox = false;
  FSuppressEvents = suppressed;
}

void TFormDataMergeDlg::tblClub_CheckoutCalcFields(TDataSet*) {
  TField* icon = tblClub_Checkout->FindField("LockIcon");
  if (icon == nullptr || cxPageControlStep3->ActivePage() != cxTabSheetExistingGroups) return;
  const int32_t key = tblClub_Checkout->FieldByName("Checkout_Key")->AsInteger();
  const bool ticked = tblClub_Checkout->FieldByName("IsSelected")->AsBoolean();
  icon->SetAsInteger(CheckInChosen() && ticked && key >= 2 ? 2 : key > 0 ? 1 : 0);
}

void TFormDataMergeDlg::tblHousehold_CheckoutCalcFields(TDataSet*) {
  TField* icon = tblHousehold_Checkout->FindField("LockIcon");
  if (icon == nullptr) return;
  const int32_t key = tblHousehold_Checkout->FieldByName("Checkout_Key")->AsInteger();
  const bool ticked = tblHousehold_Checkout->FieldByName("IsSelected")->AsBoolean();
  icon->SetAsInteger(CheckInChosen() && ticked && key >= 2 ? 2 : key > 0 ? 1 : 0);
}

void TFormDataMergeDlg::CheckSecondaryDrive(const std::string&) { FSecondaryFound = false; }

void TFormDataMergeDlg::CheckSecondaryVersion() {
  FSecondaryVersion = "<no data found>";
  FVersionMismatch = false;
}

TDateTime TFormDataMergeDlg::GetCheckedoutTimestampFromKey(int32_t) { return 0; }

}  // namespace ks
