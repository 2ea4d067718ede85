// The table manager: files, change detection, transactions and passwords of
// one shared table.  The locks are in record_locks.cpp.
#include "engine/storage/ksdben/table_manager.h"

#include <cstring>
#include <exception>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/file_access.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/journal.h"
#include "engine/storage/ksdben/journal_checks.h"
#include "engine/storage/ksdben/quietly.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdblb/os.h"

namespace ksdb {

namespace {

bool IsEngineErrorCode(const std::exception& e, uint16_t code) {
  const auto* engineError = dynamic_cast<const EKSDBEngineError*>(&e);
  return engineError != nullptr && engineError->ErrorCode() == code;
}

}  // namespace

TKSDBTableManager::TKSDBTableManager(TKSDBDatabaseManager* Owner, const std::string& TableName,
                                     const std::string& ErrorTableName, bool Exclusive, bool Temporary,
                                     bool ReadOnly)
    : FDatabaseManager(Owner),
      FTableName(TableName),
      FErrorTableName(ErrorTableName),
      FExclusive(Exclusive),
      FReadOnly(ReadOnly),
      FDatabaseReadOnly(ReadOnly),
      FTemporary(Temporary),
      FRecordLocks(std::make_unique<TKSDBSparseBitmap>()),
      FTransactionRecordLocks(std::make_unique<TKSDBSparseBitmap>()),
      FUnheldRecordLocks(std::make_unique<TKSDBSparseBitmap>()),
      FSemaphoreLocks(std::make_unique<TKSDBSparseBitmap>()) {
  FRecordLocks->SetBitCount(8192);
  FTransactionRecordLocks->SetBitCount(8192);
  FUnheldRecordLocks->SetBitCount(8192);
  FSemaphoreLocks->SetBitCount(static_cast<int32_t>(Engine().SemaphoreLockRange()));
  FDataFile = std::make_unique<TKSDBDataFile>(this);
  FIndexFile = std::make_unique<TKSDBIndexFile>(this, FDataFile.get());
  FBlobFile = std::make_unique<TKSDBBlobFile>(this, FDataFile.get());
}

TKSDBTableManager::~TKSDBTableManager() {
  // A destructor must not throw; a table that cannot be closed cleanly
  // still lets go of its files.
  try {
    FInTransaction = false;
    FUseCount = 0;
    CloseTable(true, true);
  } catch (const std::exception&) {
    CloseFiles();
  }
}

TKSDBSessionManager* TKSDBTableManager::SessionManager() const { return FDatabaseManager->SessionManager(); }

std::string TKSDBTableManager::GetProperDatabaseName() const { return FDatabaseManager->ProperDatabaseName(); }

bool TKSDBTableManager::IsRemote() const { return FDatabaseManager->IsRemote(); }

bool TKSDBTableManager::Connected() const { return SessionManager()->Connected(); }

bool TKSDBTableManager::GetStrictChangeDetection() const { return SessionManager()->StrictChangeDetection(); }

bool TKSDBTableManager::GetForceBufferFlush() const { return SessionManager()->ForceBufferFlush(); }

bool TKSDBTableManager::InRestrictedTransaction() const { return FDatabaseManager->RestrictedTransaction(); }

void TKSDBTableManager::RaiseTableError(uint16_t Code) const {
  KSDBRaiseError(Code, {.DatabaseName = ProperDatabaseName(), .TableName = ProperTableName()});
}

void TKSDBTableManager::UnpackReplyItem(void* Buffer, int32_t Width) { SessionManager()->UnpackExact(Buffer, Width); }

std::string TKSDBTableManager::UnpackReplyText() {
  std::string text;
  SessionManager()->UnpackString(text);
  return text;
}

int64_t TKSDBTableManager::GetRemoteEngineVersion() const { return SessionManager()->RemoteEngineVersion(); }

void TKSDBTableManager::SetRemoteTablePassword(const std::string& Password) {
  if (Password.empty()) return;
  auto password = std::make_unique<TKSDBPassword>(SessionManager());
  password->Initialize(Password);
  FRemotePassword = std::move(password);
  FDataPassword = FRemotePassword.get();
}

void TKSDBTableManager::UnpackStaticTableInfo() {
  uint8_t readOnly = 0, markedReadOnly = 0;
  UnpackReplyItem(&readOnly, 1);
  UnpackReplyItem(&markedReadOnly, 1);
  FReadOnly = readOnly != 0;
  FMarkedReadOnly = markedReadOnly != 0;
  if (FMarkedReadOnly) FReadOnly = true;
  FDataFile->UnpackStaticTableInfo();
  FIndexFile->UnpackStaticTableInfo();
  FBlobFile->UnpackStaticTableInfo();
}

void TKSDBTableManager::RaiseRemote() const { KSDBRaiseRemoteNotAvailable(SessionManager()->GetRemoteLocation()); }

std::string TKSDBTableManager::DataFileName() const {
  return FDatabaseManager->Directory() + FTableName +
         (FTemporary && FUseTemporaryFlag ? Engine().DataTempExtension() : Engine().DataExtension());
}

std::string TKSDBTableManager::IndexFileName() const {
  return FDatabaseManager->Directory() + FTableName +
         (FTemporary && FUseTemporaryFlag ? Engine().IndexTempExtension() : Engine().IndexExtension());
}

std::string TKSDBTableManager::BlobFileName() const {
  return FDatabaseManager->Directory() + FTableName +
         (FTemporary && FUseTemporaryFlag ? Engine().BlobTempExtension() : Engine().BlobExtension());
}

// --- Files ---------------------------------------------------------------------

void TKSDBTableManager::AssignTableParams(bool UseTemporaryFlag, bool IsResultSet) {
  FUseTemporaryFlag = UseTemporaryFlag;
  const bool inMemory = FDatabaseManager->InMemory();
  const bool temporary = UseTemporaryFlag && FTemporary;
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  const std::string names[] = {DataFileName(), IndexFileName(), BlobFileName()};
  for (int i = 0; i < 3; ++i) {
    files[i]->SetFileName(names[i]);
    files[i]->SetExclusive(FExclusive);
    files[i]->SetReadOnly(FReadOnly);
    files[i]->SetInMemory(inMemory);
    files[i]->SetTemporary(temporary);
  }
  if (IsResultSet && !inMemory) FIndexFile->SetBufferAll(true);
}

void TKSDBTableManager::OpenTable(bool SystemOpen, bool DoHeaderChecks) {
  // Every open proves the password anew, also of a table that stays open:
  // a password removed from the session opens nothing more.
  if (FIsOpen && !SystemOpen && FDataFile->Encrypted()) VerifyDigest(FDataFile->Header().Digest);
  if (!SystemOpen) IncUseCount();
  if (FIsOpen) return;
  if (IsRemote()) {
    // The cursor opens the table on the server.
    FIsOpen = true;
    return;
  }
  FMissingIndex = false;
  FCutShortIndex = false;
  FIsOpen = true;
  try {
    AssignTableParams(true, false);
    if (!FTemporary && !FDatabaseManager->InMemory()) FDatabaseManager->CheckLockFileAccess(ProperTableName(), false);
    // A commit cut short is rolled back before anything of it is read, and
    // for a shared table only the read lock makes sure of that: a journal
    // found invalid before it may turn hot before the files are read, its
    // owner killed in the middle of the commit it was about to begin.  An
    // exclusive open looks first, as the rollback opens the files itself.
    const bool journaled = !(FTemporary && FUseTemporaryFlag) && !FDatabaseManager->InMemory();
    bool resolved = false;
    auto resolve = [&] {
      if (!journaled || resolved) return;
      FDatabaseManager->Journal().ResolveFor(FTableName);
      resolved = true;
    };
    if (FExclusive) resolve();
    TakeOpenLock();
    // A table whose last search found no journal to roll back is searched
    // for again only when its data header, read under the read lock, has
    // moved since (journal_checks.h).  A header that cannot be read may be
    // a commit cut short: the search comes first then, as it does for a
    // table not searched for before.
    TKSDBJournal& journal = FDatabaseManager->Journal();
    const bool remembers = journaled && KSDBJournaling() && !FDatabaseManager->NetworkFolder();
    if (FOpenLock != nullptr && remembers && !journal.NeedsRecovery(FTableName) &&
        KSDBJournalCheckKnown(DataFileName())) {
      bool opened = false;
      std::exception_ptr failure;
      try {
        FDataFile->OpenFile();
        opened = true;
      } catch (const std::exception&) {
        failure = std::current_exception();
        if (FDataFile->IsOpen()) FDataFile->CloseFile();
      }
      if (opened && KSDBJournalCheckHolds(DataFileName(), FDataFile->Header())) {
        resolved = true;
      } else {
        const int64_t restores = journal.Restores();
        resolve();
        // What a rollback put back is read anew; an open that failed with
        // nothing put back fails as it did (a password refused is not asked
        // for again).
        if (journal.Restores() != restores) {
          if (opened) FDataFile->CloseFile();
          opened = false;
        } else if (failure) {
          std::rethrow_exception(failure);
        }
      }
      if (!opened) FDataFile->OpenFile();
    } else if (FExclusive && journaled) {
      // The search ran before the table was held: a writer may have begun a
      // commit since and been cut short in it.  Once the data file is held
      // exclusively no live process is in a commit of the table, so a
      // journal that names it now is one to roll back: the file is let go
      // for the rollback and the table held again.
      KSDBRunExclusiveOpenHook(FTableName);
      for (int attempt = 0;; ++attempt) {
        FDataFile->OpenFile();
        if (!KSDBJournaling() || !FDatabaseManager->Journal().HotJournalFor(FTableName)) break;
        FDataFile->CloseFile();
        if (attempt == 3) {
          KSDBRaiseError(KSDB_READLOCK, {.DatabaseName = FDatabaseManager->ProperDatabaseName(), .TableName = FTableName});
        }
        resolved = false;
        resolve();
      }
    } else {
      if (FOpenLock != nullptr) resolve();
      FDataFile->OpenFile();
    }
    if (FDataFile->Encrypted()) EnsurePassword();
    try {
      FIndexFile->OpenFile();
    } catch (const std::exception& e) {
      // Only a missing index file is made anew; one cut short still holds
      // the definitions that a repair rebuilds the indexes from.
      if (IsEngineErrorCode(e, KSDB_OSENOENT)) {
        RebuildIndexFile();
      } else if (!IsEngineErrorCode(e, KSDB_READERR) || !OpenCutShortIndex(DoHeaderChecks)) {
        throw;
      }
    }
    bool blobReadOnly = false, blobMarked = false;
    if (HasBlobs()) OpenOrDeferBlobFile(DoHeaderChecks, blobReadOnly, blobMarked);
    FReadOnly = FDatabaseReadOnly || FDataFile->ReadOnly() || FIndexFile->ReadOnly() || blobReadOnly;
    FMarkedReadOnly = FDataFile->MarkedReadOnly() || FIndexFile->MarkedReadOnly() || blobMarked;
    if (FMarkedReadOnly) FReadOnly = true;
    FTableManagerLocks = nullptr;
    if (!FExclusive && !FMarkedReadOnly) FTableManagerLocks = FDatabaseManager->LockManager()->AddTable(FTableName);
    // Only a table that takes its locks keeps the lock it was read under.
    if (FOpenLock != nullptr && FOpenLock != FTableManagerLocks) ReleaseOpenLock();
    const bool readLocked = FOpenLock != nullptr;
    FOpenLock = nullptr;
    const bool locked = readLocked || (FTableManagerLocks != nullptr && FTableManagerLocks->ReadLock());
    // Under a lock taken before the files were opened, the lengths their
    // opens measured are still their lengths.
    TKSDBEngineFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
    if (readLocked) {
      for (TKSDBEngineFile* file : files) file->TrustOpenedSize();
    }
    try {
      resolve();
      if (!readLocked) ReadHeaders();
      if (remembers && resolved && (readLocked || locked)) KSDBRecordJournalCheck(DataFileName(), FDataFile->Header());
      if (DoHeaderChecks) CheckHeaders();
    } catch (...) {
      for (TKSDBEngineFile* file : files) file->ForgetOpenedSize();
      if (locked) FTableManagerLocks->ReadUnlock();
      throw;
    }
    for (TKSDBEngineFile* file : files) file->ForgetOpenedSize();
    if (locked) FTableManagerLocks->ReadUnlock();
    int32_t stamp = 0, highest = -1;
    if (FDatabaseManager->KeptRecordIDBound(FTableName, stamp, highest))
      FDataFile->PutBackHighestRecordID(stamp, highest);
  } catch (...) {
    try {
      ReleaseOpenLock();
    } catch (const std::exception&) {
    }
    try {
      CloseTable(true, SystemOpen);
    } catch (const std::exception&) {
      CloseFiles();
    }
    // A failed open never leaves the table marked open.
    CloseFiles();
    throw;
  }
}

void TKSDBTableManager::TakeOpenLock() {
  // A table whose entry the lock list already holds takes its read lock
  // before it reads a byte: its headers and definitions then come from one
  // state of the table and need no second reading under the lock.  A new
  // entry waits until the files show whether the table takes locks at all.
  FOpenLock = nullptr;
  if (FExclusive) return;
  TKSDBDatabaseLockManager* locks = FDatabaseManager->LockManager();
  const int32_t known = locks->FindTable(FTableName);
  if (known < 0) return;
  TKSDBTableLockManager* entry = locks->Table(known);
  if (entry->ReadLock()) FOpenLock = entry;
}

void TKSDBTableManager::ReleaseOpenLock() {
  TKSDBTableLockManager* lock = FOpenLock;
  FOpenLock = nullptr;
  if (lock != nullptr) lock->ReadUnlock();
}

void TKSDBTableManager::RebuildIndexFile() {
  // The indexes are lost but the records are not: the table opens with an
  // index file that holds only the automatic primary index, and needs its
  // indexes rebuilt by a repair.
  FIndexFile->CloseFile();
  FIndexFile->CreateFile();
  KSDBFileSetAccess(FIndexFile->FileName(), KSDBFileAccessOf(FDataFile->FileName()));
  FIndexFile->SetIndexDefinition(0, TKSDBIndexDefinition::AutoPrimary());
  FIndexFile->SetIndexDefinition(KSDB_TEXT_INDEX_POS, TKSDBIndexDefinition::FullText());
  FIndexFile->WriteHeader(true);
  FIndexFile->WriteIndexDefinitions(true);
  FIndexFile->CloseFile();
  SyncFolder();
  FIndexFile->OpenFile();
  FMissingIndex = true;
}

bool TKSDBTableManager::OpenCutShortIndex(bool Refuse) {
  if (FIndexFile->IsOpen()) FIndexFile->CloseFile();
  FIndexFile->OpenCutShort();
  if (FIndexFile->GetSize() >= FIndexFile->HeaderSize()) {
    FIndexFile->CloseFile();
    return false;
  }
  if (Refuse) {
    FIndexFile->CloseFile();
    RaiseTableError(KSDB_INDEXCORRUPT);
  }
  FCutShortIndex = true;
  return true;
}

void TKSDBTableManager::CloseCutShortIndex() {
  if (FCutShortIndex && FIndexFile->IsOpen()) FIndexFile->CloseFile();
}

void TKSDBTableManager::CloseFiles() {
  if (FDataFile->IsOpen() && FDataFile->KnownHighestRecordID() >= 0)
    FDatabaseManager->KeepRecordIDBound(FTableName, FDataFile->HighestRecordIDStamp(), FDataFile->KnownHighestRecordID());
  if (FIndexFile->IsOpen()) FIndexFile->CloseFile();
  if (FBlobFile->IsOpen()) FBlobFile->CloseFile();
  FBlobDeferred = false;
  // The data file's handle may stay open for another session of this process.
  if (FRecordsUnderTableRange && FDataFile->IsOpen()) FDataFile->UnlockTable();
  FRecordsUnderTableRange = false;
  FRecordBytes = 0;
  FNextTableRangeTry = 0;
  if (FDataFile->IsOpen()) FDataFile->CloseFile();
  FTableManagerLocks = nullptr;
  FMissingIndex = false;
  FCutShortIndex = false;
  FWrittenTo = false;
  FIsOpen = false;
  FDataPassword = nullptr;
}

void TKSDBTableManager::CloseTable(bool FreeIfTemporary, bool SystemOpen) {
  if (!FIsOpen) return;
  if (!SystemOpen) DecUseCount();
  if (FUseCount > 0 || FInTransaction) return;
  if (IsRemote()) {
    UnlockAll(false);
    FIsOpen = false;
    return;
  }
  if (FDataFile->IsOpen()) {
    if (FExclusive && !FReadOnly) {
      if (FreeIfTemporary && FTemporary)
        FreeBuffers(true, false, false);
      else
        FlushBuffers(true, false, false, false, false);
    }
    UnlockAll(false);
    UnlockAllSemaphores();
  }
  if (FTableManagerLocks != nullptr) {
    FTableManagerLocks->ReadUnlock();
    FTableManagerLocks->WriteUnlock(true);
  }
  if (FDatabaseManager->KeepTablesOpen() && !SystemOpen && !FExclusive) return;
  CloseFiles();
}

void TKSDBTableManager::CreateTable(const TKSDBTableDefinition& Definition, bool UseTemporaryFlag,
                                    bool IsResultSet) {
  IncUseCount();
  FIsOpen = true;
  if (IsRemote()) RaiseRemote();
  AssignTableParams(UseTemporaryFlag, IsResultSet);
  // A journal left for an older table of the name must not roll the new
  // one's files back later.
  if (!(FTemporary && FUseTemporaryFlag) && !FDatabaseManager->InMemory())
    FDatabaseManager->Journal().ResolveFor(FTableName);
  // Every account that shares the folder's tables shares the new one.
  const bool shared = !FTemporary && !FDatabaseManager->InMemory();
  const TKSDBFileAccess access = shared ? KSDBNewTableFileAccess(FDatabaseManager->Directory()) : TKSDBFileAccess{};
  try {
    FDataFile->CreateFile();
    KSDBFileSetAccess(FDataFile->FileName(), access);
    TKSDBDigestBytes digest{};
    if (Definition.NewEncrypted) {
      SessionManager()->AddPassword(Definition.NewPassword);
      GetDigestForPassword(Definition.NewPassword, digest);
    }
    FDataFile->SetFieldDefinitions(static_cast<int32_t>(Definition.FieldDefinitions.size()),
                                   Definition.FieldDefinitions.data());
    FDataFile->UpdateHeader(Definition.NewLocaleID, Definition.NewUserMajorVersion, Definition.NewUserMinorVersion,
                            Definition.NewEncrypted, digest, Definition.NewDescription, Definition.NewIndexPageSize,
                            Definition.NewBlobBlockSize,
                            Definition.NewLastAutoIncID == -1 ? 0 : Definition.NewLastAutoIncID);
    FDataFile->WriteHeader(true);
    FDataFile->WriteFieldDefinitions();
    FDataFile->InitializeBuffers();

    FIndexFile->CreateFile();
    KSDBFileSetAccess(FIndexFile->FileName(), access);
    const auto& indexes = Definition.IndexDefinitions;
    if (!indexes.empty()) {
      if (indexes[0].KeyFieldCount > 0 && !indexes[0].IsAutoPrimary())
        FIndexFile->AddPrimaryIndex(indexes[0]);
      else
        FIndexFile->SetIndexDefinition(0, TKSDBIndexDefinition::AutoPrimary());
      for (int32_t i = 1; i <= Definition.NumberOfIndexes && i < static_cast<int32_t>(indexes.size()); ++i)
        FIndexFile->AddSecondaryIndex(indexes[i]);
      if (static_cast<int32_t>(indexes.size()) > KSDB_TEXT_INDEX_POS)
        FIndexFile->SetIndexDefinition(KSDB_TEXT_INDEX_POS, indexes[KSDB_TEXT_INDEX_POS]);
    }
    FIndexFile->WriteHeader(true);
    FIndexFile->WriteIndexDefinitions(true);
    FIndexFile->InitializeBuffers();

    if (HasBlobs()) {
      FBlobFile->CreateFile();
      KSDBFileSetAccess(FBlobFile->FileName(), access);
      FBlobFile->WriteHeader(true);
      FBlobFile->InitializeBuffers();
    }
    SyncFolder();
  } catch (...) {
    TKSDBBufferedFile* files[] = {FIndexFile.get(), FBlobFile.get(), FDataFile.get()};
    for (TKSDBBufferedFile* file : files) {
      if (!file->IsOpen()) continue;
      file->CloseFile();
      try {
        file->DeleteFile();
      } catch (const std::exception&) {
      }
    }
    FIsOpen = false;
    DecUseCount();
    throw;
  }
}

void TKSDBTableManager::DeleteTable() {
  if (IsRemote()) RaiseRemote();
  AssignTableParams(true, false);
  FDataFile->DeleteFile();
  FIndexFile->DeleteFile();
  if (FBlobFile->Exists()) FBlobFile->DeleteFile();
  SyncFolder();
}

void TKSDBTableManager::SyncFolder() {
  // A temporary table goes with its last user; nothing needs it after a
  // power cut.
  if (FTemporary && FUseTemporaryFlag) return;
  FDatabaseManager->SyncFolder(ProperTableName());
}

void TKSDBTableManager::RenameTable(TKSDBDatabaseManager* NewDatabaseManager, const std::string& NewTableName,
                                    bool BackupExtensions) {
  if (IsRemote()) RaiseRemote();
  AssignTableParams(true, false);
  const std::string base =
      NewDatabaseManager->Directory() + TKSDBDatabaseManager::BareTableName(NewTableName, Engine().DataExtension());
  struct TStep {
    TKSDBBufferedFile* File;
    std::string Extension;
  } steps[] = {
      {FDataFile.get(), BackupExtensions ? Engine().DataBackupExtension() : Engine().DataExtension()},
      {FIndexFile.get(), BackupExtensions ? Engine().IndexBackupExtension() : Engine().IndexExtension()},
      {FBlobFile.get(), BackupExtensions ? Engine().BlobBackupExtension() : Engine().BlobExtension()},
  };
  for (TStep& step : steps) {
    if (!step.File->Exists()) continue;
    const std::string newName = base + step.Extension;
    if (BackupExtensions && KSDBGetFileRegistry().FileExists(newName, NewDatabaseManager->InMemory(), false)) {
      const int32_t result = KSDBGetFileRegistry().DeleteFile(newName, NewDatabaseManager->InMemory());
      if (result < 0) KSDBRaiseError(static_cast<uint16_t>(-result), {.TableName = newName});
    }
    step.File->RenameFile(newName);
  }
  NewDatabaseManager->SyncFolder(ProperTableName());
  if (NewDatabaseManager != FDatabaseManager) FDatabaseManager->SyncFolder(ProperTableName());
}

void TKSDBTableManager::EmptyTable() {
  if (IsRemote()) RaiseRemote();
  if (FDataFile->IsOpen()) FDataFile->ClearHeader();
  if (FIndexFile->IsOpen()) FIndexFile->ClearHeader();
  if (HasBlobs() && (FBlobDeferred || FBlobFile->IsOpen())) BlobFile().ClearHeader();
  FreeBuffers(true, false, false);
}

void TKSDBTableManager::EmptyIndex() {
  if (IsRemote()) RaiseRemote();
  FIndexFile->ClearHeader();
  FIndexFile->FreeBuffers();
}

bool TKSDBTableManager::PerformChangeDetection() {
  if (IsRemote()) RaiseRemote();
  if (!FDataFile->IsOpen()) return false;
  TKSDBJournal& journal = FDatabaseManager->Journal();
  const bool recover = Journaled() && journal.NeedsRecovery(FTableName);
  // Taking a lock in the lock file does not make a network client read the
  // table files anew: the header comes past its cache.
  const bool network = FDatabaseManager->NetworkFolder();
  const bool moved = network ? FDataFile->CheckForChangesDirect() : FDataFile->CheckForChanges();
  if (!moved && !recover) return false;
  // A journal put back may bring back records this process never saw.
  if (recover) FDataFile->ForgetHighestRecordID();
  // A moved stamp may be a commit cut short: its journal goes first.
  if (Journaled()) {
    journal.ResolveFor(FTableName);
    if (network) {
      FDataFile->CheckForChangesDirect();
    } else {
      FDataFile->ReadHeader();
    }
  }
  if (network) {
    TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
    for (TKSDBBufferedFile* file : files) {
      if (file->IsOpen()) file->DropSystemCache();
    }
  }
  FDataFile->FreeBuffers();
  if (FIndexFile->IsOpen()) {
    FIndexFile->ReadHeader();
    FIndexFile->FreeBuffers();
  }
  if (HasBlobs() && FBlobFile->IsOpen()) {
    FBlobFile->ReadHeader();
    FBlobFile->FreeBuffers();
  }
  FHeadersUnread = false;
  return true;
}

bool TKSDBTableManager::DetectChanges(TKSDBCursor* Cursor) {
  if (FExclusive || FMarkedReadOnly || FTableManagerLocks == nullptr || FTableLock) return false;
  // A lock the caller already holds keeps the table from changing, and is
  // the caller's to release.
  if (FTableManagerLocks->LockStates() != 0) return false;
  const bool changed = ReadLockTable();
  // Without the lock another process could commit between two misses of one
  // operation, which would then see half of the old table and half of the
  // new one.  Outside an operation nobody would give the lock back.
  if (Cursor != nullptr && Cursor->InOperation() && FTableManagerLocks->Has(lsReadLocked)) {
    FDetectionLockOwner = Cursor;
  } else {
    ReadUnlockTable();
  }
  return changed;
}

void TKSDBTableManager::ReleaseDetectionLock(const TKSDBCursor* Cursor) {
  if (Cursor != nullptr && FDetectionLockOwner == Cursor) ReadUnlockTable();
}

// --- Transactions ----------------------------------------------------------------

void TKSDBTableManager::StartTransaction() {
  if (FReadOnly || FInTransaction) return;
  if (IsRemote()) {
    FInTransaction = true;
    return;
  }
  FCommitUndone = false;
  if (FExclusive) {
    FlushBuffers(true, false, false, false, false);
    // Nothing journals an exclusive table's commit: the cache, as written
    // now, is the undo point that a failed commit goes back to.
    SetUndoPoint();
  }
  if (FTableManagerLocks != nullptr) {
    if (InRestrictedTransaction()) {
      if (FTableManagerLocks->TransLock()) PerformChangeDetection();
    } else {
      FTableManagerLocks->SetState(lsTransLocked, true);
      PerformChangeDetection();
    }
  }
  FInTransaction = true;
}

void TKSDBTableManager::PrepareCommit(bool ForceFlush) {
  FInTransaction = false;
  // A server's table is committed by the server; the client only forgets
  // its record locks (EndCommit).
  if (IsRemote()) return;
  // Joins the commit the database manager runs (FlushBuffers).
  FlushBuffers(false, false, false, false, ForceFlush);
}

void TKSDBTableManager::EndCommit(bool ReleaseLocks, bool Failed) {
  if (IsRemote()) {
    UnlockAll(true);
    return;
  }
  const bool restricted = InRestrictedTransaction() && FTableManagerLocks != nullptr;
  if (FPostUndo) {
    // An exclusive table's commit that failed may have written part of the
    // transaction: the blocks go back to what they were at its start, to be
    // written over the part at the next flush, so that the table holds
    // none of it.  One that took effect starts the next point when the
    // transaction goes on.
    if (Failed) {
      FCommitUndone = UndoPost();
    } else {
      EndPost();
      if (!ReleaseLocks) SetUndoPoint();
    }
  }
  // A commit that failed has not taken effect, and the transaction is over
  // for this table all the same when it gives its locks back: the rollback
  // that follows passes it by.
  if (!ReleaseLocks) FInTransaction = true;
  TKSDBFirstFailure steps;
  if (restricted) {
    steps.Run([&] { FTableManagerLocks->WriteUnlock(false); });
    if (ReleaseLocks) steps.Run([&] { FTableManagerLocks->TransUnlock(); });
  }
  if (ReleaseLocks) {
    steps.Run([&] { UnlockAll(true); });
    if (!Failed) steps.Run([&] { AdjustAllBuffers(); });
  }
  // After a failed commit the commit's own error is the one raised.
  if (!Failed) steps.Raise();
}

void TKSDBTableManager::AdjustAllBuffers() {
  if (FDataFile->IsOpen()) FDataFile->AdjustBuffers();
  if (FIndexFile->IsOpen()) FIndexFile->AdjustBuffers();
  if (HasBlobs() && FBlobFile->IsOpen()) FBlobFile->AdjustBuffers();
}

void TKSDBTableManager::RollbackTransaction() {
  if (FReadOnly || !FInTransaction) return;
  if (IsRemote()) {
    FInTransaction = false;
    UnlockAll(true);
    return;
  }
  FInTransaction = false;
  // Every step runs whatever the one before raised: a step left out would
  // keep changes given up in the cache, or the record locks and the
  // transaction byte of a transaction that is over.
  TKSDBFirstFailure steps;
  // After a failed commit the cache holds the table as the transaction
  // found it, to be written over what the commit wrote; otherwise the
  // files hold it (nothing of an exclusive table's transaction is written
  // before its commit).
  const bool keepCache = FCommitUndone;
  FCommitUndone = false;
  EndPost();
  if (!keepCache) FReleasedBlobChains.clear();
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), HasBlobs() ? FBlobFile.get() : nullptr};
  for (TKSDBBufferedFile* file : files) {
    if (keepCache || file == nullptr || !file->IsOpen()) continue;
    steps.Run([&] {
      file->FreeBuffers();
      file->AdjustBuffers();
    });
  }
  bool headersRead = true;
  for (TKSDBBufferedFile* file : files) {
    if (keepCache || file == nullptr || !file->IsOpen()) continue;
    steps.Run([&] {
      try {
        file->ReadHeader();
      } catch (...) {
        headersRead = false;
        throw;
      }
    });
  }
  // A header that could not be read back is read at the next lock.
  if (!headersRead) ForgetHeaders();
  steps.Run([&] { UnlockAll(true); });
  if (InRestrictedTransaction() && FTableManagerLocks != nullptr) steps.Run([&] { FTableManagerLocks->TransUnlock(); });
  steps.Raise();
}

