// The table verification over the registry SystemTable (run before every
// backup and first in the optimize procedure) and the check of the
// tables' automatic keys.
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/sql_identifiers.h"
#include "app/main/lookup_renames.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "engine/access/database.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

// Returns a copy of the names and leaves Query1 closed, so callers can close data sets and lock
// tables while they walk the list. An empty registry gives an empty list, and the callers' loops
// then do nothing.
std::vector<std::string> TFormDatabaseUtilitiesDlg::RegistryTableNames(bool WithoutSystemTable) {
  std::vector<std::string> names;
  Query1->Close();
  Query1->SetSQL(WithoutSystemTable ? "select PhysicalTableName from SystemTable where PhysicalTableName <> 'SystemTable'"
                                    : "select PhysicalTableName from SystemTable");
  Query1->Open();
  for (Query1->First(); !Query1->Eof(); Query1->Next()) names.push_back(Query1->Fields().Fields(0)->AsString());
  Query1->Close();
  return names;
}

void TFormDatabaseUtilitiesDlg::StartTableProgress(size_t aCount) {
  // The position goes back to 0 before the maximum changes, so an old position cannot exceed a
  // smaller new maximum. With 40 names, one step of 1 moves the bar by a fortieth.
  cxProgressBar1->SetPosition(0);
  cxProgressBar1->SetMax(static_cast<int>(aCount));
  cxProgressBar1->SetVisible(true);
}

void TFormDatabaseUtilitiesDlg::Table1VerifyLog(TPersistent*, const std::string& LogMessage) { AddLogLine(LogMessage); }

void TFormDatabaseUtilitiesDlg::Table1RepairLog(TPersistent*, const std::string& LogMessage) { AddLogLine(LogMessage); }

void TFormDatabaseUtilitiesDlg::RunTableVerification() {
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  AddLogLine("Verifying the integrity of all tables in " + db.Directory());
  TCursorGuard hourglass;
  // Cleared here and only set to true further down, so after the call it holds the result of this
  // run alone.
  state.VerificationError = false;
  CloseEveryDataSet();
  db.CloseDataSets();
  // Records the failure but does not end the loop; each caller breaks out itself. An empty status
  // line leaves out the second log line.
  const auto failed = [&](const std::string& aStatusLine) {
    state.VerificationError = true;
    AddLogLine("An error was encountered during the Verification process. ");
    if (!aStatusLine.empty()) AddLogLine(aStatusLine);
    SetStatus("An error was encountered during the Verification process.");
  };
  try {
    const std::vector<std::string> names = RegistryTableNames(false);
    StartTableProgress(names.size());
    for (const std::string& name : names) {
      Table1->Close();
      Table1->SetExclusive(false);
      // SystemTable is passed over silently and an invalid name with a log line. Neither sets the
      // error flag, so the run can still end as successful.
      bool passedOver = name == "SystemTable";
      if (!passedOver && !IsPlainIdentifier(name)) {
        AddLogLine("DatabaseUtilitiesDlg.RunTableVerification: invalid table name " + name);
        passedOver = true;
      }
      if (!passedOver) {
        Table1->SetTableName(name);
        SetStatus("Verifying table: " + name);
        Table1->SetExclusive(true);
        Table1->SetReadOnly(false);
        // Opening exclusively shows whether the table can be had alone. It is closed again before
        // Query2 runs VERIFY TABLE on it.
        try {
          Table1->Open();
        } catch (const ksdb::EKSDBEngineError& e) {
          Table1->Close();
          Table1->SetExclusive(false);
          // The key check below reports this same pair as the table being missing. Here that is
          // accepted, and passedOver keeps VERIFY TABLE from being run on it. The same code for
          // another table ends in the last branch and fails the run.
          if (e.ErrorCode() == 11010 && name == "Inventory_Photo") {
            passedOver = true;
          } else if (e.ErrorCode() == 11013) {
            // A table in use fails the whole verification, while RunOptimize merely skips it: a
            // table that could not be checked must not count as verified.
            failed("Cannot verify table: " + name + " because it is in use by another user.");
            ShowErrorMessage("Cannot verify table: " + name +
                             " because it is open or in use by another user.\r\rMake sure that all other users have "
                             "exited the database and try again.");
            // Leaves the table loop, not just the handler, so the verification stops at the first
            // table that cannot be opened.
            break;
          } else {
            failed(e.what());
            WriteErrorLog("DatabaseUtilitiesDlg.RunTableVerification: " + std::to_string(e.ErrorCode()) + e.what());
            ShowErrorMessage(std::string("TableVerification: ") + e.what() + ".");
            break;
          }
        } catch (const std::exception& e) {
          Table1->Close();
          Table1->SetExclusive(false);
          failed("");
          WriteErrorLog(std::string("DatabaseUtilitiesDlg.RunTableVerification: ") + e.what());
          ShowErrorMessage(std::string("TableVerification: ") + e.what() + ".");
          break;
        }
      }
      // Reached for tables that opened and for those passed over. The exclusive hold has to end
      // before Query2 works on the same table.
      Table1->Close();
      Table1->SetExclusive(false);
      if (!passedOver) {
        Query2->Close();
        Query2->SetSQL("VERIFY TABLE " + QuotedIdentifier(name));
        // Has no handler of its own: what it throws goes to the outer one, which sets the error
        // flag and ends the loop.
        Query2->ExecSQL();
      }
      cxProgressBar1->StepBy(1);
    }
  } catch (const std::exception& e) {
    state.VerificationError = true;
    Query1->Close();
    Query2->Close();
    Table1->Close();
    Table1->SetExclusive(false);
    if (Application != nullptr) Application->HandleException(this, e);
    // The handler takes every standard exception. The cast finds the engine's code when there is
    // one; otherwise only the text is logged.
    const auto* engine = dynamic_cast<const ksdb::EKSDBEngineError*>(&e);
    WriteErrorLog("DatabaseUtilitiesDlg.RunTableVerification: " +
                  (engine != nullptr ? std::to_string(engine->ErrorCode()) : std::string()) + e.what());
    ShowErrorMessage(std::string("TableVerification: ") + e.what() + ".");
    cxButtonStart->SetEnabled(true);
    cxButtonCancel->SetEnabled(true);
  }
  Query1->Close();
  Query2->Close();
  cxProgressBar1->SetPosition(0);
  if (!state.VerificationError) {
    AddLogLine("Verification completed successfully.");
    SetStatus("Verification completed successfully.");
    AddLogLine("");
  }
  if (Application != nullptr) Application->Sleep(500);
}

