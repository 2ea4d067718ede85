// The check-in run: the choice and opening of the Secondary copy, its
// version, the check-out time of its key, the clock check, the marks, the
// member list and the order of the run's steps.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/drives.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/maintenance/checkin_rules.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/query.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kCheckinNoData = "<no data found>";

void LetCheckinMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

// The mark in aColumn of the copy's one Administration row; -1 (after the
// error box) unless there is exactly one row.
int32_t ReadSecondaryMark(const std::string& aColumn, const std::string& aGetter) {
  int rows = 0;
  int32_t value = -1;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL("select " + aColumn + " from Administration");
    q.Open();
    for (; !q.Eof(); q.Next()) {
      if (++rows == 1) value = q.Fields()[0]->IsNull() ? 0 : q.Fields()[0]->AsInteger();
    }
  }
  if (rows == 1) return value;
  const std::string text = "FormDataMergeDlg." + aGetter + ": Admin RecordCount <> 1";
  WriteErrorLog(text);
  ShowErrorMessage(text);
  return -1;
}

// The columns of a table in order: name, type and size.
std::vector<std::string> CheckinColumnList(const std::string& aDatabase, const std::string& aTable) {
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(aDatabase);
  t.SetTableName(aTable);
  t.Open();
  std::vector<std::string> columns;
  for (int i = 0; i < t.FieldCount(); ++i) {
    const TField* f = t.Fields()[i];
    columns.push_back(f->FieldName() + ":" + std::to_string(static_cast<int>(f->DataType())) + ":" +
                      std::to_string(f->Size()));
  }
  t.Close();
  return columns;
}

std::string CheckinRootText(std::string aRoot) {
  while (aRoot.size() > 1 && aRoot.back() == '/') aRoot.pop_back();
  return aRoot;
}

}  // namespace

bool TFormDataMergeDlg::ShowDetailsInLog() const { return cxCheckBoxShowDetails->Checked(); }

int32_t TFormDataMergeDlg::GetHighest_HHID_At_Checkout() {
  return ReadSecondaryMark("Highest_HHID_At_Checkout", "GetHighest_HHID_At_Checkout");
}
int32_t TFormDataMergeDlg::GetHighest_PersonID_At_Checkout() {
  return ReadSecondaryMark("Highest_PersonID_At_Checkout", "GetHighest_PersonID_At_Checkout");
}
int32_t TFormDataMergeDlg::GetHighest_PaymentID_At_Checkout() {
  return ReadSecondaryMark("Highest_PaymentID_At_Checkout", "GetHighest_PaymentID_At_Checkout");
}
int32_t TFormDataMergeDlg::GetHighest_FeeID_At_Checkout() {
  return ReadSecondaryMark("Highest_FeeID_At_Checkout", "GetHighest_FeeID_At_Checkout");
}

// ---- choosing the Secondary

void TFormDataMergeDlg::CheckSecondaryDrive(const std::string& aPath) {
  if (!IsPrimaryDatabase() || CheckOutChosen() || aPath.empty()) return;
  Administration();
  if (DriveOfPath(DataPath()) == aPath) {
    ShowErrorMessage(
        "To check in a Secondary database, it must be located on a drive letter that is different than the drive "
        "letter of the Primary database.");
    cxButtonRun->SetEnabled(false);
    FSecondaryFound = false;
    return;
  }
  const std::string folder = aPath + "Keystead/Data";
  const auto refuse = [&] {
    tblClub_Checkout->Close();
    FSecondaryFound = false;
    cxButtonRun->SetEnabled(false);
    if (cxDBShellComboBoxDrive->CanFocus()) cxDBShellComboBoxDrive->SetFocus();
  };
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(folder) / "Administration.dat", ec)) {
    refuse();
    ShowErrorMessage(
        "There are no data files in the selected path. To proceed with a Check-in procedure you must select a drive "
        "containing an Keystead folder with a DATA subfolder.");
    return;
  }
  try {
    dbImport->CloseDataSets();
    dbImport->Close();
    dbImport->SetDirectory(folder);
    AddTablePasswords();
    dbImport->Open();
    {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName("Import");
      q.SetSQL("select * from Administration");
      q.Open();
      q.Close();
    }
    FSecondaryFound = true;
    ksdb::TKSDBTable& admin = Administration();
    // The drive box shows the stored drive.
    if (admin.FieldByName("Import_Path")->AsString() != aPath) {
      if (admin.State() != dsEdit) admin.Edit();
      admin.FieldByName("Import_Path")->SetAsString(aPath);
      admin.Post();
      FillDriveList();
    }
    CheckUsersAndVersion();
  } catch (const ksdb::EKSDBEngineError& e) {
    CheckUsersAndVersion();
    AddStatusLine(e.ErrorCode() == ksdb::KSDB_OSENOENT
                      ? std::string("- There are no data files in the selected folder.")
                      : ">>Unknown or unexpected database engine error # " + std::to_string(e.ErrorCode()));
    refuse();
  } catch (const std::exception&) {
    ShowErrorMessage(">>Unknown or unexpected error has occurred.");
    refuse();
  }
}

