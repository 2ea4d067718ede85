// The database component: names a database, opens it in a session and runs
// transactions, backups and restores on it.
//
// Closed (no database manager) or open (one database manager of the
// session's engine session).  Two components over one folder share one
// database manager.  Name, directory, remote name, session name and
// KeepTablesOpen change only while closed.  A component is bound to one
// session at a time (the owner when that is a session, else "Default");
// when its session is destroyed it is closed and moves to "Default".
//
// A temporary database is one the session made for a dataset; the session
// frees it when its last user closes it and it does not keep its
// connection.
//
// Engine failures reach the caller as EKSDBEngineError; Backup and Restore
// report them as a false result and a log line instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/storage/ksdben/database_manager.h"
#include "platform/data/connection.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/stringlist.h"

namespace ksdb {

class TKSDBSession;
class TKSDBParams;
class TKSDBQuery;

inline constexpr const char* SDatabaseClosed = "Cannot perform this operation on a closed database";
inline constexpr const char* SDatabaseOpen = "Cannot perform this operation on an open database";
inline constexpr const char* SDatabaseNameMissing = "Database name is missing";
inline constexpr const char* SInvalidDatabaseName = "Database name '%s' is not valid";
inline constexpr const char* SDuplicateDatabaseName = "Database name '%s' already exists";
inline constexpr const char* SInTransaction = "Database '%s' already has an active transaction";
inline constexpr const char* SNotInTransaction = "Database '%s' has no active transaction";

using TSteppedProgressEvent = std::function<void(ks::TPersistent* sender, const std::string& Step, uint16_t PercentDone)>;
using TLogEvent = std::function<void(ks::TPersistent* sender, const std::string& LogMessage)>;

class TKSDBDatabase : public ks::TCustomConnection {
 public:
  explicit TKSDBDatabase(ks::TComponent* owner);
  ~TKSDBDatabase() override;
  std::string ClassName() const override { return "TKSDBDatabase"; }

  std::string EngineVersion() const;
  void SetEngineVersion(const std::string&) {}
  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const std::string& value);
  const std::string& Directory() const { return FDirectory; }
  void SetDirectory(const std::string& value);
  // A server's name: "/" becomes "\", outer backslashes go.
  const std::string& RemoteDatabase() const { return FRemoteDatabase; }
  void SetRemoteDatabase(const std::string& value);
  bool KeepConnection() const { return FKeepConnection; }
  void SetKeepConnection(bool value);
  bool KeepTablesOpen() const { return FKeepTablesOpen; }
  void SetKeepTablesOpen(bool value);
  const std::string& SessionName() const { return FSessionName; }
  void SetSessionName(const std::string& value);
  bool StoreConnected() const { return FStoreConnected; }
  void SetStoreConnected(bool value) { FStoreConnected = value; }

  TKSDBDatabaseManager* Handle() const { return FHandle; }
  // Wraps a database manager the engine hands over; closing only detaches it.
  void SetHandle(TKSDBDatabaseManager* value);
  TKSDBSession* Session() const { return FSession; }
  bool Temporary() const { return FTemporary; }
  void SetTemporary(bool value) { FTemporary = value; }
  bool InTransaction() const { return FHandle != nullptr && FHandle->InTransaction(); }
  // The number of datasets that opened the database through the session.
  int32_t RefCount() const { return FRefCount; }

  void CloseDataSets();
  // Tables: none for all tables of the database.
  virtual void StartTransaction(const ks::TStrings* tables = nullptr);
  virtual void Commit(bool forceFlush = true);
  virtual void Rollback();
  // Commit or roll back without the commit and rollback events.
  void EndTransaction(bool commit, bool forceFlush);
  bool Backup(const std::string& backupName, const std::string& backupDescription, uint8_t compression,
              const ks::TStrings& backupTables);
  bool BackupInfo(const std::string& backupName, std::string& backupDescription, ks::TDateTime& backupDateTime,
                  ks::TStrings& backupTables);
  bool Restore(const std::string& backupName, const ks::TStrings& backupTables);
  // Raises "Database name '%s' already exists" when another database of the
  // session has the name (a temporary one that nobody uses is freed).
  void ValidateName(const std::string& name);
  // Runs SQL (values as Params, never pasted into the text) through Query,
  // or a temporary query freed whatever happens; the rows affected.
  int32_t Execute(const std::string& sql, const TKSDBParams* params = nullptr, TKSDBQuery* query = nullptr);

  TSteppedProgressEvent OnBackupProgress, OnRestoreProgress;
  TLogEvent OnBackupLog, OnRestoreLog;
  ks::TNotifyEvent OnStartTransaction, OnCommit, OnRollback;

 protected:
  void DoConnect() override { ConnectDatabase(); }
  void DoDisconnect() override { DisconnectDatabase(); }
  bool GetConnected() const override { return FHandle != nullptr; }
  void Loaded() override;

 private:
  friend class TKSDBSession;
  // A dataset moves a database parked in the default session to the session
  // the database names (BindSession with the session required).
  friend class TKSDBDBDataSet;
  void ConnectDatabase();
  void DisconnectDatabase();
  void BindSession(bool required);
  void CheckClosed() const;
  void CheckOpen() const;
  void CheckInTransaction() const;
  // Called by the session while it is destroyed: closes the database and,
  // with Rebind, binds it to the default session.
  void SessionRemoved(bool rebind);
  template <class Call>
  bool WithBackupHooks(const TSteppedProgressEvent& progress, const TLogEvent& log, Call&& call);

  bool FStoreConnected = true;
  bool FKeepConnection = true;
  bool FKeepTablesOpen = false;
  bool FTemporary = false;
  int32_t FRefCount = 0;
  bool FAcquiredHandle = false;
  TKSDBDatabaseManager* FHandle = nullptr;
  TKSDBSession* FSession = nullptr;
  std::string FSessionName;
  std::string FDatabaseName;
  std::string FDirectory;
  std::string FRemoteDatabase;
};

}  // namespace ksdb
