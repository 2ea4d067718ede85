// Statements and the session that holds their databases: a statement left
// prepared on a table of another folder when its session closes, folders
// told apart by letter case, and the session's event handlers reaching the
// cursors and statements of every database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/sql/ksdbexpr/services.h"
#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdben/cursor.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

class StatementSession : public ::testing::Test {
 protected:
  void SetUp() override {
    KSDBInstallExpressionServices();
    tables::StartEngine();
    session = KSDBGetEngineManager()->StartSession();
    db = KSDBDatabaseManagerOf(session->OpenDatabase("Ravir", dir.path()));
  }
  void TearDown() override {
    if (session != nullptr) KSDBGetEngineManager()->CloseSession(session);
  }
  void Run(TKSDBDatabaseManager& Db, const std::string& Sql) {
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&Db);
    s->PrepareStatement(Sql);
    TKSDBCursor* result = nullptr;
    s->ExecuteStatement(result);
    s->Destroy();
  }
  std::string Folder(const std::string& Name) {
    std::string path = dir.File(Name);
    std::filesystem::create_directory(path);
    return path;
  }

  TempDir dir;
  TKSDBSessionManager* session = nullptr;
  TKSDBDatabaseManager* db = nullptr;
};

TEST_F(StatementSession, AStatementLeftPreparedOnAnotherFolderIsFreedWithTheSession) {
  const std::string other = Folder("other");
  Run(*db, "CREATE TABLE \"" + other + "/club\" (a INTEGER)");
  ASSERT_EQ(session->Databases().size(), 1u);  // the run closed the other folder again
  TKSDBStatementManager* left = TKSDBStatementManager::Create(db);
  left->PrepareStatement("EMPTY TABLE \"" + other + "/club\"");
  TKSDBStatementManager* own = TKSDBStatementManager::Create(db);
  own->PrepareStatement("EMPTY TABLE \"" + other + "/club\"");
  EXPECT_EQ(session->Databases().size(), 2u);
  // Closing the session resets the first database, whose statements close
  // the second one while the session walks its databases.
  KSDBGetEngineManager()->CloseSession(session);
  session = nullptr;
}

TEST_F(StatementSession, FoldersDifferingInLetterCaseAreTwoDatabases) {
  const std::string upper = Folder("Data"), lower = Folder("data");
  EXPECT_NE(session->OpenDatabase("Ravir", upper), session->OpenDatabase("Ravir", lower));
  Run(*db, "CREATE TABLE \"" + upper + "/t\" (a INTEGER)");
  Run(*db, "CREATE TABLE \"" + lower + "/t\" (b VARCHAR(4), c INTEGER)");
  TKSDBDatabaseManager* u = KSDBDatabaseManagerOf(session->OpenDatabase("Ravir", upper));
  TKSDBCursor* c = TKSDBCursor::Create(u);
  c->SetTableName("t");
  c->OpenCursor();
  EXPECT_EQ(c->FieldCount(), 1);
  c->Destroy();
  // "\Memory\x" names table x of the in-memory database.
  Run(*db, "CREATE TABLE \"\\Memory\\scratch\" (a INTEGER)");
  TKSDBDatabaseManager* memory = KSDBDatabaseManagerOf(session->OpenDatabase("Memory", ""));
  EXPECT_TRUE(memory->TableExists("scratch", false, false));
  EXPECT_FALSE(db->TableExists("scratch", false, false));
}

TEST_F(StatementSession, DatabaseEventHandlersReachEveryCursorAndStatement) {
  TKSDBDatabaseManager* second = KSDBDatabaseManagerOf(session->OpenDatabase("Second", Folder("second")));
  Run(*second, "CREATE TABLE t (a INTEGER)");
  TKSDBCursor* cursor = TKSDBCursor::Create(db);
  TKSDBStatementManager* verify = TKSDBStatementManager::Create(second);
  std::vector<std::string> lines;
  int progress = 0;
  TKSDBDatabaseEventHandlers handlers;
  handlers.LogHandler = [&](const std::string& line) { lines.push_back(line); };
  handlers.ProgressHandler = [&](uint16_t) { ++progress; };
  session->SetDatabaseEventHandlers(handlers);
  EXPECT_TRUE(static_cast<bool>(cursor->OnLog));
  EXPECT_TRUE(static_cast<bool>(cursor->OnProgress));
  EXPECT_FALSE(static_cast<bool>(cursor->OnDataLost));
  verify->PrepareStatement("VERIFY TABLE t");
  TKSDBCursor* result = nullptr;
  verify->ExecuteStatement(result);
  EXPECT_EQ(lines.size(), 2u);
  cursor->Destroy();
  verify->Destroy();
}

}  // namespace
}  // namespace kstest::sql
