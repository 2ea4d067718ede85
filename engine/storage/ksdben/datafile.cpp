/*
 * Holds one table's header and field definitions in memory, moves them to and from the data file,
 * and supplies the record buffers and byte-range locks of its slots. OpenFile decodes and checks
 * the header before anything is sized by it, while CreateFile starts an empty header that
 * SetFieldDefinitions completes. Counter changes are made in FHeader and flagged by IsDirty; a
 * later WriteHeader stores them and moves the update stamp. CheckForChanges compares that stamp
 * with the one in the file to notice writes by others. The buffered file base takes slot size,
 * slot count and first offset from FHeader, so the header has to be loaded before records are
 * touched. For a remote table the same state is filled from a server's reply instead, and the
 * methods that read or write the header on disk raise.
 */
#include "engine/storage/ksdben/datafile.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/definition_store.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/tablefile_support.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

// TKSDBRecord ----------------------------------------------------------------

TKSDBRecord::TKSDBRecord(TKSDBDataFile* owner) : TKSDBBuffer(owner) {}

// The slot header starts with the status in byte 0, then the free link or original number in bytes
// 1 to 4, the ID in bytes 5 to 8 and the hash from byte 9.
void TKSDBRecord::SetStatus(uint8_t value) {
  FBuffer[0] = value;
  FIsDirty = true;
}

int32_t TKSDBRecord::NextFreeNumber() const {
  // Bytes 1 to 4 double as the original number, so they count as a link only while the status says
  // the slot is free. A result of 0 also ends the chain, since slots are numbered from 1.
  return FBuffer[0] == KSDB_RECORD_FREE ? KSDBGetInt32(FBuffer.data() + 1) : 0;
}

// Stores the link without looking at the status: NextFreeNumber gives it back only once SetStatus
// has marked the slot free. It also overwrites what OriginalNumber reads.
void TKSDBRecord::SetNextFreeNumber(int32_t value) {
  KSDBPutInt32(FBuffer.data() + 1, value);
  FIsDirty = true;
}

void TKSDBRecord::SetID(int32_t value) {
  KSDBPutInt32(FBuffer.data() + 5, value);
  FIsDirty = true;
}

// Returns a copy, so later changes to the slot do not show in a digest taken earlier.
TKSDBDigestBytes TKSDBRecord::Hash() const {
  TKSDBDigestBytes hash;
  std::memcpy(hash.data(), FBuffer.data() + 9, hash.size());
  return hash;
}

void TKSDBRecord::SetHash(const TKSDBDigestBytes& value) {
  std::memcpy(FBuffer.data() + 9, value.data(), value.size());
  FIsDirty = true;
}

// TKSDBDataFile ----------------------------------------------------------------

TKSDBDataFile::TKSDBDataFile(TKSDBTableFileOwner* tableManager)
    : TKSDBBufferedFile(tableManager), FRecordIDField(KSDBRecordIDField()), FRecordHashField(KSDBRecordHashField()) {}

TKSDBDataFile::~TKSDBDataFile() = default;

std::unique_ptr<TKSDBBuffer> TKSDBDataFile::CreateBuffer() { return std::make_unique<TKSDBRecord>(this); }

