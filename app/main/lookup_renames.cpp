#include "app/main/lookup_renames.h"

#include <exception>
#include <memory>
#include <set>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/editors.h"

namespace ks {

namespace {

// The one engine error the rename passes over; any other code leaves the update loop and ends in
// the rollback.
constexpr uint16_t kKeyViolation = 9729;
// The largest step between neighbouring keys that still counts as one range: after key 250, key
// 100250 belongs to it (a step of exactly 100000) and 100251 does not.
constexpr int32_t kSecondaryRangeGap = 100000;

// Lets through ASCII letters, digits and underscores and refuses an empty name. Names go into the
// SQL text, where parameters cannot stand, so this test is what keeps a quote or a space out of
// it.
bool IsPlainName(const std::string& aName) {
  if (aName.empty()) return false;
  for (char c : aName) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Escapes nothing inside the name, so the name must have passed IsPlainName first.
std::string Quoted(const std::string& aName) { return "\"" + aName + "\""; }

// One column that holds copies of the value. With CurrentYearOnly the update is limited to the
// rows of the current club year.
struct TSupportRow {
  std::string Table, Column;
  bool CurrentYearOnly = false;
};

// The table the memo line names: the text between "select * from " and
// "where".
std::string TableOfCheck(const std::string& aSelect) {
  const std::string from = "select * from ";
  // Both markers must be in the text, as they are in the selects of OrphanChecks. "select * from
  // Award where Person_ID ..." gives "Award ", which Trim cuts to "Award".
  const size_t start = aSelect.find(from) + from.size();
  return Trim(aSelect.substr(start, aSelect.find("where", start) - start));
}

// Starts from the first row itself, so it can be called again on the same open query for another
// column. NULL keys are dropped because they name no row to recompute; duplicates stay in, and the
// caller removes them.
std::vector<int32_t> ColumnOf(ksdb::TKSDBQuery& aRows, const char* aName) {
  std::vector<int32_t> ids;
  for (aRows.First(); !aRows.Eof(); aRows.Next()) {
    TField* f = aRows.FieldByName(aName);
    if (!f->IsNull()) ids.push_back(f->AsInteger());
  }
  return ids;
}

}  // namespace

// Tests the names before the engine sees them, and the table's existence before its field
// definitions are read. Column names are compared without regard to letter case. With
// aNeedsClubYear, a table that has aColumn but no Club_Year gives false, since the rename's
// condition on the year could not run there.
bool TableHasColumn(const std::string& aTable, const std::string& aColumn, bool aNeedsClubYear) {
  if (!IsPlainName(aTable) || !IsPlainName(aColumn)) return false;
  ksdb::TKSDBTable table(nullptr);
  table.SetDatabaseName(RavirDatabaseName);
  table.SetTableName(aTable);
  if (!table.Exists()) return false;
  table.FieldDefs().Update();
  bool column = false, clubYear = false;
  for (int i = 0; i < table.FieldDefs().Count(); ++i) {
    const std::string& name = table.FieldDefs().Items(i)->Name();
    column = column || SameText(name, aColumn);
    clubYear = clubYear || SameText(name, "Club_Year");
  }
  return column && (clubYear || !aNeedsClubYear);
}

bool TLookupRenames::GlobalUpdateOfGenericValue(const std::string& aGenericTableName, const std::string& aFieldName,
                                                const std::string& aValueBeforeEdit,
                                                const std::string& aValueAfterEdit, bool DisplayAMessage,
                                                const std::string& aClubYear) {
  std::vector<TSupportRow> rows;
  {
    TRavirQuery support("select * from MetaDataSupport where SupportFieldName = :vFieldName");
    support.Str("vFieldName", aFieldName);
    for (ksdb::TKSDBQuery& r = support.Open(); !r.Eof(); r.Next()) {
      TField* yearOnly = r.FieldByName("ModifyCurrentYearOnly");
      rows.push_back({r.FieldByName("EntityTableName")->AsString(), r.FieldByName("EntityFieldName")->AsString(),
                      !yearOnly->IsNull() && yearOnly->AsBoolean()});
    }
  }
  if (rows.empty()) return true;
  // Inside a transaction another routine holds, nothing may wait on the
  // user: the boxes are kept until it ends and there is no pause.
  const bool held = DM0() != nullptr && DM0()->KSDBDatabase1->InTransaction();
  if (DisplayAMessage && !held) {
    std::string text = "All records using the old value of: \r   \"" + aValueBeforeEdit + "\"\rwill be updated to: \r   \"" +
                       aValueAfterEdit + "\"";
    if (aFieldName == "Expense_Category")
      text += "\r\rNote: Fee and Order Line Item records will not be updated to preserve historical accuracy.";
    ShowInformationMessage(text);
  }
  TCursorGuard wait(TCursor::crSQLWait);
  if (Application != nullptr && !held) {
    Application->ProcessMessages();
    Application->Sleep(100);
  }
  std::unique_ptr<TDatabaseTransaction> transaction;
  try {
    transaction = std::make_unique<TDatabaseTransaction>();
    for (const TSupportRow& row : rows) {
      if (SameText(row.Table, aGenericTableName)) continue;
      if (!TableHasColumn(row.Table, row.Column, row.CurrentYearOnly)) {
        WriteErrorLog("FormMain.GlobalUpdateOfGenericValue: MetaDataSupport names no column " + row.Table + "." +
                      row.Column);
        continue;
      }
      std::string sql = "update " + Quoted(row.Table) + " set " + Quoted(row.Column) + " = :vAfter where " +
                        Quoted(row.Column) + " = :vBefore";
      if (row.CurrentYearOnly) sql += " and \"Club_Year\" = :vClub_Year";
      TRavirQuery update(sql);
      update.Str("vAfter", aValueAfterEdit).Str("vBefore", aValueBeforeEdit);
      if (row.CurrentYearOnly) update.Str("vClub_Year", aClubYear.empty() ? CurrentClubYear() : aClubYear);
      try {
        update.Exec();
      } catch (const ksdb::EKSDBEngineError& e) {
        // The engine undid the statement whole: the column keeps its
        // values and the others are renamed.
        if (e.ErrorCode() != kKeyViolation) throw;
      }
    }
    transaction->Commit();
  } catch (const std::exception& e) {
    const std::string message = e.what();
    if (transaction != nullptr && transaction->Active()) transaction->Rollback();
    WriteErrorLog("FormMain.GlobalUpdateOfGenericValue: " + message);
    if (Application != nullptr && !held) Application->HandleException(nullptr, e);
    ShowGuardedError(
        "The database encountered an error while running procedure GlobalUpdateOfGenericValue and the transaction "
        "was rolled back.\r\n" +
        message);
    return false;
  }
  return true;
}

// A fee or donation of Person_ID 0 or less is the household's own (or a
// deleted member's) and orphans no person; a household without persons
// that still has fees or payments keeps its ledger.
const std::vector<std::string>& TLookupRenames::OrphanChecks() {
  // The clean-up relies on the form of these texts: each begins with "select *", names one table
  // after "from", and has a lower-case "where". The order counts as well. Orphan fees go in check
  // 7, so check 9 finds the applications they leave behind in the same run; likewise books go in
  // check 2, before the checks of Section.
  static const std::vector<std::string> checks = {
      "select * from Award where Person_ID not in (select Person_ID from Person)",
      "select * from Book where Person_ID not in (select Person_ID from Person)",
      "select * from Communication where Household_ID not in (select Household_ID from Household)",
      "select * from Contact where Person_ID not in (select Person_ID from Person)",
      "select * from Donation where Person_ID > 0 and Person_ID not in (select Person_ID from Person)",
      "select * from Event where Person_ID not in (select Person_ID from Person)",
      "select * from Fee where Person_ID > 0 and Person_ID not in (select Person_ID from Person)",
      "select * from Fee_Payment where Payment_ID not in (select Payment_ID from Payment)",
      "select * from Fee_Payment where Fee_ID not in (select Fee_ID from Fee)",
      "select * from Gen_Event_Award where Event_Name not in (select Event_Name from Gen_Event)",
      "select * from Gen_Section where Book_ID not in (select Book_ID from Gen_Book)",
      "select * from Gen_Book_Club where Book_ID not in (select Book_ID from Gen_Book)",
      "select * from Gen_Book_Translation where Book_ID not in (select Book_ID from Gen_Book)",
      "select * from Gen_Section_Group_Award where Book_ID not in (select Book_ID from Gen_Book)",
      "select * from Household where Household_ID not in (select Household_ID from Person) and Household_ID not in "
      "(select Household_ID from Fee) and Household_ID not in (select Household_ID from Payment)",
      "select * from Inventory_Photo where Item_Number not in (select Item_Number from Inventory)",
      "select * from Item where Order_ID not in (select Order_ID from Order)",
      "select * from Leader_Service where Person_ID not in (select Person_ID from Person)",
      "select * from Leader_Training where Person_ID not in (select Person_ID from Person)",
      "select * from Payment where Household_ID not in (select Household_ID from Household)",
      "select * from Person where Person.Household_ID not in (select Household_ID from Household)",
      "select * from Person_Session where Person_ID not in (select Person_ID from Person)",
      "select * from Person_Session where Session_Date not in (select Session_Date from Club_Session)",
      "select * from Photo where Person_ID not in (select Person_ID from Person)",
      "select * from Role where Role.Person_ID not in (select Person_ID from Person)",
      "select * from Section where Book_ID not in (select Book.Book_ID from Book Left Outer Join Person on "
      "(Book.Person_ID = Person.Person_ID))",
      "select * from Section where Person_ID not in (select Person_ID from Book Left outer Join Person on "
      "(Book.Person_ID = Person.Person_ID))",
      "select * from User_Club_Access where Club_Name not in (select Club_Name from Gen_Club_Name)",
      "select * from Visitor where Person_ID not in (select Person_ID from Person) and Brought_By_ID not in "
      "(select Person_ID from Person)",
  };
  return checks;
}

// Needs DM1, and an object that is part of a full TMainWindowRoutines, because the balance updates
// are called there. The memo and the progress bar may each be null. An engine error reaches the
// caller, and the deletions of earlier checks stay done.
void TLookupRenames::RunOrphanRecordCleanup(TMemo* cxMemo1, TProgressBar* aProgressBar, const std::string&) {
  TMainWindowRoutines& main = RoutinesOf(*this);
  const std::vector<std::string>& checks = OrphanChecks();
  const auto line = [cxMemo1](const std::string& aText) {
    if (cxMemo1 == nullptr) return;
    // The lines are changed in a local copy, so they must be handed back to the memo to show.
    TStringList lines = cxMemo1->Lines();
    lines.Add(aText);
    cxMemo1->SetLines(lines);
  };
  if (aProgressBar != nullptr) aProgressBar->SetMax(static_cast<int>(checks.size()) - 1);
  line(" ");
  line("Checking for Orphan records... ");
  ksdb::TKSDBQuery& scratch = *DM1()->Query1;
  for (size_t i = 0; i < checks.size(); ++i) {
    const std::string& select = checks[i];
    // A check that found no rows leaves the query open, and so may an earlier user of Query1; it
    // is closed before its text changes.
    if (scratch.Active()) scratch.Close();
    scratch.SetSQL(select);
    scratch.Open();
    if (!scratch.IsEmpty()) {
      // Applications that go take their amounts off the balances of the
      // fee or payment that stays (checks 8 and 9).
      std::vector<int32_t> fees, payments;
      // The ids must be read now, while the rows still exist; after the delete nothing tells which
      // fees and payments they belonged to.
      if (select.rfind("select * from Fee_Payment ", 0) == 0) {
        fees = ColumnOf(scratch, "Fee_ID");
        payments = ColumnOf(scratch, "Payment_ID");
      }
      line(" > " + IntToStr(scratch.RecordCount()) + " Orphan records were found and deleted from " +
           TableOfCheck(select));
      scratch.FlushBuffers();
      scratch.Close();
      // Cuts off the eight characters of "select *", so "select * from Photo where ..." becomes
      // "Delete from Photo where ..." and removes by the same condition that found the rows.
      scratch.SetSQL("Delete" + select.substr(std::string("select *").size()));
      scratch.ExecSQL();
      // The fees of earlier checks went by SQL: the shared table forgets them.
      if (!fees.empty()) RefreshedShared(DM1()->tblFee);
      // The set makes one call for each id: a fee that lost three applications is recomputed once.
      for (int32_t fee : std::set<int32_t>(fees.begin(), fees.end())) main.UpdateTheBalanceDueOnFee(fee);
      for (int32_t payment : std::set<int32_t>(payments.begin(), payments.end()))
        main.UpdateTheUnappliedPaymentAmountOnPayment(payment);
    }
    if (aProgressBar != nullptr) aProgressBar->SetPosition(static_cast<int>(i) + 1);
    // Lets the window repaint the memo and the bar between two checks.
    if (Application != nullptr) Application->ProcessMessages();
  }
  line("Done.");
  if (aProgressBar != nullptr) aProgressBar->SetPosition(0);
  if (scratch.Active()) scratch.Close();
}

// Reads the keys from the first row on and depends on their rising order, so the index name is
// cleared first. Keys 1, 2, 3 and 200001 give 3, because the step of 199998 is over the limit. The
// walk starts from 0, so a table whose first key is 200001 gives 0, as an empty one does.
int32_t TLookupRenames::GetTheLastNormalAutoIncValue(const std::string& aTablename) {
  ksdb::TKSDBTable& table = *DM1()->Table1;
  if (table.Active()) table.Close();
  table.SetTableName(aTablename);
  table.SetIndexName("");
  table.Open();
  int32_t last = -1;
  // Tests the field count first, so that field 0 is not asked for when there is none; -1 then
  // stands.
  if (table.FieldCount() > 0 && table.Fields().Fields(0)->DataType() == ftAutoInc) {
    last = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      const int32_t key = table.Fields().Fields(0)->AsInteger();
      if (key - last > kSecondaryRangeGap) break;
      last = key;
    }
  }
  table.Close();
  return last;
}

int32_t TLookupRenames::GetRecordCountOfTable(const std::string& aTablename) {
  ksdb::TKSDBTable& table = *DM1()->Table1;
  if (table.Active()) table.Close();
  table.SetTableName(aTablename);
  table.SetIndexName("");
  // Table1 is shared, so a filter left on it by an earlier use is removed to count the whole
  // table.
  table.SetFilter("");
  table.SetFilteredValue(false);
  table.Open();
  const int32_t count = table.RecordCount();
  table.Close();
  return count;
}

}  // namespace ks
