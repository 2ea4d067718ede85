// The program's own statements against the program's tables: the data file
// is well formed, every statement of one table prepares, and the checked
// runs return their row counts on the populated fixture.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/program_fixture.h"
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
  // Whether the engine prepares statements of the kind that starts with
  // Sql's first word yet; until then the cases that need them are skipped.
  bool Available(const std::string& sql) {
    static const std::map<std::string, std::string> probes = {
        {"SELECT", "SELECT Update_ID FROM Update_History"},
        {"UPDATE", "UPDATE Update_History SET Update_ID = 1"},
        {"DELETE", "DELETE FROM Update_History"},
        {"INSERT", "INSERT INTO Update_History (Update_ID) VALUES (1)"}};
    std::string word;
    for (char c : sql) {
      if (c == ' ' && !word.empty()) break;
      if (c != '(' && c != ' ') word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    auto probe = probes.find(word);
    if (probe == probes.end()) return true;
    auto known = available.find(word);
    if (known != available.end()) return known->second;
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&session->Db());
    bool ok = true;
    try {
      s->PrepareStatement(probe->second);
    } catch (const EKSDBEngineError& e) {
      ok = std::string(e.what()).find("not available yet") == std::string::npos;
    }
    s->Destroy();
    return available[word] = ok;
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  std::vector<TProgramStatement> entries;
  std::vector<TKSDBStatementManager*> statements;
  std::map<std::string, bool> available;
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

TEST_F(ProgramStatementsTest, EveryStatementOfOneTablePrepares) {
  CreateProgramTables(session->Db(), false);
  size_t prepared = 0, waiting = 0;
  for (const TProgramStatement& e : entries) {
    if (e.Shape != "single" && e.Shape != "other") continue;
    if (!Available(e.Sql)) {
      ++waiting;
      continue;
    }
    SCOPED_TRACE("line " + std::to_string(e.Line) + ": " + e.Sql);
    try {
      Prepare(e);
      ++prepared;
    } catch (const EKSDBEngineError& x) {
      ADD_FAILURE() << x.what();
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " statements wait for their statement kind; " << prepared << " prepared";
}

TEST_F(ProgramStatementsTest, EachCheckedRunReturnsItsRows) {
  CreateProgramTables(session->Db(), true);
  if (!Available("SELECT")) GTEST_SKIP() << "SELECT is not prepared yet";
  for (const TProgramStatement& e : entries) {
    if (e.Run.empty()) continue;
    SCOPED_TRACE(e.Run + " (line " + std::to_string(e.Line) + "): " + e.Sql);
    try {
      TKSDBStatementManager& s = Prepare(e);
      const TParameterBlock params(e.Params);
      TKSDBCursor* result = nullptr;
      s.ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
      EXPECT_EQ(result != nullptr ? result->RecordCount() : s.RowsAffected(), e.Rows);
    } catch (const EKSDBEngineError& x) {
      ADD_FAILURE() << x.what();
    }
  }
}

}  // namespace
}  // namespace kstest