void TKSDBDataFile::BuffersCorrupt() {
  KSDBRaiseError(KSDB_FILECORRUPT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
}

void TKSDBDataFile::HeaderCorrupt() const {
  KSDBRaiseError(KSDB_HEADERCORRUPT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
}

void TKSDBDataFile::CheckFileFull() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // The count test stops at the limit, the size test only beyond it: with a maximum of 1000
  // records the check raises when 1000 slots are used, but a file of exactly the maximum size
  // still passes.
  if (GetIOBlocksUsed() >= engine->MaximumNumRecords() || FileSize() > engine->MaximumFileSize()) {
    KSDBRaiseError(KSDB_TABLEFULL, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
  }
}

// Takes one more slot into use by moving the end mark alone; GetIOBlocksUsed grows by one with it,
// and no record bytes are written here.
void TKSDBDataFile::AddIOBlock() {
  ++FHeader.NextEndingRecord;
  FHeader.IsDirty = true;
}

int32_t TKSDBDataFile::GetMaxBuffers() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // The buffer size is the header's RecordLength, so the limit is meaningful only after the header
  // has been decoded or the definitions have been set.
  return CacheLimit(GetBufferSize(), engine->MaxDataBufferSize(), engine->MaxDataBufferCount());
}

// A quarter of the cache, so that one read ahead cannot push out everything else: a capacity of 64
// gives 16, and a capacity of 3 would give 0 and is raised to 1.
int32_t TKSDBDataFile::GetReadAheadBuffers() { return std::max(BufferCapacity() / 4, 1); }

int32_t TKSDBDataFile::GetReadAheadCount(TKSDBCursor* Cursor, int32_t Direction) {
  // Without a cursor there is no order to follow, so the count stays at a single record.
  if (Cursor == nullptr) return 1;
  return Cursor->GetReadAheadRecords(ReadAheadBuffers(), Direction);
}

bool TKSDBDataFile::KeepsReadAhead(TKSDBCursor* Cursor, int32_t Number) {
  return Cursor == nullptr || Cursor->WalksRecord(Number);
}

int64_t TKSDBDataFile::GetHeaderSize() const {
  // This is also the offset of slot 1. With three fields it is 512 + 3 * 768 = 2816.
  return KSDB_DATA_HEADER_SIZE + static_cast<int64_t>(KSDB_FIELD_DEFINITION_SIZE) * FHeader.FieldCount;
}

// Header ----------------------------------------------------------------------

void TKSDBDataFile::ReadHeader() {
  uint8_t bytes[KSDB_DATA_HEADER_SIZE];
  // Replaces the header in memory with the file's, so counter changes not yet written are lost.
  // Signature and field count are not checked here; OpenFile does that.
  ReadAt(0, bytes, KSDB_DATA_HEADER_SIZE, false);
  FHeader.Decode(bytes);
}

// There is one saved copy: a second call before a restore replaces the first.
void TKSDBDataFile::KeepHeaderForUndo() { FUndoHeader = FHeader; }

void TKSDBDataFile::RestoreHeaderForUndo() {
  // Stamp and date do not go back with the rest. If the stamp was 10 when kept and 11 has since
  // been written, going back to 10 would make the next write store 11 again, and a process that
  // had already read 11 would see no change.
  const auto now = FHeader;
  FHeader = FUndoHeader;
  FHeader.UpdateStamp = now.UpdateStamp;
  FHeader.LastUpdated = now.LastUpdated;
  // The file may hold the counters now given up, so the restored ones must be written again.
  FHeader.IsDirty = true;
  // The post may have noted an ID that is no longer in the table.
  ForgetHighestRecordID();
}

bool TKSDBDataFile::WriteHeader(bool forceHeader) {
  if (IsRemote()) RaiseRemoteNotAvailable();
  // A clean header is left alone unless forced, which keeps the stamp still and spares other
  // processes a needless reload.
  if (!forceHeader && !FHeader.IsDirty) return false;
  // The stamp has to move before the header is encoded, or the file would receive new counters
  // under the old stamp.
  StepStamp();
  FHeader.LastUpdated = ks::Now() - KSDB_LASTUPDATED_OFFSET;
  uint8_t bytes[KSDB_DATA_HEADER_SIZE];
  FHeader.Encode(bytes);
  WriteAt(0, bytes, KSDB_DATA_HEADER_SIZE);
  if (FTableManager) FTableManager->SetWrittenTo();
  // Cleared only after the write has returned; if WriteAt raises, the header stays dirty and a
  // later call tries again.
  FHeader.IsDirty = false;
  return true;
}

void TKSDBDataFile::WriteStampAhead() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  // IsDirty is left as it was, so the full header still follows in WriteHeader, which steps the
  // stamp once more: from 10, this writes 11 and the later flush 12.
  StepStamp();
  // The stamp is the header's first field.
  uint8_t stamp[4];
  KSDBPutInt32(stamp, FHeader.UpdateStamp);
  WriteAt(0, stamp, sizeof stamp);
  if (FTableManager) FTableManager->SetWrittenTo();
}

void TKSDBDataFile::StepStamp() {
  // Must be asked before the stamp moves, because the bound is known only while its stamp equals
  // the header's. A bound of 500 found at stamp 10 is carried to stamp 11; one that was already
  // out of date is not revived.
  const bool known = KnownHighestRecordID() >= 0;
  ++FHeader.UpdateStamp;
  if (known) FHighestRecordIDStamp = FHeader.UpdateStamp;
}

