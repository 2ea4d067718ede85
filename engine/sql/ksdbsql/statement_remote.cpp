// The statement of a remote session: it holds the server's statement ID
// and sends each operation as one request, serving the server's progress,
// log and data-lost callbacks while it waits.  A SELECT's result is a
// cursor on a local stand-in for the server's result database, opened from
// the statement's own reply.
#include <cstring>

#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/services.h"

namespace ksdb {

namespace {

// Server versions that switch items on.
constexpr int64_t kTableNameVersion = 40100;      // the table of a statement that is not a SELECT
// The two "After" constants are compared with >, the "Version" ones with >=. A server at exactly
// 40300 therefore sends no parameter count, one at 40301 does, while a server at exactly 40900
// already takes the line and column.
constexpr int64_t kParameterCountAfter = 40300;   // the parameter count
constexpr int64_t kTransactionTablesVersion = 40600;
constexpr int64_t kLineColumnVersion = 40900;
constexpr int64_t kPlanVersion = 41100;
constexpr int64_t kResultDatabaseIDVersion = 42400;
constexpr int64_t kParameterNodesAfter = 44600;
// The most parameters a statement may have.
constexpr int32_t kMaxParameters = 1023;

// The stand-in database of a result that is not live.
constexpr const char* kProxyDatabaseName = "Remote_Query";

// Sends a flag as exactly one byte holding 0 or 1, so the request does not depend on how the
// compiler stores a bool.
void PackByte(TKSDBSessionManager& s, bool value) {
  const uint8_t b = value ? 1 : 0;
  s.Pack(&b, 1);
}

}  // namespace

// The first item names the object the request is for: the statement's own server ID, unless
// FirstItem replaces it. RemoteCreate needs that, since it has only the database's ID to send.
void TKSDBStatementManager::RemoteRequest(uint16_t Code, const std::function<void(TKSDBSessionManager&)>& PackItems,
                                          const std::function<void(TKSDBSessionManager&)>& ReadItems,
                                          const uint32_t* FirstItem) {
  KSDBRemoteRequest(*SessionManager(), Code, FirstItem != nullptr ? *FirstItem : FRemoteID, PackItems, ReadItems,
                    [this](TKSDBSessionManager& s, uint16_t type) { return ServeRemoteCallback(s, type); });
}

// Runs while a request waits for its reply. Types 3 and 6 are served here, and the result for
// other types is whatever the shared progress handler returns.
bool TKSDBStatementManager::ServeRemoteCallback(TKSDBSessionManager& Session, uint16_t Type) {
  switch (Type) {
    case 3: {
      uint16_t percent = 0;
      uint8_t abortFlag = 0;
      Session.UnpackExact(&percent, 2);
      Session.UnpackExact(&abortFlag, 1);
      // The flag starts at the server's value and is read again after the handler has run, so the
      // answer carries the handler's decision.
      bool abort = abortFlag != 0;
      DoAbortProgress(percent, abort);
      const uint8_t answer = abort ? 1 : 0;
      Session.AnswerCallback(&answer, 1);
      return true;
    }
    case 6:
      // A statement's flags travel Continue first (a cursor's the other way).
      KSDBServeDataLostCallback(Session, false, [&](uint8_t cause, const std::string& text, bool& cont, bool& stop) {
        DoDataLost(cause, text, cont, stop);
      });
      return true;
    default:
      return KSDBServeProgressCallback(
          Session, Type,
          {[this](uint16_t p) { DoProgress(p); },
           [this](const std::string& step, uint16_t p) { DoSteppedProgress(step, p); },
           [this](const std::string& text) { DoLog(text); }});
  }
}

void TKSDBStatementManager::RemoteCreate() {
  const uint32_t database = FDatabaseManager->RemoteID();
  RemoteRequest(REQUEST_CREATESTMT, nullptr, [&](TKSDBSessionManager& s) { s.UnpackExact(&FRemoteID, 4); },
                &database);
}

void TKSDBStatementManager::FreeRemoteParameterNodes() {
  // Every node the server sent belongs to this statement, also those of a
  // reply that broke off before the last one.
  if (KSDBHasExpressionServices()) {
    for (size_t i = FRemoteParameterNodes.size(); i-- > 0;) {
      KSDBGetExpressionServices().FreeExpressionTree(FRemoteParameterNodes[i]);
    }
  }
  // FConstantParameters holds the same pointers as FRemoteParameterNodes, so both lists must be
  // emptied together, or it would keep pointers to freed trees.
  FRemoteParameterNodes.clear();
  FConstantParameters.clear();
}

// The cursor goes before the database it was created on. Each member is cleared before its object
// is released, so a release that throws does not lead a later call to release the same object
// twice.
void TKSDBStatementManager::CloseRemoteResult() {
  if (FRemoteResultCursor != nullptr) {
    TKSDBCursor* cursor = FRemoteResultCursor;
    FRemoteResultCursor = nullptr;
    cursor->Destroy();
  }
  if (FRemoteResultDatabaseManager != nullptr) {
    TKSDBDatabaseManager* database = FRemoteResultDatabaseManager;
    FRemoteResultDatabaseManager = nullptr;
    // The server's result database is the server's: nothing to close there.
    SessionManager()->CloseDatabase(database, true);
  }
  FRemoteResultDatabaseManagerName.clear();
}

void TKSDBStatementManager::RemoteReset() {
  try {
    // An ID of 0 means that the server holds no statement, and without a connection there is
    // nobody to tell.
    if (FRemoteID != 0 && SessionManager()->Connected()) RemoteRequest(REQUEST_FREESTMT, nullptr, nullptr);
  } catch (...) {
    // A database must always be able to close its statements.
  }
  // This block stands apart from the request above, so the local nodes and the result are still
  // released when the server cannot be reached.
  try {
    FreeRemoteParameterNodes();
    CloseRemoteResult();
  } catch (...) {
  }
  FParametersCount = 0;
  FPrepared = false;
}

// Reads the tail of a prepare reply, so the order of the reads is the order of the items: database
// name, database ID, result set description, fields. A result that is not live sends only the
// description.
void TKSDBStatementManager::OpenRemoteResult(TKSDBSessionManager& Session) {
  std::string databaseName = kProxyDatabaseName;
  if (FIsLiveResult) Session.UnpackString(databaseName);
  uint32_t databaseID = 0;
  if (FIsLiveResult && Session.RemoteEngineVersion() >= kResultDatabaseIDVersion) Session.UnpackExact(&databaseID, 4);
  auto* database = dynamic_cast<TKSDBDatabaseManager*>(Session.OpenDatabase(databaseName, std::string(), false, true));
  if (database == nullptr) KSDBRaiseError(KSDB_UNCOMPRESS);
  // Stored before the remaining reads, so that CloseRemoteResult can still release the database if
  // one of them throws.
  FRemoteResultDatabaseManager = database;
  FRemoteResultDatabaseManagerName = databaseName;
  // An ID of 0 means that none was sent, and a database that already has an ID keeps it.
  if (databaseID != 0 && database->RemoteID() == 0) database->SetRemoteID(databaseID);
  TKSDBCursor* cursor = TKSDBCursor::Create(database, true);
  FRemoteResultCursor = cursor;
  cursor->UnpackResultSetInfo();
  cursor->OpenCursor(true);
  if (!FIsLiveResult) return;
  if (FSelectAllColumns) {
    cursor->SetDefaultFieldMapping();
  } else {
    cursor->UnpackResultSetFields();
  }
}

void TKSDBStatementManager::RemotePrepare(const std::string& SQLText, int32_t SQLLineOffset,
                                          int32_t SQLColumnOffset) {
  // Stays false until the whole reply has been read, so a prepare that throws leaves the statement
  // unprepared.
  FPrepared = false;
  RemoteRequest(
      REQUEST_PREPARESTMT,
      [&](TKSDBSessionManager& s) {
        const int32_t length = static_cast<int32_t>(SQLText.size());
        s.Pack(&length, 4);
        s.PackString(SQLText);
        PackByte(s, FWantLiveResult);
        s.Pack(&FMaxNumOfRows, 4);
        if (s.RemoteEngineVersion() >= kLineColumnVersion) {
          s.Pack(&SQLLineOffset, 4);
          s.Pack(&SQLColumnOffset, 4);
        }
      },
      [&](TKSDBSessionManager& s) {
        // Four single bytes in fixed order: statement type, live result, in-place result, all
        // columns selected. OpenRemoteResult relies on the second and fourth, so they are set
        // before it runs.
        uint8_t flags[4] = {};
        for (uint8_t& f : flags) s.UnpackExact(&f, 1);
        FStatementType = flags[0];
        FIsLiveResult = flags[1] != 0;
        FInplaceResult = flags[2] != 0;
        FSelectAllColumns = flags[3] != 0;
        if (s.RemoteEngineVersion() > kParameterCountAfter) {
          // A statement can be prepared again, so the nodes of the previous text go before new
          // ones are added.
          FreeRemoteParameterNodes();
          int32_t count = 0;
          s.UnpackExact(&count, 4);
          if (count < 0 || count > kMaxParameters) s.RaiseBadReply();
          FParametersCount = count;
          if (s.RemoteEngineVersion() > kParameterNodesAfter) {
            for (int32_t i = 0; i < count; ++i) {
              int32_t size = 0;
              s.UnpackExact(&size, 4);
              // The size is the server's word: it is held to the reply before
              // anything is allocated for it.
              if (size < 0 || size > s.RemainingReplySize()) s.RaiseBadReply();
              std::vector<uint8_t> packed(static_cast<size_t>(size));
              if (s.Unpack(packed.data(), size) != size) s.RaiseBadReply();
              TKSDBExprToken* node = nullptr;
              KSDBGetExpressionServices().UnpackExpressionTree(packed.data(), size, node);
              // Recorded at once, node by node, so that FreeRemoteParameterNodes finds the earlier
              // nodes if a later one fails.
              FRemoteParameterNodes.push_back(node);
              FConstantParameters.push_back(node);
            }
          }
        }
        if (FStatementType == skSelect) {
          // The result of an earlier prepare is closed first, because OpenRemoteResult overwrites
          // the cursor and database members without releasing them.
          CloseRemoteResult();
          OpenRemoteResult(s);
        } else if (s.RemoteEngineVersion() >= kTableNameVersion) {
          s.UnpackString(FTableName);
        } else {
          FTableName.clear();
        }
      });
  FPrepared = true;
}

// Sends the parameters and flags, reads the counters and optional items, then brings the local
// transaction state in line. ResultSet is assigned only for a SELECT with an open result cursor
// and is otherwise left as the caller passed it.
void TKSDBStatementManager::RemoteExecute(TKSDBCursor*& ResultSet, uint16_t ParamCount,
                                          const TKSDBFieldDefinition* const* ParamDefinitions,
                                          const TKSDBParameterBlock* Parameters, bool GenPlan,
                                          std::string* PlanText, bool SendProgress, bool SendDataLost,
                                          bool SendLog) {
  if (PlanText != nullptr) PlanText->clear();
  std::vector<std::string> tables;
  bool tableList = false;
  RemoteRequest(
      REQUEST_EXECUTESTMT,
      [&](TKSDBSessionManager& s) {
        static const std::vector<std::string_view> kNoBlobs;
        // Running a SELECT again only reads.
        s.SetRequestRepeatable(FStatementType == skSelect);
        if (ParamCount != 0 && Parameters != nullptr) {
          s.PackParameterBlock(ParamCount, ParamDefinitions, Parameters->RecordBuffer, Parameters->RecordSize,
                               Parameters->Blobs);
        } else {
          // An empty block is sent even without parameters, because the flags after it are read by
          // position.
          s.PackParameterBlock(0, nullptr, nullptr, 0, kNoBlobs);
        }
        if (s.RemoteEngineVersion() >= kPlanVersion) PackByte(s, GenPlan);
        PackByte(s, SendProgress);
        PackByte(s, SendDataLost);
        PackByte(s, SendLog);
      },
      [&](TKSDBSessionManager& s) {
        s.UnpackExact(&FExecutionTime, 8);
        s.UnpackExact(&FRowsAffected, 4);
        // The same version limit as on the sending side. With a server at 40900 the plan flag is
        // not sent, no plan is read, and PlanText stays empty.
        if (s.RemoteEngineVersion() >= kPlanVersion && GenPlan) {
          int32_t length = 0;
          s.UnpackExact(&length, 4);
          // Unpacked even when the caller passed no PlanText, since the items behind it can be
          // reached only by reading past it. Its length arrives twice, and both must agree.
          std::string plan;
          s.UnpackString(plan);
          if (length < 0 || static_cast<size_t>(length) != plan.size()) s.RaiseBadReply();
          if (PlanText != nullptr) *PlanText = plan;
        }
        if (FStatementType == skSelect && FRemoteResultCursor != nullptr) {
          FRemoteResultCursor->RefreshRemoteResult();
          ResultSet = FRemoteResultCursor;
        }
        if (FStatementType == skStartTransaction && s.RemoteEngineVersion() >= kTransactionTablesVersion) {
          int32_t count = 0;
          s.UnpackExact(&count, 4);
          // Every name takes at least its 4-byte length.
          if (count < 0 || static_cast<int64_t>(count) * 4 > s.RemainingReplySize()) s.RaiseBadReply();
          tables.resize(static_cast<size_t>(count));
          for (std::string& t : tables) s.UnpackString(t);
          tableList = true;
        }
      });
  // The local database follows the server's transaction.
  if (FStatementType == skStartTransaction && !FDatabaseManager->InTransaction()) {
    // Reached only after the request has succeeded, so a failed START leaves the local state
    // alone. A null list is passed when the server sent no table names.
    FDatabaseManager->StartTransaction(true, tableList && !tables.empty() ? &tables : nullptr);
  } else if (FStatementType == skRollback && FDatabaseManager->InTransaction()) {
    FDatabaseManager->RollbackTransaction(true);
  } else if (FStatementType == skCommit && FDatabaseManager->InTransaction()) {
    FDatabaseManager->CommitTransaction(false, true, true);
  }
}

// The statement's ID, sent as the first item, tells the server whose result to save. Nothing is
// read from the reply, and progress callbacks are served while the request waits.
void TKSDBStatementManager::RemoteSaveResult(const std::string& NewDatabaseName, const std::string& NewTableName,
                                             bool SendProgress) {
  RemoteRequest(REQUEST_SAVERESULT,
                [&](TKSDBSessionManager& s) {
                  s.PackString(NewDatabaseName);
                  s.PackString(NewTableName);
                  PackByte(s, SendProgress);
                },
                nullptr);
}

}  // namespace ksdb
