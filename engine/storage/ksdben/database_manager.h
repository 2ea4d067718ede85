// The database manager: one open database of a session.
//
// A TKSDBDatabaseManager stands for a folder of table files or the in-memory
// database "Memory".  It keeps the lock manager over the folder's lock file,
// the shared state of every table open in the database (one table manager per
// table, kept sorted by name), the registries of the database's cursors and
// prepared statements, runs transactions over the whole database or over a
// list of tables, and backs the database up and restores it.
//
// The session creates it through the factory KSDBInstallDatabaseManager puts
// in place, counts its users and frees it.
//
// Invariants: the table list is sorted by trimmed name without regard to
// case and holds no name twice; a table manager stays in the list while it
// has users, takes part in a transaction, or (shared tables) while the
// database keeps tables open; FTransactionTableManagers, when a restricted
// transaction is active, is sorted by TableID, tables without a lock entry
// first.
//
// Remote databases: the remote client is not part of this engine yet; every
// operation of a remote database raises 11280 with the detail that remote
// sessions are not available.
//
// A database manager is driven by one thread at a time (the session's).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/lockfile.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_create.h"

namespace ksdb {

class TKSDBTableManager;
class TKSDBCursor;
class TKSDBJournal;
class TKSDBCommit;

// Progress and log lines of backup and restore.
using TKSDBSteppedProgressEvent = std::function<void(const std::string& Text, uint16_t PercentDone)>;
using TKSDBLogEvent = std::function<void(const std::string& Text)>;

// What the database's registries hold: cursors and prepared statements,
// which live in the layers that build on this one.  The database owns them
// and resets them together.
class TKSDBDatabaseClient : public TKSDBHandleObject {
 public:
  ~TKSDBDatabaseClient() override = default;
  virtual void Reset() = 0;
  // The object's identifier on a database server (0 locally).
  virtual uint32_t RemoteID() const { return 0; }
};

// The events a prepared statement reports through.  Causes of data loss are
// those of the cursor's data-lost event.
using TKSDBAbortProgressEvent = std::function<void(uint16_t PercentDone, bool& Abort)>;
using TKSDBStatementProgressEvent = std::function<void(uint16_t PercentDone)>;
using TKSDBStatementDataLostEvent =
    std::function<void(uint8_t Cause, const std::string& ContextInfo, bool& Continue, bool& StopAsking)>;
using TKSDBFilterEvent =
    std::function<bool(TKSDBCursor* Cursor, uint16_t RecordSize, const uint8_t* RecordBuffer, int32_t RecordNumber)>;

// A prepared statement as its database sees it: the SQL layer derives its
// statement from this, and the database gives it the session's handlers.
class TKSDBStatementClient : public TKSDBDatabaseClient {
 public:
  TKSDBAbortProgressEvent FOnAbortProgress;
  TKSDBStatementProgressEvent FOnProgress;
  TKSDBSteppedProgressEvent FOnSteppedProgress;
  TKSDBStatementDataLostEvent FOnDataLost;
  TKSDBLogEvent FOnLog;
};

// The handlers a session hands to every database it holds, and each
// database to its cursors and statements.
struct TKSDBDatabaseEventHandlers {
  TKSDBFilterEvent FilterHandler;
  TKSDBAbortProgressEvent AbortProgressHandler;
  TKSDBStatementDataLostEvent DataLostHandler;
  TKSDBStatementProgressEvent ProgressHandler;
  TKSDBLogEvent LogHandler;
  TKSDBSteppedProgressEvent SteppedProgressHandler;
};

class TKSDBDatabaseManager : public TKSDBSessionDatabase, public TKSDBLockFileOwner {
 public:
  // Creates and opens the lock manager of a local database.
  TKSDBDatabaseManager(TKSDBSessionManager* Owner, const std::string& NewDirectory, const std::string& NewName);
  ~TKSDBDatabaseManager() override;

  // Rolls back an active transaction, resets the statements and, with
  // AResetCursors, the cursors and the table managers.
  void Reset(bool AResetCursors) override;