// Moves the stamp in memory only. The header is marked dirty, and WriteHeader steps the stamp
// again when it stores it.
void TKSDBDataFile::UpdateHeaderStamp() {
  StepStamp();
  FHeader.IsDirty = true;
  if (FTableManager) FTableManager->SetWrittenTo();
}

// Resets the counters for a table without records. Field count, record length and the last BLOB
// signature are not reset here.
void TKSDBDataFile::ClearHeader() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  TKSDBBufferedFile::ClearHeader();
  FHeader.UpdateStamp = 0;
  FHeader.NextFreeRecord = 0;
  FHeader.LastRecordID = 0;
  FHeader.LastAutoIncID = 0;
  FHeader.RecordCount = 0;
  // The end mark is the number of the first slot never used, so 1 means that no slot exists and
  // GetIOBlocksUsed gives 0.
  FHeader.NextEndingRecord = 1;
  FHeader.IsDirty = true;
}

bool TKSDBDataFile::CheckForChanges() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  // Any difference counts, not just a higher stamp, which also covers a stamp that wrapped or was
  // reset. The header just read stays in place whatever the answer.
  return stamp != FHeader.UpdateStamp;
}

bool TKSDBDataFile::CheckForChangesDirect() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  const int32_t stamp = FHeader.UpdateStamp;
  uint8_t bytes[KSDB_DATA_HEADER_SIZE];
  // Like CheckForChanges, this puts the file's header in place of the one in memory, so unwritten
  // changes do not survive it.
  ReadDirectAt(0, bytes, KSDB_DATA_HEADER_SIZE, false);
  FHeader.Decode(bytes);
  return stamp != FHeader.UpdateStamp;
}

double TKSDBDataFile::LastUpdated() const { return FHeader.LastUpdated + KSDB_LASTUPDATED_OFFSET; }

void TKSDBDataFile::UpdateHeader(int32_t newLocaleID, uint16_t newUserMajorVersion, uint16_t newUserMinorVersion,
                                 bool newEncrypted, const TKSDBDigestBytes& newDigest,
                                 const std::string& newDescription, int32_t newIndexPageSize,
                                 int32_t newBlobBlockSize, int32_t newLastAutoIncID) {
  FHeader.LocaleID = newLocaleID;
  FHeader.UserMajorVersion = newUserMajorVersion;
  FHeader.UserMinorVersion = newUserMinorVersion;
  FHeader.Encrypted = newEncrypted;
  FHeader.Digest = newDigest;
  // Cut to the stored length, counted in bytes; a longer description loses its end without an
  // error.
  FHeader.Description = newDescription.substr(0, TKSDBDataHeader::kDescriptionLength);
  FHeader.IndexPageSize = newIndexPageSize;
  FHeader.BlobBlockSize = newBlobBlockSize;
  FHeader.LastAutoIncID = newLastAutoIncID;
  FHeader.IsDirty = true;
}

// Changes the header's count only. It does not touch slots or the end mark, so the caller keeps it
// in step with the records.
void TKSDBDataFile::IncRecordCount() {
  ++FHeader.RecordCount;
  FHeader.IsDirty = true;
}

void TKSDBDataFile::DecRecordCount() {
  --FHeader.RecordCount;
  FHeader.IsDirty = true;
}

void TKSDBDataFile::SetRecordCount(int32_t value) {
  // An unchanged value leaves the header clean, so it causes no write and no new stamp. The other
  // setters with this test do the same.
  if (FHeader.RecordCount == value) return;
  FHeader.RecordCount = value;
  FHeader.IsDirty = true;
}

int32_t TKSDBDataFile::GetNextFreeRecordNumber() const {
  // Free slots are used before the file grows. With a chain starting at slot 4 the answer is 4;
  // with an empty chain and an end mark of 8 it is 8. This only looks: unlinking the slot or
  // calling AddIOBlock is left to the caller.
  return FHeader.NextFreeRecord != 0 ? FHeader.NextFreeRecord : FHeader.NextEndingRecord;
}

void TKSDBDataFile::SetNextFreeRecordNumber(int32_t value) {
  if (FHeader.NextFreeRecord == value) return;
  FHeader.NextFreeRecord = value;
  FHeader.IsDirty = true;
}

