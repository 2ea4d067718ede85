// A table's BLOB file: header and fixed-size blocks that hold the values of
// the table's BLOB fields.
//
// Layout: the 512-byte TKSDBBlobHeader, then blocks of BlobBlockSize bytes
// (block N at 512 + (N - 1) x BlobBlockSize), each an 18-byte
// TKSDBBlockHeader and BlobBlockSize - 18 data bytes.  A value of T stored
// bytes fills the first ceil(T / (BlobBlockSize - 18)) blocks of its chain,
// every block full but the last.  The header and every block are each
// enciphered whole when the table is.
//
// Invariants after OpenFile: version and signature are the engine's and the
// block size (taken from the data header) is one the engine creates.  Block
// data is only ever read or written inside the block's data area: offsets
// and lengths outside it raise 10029, a stored length outside it 8963.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/headercheck.h"

namespace ksdb {

class TKSDBDataFile;
class TKSDBBlobFile;

// The block sizes a table may have.
inline constexpr int32_t KSDB_MIN_BLOB_BLOCK_SIZE = 64;
inline constexpr int32_t KSDB_MAX_BLOB_BLOCK_SIZE = 65536;

// Data bytes of one block.
inline int32_t KSDBBlobBlockDataSize(int32_t blobBlockSize) { return blobBlockSize - KSDB_BLOCK_HEADER_SIZE; }
// The blocks a value of TotalLength stored bytes fills (0 for an empty value).
int32_t KSDBBlobBlocksNeeded(int64_t TotalLength, int32_t BlobBlockSize);
// The Length of block Index (from 1) of such a value: full blocks, then the rest.
int32_t KSDBBlobBlockLength(int64_t TotalLength, int32_t BlobBlockSize, int32_t Index);

// One BLOB block in the cache: its header kept apart from its data bytes.
class TKSDBBlock : public TKSDBBuffer {
 public:
  explicit TKSDBBlock(TKSDBBlobFile* Owner);

  void Copy(const TKSDBBuffer& BufferToCopy) override;
  void Reset(int32_t DefinitionPos) override;
  void Read(const uint8_t* ReadBuffer) override;
  void Write(uint8_t* WriteBuffer) override;

  // Copies min(LengthToGet, Length) bytes from data offset Offset; returns
  // the count.
  int32_t GetBlockData(int32_t Offset, int32_t LengthToGet, uint8_t* BlobBuffer);
  // Puts LengthToSet bytes at Offset; Length becomes Offset + LengthToSet.
  int32_t PutBlockData(int32_t Offset, int32_t LengthToSet, const uint8_t* BlobBuffer);
  // Cuts the data at Offset, zeroing the rest.
  void TruncateBlockData(int32_t Offset);

  const TKSDBBlockHeader& Header() const { return FHeader; }
  uint16_t Length() const { return FHeader.Length; }
  void SetLength(uint16_t Value);
  int32_t TotalLength() const { return FHeader.TotalLength; }
  void SetTotalLength(int32_t Value);
  int32_t Signature() const { return FHeader.Signature; }
  void SetSignature(int32_t Value);
  int32_t PrevNumber() const { return FHeader.PrevNumber; }
  void SetPrevNumber(int32_t Value);
  int32_t NextNumber() const { return FHeader.NextNumber; }
  void SetNextNumber(int32_t Value);

 private:
  int32_t DataSize() const;
  // The allocation always holds the whole data area.
  void EnsureCapacity();
  [[noreturn]] void InvalidLength() const;

  TKSDBBlockHeader FHeader;
};

class TKSDBBlobFile : public TKSDBBufferedFile {
 public:
  // DataFile is the table's data file, which holds the block size.
  TKSDBBlobFile(TKSDBTableFileOwner* TableManager, TKSDBDataFile* DataFile);
  ~TKSDBBlobFile() override;

  std::unique_ptr<TKSDBBuffer> CreateBuffer() override;
  [[noreturn]] void BuffersCorrupt() override;
  void CheckFileFull() override;
  void AddIOBlock() override;
  int32_t GetMaxBuffers() override;
  int32_t GetReadAheadBuffers() override { return 1; }
  int32_t GetIOBlockSize() const override;
  int32_t GetBufferSize() const override { return GetIOBlockSize() - KSDB_BLOCK_HEADER_SIZE; }
  int64_t GetHeaderSize() const override { return KSDB_BLOB_HEADER_SIZE; }
  // Without overflow on a damaged header (CheckHeader refuses a count below 1).
  int32_t GetIOBlocksUsed() const override {
    return FHeader.NextEndingBlock == INT32_MIN ? INT32_MIN : FHeader.NextEndingBlock - 1;
  }
  int32_t GetLastUpdateStamp() const override { return FHeader.UpdateStamp; }
  int32_t GetMRUBuffers() const override { return 4; }
  int32_t GetBufferExpand() const override { return 32; }
  // A large transaction's changed blocks wait for its commit in a temporary
  // file, as its records do.
  bool SpillsChanges() const override { return true; }
  // min(the blocks the reader still needs, the read-ahead reserve).
  int32_t GetReadAheadCount(TKSDBCursor* Cursor, int32_t Direction) override;
  void ReadHeader() override;
  bool WriteHeader(bool ForceHeader) override;
  void KeepHeaderForUndo() override;
  void RestoreHeaderForUndo() override;
  void UpdateHeaderStamp() override;
  void ClearHeader() override;
  void CheckHeader() override;
  bool RepairHeader(TKSDBCursor* Cursor, bool VerifyOnly) override;
  bool CheckForChanges() override;

  void OpenFile() override;
  void CreateFile() override;

  bool RepairHeaderTo(TKSDBRepairLog* Log, bool VerifyOnly);

  void GetHeader(TKSDBBlobHeader& Header) const { Header = FHeader; }
  const TKSDBBlobHeader& Header() const { return FHeader; }
  int32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(int32_t Value);
  bool IsDirty() const { return FHeader.IsDirty; }

  // The number of blocks the reader of a value still needs; it bounds the
  // read-ahead of the next miss.
  void SetBlocksToRead(int32_t Value) { FBlocksToRead = Value; }

  // Remote tables (raises: no remote session is available yet).
  void UnpackStaticTableInfo();

 private:
  [[noreturn]] void HeaderCorrupt() const;
  bool ValidFreePointer() const;

  TKSDBDataFile* FDataFile;
  TKSDBBlobHeader FHeader;
  TKSDBBlobHeader FUndoHeader;
  int32_t FBlocksToRead = 1;
};

}  // namespace ksdb
