// A shared table's BLOB file is opened at its first use, not at the table's
// open: most opens never read a BLOB, and an open of the file costs its
// handle, its sharing lock, its header read and its close.
//
// The table's open still looks at the file the way its open would (a
// missing or unreadable file fails the open as before, and a file that may
// not be written makes the table read-only, or marked read-only, as
// before); only the file's header, and with it the header's checks, waits.
// Until then nothing of the file is cached, so change detection has nothing
// of it to drop, a commit has nothing of it to journal, and a rollback's
// restore reaches the file by its name: whichever header the first use
// reads is the file's as the last commit left it.
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/files_internal.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdblb/os.h"

namespace ksdb {

void TKSDBTableManager::OpenOrDeferBlobFile(bool DoHeaderChecks, bool& ReadOnly, bool& Marked) {
  TKSDBBlobFile& blobs = *FBlobFile;
  // An exclusive table is maintenance, which reaches its BLOBs anyway; a
  // temporary table's files are deleted when their last handle closes, so
  // each must have one; memory files and a handle this process holds
  // already cost no system call.
  const bool now = FExclusive || (FTemporary && FUseTemporaryFlag) || FDatabaseManager->InMemory() ||
                   KSDBGetFileRegistry().FileIsOpen(blobs.FileName(), false);
  if (now) {
    blobs.OpenFile();
    ReadOnly = blobs.ReadOnly();
    Marked = blobs.MarkedReadOnly();
    return;
  }
  const int32_t found = KSDBFileProbeOpen(blobs.FileName(), blobs.ReadOnly());
  if (found < 0) KSDBRaiseError(static_cast<uint16_t>(KSDBFileOSError()), {.TableName = blobs.ProperFileName()});
  ReadOnly = blobs.ReadOnly() || found > 0;
  Marked = found == 2;
  FBlobDeferred = true;
  FBlobHeaderChecks = DoHeaderChecks;
}

void TKSDBTableManager::OpenDeferredBlobFile() const {
  TKSDBBlobFile& blobs = *FBlobFile;
  TKSDBTableLockManager* locks = FTableManagerLocks;
  // The header is read under the table's read lock, so that no commit is
  // half way through it; a caller holding a lock of the table read the
  // table under it already.  A commit of another process since this one
  // last looked moved the data header's stamp, which stands for the whole
  // table: the reader's next cache miss finds it, as ever, and reads this
  // header again with the others.
  const bool lock = locks != nullptr && !FTableLock && locks->LockStates() == 0;
  auto unlock = [&] {
    if (lock) locks->ReadUnlock();
  };
  if (lock) locks->ReadLock();
  try {
    blobs.OpenFile();
    // The table's open found the file writable: a handle that cannot write
    // it now (its access was taken away since) must not take the table's
    // changes.
    if (!FReadOnly && blobs.ReadOnly()) KSDBRaiseError(KSDB_OSEACCES, {.TableName = blobs.ProperFileName()});
    if (FBlobHeaderChecks) blobs.CheckHeader();
  } catch (...) {
    if (blobs.IsOpen()) blobs.CloseFile();
    try {
      unlock();
    } catch (const std::exception&) {
    }
    throw;
  }
  FBlobDeferred = false;
  // A post of an exclusive table under way keeps the file's first state too.
  if (FPostUndo) blobs.BeginUndo();
  unlock();
}

}  // namespace ksdb
