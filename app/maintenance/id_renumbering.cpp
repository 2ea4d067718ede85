#include "app/maintenance/id_renumbering.h"

#include <memory>
#include <stdexcept>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/main/lookup_renames.h"
#include "app/main/main_routines.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kAsk = "\r\rDo you want to run this procedure?";

std::string Corruption(const std::string& aColumn, const std::string& anEnd) {
  return "This procedure will attempt to fix cases where file corruption has caused the " + aColumn +
         " auto-increment values to jump into the millions" + anEnd;
}

std::vector<TIdRenumbering> MakeRenumberings() {
  std::vector<TIdRenumbering> r;
  r.push_back({"cxButtonFixPersonIDAutoIncValues",
               "Person",
               "Person_ID",
               "memTablePersonID",
               {"Filing_Name"},
               {{"Person", "Person_ID"},
                {"Person", "Leader_ID"},
                {"Communication", "Person_ID"},
                {"Book", "Person_ID"},
                {"Section", "Person_ID"},
                {"Person_Session", "Person_ID"},
                {"Award", "Person_ID"},
                {"Fee", "Person_ID"},
                {"Fee_Payment", "Person_ID"},
                {"Payment", "Person_ID"},
                {"Role", "Person_ID"},
                {"Event", "Person_ID"},
                {"Donation", "Person_ID"},
                {"Photo", "Person_ID"},
                {"Contact", "Person_ID"},
                {"Visitor", "Person_ID"},
                {"Visitor", "Brought_By_ID"},
                {"Leader_Training", "Person_ID"},
                {"Leader_Service", "Person_ID"},
                // The leader who made a contact, and the rows that keep a
                // member's ID for the record.
                {"Contact", "Contact_By_ID"},
                {"Deletion_Log", "Person_ID"},
                {"Imported", "Person_ID"}},
               Corruption("Person_ID",
                          " or higher. This should only be run by Tech Support.  Run a backup first!") + kAsk,
               {"Following is a list of affected Members: ", " "},
               TRenumberLogStyle::Named,
               "Member"});
  r.push_back({"cxButtonFixHouseholdIDAutoIncValues",
               "Household",
               "Household_ID",
               "memTableHouseholdID",
               {"Filing_Name"},
               {{"Household", "Household_ID"},
                {"Person", "Household_ID"},
                {"Communication", "Household_ID"},
                {"Fee", "Household_ID"},
                {"Payment", "Household_ID"},
                {"Deletion_Log", "Household_ID"},
                {"Imported", "Household_ID"}},
               Corruption("Household_ID",
                          " or higher. If you decide to run this, RUN A BACKUP FIRST! and then please contact Tech "
                          "Support to let us know. Thank you.") +
                   kAsk,
               {"Following is a list of affected Households: ", " "},
               TRenumberLogStyle::Named,
               "Household"});
  r.push_back({"cxButtonFixPaymentIDAutoIncValues",
               "Payment",
               "Payment_ID",
               "memTablePaymentID",
               {},
               {{"Payment", "Payment_ID"}, {"Fee_Payment", "Payment_ID"}, {"Person_Session", "Payment_ID"}},
               Corruption("Payment_ID", ". Run a backup first!") + kAsk,
               {"Please wait while the Payment_ID AutoInc values are reset... "},
               TRenumberLogStyle::None,
               ""});
  r.push_back({"cxButtonFixAwardIDAutoIncValues",
               "Award",
               "Award_ID",
               "memTableAwardID",
               {},
               {{"Award", "Award_ID"}},
               Corruption("Award_ID", ". Run a backup first!") + kAsk,
               {"Please wait while the Award_ID AutoInc values are reset... "},
               TRenumberLogStyle::None,
               ""});
  r.push_back({"cxButtonFixSessionIDAutoIncValues",
               "Club_Session",
               "Session_ID",
               "memTableSessionID",
               {"Club_Name", "Session_Date"},
               {{"Club_Session", "Session_ID"},
                {"Person_Session", "Session_ID"},
                {"Fee_Payment", "Session_ID"},
                {"Payment", "Session_ID"},
                {"Visitor", "Session_ID"}},
               Corruption("Session_ID",
                          " or higher. This should only be run when recommended by Tech Support.  You MUST Run a "
                          "backup first, so if you haven't yet, \rexit now and do that.") +
                   kAsk,
               {"Following is a list of affected Club_Session records: ", " "},
               TRenumberLogStyle::ClubDate,
               ""});
  r.push_back({"cxButtonFixItemIDAutoIncValues",
               "Item",
               "Item_ID",
               "memTableItemID",
               {},
               {{"Item", "Item_ID"}},
               Corruption("Item_ID", ". You MUST Run a backup first! ") + kAsk,
               {"Please wait while the Item_ID AutoInc values are reset... "},
               TRenumberLogStyle::None,
               ""});
  r.push_back({"cxButtonFixCommunicationIDAutoIncValues",
               "Communication",
               "Communication_ID",
               "memTableCommunicationID",
               {},
               {{"Communication", "Communication_ID"}},
               Corruption("Communication_ID", ". You MUST Run a backup first!") + kAsk,
               {"Please wait while the Communication_ID AutoInc values are reset... "},
               TRenumberLogStyle::None,
               ""});
  r.push_back({"cxButtonFixVisitorIDAutoIncValues",
               "Visitor",
               "Visitor_ID",
               "memTableVisitorID",
               {},
               {{"Visitor", "Visitor_ID"}},
               Corruption("Visitor_ID", ". Run a backup first!") + kAsk,
               {"Please wait while the Visitor_ID AutoInc values are reset... "},
               TRenumberLogStyle::None,
               ""});
  return r;
}

