// The check-out run: the Primary stamped with a new key (group rows, marks
// and member locks in one transaction), the database's files copied to the
// drive, and the copy prepared as a Secondary of that key.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/foundation/data_file_cleanup.h"
#include "app/foundation/data_folder_rule.h"
#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/file_copy.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_lists.h"
#include "app/main/kept_query.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/session.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

void LetRunMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

void Pause(uint32_t aMs) {
  LetRunMessagesThrough();
  if (Application != nullptr) Application->Sleep(aMs);
  LetRunMessagesThrough();
}

const char* const kAsterisks = "*************************************************************************** ";

void PostPending(ksdb::TKSDBTable* aTable) {
  if (aTable->Active() && (aTable->State() == dsEdit || aTable->State() == dsInsert)) aTable->Post();
}

void CancelPending(ksdb::TKSDBTable* aTable) {
  if (aTable->Active() && (aTable->State() == dsEdit || aTable->State() == dsInsert)) aTable->Cancel();
}

int32_t LastAutoInc(const std::string& aTable) {
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(RavirDatabaseName);
  table.SetTableName(aTable);
  table.Open();
  const int32_t value = table.LastAutoIncValue();
  table.Close();
  return value;
}

}  // namespace

void TFormDataMergeDlg::ReopenPrimary() {
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  if (!db.Connected()) db.Open();
  AddTablePasswords();
}

