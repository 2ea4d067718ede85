/*
 * Takes one SQL text through parse, prepare and execute, handing the real work to a query manager
 * and keeping the results callers ask for afterwards. PrepareStatement calls ParseStatement, which
 * builds a new parser, verifier and query manager; during the parse the parser calls back into
 * this class to collect parameter nodes and build subqueries. ExecuteStatement needs FPrepared,
 * which is set only at the end of a successful prepare. It copies parameter values into the
 * collected nodes before the query runs. In a remote session the main operations branch to their
 * Remote counterparts before any local state is touched.
 */
#include "engine/sql/ksdbsql/statement.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbexpr/prepare.h"
#include "engine/sql/ksdbexpr/raise.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdbcn/types.h"

namespace ksdb {

// RemoteCreate runs before registration, so if it throws, the unique_ptr frees the statement and
// the database never lists it. The raw pointer is taken first because the move empties the
// unique_ptr.
TKSDBStatementManager* TKSDBStatementManager::Create(TKSDBDatabaseManager* Owner) {
  std::unique_ptr<TKSDBStatementManager> statement(new TKSDBStatementManager(Owner));
  TKSDBStatementManager* result = statement.get();
  if (Owner->IsRemote()) result->RemoteCreate();
  Owner->AddStatementManager(std::move(statement));
  return result;
}

TKSDBStatementManager::TKSDBStatementManager(TKSDBDatabaseManager* Owner) : FDatabaseManager(Owner) {}

// When the statement is registered, the registry hands ownership back in self, and the object dies
// as self leaves scope. Either way the caller's pointer is dangling afterwards.
void TKSDBStatementManager::Destroy() {
  std::unique_ptr<TKSDBDatabaseClient> self = FDatabaseManager->RemoveStatementManager(this);
  if (self == nullptr) delete this;  // not registered: ours alone
}

// Reset asks the database manager for its session, so the database manager must still be alive
// here. Running it in the body also fixes the order in which the parts are freed.
TKSDBStatementManager::~TKSDBStatementManager() { Reset(); }

void TKSDBStatementManager::Reset() {
  if (IsRemote()) {
    RemoteReset();
    return;
  }
  // The query manager first: its trees hold the parameter nodes, and it
  // closes the databases its target resolution opened.
  FQueryManager.reset();
  // The statement type, table name and result flags survive a Reset; ParseStatement clears them
  // itself.
  FExpressionVerifier.reset();
  FExpressionParser.reset();
  FPlan.clear();
  // These are plain pointers to nodes that went with the query manager, so they must not outlive
  // it.
  FConstantParameters.clear();
  FParametersCount = 0;
  FPrepared = false;
}

TKSDBSessionManager* TKSDBStatementManager::SessionManager() const { return FDatabaseManager->SessionManager(); }

std::string TKSDBStatementManager::ProperDatabaseName() const { return FDatabaseManager->ProperDatabaseName(); }

// Null until a parse has made a query manager, unless a remote result is open, which takes
// precedence.
TKSDBCursor* TKSDBStatementManager::ResultCursor() const {
  if (FRemoteResultCursor != nullptr) return FRemoteResultCursor;
  return FQueryManager != nullptr ? FQueryManager->ResultCursor() : nullptr;
}

// Reaches an existing query manager at once, and is also kept for the next prepare of a SELECT.
void TKSDBStatementManager::SetMaxNumOfRows(int32_t Value) {
  FMaxNumOfRows = Value;
  if (FQueryManager != nullptr) FQueryManager->SetMaxNumOfRows(Value);
}

bool TKSDBStatementManager::IsRemote() const { return SessionManager()->IsRemote(); }

uint16_t TKSDBStatementManager::ProgressPercent() const { return SessionManager()->GetProgressPercent(); }

void TKSDBStatementManager::ExecuteError(const std::string& ErrorMessage) const {
  KSDBExprRaise(KSDB_SQLEXEC, ErrorMessage, 0, 0, std::string(), ProperDatabaseName());
}

// ---------------------------------------------------------------------------
// Prepare

void TKSDBStatementManager::ParseStatement(const std::string& SQLText, int32_t SQLLineOffset,
                                           int32_t SQLColumnOffset) {
  // Raised before Reset, so a refused call leaves the remote statement as it was.
  if (IsRemote()) KSDBRaiseRemoteNotAvailable(SessionManager()->GetRemoteLocation());
  Reset();
  FStatementType = 0;
  FTableName.clear();
  FIsLiveResult = FInplaceResult = FSelectAllColumns = false;
  // Kept because ExecuteStatement passes the text to the SQL trigger after each successful local
  // run.
  FSQLText = SQLText;
  FExpressionParser = std::make_unique<TKSDBExpressionParser>(this);
  FExpressionVerifier = std::make_unique<TKSDBExpressionVerifier>(this);
  FQueryManager = std::make_unique<TKSDBQueryManager>(this);

  TKSDBExpressionParser& parser = *FExpressionParser;
  parser.SetErrorCode(KSDB_SQLPARSE);
  parser.SetErrorDBName(ProperDatabaseName());
  parser.SetErrorTableName(std::string());
  parser.SetErrorContext("SQL statement");
  // This pointer comes back as parentContext in CreateSubQuery and ParseSubQuery, where it is cast
  // to TKSDBQueryManager.
  parser.SetObjectContext(FQueryManager.get());
  parser.SetStatementOwner(this);
  TKSDBExpressionVerifier& verifier = *FExpressionVerifier;
  verifier.SetErrorCode(KSDB_SQLPARSE);
  verifier.SetErrorDBName(ProperDatabaseName());
  verifier.SetErrorContext("SQL statement");

  parser.SetExpression(SQLText, SQLLineOffset, SQLColumnOffset);
  parser.NextToken();
  // The null parent marks the outermost query; subqueries get theirs through ParseSubQuery. If
  // this throws, FStatementType stays 0 and FPrepared false.
  FQueryManager->ParseQuery(nullptr);
  FStatementType = FQueryManager->QueryType();
}

void TKSDBStatementManager::PrepareStatement(const std::string& SQLText, int32_t SQLLineOffset,
                                             int32_t SQLColumnOffset) {
  if (IsRemote()) {
    RemotePrepare(SQLText, SQLLineOffset, SQLColumnOffset);
    return;
  }
  ParseStatement(SQLText, SQLLineOffset, SQLColumnOffset);
  // The caller's live-result wish and row limit apply to SELECT alone. With FMaxNumOfRows at 100,
  // a SELECT gets 100 but an UPDATE gets -1.
  if (FStatementType == skSelect) {
    FQueryManager->SetWantLiveResult(FWantLiveResult);
    FQueryManager->SetMaxNumOfRows(FMaxNumOfRows);
  } else {
    FQueryManager->SetWantLiveResult(true);
    FQueryManager->SetMaxNumOfRows(-1);
  }
  FQueryManager->PrepareQuery();
  FIsLiveResult = FQueryManager->IsLiveResult();
  FInplaceResult = FQueryManager->InPlaceResult();
  FSelectAllColumns = FQueryManager->SelectAllColumns();
  FParametersCount = static_cast<int32_t>(FConstantParameters.size());
  // Both range tests rely on the order of the sk constants, so a new kind placed inside a range is
  // treated like its neighbours. For kinds outside both, FTableName stays empty.
  if (FStatementType >= skInsert && FStatementType <= skDelete) {
    if (TKSDBSourceTable* master = FQueryManager->MasterSourceTable()) FTableName = master->FTableName;
  } else if (FStatementType >= skCreateTable && FStatementType <= skDropIndex) {
    if (FQueryManager->ResultCursor() != nullptr) FTableName = FQueryManager->ResultCursor()->TableName();
  }
  // Set last, so an exception in any earlier step leaves the statement unexecutable.
  FPrepared = true;
}

// The position in this list is the parameter's index: definition i is later applied to node i.
void TKSDBStatementManager::AddConstantParameter(TKSDBExprToken* token) { FConstantParameters.push_back(token); }

// The parent owns the new query manager; the returned pointer is only borrowed. It must leave as
// exactly this type, since ParseSubQuery casts it straight back from void*.
void* TKSDBStatementManager::CreateSubQuery(void* parentContext) {
  auto* parent = static_cast<TKSDBQueryManager*>(parentContext);
  auto sub = std::make_unique<TKSDBQueryManager>(this);
  sub->FWantLiveResult = true;
  sub->FSubSelectType = stSubSelect;
  TKSDBQueryManager* result = sub.get();
  parent->AddSubQuery(std::move(sub));
  return result;
}

void TKSDBStatementManager::ParseSubQuery(void* subQuery, void* parentContext, std::string& statementText) {
  auto* sub = static_cast<TKSDBQueryManager*>(subQuery);
  sub->ParseQuery(static_cast<TKSDBQueryManager*>(parentContext));
  statementText = sub->StatementText();
}

// ---------------------------------------------------------------------------
// Execute

void TKSDBStatementManager::ExecuteStatement(TKSDBCursor*& ResultSet, uint16_t ParamCount,
                                             const TKSDBFieldDefinition* const* ParamDefinitions,
                                             const TKSDBParameterBlock* Parameters, bool GenPlan,
                                             std::string* PlanText, bool SendProgress, bool SendDataLost,
                                             bool SendLog) {
  // Cleared before any check, so a caller sees null when a check raises.
  ResultSet = nullptr;
  // A statement whose prepare failed (or that was only parsed) holds a
  // model that is only freed.
  if (!FPrepared) ExecuteError("The statement is not prepared");
  FSendProgress = SendProgress;
  FSendDataLost = SendDataLost;
  FSendLog = SendLog;
  FGeneratePlan = GenPlan;
  FPlan.clear();
  if (IsRemote()) {
    RemoteExecute(ResultSet, ParamCount, ParamDefinitions, Parameters, GenPlan, PlanText, SendProgress, SendDataLost,
                  SendLog);
    return;
  }
  // With no values given, the nodes are left as they are, including values set for an earlier run.
  if (ParamCount != 0) {
    if (Parameters == nullptr || ParamDefinitions == nullptr) ExecuteError("The parameter values are missing");
    SetStatementParameters(ParamCount, ParamDefinitions, *Parameters);
  }
  try {
    FQueryManager->ExecuteQuery(ResultSet);
  } catch (...) {
    // A failed run of many records may have committed some of them (COMMIT
    // INTERVAL): the count says how many.
    FRowsAffected = FQueryManager->RowsAffected();
    // The trigger, the execution time and PlanText are skipped on failure, so those two keep their
    // earlier contents.
    throw;
  }
  FExecutionTime = FQueryManager->ExecutionTime();
  FRowsAffected = FQueryManager->RowsAffected();
  KSDBGetEngineManager()->SQLTrigger(SessionManager(), FDatabaseManager, FStatementType, FQueryManager->MaskSecrets(FSQLText),
                                     FExecutionTime, FRowsAffected);
  // PlanText is emptied even when no plan was requested, so old text cannot be mistaken for this
  // run's.
  if (PlanText != nullptr) {
    PlanText->clear();
    if (GenPlan) {
      for (const std::string& line : FPlan) *PlanText += line + "\r\n";
    }
  }
}

void TKSDBStatementManager::SetStatementParameters(uint16_t ParamCount,
                                                   const TKSDBFieldDefinition* const* ParamDefinitions,
                                                   const TKSDBParameterBlock& Parameters) {
  // Surplus values are ignored and surplus nodes keep their state: three values for two nodes use
  // the first two.
  const size_t count = std::min<size_t>(ParamCount, FConstantParameters.size());
  // Every value is checked first, so that a bad block changes no node.
  for (size_t i = 0; i < count; ++i) {
    const std::string which = "Parameter " + std::to_string(i + 1);
    if (ParamDefinitions[i] == nullptr) ExecuteError(which + " has no definition");
    const TKSDBFieldDefinition& d = *ParamDefinitions[i];
    const bool blob = d.DataType == KSDB_TYPE_BLOB;
    // A value is one flag byte followed by its data, which for a BLOB is a 4-byte length and a
    // 4-byte handle. At offset 9, a 4-byte field ends at 14 and a BLOB at 18; RecordSize must be
    // at least that.
    const size_t end = size_t{d.Offset} + 1 + (blob ? 8 : d.DataSize);
    if (Parameters.RecordBuffer == nullptr || end > Parameters.RecordSize) {
      ExecuteError(which + " lies outside the parameter values");
    }
    const uint8_t* at = Parameters.RecordBuffer + d.Offset;
    if (!blob || at[0] == 0) continue;
    const int32_t length = KSDBGetInt32(at + 1);
    const uint32_t handle = static_cast<uint32_t>(KSDBGetInt32(at + 5));
    // An empty BLOB may carry handle 0 and length 0 and then needs no entry in Blobs.
    const bool none = handle == 0 && length == 0;
    const size_t index = KSDBParameterBlobIndex(handle);
    // The order matters: a negative length is rejected before the cast to size_t, and the index is
    // checked before Blobs is read. A length of 10 against an 8-byte entry raises.
    if (length < 0 || (!none && (index >= Parameters.Blobs.size() ||
                                 static_cast<size_t>(length) > Parameters.Blobs[index].size()))) {
      ExecuteError(which + " names a BLOB value it was not given");
    }
  }
  for (size_t i = 0; i < count; ++i) {
    const TKSDBFieldDefinition& d = *ParamDefinitions[i];
    TKSDBExprToken* n = FConstantParameters[i];
    n->FDataType = d.DataType;
    n->FSubType = d.SubType;
    const uint8_t* at = Parameters.RecordBuffer + d.Offset;
    const bool memo = d.DataType == KSDB_TYPE_BLOB && d.SubType == KSDB_SUBTYPE_MEMO;
    if (at[0] == 0) {
      // NULL whatever the bytes after the flag hold.
      n->SetDataSize(d.DataType == KSDB_TYPE_BLOB ? (memo ? 1 : 0) : d.DataSize);
      n->FDataDecimals = d.DataType == KSDB_TYPE_BLOB ? 0 : d.DataDecimals;
      // Type, size and decimals are set even for NULL, so the node still describes its parameter.
      KSDBSetNullValue(n);
      continue;
    }
    // Nodes are reused between runs, so a NULL from the previous one has to be undone.
    n->FIsNull = false;
    if (d.DataType != KSDB_TYPE_BLOB) {
      n->SetDataSize(d.DataSize);
      n->FDataDecimals = d.DataDecimals;
      if (d.DataSize > 0) std::memcpy(n->Value(), at + 1, d.DataSize);
      continue;
    }
    const int32_t length = KSDBGetInt32(at + 1);
    const uint32_t handle = static_cast<uint32_t>(KSDBGetInt32(at + 5));
    // A memo gets one extra byte for its terminating zero: length 3 gives size 4, with the zero at
    // index 3.
    n->SetDataSize(memo ? length + 1 : length);
    n->FDataDecimals = 0;
    // Also keeps an empty BLOB with handle 0 from looking up an entry that need not exist.
    if (length > 0) {
      std::memcpy(n->Value(), Parameters.Blobs[KSDBParameterBlobIndex(handle)].data(), static_cast<size_t>(length));
    }
    if (memo) n->Value()[length] = 0;
  }
}

void TKSDBStatementManager::SaveResultToTable(const std::string& NewDatabaseName, const std::string& NewTableName,
                                              bool SendProgress) {
  if (IsRemote()) {
    RemoteSaveResult(NewDatabaseName, NewTableName, SendProgress);
    return;
  }
  if (!FPrepared || FQueryManager == nullptr) ExecuteError("The statement is not prepared");
  // Progress reporting is not passed on.
  FQueryManager->SaveResultToTable(NewDatabaseName, NewTableName, false);
}

// The tests run left to right, so the cursor is only asked for its locale once it is known to
// exist and be open.
int32_t TKSDBStatementManager::LocaleID() const {
  if (FStatementType != skSelect || ResultCursor() == nullptr || !ResultCursor()->IsOpen()) return 0;
  return ResultCursor()->LocaleID();
}

// ---------------------------------------------------------------------------
// Events

void TKSDBStatementManager::DoAbortProgress(uint16_t PercentDone, bool& Abort) {
  // Calling an empty std::function would throw. Without a handler, Abort keeps the value the
  // caller gave it.
  if (FOnAbortProgress) FOnAbortProgress(PercentDone, Abort);
}

void TKSDBStatementManager::DoProgress(uint16_t PercentDone) {
  if (FOnProgress) FOnProgress(PercentDone);
}

void TKSDBStatementManager::DoSteppedProgress(const std::string& Step, uint16_t PercentDone) {
  if (FOnSteppedProgress) FOnSteppedProgress(Step, PercentDone);
}

void TKSDBStatementManager::DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue,
                                       bool& StopAsking) {
  // Unassigned, this leaves Continue and StopAsking untouched, so the caller must set its defaults
  // beforehand.
  if (FOnDataLost) FOnDataLost(Cause, ContextInfo, Continue, StopAsking);
}

void TKSDBStatementManager::DoLog(const std::string& Text) {
  if (FOnLog) FOnLog(Text);
}

}  // namespace ksdb