// --- Buffers and headers -----------------------------------------------------------

void TKSDBTableManager::UpdateHeaderStamps(bool UpdateDataHeader, bool UpdateIndexHeader, bool UpdateBlobHeader) {
  if (UpdateBlobHeader && HasBlobs() && FBlobDeferred) OpenDeferredBlobFile();
  if (UpdateDataHeader && FDataFile->IsOpen()) FDataFile->UpdateHeaderStamp();
  if (UpdateIndexHeader && FIndexFile->IsOpen()) FIndexFile->UpdateHeaderStamp();
  if (UpdateBlobHeader && HasBlobs() && FBlobFile->IsOpen()) FBlobFile->UpdateHeaderStamp();
  FWrittenTo = true;
}

void TKSDBTableManager::FlushBuffers(bool AdjustBuffers, bool ForceDataHeader, bool ForceIndexHeader,
                                     bool ForceBlobHeader, bool ForceOSFlush) {
  if (FReadOnly) return;
  if (IsRemote()) RaiseRemote();
  // A BLOB header to write is read first; a commit journals only the files
  // that are open when it takes the table's writes.
  if (ForceBlobHeader && HasBlobs() && FBlobDeferred) OpenDeferredBlobFile();
  if (FInTransaction) {
    UpdateHeaderStamps(ForceDataHeader, ForceIndexHeader, ForceBlobHeader);
    return;
  }
  // A temporary table is deleted when it closes: the session's flush rule
  // is for tables that must outlive a power cut, so its writes stay with the
  // operating system unless a caller asks for the flush itself.
  const bool osFlush = ForceOSFlush || (GetForceBufferFlush() && !(FTemporary && FUseTemporaryFlag));
  if (Journaled()) {
    auto capture = [&] { CaptureChanges(ForceDataHeader, ForceIndexHeader, ForceBlobHeader); };
    if (TKSDBCommit* active = FDatabaseManager->ActiveCommit()) {
      active->SetFlush(osFlush);
      active->Capture(*this, capture);
      return;
    }
    TKSDBCommit commit(*FDatabaseManager, osFlush);
    commit.Capture(*this, capture);
    commit.Run();
    if (AdjustBuffers) AdjustAllBuffers();
    return;
  }
  bool overwrote = false;
  try {
    WriteChanges(ForceDataHeader, ForceIndexHeader, ForceBlobHeader, osFlush, overwrote);
  } catch (...) {
    // Nothing a reader of the files can reach was written (a full disk
    // refuses only the writes that grow a file): the change is dropped, so
    // that the operation that raises has not taken effect, here or later.
    // An exclusive table's cache holds more than this change, and a
    // change that was partly overwritten in place is finished by the next
    // flush rather than left half done.
    if (!overwrote && !FExclusive) {
      try {
        FreeBuffers(false, true, false);
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  if (!FReleasedBlobChains.empty() && HasBlobs() && FBlobFile->IsOpen()) {
    // The records that stood on these chains are written: only now may
    // the chains be handed out again.
    const std::vector<int32_t> chains = std::move(FReleasedBlobChains);
    FReleasedBlobChains.clear();
    for (int32_t first : chains) KSDBReleaseBlobChain(*FBlobFile, first);
    // A failure here only leaves the chains unused.
    WriteChanges(false, false, false, osFlush, overwrote);
  }
  FReleasedBlobChains.clear();
  if (AdjustBuffers) AdjustAllBuffers();
}

bool TKSDBTableManager::Journaled() const {
  // Maintenance rewrites an exclusive table outside any commit, a temporary
  // table goes with its last user, and the in-memory database has no disk.
  return KSDBJournaling() && !FExclusive && !(FTemporary && FUseTemporaryFlag) && FTableManagerLocks != nullptr &&
         !FDatabaseManager->InMemory();
}

void TKSDBTableManager::CaptureChanges(bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader) {
  // The commit writes the stamp ahead itself, before its journal.
  bool overwrote = false;
  WriteChanges(ForceDataHeader, ForceIndexHeader, ForceBlobHeader, false, overwrote, false);
  if (!FReleasedBlobChains.empty() && HasBlobs() && FBlobFile->IsOpen()) {
    // The chains join the free list in the same commit as the records that
    // no longer stand on them.
    const std::vector<int32_t> chains = std::move(FReleasedBlobChains);
    FReleasedBlobChains.clear();
    for (int32_t first : chains) KSDBReleaseBlobChain(*FBlobFile, first);
    WriteChanges(false, false, false, false, overwrote, false);
  }
  FReleasedBlobChains.clear();
}

// Without a journal a kill or a power cut can stop these writes anywhere,
// so they go in the order in which every block written refers only to what
// is already in the files: BLOB blocks before the records that name them,
// records before the index pages that point at them, and the index and data
// headers, with their counts, free lists and update stamps, last (the data
// header, whose stamp stands for the whole table, after the others).  The
// BLOB header goes right after its blocks: the blocks a change took off its
// free list must be off it in the files before a record names them (a cut
// in between only leaves blocks that nothing refers to), and the chains a
// change gives back join the list only after the records (FlushBuffers).
//
// Every write that makes a file longer (the only kind a full disk refuses)
// comes before the first one that overwrites what a reader of the files
// reaches: new BLOB blocks, then the BLOB blocks taken from the free list
// and the BLOB header, new record slots past the header's count and new
// index pages nothing points at yet.  Overwrote tells, also when this
// raises, whether it got past them.  With OSFlush each step reaches the
// disk before the next one begins.
//
// Other processes sharing the table notice a change through the data
// header's stamp alone, and that header goes last: a process killed among
// these writes would leave the others working from the headers and blocks
// they hold, which no longer match the files, so that they hand out again
// the BLOB blocks and record slots the written records stand on.  The stamp
// therefore goes ahead of every other write, on its own (the header's counts
// stay as they are in the file until the end): whoever takes the table next
// drops its caches and reads every header again.  A stamp raised in vain
// costs the others one refill of their caches.
void TKSDBTableManager::WriteChanges(bool ForceDataHeader, bool ForceIndexHeader, bool ForceBlobHeader,
                                     bool OSFlush, bool& Overwrote, bool StampAhead) {
  Overwrote = false;
  auto settle = [OSFlush](TKSDBBufferedFile& file, bool written) {
    if (written && OSFlush) file.Flush();
    return written;
  };
  const bool blobs = HasBlobs() && FBlobFile->IsOpen();
  const bool data = FDataFile->IsOpen();
  const bool index = FIndexFile->IsOpen();
  const bool queued = (blobs && FBlobFile->WriteBufferCount() > 0) || (data && FDataFile->WriteBufferCount() > 0) ||
                      (index && FIndexFile->WriteBufferCount() > 0);
  if (StampAhead && data && queued && FTableManagerLocks != nullptr) FDataFile->WriteStampAhead();
  bool otherHeaders = false;
  if (blobs) {
    bool blocks = settle(*FBlobFile, FBlobFile->FlushNewBlocks());
    if (settle(*FBlobFile, FBlobFile->FlushBuffers())) blocks = true;
    otherHeaders = settle(*FBlobFile, FBlobFile->WriteHeader(ForceBlobHeader || blocks));
  }
  bool records = data && settle(*FDataFile, FDataFile->FlushNewBlocks());
  bool pages = index && settle(*FIndexFile, FIndexFile->FlushNewBlocks());
  Overwrote = true;
  if (data && settle(*FDataFile, FDataFile->FlushBuffers())) records = true;
  if (index && settle(*FIndexFile, FIndexFile->FlushBuffers())) pages = true;
  if (index) {
    const bool definitions = FIndexFile->IndexesAreDirty() && FIndexFile->WriteIndexDefinitions(false);
    const bool header = FIndexFile->WriteHeader(ForceIndexHeader || pages);
    settle(*FIndexFile, definitions || header);
    otherHeaders = otherHeaders || header;
  }
  if (data) {
    const bool definitions = FDataFile->FieldsAreDirty() && FDataFile->WriteFieldDefinitions();
    // Other processes notice a change of the index or BLOB file only
    // through the data header's stamp.
    const bool header = FDataFile->WriteHeader(ForceDataHeader || records || otherHeaders);
    settle(*FDataFile, definitions || header);
  }
}

void TKSDBTableManager::QueueBlobChainRelease(int32_t FirstBlock) {
  if (FirstBlock > 0) FReleasedBlobChains.push_back(FirstBlock);
}

void TKSDBTableManager::FreeBuffers(bool AdjustBuffers, bool ReadHeaders, bool ReadIndexes) {
  // The posts that gave these chains up leave the cache unwritten.
  FReleasedBlobChains.clear();
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TKSDBBufferedFile* file : files) {
    if (!file->IsOpen()) continue;
    if (file == FBlobFile.get() && !HasBlobs()) continue;
    file->FreeBuffers();
    if (AdjustBuffers) file->AdjustBuffers();
    if (ReadHeaders) file->ReadHeader();
    if (file == FIndexFile.get() && ReadIndexes) FIndexFile->ReadIndexDefinitions();
  }
}

bool TKSDBTableManager::BeginPost() {
  if (!FExclusive || FInTransaction || FReadOnly || IsRemote()) return false;
  SetUndoPoint();
  return true;
}

void TKSDBTableManager::SetUndoPoint() {
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TKSDBBufferedFile* file : files) {
    if (file->IsOpen() && (file != FBlobFile.get() || HasBlobs())) file->BeginUndo();
  }
  FUndoReleasedBlobChains = FReleasedBlobChains;
  FPostUndo = true;
}

void TKSDBTableManager::EndPost() {
  if (!FPostUndo) return;
  FPostUndo = false;
  FUndoReleasedBlobChains.clear();
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TKSDBBufferedFile* file : files) {
    file->EndUndo();
    file->ForgetUndoGivenUp();
  }
}

