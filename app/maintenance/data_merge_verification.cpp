// The verification of every registered table before a Secondary copy is
// written (the Primary) and before one is merged back (the copy on the
// drive, database "Import").  A damaged table is counted and the loop goes
// on; an engine error ends it.
#include "app/foundation/dm0.h"
#include "app/foundation/error_log.h"
#include "app/foundation/sql_identifiers.h"
#include "app/main/kept_query.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/fields.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

void LetMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

}  // namespace

std::vector<std::string> TFormDataMergeDlg::VerificationTableNames(const std::string& aDatabase, bool aSecondary,
                                                                   const std::string& aRoutine) {
  std::vector<std::string> names;
  qryScratch->Close();
  qryScratch->SetDatabaseName(aDatabase);
  qryScratch->SetSQL(aSecondary ? "select PhysicalTableName from SystemTable where PhysicalTableName <> 'SystemTable' "
                                  "and PhysicalTableName <> 'Inventory_Photo'"
                                : "select PhysicalTableName from SystemTable where PhysicalTableName <> 'SystemTable'");
  qryScratch->Open();
  for (; !qryScratch->Eof(); qryScratch->Next()) {
    const std::string name = qryScratch->Fields().Fields(0)->AsString();
    if (IsPlainIdentifier(name)) {
      names.push_back(name);
    } else {
      AddLogLine("... " + aRoutine + ": invalid table name " + name);
      WriteErrorLog("FormDataMergeDlg." + aRoutine + ": invalid table name " + name);
    }
  }
  qryScratch->Close();
  return names;
}

bool TFormDataMergeDlg::RunTableVerificationOnPrimaryDB() {
  const char* const routine = "RunTableVerificationOnPrimaryDB";
  Screen.SetCursor(TCursor::crHourGlass);
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  TKeptQuery::ReleaseAll();
  db.Close();
  AddLogLine("");
  AddLogLine(IsPrimaryDatabase() ? "Verifying the tables in the Primary DB..." : "Verifying the tables in the Secondary DB...");
  LetMessagesThrough();
  db.Open();
  int damaged = 0;
  bool failed = false;
  std::string current;
  const auto closeScratch = [&] {
    qryScratch->Close();
    tblScratch->Close();
  };
  try {
    const std::vector<std::string> names = VerificationTableNames(RavirDatabaseName, false, routine);
    cxProgressBar1->SetPosition(0);
    cxProgressBar1->SetMax(static_cast<int>(names.size()));
    for (const std::string& name : names) {
      current = name;
      tblScratch->Close();
      tblScratch->SetDatabaseName(RavirDatabaseName);
      tblScratch->SetTableName(name);
      SetMessage("Verifying table: " + name);
      if (!tblScratch->VerifyTable()) {
        SetMessage(name + " is corrupted. The Check-out procedure should NOT be run. Run the Repair Utility.");
        AddLogLine("... >> The \"" + name +
                   "\" table is corrupted. The Check-out procedure should NOT be run.  Run the REPAIR utility under "
                   "Admin > Database Utilities. Then exit and restart the database and try the Check-in procedure "
                   "again. If the problem persists, you may have to restore your most recent backup. ");
        AddLogLine("");
        WriteErrorLog("FormDataMergeDlg.RunTableVerificationOnPrimaryDB found corruption in Primary DB table: " + name);
        ++damaged;
      }
      cxProgressBar1->StepBy(1);
      LetMessagesThrough();
    }
  } catch (const ksdb::EKSDBEngineError& e) {
    failed = true;
    if (e.ErrorCode() == 11013) closeScratch();
    AddLogLine(std::string("Error: ") + e.what());
    WriteErrorLog(std::string("FormDataMergeDlg.RunTableVerificationOnPrimaryDB: ") + e.what());
    ShowErrorMessage(e.what());
    if (e.ErrorCode() == 11013) {
      AddLogLine(
          "Verification could not be completed on all tables. (Exclusive access is required) Close this dialog and "
          "then exit the database and make sure all users are logged out and that there are no instances of KSdb "
          "running. Then log back in and try again to perform the Check-in process.");
    } else if (e.ErrorCode() == 11010) {
      AddLogLine("Verification could not be completed on all tables because the " + current +
                 " files are missing. This problem must be resolved before you can run the Check-out/Check-in "
                 "procedure.");
    }
  } catch (const std::exception& e) {
    failed = true;
    closeScratch();
    WriteErrorLog(std::string("FormDataMergeDlg.RunTableVerificationOnPrimaryDB: ") + e.what());
    ShowErrorMessage(std::string("An error has occurred: \r\n") + e.what());
  }
  closeScratch();
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetVisible(true);
  if (failed) return false;  // the caller resets the cursor
  bool passed = false;
  if (damaged > 0) {
    AddLogLine("Done.  Verification of the Primary DB tables indicates corruption in " + std::to_string(damaged) +
               " tables. Do NOT run the Check-out procedure. Run the Repair utility, exit and restart the database "
               "and try this action again. If the problem persists, you may need to restore your recent backup.");
    SetMessage("Done.  Verification of the Primary DB tables indicates corruption in " + std::to_string(damaged) +
               " tables. Do NOT run the Check-out procedure. Run Repair.");
    AddLogLine("");
  } else {
    FPrimaryVerified = true;
    AddLogLine("Done.  Verification completed with no errors found.");
    SetMessage("Verification of Primary DB tables completed successfully.");
    AddLogLine("");
    passed = true;
  }
  Screen.SetCursor(TCursor::crDefault);
  LetMessagesThrough();
  return passed;
}