void TKSDBDataFile::SetLastRecordID(int32_t value) {
  if (FHeader.LastRecordID == value) return;
  FHeader.LastRecordID = value;
  FHeader.IsDirty = true;
}

int32_t TKSDBDataFile::GetNextRecordID() {
  // After INT32_MAX the numbering starts again at 1, which avoids signed overflow. Whether a
  // record still holds the ID is not checked here.
  FHeader.LastRecordID = FHeader.LastRecordID == INT32_MAX ? 1 : FHeader.LastRecordID + 1;
  FHeader.IsDirty = true;
  return FHeader.LastRecordID;
}

void TKSDBDataFile::SetLastAutoIncID(int32_t value) {
  if (FHeader.LastAutoIncID == value) return;
  FHeader.LastAutoIncID = value;
  FHeader.IsDirty = true;
}

void TKSDBDataFile::SetLastBlobSignature(int32_t value) {
  if (FHeader.LastBlobSignature == value) return;
  FHeader.LastBlobSignature = value;
  FHeader.IsDirty = true;
}

int32_t TKSDBDataFile::GetNextBlobSignature() {
  // Wraps as the record IDs do: 41 is followed by 42, and INT32_MAX by 1.
  FHeader.LastBlobSignature = FHeader.LastBlobSignature == INT32_MAX ? 1 : FHeader.LastBlobSignature + 1;
  FHeader.IsDirty = true;
  return FHeader.LastBlobSignature;
}

// Opening and creating --------------------------------------------------------

void TKSDBDataFile::CheckSignature() const {
  KSDBCheckTableVersion(FHeader.VersionNum, FHeader.FileSignature, ProperDatabaseName(), TableName());
}

void TKSDBDataFile::OpenFile() {
  TKSDBBufferedFile::OpenFile();
  FHeader = TKSDBDataHeader{};
  ClearFieldDefinitions();
  // The header and the definitions of a table of up to kFirstReadFields
  // fields come in one read, of no more than the file's length as its open
  // saw it (a read past the end costs a second call to find the end); a
  // file too short for either part fails as reading that part alone would.
  constexpr int32_t kFirstReadFields = 10;
  // With a 512-byte header and 768-byte definitions this comes to 8192 bytes.
  constexpr int32_t kFirstRead = KSDB_DATA_HEADER_SIZE + kFirstReadFields * KSDB_FIELD_DEFINITION_SIZE;
  uint8_t first[kFirstRead];
  int32_t asked = kFirstRead;
  int32_t held = 0;
  {
    TKSDBFileLockGuard guard(*this);
    const int64_t known = GetKnownSize();
    // A table with three fields and no records is 2816 bytes long, so just that is asked for. A
    // known size below the header's leaves the request whole, and the test on held then catches
    // the short read.
    if (known >= KSDB_DATA_HEADER_SIZE && known < kFirstRead) asked = static_cast<int32_t>(known);
    held = ReadAt(0, first, asked, true);
  }
  if (held < KSDB_DATA_HEADER_SIZE) RaiseFileError(KSDB_READERR);
  FHeader.Decode(first);
  CheckSignature();
  // The count is a 16-bit value from the file. Bounding it here keeps the area sized from it to at
  // most 1024 * 768 bytes.
  if (FHeader.FieldCount > KSDB_MAX_FIELDS) HeaderCorrupt();
  // Slots shorter than their own header cannot be read at all; every other
  // damage of the definitions is found, and mended, by the header checks.
  if (FHeader.RecordLength < KSDB_RECORD_HEADER_SIZE) HeaderCorrupt();
  const int32_t size = FHeader.FieldCount * KSDB_FIELD_DEFINITION_SIZE;
  // Definitions an earlier open read as they are now and checked are taken
  // as that open decoded them; others are decoded, and kept once checked.
  auto take = [&](uint8_t* Area) {
    // Only plain tables use the store of checked definitions, judged by both the header's flag and
    // the file's own state.
    const bool keeps = !FHeader.Encrypted && !IsEncrypted();
    if (keeps && definition_store::TakeFields(FileName(), FHeader.RecordLength, Area, static_cast<size_t>(size),
                                              FFieldDefinitions, FFieldsGeneration)) {
      FFieldsAreDirty = false;
      // Remembers the record length these definitions were taken for, next to their generation.
      FCheckedRecordLength = FHeader.RecordLength;
      return;
    }
    DecodeFieldDefinitions(Area);
    // Must follow the decoding, which empties FFieldBytes. The area still equals the bytes in the
    // file, since nothing was deciphered for a plain table.
    if (keeps) FFieldBytes.assign(Area, Area + size);
  };
  // Ten fields end exactly at byte 8192 and need no second read; eleven end at 8960, so the
  // remaining 768 bytes are fetched below.
  if (KSDB_DATA_HEADER_SIZE + size <= held) {
    take(first + KSDB_DATA_HEADER_SIZE);
  } else {
    // Fewer bytes than asked for means that the file ended there, so the rest of the definitions
    // cannot be in it.
    if (held < asked) RaiseFileError(KSDB_READERR);
    std::vector<uint8_t> bytes(first, first + held);
    bytes.resize(static_cast<size_t>(KSDB_DATA_HEADER_SIZE + size));
    {
      TKSDBFileLockGuard guard(*this);
      ReadAt(held, bytes.data() + held, KSDB_DATA_HEADER_SIZE + size - held, false);
    }
    take(bytes.data() + KSDB_DATA_HEADER_SIZE);
  }
  // Comes last because this class answers for buffer size and cache limit from the decoded
  // RecordLength.
  InitializeBuffers();
}

