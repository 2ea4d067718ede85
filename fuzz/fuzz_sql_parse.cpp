// SQL text from outside (the SQL workbench, content updates): parse each
// input with a prepared statement of the in-memory database, and prepare it
// when it names only plain table names (a name with a path would open a
// folder).  Preparing may read the table it names; the database holds one
// small table for that.
#include <cstddef>
#include <cstdint>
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
    create->PrepareStatement("CREATE TABLE t (a INTEGER, b VARCHAR(10), n MEMO, PRIMARY KEY (a))");
    TKSDBCursor* result = nullptr;
    create->ExecuteStatement(result);
    create->Destroy();
    return memory;
  }();
  return db;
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
    } else {
      statement->ParseStatement(text);
    }
  } catch (const std::exception&) {
  }
  statement->Destroy();
  return 0;
}