void TFormDataMergeDlg::RunCheckOut() {
  if (!IsPrimaryDatabase()) {
    ShowInformationMessage("The Check-out procedure can only be run in the Primary database.");
    return;
  }
  const bool byClubs = cxRadioButtonClubNames->Checked();
  const bool byGroup = cxRadioButtonExistingGroups->Checked();
  const bool byHouseholds = cxRadioButtonHouseholdNames->Checked();

  // ---- phase A: nothing is changed and the run may end here
  if (byClubs) FSecondaryDbName = cxTextEditSecondaryDbName->Text().substr(0, 40);
  if (byGroup) {
    FSecondaryDbName.clear();
    ksdb::TKSDBQuery group(nullptr);
    group.SetDatabaseName(RavirDatabaseName);
    group.SetSQL("select SecondaryDb_Name from Club_Checkout where IsSelected = True");
    group.Open();
    if (!group.Eof()) FSecondaryDbName = group.Fields().Fields(0)->AsString();
  }
  PostPending(tblClub_Checkout);
  if (FormManager() != nullptr) FormManager()->CloseAllWindows();

  const std::string root = DrivePath();
  if (root.empty()) {
    ShowInformationMessage("Select the USB drive where the Secondary Database should be created.");
    return;
  }
  FSecondaryFolder = root + "Keystead";
  const std::string dataFolder = FSecondaryFolder + "/Data";
  cxProgressBar1->SetMin(0);
  cxProgressBar1->SetMax(100);
  cxProgressBar1->SetPosition(0);
  if (OverlapsLiveDataFolder(dataFolder)) {
    ShowErrorMessage(kSameDriveErrorText);
    return;
  }

  std::error_code ec;
  if (fs::is_directory(dataFolder, ec)) {
    std::string stillOut;
    dbCheckedOut->Close();
    dbCheckedOut->SetDirectory(dataFolder);
    try {
      dbCheckedOut->Open();
      if (FormMain() != nullptr) stillOut = Trim(FormMain()->GetStringOfCheckedOutClubs("CheckedOut"));
    } catch (const std::exception& e) {
      WriteErrorLog(std::string("FormDataMergeDlg.RunCheckOut: ") + e.what());
    }
    dbCheckedOut->Close();
    const std::string question =
        !stillOut.empty()
            ? "CAUTION!     * * * * * * * * * * * * \r\n\r\nThere is a Secondary Database on " + root + "  and it has " +
                  stillOut +
                  " STILL CHECKED OUT.\r\n\r\nRunning this Check-out procedure will overwrite that database and you "
                  "will NOT be able to check it back in.\r\n\r\nAre you SURE you want to do this? "
            : "There is an existing Secondary Database on " + root +
                  "\r\nbut all of its records are locked since it has been checked in.\r\n\r\nRunning this Check-out "
                  "procedure will overwrite that database. \r\n\r\nDo you want to continue?";
    if (!AskYesNo(question, TMsgDlgType::Warning)) return;
  }

  PostPending(&Administration());
  cxPageControl1->SetActivePage(cxTabSheetLog);
  AddLogLine("To maximize the performance of the Check-out/Check-in procedures: ");
  AddLogLine(" 1) Use a fast, high-quality USB flash drive (speed is more important than capacity)");
  AddLogLine(" 2) Run the Optimize procedure at least once a month");
  AddLogLine("");
  Pause(1000);
  const TDateTime started = UiNow();
  AddLogLine("Check-out procedure started: " + DateTimeToStr(started) + "  (using version " + Version() + ")");
  AddLogLine("The Secondary Database will be created on Drive " + root);
  AddLogLine(" ");
  AddLogLine("Checking for unnecessary files that can be safely deleted from the Data folder...");
  Pause(500);
  const TCleanupFolders folders{DataPath(), "", "TFormDataMergeDlg"};
  const auto log = [this](const std::string& aLine) { AddLogLine(aLine); };
  DeleteTemp_Files(folders, log);
  DeleteBackupFiles(folders, log);
  AddLogLine("Done.");

  if (!FPrimaryVerified && !RunTableVerificationOnPrimaryDB()) {
    cxButtonCancel->SetCaption("Close");
    cxButtonSaveTheLog->SetEnabled(true);
    cxButtonRun->SetEnabled(false);
    Screen.SetCursor(TCursor::crDefault);
    ShowErrorMessage(
        "The Primary database did not pass the verification test. The Check-out procedure must not be run until this "
        "problem is resolved. See the log for instructions.");
    return;
  }

  // ---- phase B: the Primary stamped in one transaction
  ReopenPrimary();
  Administration();
  for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout}) {
    if (!t->Active()) t->Open();
  }
  cxButtonCancel->SetCaption("Cancel");
  int32_t key = DM1()->GetNextID();
  // A key of 0 reads as "not checked out" in the group rows: never used.
  if (key == 0) key = DM1()->GetNextID();
  if (key < 0) {
    AddLogLine("The Check-out procedure was stopped because no Checkout_Key could be read.");
    cxButtonCancel->SetCaption("Close");
    return;
  }
  FCheckoutKey = key;
  const std::string keyText = std::to_string(key);
  if (!byHouseholds) {
    // The selection of the current choice, its values as parameters.
    BuildMemberSelectionSql();
  }
  int32_t locked = 0;
  std::vector<std::string> letters;
  {
    // The rows posted here are the run's, not ticks of the user.
    struct TQuiet {
      bool& flag;
      bool was;
      explicit TQuiet(bool& aFlag) : flag(aFlag), was(aFlag) { flag = true; }
      ~TQuiet() { flag = was; }
    } quiet(FSuppressEvents);
    TDatabaseTransaction transaction(DM0()->KSDBDatabase1);
    try {
      const TDateTime now = UiNow();
      if (byHouseholds) {
        FCheckoutBasis = "Household Names";
        std::string letterList;
        tblHousehold_Checkout->First();
        for (; !tblHousehold_Checkout->Eof(); tblHousehold_Checkout->Next()) {
          if (!tblHousehold_Checkout->FieldByName("IsSelected")->AsBoolean()) continue;
          const std::string letter = tblHousehold_Checkout->FieldByName("Letter")->AsString();
          letters.push_back(letter);
          letterList += "'" + letter + "',";
          tblHousehold_Checkout->Edit();
          tblHousehold_Checkout->FieldByName("Checked_Out")->SetAsDateTime(now);
          tblHousehold_Checkout->FieldByName("Checkout_Key")->SetAsInteger(key);
          tblHousehold_Checkout->Post();
        }
        AddLogLine("Checking out members whose Household Filing Names start with: " + letterList + " using key " +
                   keyText);
      } else {
        FCheckoutBasis = "Club Names";
        ksdb::TKSDBQuery existing(nullptr);
        existing.SetDatabaseName(RavirDatabaseName);
        existing.SetSQL("select SecondaryDb_Name from Club_Checkout where SecondaryDb_Name = :vName");
        existing.ParamByName("vName")->SetAsString(FSecondaryDbName);
        existing.Open();
        const bool found = !existing.Eof();
        existing.Close();
        ksdb::TKSDBQuery stamp(nullptr);
        stamp.SetDatabaseName(RavirDatabaseName);
        if (found) {
          stamp.SetSQL(
              "update Club_Checkout set IsCheckedOut = True, Checkout_Key = :vCheckout_Key, Checked_Out = :vNow, "
              "Member_Count = :vCount, Modified = :vNow, Modified_By = :vUser where SecondaryDb_Name = :vName");
        } else {
          stamp.SetSQL(
              "insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key, Checked_Out, "
              "Member_Count, Club_Names, Team_Colors, Team_Names, ExcludeArchived, ExcludeClubberLIT, SQL_Statement, "
              "Created, Created_By, Modified, Modified_By) values (:vName, False, True, :vCheckout_Key, :vNow, "
              ":vCount, :vClubs, :vColors, :vTeams, :vArchived, :vLIT, :vStatement, :vNow, :vUser, :vNow, :vUser)");
          stamp.ParamByName("vClubs")->SetAsString(FClubNames);
          stamp.ParamByName("vColors")->SetAsString(FTeamColors);
          stamp.ParamByName("vTeams")->SetAsString(FTeamNames);
          stamp.ParamByName("vArchived")->SetAsBoolean(cxCheckBoxExcludeArchived->Checked());
          stamp.ParamByName("vLIT")->SetAsBoolean(cxCheckBoxExcludeLIT->Checked());
          stamp.ParamByName("vStatement")->SetAsString(StoredMemberSelectionText());
        }
        stamp.ParamByName("vName")->SetAsString(FSecondaryDbName);
        stamp.ParamByName("vCheckout_Key")->SetAsInteger(key);
        stamp.ParamByName("vNow")->SetAsDateTime(now);
        stamp.ParamByName("vCount")->SetAsInteger(FNumberOfMembersSelected);
        stamp.ParamByName("vUser")->SetAsInteger(CurrentUserID());
        stamp.ExecSQL();
        AddLogLine("Checking out members for " + FSecondaryDbName + " using key " + keyText);
      }
      cxProgressBar1->SetPosition(20);

      ksdb::TKSDBTable& admin = Administration();
      admin.Edit();
      admin.FieldByName("Highest_HHID_At_Checkout")->SetAsInteger(LastAutoInc("Household"));
      admin.FieldByName("Highest_PersonID_At_Checkout")->SetAsInteger(LastAutoInc("Person"));
      admin.FieldByName("Highest_PaymentID_At_Checkout")->SetAsInteger(LastAutoInc("Payment"));
      admin.FieldByName("Highest_FeeID_At_Checkout")->SetAsInteger(LastAutoInc("Fee"));
      admin.FieldByName("Last_Checkout")->SetAsDateTime(now);
      admin.FieldByName("Checkout_Basis")->SetAsString(FCheckoutBasis);
      admin.Post();

      const bool excludeArchived = cxCheckBoxExcludeArchived->Checked();
      ksdb::TKSDBQuery lock(nullptr);
      lock.SetDatabaseName(RavirDatabaseName);
      if (byHouseholds) {
        // A household's letter is the upper-cased first character of its
        // Filing_Name, as the letters' counts have it.
        std::string in;
        for (size_t i = 0; i < letters.size(); ++i) in += (i > 0 ? ", :vLetter" : ":vLetter") + std::to_string(i + 1);
        if (in.empty()) in = "''";
        lock.SetSQL(
            "update Person set IsCheckedOut = True, Checkout_Key = :vCheckout_Key, LockChanged = False "
            "where IsCheckedOut = False" +
            std::string(excludeArchived ? " and Status <> 'Archived' and Status <> 'Graduated'" : "") +
            " and Household_ID in (select Household_ID from Household "
            "where UPPER(SUBSTRING(Filing_Name FROM 1 FOR 1)) in (" + in + "))");
        for (size_t i = 0; i < letters.size(); ++i) {
          lock.ParamByName("vLetter" + std::to_string(i + 1))->SetAsString(UpperCase(letters[i]));
        }
      } else if (!FSelectionSql.empty()) {
        lock.SetSQL(
            "update Person set IsCheckedOut = True, Checkout_Key = :vCheckout_Key, LockChanged = False "
            "where IsCheckedOut = False and Person_ID in (" + FSelectionSql + ")");
        lock.ParamByName("vClub_Year")->SetAsString(CurrentClubYear());
        for (const auto& [name, text] : FSelectionParams) lock.ParamByName(name)->SetAsString(text);
      } else {
        throw std::runtime_error("RunCheckOut: the member selection is empty. The Checkout procedure was aborted");
      }
      lock.ParamByName("vCheckout_Key")->SetAsInteger(key);
      lock.ExecSQL();
      locked = lock.RowsAffected();
      transaction.Commit();
    } catch (const std::exception& e) {
      const std::string message = e.what();
      for (ksdb::TKSDBTable* t : {&Administration(), tblClub_Checkout, tblHousehold_Checkout}) CancelPending(t);
      transaction.Rollback(message);
      for (ksdb::TKSDBTable* t : {&Administration(), tblClub_Checkout, tblHousehold_Checkout}) {
        if (t->Active()) t->Refresh();
      }
      SetMessage("Checkout procedure failed.");
      WriteErrorLog("RunCheckout procedure error: " + message);
      ShowErrorMessage("The Check-out procedure encountered an error: \r\n" + message +
                       "\r\nNo records have been checked out.");
      cxButtonCancel->SetCaption("Close");
      cxProgressBar1->SetPosition(0);
      cxButtonRun->SetEnabled(false);
      return;
    }
  }
  if (byGroup) {
    ksdb::TKSDBQuery group(nullptr);
    group.SetDatabaseName(RavirDatabaseName);
    group.SetSQL("select SQL_Statement from Club_Checkout where SecondaryDb_Name = :vName");
    group.ParamByName("vName")->SetAsString(FSecondaryDbName);
    group.Open();
    const std::string statement = group.Eof() ? std::string() : group.Fields().Fields(0)->AsString();
    if (statement.find("Archived") != std::string::npos) AddLogLine("- Archived member records will be excluded.");
    if (statement.find("Person_ID not in") != std::string::npos) AddLogLine("- LIT clubbers will be excluded.");
  } else {
    if (cxCheckBoxExcludeArchived->Checked()) AddLogLine("- Archived member records will be excluded.");
    if (byClubs && cxCheckBoxExcludeLIT->Checked()) AddLogLine("- LIT clubbers will be excluded.");
  }
  AddLogLine(std::to_string(locked) + " member records have been checked out and locked in the Primary database.");
  AddLogLine("");

  // ---- phase C: the copy, under one guard
  cxProgressBar1->SetPosition(30);
  cxMemoStatus->SetText("");
  try {
    if (fs::is_directory(dataFolder, ec)) DeleteOldSecondaryDataFiles();
    if (!CreateFoldersAndCopyFiles()) throw std::runtime_error(FCopyError);
    ReopenPrimary();
    Administration();
    tblClub_Checkout->Close();
    tblClub_Checkout->Open();
    if (!tblHousehold_Checkout->Active()) tblHousehold_Checkout->Open();
    cxButtonCancel->SetCaption("Close");
    cxButtonSaveTheLog->SetEnabled(true);
    cxProgressBar1->SetPosition(0);

    PrepareSecondaryCopy(key);

    tblClub_Checkout->Refresh();
    ShowCheckedOutGroups();
    cxProgressBar1->SetPosition(100);
    Pause(100);
    cxProgressBar1->SetPosition(0);
    LogCheckedOutMembers();

    const std::string program = FSecondaryFolder + "/" + ProgramFileName;
    if (!FileHasAttributes(program, faNormal)) {
      ShowErrorMessage("It appears the " + std::string(ProgramFileName) + " file was not successfully copied into the " +
                       "Keystead folder on the USB drive. Therefore the system will now try again to copy it. ");
      WriteErrorLog("The Checkout procedure did not copy the EXE to the USB drive on the first attempt.");
      try {
        CopyFileInBlocks(Application->ExeName, program, true);
        fs::permissions(program, fs::status(Application->ExeName).permissions(), ec);
      } catch (const std::exception& e) {
        WriteErrorLog(std::string("FormDataMergeDlg.RunCheckOut: ") + e.what());
      }
      if (!FileHasAttributes(program, faNormal)) {
        ShowErrorMessage("The " + std::string(ProgramFileName) + " file was not successfully copied to the USB drive. " +
                         "\r\nAs a workaround, you can manually copy the EXE into the Keystead folder on the USB "
                         "drive. (The Secondary DB cannot be run without it.) \r\n\r\nPlease report this to Keystead "
                         "Tech Support.");
      }
    }

    AddLogLine(" ");
    const TDateTime finished = UiNow();
    AddLogLine("Check-out procedure completed: " + DateTimeToStr(finished));
    AddLogLine("Elapsed time in seconds: " +
               std::to_string(static_cast<int64_t>((finished - started) * 86400.0 + 1e-6)));
    AddLogLine(kAsterisks);
    Pause(1000);

    ClearClubChoices();
    ExecWithKey(RavirDatabaseName, "update Club_Checkout set IsSelected = False", 0, false);
    ExecWithKey(RavirDatabaseName, "update Household_Checkout set IsSelected = False", 0, false);

    const std::string count = std::to_string(locked);
    SetMessage("Check-out procedure completed with " + count +
               " member records being checked out and locked in the Primary database.");
    ShowInformationMessage("The Check-out procedure completed with " + count +
                           " member records being checked out and locked in the Primary database. \r\n\r\n"
                           "Remember, click the \"Safely Remove Hardware\" icon in the System Tray to shut down the "
                           "USB drive BEFORE removing it from your PC.");

    for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout}) {
      t->Refresh();
      t->First();
    }
    cxGrid1->SetEnabled(true);
    cxGrid2->SetEnabled(true);
    cxRadioButtonCheckIn->SetEnabled(true);
    cxButtonRun->SetEnabled(false);
    cxButtonCancel->SetCaption("Close");

    CloseDownAfterCheckOut();
    cxButtonRefreshClick(this);
    SetMessage("Done.");
    Screen.SetCursor(TCursor::crDefault);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    ReopenPrimary();
    SetMessage("Checkout procedure failed.");
    WriteErrorLog("RunCheckout procedure error: " + message);
    ShowErrorMessage("The Check-out procedure encountered an error: \r\n" + message +
                     "\r\nNo records have been checked out.");
    cxButtonCancel->SetCaption("Close");
    try {
      TDatabaseTransaction transaction(DM0()->KSDBDatabase1);
      ExecWithKey(RavirDatabaseName,
                  "update Person set IsCheckedOut = False, Checkout_Key = null where Checkout_Key = :vCheckout_Key",
                  key);
      ExecWithKey(RavirDatabaseName,
                  "update Club_Checkout set IsSelected = False, IsCheckedOut = False, Checked_Out = null, "
                  "Checkout_Key = null where Checkout_Key = :vCheckout_Key",
                  key);
      ExecWithKey(RavirDatabaseName,
                  "update Household_Checkout set IsSelected = False, Checkout_Key = null, Checked_Out = null "
                  "where Checkout_Key = :vCheckout_Key",
                  key);
      transaction.Commit();
    } catch (const std::exception& release) {
      WriteErrorLog(std::string("FormDataMergeDlg.RunCheckOut: ") + release.what());
    }
    cxProgressBar1->SetPosition(0);
    cxButtonRun->SetEnabled(false);
    // A copy on the drive that was not prepared would open as a Primary.
    if (fs::is_directory(dataFolder, ec)) {
      DeleteOldSecondaryDataFiles();
      AddLogLine("The incomplete Secondary database on " + root + " was deleted.");
    }
    {
      // The drive box's record opened again is no new choice: the status
      // box keeps the error.
      struct TQuiet {
        bool& flag;
        bool was;
        explicit TQuiet(bool& aFlag) : flag(aFlag), was(aFlag) { flag = true; }
        ~TQuiet() { flag = was; }
      } quiet(FSuppressEvents);
      CloseDownAfterCheckOut();
      for (ksdb::TKSDBTable* t : {tblClub_Checkout, tblHousehold_Checkout}) {
        if (!t->Active()) t->Open();
        t->Refresh();
      }
    }
    Screen.SetCursor(TCursor::crDefault);
  }
}

