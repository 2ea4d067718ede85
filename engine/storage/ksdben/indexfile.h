// A table's index file: header, 32 index definition slots and the pages of
// all its B-trees.
//
// Layout: the 512-byte TKSDBIndexHeader, 32 TKSDBIndexDefinition slots of
// 768 bytes (slot n at 512 + n x 768), then pages of IndexPageSize bytes
// from offset 25,088 (page n at 25,088 + (n - 1) x IndexPageSize).  Slot 0 is
// the primary index, slots 1..IndexCount the secondary indexes packed in
// creation order, slot 31 the full-text index.  The header, the definition
// block and every page are each enciphered whole when the table is.
//
// Invariants after OpenFile: version and signature are the engine's,
// IndexCount is at most 30, the page size (taken from the data header) is one
// the engine creates, and only slots 0..IndexCount and 31 hold definitions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/headercheck.h"

namespace ksdb {

class TKSDBDataFile;

// The page sizes a table may have.
inline constexpr int32_t KSDB_MIN_INDEX_PAGE_SIZE = 1024;
inline constexpr int32_t KSDB_MAX_INDEX_PAGE_SIZE = 16384;

class TKSDBIndexFile : public TKSDBBufferedFile {
 public:
  // DataFile is the table's data file, which holds the page size and the
  // field definitions the index definitions refer to.
  TKSDBIndexFile(TKSDBTableFileOwner* TableManager, TKSDBDataFile* DataFile);
  ~TKSDBIndexFile() override;

  // --- The buffered file's kind-specific answers.
  std::unique_ptr<TKSDBBuffer> CreateBuffer() override;
  [[noreturn]] void BuffersCorrupt() override;
  void CheckFileFull() override;
  void AddIOBlock() override;
  int32_t GetMaxBuffers() override;
  int32_t GetReadAheadBuffers() override { return 1; }
  int32_t GetIOBlockSize() const override;
  int32_t GetBufferSize() const override { return GetIOBlockSize() - KSDB_PAGE_HEADER_SIZE; }
  int64_t GetHeaderSize() const override { return KSDB_INDEX_FILE_HEADER_SIZE; }
  int32_t GetIOBlocksUsed() const override { return FHeader.NextEndingPage - 1; }
  int32_t GetLastUpdateStamp() const override { return FHeader.UpdateStamp; }
  int32_t GetMRUBuffers() const override { return 2; }
  int32_t GetBufferExpand() const override { return 4; }
  // A large transaction's changed pages wait for its commit in a temporary
  // file, as its records do; but more of them stay in memory, since every
  // insert descends each index again.
  bool SpillsChanges() const override { return true; }
  int32_t GetSpillKeepShare() const override { return 2; }
  void ReadHeader() override;
  bool WriteHeader(bool ForceHeader) override;
  void KeepHeaderForUndo() override;
  void RestoreHeaderForUndo() override;
  void UpdateHeaderStamp() override;
  void ClearHeader() override;
  void CheckHeader() override;
  bool RepairHeader(TKSDBCursor* Cursor, bool VerifyOnly) override;
  bool CheckForChanges() override;
  // Opens a file cut short within its header or its definitions: the
  // definitions it still holds whole are taken (the automatic primary and
  // the empty full-text definition in place of lost ones), its trees are left
  // empty for a rebuild, and nothing is written until a flush.
  void OpenCutShort();

  void OpenFile() override;
  void CloseFile() override;
  void CreateFile() override;

  bool RepairHeaderTo(TKSDBRepairLog* Log, bool VerifyOnly);