  // --- Names and state.
  const std::string& Name() const { return FName; }
  std::string ProperDatabaseName() const;
  bool IsRemote() const;
  bool InMemory() const;
  bool ReadOnly() const { return FReadOnly; }
  bool Resetting() const override { return FResetting; }
  bool InTransaction() const { return FInTransaction; }
  bool RestrictedTransaction() const { return FRestrictedTransaction; }
  bool SuppressTriggers() const { return FSuppressTriggers; }
  void SetSuppressTriggers(bool Value) { FSuppressTriggers = Value; }
  uint32_t ServerRights() const { return FServerRights; }
  uint16_t ProgressPercent() const;
  bool HasOpenTables() const { return !FTableManagers.empty(); }
  TKSDBDatabaseLockManager* LockManager() const { return FLockManager.get(); }
  const std::vector<std::unique_ptr<TKSDBTableManager>>& TableManagers() const { return FTableManagers; }
  const std::vector<TKSDBTableManager*>& TransactionTableManagers() const { return FTransactionTableManagers; }
  TKSDBBaseObject* CallbackDatabaseObject() const { return FCallbackDatabaseObject.get(); }
  void SetCallbackDatabaseObject(std::unique_ptr<TKSDBBaseObject> Value) {
    FCallbackDatabaseObject = std::move(Value);
  }
  TKSDBSteppedProgressEvent OnSteppedProgress;
  TKSDBLogEvent OnLog;

  // --- Registries.
  void AddCursor(std::unique_ptr<TKSDBDatabaseClient> CursorToAdd);
  // Tells the session, then takes the cursor out of the list without
  // freeing it (the caller takes it over).
  std::unique_ptr<TKSDBDatabaseClient> RemoveCursor(TKSDBDatabaseClient* CursorToRemove);
  void AddStatementManager(std::unique_ptr<TKSDBDatabaseClient> StatementManagerToAdd);
  std::unique_ptr<TKSDBDatabaseClient> RemoveStatementManager(TKSDBDatabaseClient* StatementManagerToRemove);
  TKSDBDatabaseClient* FindCursorByRemoteID(uint32_t ID) const;
  // Every registered cursor, respectively statement, gets these handlers
  // (event_handlers.cpp).
  void SetCursorEventHandlers(const TKSDBSteppedProgressEvent& SteppedProgressHandler,
                              const TKSDBLogEvent& LogHandler, const TKSDBStatementProgressEvent& ProgressHandler,
                              const TKSDBStatementDataLostEvent& DataLostHandler,
                              const TKSDBFilterEvent& FilterHandler);
  void SetStatementEventHandlers(const TKSDBSteppedProgressEvent& SteppedProgressHandler,
                                 const TKSDBLogEvent& LogHandler,
                                 const TKSDBStatementProgressEvent& ProgressHandler,
                                 const TKSDBStatementDataLostEvent& DataLostHandler,
                                 const TKSDBAbortProgressEvent& AbortProgressHandler);
  const std::vector<std::unique_ptr<TKSDBDatabaseClient>>& Cursors() const { return FCursorList; }
  const std::vector<std::unique_ptr<TKSDBDatabaseClient>>& Statements() const { return FStatementManagerList; }

  // --- Tables.
  TKSDBTableManager* OpenTable(const std::string& ExistingTableName, const std::string& ExistingErrorTableName,
                               bool IsExclusive, bool IsTemporary, bool IsResultSet, bool IsSourceTable,
                               bool IsSystemOpen, bool DoHeaderChecks);
  void CloseTable(TKSDBTableManager* ExistingTableManager, bool FreeIfTemporary, bool IsResultSet,
                  bool IsSourceTable, bool IsSystemOpen);
  TKSDBTableManager* CreateTable(const std::string& NewTableName, const TKSDBTableDefinition& Definition,
                                 bool IsTemporary, bool UseTemporaryFlag, bool IsResultSet);
  void RenameTable(const std::string& ExistingTableName, TKSDBDatabaseManager* NewDatabaseManager,
                   const std::string& NewTableName, bool BackupExtensions);
  void DeleteTable(const std::string& ExistingTableName);
  bool TableExists(const std::string& SearchTableName, bool OpenOnly, bool IsTemporary);
  void ListTableNames(std::vector<std::string>& TableNameList) override;
  std::string GetTempTableName();
  // Makes the files created, deleted or renamed in the database's folder
  // stay so after a power cut; raises 9218 naming the table when the folder
  // cannot be synced.
  void SyncFolder(const std::string& ProperTableName);
  void CheckNotReadOnly(const std::string& TableName) const;
  // Raises at once what keeps this account from the table through the
  // folder's lock file, naming the file and the permission: 11048 when it
  // may not be read (no table opens), and, Writing, 11049 when it may not
  // be written in a folder that may.
  void CheckLockFileAccess(const std::string& TableName, bool Writing) const;
  // The table manager of the bare name, or none.
  TKSDBTableManager* FindTable(const std::string& TableName) const;
  // The highest record ID of a closed table as this process knew it, with
  // the data header's stamp it held at (TKSDBDataFile::KnownHighestRecordID):
  // an SQL statement opens and closes its table each time it runs, and the
  // bound would otherwise cost a walk of the table at every INSERT.
  void KeepRecordIDBound(const std::string& TableName, int32_t Stamp, int32_t Highest);
  bool KeptRecordIDBound(const std::string& TableName, int32_t& Stamp, int32_t& Highest) const;