void TKSDBDataFile::CreateFile() {
  TKSDBBufferedFile::CreateFile();
  FHeader = TKSDBDataHeader{};
  ClearFieldDefinitions();
  FHeader.VersionNum = KSDB_TABLE_VERSION;
  FHeader.FileSignature = KSDBEngineSignatureBytes();
  FHeader.NextEndingRecord = 1;
  // Only memory is filled in here; the flag makes the next WriteHeader store the new header. The
  // record length is settled later by SetFieldDefinitions.
  FHeader.IsDirty = true;
}

void TKSDBDataFile::CloseFile() {
  ClearFieldDefinitions();
  TKSDBBufferedFile::CloseFile();
}

// Field definitions -------------------------------------------------------------

void TKSDBDataFile::ClearFieldDefinitions() {
  // Frees the definitions, so pointers handed out by the GetFieldDefinition methods end here.
  // Generation and kept bytes describe exactly these definitions and must go with them.
  FFieldDefinitions.clear();
  FFieldsGeneration = 0;
  FFieldBytes.clear();
}

void TKSDBDataFile::SetFieldDefinitions(int32_t count, const TKSDBFieldDefinition* definitions) {
  if (count < 0 || count > KSDB_MAX_FIELDS) HeaderCorrupt();
  // The old definitions are gone from this point, even if one of the limits below raises.
  ClearFieldDefinitions();
  FHeader.FieldCount = static_cast<uint16_t>(count);
  FHeader.BlobFieldCount = 0;
  FHeader.IsDirty = true;
  int32_t running = KSDB_RECORD_HEADER_SIZE;
  for (int32_t i = 0; i < count; ++i) {
    // Works on an owned copy; the caller's array is neither changed nor kept.
    auto d = std::make_unique<TKSDBFieldDefinition>(definitions[i]);
    if (d->DataType == KSDB_TYPE_BLOB) {
      if (FHeader.BlobFieldCount >= KSDB_MAX_BLOB_FIELDS) {
        KSDBRaiseError(KSDB_BLOBLIMIT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
      }
      ++FHeader.BlobFieldCount;
    }
    // A stored field takes its data plus one null byte, while an expression field takes no room in
    // the record. Sizes 4 and 20 after the 25-byte record header give 25 + 5 + 21 = 51, which is
    // rounded up to 56.
    if (!d->ExpressionField) running += d->DataSize + 1;
    FFieldDefinitions.push_back(std::move(d));
  }
  int32_t length = RoundedRecordLength(running);
  // Tested before the cast to 16 bits, where a length of 65536 would turn into 0. Lengths are
  // multiples of 8, so the longest that passes is 65528.
  if (length > KSDB_MAX_RECORD_LENGTH) {
    KSDBRaiseError(KSDB_RECTOOBIG, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
  }
  FHeader.RecordLength = static_cast<uint16_t>(length);
  FFieldsAreDirty = true;
}

void TKSDBDataFile::ReadFieldDefinitions() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  // Goes by the FieldCount in memory, so the header has to be current before the definitions are
  // read again.
  const int32_t count = std::min<int32_t>(FHeader.FieldCount, KSDB_MAX_FIELDS);
  const int32_t size = count * KSDB_FIELD_DEFINITION_SIZE;
  std::vector<uint8_t> area(static_cast<size_t>(size));
  if (size > 0) {
    TKSDBFileLockGuard guard(*this);
    ReadAt(KSDB_DATA_HEADER_SIZE, area.data(), size, false);
  }
  DecodeFieldDefinitions(area.data());
}

void TKSDBDataFile::DecodeFieldDefinitions(uint8_t* Area) {
  const int32_t count = std::min<int32_t>(FHeader.FieldCount, KSDB_MAX_FIELDS);
  // Deciphers the whole area in one call, as WriteFieldDefinitions enciphers it, and changes the
  // caller's buffer.
  DecryptBuffer(Area, count * KSDB_FIELD_DEFINITION_SIZE);
  FFieldDefinitions.clear();
  // Definitions decoded here have no checked state yet, so a generation from earlier ones must not
  // stay attached to them.
  FFieldsGeneration = 0;
  FFieldBytes.clear();
  FFieldDefinitions.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto d = std::make_unique<TKSDBFieldDefinition>();
    d->Decode(Area + static_cast<size_t>(i) * KSDB_FIELD_DEFINITION_SIZE);
    FFieldDefinitions.push_back(std::move(d));
  }
  FFieldsAreDirty = false;
}