bool TKSDBTableManager::UndoPost() {
  if (!FPostUndo) return false;
  FPostUndo = false;
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  // The files go back together or not at all: one that gave its point up
  // keeps what the failure left, and so do the others.
  bool whole = true;
  for (TKSDBBufferedFile* file : files) {
    if (file->UndoGivenUp()) whole = false;
    file->ForgetUndoGivenUp();
  }
  if (whole) {
    // The chains the failed post gave up stay with its records; those of
    // the posts before it are released at the next flush, as they would
    // have been.
    FReleasedBlobChains = std::move(FUndoReleasedBlobChains);
  }
  FUndoReleasedBlobChains.clear();
  for (TKSDBBufferedFile* file : files) {
    if (!whole) {
      file->EndUndo();
      continue;
    }
    try {
      file->Undo();
    } catch (const std::exception&) {
      // Undo only copies within memory; the cut of a grown file is its one
      // write, and a file left longer is mended by a repair.
    }
  }
  return whole;
}

void TKSDBTableManager::DropUncommitted() {
  FReleasedBlobChains.clear();
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TKSDBBufferedFile* file : files) {
    if (file->IsOpen()) file->FreeBuffers();
  }
  bool headersRead = true;
  for (TKSDBBufferedFile* file : files) {
    if (!file->IsOpen() || (file == FBlobFile.get() && !HasBlobs())) continue;
    try {
      file->ReadHeader();
    } catch (const std::exception&) {
      headersRead = false;
    }
  }
  if (!headersRead) ForgetHeaders();
}