  // --- Transactions.
  void StartTransaction(bool NoRemoteCall, const std::vector<std::string>* TablesList = nullptr);
  void CommitTransaction(bool ForceFlush, bool ReleaseLocks, bool NoRemoteCall);
  void RollbackTransaction(bool NoRemoteCall);
  // Commits an active transaction, forcing the flush and releasing the locks.
  void CheckTransaction();
  // The journal of the database's commits, and the commit whose tables'
  // flushes are being taken (none between commits).
  TKSDBJournal& Journal() { return *FJournal; }
  TKSDBCommit* ActiveCommit() const { return FActiveCommit; }
  // The folder is on a network file system (asked when the database opened).
  bool NetworkFolder() const { return FNetworkFolder; }

  // --- Backup and restore (backup.cpp).  They never raise: failure is the
  // result and one log line.
  bool Backup(const std::string& BackupName, const std::string& BackupDescription, uint8_t Compression,
              const std::vector<std::string>& BackupTables, bool SendProgress, bool SendLog);
  bool BackupInfo(const std::string& BackupName, std::string& BackupDescription, double& BackupDateTime,
                  std::vector<std::string>& BackupTables);
  bool Restore(const std::string& BackupName, const std::vector<std::string>& BackupTables, bool SendProgress,
               bool SendLog);
  void ReportProgress(const std::string& FileName, uint16_t Percent);
  void ReportLog(const std::string& Text);

  // --- TKSDBLockFileOwner.
  std::string GetProperDatabaseName() const override { return ProperDatabaseName(); }
  std::string GetLockDirectory() const override { return Directory(); }
  bool GetInMemory() const override { return InMemory(); }

  // The bare table name of a name with folder and extension, cut to 60.
  static std::string BareTableName(const std::string& Value, const std::string& Extension);

 private:
  // Binary search over the trimmed names; the insertion point when absent.
  bool FindTableManager(const std::string& TableName, int32_t& Index) const;
  void InsertTableManager(std::unique_ptr<TKSDBTableManager> TableManager);
  std::unique_ptr<TKSDBTableManager> ExtractTableManager(TKSDBTableManager* TableManager);
  void CloseUnusedTables();
  void FireTransactionTrigger(uint8_t Kind, const std::vector<std::string>* Tables);
  [[noreturn]] void RaiseRemote() const;
  void RollbackTables(const std::vector<TKSDBTableManager*>& Tables);
  // Runs one commit over the tables' changes (journal.h), then ends each
  // table's part in it.
  void CommitTables(const std::vector<TKSDBTableManager*>& Tables, bool ForceFlush, bool ReleaseLocks);
  // The write locks of a restricted commit's tables: all or none, in table
  // ID order, retried after a random pause up to the write lock time-out.
  void WriteLockTables(const std::vector<TKSDBTableManager*>& Tables);

  std::string FName;
  bool FReadOnly = false;
  std::unique_ptr<TKSDBDatabaseLockManager> FLockManager;
  std::unique_ptr<TKSDBJournal> FJournal;
  TKSDBCommit* FActiveCommit = nullptr;
  bool FNetworkFolder = false;
  bool FFreeing = false;
  std::vector<std::unique_ptr<TKSDBTableManager>> FTableManagers;
  std::vector<TKSDBTableManager*> FTransactionTableManagers;
  struct TKeptRecordIDBound {
    int32_t Stamp = 0;
    int32_t Highest = -1;
  };
  // By the upper-case trimmed table name.
  std::unordered_map<std::string, TKeptRecordIDBound> FKeptRecordIDBounds;
  std::vector<std::unique_ptr<TKSDBDatabaseClient>> FCursorList;
  std::vector<std::unique_ptr<TKSDBDatabaseClient>> FStatementManagerList;
  bool FResetting = false;
  bool FInTransaction = false;
  bool FRestrictedTransaction = false;
  bool FSuppressTriggers = false;
  uint32_t FServerRights = 0;
  std::unique_ptr<TKSDBBaseObject> FCallbackDatabaseObject;
};

// Puts the database manager in place as the class every session opens its
// databases with.  Called once by whoever starts the engine; repeat calls
// change nothing.
void KSDBInstallDatabaseManager();

// The database manager of a database a session opened, or none when the
// session keeps plain records.
TKSDBDatabaseManager* KSDBDatabaseManagerOf(TKSDBSessionDatabase* Database);

}  // namespace ksdb
