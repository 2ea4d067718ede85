// The database manager: tables, registries and transactions of one database.
#include "engine/storage/ksdben/database_manager.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/journal.h"
#include "engine/storage/ksdben/quietly.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_files.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

namespace {

// Manages the tables of one database and groups their changes into transactions. FTableManagers
// owns the table managers, sorted by bare name so that a binary search finds them; tables are
// taken through OpenTable or CreateTable and handed back through CloseTable. A transaction covers
// either the whole database, under one database lock, or a named set of tables kept in
// FTransactionTableManagers. Commit first lets the tables prepare their parts, then runs them as
// one commit and ends each part; rollback goes table by table. A remote session has neither lock
// manager nor journal, so local work is refused or skipped there.
constexpr size_t kMaxNameLength = 60;

std::string TrimText(const std::string& value) { return std::string(KSDBTrimmedView(value)); }

bool SameTrimmedName(const std::string& a, const std::string& b) {
  return KSDBCompareText(TrimText(a), TrimText(b)) == 0;
}

}  // namespace

// Reduces whatever a caller passes to the key of the table list. With the extension ".dat", "
// /data/Orders.DAT " is trimmed, loses its folder and then its extension, whatever the case, and
// gives "Orders". The length cut comes last so that a long name still loses its extension whole;
// names that agree in their first 60 characters become the same table.
std::string TKSDBDatabaseManager::BareTableName(const std::string& Value, const std::string& Extension) {
  std::string name = TrimText(Value);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  if (!Extension.empty() && name.size() >= Extension.size() &&
      KSDBCompareText(std::string_view(name).substr(name.size() - Extension.size()), Extension) == 0)
    name.resize(name.size() - Extension.size());
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

// --- Life --------------------------------------------------------------------------

TKSDBDatabaseManager::TKSDBDatabaseManager(TKSDBSessionManager* Owner, const std::string& NewDirectory,
                                           const std::string& NewName)
    : TKSDBSessionDatabase(Owner, NewDirectory, NewName), FName(NewName.substr(0, kMaxNameLength)) {
  // A remote database stops here, so FLockManager and FJournal stay null. Code that uses them must
  // test IsRemote() or the pointer first.
  if (Owner->IsRemote()) {
    FReadOnly = RemoteReadOnly();
    return;
  }
  FLockManager = std::make_unique<TKSDBDatabaseLockManager>(this);
  FLockManager->Open();
  FReadOnly = FLockManager->ReadOnly();
  FJournal = std::make_unique<TKSDBJournal>(this);
  FNetworkFolder = !InMemory() && KSDBIsNetworkFolder(Directory());
}

// The order matters: an open transaction is rolled back while tables and locks still exist, then
// statements go, then cursors, then the tables, and the lock manager last. A failure in the reset
// or in closing the journal is swallowed, since a destructor must not throw.
TKSDBDatabaseManager::~TKSDBDatabaseManager() {
  QuietlyOnFailure([&] { Reset(false); });
  // From here on RemoveCursor and RemoveStatementManager leave the lists alone. A client that
  // unregisters itself while its list is being cleared would otherwise erase from a list under
  // destruction.
  FFreeing = true;
  FStatementManagerList.clear();
  FCursorList.clear();
  // These pointers do not own their tables, so they are dropped before FTableManagers destroys
  // what they point to.
  FTransactionTableManagers.clear();
  FInTransaction = false;
  FTableManagers.clear();
  // The journal's owner byte lives in the lock file.
  QuietlyOnFailure([&] {
    if (FJournal) FJournal->Close();
  });
  FJournal.reset();
  FLockManager.reset();
}

void TKSDBDatabaseManager::Reset(bool AResetCursors) {
  FResetting = true;
  // The guard clears the flag however the reset ends; a raising rollback would otherwise leave the
  // database marked as resetting.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FResetting};
  FCallbackDatabaseObject.reset();
  if (!IsRemote() && FInTransaction) RollbackTransaction(true);
  for (auto& statement : FStatementManagerList) statement->Reset();
  // Statements are reset in either case; cursors and tables only on request. The destructor passes
  // false because it is about to free them anyway.
  if (AResetCursors) {
    for (auto& cursor : FCursorList) cursor->Reset();
    for (auto& table : FTableManagers) table->Reset();
  }
}

// Gives the name shown in errors: the folder without trailing slashes, so "/data/shop/" becomes
// "/data/shop". A folder made of slashes alone, such as "/", is stripped to nothing and falls back
// to the database's name.
std::string TKSDBDatabaseManager::ProperDatabaseName() const {
  if (IsRemote()) return FName;
  std::string folder = TrimText(Directory());
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (folder.empty()) return FName;
  return folder;
}

bool TKSDBDatabaseManager::IsRemote() const { return SessionManager()->IsRemote(); }

// The name alone decides: a database called "Memory", in any case, is held in memory whatever its
// directory.
bool TKSDBDatabaseManager::InMemory() const { return KSDBCompareText(FName, "Memory") == 0; }

uint16_t TKSDBDatabaseManager::ProgressPercent() const { return SessionManager()->GetProgressPercent(); }

void TKSDBDatabaseManager::RaiseRemote() const { KSDBRaiseRemoteNotAvailable(SessionManager()->GetRemoteLocation()); }

// --- Registries --------------------------------------------------------------------

void TKSDBDatabaseManager::AddCursor(std::unique_ptr<TKSDBDatabaseClient> CursorToAdd) {
  FCursorList.push_back(std::move(CursorToAdd));
}

// Hands ownership back to the caller, who decides when the cursor dies; dropping the result
// destroys it at once. Null means it was not listed or the whole database is being freed. The
// session is told first, in both cases.
std::unique_ptr<TKSDBDatabaseClient> TKSDBDatabaseManager::RemoveCursor(TKSDBDatabaseClient* CursorToRemove) {
  SessionManager()->DoRemoveCursor(CursorToRemove);
  if (FFreeing) return nullptr;
  auto it = std::find_if(FCursorList.begin(), FCursorList.end(),
                         [&](const auto& c) { return c.get() == CursorToRemove; });
  if (it == FCursorList.end()) return nullptr;
  std::unique_ptr<TKSDBDatabaseClient> removed = std::move(*it);
  FCursorList.erase(it);
  return removed;
}

void TKSDBDatabaseManager::AddStatementManager(std::unique_ptr<TKSDBDatabaseClient> StatementManagerToAdd) {
  FStatementManagerList.push_back(std::move(StatementManagerToAdd));
}

// Works as RemoveCursor does, with the same transfer of ownership and the same null results.
std::unique_ptr<TKSDBDatabaseClient> TKSDBDatabaseManager::RemoveStatementManager(
    TKSDBDatabaseClient* StatementManagerToRemove) {
  SessionManager()->DoRemoveStatementManager(StatementManagerToRemove);
  if (FFreeing) return nullptr;
  auto it = std::find_if(FStatementManagerList.begin(), FStatementManagerList.end(),
                         [&](const auto& s) { return s.get() == StatementManagerToRemove; });
  if (it == FStatementManagerList.end()) return nullptr;
  std::unique_ptr<TKSDBDatabaseClient> removed = std::move(*it);
  FStatementManagerList.erase(it);
  return removed;
}

TKSDBDatabaseClient* TKSDBDatabaseManager::FindCursorByRemoteID(uint32_t ID) const {
  for (const auto& cursor : FCursorList)
    if (cursor->RemoteID() == ID) return cursor.get();
  return nullptr;
}

// --- Table list --------------------------------------------------------------------

bool TKSDBDatabaseManager::FindTableManager(const std::string& TableName, int32_t& Index) const {
  const std::string_view wanted = KSDBTrimmedView(TableName);
  int32_t low = 0;
  int32_t high = static_cast<int32_t>(FTableManagers.size()) - 1;
  while (low <= high) {
    const int32_t mid = (low + high) / 2;
    const int cmp = KSDBCompareText(KSDBTrimmedView(FTableManagers[mid]->TableName()), wanted);
    if (cmp == 0) {
      Index = mid;
      return true;
    }
    if (cmp < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  Index = low;
  return false;
}

TKSDBTableManager* TKSDBDatabaseManager::FindTable(const std::string& TableName) const {
  int32_t index = 0;
  return FindTableManager(BareTableName(TableName, Engine().DataExtension()), index) ? FTableManagers[index].get()
                                                                                     : nullptr;
}

namespace {

// Trimmed and upper-cased so that the hash map treats names as equal much as the table list does:
// " orders" and "Orders" share one key.
std::string RecordIDBoundKey(const std::string& TableName) {
  std::string key(KSDBTrimmedView(TableName));
  for (char& c : key) c = KSDBUpCase(c);
  return key;
}

}  // namespace

// A later call for the same table replaces the kept pair.
void TKSDBDatabaseManager::KeepRecordIDBound(const std::string& TableName, int32_t Stamp, int32_t Highest) {
  FKeptRecordIDBounds[RecordIDBoundKey(TableName)] = {Stamp, Highest};
}

// On a miss both outputs are left untouched. Stamp is handed back without being compared to
// anything here; judging whether the bound still holds is up to the caller.
bool TKSDBDatabaseManager::KeptRecordIDBound(const std::string& TableName, int32_t& Stamp, int32_t& Highest) const {
  auto it = FKeptRecordIDBounds.find(RecordIDBoundKey(TableName));
  if (it == FKeptRecordIDBounds.end()) return false;
  Stamp = it->second.Stamp;
  Highest = it->second.Highest;
  return true;
}

void TKSDBDatabaseManager::InsertTableManager(std::unique_ptr<TKSDBTableManager> TableManager) {
  int32_t index = 0;
  // The result is ignored because only the position matters. Inserting there keeps the list
  // sorted, which FindTableManager relies on.
  FindTableManager(TableManager->TableName(), index);
  FTableManagers.insert(FTableManagers.begin() + index, std::move(TableManager));
}

// Takes the table out of the list and passes on its ownership. A caller that ignores the result
// destroys the manager on the spot, and its pointer must not be used afterwards.
std::unique_ptr<TKSDBTableManager> TKSDBDatabaseManager::ExtractTableManager(TKSDBTableManager* TableManager) {
  auto it = std::find_if(FTableManagers.begin(), FTableManagers.end(),
                         [&](const auto& t) { return t.get() == TableManager; });
  if (it == FTableManagers.end()) return nullptr;
  std::unique_ptr<TKSDBTableManager> result = std::move(*it);
  FTableManagers.erase(it);
  // The transaction list holds bare pointers, so the table must leave it too, or a later commit or
  // rollback would reach a destroyed manager.
  auto inTrans = std::find(FTransactionTableManagers.begin(), FTransactionTableManagers.end(), TableManager);
  if (inTrans != FTransactionTableManagers.end()) FTransactionTableManagers.erase(inTrans);
  return result;
}

// --- Tables --------------------------------------------------------------------------

TKSDBTableManager* TKSDBDatabaseManager::OpenTable(const std::string& ExistingTableName,
                                                   const std::string& ExistingErrorTableName, bool IsExclusive,
                                                   bool IsTemporary, bool IsResultSet, bool IsSourceTable,
                                                   bool IsSystemOpen, bool DoHeaderChecks) {
  const std::string tableName = BareTableName(ExistingTableName, IsTemporary ? Engine().DataTempExtension()
                                                                             : Engine().DataExtension());
  // True for an ordinary table (false, false) and for a result set's source table (true, true). A
  // result set's own table is not counted as a client use. CloseTable applies the same test, so
  // both calls must be given the same flags.
  const bool counted = IsSourceTable == IsResultSet;
  int32_t index = 0;
  TKSDBTableManager* table = nullptr;
  if (FindTableManager(tableName, index)) {
    table = FTableManagers[index].get();
    // A system open of a listed table only borrows the manager: no use is added and no header is
    // checked.
    if (IsSystemOpen) return table;
    if (table->UseCount() > 0 || table->InTransaction() || KeepTablesOpen()) {
      // Exclusive use conflicts both ways: the table is already exclusive, or the caller wants it
      // so. A table without users that only the transaction still holds is let through, so a table
      // closed during a transaction can be opened again within it.
      if ((table->Exclusive() || IsExclusive) && (table->UseCount() > 0 || !table->InTransaction()))
        KSDBRaiseError(KSDB_OSEACCES, {.DatabaseName = ProperDatabaseName(), .TableName = table->ProperTableName()});
      table->OpenTable(false, DoHeaderChecks);
    } else {
      table->SetExclusive(IsExclusive);
      table->SetTemporary(IsTemporary);
      table->OpenTable(false, DoHeaderChecks);
      // A table opened in the middle of a whole-database transaction has to join it, or its
      // changes would bypass commit and rollback. Restricted transactions cover their named tables
      // only, and result sets stay out.
      if (FInTransaction && !FRestrictedTransaction && !IsResultSet) table->StartTransaction();
    }
  } else {
    auto created = std::make_unique<TKSDBTableManager>(this, tableName, ExistingErrorTableName, IsExclusive,
                                                       IsTemporary, FReadOnly);
    // The table is opened before it is listed, so a failed open destroys the new manager and
    // leaves the list as it was.
    created->OpenTable(IsSystemOpen, DoHeaderChecks);
    if (FInTransaction && !FRestrictedTransaction && !IsResultSet) created->StartTransaction();
    table = created.get();
    InsertTableManager(std::move(created));
  }
  if (!IsSystemOpen && counted) table->IncClientUseCount();
  return table;
}

void TKSDBDatabaseManager::CloseTable(TKSDBTableManager* ExistingTableManager, bool FreeIfTemporary,
                                      bool IsResultSet, bool IsSourceTable, bool IsSystemOpen) {
  auto it = std::find_if(FTableManagers.begin(), FTableManagers.end(),
                         [&](const auto& t) { return t.get() == ExistingTableManager; });
  if (it == FTableManagers.end()) {
    KSDBRaiseError(KSDB_OSENOENT,
                   {.DatabaseName = ProperDatabaseName(),
                    .TableName = ExistingTableManager != nullptr ? ExistingTableManager->ProperTableName() : ""});
  }
  TKSDBTableManager* table = ExistingTableManager;
  if (IsSystemOpen) {
    table->CloseTable(FreeIfTemporary, true);
    // A table still in a transaction stays listed even without users, because commit or rollback
    // has yet to deal with it; CloseUnusedTables removes it later.
    if (table->UseCount() == 0 && !table->InTransaction()) ExtractTableManager(table);
    return;
  }
  if (table->UseCount() > 0) table->CloseTable(FreeIfTemporary, false);
  // With KeepTablesOpen an idle table stays listed for quick reuse, unless it is exclusive, since
  // holding on to it would shut others out.
  if (table->UseCount() == 0 && !table->InTransaction() && (!KeepTablesOpen() || table->Exclusive())) {
    // This destroys the manager, so the method must return without touching table again.
    ExtractTableManager(table);
    return;
  }
  if (IsSourceTable == IsResultSet) table->DecClientUseCount();
}

TKSDBTableManager* TKSDBDatabaseManager::CreateTable(const std::string& NewTableName,
                                                     const TKSDBTableDefinition& Definition, bool IsTemporary,
                                                     bool UseTemporaryFlag, bool IsResultSet) {
  CheckNotReadOnly(NewTableName);
  const std::string tableName =
      BareTableName(NewTableName, IsTemporary ? Engine().DataTempExtension() : Engine().DataExtension());
  int32_t index = 0;
  // An idle manager left in the list under this name is reused, as a second entry would make
  // lookups ambiguous. One with users or in a transaction is refused.
  if (FindTableManager(tableName, index)) {
    TKSDBTableManager* table = FTableManagers[index].get();
    if (table->UseCount() > 0 || table->InTransaction())
      KSDBRaiseError(KSDB_OSEACCES, {.DatabaseName = ProperDatabaseName(), .TableName = table->ProperTableName()});
    table->SetExclusive(true);
    table->SetTemporary(IsTemporary);
    table->CreateTable(Definition, UseTemporaryFlag, IsResultSet);
    return table;
  }
  auto created = std::make_unique<TKSDBTableManager>(this, tableName, std::string(), true, IsTemporary, FReadOnly);
  // The files are made before the manager is listed, so a failed creation adds nothing to the
  // list.
  created->CreateTable(Definition, UseTemporaryFlag, IsResultSet);
  TKSDBTableManager* table = created.get();
  InsertTableManager(std::move(created));
  return table;
}

void TKSDBDatabaseManager::RenameTable(const std::string& ExistingTableName,
                                       TKSDBDatabaseManager* NewDatabaseManager, const std::string& NewTableName,
                                       bool BackupExtensions) {
  CheckNotReadOnly(ExistingTableName);
  if (IsRemote()) RaiseRemote();
  if (NewDatabaseManager == nullptr) NewDatabaseManager = this;
  const std::string tableName = BareTableName(ExistingTableName, Engine().DataExtension());
  int32_t index = 0;
  if (!FindTableManager(tableName, index)) {
    // A table that is not listed gets a manager for this one operation; it is never listed and
    // dies on return.
    TKSDBTableManager temporary(this, tableName, std::string(), true, false, FReadOnly);
    temporary.RenameTable(NewDatabaseManager, NewTableName, BackupExtensions);
    return;
  }
  TKSDBTableManager* table = FTableManagers[index].get();
  if (table->UseCount() > 0)
    KSDBRaiseError(KSDB_OSEACCES, {.DatabaseName = ProperDatabaseName(), .TableName = table->ProperTableName()});
  // The setting is switched off for the close and the rename and put back on both ways out, or one
  // failed rename would leave it changed for later calls.
  const bool keep = KeepTablesOpen();
  SetKeepTablesOpen(false);
  try {
    table->CloseTable(false, true);
    table->RenameTable(NewDatabaseManager, NewTableName, BackupExtensions);
  } catch (...) {
    SetKeepTablesOpen(keep);
    throw;
  }
  SetKeepTablesOpen(keep);
  // The entry must leave the list before its name changes. Renamed in place, it would sit in the
  // wrong spot and the binary search would miss it and perhaps others.
  std::unique_ptr<TKSDBTableManager> moved = ExtractTableManager(table);
  // Files moved to another database leave this one's list: the table
  // manager would name files that are no longer in this folder.
  if (NewDatabaseManager != this) return;
  moved->SetTableName(BareTableName(NewTableName, Engine().DataExtension()));
  InsertTableManager(std::move(moved));
}

void TKSDBDatabaseManager::DeleteTable(const std::string& ExistingTableName) {
  CheckNotReadOnly(ExistingTableName);
  if (IsRemote()) RaiseRemote();
  const std::string tableName = BareTableName(ExistingTableName, Engine().DataExtension());
  int32_t index = 0;
  // As in RenameTable, an unlisted table is handled by a passing manager and a listed one must
  // have no users.
  if (!FindTableManager(tableName, index)) {
    TKSDBTableManager temporary(this, tableName, std::string(), true, false, FReadOnly);
    temporary.DeleteTable();
    return;
  }
  TKSDBTableManager* table = FTableManagers[index].get();
  if (table->UseCount() > 0)
    KSDBRaiseError(KSDB_OSEACCES, {.DatabaseName = ProperDatabaseName(), .TableName = table->ProperTableName()});
  const bool keep = KeepTablesOpen();
  SetKeepTablesOpen(false);
  try {
    table->CloseTable(false, true);
    table->DeleteTable();
  } catch (...) {
    SetKeepTablesOpen(keep);
    throw;
  }
  SetKeepTablesOpen(keep);
  // The files are gone by now, and dropping the result destroys the manager too. After a failed
  // deletion this line is not reached and the table stays listed.
  ExtractTableManager(table);
}

// A listed table counts as existing without a look at the folder. OpenOnly stops there, so it also
// works for a remote session, which would otherwise raise.
bool TKSDBDatabaseManager::TableExists(const std::string& SearchTableName, bool OpenOnly, bool IsTemporary) {
  const std::string extension = IsTemporary ? Engine().DataTempExtension() : Engine().DataExtension();
  const std::string tableName = BareTableName(SearchTableName, extension);
  int32_t index = 0;
  if (FindTableManager(tableName, index)) return true;
  if (OpenOnly) return false;
  if (IsRemote()) RaiseRemote();
  // The path is joined without a separator, so Directory() has to end with one.
  return KSDBGetFileRegistry().FileExists(Directory() + tableName + extension, InMemory(), false);
}

void TKSDBDatabaseManager::ListTableNames(std::vector<std::string>& TableNameList) {
  TableNameList.clear();
  if (IsRemote()) RaiseRemote();
  KSDBGetFileRegistry().GetFileNames(InMemory(), Directory() + "*" + Engine().DataExtension(), false, false,
                                     TableNameList);
}

void TKSDBDatabaseManager::SyncFolder(const std::string& ProperTableName) {
  if (KSDBGetFileRegistry().SyncFolder(Directory(), InMemory()) < 0)
    KSDBRaiseError(KSDB_WRITEERR, {.DatabaseName = ProperDatabaseName(), .TableName = ProperTableName});
}

// Each probe is a look at the folder, and the names below the last free one
// are mostly still taken (the result tables of the statements still
// prepared), so the search starts where this thread last found a free name
// in the folder and wraps round to the start.  Every name is still probed
// before it is given out; the hint only saves probes.
std::string TKSDBDatabaseManager::GetTempTableName() {
  constexpr uint32_t kNames = 0x10000;
  // The hint is kept per thread and needs no lock. In-memory databases get a "*" before the
  // folder, so they do not share a hint with a disk database in the same one.
  thread_local std::unordered_map<std::string, uint32_t> lastFree;
  const std::string prefix = KSDBTempNameStem();
  uint32_t& start = lastFree[(InMemory() ? "*" : "") + Directory()];
  for (uint32_t i = 0; i < kNames; ++i) {
    // Wraps round within 65536 names: starting at 5, step 65531 gives 65536 % 65536 = 0.
    const uint32_t n = (start + i) % kNames;
    // Looked for without an extension: a temporary table's files carry the
    // temporary extensions, which need not be the tables' own.
    const std::string bare = prefix + std::to_string(n);
    if (!TableExists(bare, false, true)) {
      // The hint stays on the name given out, not the one after it, and nothing is reserved. Until
      // a table exists under that name, the next call can return it again, so create the table
      // before asking for another.
      start = n;
      return bare + Engine().DataExtension();
    }
  }
  return prefix + Engine().DataExtension();
}

// A lock file that cannot be read stops reading and writing alike; one that merely cannot be
// written stops writers only. Without a lock manager, as in a remote session, there is nothing to
// report.
void TKSDBDatabaseManager::CheckLockFileAccess(const std::string& TableName, bool Writing) const {
  if (!FLockManager || FLockManager->LockFileProblem().empty()) return;
  if (FLockManager->LockFileUnreadable()) {
    KSDBRaiseError(KSDB_OSFILEACCESS, {.DatabaseName = ProperDatabaseName(), .TableName = TableName,
                                       .Message = FLockManager->LockFileProblem()});
  }
  if (Writing) {
    KSDBRaiseError(KSDB_OSFILEWRITEACCESS, {.DatabaseName = ProperDatabaseName(), .TableName = TableName,
                                            .Message = FLockManager->LockFileProblem()});
  }
}

void TKSDBDatabaseManager::CheckNotReadOnly(const std::string& TableName) const {
  // Tried first because it raises with the lock file's own message; the plain access error below
  // serves a database that is read-only for another reason.
  if (FReadOnly) CheckLockFileAccess(TableName, true);
  if (FReadOnly) KSDBRaiseError(KSDB_OSEACCES, {.DatabaseName = ProperDatabaseName(), .TableName = TableName});
}

// --- Transactions ------------------------------------------------------------------

void TKSDBDatabaseManager::FireTransactionTrigger(uint8_t Kind, const std::vector<std::string>* Tables) {
  if (FSuppressTriggers) return;
  Engine().TransactionTrigger(Kind, SessionManager(), this, Tables);
}

// Goes in reverse order and swallows failures, because it runs while another error is already on
// its way to the caller.
void TKSDBDatabaseManager::RollbackTables(const std::vector<TKSDBTableManager*>& Tables) {
  for (auto it = Tables.rbegin(); it != Tables.rend(); ++it) QuietlyOnFailure([&] { (*it)->RollbackTransaction(); });
}

// Returns silently when the database is read-only or already in a transaction, so calls do not
// nest: one commit ends it however often it was started. An empty TablesList means the same as a
// null one, the whole database.
void TKSDBDatabaseManager::StartTransaction(bool NoRemoteCall, const std::vector<std::string>* TablesList) {
  if (FReadOnly || FInTransaction) return;
  if (IsRemote() && !NoRemoteCall) RaiseRemote();
  if (TablesList != nullptr && !TablesList->empty()) {
    FRestrictedTransaction = true;
    std::vector<std::string> names;
    for (const std::string& listed : *TablesList) names.push_back(BareTableName(listed, Engine().DataExtension()));
    try {
      for (const std::string& name : names)
        if (FindTable(name) == nullptr) OpenTable(name, name, false, false, false, false, true, true);
    } catch (...) {
      // Some of the named tables may be open by now through system opens that count no client; the
      // ones without users are closed again.
      FRestrictedTransaction = false;
      CloseUnusedTables();
      throw;
    }
    FTransactionTableManagers.clear();
    for (const auto& table : FTableManagers)
      for (const std::string& name : names)
        if (SameTrimmedName(table->TableName(), name)) {
          // The break adds a table once even when TablesList names it twice, so its transaction is
          // not started twice.
          FTransactionTableManagers.push_back(table.get());
          break;
        }
    // One order for every process: two transactions over the same tables
    // named in opposite orders take the transaction bytes in the same
    // sequence and so cannot wait for each other.
    std::stable_sort(FTransactionTableManagers.begin(), FTransactionTableManagers.end(),
                     [](TKSDBTableManager* a, TKSDBTableManager* b) {
                       const int32_t ia = a->TableLockManager() ? a->TableLockManager()->TableID() : 0;
                       const int32_t ib = b->TableLockManager() ? b->TableLockManager()->TableID() : 0;
                       return ia < ib;
                     });
    std::vector<TKSDBTableManager*> started;
    try {
      for (TKSDBTableManager* table : FTransactionTableManagers) {
        table->StartTransaction();
        started.push_back(table);
      }
      FInTransaction = true;
      // The trigger runs inside the try, so one that raises cancels the start: the tables are
      // rolled back and the flags cleared.
      FireTransactionTrigger(0, TablesList);
    } catch (...) {
      RollbackTables(FTransactionTableManagers);
      FInTransaction = false;
      FRestrictedTransaction = false;
      FTransactionTableManagers.clear();
      CloseUnusedTables();
      throw;
    }
    return;
  }
  FRestrictedTransaction = false;
  // Taken outside the try: if the lock is refused nothing has started yet, and there is nothing to
  // undo or unlock.
  if (!IsRemote()) FLockManager->TransLockDatabase();
  try {
    for (const auto& table : FTableManagers) table->StartTransaction();
    FInTransaction = true;
    FireTransactionTrigger(0, nullptr);
  } catch (...) {
    std::vector<TKSDBTableManager*> all;
    for (const auto& table : FTableManagers) all.push_back(table.get());
    RollbackTables(all);
    if (!IsRemote()) QuietlyOnFailure([&] { FLockManager->TransUnlockDatabase(); });
    FInTransaction = false;
    throw;
  }
}

// Takes the write locks of all tables or of none. Each lock is tried briefly; on the first refusal
// those already taken are given back, and the whole round is repeated after a pause until the time
// limit is reached.
void TKSDBDatabaseManager::WriteLockTables(const std::vector<TKSDBTableManager*>& Tables) {
  // Taking them one by one with the full wait could leave two commits each
  // holding what the other waits for.
  constexpr uint32_t kShortWaitMs = 50;
  const uint32_t start = KSDBGetTickCount();
  const uint32_t limit = static_cast<uint32_t>(Engine().WriteLockTimeout()) * 1000u;
  for (;;) {
    std::vector<TKSDBTableLockManager*> taken;
    TKSDBTableManager* refused = nullptr;
    for (TKSDBTableManager* table : Tables) {
      TKSDBTableLockManager* lock = table->TableLockManager();
      // The same tables are passed over as in CommitTables, so no lock is taken for a table that
      // will not be committed.
      if (lock == nullptr || table->ReadOnly() || !table->InTransaction()) continue;
      if (!lock->TryWriteLock(kShortWaitMs)) {
        refused = table;
        break;
      }
      taken.push_back(lock);
    }
    if (refused == nullptr) return;
    for (TKSDBTableLockManager* lock : taken) QuietlyOnFailure([&] { lock->WriteUnlock(false); });
    // The limit is tested only after a failed round, so at least one full round is made even with
    // a timeout of 0. The timeout is in seconds: 5 gives 5000 ms.
    if (KSDBGetTickCount() - start >= limit)
      KSDBRaiseError(KSDB_WRITELOCK, {.DatabaseName = ProperDatabaseName(), .TableName = refused->ProperTableName()});
    // A random pause of 1 to 20 ms keeps two waiting commits from retrying in step and refusing
    // each other again and again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + std::rand() % 20));
  }
}

void TKSDBDatabaseManager::CommitTables(const std::vector<TKSDBTableManager*>& Tables, bool ForceFlush,
                                        bool ReleaseLocks) {
  std::vector<TKSDBTableManager*> parts;
  TKSDBCommit commit(*this, ForceFlush);
  // While this is set, the tables' PrepareCommit calls can find the commit they belong to. The
  // object lives on this stack frame, so the pointer is cleared on both paths before the method
  // ends.
  FActiveCommit = &commit;
  bool failed = false;
  std::exception_ptr error;
  try {
    for (TKSDBTableManager* table : Tables) {
      if (table->ReadOnly() || !table->InTransaction()) continue;
      // Listed before it prepares, so that a table failing halfway through still gets its
      // EndCommit below.
      parts.push_back(table);
      table->PrepareCommit(ForceFlush);
    }
    FActiveCommit = nullptr;
    commit.Run();
  } catch (...) {
    FActiveCommit = nullptr;
    failed = true;
    // The error is held back until every prepared table has been told of the failure, and only
    // then raised again.
    error = std::current_exception();
  }
  for (TKSDBTableManager* table : parts) {
    if (failed) {
      QuietlyOnFailure([&] { table->EndCommit(ReleaseLocks, true); });
    } else {
      table->EndCommit(ReleaseLocks, false);
    }
  }
  if (error) std::rethrow_exception(error);
}

void TKSDBDatabaseManager::CommitTransaction(bool ForceFlush, bool ReleaseLocks, bool NoRemoteCall) {
  if (FReadOnly || !FInTransaction) return;
  if (IsRemote() && !NoRemoteCall) RaiseRemote();
  std::vector<TKSDBTableManager*> tables;
  if (FRestrictedTransaction) {
    // Locks are taken in the transaction's own order, the same for every process, while the commit
    // itself runs through the tables in reverse.
    tables.assign(FTransactionTableManagers.rbegin(), FTransactionTableManagers.rend());
    WriteLockTables(FTransactionTableManagers);
    CommitTables(tables, ForceFlush, ReleaseLocks);
  } else {
    for (auto it = FTableManagers.rbegin(); it != FTableManagers.rend(); ++it) tables.push_back(it->get());
    if (!IsRemote()) FLockManager->TransWriteLockDatabase();
    try {
      CommitTables(tables, ForceFlush, ReleaseLocks);
    } catch (...) {
      // Only the write lock is given back. The transaction lock and FInTransaction stay, so the
      // caller is still in the transaction and can commit again or roll back.
      if (!IsRemote()) QuietlyOnFailure([&] { FLockManager->TransWriteUnlockDatabase(); });
      throw;
    }
    if (!IsRemote()) {
      if (ReleaseLocks) {
        FLockManager->TransWriteUnlockAndUnlockDatabase();
      } else {
        FLockManager->TransWriteUnlockDatabase();
      }
    }
  }
  // With ReleaseLocks false the changes are committed but the transaction goes on: its flags and
  // tables stay, and no trigger fires.
  if (ReleaseLocks) {
    FInTransaction = false;
    FRestrictedTransaction = false;
    FTransactionTableManagers.clear();
    FireTransactionTrigger(1, nullptr);
    CloseUnusedTables();
  }
}

void TKSDBDatabaseManager::RollbackTransaction(bool NoRemoteCall) {
  if (FReadOnly || !FInTransaction) return;
  if (IsRemote() && !NoRemoteCall) RaiseRemote();
  // Every table is rolled back and every lock given back whatever a step
  // before raised; the first failure is raised at the end.
  TKSDBFirstFailure steps;
  if (FRestrictedTransaction) {
    for (auto it = FTransactionTableManagers.rbegin(); it != FTransactionTableManagers.rend(); ++it)
      steps.Run([&] { (*it)->RollbackTransaction(); });
  } else {
    for (auto it = FTableManagers.rbegin(); it != FTableManagers.rend(); ++it)
      steps.Run([&] { (*it)->RollbackTransaction(); });
    // The database lock goes after the tables, so nobody else can start on them while changes are
    // still being undone.
    if (!IsRemote()) steps.Run([&] { FLockManager->TransUnlockDatabase(); });
  }
  // Cleared before the trigger and the closing of tables, so both find the database outside any
  // transaction.
  FInTransaction = false;
  FRestrictedTransaction = false;
  FTransactionTableManagers.clear();
  steps.Run([&] { FireTransactionTrigger(2, nullptr); });
  steps.Run([&] { CloseUnusedTables(); });
  steps.Raise();
}

// Despite the name this commits an open transaction, with a forced flush, and ends it. The cursor
// calls it before creating, deleting, renaming, copying or emptying a table, so changes made up to
// then can no longer be rolled back.
void TKSDBDatabaseManager::CheckTransaction() {
  if (FInTransaction) CommitTransaction(true, true, false);
}

void TKSDBDatabaseManager::CloseUnusedTables() {
  // Runs from the end because CloseTable may erase the entry, which shifts only those already
  // visited. The index is tested again in case a close removed more than one.
  for (int32_t i = static_cast<int32_t>(FTableManagers.size()) - 1; i >= 0; --i) {
    if (i >= static_cast<int32_t>(FTableManagers.size())) continue;
    TKSDBTableManager* table = FTableManagers[i].get();
    if (table->UseCount() == 0) CloseTable(table, true, false, false, false);
  }
}

// --- Installation --------------------------------------------------------------------

void KSDBInstallDatabaseManager() {
  static std::once_flag once;
  // Registers the factory once, even when several threads call this at the same time; repeated
  // calls do nothing.
  std::call_once(once, [] {
    KSDBSetDatabaseFactory([](TKSDBSessionManager* session, const std::string& directory, const std::string& name) {
      return std::unique_ptr<TKSDBSessionDatabase>(new TKSDBDatabaseManager(session, directory, name));
    });
  });
}

// Gives null for a null pointer or for a session database of another class, so callers have to
// test the result.
TKSDBDatabaseManager* KSDBDatabaseManagerOf(TKSDBSessionDatabase* Database) {
  return dynamic_cast<TKSDBDatabaseManager*>(Database);
}

}  // namespace ksdb
