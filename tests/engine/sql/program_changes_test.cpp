// The program's INSERT, UPDATE and DELETE statements on the populated
// fixture: each runs with its parameter values inside a transaction of the
// whole database and changes the rows its entry gives; the rollback after
// it leaves the fixture for the next one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/program_fixture.h"
#include "tests/support/sql_results.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::program;

bool ChangesData(const std::string& Sql) {
  for (const char* word : {"insert", "update", "delete"}) {
    if (KSDBCompareText(Sql.substr(0, 6), word) == 0) return true;
  }
  return false;
}

TEST(ProgramChanges, EachStatementChangesTheRowsItsEntryGives) {
  TempDir dir;
  auto session = std::make_unique<tables::TSession>(dir.path());
  CreateProgramTables(session->Db(), true);
  int32_t ran = 0, waiting = 0;
  for (const TProgramStatement& e : ReadProgramStatements()) {
    if (!ChangesData(e.Sql)) continue;
    SCOPED_TRACE("line " + std::to_string(e.Line) + ": " + e.Sql);
    TKSDBDatabaseManager* db = &session->Db();
    if (e.Memory) {
      std::string path;
      session->Session().DoGetPath("Memory", path);
      db = KSDBDatabaseManagerOf(session->Session().OpenDatabase("Memory", path));
    }
    TKSDBStatementManager* s = TKSDBStatementManager::Create(db);
    db->StartTransaction(false);
    try {
      s->PrepareStatement(e.Sql);
      const TParameterBlock params(e.Params);
      TKSDBCursor* result = nullptr;
      s->ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
      if (e.Rows >= 0) {
        EXPECT_EQ(s->RowsAffected(), e.Rows);
      }
      ++ran;
    } catch (const EKSDBEngineError& x) {
      if (sql::NotAvailableYet(x)) {
        ++waiting;
      } else {
        ADD_FAILURE() << x.what();
      }
    }
    EXPECT_TRUE(db->InTransaction());
    db->RollbackTransaction(false);
    s->Destroy();
  }
  EXPECT_GT(ran, 50);
  if (waiting > 0) GTEST_SKIP() << waiting << " statements wait for constructs not built yet; " << ran << " ran";
}

// The leader conversion moves a member's rows inside one transaction and
// goes on when the attendance cannot be moved: the failed move leaves its
// table as it was, the others are committed.
TEST(ProgramChanges, AMoveThatMeetsADuplicateKeyLeavesItsTableAndTheOthersAreCommitted) {
  TempDir dir;
  auto session = std::make_unique<tables::TSession>(dir.path());
  TKSDBDatabaseManager& db = session->Db();
  CreateProgramTables(db, true);
  const int32_t sessions = RunSql(db, "select Person_ID from Person_Session");
  db.StartTransaction(false);
  try {
    RunSql(db, "update Person_Session set Person_ID = 2 where Person_ID = 3");
    ADD_FAILURE() << "no duplicate key";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 9729);
  }
  EXPECT_TRUE(db.InTransaction());
  EXPECT_EQ(RunSql(db, "update Role set Person_ID = 2 where Person_ID = 3"), 1);
  db.CommitTransaction(false, true, false);
  EXPECT_EQ(RunSql(db, "select Person_ID from Person_Session where Person_ID = 3"), 1);
  EXPECT_EQ(RunSql(db, "select Person_ID from Person_Session"), sessions);
  EXPECT_EQ(RunSql(db, "select Person_ID from Role where Person_ID = 3"), 0);
}

// The catalogue merge frees the entrance booklets' items, written once with
// an IN sub-select over a join and once as UPDATE ... FROM ... INNER JOIN:
// both change the same rows.
TEST(ProgramChanges, TheEntranceBookletPricesAreClearedByBothForms) {
  const char* forms[] = {
      "update Inventory set Sell_Price = 0 where Item_Number in (select t.Item_Number from Gen_Book_Translation t,"
      " Gen_Book b where t.Book_ID = b.Book_ID and b.IsEntranceBooklet = True)",
      "update Inventory set Sell_Price = 0 from Inventory inner join Gen_Book_Translation t on t.Item_Number ="
      " Inventory.Item_Number inner join Gen_Book b on b.Book_ID = t.Book_ID where b.IsEntranceBooklet = True",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    TempDir dir;
    auto session = std::make_unique<tables::TSession>(dir.path());
    TKSDBDatabaseManager& db = session->Db();
    CreateProgramTables(db, true);
    // Book 10 is the fixture's entrance booklet (items A10 and F10); A350
    // belongs to a book that is none.
    RunSql(db, "update Inventory set Item_Number = 'A10' where Item_Number = 'B300'");
    RunSql(db, "update Inventory set Item_Number = 'F10' where Item_Number = 'C400'");
    RunSql(db, "update Inventory set Item_Number = 'A350' where Item_Number = 'A200'");
    EXPECT_EQ(RunSql(db, form), 2);
    EXPECT_EQ(RunSql(db, "select Item_Number from Inventory where Sell_Price = 0"), 2);
    EXPECT_EQ(RunSql(db, "select Item_Number from Inventory where Sell_Price = 0 and Item_Number in ('A10', 'F10')"), 2);
    EXPECT_EQ(RunSql(db, "select Item_Number from Inventory where Sell_Price > 0"), 2);
  }
}

}  // namespace
}  // namespace kstest
