/*
 * Builds a database by running an SQL file through the local engine. It reads the whole file,
 * readies the engine and its managers, opens the folder in a session of its own and runs the split
 * statements in order, each with its own statement manager. The first failure ends the run and
 * hands its text back.
 */
#include "tests/support/remote/server_script.h"

#include <fstream>
#include <sstream>

#include "engine/sql/ksdbexpr/services.h"
#include "engine/sql/ksdbsql/script.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdben.h"

namespace kstest::remote {

bool RunDatabaseScript(const std::string& name, const std::string& folder, const std::string& path,
                       std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  ksdb::TKSDBEngineManager* engine = ksdb::KSDBGetEngineManager();
  if (!engine->Initialized()) engine->Initialize("ksdb.lck");
  ksdb::KSDBInstallDatabaseManager();
  ksdb::KSDBInstallExpressionServices();
  ksdb::TKSDBSessionManager* session = engine->StartSession();
  bool done = true;
  try {
    ksdb::TKSDBDatabaseManager* db = ksdb::KSDBDatabaseManagerOf(session->OpenDatabase(name, folder));
    if (db == nullptr) throw std::runtime_error("no database manager for " + name);
    for (const ksdb::TKSDBScriptStatement& st : ksdb::KSDBSplitScript(text.str())) {
      ksdb::TKSDBStatementManager* s = ksdb::TKSDBStatementManager::Create(db);
      try {
        s->PrepareStatement(st.Text, st.Line, st.Column);
        ksdb::TKSDBCursor* result = nullptr;
        s->ExecuteStatement(result);
      } catch (...) {
        // The rethrow skips the Destroy below, so the failed statement is released here.
        s->Destroy();
        throw;
      }
      s->Destroy();
    }
  } catch (const std::exception& e) {
    error = e.what();
    done = false;
  }
  // Reached after success and after a caught failure alike.
  engine->CloseSession(session);
  return done;
}

}  // namespace kstest::remote