// The work table of one run: PrimaryKey, Old + the ID column and the kept
// columns, in database "Memory", opened exclusively; freed with the run.
std::unique_ptr<ksdb::TKSDBTable> CreateWorkTable(const TIdRenumbering& aR) {
  auto table = std::make_unique<ksdb::TKSDBTable>(nullptr);
  table->SetDatabaseName(MemoryDatabaseName);
  table->SetTableName(aR.WorkTable);
  ksdb::TKSDBFieldDefs& f = table->FieldDefs();
  f.Clear();
  f.Add("PrimaryKey", ftAutoInc, 0, true);
  f.Add(std::string("Old") + aR.IDColumn, ftInteger);
  for (const char* kept : aR.KeptColumns) {
    const std::string name = kept;
    if (name == "Session_Date")
      f.Add(name, ftDate);
    else
      f.Add(name, ftString, name == "Club_Name" ? 20 : 45);
  }
  table->IndexDefs().Clear();
  table->IndexDefs().Add("", "PrimaryKey", TIndexOptions{ixPrimary});
  if (table->Exists()) table->DeleteTable();
  table->CreateTable();
  table->SetExclusive(true);
  table->Open();
  return table;
}

struct TWorkTableFree {
  std::unique_ptr<ksdb::TKSDBTable>& Table;
  ~TWorkTableFree() {
    if (Table == nullptr) return;
    try {
      if (Table->Active()) Table->Close();
      Table->DeleteTable();
    } catch (...) {
    }
    Table.reset();
  }
};

}  // namespace

const std::vector<TIdRenumbering>& IdRenumberings() {
  static const std::vector<TIdRenumbering> renumberings = MakeRenumberings();
  return renumberings;
}

const TIdRenumbering& IdRenumberingOf(const std::string& aTable) {
  for (const TIdRenumbering& r : IdRenumberings())
    if (aTable == r.Table) return r;
  throw std::invalid_argument("No renumbering of table " + aTable);
}

std::string NothingToRenumberMessage(const TIdRenumbering& aR) {
  return std::string("No ") + aR.IDColumn + " values need to be corrected. It is not necessary to run this procedure.";
}