void TFormDataMergeDlg::CheckSecondaryVersion() {
  try {
    if (!dbImport->Connected()) dbImport->Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL("select Version from Administration");
    q.Open();
    const std::string version = q.Eof() || q.Fields()[0]->IsNull() ? std::string() : q.Fields()[0]->AsString();
    q.Close();
    FVersionMismatch = version != Administration().FieldByName("Version")->AsString();
    FSecondaryVersion = version.empty() ? "unknown" : version;
  } catch (const std::exception&) {
    FVersionMismatch = true;
    FSecondaryVersion = kCheckinNoData;
  }
}

TDateTime TFormDataMergeDlg::GetCheckedoutTimestampFromKey(int32_t aKey) {
  const std::string basis = Administration().FieldByName("Checkout_Basis")->AsString();
  std::string table;
  if (basis == "Club Names") {
    table = "Club_Checkout";
  } else if (basis == "Household Names") {
    table = "Household_Checkout";
  } else {
    ShowInformationMessage("TFormDataMergeDlg.GetCheckedoutTimestampFromKey: CheckoutBasis was blank");
    return 0;
  }
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Checked_Out from " + table + " where Checkout_Key = :vCheckout_Key");
  q.ParamByName("vCheckout_Key")->SetAsInteger(aKey);
  q.Open();
  if (q.Eof() || q.Fields()[0]->IsNull()) return 0;
  return q.Fields()[0]->AsDateTime();
}

bool TFormDataMergeDlg::CheckComputerClock() {
  TDateTime latest = 0;
  bool any = false;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL("select max(Modified) from Person_Session");
    q.Open();
    if (!q.Eof() && !q.Fields()[0]->IsNull()) {
      latest = q.Fields()[0]->AsDateTime();
      any = true;
    }
  }
  const TDateTime now = UiNow();
  if (!any || now >= latest) return true;
  AddStatusLine("WARNING! Check the computer's Date and Time.   The current Date/Time of this computer is: " +
                DateTimeToStr(now) + "  which is less than the (" + DateTimeToStr(latest) +
                ") timestamp of records modified in the Secondary database. The Check-in procedure cannot be run.  "
                "The date and time must be accurate to ensure data integrity.");
  cxMemoStatus->SetColor(clYellow);
  cxButtonRun->SetEnabled(false);
  return false;
}

