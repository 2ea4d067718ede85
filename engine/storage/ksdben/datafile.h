// A table's data file: header, field definitions and fixed-length record
// slots.
//
// Layout: the 512-byte TKSDBDataHeader (never enciphered), FieldCount
// 768-byte TKSDBFieldDefinition records (enciphered as one buffer when the
// table is encrypted), then the record slots of RecordLength bytes, numbered
// from 1, each with its 25-byte TKSDBRecordHeader.
//
// TKSDBDataFile reads, checks, repairs and writes the header and the
// definitions, keeps the header's counters and hands out record buffers
// through the cache.  Record, table and semaphore locks are byte ranges of
// the file far beyond its end.
//
// Invariants after OpenFile: VersionNum is 6, the signature is the engine's,
// FieldCount is at most 1024, RecordLength holds the record header, and every
// field's null byte and value lie inside the record, so that record images
// can be read by the definitions without further checks.  Anything else
// raises 12035, 12036 or 8961 before a definition is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/buffers.h"
#include "engine/storage/ksdben/headercheck.h"

namespace ksdb {

class TKSDBDataFile;

// One record slot in the cache.
class TKSDBRecord : public TKSDBBuffer {
 public:
  explicit TKSDBRecord(TKSDBDataFile* Owner);

  uint8_t Status() const { return FBuffer[0]; }
  void SetStatus(uint8_t Value);
  // The next free slot of a free slot, 0 for a slot in use.
  int32_t NextFreeNumber() const;
  void SetNextFreeNumber(int32_t Value);
  // Bytes 1 to 4 whatever the status; setting them does not mark the slot dirty.
  int32_t OriginalNumber() const { return KSDBGetInt32(FBuffer.data() + 1); }
  void SetOriginalNumber(int32_t Value) { KSDBPutInt32(FBuffer.data() + 1, Value); }
  int32_t ID() const { return KSDBGetInt32(FBuffer.data() + 5); }
  void SetID(int32_t Value);
  TKSDBDigestBytes Hash() const;
  void SetHash(const TKSDBDigestBytes& Value);
};

class TKSDBDataFile : public TKSDBBufferedFile {
 public:
  explicit TKSDBDataFile(TKSDBTableFileOwner* TableManager);
  ~TKSDBDataFile() override;

  // --- The buffered file's kind-specific answers.
  std::unique_ptr<TKSDBBuffer> CreateBuffer() override;
  [[noreturn]] void BuffersCorrupt() override;
  void CheckFileFull() override;
  void AddIOBlock() override;
  int32_t GetMaxBuffers() override;
  int32_t GetReadAheadBuffers() override;
  // The cursor that reads decides how many records follow in its order.
  int32_t GetReadAheadCount(TKSDBCursor* Cursor, int32_t Direction) override;
  // Only the records that the cursor's walk reaches: a filtered walk in
  // physical order reads across the gaps of its set but keeps its members.
  bool KeepsReadAhead(TKSDBCursor* Cursor, int32_t Number) override;
  int32_t GetIOBlockSize() const override { return FHeader.RecordLength; }
  int32_t GetBufferSize() const override { return FHeader.RecordLength; }
  int64_t GetHeaderSize() const override;
  int32_t GetIOBlocksUsed() const override { return FHeader.NextEndingRecord - 1; }
  int32_t GetLastUpdateStamp() const override { return FHeader.UpdateStamp; }
  int32_t GetMRUBuffers() const override { return 4; }
  int32_t GetBufferExpand() const override { return 64; }
  // A large transaction's records wait for its commit in a temporary file.
  bool SpillsChanges() const override { return true; }
  void ReadHeader() override;
  bool WriteHeader(bool ForceHeader) override;
  void KeepHeaderForUndo() override;
  void RestoreHeaderForUndo() override;
  void UpdateHeaderStamp() override;
  // Raises the update stamp and writes it alone: the rest of the header in
  // the file stays as the last flush left it.  Other processes then drop
  // their caches before this one's flush overwrites anything they hold.
  void WriteStampAhead();
  void ClearHeader() override;
  void CheckHeader() override;
  bool RepairHeader(TKSDBCursor* Cursor, bool VerifyOnly) override;
  bool CheckForChanges() override;
  // CheckForChanges with the header read past a network client's cache.
  bool CheckForChangesDirect();
  // For a header that could not be read back over changes given up: the
  // one in memory takes a stamp no writer gives (its top bit flipped), so
  // that the next change detection reads every header again, and is not
  // written meanwhile.
  void ForgetHeader() {
    FHeader.UpdateStamp ^= INT32_MIN;
    FHeader.IsDirty = false;
  }