bool TKSDBDataFile::WriteFieldDefinitions() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  if (!FFieldsAreDirty) return false;
  const int32_t count = static_cast<int32_t>(FFieldDefinitions.size());
  const int32_t size = count * KSDB_FIELD_DEFINITION_SIZE;
  // Starts from zeros, so bytes that Encode does not set are stored as zero rather than as
  // leftover memory.
  std::vector<uint8_t> area(static_cast<size_t>(size), 0);
  for (int32_t i = 0; i < count; ++i) {
    FFieldDefinitions[i]->Encode(area.data() + static_cast<size_t>(i) * KSDB_FIELD_DEFINITION_SIZE);
  }
  // Enciphers only this copy; the definitions in memory stay readable.
  EncryptBuffer(area.data(), size);
  if (size > 0) {
    TKSDBFileLockGuard guard(*this);
    Seek(KSDB_DATA_HEADER_SIZE, KSDB_SEEK_FROM_START);
    Write(area.data(), size);
  }
  if (FTableManager && FTableManager->GetForceBufferFlush()) Flush();
  // Reached only if encoding, writing and any flush went through, so a failed write leaves the
  // definitions marked for another try.
  FFieldsAreDirty = false;
  return true;
}

TKSDBFieldDefinition* TKSDBDataFile::GetFieldDefinitionByPos(int32_t fieldIndex) {
  if (fieldIndex == -1 || fieldIndex == KSDB_RECORDID_FIELDNUM) return &FRecordIDField;
  if (fieldIndex == -2 || fieldIndex == KSDB_RECORDHASH_FIELDNUM) return &FRecordHashField;
  if (fieldIndex < 1 || fieldIndex > static_cast<int32_t>(FFieldDefinitions.size())) return nullptr;
  // Positions count from 1, so position 3 is element 2. The table keeps ownership; the pointer
  // lasts until the definitions are cleared or decoded again.
  return FFieldDefinitions[fieldIndex - 1].get();
}

TKSDBFieldDefinition* TKSDBDataFile::GetFieldDefinitionByNumber(uint16_t fieldNum) {
  if (fieldNum == KSDB_RECORDID_FIELDNUM) return &FRecordIDField;
  if (fieldNum == KSDB_RECORDHASH_FIELDNUM) return &FRecordHashField;
  // Fields are numbered by position; the search is for a file that is not.
  if (fieldNum >= 1 && static_cast<size_t>(fieldNum) <= FFieldDefinitions.size() &&
      FFieldDefinitions[fieldNum - 1]->FieldNum == fieldNum) {
    // Refreshes the position in the definition handed out, as the search below does, so a caller
    // can rely on FieldPos whichever path found it.
    FFieldDefinitions[fieldNum - 1]->FieldPos = fieldNum;
    return FFieldDefinitions[fieldNum - 1].get();
  }
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (FFieldDefinitions[i]->FieldNum == fieldNum) {
      FFieldDefinitions[i]->FieldPos = static_cast<uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  }
  return nullptr;
}