int32_t TFormDatabaseUtilitiesDlg::GetMaxKeyValue(const std::string& aTableName, const std::string& aKeyField) {
  ksdb::TKSDBQuery query(nullptr);
  query.SetDatabaseName(RavirDatabaseName);
  query.SetSQL("select Max(" + QuotedIdentifier(aKeyField) + ") as Max_ID from " + QuotedIdentifier(aTableName));
  query.Open();
  // Max over an empty table yields one row holding null, so the null test is needed beside the end
  // test. Keys 3, 7 and 12 give 12; a table without rows gives 0.
  const int32_t highest = query.Eof() || query.FieldByName("Max_ID")->IsNull() ? 0 : query.FieldByName("Max_ID")->AsInteger();
  query.Close();
  return highest;
}

// Compares, for each table whose first field counts up automatically, the highest stored key with
// the value GetTheLastNormalAutoIncValue returns, and logs a warning when the key is far above it.
// It corrects no keys.
void TFormDatabaseUtilitiesDlg::VerifyPrimaryKeyValues() {
  TDatabaseUtilitiesState& state = DatabaseUtilitiesState();
  CloseEveryDataSet();
  TCursorGuard hourglass;
  // Cleared so that a cancel from an earlier run does not show in this check's closing line.
  state.CancelRequested = false;
  AddLogLine("Verifying primary key autoinc values of the core tables...");
  try {
    const std::vector<std::string> names = RegistryTableNames(false);
    StartTableProgress(names.size());
    for (const std::string& name : names) {
      if (name == "SystemTable" || name == "DB_User") continue;
      if (!IsPlainIdentifier(name)) {
        AddLogLine("DatabaseUtilitiesDlg.VerifyPrimaryKeyValues: invalid table name " + name);
        continue;
      }
      try {
        Table1->Close();
        Table1->SetExclusive(false);
        Table1->SetTableName(name);
        Table1->Open();
        // Only the first field is looked at. Its type and name are copied out while the table is
        // open, because the table is closed before the key query runs.
        TField* first = Table1->Fields().Count() > 0 ? Table1->Fields().Fields(0) : nullptr;
        const bool autoInc = first != nullptr && first->DataType() == ftAutoInc;
        const std::string keyField = autoInc ? first->FieldName() : std::string();
        Table1->Close();
        if (autoInc) {
          const int32_t normal = TLookupRenames::GetTheLastNormalAutoIncValue(name);
          SetStatus("Now verifying the primary key values for: " + name);
          const int32_t highest = GetMaxKeyValue(name, keyField);
          // The sum is widened to 64 bits so that adding 10000 cannot overflow near the top of the
          // 32-bit range. With a normal value of 5000, a highest key of 15000 passes and 15001 is
          // warned about.
          if (static_cast<int64_t>(normal) + 10000 < highest) {
            AddLogLine("... WARNING: " + name + "." + keyField + " values are at " + std::to_string(highest) +
                       ". Contact Tech Support for assistance.");
          }
        }
      } catch (const ksdb::EKSDBEngineError& e) {
        Table1->Close();
        if (e.ErrorCode() == 11010 && name == "Inventory_Photo") {
          AddLogLine("... The Inventory_Photo table is missing.");
        } else {
          // Goes to the outer handler, so the tables after this one are not checked.
          throw;
        }
      }
      cxProgressBar1->StepBy(1);
      if (CancelConfirmed("Do you want to cancel the primary key field verification?")) break;
    }
  } catch (const std::exception&) {
    // The check only reports; what stops it does not stop the procedure.
    Table1->Close();
  }
  AddLogLine(state.CancelRequested ? "Verification of the primary key autoinc values was cancelled." : "Done.");
  cxProgressBar1->SetPosition(0);
}

}  // namespace ks
