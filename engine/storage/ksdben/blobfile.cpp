/*
 * Moves a table's BLOB blocks and file header between disk and the block cache. A block is split
 * into a decoded header and a data buffer when read and joined again when written; changes in
 * between only mark it dirty. The file object gives the cache its block size and limits and keeps
 * one header in memory, which WriteHeader later stores at offset 0. That header does not hold the
 * block size: it comes from the table's data file, so it must be known there before OpenFile
 * checks it.
 */
#include "engine/storage/ksdben/blobfile.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/tablefile_support.h"

namespace ksdb {

// Adding data - 1 before the division rounds up: 64-byte blocks hold 46 data bytes, so 100 stored
// bytes need (100 + 45) / 46 = 3 blocks. A block size no larger than the block header gives 0
// instead of a division by zero.
int32_t KSDBBlobBlocksNeeded(int64_t totalLength, int32_t blobBlockSize) {
  const int64_t data = KSDBBlobBlockDataSize(blobBlockSize);
  if (totalLength <= 0 || data <= 0) return 0;
  return static_cast<int32_t>((totalLength + data - 1) / data);
}

// An index outside the value's blocks gives 0, which also covers an empty value. For 100 bytes in
// 64-byte blocks, blocks 1 and 2 hold 46 and block 3 holds min(46, 100 - 92) = 8.
int32_t KSDBBlobBlockLength(int64_t totalLength, int32_t blobBlockSize, int32_t index) {
  const int64_t data = KSDBBlobBlockDataSize(blobBlockSize);
  if (index < 1 || index > KSDBBlobBlocksNeeded(totalLength, blobBlockSize)) return 0;
  return static_cast<int32_t>(std::min<int64_t>(data, totalLength - (index - 1) * data));
}

// TKSDBBlock -------------------------------------------------------------------

TKSDBBlock::TKSDBBlock(TKSDBBlobFile* owner) : TKSDBBuffer(owner) {}

// GetBufferSize is negative when there is no data file to give a block size; clamping to 0 keeps
// the casts to size_t below from becoming huge.
int32_t TKSDBBlock::DataSize() const { return std::max<int32_t>(FBufferedFile->GetBufferSize(), 0); }

void TKSDBBlock::EnsureCapacity() {
  size_t size = static_cast<size_t>(DataSize());
  if (FBuffer.size() < size) FBuffer.resize(size, 0);
}

void TKSDBBlock::InvalidLength() const {
  KSDBRaiseError(KSDB_INVALIDBLOBLEN,
                 {.DatabaseName = FBufferedFile->ProperDatabaseName(), .TableName = FBufferedFile->TableName()});
}

void TKSDBBlock::Copy(const TKSDBBuffer& other) {
  TKSDBBuffer::Copy(other);
  if (const auto* block = dynamic_cast<const TKSDBBlock*>(&other)) FHeader = block->FHeader;
}

void TKSDBBlock::Reset(int32_t definitionPos) {
  TKSDBBuffer::Reset(definitionPos);
  FHeader = TKSDBBlockHeader{};
}

void TKSDBBlock::Read(const uint8_t* readBuffer) {
  // Returns before the header is decoded too, so the header, data and dirty flag already held stay
  // a matching set.
  if (KeepsContentsOnRead()) return;
  FHeader.Decode(readBuffer);
  const int32_t size = DataSize();
  EnsureCapacity();
  if (size > 0) std::memcpy(FBuffer.data(), readBuffer + KSDB_BLOCK_HEADER_SIZE, static_cast<size_t>(size));
  FIsDirty = false;
}

void TKSDBBlock::Write(uint8_t* writeBuffer) {
  FHeader.Encode(writeBuffer);
  const int32_t size = std::min<int32_t>(DataSize(), static_cast<int32_t>(FBuffer.size()));
  const int32_t used = KSDB_BLOCK_HEADER_SIZE + std::max(size, 0);
  if (size > 0) std::memcpy(writeBuffer + KSDB_BLOCK_HEADER_SIZE, FBuffer.data(), static_cast<size_t>(size));
  const int32_t blockSize = FBufferedFile->IOBlockSize();
  // Zeroes the rest of the I/O block when the buffer is shorter than the data area, so old bytes
  // in writeBuffer do not reach the file.
  if (blockSize > used) std::memset(writeBuffer + used, 0, static_cast<size_t>(blockSize - used));
  FWriteFlag = false;
  FIsDirty = false;
}

// Asking for more than the data area raises, but asking for more than the stored Length is just
// cut short: with Length 8, a request for 46 bytes returns 8. KSDBReadBlobChain relies on the
// returned count to notice a short block.
int32_t TKSDBBlock::GetBlockData(int32_t offset, int32_t lengthToGet, uint8_t* blobBuffer) {
  const int32_t size = DataSize();
  if (lengthToGet > size || lengthToGet < 0 || offset < 0) InvalidLength();
  // The stored length is the file's: a block that claims more bytes than it
  // holds is damaged.
  if (FHeader.Length > size) FBufferedFile->BuffersCorrupt();
  const int32_t count = std::min<int32_t>(lengthToGet, FHeader.Length);
  if (static_cast<int64_t>(offset) + count > size) InvalidLength();
  EnsureCapacity();
  if (count > 0) std::memcpy(blobBuffer, FBuffer.data() + offset, static_cast<size_t>(count));
  return count;
}

int32_t TKSDBBlock::PutBlockData(int32_t offset, int32_t lengthToSet, const uint8_t* blobBuffer) {
  const int32_t size = DataSize();
  if (lengthToSet > size || lengthToSet < 0 || offset < 0 || static_cast<int64_t>(offset) + lengthToSet > size) {
    InvalidLength();
  }
  EnsureCapacity();
  // The sum fits 16 bits because the largest block allowed, 65536 bytes, leaves 65518 for data.
  SetLength(static_cast<uint16_t>(offset + lengthToSet));
  if (lengthToSet > 0) std::memcpy(FBuffer.data() + offset, blobBuffer, static_cast<size_t>(lengthToSet));
  // Needed although SetLength can set the flag: new bytes of the same length leave Length
  // unchanged.
  FIsDirty = true;
  return lengthToSet;
}

void TKSDBBlock::TruncateBlockData(int32_t offset) {
  const int32_t size = DataSize();
  // An offset equal to the data size is refused as well, so 46 data bytes accept offsets 0 to 45.
  if (offset >= size || offset < 0) InvalidLength();
  EnsureCapacity();
  SetLength(static_cast<uint16_t>(offset));
  std::memset(FBuffer.data() + offset, 0, static_cast<size_t>(size - offset));
  FIsDirty = true;
}

// The size is set even when Length already matches, because Read fills the header without setting
// it.
void TKSDBBlock::SetLength(uint16_t value) {
  if (FHeader.Length != value) {
    FHeader.Length = value;
    FIsDirty = true;
  }
  // The allocation keeps the whole data area; Size tells the bytes in use.
  SetSize(value);
}

// Like the setters below, leaves the block clean when the value is the same, so relinking a chain
// the way it already was causes no write by itself.
void TKSDBBlock::SetTotalLength(int32_t value) {
  if (FHeader.TotalLength == value) return;
  FHeader.TotalLength = value;
  FIsDirty = true;
}

void TKSDBBlock::SetSignature(int32_t value) {
  if (FHeader.Signature == value) return;
  FHeader.Signature = value;
  FIsDirty = true;
}

void TKSDBBlock::SetPrevNumber(int32_t value) {
  if (FHeader.PrevNumber == value) return;
  FHeader.PrevNumber = value;
  FIsDirty = true;
}

void TKSDBBlock::SetNextNumber(int32_t value) {
  if (FHeader.NextNumber == value) return;
  FHeader.NextNumber = value;
  FIsDirty = true;
}

// TKSDBBlobFile ------------------------------------------------------------------

TKSDBBlobFile::TKSDBBlobFile(TKSDBTableFileOwner* tableManager, TKSDBDataFile* dataFile)
    : TKSDBBufferedFile(tableManager), FDataFile(dataFile) {}

TKSDBBlobFile::~TKSDBBlobFile() = default;

std::unique_ptr<TKSDBBuffer> TKSDBBlobFile::CreateBuffer() { return std::make_unique<TKSDBBlock>(this); }

void TKSDBBlobFile::BuffersCorrupt() {
  KSDBRaiseError(KSDB_MEMOCORRUPT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
}

void TKSDBBlobFile::HeaderCorrupt() const {
  KSDBRaiseError(KSDB_HEADERCORRUPT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
}

void TKSDBBlobFile::CheckFileFull() {
  if (FileSize() > KSDBGetEngineManager()->MaximumFileSize()) {
    KSDBRaiseError(KSDB_TABLEFULL, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
  }
}

// NextEndingBlock is the number one past the last block, so an empty file has 1, and adding its
// first block makes it 2.
void TKSDBBlobFile::AddIOBlock() {
  ++FHeader.NextEndingBlock;
  FHeader.IsDirty = true;
}

int32_t TKSDBBlobFile::GetMaxBuffers() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  return CacheLimit(GetBufferSize(), engine->MaxBlobBufferSize(), engine->MaxBlobBufferCount());
}

int32_t TKSDBBlobFile::GetIOBlockSize() const { return FDataFile ? FDataFile->BlobBlockSize() : 0; }

// Never below 1, so the block asked for is read even without a reserve. A reader needing 5 blocks
// with a reserve of 3 gets 3.
int32_t TKSDBBlobFile::GetReadAheadCount(TKSDBCursor*, int32_t) {
  return std::max(1, std::min(FBlocksToRead, FReadAheadBuffers));
}

void TKSDBBlobFile::ReadHeader() {
  uint8_t bytes[KSDB_BLOB_HEADER_SIZE];
  ReadAt(0, bytes, KSDB_BLOB_HEADER_SIZE, false);
  DecryptBuffer(bytes, KSDB_BLOB_HEADER_SIZE);
  FHeader.Decode(bytes);
}

void TKSDBBlobFile::KeepHeaderForUndo() { FUndoHeader = FHeader; }

void TKSDBBlobFile::RestoreHeaderForUndo() {
  const auto now = FHeader;
  FHeader = FUndoHeader;
  // The stamp does not go back with the other fields: CheckForChanges finds changes by comparing
  // stamps, and a repeated old stamp could hide them. KeepHeaderForUndo must have run first.
  FHeader.UpdateStamp = now.UpdateStamp;
  FHeader.IsDirty = true;
}

bool TKSDBBlobFile::WriteHeader(bool forceHeader) {
  if (IsRemote()) RaiseRemoteNotAvailable();
  if (!forceHeader && !FHeader.IsDirty) return false;
  // Raised before encoding, so the stored header differs from the copy other processes hold.
  ++FHeader.UpdateStamp;
  uint8_t bytes[KSDB_BLOB_HEADER_SIZE];
  FHeader.Encode(bytes);
  EncryptBuffer(bytes, KSDB_BLOB_HEADER_SIZE);
  WriteAt(0, bytes, KSDB_BLOB_HEADER_SIZE);
  if (FTableManager) FTableManager->SetWrittenTo();
  FHeader.IsDirty = false;
  return true;
}

void TKSDBBlobFile::UpdateHeaderStamp() {
  ++FHeader.UpdateStamp;
  FHeader.IsDirty = true;
  if (FTableManager) FTableManager->SetWrittenTo();
}

void TKSDBBlobFile::ClearHeader() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  TKSDBBufferedFile::ClearHeader();
  FHeader.VersionNum = KSDB_TABLE_VERSION;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingBlock = 1;
  FHeader.NextFreeBlock = 0;
  FHeader.IsDirty = true;
}

// Replaces the header in memory with the file's, so header changes not yet written would be lost.
bool TKSDBBlobFile::CheckForChanges() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  return stamp != FHeader.UpdateStamp;
}

void TKSDBBlobFile::OpenFile() {
  TKSDBBufferedFile::OpenFile();
  FHeader = TKSDBBlobHeader{};
  ReadHeader();
  KSDBCheckTableVersion(FHeader.VersionNum, FHeader.FileSignature, ProperDatabaseName(), TableName());
  // The block size comes from the data header; one the engine never creates
  // cannot be this table's.
  int32_t blockSize = GetIOBlockSize();
  if (blockSize < KSDB_MIN_BLOB_BLOCK_SIZE || blockSize > KSDB_MAX_BLOB_BLOCK_SIZE || blockSize % 8 != 0) {
    HeaderCorrupt();
  }
  // Comes after the check, so no buffers are set up for a refused block size.
  InitializeBuffers();
}

void TKSDBBlobFile::CreateFile() {
  TKSDBBufferedFile::CreateFile();
  FHeader = TKSDBBlobHeader{};
  FHeader.VersionNum = KSDB_TABLE_VERSION;
  FHeader.FileSignature = KSDBEngineSignatureBytes();
  FHeader.NextEndingBlock = 1;
  FHeader.IsDirty = true;
}

// Zero means an empty free chain. Otherwise the number must name a block in the file: with
// NextEndingBlock 5, that is 1 to 4.
bool TKSDBBlobFile::ValidFreePointer() const {
  return FHeader.NextFreeBlock == 0 ||
         (FHeader.NextEndingBlock != 1 && FHeader.NextFreeBlock >= 1 &&
          FHeader.NextFreeBlock < FHeader.NextEndingBlock);
}

void TKSDBBlobFile::CheckHeader() {
  if (FHeader.NextEndingBlock < 1 || !ValidFreePointer()) HeaderCorrupt();
}

bool TKSDBBlobFile::RepairHeader(TKSDBCursor* cursor, bool verifyOnly) {
  return RepairHeaderTo(KSDBCursorRepairLog(cursor), verifyOnly);
}

// Returns true when nothing was wrong. With verifyOnly the problems are logged but the file and
// header stay as they are.
bool TKSDBBlobFile::RepairHeaderTo(TKSDBRepairLog* log, bool verifyOnly) {
  if (IsRemote()) RaiseRemoteNotAvailable();
  bool found = false;
  auto report = [&](const char* message) {
    found = true;
    if (log) log->LogMessage(verifyOnly ? std::string(message) : std::string(message) + KSDB_ERROR_FIXED);
  };
  const int32_t blockSize = GetIOBlockSize();
  int64_t f = GetSize();
  if (blockSize > 0) {
    if (f > KSDB_BLOB_HEADER_SIZE && (f - KSDB_BLOB_HEADER_SIZE) % blockSize != 0) {
      report("BLOB blocks not aligned on even block size boundaries");
      if (!verifyOnly) {
        // With 64-byte blocks, a 724-byte file has (724 - 512) % 64 = 20 bytes left over, so the
        // last whole block ends at 704.
        int64_t remainder = (f - KSDB_BLOB_HEADER_SIZE) % blockSize;
        {
          TKSDBFileLockGuard guard(*this);
          Seek(f - remainder, KSDB_SEEK_FROM_START);
          Write(nullptr, 0);
        }
        if (FTableManager && FTableManager->GetForceBufferFlush()) Flush();
      }
    }
    // Gives the value NextEndingBlock should have: 704 bytes make 192 / 64 + 1 = 4. A file no
    // longer than its header gives 1.
    auto blocks = [&](int64_t size) {
      return static_cast<int32_t>(std::max<int64_t>(size - KSDB_BLOB_HEADER_SIZE, 0) / blockSize + 1);
    };
    if (FHeader.NextEndingBlock != blocks(f)) {
      report("Physical BLOB block count not correct");
      // Asks for the size again, since the alignment step above may have changed it after f was
      // taken.
      if (!verifyOnly) FHeader.NextEndingBlock = blocks(GetSize());
    }
  }
  if (!ValidFreePointer()) {
    report("Invalid free BLOB block pointer in header");
    // Emptying the free chain gives up the reuse of its blocks; later values then take new ones at
    // the end of the file.
    if (!verifyOnly) FHeader.NextFreeBlock = 0;
  }
  if (!verifyOnly) {
    FHeader.VersionNum = KSDB_TABLE_VERSION;
    FHeader.IsDirty = true;
  }
  return !found;
}

// Without free blocks this is the number one past the last block, which AllocateBlock recognises
// as a request for a new one.
int32_t TKSDBBlobFile::GetNextFreeBlockNumber() const {
  return FHeader.NextFreeBlock != 0 ? FHeader.NextFreeBlock : FHeader.NextEndingBlock;
}

void TKSDBBlobFile::SetNextFreeBlockNumber(int32_t value) {
  if (FHeader.NextFreeBlock == value) return;
  FHeader.NextFreeBlock = value;
  FHeader.IsDirty = true;
}

void TKSDBBlobFile::UnpackStaticTableInfo() {
  if (!IsRemote()) RaiseRemoteNotAvailable();
  uint8_t bytes[KSDB_BLOB_HEADER_SIZE];
  FTableManager->UnpackReplyItem(bytes, KSDB_BLOB_HEADER_SIZE);
  FHeader = TKSDBBlobHeader{};
  FHeader.Decode(bytes);
}

}  // namespace ksdb