TRenumberPlan PlanIdRenumbering(const TIdRenumbering& aR) {
  TRenumberPlan plan;
  plan.LastNormal = TLookupRenames::GetTheLastNormalAutoIncValue(aR.Table);
  TRavirQuery max(std::string("select Max(") + aR.IDColumn + ") as Max_ID from " + aR.Table);
  ksdb::TKSDBQuery& q = max.Open();
  plan.MaxID = q.Eof() || q.Fields().Fields(0)->IsNull() ? 0 : q.Fields().Fields(0)->AsInteger();
  return plan;
}

int32_t RunIdRenumbering(const TIdRenumbering& aR, const TRenumberPlan& aPlan, const TRenumberHooks& aHooks) {
  const auto log = [&aHooks](const std::string& aLine) {
    if (aHooks.Log) aHooks.Log(aLine);
  };
  for (const std::string& line : aR.OpeningLines) log(line);
  std::unique_ptr<ksdb::TKSDBTable> work = CreateWorkTable(aR);
  TWorkTableFree freeWork{work};
  if (aR.LogStyle != TRenumberLogStyle::None)
    log("...The last normal autoinc value is " + std::to_string(aPlan.LastNormal));

  // The runaway rows, in ascending order of their old ID.
  const std::string oldColumn = std::string("Old") + aR.IDColumn;
  {
    std::string select = std::string("select ") + aR.IDColumn;
    for (const char* kept : aR.KeptColumns) select += std::string(", ") + kept;
    select += std::string(" from ") + aR.Table + " where " + aR.IDColumn + " > :vLastNormalAutoIncValue order by " +
              aR.IDColumn;
    TRavirQuery rows(select);
    rows.Int("vLastNormalAutoIncValue", aPlan.LastNormal + 100);
    for (ksdb::TKSDBQuery& q = rows.Open(); !q.Eof(); q.Next()) {
      work->Append();
      work->FieldByName(oldColumn)->SetAsInteger(q.Fields().Fields(0)->AsInteger());
      for (size_t i = 0; i < aR.KeptColumns.size(); ++i) {
        TField* from = q.Fields().Fields(static_cast<int>(i) + 1);
        TField* to = work->FieldByName(aR.KeptColumns[i]);
        if (from->IsNull())
          to->Clear();
        else if (from->DataType() == ftDate || from->DataType() == ftDateTime)
          to->SetAsDateTime(from->AsDateTime());
        else
          to->SetAsString(from->AsString());
      }
      work->Post();
    }
  }
  const int count = work->RecordCount();
  if (aHooks.ProgressMax) aHooks.ProgressMax(count);
  if (aHooks.Progress) aHooks.Progress(0);

  const std::string newParam = std::string("vNew") + aR.IDColumn;
  const std::string oldParam = std::string("vOld") + aR.IDColumn;
  int32_t next = aPlan.LastNormal + 100;
  {
    TDatabaseTransaction transaction;
    std::vector<std::unique_ptr<TRavirQuery>> updates;
    for (const TRenumberedColumn& c : aR.Columns) {
      updates.push_back(std::make_unique<TRavirQuery>(std::string("update ") + c.Table + " set " + c.Column + " = :" +
                                                      newParam + " where " + c.Column + " = :" + oldParam));
      updates.back()->Query().Prepare();
    }
    int row = 0;
    for (work->First(); !work->Eof(); work->Next()) {
      ++row;
      const int32_t old = work->FieldByName(oldColumn)->AsInteger();
      for (size_t i = 0; i < updates.size(); ++i) {
        updates[i]->Int(newParam, next).Int(oldParam, old).Exec();
        if (aHooks.AfterUpdate) aHooks.AfterUpdate(row, static_cast<int>(i));
      }
      if (aHooks.Progress) aHooks.Progress(row);
      const std::string ids = "Old ID: " + std::to_string(old) + "  New ID: " + std::to_string(next);
      if (aR.LogStyle == TRenumberLogStyle::Named) {
        log(ids + "  " + aR.RowLabel + ": " + work->FieldByName("Filing_Name")->AsString());
      } else if (aR.LogStyle == TRenumberLogStyle::ClubDate) {
        TField* date = work->FieldByName("Session_Date");
        log(ids + "   Club_Name: " + work->FieldByName("Club_Name")->AsString() +
            "   Session_Date: " + (date->IsNull() ? std::string() : DateToStr(date->AsDateTime())));
      }
      ++next;
    }
    transaction.Commit();
  }
  log("");
  log(std::string("Now resetting the ") + aR.Table + " table's Last AutoInc value to: " + std::to_string(next));
  // A restructure: it runs outside a transaction, after the rows are in.
  TRavirQuery(std::string("ALTER TABLE ") + aR.Table + " REDEFINE " + aR.IDColumn + " LAST AUTOINC " +
              std::to_string(next))
      .Exec();
  log("Done");
  log("You should now exit and restart the database.");
  return next;
}