TKSDBFieldDefinition* TKSDBDataFile::GetFieldDefinitionByName(const std::string& name) {
  // The pseudo-fields are matched first, so a stored field of the same name cannot be reached by
  // name.
  if (ks::SameText(name, KSDB_RECORDID_FIELDNAME)) return &FRecordIDField;
  if (ks::SameText(name, KSDB_RECORDHASH_FIELDNAME)) return &FRecordHashField;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    if (ks::SameText(FFieldDefinitions[i]->FieldName, name)) {
      FFieldDefinitions[i]->FieldPos = static_cast<uint16_t>(i + 1);
      return FFieldDefinitions[i].get();
    }
  }
  return nullptr;
}

uint16_t TKSDBDataFile::GetFieldNumber(const std::string& name) {
  if (ks::SameText(name, KSDB_RECORDID_FIELDNAME)) return KSDB_RECORDID_FIELDNUM;
  if (ks::SameText(name, KSDB_RECORDHASH_FIELDNAME)) return KSDB_RECORDHASH_FIELDNUM;
  for (size_t i = 0; i < FFieldDefinitions.size(); ++i) {
    // Gives the position, not the stored FieldNum: a field in second place with FieldNum 7 yields
    // 2. The result therefore belongs with GetFieldDefinitionByPos.
    if (ks::SameText(FFieldDefinitions[i]->FieldName, name)) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

void TKSDBDataFile::UpdateFieldDefinitionByPos(int32_t fieldIndex, const TKSDBFieldDefinition& buffer) {
  TKSDBFieldDefinition* d = fieldIndex >= 1 ? GetFieldDefinitionByPos(fieldIndex) : nullptr;
  // Rejects the large pseudo-field numbers too: GetFieldDefinitionByPos would return a definition
  // for 0xFFFF, but that lies beyond the table's fields. A position out of range is ignored
  // without an error.
  if (d == nullptr || fieldIndex > static_cast<int32_t>(FFieldDefinitions.size())) return;
  // The definitions are about to differ from the checked ones, so they must no longer pass for
  // them.
  FFieldsGeneration = 0;
  FFieldBytes.clear();
  // Copies only what leaves the record layout alone. Type and data size are not taken over, so a
  // buffer that differs in them does not change how existing records are read. Long texts are cut
  // to their stored length.
  d->FieldNum = buffer.FieldNum;
  d->FieldName = buffer.FieldName.substr(0, TKSDBFieldDefinition::kFieldNameLength);
  d->SubType = buffer.SubType;
  d->Description = buffer.Description.substr(0, TKSDBFieldDefinition::kTextLength);
  d->Required = buffer.Required;
  d->Minimum = buffer.Minimum.substr(0, TKSDBFieldDefinition::kTextLength);
  d->Maximum = buffer.Maximum.substr(0, TKSDBFieldDefinition::kTextLength);
  d->Default = buffer.Default.substr(0, TKSDBFieldDefinition::kTextLength);
  FFieldsAreDirty = true;
}

// Locks ---------------------------------------------------------------------

bool TKSDBDataFile::LockRecord(int32_t record) {
  // Record 5 locks the single byte 5 below the record lock byte. Locking and unlocking must use
  // the same formula, and the table lock relies on it.
  return LockRegion(KSDBGetEngineManager()->RecordLockByte() - record, 1, true);
}

bool TKSDBDataFile::UnlockRecord(int32_t record) {
  return LockRegion(KSDBGetEngineManager()->RecordLockByte() - record, 1, false);
}

bool TKSDBDataFile::UnlockRecords(int32_t First, int32_t Last) {
  if (First == Last) return UnlockRecord(First);
  // Record N locks the byte N below the record lock byte: a run of records
  // is one run of bytes, the last record's byte first.
  return UnlockRegionsWithin(KSDBGetEngineManager()->RecordLockByte() - Last, static_cast<int64_t>(Last) - First + 1);
}

bool TKSDBDataFile::LockTable() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // Covers the bytes of records 1 to RecordLockRange() and ends just below the record lock byte,
  // so it collides with a lock another holder has on one of those records.
  return LockRegion(engine->RecordLockByte() - engine->RecordLockRange(), engine->RecordLockRange(), true);
}

bool TKSDBDataFile::LockTableOverRecords(int32_t HeldRecords) {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  // Asks for the same range as LockTable, so UnlockTable releases it in the same way. HeldRecords
  // is the number of record locks, not a record number.
  return LockRegionOver(engine->RecordLockByte() - engine->RecordLockRange(), engine->RecordLockRange(), HeldRecords);
}

bool TKSDBDataFile::UnlockTable() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  return LockRegion(engine->RecordLockByte() - engine->RecordLockRange(), engine->RecordLockRange(), false);
}

