// Table maintenance through a cursor: verify and repair, upgrade of older
// formats, optimize, and the BLOB space and cursor-to-cursor utilities.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/blobops.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_maintenance.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdben/table_repair.h"
#include "engine/storage/ksdben/table_upgrade.h"

namespace ksdb {

namespace {

// The cursor's log event as the repair's log.
class TCursorLog : public TKSDBRepairLog {
 public:
  // The event is held by reference, so the handler passed in must outlive this object. Both users
  // pass the cursor's own OnLog and keep the log on the stack.
  explicit TCursorLog(const TKSDBLogEvent& Event) : FEvent(Event) {}
  void LogMessage(const std::string& Message) override {
    if (FEvent) FEvent(Message);
  }

 private:
  const TKSDBLogEvent& FEvent;
};

// An empty event gives an empty function. Otherwise the result refers to the event instead of
// copying it, so it may be called only while that event exists.
TKSDBRepairProgress SteppedProgress(const TKSDBSteppedProgressEvent& event) {
  if (!event) return {};
  return [&event](const std::string& text, int32_t percent) { event(text, static_cast<uint16_t>(percent)); };
}

}  // namespace

// The two unnamed flags have no effect: whether log lines and progress are sent depends on OnLog
// and OnSteppedProgress being assigned.
bool TKSDBCursor::RepairTable(bool VerifyOnly, bool FixBlobSignatures, bool /*SendProgress*/, bool /*SendLog*/,
                              bool ForceIndexRebuild, bool RecoverDeletedRecords, uint16_t* FirstDamage) {
  if (IsRemote()) RaiseRemote();
  FDatabaseManager->CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  // A mere verification is allowed on a read-only table; a repair is not.
  if (!VerifyOnly) CheckNotReadOnly();
  TCursorLog log(OnLog);
  FRepairing = true;
  // The destructor clears FRepairing even when the repair raises; otherwise the cursor would go on
  // counting as under repair.
  struct TEnd {
    bool& Flag;
    ~TEnd() { Flag = false; }
  } end{FRepairing};
  return KSDBRepairTable(*FDatabaseManager, FTableName,
                         {.VerifyOnly = VerifyOnly,
                          .FixBlobSignatures = FixBlobSignatures,
                          .ForceIndexRebuild = ForceIndexRebuild,
                          .RecoverDeletedRecords = RecoverDeletedRecords},
                         &log, SteppedProgress(OnSteppedProgress), FirstDamage);
}

void TKSDBCursor::UpgradeTable(bool /*SendProgress*/, bool /*SendLog*/) {
  if (IsRemote()) RaiseRemote();
  FDatabaseManager->CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  TCursorLog log(OnLog);
  // Both handlers are dropped when the upgrade ends, whether it succeeds or raises, so a caller
  // must assign them again before the next run. A check that raises above leaves them in place.
  struct TEnd {
    TKSDBCursor& C;
    ~TEnd() {
      C.OnSteppedProgress = nullptr;
      C.OnLog = nullptr;
    }
  } end{*this};
  KSDBUpgradeTable(*FDatabaseManager, FTableName, &log, SteppedProgress(OnSteppedProgress));
}

// Rebuilds the table by copying its records in the order of the given index into a temporary
// table, which then replaces the original. Returns the number of records copied.
int32_t TKSDBCursor::OptimizeTable(const std::string& OptimizeIndexName, bool SuppressBackups, bool /*SendProgress*/) {
  if (IsRemote()) RaiseRemote();
  FDatabaseManager->CheckTransaction();
  CheckNotOpen();
  CheckExclusive();
  CheckNotReadOnly();
  // Opened before the try block, since the handler below closes the cursor again.
  OpenCursor();
  TKSDBCursor* target = nullptr;
  std::string tempName;
  int32_t written = 0;
  try {
    SetIndexName(OptimizeIndexName);
    TKSDBTableDefinition definition;
    for (int32_t pos = 1; pos <= PhysicalFieldCount(); ++pos)
      definition.FieldDefinitions.push_back(*GetPhysicalFieldDefinitionByPos(pos));
    definition.NumberOfIndexes = FTableManager->IndexFile().IndexCount();
    definition.IndexDefinitions = CurrentIndexDefinitions();
    const TKSDBDataHeader& header = FTableManager->DataFile().Header();
    PutTableOptions(definition, header);
    definition.NewEncrypted = header.Encrypted;
    definition.NewPassword = header.Encrypted ? FTableManager->GetPassword() : "";

    // The name stays empty until this point, which tells the handler below whether there may be
    // temporary files to remove.
    tempName = TKSDBDatabaseManager::BareTableName(FDatabaseManager->GetTempTableName(),
                                                   KSDBGetEngineManager()->DataExtension());
    target = Create(FDatabaseManager);
    target->SetTableName(tempName);
    target->SetErrorTableName(ProperTableName());
    target->SetExclusive(true);
    target->SetSuppressRecordIDs(true);
    // This also silences the error hook: FireError then answers erFail at once, so a failing
    // append raises and ends the copy.
    target->SetSuppressTriggers(true);
    // The cursor's own creation also gives the copy the full-text
    // parameters.
    target->CreateTable(definition, true, true);
    target->SetIndexPos(KSDB_PHYSICAL_ORDER);

    std::vector<const TKSDBFieldDefinition*> blobFields;
    for (int32_t pos = 1; pos <= PhysicalFieldCount(); ++pos) {
      const TKSDBFieldDefinition* d = GetPhysicalFieldDefinitionByPos(pos);
      if (d->DataType == KSDB_TYPE_BLOB) blobFields.push_back(d);
    }
    const int32_t total = TotalRecordCount();
    int32_t last = 0;
    // At least 1, because a step of 0 would report progress for every record.
    const int32_t step = std::max<int32_t>(FDatabaseManager->ProgressPercent(), 1);
    std::vector<uint8_t> record(RecordSize());
    SetToBegin();
    while (GetNextRecord(record.data()) == 0) {
      // The BLOBs move value by value, so the copy's chains lie in record
      // order without gaps.
      for (const TKSDBFieldDefinition* d : blobFields) {
        // The first byte of a field is its indicator; zero means blank. It is read before the
        // field is rewritten below.
        const bool blank = record[d->Offset] == 0;
        std::vector<uint8_t> value;
        if (!blank) {
          int32_t size = 0;
          OpenBlob(d->FieldNum, record.data(), KSDB_BLOB_READ, true, false, size);
          value.resize(static_cast<size_t>(std::max(size, 0)));
          int32_t actual = 0;
          if (size > 0) GetBlob(d->FieldNum, record.data(), 0, value.data(), size, actual, true);
          FreeBlob(d->FieldNum, record.data(), true, false);
        }
        target->PutPhysicalField(d->FieldNum, record.data(), nullptr);
        // The record still carries a block number of the source's BLOB file, which would name
        // unrelated blocks in the copy. It is reset to 0 before the target opens the BLOB.
        KSDBPutBlobReference(*d, record.data(), 0, true);
        if (!blank) {
          int32_t size = 0;
          target->OpenBlob(d->FieldNum, record.data(), KSDB_BLOB_READWRITE, true, false, size);
          if (!value.empty())
            target->PutBlob(d->FieldNum, record.data(), 0, value.data(), static_cast<int32_t>(value.size()), true);
        }
      }
      // The flags leave the filter alone, compute the record hash, skip the unique key checks,
      // keep the stored auto-increment values and do not carry over the old record number.
      target->AppendRecord(record.data(), false, true, true, true, false);
      target->FreeAllBlobs(true, true);
      ++written;
      if (total > 0) {
        // The product is taken in 64 bits, as a 32-bit one would overflow from 21,474,837 records
        // on.
        const auto percent = static_cast<int32_t>(static_cast<int64_t>(written) * 100 / total);
        // With a step of 5 and the last report at 20, 24 percent stays silent and 25 is reported
        // and becomes the new mark.
        if (percent >= last + step) DoProgress(static_cast<uint16_t>(last = percent));
      }
    }
    // The counters are carried over, so numbering goes on from the old table's last value even if
    // the records with the highest numbers were deleted.
    target->SetLastAutoIncID(LastAutoIncID());
    target->SetLastRecordID(LastRecordID());
    target->CloseCursor();
    target->Destroy();
    // Tells the handler that the copy is already closed and destroyed, should closing or replacing
    // the original fail.
    target = nullptr;
    CloseCursor();
    KSDBReplaceTable(*FDatabaseManager, FTableName, tempName);
    // Covers what the loop left unreported: an empty table, or a step of 30, which stops at 90.
    if (last != 100) DoProgress(100);
  } catch (...) {
    if (target != nullptr) {
      try {
        target->CloseCursor();
      } catch (const std::exception&) {
      }
      target->Destroy();
    }
    // The files go only after the target using them has been closed.
    if (!tempName.empty()) KSDBRemoveTableFiles(*FDatabaseManager, tempName);
    CloseCursor();
    throw;
  }
  // Runs after the replacement has taken effect, so a failure here raises but leaves the optimized
  // table in place.
  if (SuppressBackups) KSDBRemoveTableBackups(*FDatabaseManager, FTableName);
  return written;
}

// Adds up, in bytes, the whole blocks taken by the records' BLOB values and those on the free
// chain.
int64_t TKSDBCursor::GetBlobSpaceUsed() {
  if (IsRemote()) RaiseRemote();
  if (BlobFieldCount() == 0) return 0;
  TOperationCheck check(*this);
  const int64_t blockSize = BlobBlockSize();
  TKSDBBlobFile& blobs = FTableManager->BlobFile();
  const int32_t blocksInUse = blobs.IOBlocksUsed();
  std::vector<const TKSDBFieldDefinition*> fields;
  for (int32_t pos = 1; pos <= PhysicalFieldCount(); ++pos) {
    const TKSDBFieldDefinition* d = GetPhysicalFieldDefinitionByPos(pos);
    if (d->DataType == KSDB_TYPE_BLOB) fields.push_back(d);
  }
  int64_t bytes = 0;
  std::vector<uint8_t> record(PhysicalRecordSize());
  // Goes by slot number, independent of the active index. Freed slots are read too, but
  // DeleteRecord leaves them naming no chain.
  for (int32_t n = 1; n <= PhysicalRecordsUsed(); ++n) {
    ReadRecord(n, record.data());
    for (const TKSDBFieldDefinition* d : fields) {
      const int32_t first = KSDBGetBlobReference(*d, record.data());
      // A reference outside 1 to blocksInUse is skipped, so a damaged record cannot lead to a read
      // past the blocks in use.
      if (KSDBBlobFieldBlank(*d, record.data()) || first <= 0 || first > blocksInUse) continue;
      TKSDBBlock* block = nullptr;
      if (!GetBlock(first, 1, block)) continue;
      // The first block holds the length of the whole value, so the chain need not be walked.
      const int32_t total = block->TotalLength();
      PutBlock(block);
      bytes += static_cast<int64_t>(KSDBBlobBlocksNeeded(total, static_cast<int32_t>(blockSize))) * blockSize;
    }
  }
  // The free chain; a damaged one ends at the first number outside the
  // file and never runs longer than the file has blocks.
  int32_t number = blobs.Header().NextFreeBlock;
  // In a file of 10 blocks, a chain looping from 5 to 7 and back ends after 10 steps.
  for (int32_t steps = 0; number > 0 && number <= blocksInUse && steps < blocksInUse; ++steps) {
    TKSDBBlock* block = nullptr;
    if (!GetBlock(number, 1, block)) break;
    // The link is read before the block goes back to the cache, after which the pointer must not
    // be used.
    number = block->NextNumber();
    PutBlock(block);
    bytes += blockSize;
  }
  return bytes;
}

void TKSDBCursor::SetToCursor(TKSDBCursor& SourceCursor) {
  if (IsRemote()) RaiseRemote();
  // The source's current record is the one to stand on.
  SourceCursor.ResolvePendingBegin();
  TOperationCheck check(*this);
  if (IsPhysicalNavigation()) {
    const int32_t number = SourceCursor.PhysicalRecordNumber();
    // Checked before moving, so a number out of range leaves this cursor where it was.
    if (number <= 0 || number > PhysicalRecordsUsed()) RaiseError(KSDB_RECNOTFOUND);
    SetToPhysicalRecord(number);
    RefreshCurrentRecord(KSDB_DIRECTION_NONE);
    // The slot may have been freed or reused since the source read it, so the record ID must match
    // as well as the number.
    if (GetRecordStatus(FCurrentRecord.data()) != KSDB_RECORD_USED ||
        GetRecordID(FCurrentRecord.data()) != GetRecordID(SourceCursor.CurrentRecord()))
      RaiseError(KSDB_RECNOTFOUND);
    return;
  }
  std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE, 0);
  const TKSDBIndexKeys& keys = FIndexNavigator->Keys();
  // The key is built with this cursor's index from the source's record, so the source may be using
  // a different index.
  keys.GetKeyValues(SourceCursor.CurrentRecord(), key.data());
  const bool found = FIndexNavigator->Tree().SeekKey(key.data(), false);
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  VerifyCurrentRecord(KSDB_DIRECTION_NONE);
  // The refresh and verification may have moved the cursor off the key found, so it is compared
  // again. When this raises, the cursor has already left its former record.
  if (!found || !FIndexNavigator->Tree().HasCurrentKey() ||
      keys.CompareKeyBuffers(FIndexNavigator->Tree().CurrentKey(), key.data(), FIndexNavigator->Tree().KeySize()) != 0)
    RaiseError(KSDB_RECNOTFOUND);
}

}  // namespace ksdb
