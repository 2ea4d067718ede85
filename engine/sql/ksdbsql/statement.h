// The prepared statement: one SQL statement of a database.
//
// A TKSDBStatementManager is created on a database, which owns it from then
// on (it sits in the database's statement registry and is reset with it).
// PrepareStatement parses the text into a fresh query manager and prepares
// it; ExecuteStatement runs it any number of times with parameter values,
// and fills the execution time, the affected rows and, on request, the plan.
// A failed prepare leaves a query manager that is only freed.
//
// The statement owns its query manager, the expression parser that holds
// the text and the type checker.  Reset frees all three; the database calls
// it when it is reset, so a statement left prepared gives up the databases
// its tables opened before its database goes.
//
// Remote sessions: the statement holds the server's statement ID and sends
// each operation as one request (statement_remote.cpp); a SELECT's result
// is a cursor on a local stand-in database, opened from the prepare reply.
// Only the parse alone (ParseStatement) has no remote form (11280).
//
// Used by one thread at a time; no locks of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/ksdbexpr/parser.h"
#include "engine/sql/ksdbexpr/typecheck.h"
#include "engine/sql/ksdbsql/model.h"
#include "engine/sql/ksdbsql/parameter_block.h"
#include "engine/storage/ksdben/database_manager.h"

namespace ksdb {

class TKSDBCursor;

class TKSDBStatementManager : public TKSDBStatementClient, private TKSDBExprParserOwner {
 public:
  // A new statement registered with (and owned by) Owner.
  static TKSDBStatementManager* Create(TKSDBDatabaseManager* Owner);
  // Takes the statement out of its database's registry and frees it.
  void Destroy();
  ~TKSDBStatementManager() override;

  // Frees the query manager, parser, type checker, plan and parameters.
  void Reset() override;

  // Parses and prepares SQLText; positions in messages count from the
  // given line and column.
  void PrepareStatement(const std::string& SQLText, int32_t SQLLineOffset = 1, int32_t SQLColumnOffset = 1);
  // The parse alone: the statement model is filled, no table is looked at.
  // The statement cannot be executed until it is prepared.
  void ParseStatement(const std::string& SQLText, int32_t SQLLineOffset = 1, int32_t SQLColumnOffset = 1);
  // Runs the prepared statement.  ParamDefinitions[i] describes parameter
  // i's value in Parameters.
  void ExecuteStatement(TKSDBCursor*& ResultSet, uint16_t ParamCount = 0,
                        const TKSDBFieldDefinition* const* ParamDefinitions = nullptr,
                        const TKSDBParameterBlock* Parameters = nullptr, bool GenPlan = false,
                        std::string* PlanText = nullptr, bool SendProgress = false, bool SendDataLost = false,
                        bool SendLog = false);
  // Gives the parameter nodes their types and values; a parameter whose
  // definition or BLOB reaches outside the block raises 11950 before any
  // node changes.
  void SetStatementParameters(uint16_t ParamCount, const TKSDBFieldDefinition* const* ParamDefinitions,
                              const TKSDBParameterBlock& Parameters);
  // The statement's result copied into a table (with its indexes).
  void SaveResultToTable(const std::string& NewDatabaseName, const std::string& NewTableName,
                         bool SendProgress = false);
  // The locale of a SELECT's result cursor; 0 for other statements.
  int32_t LocaleID() const;
  [[noreturn]] void ExecuteError(const std::string& ErrorMessage) const;

  // --- Properties.
  TKSDBExpressionParser* ExpressionParser() const { return FExpressionParser.get(); }
  TKSDBExpressionVerifier* ExpressionVerifier() const { return FExpressionVerifier.get(); }
  int32_t ParametersCount() const { return FParametersCount; }
  const std::vector<TKSDBExprToken*>& ConstantParameters() const { return FConstantParameters; }
  TKSDBSessionManager* SessionManager() const;
  TKSDBDatabaseManager* DatabaseManager() const { return FDatabaseManager; }
  std::string ProperDatabaseName() const;
  TKSDBQueryManager* QueryManager() const { return FQueryManager.get(); }
  TKSDBCursor* ResultCursor() const;
  uint8_t StatementType() const { return FStatementType; }
  double ExecutionTime() const { return FExecutionTime; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool Value) { FWantLiveResult = Value; }
  int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  void SetMaxNumOfRows(int32_t Value);
  bool IsLiveResult() const { return FIsLiveResult; }
  bool InPlaceResult() const { return FInplaceResult; }
  bool SelectAllColumns() const { return FSelectAllColumns; }
  const std::string& TableName() const { return FTableName; }
  int32_t RowsAffected() const { return FRowsAffected; }
  bool IsRemote() const;
  uint16_t ProgressPercent() const;
  bool GeneratePlan() const { return FGeneratePlan; }
  uint32_t RemoteID() const override { return FRemoteID; }
  const std::vector<std::string>& Plan() const { return FPlan; }