  // --- Header.
  void GetHeader(TKSDBIndexHeader& Header) const { Header = FHeader; }
  const TKSDBIndexHeader& Header() const { return FHeader; }
  int32_t GetRootPageNumber(int32_t IndexPos) const;
  void SetRootPageNumber(int32_t IndexPos, int32_t Value);
  int32_t GetDataRootPageNumber(int32_t IndexPos) const;
  void SetDataRootPageNumber(int32_t IndexPos, int32_t Value);
  int32_t GetNextFreePageNumber() const;
  void SetNextFreePageNumber(int32_t Value);
  int32_t IndexCount() const { return FHeader.IndexCount; }
  void SetIndexCount(int32_t Value);
  bool AutoPrimaryIndex() const { return FIndexDefinitions[0].IsAutoPrimary(); }
  bool IsDirty() const { return FHeader.IsDirty; }
  bool IndexesAreDirty() const { return FIndexesAreDirty; }

  // --- Definitions (slots 0..31).
  TKSDBIndexDefinition& GetIndexDefinition(int32_t IndexPos);
  void SetIndexDefinition(int32_t IndexPos, const TKSDBIndexDefinition& Buffer);
  void UpdateIndexDefinition(int32_t IndexPos, const TKSDBIndexDefinition& Buffer);
  void AddPrimaryIndex(const TKSDBIndexDefinition& NewIndexDefinition);
  void AddSecondaryIndex(const TKSDBIndexDefinition& NewIndexDefinition);
  void DeleteIndex(int32_t IndexPos, bool AdjustIndexDefinitions);
  bool IndexExists(const std::string& NewName) const;
  void ReadIndexDefinitions();
  bool WriteIndexDefinitions(bool Force);
  void ClearIndexDefinitions();

  // Remote tables (raises: no remote session is available yet).
  void UnpackStaticTableInfo();

  TKSDBDataFile* DataFile() const { return FDataFile; }

  // While set, a leaf that a miss reads keeps its stored entries for a
  // range walk (see indexpage.h).
  bool ReadsLeavesStored() const { return FReadsLeavesStored; }
  void SetReadsLeavesStored(bool Value) { FReadsLeavesStored = Value; }

 private:
  void CheckIndexPos(int32_t IndexPos) const;
  [[noreturn]] void HeaderCorrupt() const;
  [[noreturn]] void RaiseIndexError(uint16_t Code, const std::string& IndexName,
                                    const std::string& FieldName = {}) const;
  bool ValidPageNumber(int32_t Page) const;
  // The header and the definitions, read and checked for OpenFile.
  void ReadDefinitionArea();
  // Takes the definitions from the block as stored (deciphered in place).
  void DecodeIndexDefinitions(uint8_t* Block);
  // The definition's key fields that are BLOB fields: the first one's name.
  bool FindBlobKeyField(const TKSDBIndexDefinition& Definition, std::string& FieldName) const;

  TKSDBDataFile* FDataFile;
  TKSDBIndexHeader FHeader;
  TKSDBIndexHeader FUndoHeader;
  bool FIndexesAreDirty = false;
  bool FReadsLeavesStored = false;
  TKSDBIndexDefinition FIndexDefinitions[KSDB_INDEX_SLOTS];
  // The slots that may hold more than a cleared definition (a bit a slot):
  // closing and reopening a table clears only these, not all 32.
  uint32_t FSlotsInUse = 0;
  static constexpr uint32_t kAllSlots = 0xFFFFFFFFu;
  void UseSlot(int32_t IndexPos) {
    FSlotsInUse |= 1u << IndexPos;
    FDefinitionsChecked = false;
  }
  void UseAllSlots() {
    FSlotsInUse = kAllSlots;
    FDefinitionsChecked = false;
  }
  // Whether the definitions are those an open read and an earlier open of
  // this process checked (definition_store.h), with the data file's fields
  // in the state FCheckedFieldsGeneration and as many indexes; and, until
  // they are checked, the bytes an open decoded them from.
  bool FDefinitionsChecked = false;
  uint64_t FCheckedFieldsGeneration = 0;
  uint8_t FCheckedIndexCount = 0;
  std::vector<uint8_t> FSlotBytes;
  // The checks of the definitions alone (CheckHeader's part that depends on
  // nothing but them, the field definitions and the page size).
  void CheckDefinitions();
};

}  // namespace ksdb