void TKSDBTableManager::ForgetHeaders() {
  if (FDataFile->IsOpen()) FDataFile->ForgetHeader();
  FHeadersUnread = true;
}

bool TKSDBTableManager::ReadUnreadHeaders() {
  if (!FHeadersUnread || !FExclusive) return false;
  TKSDBBufferedFile* files[] = {FDataFile.get(), FIndexFile.get(), FBlobFile.get()};
  for (TKSDBBufferedFile* file : files) {
    if (!file->IsOpen() || (file == FBlobFile.get() && !HasBlobs())) continue;
    file->FreeBuffers();
    file->ReadHeader();
  }
  FHeadersUnread = false;
  return true;
}

void TKSDBTableManager::FlushOSBuffers() {
  if (FReadOnly || GetForceBufferFlush()) return;
  if (FDataFile->IsOpen()) FDataFile->Flush();
  if (FIndexFile->IsOpen()) FIndexFile->Flush();
  if (HasBlobs() && FBlobFile->IsOpen()) FBlobFile->Flush();
}

void TKSDBTableManager::ReadHeaders() {
  FDataFile->ReadHeader();
  FIndexFile->ReadHeader();
  if (HasBlobs() && FBlobFile->IsOpen()) FBlobFile->ReadHeader();
}

void TKSDBTableManager::CheckHeaders() {
  FDataFile->CheckHeader();
  if (!FMissingIndex && !FCutShortIndex) FIndexFile->CheckHeader();
  if (HasBlobs() && FBlobFile->IsOpen()) FBlobFile->CheckHeader();
}