bool TFormDataMergeDlg::RunTableVerificationOnSecondaryDB() {
  const char* const routine = "RunTableVerificationOnSecondaryDB";
  Screen.SetCursor(TCursor::crHourGlass);
  LetMessagesThrough();
  AddLogLine("Verifying the tables in the Secondary Database...");
  int damaged = 0;
  bool failed = false;
  const auto closeScratch = [&] {
    qryScratch->Close();
    tblScratch->Close();
  };
  try {
    const std::vector<std::string> names = VerificationTableNames("Import", true, routine);
    cxProgressBar1->SetPosition(0);
    cxProgressBar1->SetMax(static_cast<int>(names.size()));
    for (const std::string& name : names) {
      tblScratch->Close();
      tblScratch->SetDatabaseName("Import");
      tblScratch->SetTableName(name);
      SetMessage("Verifying table: " + name);
      LetMessagesThrough();
      if (!tblScratch->VerifyTable()) {
        const std::string text = name + " is corrupted. The Check-in procedure should not be performed. Contact Tech Support.";
        SetMessage(text);
        AddLogLine(text);
        WriteErrorLog("RunTableVerificationOnSecondaryDB found corruption in Secondary DB table: " + name);
        ++damaged;
      }
      cxProgressBar1->StepBy(1);
    }
  } catch (const ksdb::EKSDBEngineError& e) {
    failed = true;
    closeScratch();
    AddLogLine(std::string("Error: ") + e.what());
    WriteErrorLog(std::string("FormDataMergeDlg.RunTableVerificationOnSecondaryDB: ") + e.what());
    Screen.SetCursor(TCursor::crDefault);
    LetMessagesThrough();
    ShowErrorMessage(e.what());
    AddLogLine(
        "Verification could not be completed on all tables. (Exclusive access is required) Close this dialog and "
        "then exit the database and make sure all users are logged out and that there are no instances of KS "
        "running. Then log back in and try again to perform the Check-in process.");
  } catch (const std::exception& e) {
    failed = true;
    closeScratch();
    WriteErrorLog(std::string("FormDataMergeDlg.RunTableVerificationOnSecondaryDB: ") + e.what());
    ShowErrorMessage(std::string("An error has occurred: \r\n") + e.what());
  }
  closeScratch();
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetVisible(false);
  if (failed) return false;
  bool passed = false;
  if (damaged > 0) {
    const std::string text = "Done.  Verification of the Secondary DB tables indicates corruption in " +
                             std::to_string(damaged) + " tables. Do NOT run the Check-in process. Contact Tech Support.";
    AddLogLine(text);
    SetMessage(text);
    AddLogLine("");
  } else {
    AddLogLine("Done.  Verification completed with no errors found.");
    SetMessage("Verification of Secondary DB tables completed successfully.");
    AddLogLine("");
    passed = true;
  }
  LetMessagesThrough();
  Screen.SetCursor(TCursor::crDefault);
  return passed;
}

}  // namespace ks
