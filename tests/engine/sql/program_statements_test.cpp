// The program's own statements against the program's tables: the data file
// is well formed, every statement of one table prepares, and the checked
// runs return their row counts on the populated fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/program_fixture.h"
#include "tests/support/sql_results.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::program;

// The "?" marks outside quoted literals and names.
size_t Marks(const std::string& sql) {
  size_t n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      ++n;
    }
  }
  return n;
}

class ProgramStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<tables::TSession>(dir.path());
    entries = ReadProgramStatements();
  }
  void TearDown() override {
    for (TKSDBStatementManager* s : statements) s->Destroy();
    session.reset();
  }

  TKSDBDatabaseManager& DatabaseOf(const TProgramStatement& e) {
    if (!e.Memory) return session->Db();
    std::string path;
    session->Session().DoGetPath("Memory", path);
    return *KSDBDatabaseManagerOf(session->Session().OpenDatabase("Memory", path));
  }
  TKSDBStatementManager& Prepare(const TProgramStatement& e) {
    statements.push_back(TKSDBStatementManager::Create(&DatabaseOf(e)));
    statements.back()->PrepareStatement(e.Sql);
    return *statements.back();
  }
  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  std::vector<TProgramStatement> entries;
  std::vector<TKSDBStatementManager*> statements;
};

TEST_F(ProgramStatementsTest, TheDataFileIsWellFormed) {
  ASSERT_GT(entries.size(), 300u);
  size_t runs = 0;
  for (const TProgramStatement& e : entries) {
    SCOPED_TRACE("line " + std::to_string(e.Line) + ": " + e.Sql);
    EXPECT_EQ(Marks(e.Sql), e.Params.size());
    EXPECT_TRUE(e.Shape == "single" || e.Shape == "joined" || e.Shape == "subselect" || e.Shape == "setop" ||
                e.Shape == "other");
    EXPECT_EQ(e.Sql.find(':'), e.Sql.find("\\Memory\\") == std::string::npos ? std::string::npos : e.Sql.find(':'))
        << "a named marker is left";
    if (!e.Run.empty()) {
      ++runs;
      EXPECT_EQ(e.Shape, "single");
      EXPECT_GT(e.Rows, 0) << "every checked run returns rows";
    }
  }
  EXPECT_GE(runs, 45u);
}

TEST_F(ProgramStatementsTest, ThePopulatedFixtureHoldsEveryRowOfItsFiles) {
  CreateProgramTables(session->Db(), true);
  size_t tables = 0;
  for (const auto& file : std::filesystem::directory_iterator(DataDir() + "/fixture")) {
    if (file.path().extension() != ".csv") continue;
    const std::string name = file.path().stem().string();
    std::ifstream in(file.path());
    int32_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    TProgramStatement e;
    e.Memory = name.rfind("memTable", 0) == 0;
    TKSDBCursor* c = TKSDBCursor::Create(&DatabaseOf(e));
    c->SetTableName(name);
    c->OpenCursor();
    EXPECT_EQ(c->RecordCount(), lines - 1) << name;
    c->Destroy();
    ++tables;
  }
  EXPECT_GT(tables, 40u);
}

TEST_F(ProgramStatementsTest, EveryStatementPrepares) {
  CreateProgramTables(session->Db(), false);
  size_t prepared = 0, waiting = 0;
  // Of what SELECT does not do right yet, only a refused NULL shows here.
  std::vector<std::string> gaps = sql::SelectGaps(session->Db());
  std::erase_if(gaps, [](const std::string& gap) { return gap != "NULL"; });
  for (const TProgramStatement& e : entries) {
    SCOPED_TRACE("line " + std::to_string(e.Line) + ": " + e.Sql);
    if (e.Shape == "single" && sql::NeedsGap(e.Sql, gaps)) {
      ++waiting;
      continue;
    }
    // Freed at once, prepared or not: a statement keeps the tables it
    // opened, which an ALTER TABLE or an INTO of a later entry must not find.
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&DatabaseOf(e));
    try {
      s->PrepareStatement(e.Sql);
      ++prepared;
    } catch (const EKSDBEngineError& x) {
      if (sql::NotAvailableYet(x)) {
        ++waiting;
      } else {
        ADD_FAILURE() << x.what();
      }
    }
    s->Destroy();
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " statements wait for constructs not built yet; " << prepared << " prepared";
}

TEST_F(ProgramStatementsTest, EachCheckedRunReturnsItsRows) {
  CreateProgramTables(session->Db(), true);
  int waiting = 0;
  const std::vector<std::string> gaps = sql::SelectGaps(session->Db());
  for (const TProgramStatement& e : entries) {
    if (e.Run.empty()) continue;
    SCOPED_TRACE(e.Run + " (line " + std::to_string(e.Line) + "): " + e.Sql);
    if (sql::NeedsGap(e.Sql, gaps)) {
      ++waiting;
      continue;
    }
    try {
      TKSDBStatementManager& s = Prepare(e);
      const TParameterBlock params(e.Params);
      TKSDBCursor* result = nullptr;
      s.ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
      EXPECT_EQ(result != nullptr ? result->RecordCount() : s.RowsAffected(), e.Rows);
    } catch (const EKSDBEngineError& x) {
      if (sql::NotAvailableYet(x)) {
        ++waiting;
      } else {
        ADD_FAILURE() << x.what();
      }
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " runs wait for constructs not built yet";
}

}  // namespace
}  // namespace kstest
