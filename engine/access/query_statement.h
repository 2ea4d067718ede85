// The query component's hold on a prepared statement of the SQL layer.
//
// The SQL layer's statement model and the dataset headers name some things
// alike, so the query reaches its statement only through this class, whose
// unit alone includes the statement's header.  The object owns the
// statement: destroying it takes the statement out of its database.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/ksdben/database_manager.h"

namespace ksdb {

class TKSDBCursor;
class TKSDBStatementManager;
struct TKSDBFieldDefinition;
struct TKSDBParameterBlock;

class TKSDBQueryStatement {
 public:
  // A new statement on Database, prepared from Text (positions in messages
  // count from Line and Column); raises what preparing raises, leaving
  // nothing behind.
  TKSDBQueryStatement(TKSDBDatabaseManager* Database, const std::string& Text, int32_t Line, int32_t Column,
                      bool WantLiveResult, int32_t MaxRows);
  ~TKSDBQueryStatement();
  TKSDBQueryStatement(const TKSDBQueryStatement&) = delete;
  TKSDBQueryStatement& operator=(const TKSDBQueryStatement&) = delete;

  TKSDBStatementManager* Handle() const { return FStatement; }
  // The statement's event hooks.
  TKSDBStatementClient& Events() const;
  void SetMaxNumOfRows(int32_t Value);
  void Execute(TKSDBCursor*& ResultSet, uint16_t ParamCount, const TKSDBFieldDefinition* const* ParamDefinitions,
               const TKSDBParameterBlock* Parameters, bool GenPlan, std::string* PlanText, bool SendProgress,
               bool SendDataLost, bool SendLog);
  void SaveResultToTable(const std::string& NewDatabaseName, const std::string& NewTableName, bool SendProgress);
  uint8_t StatementType() const;
  bool IsLiveResult() const;
  // The result's cursor a local SELECT holds once prepared (empty until it
  // runs); none for other statements and remote ones.
  TKSDBCursor* PreparedResult() const;
  std::string TableName() const;
  int32_t LocaleID() const;
  int32_t RowsAffected() const;
  double ExecutionTime() const;

 private:
  TKSDBStatementManager* FStatement = nullptr;
};

}  // namespace ksdb
