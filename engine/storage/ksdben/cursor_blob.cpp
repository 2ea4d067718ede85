// BLOB values of records: the cursor's BLOB operations, which its open
// BLOBs (FBlobBuffers) and TKSDBCursorBlobs (blobops.h) carry out, and the
// cursor's side of them (TBlobHost).
#include <algorithm>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/table_manager.h"

namespace ksdb {

// --- The cursor's side --------------------------------------------------------

bool TKSDBCursor::TBlobHost::IsRemote() const { return FCursor.IsRemote(); }
void TKSDBCursor::TBlobHost::RemoteBlobRequest(uint16_t Code,
                                               const std::function<void(TKSDBSessionManager&)>& PackItems,
                                               const std::function<void(TKSDBSessionManager&)>& ReadItems) {
  FCursor.RemoteRequest(Code, PackItems, ReadItems);
}
TKSDBSessionManager& TKSDBCursor::TBlobHost::RemoteSession() { return *FCursor.SessionManager(); }
int32_t TKSDBCursor::TBlobHost::RemoteRecordSize() { return FCursor.FRecordSize; }
std::string TKSDBCursor::TBlobHost::TableName() const { return FCursor.ProperTableName(); }
std::string TKSDBCursor::TBlobHost::DatabaseName() const { return FCursor.ProperDatabaseName(); }

// Raises KSDB_INVALIDBLOBHANDLE when no table is open or the table has no BLOB file, so callers
// get a usable reference or an error.
TKSDBBlobFile& TKSDBCursor::TBlobHost::BlobFile() {
  if (FCursor.FTableManager == nullptr || !FCursor.FTableManager->HasBlobs()) {
    FCursor.RaiseError(KSDB_INVALIDBLOBHANDLE);
  }
  return FCursor.FTableManager->BlobFile();
}

// Positions run from 1 to count. The flag has to choose the count and the definitions from the
// same set, or the positions would not match. The pointers refer to the cursor's own definitions
// and are good only as long as those are.
std::vector<const TKSDBFieldDefinition*> TKSDBCursor::TBlobHost::BlobFields(bool usePhysicalFields) {
  std::vector<const TKSDBFieldDefinition*> fields;
  const int32_t count = usePhysicalFields ? FCursor.PhysicalFieldCount() : FCursor.FieldCount();
  for (int32_t pos = 1; pos <= count; ++pos) {
    const TKSDBFieldDefinition* f =
        usePhysicalFields ? FCursor.GetPhysicalFieldDefinitionByPos(pos) : FCursor.GetFieldDefinitionByPos(pos);
    if (f->DataType == KSDB_TYPE_BLOB) fields.push_back(f);
  }
  return fields;
}

const TKSDBFieldDefinition* TKSDBCursor::TBlobHost::FieldDefinition(uint16_t fieldNum, bool usePhysicalFields) {
  return usePhysicalFields ? FCursor.GetPhysicalFieldDefinition(fieldNum) : FCursor.GetFieldDefinition(fieldNum);
}

// Operations may nest: each gets its own entry, with its own check and a Held flag that says
// whether it took the table's read lock. Each call needs a matching EndBlobOperation.
void TKSDBCursor::TBlobHost::BeginBlobOperation() {
  FOperations.push_back({std::make_unique<TOperationCheck>(FCursor), false});
}

void TKSDBCursor::TBlobHost::EndBlobOperation() {
  if (FOperations.empty()) return;
  // Held is read before pop_back destroys the entry. The check goes first and the lock last, and
  // the lock is released only if this very operation took it. Without an open operation the call
  // does nothing.
  const bool held = FOperations.back().Held;
  FOperations.pop_back();
  if (held) FCursor.FTableManager->ReadUnlockTable();
}

bool TKSDBCursor::TBlobHost::RecheckTable() {
  return FCursor.FTableManager != nullptr && FCursor.FTableManager->DetectChanges(&FCursor);
}

void TKSDBCursor::TBlobHost::HoldTable() {
  TKSDBTableManager* table = FCursor.FTableManager;
  // The lock is taken at most once per operation. If LockStates already reports one, it is left
  // alone and this operation will not release it. Outside an operation nothing is locked, as no
  // EndBlobOperation would unlock it.
  if (FOperations.empty() || FOperations.back().Held || table == nullptr || table->TableLockManager() == nullptr ||
      table->TableLockManager()->LockStates() != 0) {
    return;
  }
  table->ReadLockTable();
  // Set after the lock was obtained; if ReadLockTable throws, EndBlobOperation has nothing to
  // unlock.
  FOperations.back().Held = true;
}

bool TKSDBCursor::TBlobHost::ReadRecord(int32_t recordNumber, std::vector<uint8_t>& record) {
  // Record numbers start at 1: with 10 blocks in use, 0 and 11 give false and leave the buffer as
  // it was. A record that is not in use gives false too, but by then the buffer has been filled.
  if (FCursor.FTableManager == nullptr || recordNumber < 1 ||
      recordNumber > FCursor.FTableManager->DataFile().IOBlocksUsed()) {
    return false;
  }
  record.assign(FCursor.FRecordSize, 0);
  FCursor.ReadRecord(recordNumber, record.data());
  return record[0] == KSDB_RECORD_USED;
}

// Call it only with an open table, as FTableManager is used untested.
int32_t TKSDBCursor::TBlobHost::GetNextBlobSignature() {
  return FCursor.FTableManager->DataFile().GetNextBlobSignature();
}

bool TKSDBCursor::TBlobHost::IsTextIndexField(const TKSDBFieldDefinition& field) {
  // A result set numbers its fields for itself. Its field 2, coming from field 7 of the source
  // table, is looked up as 7 through OriginFieldNum.
  return FCursor.IsTextIndexField(FCursor.FResultSet ? field.OriginFieldNum : field.FieldNum);
}

TKSDBCursorBlobs& TKSDBCursor::Blobs() {
  // Built at the first BLOB operation and kept from then on. The host comes first because
  // TKSDBCursorBlobs is given a reference to it.
  if (!FBlobs) {
    FBlobHost = std::make_unique<TBlobHost>(*this);
    FBlobs = std::make_unique<TKSDBCursorBlobs>(*FBlobHost, this, *FBlobBuffers);
  }
  return *FBlobs;
}

// --- Operations -------------------------------------------------------------

void TKSDBCursor::OpenBlob(int32_t FieldNum, uint8_t* RecordBuffer, uint8_t Mode, bool UsePhysicalFields,
                           bool SystemBlob, int32_t& NewSize, bool NoRemoteCall) {
  // NewSize returns the size of the value, by which KSDBReadBlobValue allots its buffer. An opened
  // BLOB is let go with FreeBlob or FreeAllBlobs.
  Blobs().OpenBlob(static_cast<uint16_t>(FieldNum), RecordBuffer, Mode, UsePhysicalFields, SystemBlob, NewSize,
                   NoRemoteCall);
}

void TKSDBCursor::FreeBlob(int32_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields, bool SystemBlob) {
  Blobs().FreeBlob(static_cast<uint16_t>(FieldNum), RecordBuffer, UsePhysicalFields, SystemBlob);
}

void TKSDBCursor::GetBlob(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t Offset, void* Buffer,
                          int32_t ReadBytes, int32_t& ActualBytes, bool UsePhysicalFields) {
  Blobs().GetBlob(static_cast<uint16_t>(FieldNum), RecordBuffer, Offset, Buffer, ReadBytes, ActualBytes,
                  UsePhysicalFields);
}

void TKSDBCursor::PutBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t Offset, const void* Buffer,
                          int32_t WriteBytes, bool UsePhysicalFields) {
  Blobs().PutBlob(static_cast<uint16_t>(FieldNum), RecordBuffer, Offset, Buffer, WriteBytes, UsePhysicalFields);
}