void TKSDBTableManager::RepairHeaders(TKSDBCursor* Cursor, bool VerifyOnly, bool& DataValid, bool& IndexValid,
                                      bool& BlobValid) {
  DataValid = FDataFile->RepairHeader(Cursor, VerifyOnly);
  IndexValid = FIndexFile->RepairHeader(Cursor, VerifyOnly);
  BlobValid = !HasBlobs() || BlobFile().RepairHeader(Cursor, VerifyOnly);
}

void TKSDBTableManager::ClearHeaders() {
  if (IsRemote()) RaiseRemote();
  if (FDataFile->IsOpen()) FDataFile->ClearHeader();
  if (FIndexFile->IsOpen()) FIndexFile->ClearHeader();
  if (HasBlobs() && (FBlobDeferred || FBlobFile->IsOpen())) BlobFile().ClearHeader();
}

void TKSDBTableManager::ClearIndexHeader() {
  if (IsRemote()) RaiseRemote();
  FIndexFile->ClearHeader();
}

void TKSDBTableManager::UpdateDataHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion,
                                         uint16_t NewUserMinorVersion, bool NewEncrypted,
                                         const std::string& NewPassword, const std::string& NewDescription,
                                         int32_t NewIndexPageSize, int32_t NewBlobBlockSize,
                                         int32_t NewLastAutoIncID) {
  TKSDBDigestBytes digest{};
  if (NewEncrypted) GetDigestForPassword(NewPassword, digest);
  FDataFile->UpdateHeader(NewLocaleID, NewUserMajorVersion, NewUserMinorVersion, NewEncrypted, digest,
                          NewDescription, NewIndexPageSize, NewBlobBlockSize, NewLastAutoIncID);
}