// ---- the window's eight procedures

void TFormDBMiscUtils::RunRenumbering(TButton* aButton, const std::string& aTable) {
  if (FProcedureRunning) return;
  TRunning running(*this);
  const TIdRenumbering& renumbering = IdRenumberingOf(aTable);
  TRenumberPlan plan;
  try {
    plan = PlanIdRenumbering(renumbering);
  } catch (const std::exception& e) {
    ShowProcedureFailure(aButton, e.what());
    return;
  }
  if (!plan.NeedsRun()) {
    ShowInformationMessage(NothingToRenumberMessage(renumbering));
    return;
  }
  // After "No" the mode stays as it was.
  if (!AskYesNo(renumbering.Question)) return;
  const bool invoked = InvokeMaintenanceMode();
  std::string failure;
  {
    TCursorGuard cursor;
    // Every window and shared dataset lets go of the tables: the reset of
    // the last value restructures the table.
    if (TFormManager* manager = FormManager()) manager->CloseSomeForms(false, true);
    if (DM1() != nullptr) DM1()->CloseAllDataSets();
    ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
    if (db.Connected()) {
      db.Close();
      db.Open();
    }
    cxMemo2->SetText("");
    SetMessage("Please wait while the " + std::string(renumbering.IDColumn) + " values are renumbered...");
    cxProgressBar1->SetPosition(0);
    cxProgressBar1->SetVisible(true);
    DisableAllProcedureButtons();
    if (Application != nullptr) Application->ProcessMessages();
    TRenumberHooks hooks;
    hooks.Log = [this](const std::string& aLine) { AddLogLine(aLine); };
    hooks.ProgressMax = [this](int aMax) { cxProgressBar1->SetMax(aMax); };
    hooks.Progress = [this](int aPosition) {
      RenumberProgress(aPosition);
      if (Application != nullptr) Application->ProcessMessages();
    };
    hooks.AfterUpdate = [this](int aRow, int aColumn) { RenumberRowUpdated(aRow, aColumn); };
    try {
      RunIdRenumbering(renumbering, plan, hooks);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  cxProgressBar1->SetPosition(0);
  SetMessage("");
  ReleaseMaintenanceMode(invoked);
  EnableAllProcedureButtons();
  if (!failure.empty()) ShowProcedureFailure(aButton, failure);
}

void TFormDBMiscUtils::cxButtonFixPersonIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixPersonIDAutoIncValues, "Person");
}
void TFormDBMiscUtils::cxButtonFixHouseholdIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixHouseholdIDAutoIncValues, "Household");
}
void TFormDBMiscUtils::cxButtonFixPaymentIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixPaymentIDAutoIncValues, "Payment");
}
void TFormDBMiscUtils::cxButtonFixAwardIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixAwardIDAutoIncValues, "Award");
}
void TFormDBMiscUtils::cxButtonFixSessionIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixSessionIDAutoIncValues, "Club_Session");
}
void TFormDBMiscUtils::cxButtonFixItemIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixItemIDAutoIncValues, "Item");
}
void TFormDBMiscUtils::cxButtonFixCommunicationIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixCommunicationIDAutoIncValues, "Communication");
}
void TFormDBMiscUtils::cxButtonFixVisitorIDAutoIncValuesClick(TPersistent*) {
  RunRenumbering(cxButtonFixVisitorIDAutoIncValues, "Visitor");
}

}  // namespace ks