void TKSDBCursor::TruncateBlob(int32_t FieldNum, uint8_t* RecordBuffer, int32_t NewBytes, bool UsePhysicalFields) {
  Blobs().TruncateBlob(static_cast<uint16_t>(FieldNum), RecordBuffer, NewBytes, UsePhysicalFields);
}

void TKSDBCursor::GetBlobSize(int32_t FieldNum, const uint8_t* RecordBuffer, int32_t& Size, bool UsePhysicalFields) {
  Blobs().GetBlobSize(static_cast<uint16_t>(FieldNum), RecordBuffer, Size, UsePhysicalFields);
}

bool TKSDBCursor::ValidBlobHandle(int32_t FieldNum, const uint8_t* RecordBuffer, bool UsePhysicalFields) {
  return Blobs().ValidBlobHandle(static_cast<uint16_t>(FieldNum), RecordBuffer, UsePhysicalFields);
}

TKSDBBlobBuffer* TKSDBCursor::FindBlobBuffer(int32_t Handle) { return Blobs().FindBlobBuffer(Handle); }

void TKSDBCursor::CreateBlobCopies(uint8_t* RecordBuffer, bool UsePhysicalFields) {
  Blobs().CreateBlobCopies(RecordBuffer, UsePhysicalFields);
}

void TKSDBCursor::CopyBlobBlocks(const uint8_t* SourceRecordBuffer, uint8_t* DestRecordBuffer,
                                 bool UsePhysicalFields) {
  Blobs().CopyBlobBlocks(SourceRecordBuffer, DestRecordBuffer, UsePhysicalFields);
}

void TKSDBCursor::UpdateBlobBlocks(uint8_t* RecordBuffer, bool ReuseBlockNumbers, bool UsePhysicalFields) {
  Blobs().UpdateBlobBlocks(RecordBuffer, ReuseBlockNumbers, UsePhysicalFields);
}

void TKSDBCursor::UpdateBlobSignatures(uint8_t* RecordBuffer, bool UsePhysicalFields) {
  Blobs().UpdateBlobSignatures(RecordBuffer, UsePhysicalFields);
}

