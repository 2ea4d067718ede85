// A minimal file kind over the block cache, and a table double, for the
// cache's own tests.
//
// TBlockFile's header is 16 bytes at offset 0: the update stamp and the
// number of blocks used (little-endian 32-bit each), followed by zero bytes
// up to HeaderSize.  Blocks are plain bytes with no block header.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/engine_error.h"
#include "tests/support/file_owner.h"

namespace kstest {

// The cache's tests run with table names of their own and non-strict change
// detection unless a test asks for strict.
class TFakeTable : public TFakeFileOwner {
 public:
  TFakeTable() : TFakeFileOwner("Blocks", "TestDB") { Strict = false; }
};

struct TBlockFileOptions {
  int32_t BlockSize = 100;
  int64_t HeaderSize = 16;
  int32_t MaxBuffers = 8;
  int32_t ReadAheadReserve = 1;
  int32_t MRU = 4;
  int32_t Expand = 4;
  int32_t ReadAhead = 1;
  // A transaction's changes beyond what memory keeps go to a spill file.
  bool Spills = false;
};

class TBlockFile : public ksdb::TKSDBBufferedFile {
 public:
  TBlockFile(ksdb::TKSDBTableFileOwner* Owner, TBlockFileOptions Options)
      : TKSDBBufferedFile(Owner), Options(Options) {}
  ~TBlockFile() override { CloseFile(); }

  // A block whose bytes do not decode, as a damaged page does not.
  class TBlock : public ksdb::TKSDBBuffer {
   public:
    explicit TBlock(TBlockFile* File) : TKSDBBuffer(File), FFile(File) {}
    void Read(const uint8_t* ReadBuffer) override {
      if (Number() == FFile->UndecodableBlock) FFile->BuffersCorrupt();
      TKSDBBuffer::Read(ReadBuffer);
    }

   private:
    TBlockFile* FFile;
  };
  std::unique_ptr<ksdb::TKSDBBuffer> CreateBuffer() override { return std::make_unique<TBlock>(this); }
  [[noreturn]] void BuffersCorrupt() override { ksdb::KSDBRaiseError(ksdb::KSDB_FILECORRUPT, {.TableName = TableName()}); }
  void CheckFileFull() override {}
  void AddIOBlock() override {
    ++Used;
    HeaderDirty = true;
  }
  int32_t UndecodableBlock = 0;
  int32_t GetMaxBuffers() override { return Options.MaxBuffers; }
  int32_t GetReadAheadBuffers() override { return Options.ReadAheadReserve; }
  int32_t GetIOBlockSize() const override { return Options.BlockSize; }
  int32_t GetBufferSize() const override { return Options.BlockSize; }
  int64_t GetHeaderSize() const override { return Options.HeaderSize; }
  int32_t GetIOBlocksUsed() const override { return Used; }
  int32_t GetLastUpdateStamp() const override { return Stamp; }
  int32_t GetMRUBuffers() const override { return Options.MRU; }
  int32_t GetBufferExpand() const override { return Options.Expand; }
  bool SpillsChanges() const override { return Options.Spills; }
  int32_t GetReadAheadCount(ksdb::TKSDBCursor* /*Cursor*/, int32_t /*Direction*/) override {
    return Options.ReadAhead;
  }
  void ReadHeader() override {
    uint8_t raw[8] = {};
    Seek(0, ksdb::KSDB_SEEK_FROM_START);
    Read(raw, 8, false);
    std::memcpy(&Stamp, raw, 4);
    std::memcpy(&Used, raw + 4, 4);
    HeaderDirty = false;
  }
  bool WriteHeader(bool ForceHeader) override {
    if (!HeaderDirty && !ForceHeader) return false;
    ++Stamp;
    std::vector<uint8_t> raw(Options.HeaderSize, 0);
    std::memcpy(raw.data(), &Stamp, 4);
    std::memcpy(raw.data() + 4, &Used, 4);
    LockFile();
    Seek(0, ksdb::KSDB_SEEK_FROM_START);
    Write(raw.data(), static_cast<int32_t>(raw.size()));
    UnlockFile();
    HeaderDirty = false;
    return true;
  }
  void UpdateHeaderStamp() override {
    ++Stamp;
    HeaderDirty = true;
  }
  void ClearHeader() override {
    TKSDBBufferedFile::ClearHeader();
    Used = 0;
    HeaderDirty = true;
  }
  void KeepHeaderForUndo() override { UndoUsed = Used; }
  void RestoreHeaderForUndo() override {
    Used = UndoUsed;
    HeaderDirty = true;
  }
  void CheckHeader() override {}
  bool RepairHeader(ksdb::TKSDBCursor* /*Cursor*/, bool /*VerifyOnly*/) override { return true; }

  void OpenFile() override {
    TKSDBBufferedFile::OpenFile();
    LockFile();
    ReadHeader();
    UnlockFile();
    InitializeBuffers();
  }
  void CreateFile() override {
    TKSDBBufferedFile::CreateFile();
    Used = 0;
    WriteHeader(true);
    InitializeBuffers();
  }

  TBlockFileOptions Options;
  int32_t Used = 0;
  int32_t UndoUsed = 0;
  int32_t Stamp = 0;
  bool HeaderDirty = false;
};

}  // namespace kstest