  void OpenFile() override;
  void CreateFile() override;
  void CloseFile() override;

  // The checks of RepairHeader, reporting to Log (which may be nullptr).
  bool RepairHeaderTo(TKSDBRepairLog* Log, bool VerifyOnly);

  // --- Header.
  void GetHeader(TKSDBDataHeader& Header) const { Header = FHeader; }
  const TKSDBDataHeader& Header() const { return FHeader; }
  void UpdateHeader(int32_t NewLocaleID, uint16_t NewUserMajorVersion, uint16_t NewUserMinorVersion,
                    bool NewEncrypted, const TKSDBDigestBytes& NewDigest, const std::string& NewDescription,
                    int32_t NewIndexPageSize, int32_t NewBlobBlockSize, int32_t NewLastAutoIncID);
  void IncRecordCount();
  void DecRecordCount();
  int32_t RecordCount() const { return FHeader.RecordCount; }
  void SetRecordCount(int32_t Value);
  int32_t GetNextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(int32_t Value);
  int32_t GetLastRecordID() const { return FHeader.LastRecordID; }
  void SetLastRecordID(int32_t Value);
  int32_t GetNextRecordID();
  // The highest positive record ID a live record holds, as far as this
  // process knows it: found by one walk of the records, raised by the
  // appends of every cursor of the table here, and good while the header's
  // stamp is the one it was found at or one this process moved it to (a
  // closed and reopened table keeps it; another process's change, a
  // rollback's header read, drop it).  Deletions leave it alone, so it
  // never lies below the truth.  -1 while not known.
  int32_t KnownHighestRecordID() const {
    return FHighestRecordIDStamp == FHeader.UpdateStamp ? FHighestRecordID : -1;
  }
  void SetHighestRecordID(int32_t Value) {
    FHighestRecordID = Value;
    FHighestRecordIDStamp = FHeader.UpdateStamp;
  }
  void NoteRecordID(int32_t ID) {
    if (KnownHighestRecordID() >= 0 && ID > FHighestRecordID) FHighestRecordID = ID;
  }
  void ForgetHighestRecordID() { FHighestRecordID = -1; }
  // The bound with the stamp it holds at, to be kept while the table is
  // closed; a bound put back at another stamp than the header's is not known.
  int32_t HighestRecordIDStamp() const { return FHighestRecordIDStamp; }
  void PutBackHighestRecordID(int32_t Stamp, int32_t Value) {
    FHighestRecordID = Value;
    FHighestRecordIDStamp = Stamp;
  }
  int32_t GetLastAutoIncID() const { return FHeader.LastAutoIncID; }
  void SetLastAutoIncID(int32_t Value);
  int32_t GetLastBlobSignature() const { return FHeader.LastBlobSignature; }
  void SetLastBlobSignature(int32_t Value);
  int32_t GetNextBlobSignature();

  const std::string& Description() const { return FHeader.Description; }
  // Local date and time of the last header write.
  double LastUpdated() const;
  bool Encrypted() const { return FHeader.Encrypted; }
  int32_t FieldCount() const { return FHeader.FieldCount; }
  int32_t BlobFieldCount() const { return FHeader.BlobFieldCount; }
  int32_t BlobBlockSize() const { return FHeader.BlobBlockSize; }
  int32_t IndexPageSize() const { return FHeader.IndexPageSize; }
  int32_t LocaleID() const { return FHeader.LocaleID; }
  uint16_t UserMajorVersion() const { return FHeader.UserMajorVersion; }
  uint16_t UserMinorVersion() const { return FHeader.UserMinorVersion; }
  uint8_t VersionNum() const { return FHeader.VersionNum; }
  bool IsDirty() const { return FHeader.IsDirty; }
  bool FieldsAreDirty() const { return FFieldsAreDirty; }
  // Non-zero while the field definitions are those an open read and the
  // header checks passed (see definition_store.h).
  uint64_t FieldsGeneration() const { return FFieldsGeneration; }