void TFormDataMergeDlg::PrepareSecondaryCopy(int32_t aKey) {
  dbCheckedOut->Close();
  dbCheckedOut->SetDirectory(FSecondaryFolder + "/Data");
  dbCheckedOut->Open();
  AddTablePasswords();
  TDatabaseTransaction transaction(dbCheckedOut);
  try {
    ExecWithKey("CheckedOut", "update Administration set IsPrimary = False, InMaintenanceMode = False", 0, false);
    ExecWithKey("CheckedOut", "delete from Deletion_Log", 0, false);
    cxProgressBar1->SetPosition(85);
    ExecWithKey("CheckedOut",
                "update Person set IsCheckedOut = False, Checkout_Key = null "
                "where Checkout_Key is null or Checkout_Key <> :vCheckout_Key",
                aKey);
    cxProgressBar1->SetPosition(95);
    for (const char* table : {"Club_Checkout", "Household_Checkout"}) {
      ExecWithKey("CheckedOut",
                  std::string("update ") + table +
                      " set IsSelected = False, Checkout_Key = null, Checked_Out = null "
                      "where Checkout_Key is null or Checkout_Key <> :vCheckout_Key",
                  aKey);
    }
    ksdb::TKSDBQuery users(nullptr);
    users.SetDatabaseName("CheckedOut");
    users.SetSQL("update DB_User set Is_Logged_In = False, Last_Logout = :vNow where Is_Logged_In = True");
    users.ParamByName("vNow")->SetAsDateTime(UiNow());
    users.ExecSQL();
    transaction.Commit();
  } catch (const std::exception& e) {
    transaction.Rollback(e.what());
    throw;
  }
}

