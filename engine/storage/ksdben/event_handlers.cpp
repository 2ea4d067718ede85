// Handing a session's event handlers down to the cursors and prepared
// statements of its databases.
#include <memory>

#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/services.h"

namespace ksdb {

// Spreads one set of callbacks over the objects that work on a session's databases.
// SetDatabaseEventHandlers walks FDatabases, puts the stepped progress handler on each manager it
// finds, and passes the rest on to the two methods that walk the manager's cursor and statement
// lists. A call reaches the objects listed at that moment and overwrites what they held, so a
// cursor or statement added later needs its handlers set separately.
void TKSDBDatabaseManager::SetCursorEventHandlers(const TKSDBSteppedProgressEvent& SteppedProgressHandler,
                                                  const TKSDBLogEvent& LogHandler,
                                                  const TKSDBStatementProgressEvent& ProgressHandler,
                                                  const TKSDBStatementDataLostEvent& DataLostHandler,
                                                  const TKSDBFilterEvent& FilterHandler) {
  for (const auto& client : FCursorList) {
    auto* cursor = dynamic_cast<TKSDBCursor*>(client.get());
    if (cursor == nullptr) continue;
    cursor->OnSteppedProgress = SteppedProgressHandler;
    cursor->OnLog = LogHandler;
    cursor->OnProgress = ProgressHandler;
    cursor->OnDataLost = DataLostHandler;
    cursor->SetFilterEventHandlers(FilterHandler);
  }
}

// Statements take the abort handler where cursors take a filter handler; the other four are common
// to both lists.
void TKSDBDatabaseManager::SetStatementEventHandlers(const TKSDBSteppedProgressEvent& SteppedProgressHandler,
                                                     const TKSDBLogEvent& LogHandler,
                                                     const TKSDBStatementProgressEvent& ProgressHandler,
                                                     const TKSDBStatementDataLostEvent& DataLostHandler,
                                                     const TKSDBAbortProgressEvent& AbortProgressHandler) {
  for (const auto& client : FStatementManagerList) {
    auto* statement = dynamic_cast<TKSDBStatementClient*>(client.get());
    // The cast yields null for an entry of another class and for an empty entry, so both are
    // passed over.
    if (statement == nullptr) continue;
    statement->FOnSteppedProgress = SteppedProgressHandler;
    statement->FOnLog = LogHandler;
    statement->FOnProgress = ProgressHandler;
    statement->FOnDataLost = DataLostHandler;
    statement->FOnAbortProgress = AbortProgressHandler;
  }
}

void TKSDBSessionManager::SetDatabaseEventHandlers(const TKSDBDatabaseEventHandlers& handlers) {
  for (const auto& database : FDatabases) {
    TKSDBDatabaseManager* manager = KSDBDatabaseManagerOf(database.get());
    // Without a manager there are no lists to walk, so that database is skipped and the loop goes
    // on to the next.
    if (manager == nullptr) continue;
    manager->OnSteppedProgress = handlers.SteppedProgressHandler;
    manager->SetCursorEventHandlers(handlers.SteppedProgressHandler, handlers.LogHandler, handlers.ProgressHandler,
                                    handlers.DataLostHandler, handlers.FilterHandler);
    manager->SetStatementEventHandlers(handlers.SteppedProgressHandler, handlers.LogHandler,
                                       handlers.ProgressHandler, handlers.DataLostHandler,
                                       handlers.AbortProgressHandler);
  }
}

}  // namespace ksdb