void TFormDataMergeDlg::PrepareCheckinMemberList(const std::string& aProcedure) {
  if (aProcedure != "Check-In") return;
  const bool households = FCheckoutBasis == "Household Names";
  if (!households && FCheckoutBasis != "Club Names") return;
  std::string names;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL(households ? "select Letter, Checkout_Key from Household_Checkout where IsSelected = True order by Letter"
                        : "select SecondaryDb_Name, Checkout_Key from Club_Checkout where IsSelected = True");
    q.Open();
    for (; !q.Eof(); q.Next()) {
      names += "'" + q.Fields()[0]->AsString() + "',";
      if (!q.Fields()[1]->IsNull()) FCheckoutKey = q.Fields()[1]->AsInteger();
    }
  }
  FCheckinMembers.Close();
  FCheckinMembers.SetDatabaseName("Import");
  FCheckinMembers.SetSQL(
      "select Person_ID, Filing_Name from Person where Checkout_Key = :vCheckout_Key order by Filing_Name");
  FCheckinMembers.ParamByName("vCheckout_Key")->SetAsInteger(FCheckoutKey);
  FCheckinMembers.Open();
  FCheckinMemberCount = 0;
  for (FCheckinMembers.First(); !FCheckinMembers.Eof(); FCheckinMembers.Next()) ++FCheckinMemberCount;
  FCheckinMembers.First();
  const std::string key = std::to_string(FCheckoutKey);
  AddLogLine(households ? "Checking in members whose Household Filing Names start with: " + names + " using key " + key
                        : "Checking in: " + names + " using key " + key);
  AddLogLine(std::to_string(FCheckinMemberCount) + " members will be imported...");
  AddLogLine("");
  if (households) UpdateRunButton();
  if (FCheckinMemberCount == 0) {
    ShowInformationMessage(households ? "There are no members to be imported."
                                      : "There are no members in the selected Secondary Database Group");
    cxButtonRun->SetEnabled(false);
  }
}

std::string TFormDataMergeDlg::FirstTableOfOtherColumns() {
  for (const std::string& table : CheckinCopiedTables()) {
    if (CheckinColumnList(RavirDatabaseName, table) != CheckinColumnList("Import", table)) return table;
  }
  return {};
}

// ---- the run

void TFormDataMergeDlg::EndCheckinRun() {
  cxButtonCancel->SetCaption("Close");
  FCancelRequested = false;
  cxButtonSaveTheLog->SetEnabled(true);
  cxButtonRun->SetEnabled(false);
  cxProgressBar1->SetPosition(0);
  Screen.SetCursor(TCursor::crDefault);
}