void TKSDBTableManager::InternalBackupIndex(TKSDBDatabaseManager* TempDatabaseManager) {
  FlushBuffers(false, false, false, false, false);
  FIndexFile->CopyToFile(TempDatabaseManager->Directory() + FTableName + Engine().IndexBackupExtension(), 0,
                         TKSDBCopyFileEvent(), 0);
}

void TKSDBTableManager::InternalRestoreIndex(TKSDBDatabaseManager* TempDatabaseManager, bool RemoveOnly,
                                             bool RemoveBackup) {
  auto& registry = KSDBGetFileRegistry();
  const bool tempInMemory = TempDatabaseManager->InMemory();
  const std::string backup = TempDatabaseManager->Directory() + FTableName + Engine().IndexBackupExtension();
  if (!RemoveOnly) FIndexFile->CopyFromFile(backup, TKSDBCopyFileEvent(), 0);
  const bool exists = registry.FileExists(backup, tempInMemory, false);
  if (RemoveBackup) {
    if (exists) {
      const int32_t result = registry.DeleteFile(backup, tempInMemory);
      if (result < 0) KSDBRaiseError(static_cast<uint16_t>(-result), {.TableName = backup});
    }
    return;
  }
  if (TempDatabaseManager == FDatabaseManager || !exists) return;
  // The backup moves next to the table it belongs to.
  const std::string kept = FDatabaseManager->Directory() + FTableName + Engine().IndexBackupExtension();
  TKSDBEngineFile from;
  from.SetFileName(backup);
  from.SetInMemory(tempInMemory);
  from.OpenFile();
  try {
    from.CopyToFile(kept, 0, TKSDBCopyFileEvent(), 0);
  } catch (...) {
    from.CloseFile();
    registry.DeleteFile(backup, tempInMemory);
    throw;
  }
  from.CloseFile();
  const int32_t result = registry.DeleteFile(backup, tempInMemory);
  if (result < 0) KSDBRaiseError(static_cast<uint16_t>(-result), {.TableName = backup});
}