bool TKSDBDataFile::LockSemaphore(int32_t semaphore) {
  // Semaphores count down from a base byte of their own, by the same scheme as records.
  return LockRegion(KSDBGetEngineManager()->SemaphoreLockByte() - semaphore, 1, true);
}

bool TKSDBDataFile::UnlockSemaphore(int32_t semaphore) {
  return LockRegion(KSDBGetEngineManager()->SemaphoreLockByte() - semaphore, 1, false);
}

// Remote tables ---------------------------------------------------------------

void TKSDBDataFile::UnpackStaticTableInfo() {
  if (!IsRemote()) RaiseRemoteNotAvailable();
  uint8_t header[KSDB_DATA_HEADER_SIZE];
  // The reply is read strictly in sequence: header, then the password text if there is one, then
  // the definitions. Changing the order would make each later item read the wrong bytes.
  FTableManager->UnpackReplyItem(header, KSDB_DATA_HEADER_SIZE);
  ClearFieldDefinitions();
  FHeader.Decode(header);
  // Checked before anything is sized by it, as a file's header is.
  if (FHeader.FieldCount > KSDB_MAX_FIELDS) HeaderCorrupt();
  // The text is taken only from engines of at least this version. The test must agree with what
  // the server sends, or the definitions would be read from the wrong place.
  if (FTableManager->GetRemoteEngineVersion() >= KSDB_REMOTE_TABLE_PASSWORD_VERSION)
    FTableManager->SetRemoteTablePassword(FTableManager->UnpackReplyText());
  std::vector<uint8_t> area(static_cast<size_t>(FHeader.FieldCount) * KSDB_FIELD_DEFINITION_SIZE);
  for (int32_t i = 0; i < FHeader.FieldCount; ++i)
    FTableManager->UnpackReplyItem(area.data() + static_cast<size_t>(i) * KSDB_FIELD_DEFINITION_SIZE,
                                   KSDB_FIELD_DEFINITION_SIZE);
  DecodeFieldDefinitions(area.data());
  // The definitions set up offsets and sizes this client reads records by:
  // a server's must pass the checks a file's do.
  CheckFieldDefinitions();
}

namespace {

// The reply's date is a day count from year 1; the header keeps it from 1899-12-30.
constexpr double kRemoteDateOffset = 693594;

// Shared by the server's reply and a cursor's local data, which differ only in the read function.
// The order and widths of the calls are the format: three 4-byte integers with an 8-byte double
// before the last.
template <class Read>
void ReadVariableTableInfo(TKSDBDataHeader& header, Read&& read) {
  int32_t used = 0;
  double updated = 0;
  read(&used, 4);
  read(&header.LastAutoIncID, 4);
  read(&updated, 8);
  read(&header.RecordCount, 4);
  // The sender gives the number of used slots, the header the number after the last one: 7 used
  // slots become an end mark of 8.
  header.NextEndingRecord = used + 1;
  header.LastUpdated = updated - kRemoteDateOffset;
}

}  // namespace

void TKSDBDataFile::UnpackVariableTableInfo() {
  // Refreshes the changing values only; definitions and update stamp stay as they were.
  ReadVariableTableInfo(FHeader, [&](void* b, int32_t w) { FTableManager->UnpackReplyItem(b, w); });
}

void TKSDBDataFile::LocalUnpackVariableTableInfo(TKSDBCursor* Cursor) {
  // Takes the same items from the cursor, which must not be null because it is used without a
  // test.
  ReadVariableTableInfo(FHeader, [&](void* b, int32_t w) { Cursor->LocalUnpack(b, w); });
}

int64_t TKSDBDataFile::DiskFileSize() { return GetSize(); }

}  // namespace ksdb
