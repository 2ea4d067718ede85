// Index selection, finds, ranges, counts, and adding and deleting indexes
// of an open table.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/quietly.h"
#include "engine/storage/ksdben/table_manager.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

// ---------------------------------------------------------------------------
// Selection

void TKSDBCursor::SyncTreeFilters() {
  // The tree is handed the address of the record set's own bitmap together with the flag and the
  // count, so this has to run again after a change of the active order or of the filters. Without
  // an active tree there is nothing to tell.
  if (TKSDBBTree* tree = ActiveTree()) {
    tree->SetCombinedSet(&FRecordSet->FilterBitmap(), FFiltersInEffect, FRecordSet->FilterRecordCount());
  }
}

void TKSDBCursor::SelectIndex(int32_t IndexPos) {
  // Selecting the order already active does nothing at all, not even SyncTreeFilters, so a caller
  // that needs the sync in that case must ask for it itself, as DeleteAllIndexes does.
  if (IndexPos == this->IndexPos()) return;
  // The position flags travel to the new order, so that repositioning
  // keeps a cursor before the first or after the last record there.
  const bool bof = IsBOF(), eof = IsEOF();
  FIndexNavigator->SelectIndex(IndexPos);
  // Physical order goes by record number, not by key, so the number is taken from the record in
  // the buffer. A free slot or a number of 0 names no record, and FCurRecordNumber then stays as
  // it was.
  if (IndexPos == KSDB_PHYSICAL_ORDER) {
    const int32_t number = GetRecordNo(FCurrentRecord.data());
    if (FCurrentRecord[0] != KSDB_RECORD_FREE && number > 0) FCurRecordNumber = number;
  }
  SetFlags(bof, eof);
  SyncTreeFilters();
}

