// SQL text from outside (the SQL workbench, content updates): parse each
// input with a prepared statement of the in-memory database, and prepare it
// when it names only plain table names (a name with a path would open a
// folder).  Preparing may read the table it names; the database holds one
// small table for that.
//
// With KS_FUZZ_SQL_EXECUTE set in the environment, each SELECT (without
// INTO), INSERT, UPDATE and DELETE that prepares is also executed, inside a
// transaction of the database that is then rolled back, so that every input
// meets the same rows.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/sql/ksdbexpr/services.h"
#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdben.h"

using namespace ksdb;

namespace {

TKSDBDatabaseManager* Database() {
  static TKSDBDatabaseManager* db = [] {
    TKSDBEngineManager* engine = KSDBGetEngineManager();
    if (!engine->Initialized()) engine->Initialize("ksdb.lck");
    KSDBInstallDatabaseManager();
    KSDBInstallExpressionServices();
    TKSDBSessionManager* session = engine->StartSession();
    TKSDBDatabaseManager* memory = KSDBDatabaseManagerOf(session->OpenDatabase("Memory", ""));
    TKSDBStatementManager* create = TKSDBStatementManager::Create(memory);
    TKSDBCursor* result = nullptr;
    for (const char* sql : {"CREATE TABLE t (a INTEGER, b VARCHAR(10), n MEMO, PRIMARY KEY (a))",
                            "INSERT INTO t VALUES (1, 'one', 'first')", "INSERT INTO t VALUES (2, 'two', NULL)",
                            "INSERT INTO t (a, b) VALUES (3, 'three')"}) {
      create->PrepareStatement(sql);
      create->ExecuteStatement(result);
    }
    create->Destroy();
    return memory;
  }();
  return db;
}

bool Executing() {
  static const bool executing = std::getenv("KS_FUZZ_SQL_EXECUTE") != nullptr;
  return executing;
}

// Whether a prepared statement only reads or changes rows of tables that
// exist (no result table, no table or transaction statement).
bool ChangesRowsOnly(TKSDBStatementManager& Statement, const std::string& Text) {
  const uint8_t kind = Statement.StatementType();
  if (kind < skSelect || kind > skDelete) return false;
  if (kind != skSelect) return true;
  std::string upper = Text;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("INTO") == std::string::npos;
}

void ExecuteInRollback(TKSDBDatabaseManager& Db, TKSDBStatementManager& Statement) {
  Db.StartTransaction(false);
  try {
    TKSDBCursor* result = nullptr;
    Statement.ExecuteStatement(result);
  } catch (const std::exception&) {
  }
  if (Db.InTransaction()) Db.RollbackTransaction(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  TKSDBDatabaseManager* db = Database();
  TKSDBStatementManager* statement = TKSDBStatementManager::Create(db);
  // Preparing does no more than parse when the text could reach a folder:
  // the parse alone is run through a statement whose target is refused.
  bool plainNames = text.find_first_of("/\\:") == std::string::npos;
  try {
    if (plainNames) {
      statement->PrepareStatement(text);
      if (Executing() && ChangesRowsOnly(*statement, text)) ExecuteInRollback(*db, *statement);
    } else {
      statement->ParseStatement(text);
    }
  } catch (const std::exception&) {
  }
  statement->Destroy();
  return 0;
}