  // --- Field definitions.
  // Replaces the definitions of a new table.  Raises 9498 for a 257th BLOB
  // field and 9477 when the record would exceed 65534 bytes.
  void SetFieldDefinitions(int32_t Count, const TKSDBFieldDefinition* Definitions);
  void ReadFieldDefinitions();
  bool WriteFieldDefinitions();
  // Position -1 (0xFFFF) and -2 (0xFFFE) give the pseudo-fields; other
  // positions, from 1, the definition there (nullptr outside 1..FieldCount).
  TKSDBFieldDefinition* GetFieldDefinitionByPos(int32_t FieldIndex);
  TKSDBFieldDefinition* GetFieldDefinitionByNumber(uint16_t FieldNum);
  TKSDBFieldDefinition* GetFieldDefinitionByName(const std::string& NameOfField);
  // 0xFFFF, 0xFFFE, the 1-based position, or 0 when there is no such field.
  uint16_t GetFieldNumber(const std::string& NameOfField);
  void UpdateFieldDefinitionByPos(int32_t FieldIndex, const TKSDBFieldDefinition& Buffer);

  // --- Locks (never wait).
  bool LockRecord(int32_t RecordToLock);
  bool UnlockRecord(int32_t RecordToUnlock);
  // Releases the locks of the records First..Last, each held, in one step.
  bool UnlockRecords(int32_t First, int32_t Last);
  bool LockTable();
  // The table's range over the HeldRecords record locks already held (all
  // of them this caller's), which it takes in; UnlockTable releases it.
  bool LockTableOverRecords(int32_t HeldRecords);
  bool UnlockTable();
  bool LockSemaphore(int32_t SemaphoreToLock);
  bool UnlockSemaphore(int32_t SemaphoreToUnlock);

  // --- Remote tables (raise: no remote session is available yet).
  // Fills the header and the definitions from a server's open reply.
  void UnpackStaticTableInfo();
  void UnpackVariableTableInfo();
  void LocalUnpackVariableTableInfo(TKSDBCursor* Cursor);

 private:
  void ClearFieldDefinitions();
  // Takes the definitions from the area as stored (deciphered in place).
  void DecodeFieldDefinitions(uint8_t* Area);
  // The checks of the header that need no file: locale, names, types,
  // sizes, the offset chain and the record length (8961).
  void CheckFieldDefinitions();
  void CheckFileSize();
  [[noreturn]] void HeaderCorrupt() const;
  void CheckSignature() const;
  // The size of the file on disk.
  int64_t DiskFileSize();
  // Whether records of RecordLength fill the file's slots exactly as the
  // header counts them.
  bool LayoutFitsFile(int32_t RecordLength);
  int32_t RoundedRecordLength(int32_t RunningOffset) const { return (RunningOffset + 7) / 8 * 8; }

  TKSDBDataHeader FHeader;
  TKSDBDataHeader FUndoHeader;
  int32_t FHighestRecordID = -1;
  int32_t FHighestRecordIDStamp = 0;
  // The stamp moved by this process's own change.
  void StepStamp();
  bool FFieldsAreDirty = false;
  std::vector<std::unique_ptr<TKSDBFieldDefinition>> FFieldDefinitions;
  // The state of the definitions in the process's store of checked
  // definitions (definition_store.h) when they are the ones an open read
  // and checked, 0 otherwise; and, until they are checked, the bytes an
  // open decoded them from.
  uint64_t FFieldsGeneration = 0;
  uint16_t FCheckedRecordLength = 0;
  std::vector<uint8_t> FFieldBytes;
  TKSDBFieldDefinition FRecordIDField;
  TKSDBFieldDefinition FRecordHashField;
};

// The days between 1899-12-30 and the day the stored LastUpdated counts from.
inline constexpr double KSDB_LASTUPDATED_OFFSET = 693594;

}  // namespace ksdb
