// The query component's hold on a prepared statement.
#include "engine/access/query_statement.h"

#include "engine/sql/ksdbsql/statement.h"

namespace ksdb {

// Wraps one statement of the SQL layer from creation to destruction. The constructor creates and
// prepares it, so an object that exists always holds a prepared statement, and the destructor
// destroys it. Execute and the result queries afterwards forward to that statement; PreparedResult
// alone adds conditions of its own.
TKSDBQueryStatement::TKSDBQueryStatement(TKSDBDatabaseManager* Database, const std::string& Text, int32_t Line,
                                         int32_t Column, bool WantLiveResult, int32_t MaxRows) {
  FStatement = TKSDBStatementManager::Create(Database);
  try {
    // The live-result wish and the row limit are set before preparing, so they are in place when
    // the text is prepared.
    FStatement->SetWantLiveResult(WantLiveResult);
    FStatement->SetMaxNumOfRows(MaxRows);
    FStatement->PrepareStatement(Text, Line, Column);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the statement has to
    // be destroyed here.
    FStatement->Destroy();
    throw;
  }
}

TKSDBQueryStatement::~TKSDBQueryStatement() { FStatement->Destroy(); }

TKSDBStatementClient& TKSDBQueryStatement::Events() const { return *FStatement; }
void TKSDBQueryStatement::SetMaxNumOfRows(int32_t Value) { FStatement->SetMaxNumOfRows(Value); }

void TKSDBQueryStatement::Execute(TKSDBCursor*& ResultSet, uint16_t ParamCount,
                                  const TKSDBFieldDefinition* const* ParamDefinitions,
                                  const TKSDBParameterBlock* Parameters, bool GenPlan, std::string* PlanText,
                                  bool SendProgress, bool SendDataLost, bool SendLog) {
  FStatement->ExecuteStatement(ResultSet, ParamCount, ParamDefinitions, Parameters, GenPlan, PlanText, SendProgress,
                               SendDataLost, SendLog);
}

void TKSDBQueryStatement::SaveResultToTable(const std::string& NewDatabaseName, const std::string& NewTableName,
                                            bool SendProgress) {
  FStatement->SaveResultToTable(NewDatabaseName, NewTableName, SendProgress);
}

uint8_t TKSDBQueryStatement::StatementType() const { return FStatement->StatementType(); }
TKSDBCursor* TKSDBQueryStatement::PreparedResult() const {
  // These tests come first, so the cursor is asked for only on a local SELECT.
  if (FStatement->IsRemote() || FStatement->StatementType() != skSelect) return nullptr;
  TKSDBCursor* cursor = FStatement->ResultCursor();
  // A cursor that exists but is closed is reported as none, so callers need only test for null.
  return cursor != nullptr && cursor->IsOpen() ? cursor : nullptr;
}

bool TKSDBQueryStatement::IsLiveResult() const { return FStatement->IsLiveResult(); }
std::string TKSDBQueryStatement::TableName() const { return FStatement->TableName(); }
int32_t TKSDBQueryStatement::LocaleID() const { return FStatement->LocaleID(); }
int32_t TKSDBQueryStatement::RowsAffected() const { return FStatement->RowsAffected(); }
double TKSDBQueryStatement::ExecutionTime() const { return FStatement->ExecutionTime(); }

}  // namespace ksdb