bool TKSDBCursor::WriteAllBlobs(uint8_t* /*RecordBuffer*/, bool /*UsePhysicalFields*/,
                                std::vector<int32_t>* ReleasedChains) {
  // Works on the cursor's open BLOBs; the record and the choice of fields play no part.
  return Blobs().WriteAllBlobs(ReleasedChains);
}

void TKSDBCursor::DeleteAllBlobs(uint8_t* RecordBuffer) { Blobs().DeleteAllBlobs(RecordBuffer); }

void TKSDBCursor::FreeAllBlobs(bool ForceFree, bool NoRemoteCall) { Blobs().FreeAllBlobs(ForceFree, NoRemoteCall); }

void TKSDBCursor::CancelAllBlobs(uint8_t* RecordBuffer) { Blobs().CancelAllBlobs(RecordBuffer); }

void TKSDBCursor::ReleaseRecordBlobs(uint8_t* RecordBuffer) { Blobs().ReleaseRecordBlobs(RecordBuffer, true); }

void TKSDBCursor::SettleRecordBlobs(uint8_t* RecordBuffer, bool UsePhysicalFields) {
  Blobs().SettleRecordBlobs(RecordBuffer, UsePhysicalFields);
}

// --- Table properties ------------------------------------------------------

std::string TKSDBCursor::Description() {
  // Description, LastUpdated, Encrypted and Password are answered by the open table if there is
  // one; otherwise GetDataHeader fetches the header, so the caller need not open the cursor first.
  if (FIsOpen && FTableManager != nullptr) return FTableManager->DataFile().Description();
  TKSDBDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  return header.Description;
}

double TKSDBCursor::LastUpdated() {
  if (FIsOpen && FTableManager != nullptr) return FTableManager->DataFile().LastUpdated();
  TKSDBDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  // The fetched header holds the raw time stamp, to which the offset is added here; the value from
  // the open table's data file is returned as it comes.
  return header.LastUpdated + KSDB_LASTUPDATED_OFFSET;
}

bool TKSDBCursor::Encrypted() {
  if (FIsOpen && FTableManager != nullptr) return FTableManager->DataFile().Encrypted();
  TKSDBDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  return header.Encrypted;
}

std::string TKSDBCursor::Password() {
  if (FIsOpen && FTableManager != nullptr) return FTableManager->GetPassword();
  TKSDBDataHeader header;
  std::string password;
  GetDataHeader(header, password);
  return password;
}

int32_t TKSDBCursor::PhysicalPagesUsed() const {
  return FTableManager == nullptr ? 0 : FTableManager->IndexFile().IOBlocksUsed();
}

int32_t TKSDBCursor::PhysicalBlocksUsed() const {
  // HasBlobs is tested before BlobFile is touched, so a table without BLOBs gives 0, just as a
  // closed one does.
  return FTableManager == nullptr || !FTableManager->HasBlobs() ? 0 : FTableManager->BlobFile().IOBlocksUsed();
}

// --- Whole values -------------------------------------------------------------

std::vector<uint8_t> KSDBReadBlobValue(TKSDBCursor& cursor, const TKSDBFieldDefinition& field, const uint8_t* record) {
  // OpenBlob takes a record it may write to, so it gets a copy and the caller's record stays as it
  // is. The later calls use the same copy, with whatever OpenBlob left in it.
  std::vector<uint8_t> image(record, record + cursor.RecordSize());
  int32_t size = 0;
  cursor.OpenBlob(field.FieldNum, image.data(), KSDB_BLOB_READ, false, false, size);
  std::vector<uint8_t> value(static_cast<size_t>(std::max(size, 0)));
  int32_t actual = 0;
  // An empty value is not read at all. If reading fails, the BLOB is freed before the error goes
  // on, so none is left open.
  try {
    if (size > 0) cursor.GetBlob(field.FieldNum, image.data(), 0, value.data(), size, actual);
  } catch (...) {
    cursor.FreeBlob(field.FieldNum, image.data(), false, false);
    throw;
  }
  cursor.FreeBlob(field.FieldNum, image.data(), false, false);
  // If 1000 bytes were announced and 800 read, the result has 800.
  value.resize(static_cast<size_t>(std::max(actual, 0)));
  return value;
}

// The BLOB stays open on return: the caller stores the record first and then lets the BLOB go, as
// CopyAlteredRecords does with AppendRecord and FreeAllBlobs.
void KSDBWriteBlobValue(TKSDBCursor& cursor, const TKSDBFieldDefinition& field, uint8_t* record, const uint8_t* bytes,
                        int32_t length) {
  int32_t size = 0;
  cursor.OpenBlob(field.FieldNum, record, KSDB_BLOB_READWRITE, false, false, size);
  // Without this a shorter value would keep the old tail: 4 bytes written over 10 would leave 6
  // old ones. With length 0 the value stays empty.
  cursor.TruncateBlob(field.FieldNum, record, 0);
  if (length > 0) cursor.PutBlob(field.FieldNum, record, 0, bytes, length);
}

}  // namespace ksdb