void TFormDataMergeDlg::RunCheckin() {
  cxProgressBar1->SetVisible(true);
  FHouseholdDataDiffers = false;
  FCloseAfterRun = false;
  struct TCloseImport {
    TFormDataMergeDlg& D;
    ~TCloseImport() {
      try {
        D.FCheckinCursors.reset();
        D.FCheckinMembers.Close();
        D.dbImport->CloseDataSets();
        D.dbImport->Close();
      } catch (...) {
      }
    }
  } closeImport{*this};

  if (FCheckoutKey <= 0) {
    ShowErrorMessage("RunCheckin: Error: The Checkout_Key is missing.");
    return;
  }
  // A copy whose key was released (checked in already, or reset) would
  // merge its old rows a second time from the zero date.
  FCheckoutTimestamp = GetCheckedoutTimestampFromKey(FCheckoutKey);
  if (FCheckoutTimestamp == 0) {
    ShowErrorMessage("RunCheckin: Error: The Checkout_Key " + std::to_string(FCheckoutKey) +
                     " is not checked out in the Primary database.");
    return;
  }
  if (!CheckComputerClock()) {
    WriteErrorLog("Check-in procedure could not run due to an invalid Import Timestamp.");
    ShowErrorMessage(
        "The Check-in procedure cannot be run due to an invalid Timestamp. \rReview the message shown in yellow and "
        "contact Tech Support if you require assistance. Do NOT try to solve this problem by simply adjusting the "
        "date/time on this PC to accomodate the import. Timestamps are crucial to the check-in process and you "
        "should never adjust the clock to anything other than the correct time.");
    return;
  }

  ksdb::TKSDBTable& admin = Administration();
  if (admin.State() == dsEdit || admin.State() == dsInsert) admin.Post();
  FIdMaps.Clear();
  cxPageControl1->SetActivePage(cxTabSheetLog);
  // With an unread mark every row of the copy would count as new.
  FHouseholdMark = GetHighest_HHID_At_Checkout();
  if (FHouseholdMark >= 0) FPersonMark = GetHighest_PersonID_At_Checkout();
  if (FHouseholdMark >= 0 && FPersonMark >= 0) FPaymentMark = GetHighest_PaymentID_At_Checkout();
  if (FHouseholdMark >= 0 && FPersonMark >= 0 && FPaymentMark >= 0) FFeeMark = GetHighest_FeeID_At_Checkout();
  if (FHouseholdMark < 0 || FPersonMark < 0 || FPaymentMark < 0 || FFeeMark < 0) {
    AddLogLine(
        "The Check-in procedure was stopped because the high-water marks of the Secondary database could not be "
        "read.");
    EndCheckinRun();
    return;
  }
  const TDateTime started = UiNow();
  AddLogLine("Check-in procedure started: " + DateTimeToStr(started) + "  (using version " + Version() + ")");
  std::string directory = dbImport->Directory();
  const std::string product = "Keystead/Data";
  if (directory.size() >= product.size() && directory.compare(directory.size() - product.size(), product.size(),
                                                               product) == 0)
    directory.erase(directory.size() - product.size());
  AddLogLine("The Secondary Database is located on Drive " + CheckinRootText(directory));
  AddLogLine(" ");
  AddStatusLine(" ");
  AddStatusLine("Check-in started:   " + DateTimeToStr(started));
  cxButtonCancel->SetCaption("Cancel");

  if (!RunTableVerificationOnSecondaryDB()) {
    cxButtonCancel->SetCaption("Close");
    FCancelRequested = true;
    cxButtonSaveTheLog->SetEnabled(true);
    cxButtonRun->SetEnabled(false);
    Screen.SetCursor(TCursor::crDefault);
    cxProgressBar1->SetPosition(0);
    ShowErrorMessage(
        "The Secondary database did not pass the verification process. To avoid corrupting data in your Primary "
        "database, the Check-in procedure will not be run. If the following troubleshooting tips do not resolve the "
        "problem, please contact Tech Support for assistance. \r\rTroubleshooting Tips: \r\r- Try logging into the "
        "SECONDARY database on the USB drive and run the REPAIR utility under Admin > Database Utilities. If that "
        "completes successfully, you can log back into the Primary database and try the Check-in procedure again. "
        "\r\r- If the Secondary database, when in the possession of the secondary user, was being run from their "
        "local C: drive instead of directly from the USB flash drive, you can use Windows Explorer to copy/paste the "
        "\"Keystead\" folder from their local disk C: drive to the root of the USB flash drive and then try the "
        "Check-in again.");
    return;
  }
  cxProgressBar1->SetVisible(true);

  // Rows are copied by their column positions: both databases must hold
  // the same columns in the same order.
  CheckSecondaryVersion();
  std::string mismatch = FVersionMismatch ? std::string("Administration") : FirstTableOfOtherColumns();
  if (!mismatch.empty()) {
    const std::string text = "The tables of the Secondary database do not match those of the Primary database (" +
                             mismatch + "). Update the Secondary database to the latest version.";
    AddLogLine(text);
    WriteErrorLog("FormDataMergeDlg.RunCheckin: " + text);
    EndCheckinRun();
    ShowErrorMessage(text);
    return;
  }

  PrepareCheckinMemberList("Check-In");

  bool failed = false;
  try {
    ReplayDeletionLog();
    LetCheckinMessagesThrough();
    SyncCheckedOutMembers();
    LetCheckinMessagesThrough();
    SyncFeesAndPayments();
    LetCheckinMessagesThrough();
    SyncClubSessions();
    LetCheckinMessagesThrough();
    // A stopped run keeps the copy's key, so that it can be checked in
    // again once the Primary's backup is restored.
    if (!FCancelRequested) ClearSecondaryGroupKeys();
    ksdb::TKSDBTable& administration = Administration();
    administration.Refresh();
    if (administration.State() != dsEdit) administration.Edit();
    administration.FieldByName("Last_Checkin")->SetAsDateTime(UiNow());
    administration.Post();
  } catch (const std::exception& e) {
    failed = true;
    const std::string message = e.what();
    WriteErrorLog("FormDataMergeDlg.CheckInThePersonRecords: " + message);
    ShowErrorMessage("The Check-In Procedure encountered an error: \r" + message);
  }

  if (failed) {
    // The group stays out and the copy unlocked: what was not merged can
    // still be checked in once the backup is restored.
    SetMessage("Check-in procedure stopped by an error.");
    for (const char* line :
         {" ", "Check-in procedure stopped by an error.",
          "... Restore the database using the backup you created before running this process, then run the Check-in "
          "again."})
      AddLogLine(line);
    AddStatusLine(" ");
    AddStatusLine("Check-in procedure stopped by an error.");
    AddStatusLine(" ");
    EndCheckinRun();
  } else if (FCancelRequested) {
    SetMessage("Check-in procedure cancelled by user.");
    const char* const cancelled = "Check-in procedure cancelled by user.";
    const char* const restore =
        "... Since you aborted the Check-in process you should restore the database using the backup you created "
        "before running this process.";
    AddLogLine(" ");
    AddLogLine(cancelled);
    AddLogLine(restore);
    AddStatusLine(" ");
    AddStatusLine(cancelled);
    AddStatusLine(restore);
    AddStatusLine(" ");
    EndCheckinRun();
  } else {
    for (const auto& [name, step] :
         {std::pair{"SetDonationIDsOnImportedAwards", &TFormDataMergeDlg::SetDonationIDsOnImportedAwards},
          std::pair{"SetLeaderIDsOnImportedPersons", &TFormDataMergeDlg::SetLeaderIDsOnImportedPersons},
          std::pair{"SetBroughtByIDsOnImportedVisitors", &TFormDataMergeDlg::SetBroughtByIDsOnImportedVisitors},
          std::pair{"SetContactByIDsOnImportedContacts", &TFormDataMergeDlg::SetContactByIDsOnImportedContacts},
          std::pair{"ApplyInventoryAdjustments", &TFormDataMergeDlg::ApplyInventoryAdjustments},
          std::pair{"ImportUserCustomizations", &TFormDataMergeDlg::ImportUserCustomizations}}) {
      if (!RunCheckinClosingStep(name, step)) {
        if (FCloseAfterRun) Close();
        return;
      }
    }
    AddLogLine("Done.");
    ReleaseCheckoutKey(FCheckoutKey);
    cxButtonCancel->SetCaption("Close");
    FCancelRequested = false;
    LockSecondaryCopy();
    AddLogLine(" ");
    AddLogLine("All records in the Secondary Database are now locked. ");
    AddLogLine(" ");
    AddLogLine("Now checking for grid layouts saved by active users of the Secondary Database...");
    SetMessage("Now checking for grid layouts saved by active users of the Secondary Database...");
    if (!RunCheckinClosingStep("CopyBackUserIniFiles", &TFormDataMergeDlg::CopyBackUserIniFiles)) {
      if (FCloseAfterRun) Close();
      return;
    }
    AddLogLine("Done. ");
    AddLogLine(" ");

    const TDateTime finished = UiNow();
    AddLogLine("Check-in procedure completed: " + DateTimeToStr(finished));
    if (FCheckinMemberCount > 0) {
      const int64_t seconds = static_cast<int64_t>(std::floor((finished - started) * 86400.0 + 1e-6));
      char average[32];
      std::snprintf(average, sizeof average, "%.2f", static_cast<double>(seconds) / FCheckinMemberCount);
      AddLogLine(std::to_string(FCheckinMemberCount) + " members have been synchronized. Elapsed time in seconds: " +
                 std::to_string(seconds) + " (avg " + average + " seconds/member)");
    }
    AddLogLine(std::string(86, '*') + " ");
    AddLogLine("");
    cxLabelMessage->SetColor(clBtnFace);
    TFont font = cxLabelMessage->Font();
    font.Color = clBlack;
    cxLabelMessage->SetFont(font);
    SetMessage("Check-in procedure completed.");
    AddStatusLine(" ");
    AddStatusLine("Check-in finished: " + DateTimeToStr(finished));
    if (FHouseholdDataDiffers) {
      AddLogLine(" ");
      AddLogLine(
          "!!Important!! You must reconcile the differences in Household data between the Primary and Secondary "
          "database. Refer to this log for details and manually edit the household records as needed.");
      SetMessage("Check-in procedure completed. Review the log and reconcile differences in Household data.");
    }
    cxButtonSaveTheLog->SetEnabled(true);
    cxButtonRun->SetEnabled(false);
    cxProgressBar1->SetPosition(0);
    for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout}) {
      if (t->Active()) t->Refresh();
    }
    Screen.SetCursor(TCursor::crDefault);
  }
  if (FCloseAfterRun) Close();
}

}  // namespace ks