void TKSDBCursor::SetIndexName(const std::string& Value) {
  if (IsRemote()) RaiseRemote();
  // In physical order the name is not compared, so naming an index there still makes the switch
  // away from it.
  if (!IsPhysicalNavigation() && ks::SameText(Value, IndexName())) return;
  TOperationCheck check(*this);
  const bool bof = IsBOF(), eof = IsEOF();
  FIndexNavigator->SetIndexName(Value);
  SetFlags(bof, eof);
  // The order of the last three steps matters: first which filters apply under the new index, then
  // the range and filter state built from that, and only then the search for the current record,
  // which has to see both.
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TKSDBCursor::SetIndexPos(int32_t Value) {
  if (Value == IndexPos()) return;
  TOperationCheck check(*this);
  // A move into or out of physical order goes through SelectIndex, which carries the record number
  // across and syncs the filters. A move between two indexes is left to the navigator, with the
  // position flags carried here in the same way.
  if (IsPhysicalNavigation() || Value == KSDB_PHYSICAL_ORDER) {
    SelectIndex(Value);
    ClearRange();
  } else {
    const bool bof = IsBOF(), eof = IsEOF();
    FIndexNavigator->SetIndexPos(Value);
    SetFlags(bof, eof);
  }
  UpdateFiltersInEffect();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TKSDBCursor::ClearRange() {
  if (FIndexNavigator) FIndexNavigator->ClearRange();
}

const std::string& TKSDBCursor::IndexName() const {
  // The function returns a reference, so the empty name for a cursor without a navigator needs
  // static storage; a local string would be gone when the caller reads it.
  static const std::string none;
  return FIndexNavigator ? FIndexNavigator->IndexName() : none;
}

int32_t TKSDBCursor::IndexPos() const {
  // The navigator decides when there is one. Without it, an open remote cursor reports the
  // position held in FRemoteIndexPos, and any other cursor reports KSDB_NO_INDEX.
  if (FIndexNavigator) return FIndexNavigator->IndexPos();
  return FIsOpen && IsRemote() ? FRemoteIndexPos : KSDB_NO_INDEX;
}

int32_t TKSDBCursor::IndexCount() const {
  // The primary index at position 0 is not counted, so valid positions run from 0 to this count
  // inclusive: a count of 2 means positions 0, 1 and 2. Loops over all indexes therefore test with
  // <=.
  return FTableManager == nullptr ? 0 : FTableManager->IndexFile().IndexCount();
}

bool TKSDBCursor::AutoPrimaryIndex() const {
  return FTableManager != nullptr && FTableManager->IndexFile().AutoPrimaryIndex();
}

bool TKSDBCursor::RangeInEffect() const {
  const TKSDBBTree* tree = ActiveTree();
  return tree != nullptr && tree->RangeInEffect();
}

// ---------------------------------------------------------------------------
// Counts

int32_t TKSDBCursor::RecordCount() const {
  // The last cursor information a server sent.
  if (FIsOpen && !FIndexNavigator && IsRemote()) return FRecordCount;
  if (!FIsOpen || !FIndexNavigator) return 0;
  // With an active tree the count is the tree's, which works with the filter set it got from
  // SyncTreeFilters. Without one, the filter's record count serves.
  if (const TKSDBBTree* tree = ActiveTree()) return tree->RecordCount();
  return FRecordSet->FilterRecordCount();
}

int32_t TKSDBCursor::TotalRecordCount() const {
  // This is the data file's own count, untouched by range, filter or active order.
  return FTableManager == nullptr ? 0 : FTableManager->DataFile().RecordCount();
}

int32_t TKSDBCursor::RecordNumber() const {
  const TKSDBBTree* tree = ActiveTree();
  return tree != nullptr ? tree->RecordNumber() : 0;
}

int32_t TKSDBCursor::PhysicalRecordNumber() const { return CurrentPhysicalNumber(); }

// ---------------------------------------------------------------------------
// Finding

bool TKSDBCursor::Find(bool KeyProvided, const uint8_t* Buffer, int32_t SearchFieldCount, bool IsSoftSeek,
                       int32_t PartialLength, uint8_t* NewRecordBuffer) {
  if (Buffer == nullptr) return false;
  if (IsRemote()) RaiseRemote();
  TOperationCheck check(*this);
  bool found = FIndexNavigator->Find(KeyProvided, Buffer, SearchFieldCount, IsSoftSeek, PartialLength);
  // The search moves only the navigator. The record has to be loaded and checked before the key
  // test below, because that test reads FCurrentRecord.
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  VerifyCurrentRecord(KSDB_DIRECTION_NONE);
  // The cursor stands on the record the key's entry names, or on the next
  // one when that record is not there: an entry of a record deleted by a
  // process killed before it removed the entry names a free slot.  Only a
  // record that holds the key was found.
  if (found && !IsSoftSeek &&
      !FIndexNavigator->RecordHasFoundKey(FCurrentRecord.data(), SearchFieldCount, PartialLength)) {
    found = false;
  }
  SyncFilterKeyPos();
  // The buffer is filled whether or not the key was found, so after a soft seek or a miss the
  // caller gets the record the cursor stands on. It must have room for FRecordSize bytes.
  if (NewRecordBuffer != nullptr) std::memcpy(NewRecordBuffer, FCurrentRecord.data(), FRecordSize);
  return found;
}

bool TKSDBCursor::ExactFind(const uint8_t* Buffer, uint8_t* NewRecordBuffer) {
  if (Buffer == nullptr) return false;
  TOperationCheck check(*this);
  const bool found = FIndexNavigator->ExactFind(Buffer);
  // Unlike Find, a miss neither reloads the current record nor touches the caller's buffer.
  if (found) {
    RefreshCurrentRecord(KSDB_DIRECTION_NONE);
    if (NewRecordBuffer != nullptr) std::memcpy(NewRecordBuffer, FCurrentRecord.data(), FRecordSize);
  }
  return found;
}

bool TKSDBCursor::CompareFind(const uint8_t* Buffer, int32_t SearchFieldCount) {
  if (Buffer == nullptr) return false;
  TOperationCheck check(*this);
  const bool result = FIndexNavigator->CompareFind(Buffer, SearchFieldCount);
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  return result;
}

bool TKSDBCursor::IndexAvailableForFields(int32_t NumberOfFields, const uint16_t* Fields, bool IsCaseInsensitive,
                                          bool MatchDescending, int32_t& AvailableIndexPos) const {
  // When this returns true, AvailableIndexPos holds the position of an index that serves; Locate
  // searches through that position and falls back to other ways when the result is false.
  return FIndexNavigator->IndexAvailableForFields(NumberOfFields, Fields, IsCaseInsensitive, MatchDescending,
                                                  AvailableIndexPos);
}

bool TKSDBCursor::CompareIndexDefinitions(const TKSDBIndexDefinition& First, const TKSDBIndexDefinition& Second,
                                          bool PartialFieldsMatch, bool DescendingFieldsMatch) const {
  return FIndexNavigator->CompareIndexDefinitions(First, Second, PartialFieldsMatch, DescendingFieldsMatch);
}

// ---------------------------------------------------------------------------
// Ranges

void TKSDBCursor::SetRange(bool KeysProvided, const uint8_t* BeginBuffer, int32_t BeginFieldCount,
                           const uint8_t* EndBuffer, int32_t EndFieldCount) {
  if (IsRemote()) RaiseRemote();
  TOperationCheck check(*this);
  // The bounds go to the navigator first, then the range and filter state is refreshed from them,
  // and last the cursor is placed again, since its record may now lie outside the range.
  FIndexNavigator->SetRange(KeysProvided, BeginBuffer, BeginFieldCount, EndBuffer, EndFieldCount);
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

void TKSDBCursor::ResetRange() {
  if (IsRemote()) RaiseRemote();
  TOperationCheck check(*this);
  ClearRange();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

// ---------------------------------------------------------------------------
// Adding indexes

void TKSDBCursor::DoProgress(uint16_t Percent) {
  if (OnProgress) OnProgress(Percent);
}

void TKSDBCursor::DoDataLost(uint8_t Cause, const std::string& ContextInfo, bool& Continue, bool& StopAsking) {
  // With no handler set, Continue and StopAsking keep the values the caller gave them. AddIndex
  // starts with true and false, so an unattended build goes on and drops the records that violate
  // the key.
  if (OnDataLost) OnDataLost(Cause, ContextInfo, Continue, StopAsking);
}

void TKSDBCursor::AddPrimaryIndex(const TKSDBIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                                  bool /*SendProgress*/, bool /*SendDataLost*/) {
  AddIndex(NewIndexDefinition, true, SuppressKeyViolation);
}

void TKSDBCursor::AddSecondaryIndex(const TKSDBIndexDefinition& NewIndexDefinition, bool SuppressKeyViolation,
                                    bool /*SendProgress*/, bool /*SendDataLost*/) {
  AddIndex(NewIndexDefinition, false, SuppressKeyViolation);
}

void TKSDBCursor::DropRecord(int32_t RecordNumber, const uint8_t* RecordBuffer,
                             const std::function<bool(int32_t)>& HoldsKey, bool TextHoldsWords) {
  std::vector<uint8_t> key(KSDB_MAX_KEY_SIZE);
  const int32_t count = IndexCount();
  // Position 0 is the primary index, hence the inclusive bound. HoldsKey must refuse an index that
  // never took this record's key: in a unique index the same key belongs to another record, whose
  // entry would be deleted instead.
  for (int32_t pos = 0; pos <= count; ++pos) {
    if (!HoldsKey(pos)) continue;
    FIndexNavigator->KeysAt(pos).GetKeyValues(RecordBuffer, key.data());
    FIndexNavigator->TreeAt(pos).DeleteIndexKey(key.data());
  }
  FTableManager->DataFile().DecRecordCount();
  // The BLOB steps work on a copy, because the caller's image is read-only.
  std::vector<uint8_t> stored(RecordBuffer, RecordBuffer + FRecordSize);
  // As a delete: the memo words come from the emptied BLOBs' saved copies,
  // so the text keys go before the BLOB buffers are freed.
  const bool blobs = FTableManager->HasBlobs();
  if (blobs) DeleteAllBlobs(stored.data());
  if (TextHoldsWords) TextIndexDeleteRecord(stored.data(), RecordNumber);
  if (blobs) {
    UpdateBlobSignatures(stored.data(), true);
    WriteAllBlobs(stored.data(), true);
    UpdateBlobBlocks(stored.data(), false, true);
    FreeAllBlobs(false, true);
  }
  TKSDBRecord* record = FetchRecord(RecordNumber, KSDB_DIRECTION_NONE);
  // Only the BLOB steps change the stored image, so a table without BLOBs frees the record as it
  // was fetched.
  if (blobs) record->CopyBuffer(stored.data());
  FreeRecord(record);
  PutRecord(record);
}

namespace {

// Copies of a table's data and BLOB files, kept beside the table while the
// records that break a new unique index are dropped.
class TDropCopies {
 public:
  // The buffers are flushed before copying so that changes still held in them reach the files the
  // copies are made from. Both copies share one temporary base name and differ in their extension.
  TDropCopies(TKSDBDatabaseManager& Db, TKSDBTableManager& Table) : FDb(Db), FTable(Table) {
    TKSDBEngineManager& engine = *KSDBGetEngineManager();
    const std::string base =
        FDb.Directory() + TKSDBDatabaseManager::BareTableName(FDb.GetTempTableName(), engine.DataExtension());
    FData = base + engine.DataBackupExtension();
    FBlob = base + engine.BlobBackupExtension();
    FTable.FlushBuffers(false, false, false, false, false);
    try {
      FTable.DataFile().CopyToFile(FData, 0, TKSDBCopyFileEvent(), 0);
      if (FTable.HasBlobs()) FTable.BlobFile().CopyToFile(FBlob, 0, TKSDBCopyFileEvent(), 0);
    } catch (...) {
      // When a constructor throws, no destructor runs and the caller's optional stays empty, so a
      // half-made pair of copies has to be removed here.
      Remove();
      throw;
    }
  }
  // Both files as they were, their changed buffers dropped unwritten.
  void PutBack() {
    // The buffers go before the file is copied back; a changed one left in memory could later be
    // written over the restored contents.
    FTable.DataFile().FreeBuffers();
    FTable.DataFile().CopyFromFile(FData, TKSDBCopyFileEvent(), 0);
    if (FTable.HasBlobs()) {
      FTable.BlobFile().FreeBuffers();
      FTable.BlobFile().CopyFromFile(FBlob, TKSDBCopyFileEvent(), 0);
    }
  }
  void Remove() {
    auto& registry = KSDBGetFileRegistry();
    for (const std::string& name : {FData, FBlob}) {
      // The BLOB name is set even for a table without BLOBs, and a failed copy may have left only
      // one file, so each name is looked up before it is deleted.
      if (registry.FileExists(name, FDb.InMemory(), false)) registry.DeleteFile(name, FDb.InMemory());
    }
  }

 private:
  TKSDBDatabaseManager& FDb;
  TKSDBTableManager& FTable;
  std::string FData;
  std::string FBlob;
};

}  // namespace

void TKSDBCursor::DropViolatingRecords(const TViolatingRecords& Records, const std::function<bool(int32_t)>& HoldsKey,
                                       bool TextHoldsWords) {
  // All or nothing: a drop, or the flush that ends the rebuild, that fails
  // puts the data and BLOB files back from their copies and the index file
  // from the copy its caller made, so the table is as it was before.
  std::optional<TDropCopies> copies;
  try {
    // With no record to drop, the data and BLOB files are not changed here and no copies are made;
    // the flush below still runs, and its failure still puts the index file back.
    if (!Records.empty()) copies.emplace(*FDatabaseManager, *FTableManager);
    for (const auto& [number, image] : Records) DropRecord(number, image.data(), HoldsKey, TextHoldsWords);
    FlushBuffers(true, false, true, true, true);
  } catch (...) {
    Quietly([&] { FreeAllBlobs(true, true); });
    if (copies) Quietly([&] { copies->PutBack(); });
    Quietly([&] { PutBackIndexFile(); });
    if (copies) copies->Remove();
    // The bare throw passes on the error that started the undoing.
    throw;
  }
  if (copies) copies->Remove();
}

void TKSDBCursor::PutBackIndexFile() {
  // This relies on the copy made by InternalBackupIndex, so it may run only while that copy
  // exists.
  FTableManager->InternalRestoreIndex(FDatabaseManager, false, true);
  // The buffers and the navigator still describe the failed build. They are dropped and rebuilt
  // after the file is back, and the text index state is cleared with them so that its parameters
  // are read again and no changed ones are written.
  FTableManager->FreeBuffers(false, true, true);
  FIndexNavigator->Rebuild();
  TextTree().Reset();
  FTextParamsDirty = false;
  FTextParamsRead = false;
}

void TKSDBCursor::AddIndex(const TKSDBIndexDefinition& NewIndexDefinition, bool Primary, bool SuppressKeyViolation) {
  ResolvePendingBegin();
  FDatabaseManager->CheckTransaction();
  CheckExclusive();
  CheckNotReadOnly();
  const std::string errorName = Primary ? std::string("Primary") : NewIndexDefinition.IndexName;
  TKSDBIndexDefinition definition = NewIndexDefinition;
  int32_t keySize = 0, fieldCount = 0;
  // The field list ends at the first 0 or at KSDB_MAX_KEY_FIELDS, whichever comes first.
  for (; fieldCount < KSDB_MAX_KEY_FIELDS && definition.KeyFields[fieldCount] != 0; ++fieldCount) {
    const TKSDBFieldDefinition* f =
        FTableManager->DataFile().GetFieldDefinitionByNumber(definition.KeyFields[fieldCount]);
    // Each field takes its key width plus one byte: widths of 4 and 20 give 5 + 21 = 26.
    keySize += (f != nullptr ? KSDBKeyWidth(*f) : 0) + 1;
  }
  // The page bound means three keys must fit in a page less 13 bytes: for a page of 4096 that is
  // 4083 / 3 = 1361. A primary definition without fields passes with size 0, a secondary one is
  // refused.
  if (keySize > 4106 || keySize > (IndexPageSize() - 13) / 3 || (!Primary && keySize == 0)) {
    RaiseError(KSDB_INVALIDKEY, {}, errorName);
  }
  // A key that may repeat ends in the record ID, which tells equal values apart: the 26 bytes of
  // the example become 30.
  if (!Primary && !definition.KeyUnique) keySize += 4;
  definition.KeySize = static_cast<uint16_t>(keySize);
  definition.KeyFieldCount = static_cast<uint8_t>(fieldCount);
  if (IsRemote()) RaiseRemote();

  TKSDBIndexFile& index = FTableManager->IndexFile();
  // The backup comes before the first change to the index file, since every way of undoing the
  // build goes back to it.
  FTableManager->InternalBackupIndex(FDatabaseManager);
  const int32_t savedIndex = IndexPos();
  bool cont = true;
  bool stopAsking = false;
  int32_t newPos = 0;
  TViolatingRecords violating;
  try {
    if (Primary) {
      // The record-ID index that the new primary index replaces gives its
      // pages back to the free chain.
      if (index.AutoPrimaryIndex() && index.GetRootPageNumber(0) != 0) {
        FIndexNavigator->TreeAt(0).ReleaseIndexPages(index.GetRootPageNumber(0));
        index.SetRootPageNumber(0, 0);
      }
      index.AddPrimaryIndex(definition);
    } else {
      index.AddSecondaryIndex(definition);
    }
    if (savedIndex != KSDB_PHYSICAL_ORDER) FIndexNavigator->SelectIndex(0);
    FIndexNavigator->Rebuild();
    // A new secondary index is the last one, so its position equals the count after adding: with
    // two already there it becomes 3. The tree and keys are fetched only after Rebuild, when the
    // navigator knows the new index.
    newPos = Primary ? 0 : index.IndexCount();
    TKSDBBTree& tree = FIndexNavigator->TreeAt(newPos);
    const TKSDBIndexKeys& keys = FIndexNavigator->KeysAt(newPos);
    const bool unique = Primary || definition.KeyUnique;
    const int32_t used = PhysicalRecordsUsed();
    std::vector<uint8_t> record(FRecordSize), key(KSDB_MAX_KEY_SIZE);
    // At least 1, because a step of 0 would report progress on every record.
    const uint16_t step = std::max<uint16_t>(SessionManager()->GetProgressPercent(), 1);
    int32_t lastReported = 0;
    bool reported100 = false;
    // An empty table needs no scan and reports no progress, not even the final 100.
    if (TotalRecordCount() > 0) {
      // The scan covers the physical slots, free ones included, not the record count, since
      // deleted records leave gaps. Clearing cont ends it after the current record.
      for (int32_t n = 1; n <= used && cont; ++n) {
        ReadRecord(n, record.data());
        if (record[0] != KSDB_RECORD_FREE) {
          try {
            keys.GetKeyValues(record.data(), key.data());
            // Records come in physical order, so the first one with a key keeps it and each later
            // one with the same key is the violation.
            if (unique && tree.IndexKeyExists(key.data())) {
              if (SuppressKeyViolation || stopAsking) {
                violating.emplace_back(n, record);
              } else {
                // The error is caught by the handler just below, which turns it into a question to
                // the OnDataLost handler. The branch above skips that question and lists the
                // record at once.
                tree.RaiseKeyViolation();
              }
            } else {
              tree.InsertIndexKey(key.data(), n);
            }
          } catch (const EKSDBEngineError& e) {
            if (e.ErrorCode() == KSDB_KEYVIOL) {
              if (!stopAsking) DoDataLost(1, e.ErrorIndexName(), cont, stopAsking);
              // The list takes a copy of the image, as the buffer is reused for the next record.
              // When the handler chose to stop, nothing is listed, because the whole build is
              // undone.
              if (cont) violating.emplace_back(n, record);
            } else if (!stopAsking) {
              DoDataLost(0, {}, cont, stopAsking);
            }
          } catch (const std::exception&) {
            DoDataLost(0, {}, cont, stopAsking);
          }
        }
        // With 250 slots and a step of 5, record 13 gives 5.2, cut to 5, and is the first
        // reported; the next report comes at record 25 with 10.
        const auto pct = static_cast<int32_t>(std::trunc(static_cast<double>(n) / used * 100.0));
        if (pct >= lastReported + step) {
          lastReported = pct;
          DoProgress(static_cast<uint16_t>(pct));
          reported100 = pct >= 100;
        }
      }
      // The steps need not land on 100: a step of 30 over 1000 slots reports 30, 60 and 90, and
      // the last record's 100 falls short of 120. This sends the closing report.
      if (!reported100) DoProgress(100);
    }
  } catch (...) {
    // A failure of the build itself restores the index file as it was.
    PutBackIndexFile();
    throw;
  }
  auto reposition = [&] {
    ClearRange();
    // The order used before comes back if it is physical or its position still exists; otherwise
    // the cursor goes to the primary index. The range is not kept, and the cursor ends at the
    // beginning.
    SelectIndex(savedIndex == KSDB_PHYSICAL_ORDER || savedIndex <= IndexCount() ? savedIndex : 0);
    UpdateFiltersInEffect();
    RefreshRangeAndFilters();
    SetToBegin();
  };
  try {
    if (cont) {
      // The new index never held a violating record's key.
      DropViolatingRecords(violating, [newPos](int32_t pos) { return pos != newPos; }, true);
      // The index backup must last until the drops are flushed, since DropViolatingRecords goes
      // back to it when it fails. The first flag is true here, where the new index stays, and
      // false in PutBackIndexFile.
      FTableManager->InternalRestoreIndex(FDatabaseManager, true, true);
    } else {
      // A build stopped by the handler is no error: the index file is put back and the call
      // returns normally.
      PutBackIndexFile();
    }
  } catch (...) {
    Quietly(reposition);
    throw;
  }
  reposition();
}

// ---------------------------------------------------------------------------
// Deleting indexes

void TKSDBCursor::DeleteIndex(const std::string& DeleteIndexName) {
  ResolvePendingBegin();
  CheckExclusive();
  CheckNotReadOnly();
  if (IsRemote()) RaiseRemote();
  const std::string wanted = ks::Trim(DeleteIndexName);
  int32_t slot = -1;
  // Position 0 is searched too, so the primary index can be deleted by name, and the first match
  // wins.
  for (int32_t pos = 0; pos <= IndexCount(); ++pos) {
    if (ks::SameText(ks::Trim(GetIndexDefinition(pos).IndexName), wanted)) {
      slot = pos;
      break;
    }
  }
  if (slot < 0) RaiseError(KSDB_INVALIDINDEXNAME, {}, DeleteIndexName);
  // The range goes while the index it may lie on still exists.
  ClearRange();
  DeleteIndexByPos(slot, true, true);
  // Whatever order was active, physical order included, the cursor ends on the primary index at
  // its beginning.
  SelectIndex(0);
  RefreshRangeAndFilters();
  SetToBegin();
}

void TKSDBCursor::DeleteIndexByPos(int32_t CurIndexPos, bool AddPrimaryIfNeeded, bool AdjustIndexDefinitions) {
  ResolvePendingBegin();
  if (IsRemote()) RaiseRemote();
  // Noted beforehand, because the deletion may leave the navigator in another order.
  const bool physical = IsPhysicalNavigation();
  FIndexNavigator->DeleteIndexByPos(CurIndexPos, AddPrimaryIfNeeded, AdjustIndexDefinitions);
  // The navigator is set directly, so FCurRecordNumber and the position flags stay untouched,
  // which the cursor's own SelectIndex would set again.
  if (physical) FIndexNavigator->SelectIndex(KSDB_PHYSICAL_ORDER);
  FlushBuffers(true, false, true, true, false);
  SyncTreeFilters();
}

void TKSDBCursor::DeleteAllIndexes() {
  ResolvePendingBegin();
  CheckExclusive();
  CheckNotReadOnly();
  if (IsRemote()) RaiseRemote();
  ClearRange();
  FIndexNavigator->DeleteAllIndexes();
  FlushBuffers(true, false, true, true, false);
  SelectIndex(0);
  // SelectIndex returns early when position 0 was active already, so the tree gets its filter set
  // from this call in that case.
  SyncTreeFilters();
  RefreshRangeAndFilters();
  SetToBegin();
}

void TKSDBCursor::RebuildPrimaryIndex() {
  // The table's write lock is taken before the build and held until the new keys are flushed.
  WriteLockTable();
  try {
    FIndexNavigator->BuildPrimaryIndexKeys();
  } catch (...) {
    // The inner try keeps a failing flush from skipping the unlock. Once its handler ends, the
    // bare throw below again refers to the build's error.
    try {
      FlushBuffers(true, false, true, true, false);
    } catch (...) {
      // The build's own error is the one to report.
    }
    WriteUnlockTable();
    throw;
  }
  FlushBuffers(true, false, true, true, false);
  WriteUnlockTable();
}

// ---------------------------------------------------------------------------
// Diagnostics

std::string TKSDBCursor::DumpIndex(int32_t IndexPosToDump) {
  // The check lives until the result has been computed, so the navigator's whole walk runs inside
  // it; the other diagnostic calls below work the same way.
  TOperationCheck check(*this);
  return FIndexNavigator->DumpIndex(IndexPosToDump);
}

void TKSDBCursor::GetIndexFreeSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount, int64_t& InternalSpace,
                                         int32_t& ExternalCount, int64_t& ExternalSpace) {
  TOperationCheck check(*this);
  // The figures come back through the reference parameters, for the index at the position given
  // and not for the active one.
  FIndexNavigator->GetIndexFreeSpaceStats(IndexPosToCheck, InternalCount, InternalSpace, ExternalCount,
                                          ExternalSpace);
}

void TKSDBCursor::GetIndexSpaceStats(int32_t IndexPosToCheck, int32_t& InternalCount, int64_t& InternalSpace,
                                     int32_t& ExternalCount, int64_t& ExternalSpace, int32_t& KeyCount) {
  TOperationCheck check(*this);
  FIndexNavigator->GetIndexSpaceStats(IndexPosToCheck, InternalCount, InternalSpace, ExternalCount, ExternalSpace,
                                      KeyCount);
}

bool TKSDBCursor::VerifyAllIndexes() {
  TOperationCheck check(*this);
  return FIndexNavigator->VerifyAllIndexes();
}

}  // namespace ksdb