  // --- Raising the events (each does nothing while unassigned).
  void DoAbortProgress(uint16_t PercentDone, bool& Abort);
  void DoProgress(uint16_t PercentDone);
  void DoSteppedProgress(const std::string& Step, uint16_t PercentDone);
  void DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue, bool& StopAsking);
  void DoLog(const std::string& Text);
  // Whether the caller of the running execution asked for these events.
  bool SendProgress() const { return FSendProgress; }
  bool SendDataLost() const { return FSendDataLost; }
  bool SendLog() const { return FSendLog; }

  // Appends one plan line (execute.cpp wraps them).
  std::vector<std::string>& PlanLines() { return FPlan; }

 private:
  explicit TKSDBStatementManager(TKSDBDatabaseManager* Owner);

  // TKSDBExprParserOwner
  void AddConstantParameter(TKSDBExprToken* token) override;
  void* CreateSubQuery(void* parentContext) override;
  void ParseSubQuery(void* subQuery, void* parentContext, std::string& statementText) override;

  // --- Remote sessions (statement_remote.cpp).
  void RemoteRequest(uint16_t Code, const std::function<void(TKSDBSessionManager&)>& PackItems,
                     const std::function<void(TKSDBSessionManager&)>& ReadItems, const uint32_t* FirstItem = nullptr);
  // False for a callback type a statement does not serve.
  bool ServeRemoteCallback(TKSDBSessionManager& Session, uint16_t Type);
  void RemoteCreate();
  // Request 820, its failure swallowed; frees the nodes and the result.
  void RemoteReset();
  void RemotePrepare(const std::string& SQLText, int32_t SQLLineOffset, int32_t SQLColumnOffset);
  void RemoteExecute(TKSDBCursor*& ResultSet, uint16_t ParamCount, const TKSDBFieldDefinition* const* ParamDefinitions,
                     const TKSDBParameterBlock* Parameters, bool GenPlan, std::string* PlanText, bool SendProgress,
                     bool SendDataLost, bool SendLog);
  void RemoteSaveResult(const std::string& NewDatabaseName, const std::string& NewTableName, bool SendProgress);
  // A SELECT's result from the prepare reply being read.
  void OpenRemoteResult(TKSDBSessionManager& Session);
  void CloseRemoteResult();
  // The server's parameter nodes, last to first.
  void FreeRemoteParameterNodes();

  TKSDBDatabaseManager* FDatabaseManager;
  uint32_t FRemoteID = 0;
  // Nodes the server sent, owned here (FConstantParameters names them too).
  std::vector<TKSDBExprToken*> FRemoteParameterNodes;
  std::string FRemoteResultDatabaseManagerName;
  TKSDBDatabaseManager* FRemoteResultDatabaseManager = nullptr;
  TKSDBCursor* FRemoteResultCursor = nullptr;
  std::unique_ptr<TKSDBExpressionParser> FExpressionParser;
  std::unique_ptr<TKSDBExpressionVerifier> FExpressionVerifier;
  std::unique_ptr<TKSDBQueryManager> FQueryManager;
  int32_t FParametersCount = 0;
  std::vector<TKSDBExprToken*> FConstantParameters;  // nodes of the parse trees
  uint8_t FStatementType = 0;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FMaxNumOfRows = -1;
  bool FIsLiveResult = false, FInplaceResult = false, FSelectAllColumns = false;
  std::string FTableName;
  int32_t FRowsAffected = 0;
  bool FGeneratePlan = false;
  std::vector<std::string> FPlan;
  std::string FSQLText;
  bool FPrepared = false;
  bool FSendProgress = false, FSendDataLost = false, FSendLog = false;
};

}  // namespace ksdb