void TFormDataMergeDlg::CloseDownAfterCheckOut() {
  ksdb::TKSDBSession* session = ksdb::GetDefaultSession();
  const bool forced = session->ForceBufferFlush();
  session->SetForceBufferFlush(true);
  dbCheckedOut->Close();
  dbImport->Close();
  TKeptQuery::ReleaseAll();
  DM0()->KSDBDatabase1->Close();
  // Only now that no session of this program holds the copy open.
  std::error_code ec;
  if (!FSecondaryFolder.empty()) {
    for (const std::string& lock : {FSecondaryFolder + "/Data/ksdb.lck", FSecondaryFolder + "/ksdb.lck",
                                    fs::path(FSecondaryFolder).parent_path().string() + "/ksdb.lck"}) {
      fs::remove(lock, ec);
    }
  }
  session->SetForceBufferFlush(forced);
  ReopenPrimary();
  Administration();
}

void TFormDataMergeDlg::LogCheckedOutMembers() {
  std::string clubs = FClubNames;
  if (cxRadioButtonExistingGroups->Checked()) {
    ksdb::TKSDBQuery group(nullptr);
    group.SetDatabaseName(RavirDatabaseName);
    group.SetSQL("select Club_Names from Club_Checkout where SecondaryDb_Name = :vName");
    group.ParamByName("vName")->SetAsString(FSecondaryDbName);
    group.Open();
    clubs = group.Eof() ? std::string() : group.Fields().Fields(0)->AsString();
  } else if (cxRadioButtonHouseholdNames->Checked()) {
    clubs.clear();
  }
  AddLogLine("   Members checked out:");
  ksdb::TKSDBQuery members(nullptr);
  members.SetDatabaseName(RavirDatabaseName);
  members.SetSQL(
      "select Person_ID, Filing_Name, Status, Member_Type, LIT from Person where Checkout_Key = :vCheckout_Key "
      "order by Filing_Name");
  members.ParamByName("vCheckout_Key")->SetAsInteger(FCheckoutKey);
  members.Open();
  const std::string year = CurrentClubYear();
  for (; !members.Eof(); members.Next()) {
    std::string role = members.FieldByName("Member_Type")->AsString();
    if (members.FieldByName("LIT")->AsString() == "Yes" && role == "Clubber") {
      const std::string litClub = GetLITClubName(members.FieldByName("Person_ID")->AsInteger(), year);
      if (!litClub.empty() && clubs.find(litClub) != std::string::npos) role = "Leader-in-Training";
    }
    AddLogLine("   - " + members.FieldByName("Filing_Name")->AsString() + "    " +
               members.FieldByName("Status")->AsString() + " " + role);
  }
}

void TFormDataMergeDlg::DeleteOldSecondaryDataFiles() {
  const fs::path folder = fs::path(FSecondaryFolder) / "Data";
  std::vector<fs::path> entries;
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  } catch (const std::exception&) {
    ShowWarningMessage("Error occurred trying to list the files");
    return;
  }
  if (entries.empty()) return;
  AddLogLine("Deleting all files in the old Data folder...");
  SetMessage("Now deleting all files in the old Data folder... ");
  dbImport->Close();
  dbCheckedOut->Close();
  cxProgressBar1->SetMax(static_cast<int>(entries.size()));
  int index = 0;
  for (const fs::path& entry : entries) {
    std::error_code ec;
    // A link goes itself, never what it points to; a folder stays.
    const fs::file_status status = fs::symlink_status(entry, ec);
    if (!ec && (fs::is_regular_file(status) || fs::is_symlink(status))) fs::remove(entry, ec);
    cxProgressBar1->SetPosition(index++);
  }
  AddLogLine("Done.");
  AddLogLine("");
}

}  // namespace ks
