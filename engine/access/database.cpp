/*
 * Binds a database component to a session, moves it between closed (null FHandle) and open, and
 * passes transactions, backups and restores on to the database manager behind FHandle. Connecting
 * binds and activates the session first, because the session supplies the manager that opens the
 * database; disconnecting closes the attached datasets before the handle is given up. While a form
 * is loading, setters only store their values, and Loaded then resolves the session name. Joining
 * and leaving a session pair AddDatabase with RemoveDatabase, plus a free notification where the
 * session is not the owner.
 */
#include "engine/access/database.h"

#include <vector>

#include "engine/access/dbdataset.h"
#include "engine/access/engine.h"
#include "engine/access/session.h"
#include "engine/storage/ksdblb/text_files.h"
#include "platform/data/dataset.h"

namespace ksdb {

namespace {

// Copies the strings so that the engine calls below can take a plain vector; the order of the list
// is kept.
std::vector<std::string> ToVector(const ks::TStrings& list) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// A server's names keep the backslash form: "/" becomes "\" and the outer
// backslashes go.
std::string ServerName(const std::string& value) {
  // "/srv/db1/" first becomes "\srv\db1\"; first is then 1 and last is 7, so substr(1, 7) gives
  // "srv\db1" with the inner backslash kept.
  std::string s = value;
  for (char& c : s)
    if (c == '/') c = '\\';
  size_t first = s.find_first_not_of('\\');
  // A value that is empty or nothing but slashes ends here as an empty name; substr would throw if
  // it were given npos as its start.
  if (first == std::string::npos) return std::string();
  size_t last = s.find_last_not_of('\\');
  return s.substr(first, last - first + 1);
}

}  // namespace

TKSDBDatabase::TKSDBDatabase(ks::TComponent* owner) : ks::TCustomConnection(owner) {
  // The owner wins when it is a session. A null owner gives null here too, skips the search among
  // siblings and goes on to the default session.
  FSession = dynamic_cast<TKSDBSession*>(owner);
  if (FSession == nullptr && owner != nullptr) {
    // A sibling session with an automatic name takes the database at once.
    for (int i = 0; i < owner->ComponentCount() && FSession == nullptr; ++i) {
      auto* s = dynamic_cast<TKSDBSession*>(owner->Components(i));
      if (s != nullptr && s->AutoSessionName()) FSession = s;
    }
  }
  if (FSession == nullptr) FSession = GetDefaultSession();
  // None only once the layer has been torn down at exit.
  if (FSession == nullptr) return;
  FSessionName = FSession->SessionName();
  FSession->AddDatabase(this);
  // An owner frees its components itself, so a notification is needed only for a session that some
  // other component owns or that has no owner.
  if (FSession != owner) FreeNotification(FSession);
}

TKSDBDatabase::~TKSDBDatabase() {
  // Marks the component as going before anything is closed; BindSession tests this state and then
  // binds to nothing.
  Destroying();
  try {
    // Closing comes before the session is released, because DisconnectDatabase closes the handle
    // through FSession.
    Close();
  } catch (...) {
    // The component goes whatever closing raised.
  }
  if (FSession != nullptr) {
    FSession->RemoveDatabase(this);
    if (FSession != Owner()) RemoveFreeNotification(FSession);
    FSession = nullptr;
  }
}

std::string TKSDBDatabase::EngineVersion() const { return KSDB_ENGINE_VERSION; }

void TKSDBDatabase::CheckClosed() const {
  if (FHandle != nullptr) ks::DatabaseError(SDatabaseOpen);
}

void TKSDBDatabase::CheckOpen() const {
  if (FHandle == nullptr) ks::DatabaseError(SDatabaseClosed);
}

// --- Properties -----------------------------------------------------------------

void TKSDBDatabase::SetDatabaseName(const std::string& value) {
  const std::string name = KSDBSlashesToBackslashes(value);
  // While loading, the session may not be bound yet, so the name is stored unchecked; BindSession
  // validates it later.
  if (IsLoading()) {
    FDatabaseName = name;
    return;
  }
  if (name == FDatabaseName) return;
  CheckClosed();
  // A folder path is accepted as a name only for a temporary database, so SetTemporary(true) has
  // to come before the path is set.
  if (!name.empty() && !FTemporary && KSDBIsPathName(name))
    ks::DatabaseError(ks::Format(SInvalidDatabaseName, name.c_str()));
  // Runs before the assignment, so a duplicate raises and leaves the old name in place.
  ValidateName(name);
  FDatabaseName = name;
}

void TKSDBDatabase::SetDirectory(const std::string& value) {
  const std::string dir = KSDBSlashesToBackslashes(value);
  if (IsLoading()) {
    FDirectory = dir;
    return;
  }
  if (dir != FDirectory) CheckClosed();
  // The root folder itself keeps its delimiter.
  std::string stored = KSDBExcludeTrailingBackslashes(dir);
  if (stored.empty() && !ks::Trim(dir).empty()) stored = std::string(1, KSDBPathDelimiter);
  FDirectory = stored;
}

void TKSDBDatabase::SetRemoteDatabase(const std::string& value) {
  const std::string name = ServerName(value);
  // The cleaned name is compared, so setting "/srv/" on an open database that already holds "srv"
  // counts as no change and does not raise.
  if (!IsLoading() && name != FRemoteDatabase) CheckClosed();
  FRemoteDatabase = name;
}

void TKSDBDatabase::SetKeepConnection(bool value) {
  if (value == FKeepConnection) return;
  FKeepConnection = value;
  // Switching this off closes the database at once if no dataset is counted as using it; with
  // FRefCount above 0 it stays open.
  if (!value && FRefCount == 0 && !IsLoading()) Close();
}

void TKSDBDatabase::SetKeepTablesOpen(bool value) {
  if (!IsLoading()) CheckClosed();
  FKeepTablesOpen = value;
}

void TKSDBDatabase::SetSessionName(const std::string& value) {
  if (IsLoading()) {
    FSessionName = value;
    return;
  }
  if (value == FSessionName) return;
  CheckClosed();
  FSessionName = value;
  // With required false, an unknown session name is no error: the component stays with its present
  // session until ConnectDatabase asks again with required true.
  BindSession(false);
}

void TKSDBDatabase::SetHandle(TKSDBDatabaseManager* value) {
  FHandle = value;
  // The flag makes DisconnectDatabase drop this manager without asking the session to close it. A
  // null value clears the handle and the flag but keeps the name and directory.
  FAcquiredHandle = value != nullptr;
  if (value == nullptr) return;
  FDatabaseName = value->Name();
  FDirectory = value->Directory();
}

// --- Session binding -------------------------------------------------------------

void TKSDBDatabase::ValidateName(const std::string& name) {
  if (name.empty() || FSession == nullptr) return;
  TKSDBDatabase* other = FSession->FindDatabase(name);
  if (other == nullptr || other == this) return;
  // A persistent database, or a temporary one still in use, keeps its name and the caller gets the
  // error.
  if (!other->Temporary() || other->FRefCount > 0)
    ks::DatabaseError(ks::Format(SDuplicateDatabaseName, name.c_str()));
  // The destructor of the unused temporary database closes it and takes it off the session's list,
  // which leaves the name free.
  delete other;
}

void TKSDBDatabase::BindSession(bool required) {
  if (IsDestroying()) {
    FSession = nullptr;
    return;
  }
  TKSDBEngine* engine = GetDefaultEngine();
  // A required binding goes through GetSessionByName, an optional one through FindSession; a null
  // result leaves the present binding untouched.
  TKSDBSession* session = required ? engine->GetSessionByName(FSessionName) : engine->FindSession(FSessionName);
  if (session == nullptr) return;
  if (session != FSession) {
    // The old session is left completely before the new one is joined, so the component is not
    // listed in two sessions.
    if (FSession != nullptr) {
      FSession->RemoveDatabase(this);
      if (FSession != Owner()) RemoveFreeNotification(FSession);
    }
    FSession = session;
    if (FSession != Owner()) FreeNotification(FSession);
    FSession->AddDatabase(this);
  }
  try {
    ValidateName(FDatabaseName);
  } catch (...) {
    // A clash found after the move clears the name, so the new session does not end up with two
    // databases of one name. The move to that session itself stands.
    FDatabaseName.clear();
    throw;
  }
  if (required) FSession->SetActive(true);
}

void TKSDBDatabase::SessionRemoved(bool rebind) {
  try {
    // Runs while FSession is still set, since closing the handle goes through it.
    Close();
  } catch (...) {
    // Closing over a session that goes cannot be refused.
  }
  if (FSession != nullptr) {
    FSession->RemoveDatabase(this);
    if (FSession != Owner()) RemoveFreeNotification(FSession);
    FSession = nullptr;
  }
  // Cleared before rebinding, or BindSession would look for the session that is being destroyed.
  FSessionName.clear();
  if (rebind) BindSession(false);
}

void TKSDBDatabase::Loaded() {
  ks::TCustomConnection::Loaded();
  // The inherited call may already have opened the connection, and opening binds the session
  // itself.
  if (!Connected()) BindSession(false);
}

// --- Connecting --------------------------------------------------------------------

void TKSDBDatabase::ConnectDatabase() {
  if (FHandle != nullptr) return;
  if (FDatabaseName.empty() && !FTemporary) ks::DatabaseError(SDatabaseNameMissing);
  BindSession(true);
  TKSDBSessionManager* manager = FSession->Handle();
  if (FSession->SessionType() == stRemote) {
    // A remote session opens by FRemoteDatabase with no directory; FDatabaseName stays a local
    // label.
    TKSDBSessionDatabase* opened = manager->OpenDatabase(FRemoteDatabase, std::string(), false, false, FKeepTablesOpen);
    FHandle = KSDBDatabaseManagerOf(opened);
    FAcquiredHandle = false;
    return;
  }
  std::string name = KSDBTrimBackslashes(FDatabaseName);
  std::string directory;
  // Three cases follow: a memory database gets its path from DoGetPath, a temporary database named
  // by a folder keeps that path as its name, and any other uses the trimmed name with FDirectory.
  if (KSDBIsMemoryDirectory(FDatabaseName)) {
    manager->DoGetPath(name, directory);
  } else {
    directory = FDirectory;
    // A temporary database named by its folder keeps that folder's name.
    if (KSDBIsPathName(FDatabaseName)) name = FDatabaseName;
  }
  TKSDBSessionDatabase* opened = manager->OpenDatabase(name, directory, false, false, FKeepTablesOpen);
  FHandle = KSDBDatabaseManagerOf(opened);
  // This handle was opened through the session, so DisconnectDatabase has to close it there.
  FAcquiredHandle = false;
}

void TKSDBDatabase::DisconnectDatabase() {
  if (FHandle == nullptr) return;
  // Datasets go first, while the database their cursors work on is still open.
  CloseDataSets();
  if (FAcquiredHandle) {
    FAcquiredHandle = false;
  } else if (FSession != nullptr && FSession->Active()) {
    // Reached only for a handle opened here and only while the session is active; otherwise the
    // pointer is simply forgotten.
    FSession->FHandle->CloseDatabase(FHandle);
  }
  FHandle = nullptr;
  FRefCount = 0;
}

void TKSDBDatabase::CloseDataSets() {
  // The count is read again on each pass, because closing one dataset can detach it and others
  // with it.
  while (DataSetCount() > 0) {
    ks::TDataSet* ds = DataSets(DataSetCount() - 1);
    // A query also gives up its prepared statement, which lives in this
    // database.
    if (auto* bound = dynamic_cast<TKSDBDBDataSet*>(ds)) {
      bound->CloseForDatabase();
    } else {
      ds->Close();
    }
    // A dataset that stays attached after closing is detached here, or the
    // loop would not end.
    if (DataSetCount() > 0 && DataSets(DataSetCount() - 1) == ds) UnRegisterClient(ds);
  }
}

// --- Transactions -------------------------------------------------------------------

void TKSDBDatabase::CheckInTransaction() const {
  CheckOpen();
  if (!FHandle->InTransaction()) ks::DatabaseError(ks::Format(SNotInTransaction, FDatabaseName.c_str()));
}

void TKSDBDatabase::StartTransaction(const ks::TStrings* tables) {
  CheckOpen();
  if (FHandle->InTransaction()) ks::DatabaseError(ks::Format(SInTransaction, FDatabaseName.c_str()));
  // Fires before the transaction starts, so a handler that raises prevents it. OnCommit and
  // OnRollback fire afterwards, and only if the engine call succeeded.
  if (OnStartTransaction) OnStartTransaction(this);
  if (tables == nullptr) {
    FHandle->StartTransaction(false);
  } else {
    const std::vector<std::string> list = ToVector(*tables);
    // An empty list is still passed as a list; only a null pointer asks for all tables.
    FHandle->StartTransaction(false, &list);
  }
}

void TKSDBDatabase::Commit(bool forceFlush) {
  CheckInTransaction();
  FHandle->CommitTransaction(forceFlush, true, false);
  if (OnCommit) OnCommit(this);
}

void TKSDBDatabase::Rollback() {
  CheckInTransaction();
  FHandle->RollbackTransaction(false);
  if (OnRollback) OnRollback(this);
}

void TKSDBDatabase::EndTransaction(bool commit, bool forceFlush) {
  CheckInTransaction();
  if (commit)
    FHandle->CommitTransaction(forceFlush, true, false);
  else
    FHandle->RollbackTransaction(false);
}

// --- Backup and restore --------------------------------------------------------------

template <class Call>
bool TKSDBDatabase::WithBackupHooks(const TSteppedProgressEvent& progress, const TLogEvent& log, Call&& call) {
  CheckOpen();
  TKSDBDatabaseManager* manager = FHandle;
  // The hooks hold progress and log by reference, so they are valid only during this call.
  manager->OnSteppedProgress = [this, &progress](const std::string& step, uint16_t percent) {
    if (progress) progress(this, step, percent);
  };
  manager->OnLog = [this, &log](const std::string& text) {
    if (log) log(this, text);
  };
  // The destructor clears both hooks on a normal return and on an exception, so the manager, which
  // other components may share, does not keep references to this call's arguments.
  struct TClearHooks {
    TKSDBDatabaseManager* m;
    ~TClearHooks() {
      m->OnSteppedProgress = nullptr;
      m->OnLog = nullptr;
    }
  } clear{manager};
  // The two flags tell the manager whether a handler is assigned.
  return call(manager, static_cast<bool>(progress), static_cast<bool>(log));
}

bool TKSDBDatabase::Backup(const std::string& backupName, const std::string& backupDescription, uint8_t compression,
                           const ks::TStrings& backupTables) {
  const std::vector<std::string> tables = ToVector(backupTables);
  return WithBackupHooks(OnBackupProgress, OnBackupLog, [&](TKSDBDatabaseManager* m, bool sendProgress, bool sendLog) {
    return m->Backup(backupName, backupDescription, compression, tables, sendProgress, sendLog);
  });
}

bool TKSDBDatabase::Restore(const std::string& backupName, const ks::TStrings& backupTables) {
  const std::vector<std::string> tables = ToVector(backupTables);
  return WithBackupHooks(OnRestoreProgress, OnRestoreLog, [&](TKSDBDatabaseManager* m, bool sendProgress, bool sendLog) {
    return m->Restore(backupName, tables, sendProgress, sendLog);
  });
}

bool TKSDBDatabase::BackupInfo(const std::string& backupName, std::string& backupDescription,
                               ks::TDateTime& backupDateTime, ks::TStrings& backupTables) {
  CheckOpen();
  std::vector<std::string> tables;
  double when = 0;
  std::string description;
  const bool ok = FHandle->BackupInfo(backupName, description, when, tables);
  // The caller's variables are written only after the engine call returns, so an exception leaves
  // them as they were. Table names are added to whatever backupTables already holds.
  backupDescription = description;
  backupDateTime = when;
  for (const std::string& t : tables) backupTables.Add(t);
  return ok;
}


}  // namespace ksdb