// --- Passwords -----------------------------------------------------------------------

std::string TKSDBTableManager::GetPassword() const {
  return FDataPassword != nullptr ? FDataPassword->Password() : std::string();
}

bool TKSDBTableManager::AskForPassword() { return SessionManager()->AskForPassword(); }

TKSDBPassword* TKSDBTableManager::GetDataPassword(const std::string& Value) const {
  return SessionManager()->GetDataPassword(Value);
}

TKSDBPassword* TKSDBTableManager::CheckForDigest(const TKSDBDigestBytes& Value) const {
  return SessionManager()->FindPasswordByDigest(Value.data());
}

void TKSDBTableManager::VerifyDigest(const TKSDBDigestBytes& Value) {
  for (;;) {
    if (TKSDBPassword* password = CheckForDigest(Value)) {
      FDataPassword = password;
      return;
    }
    // Nobody else may wait on this table while the user is asked.
    ReleaseOpenLock();
    if (!AskForPassword()) RaiseTableError(KSDB_NOTSUFFTABLERIGHTS);
  }
}

void TKSDBTableManager::GetDigestForPassword(const std::string& Value, TKSDBDigestBytes& Digest) {
  Digest.fill(0);
  for (;;) {
    if (TKSDBPassword* password = GetDataPassword(Value)) {
      FDataPassword = password;
      const TMD5Digest encrypted = password->EncryptedDigest();
      std::memcpy(Digest.data(), &encrypted, Digest.size());
      return;
    }
    if (!AskForPassword()) RaiseTableError(KSDB_NOTSUFFTABLERIGHTS);
  }
}

void TKSDBTableManager::EnsurePassword() {
  if (FDataPassword == nullptr) VerifyDigest(FDataFile->Header().Digest);
}

bool TKSDBTableManager::GetEncrypted() const { return FDataFile->Encrypted(); }

void TKSDBTableManager::Encrypt(uint8_t* Buffer, int32_t BufferSize) {
  EnsurePassword();
  Engine().Encrypt(FDataPassword->Data(), Buffer, BufferSize);
}

void TKSDBTableManager::Decrypt(uint8_t* Buffer, int32_t BufferSize) {
  // The data file deciphers its definitions while it opens, before the
  // open path has looked at the digest: the password is found here then.
  EnsurePassword();
  Engine().Decrypt(FDataPassword->Data(), Buffer, BufferSize);
}

}  // namespace ksdb
