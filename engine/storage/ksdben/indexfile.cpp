/*
 * Keeps the index file of a table: a header with root pages, free page and change stamp, then an
 * area of fixed-size definition slots, then the pages that the buffered-file base caches. Slot 0
 * is the primary index, the following slots hold secondary indexes up to the header's count, and
 * one slot at the end holds the full-text index. Opening reads and checks header and slots before
 * the page buffers are set up. Later edits change memory and set a dirty flag, one for the header
 * and one for the definitions; WriteHeader and WriteIndexDefinitions write them out separately.
 * Sessions notice each other's work through the header's stamp.
 */
#include "engine/storage/ksdben/indexfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/definition_store.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/indexpage.h"
#include "engine/storage/ksdben/tablefile_support.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

TKSDBIndexFile::TKSDBIndexFile(TKSDBTableFileOwner* tableManager, TKSDBDataFile* dataFile)
    : TKSDBBufferedFile(tableManager), FDataFile(dataFile) {}

TKSDBIndexFile::~TKSDBIndexFile() = default;

std::unique_ptr<TKSDBBuffer> TKSDBIndexFile::CreateBuffer() { return std::make_unique<TKSDBPage>(this); }

void TKSDBIndexFile::BuffersCorrupt() {
  KSDBRaiseError(KSDB_INDEXCORRUPT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
}

void TKSDBIndexFile::HeaderCorrupt() const {
  KSDBRaiseError(KSDB_HEADERCORRUPT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
}

void TKSDBIndexFile::RaiseIndexError(uint16_t code, const std::string& indexName, const std::string& fieldName) const {
  KSDBRaiseError(code, {.DatabaseName = ProperDatabaseName(),
                        .TableName = TableName(),
                        .FieldName = fieldName,
                        .IndexName = indexName});
}

// The limit itself still passes: the error comes once the file has grown past the engine's
// maximum, not on reaching it.
void TKSDBIndexFile::CheckFileFull() {
  if (FileSize() > KSDBGetEngineManager()->MaximumFileSize()) {
    KSDBRaiseError(KSDB_TABLEFULL, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
  }
}

// Page numbers are handed out in rising order, so growing by one page just moves the end mark. The
// header is only marked dirty; the new mark reaches the disk with the next WriteHeader.
void TKSDBIndexFile::AddIOBlock() {
  ++FHeader.NextEndingPage;
  FHeader.IsDirty = true;
}

int32_t TKSDBIndexFile::GetMaxBuffers() {
  TKSDBEngineManager* engine = KSDBGetEngineManager();
  return CacheLimit(GetBufferSize(), engine->MaxIndexBufferSize(), engine->MaxIndexBufferCount());
}

// The page size is kept with the data file, not here. Without a data file the answer is 0, which
// callers must be ready for.
int32_t TKSDBIndexFile::GetIOBlockSize() const { return FDataFile ? FDataFile->IndexPageSize() : 0; }

void TKSDBIndexFile::CheckIndexPos(int32_t indexPos) const {
  // Slot numbers come from the engine's own callers; one outside the slots
  // means the structures that produced it are damaged.
  if (indexPos < 0 || indexPos >= KSDB_INDEX_SLOTS) {
    KSDBRaiseError(KSDB_INDEXCORRUPT, {.DatabaseName = ProperDatabaseName(), .TableName = TableName()});
  }
}

// Page 0 stands for "no page" and passes. Otherwise the number must lie below the end mark: with
// NextEndingPage at 5, pages 1 to 4 are valid and 5 is not. A new file has the mark at 1, so 0
// alone passes.
bool TKSDBIndexFile::ValidPageNumber(int32_t page) const {
  return page == 0 || (FHeader.NextEndingPage > 1 && page >= 1 && page <= FHeader.NextEndingPage - 1);
}

// Header ----------------------------------------------------------------------

void TKSDBIndexFile::ReadHeader() {
  uint8_t bytes[KSDB_INDEX_HEADER_SIZE];
  ReadAt(0, bytes, KSDB_INDEX_HEADER_SIZE, false);
  // The bytes must be deciphered before Decode, which expects the plain layout; WriteHeader does
  // the two steps in reverse.
  DecryptBuffer(bytes, KSDB_INDEX_HEADER_SIZE);
  FHeader.Decode(bytes);
}

void TKSDBIndexFile::KeepHeaderForUndo() { FUndoHeader = FHeader; }

// Brings back the header saved by KeepHeaderForUndo, which must have been called first. The
// present stamp is kept so that it never runs backwards: with 9 saved and 12 now, the next write
// gives 13. Going back to 9 would let a later write reuse a stamp another session has already
// seen, and its CheckForChanges would then report no change.
void TKSDBIndexFile::RestoreHeaderForUndo() {
  const auto now = FHeader;
  FHeader = FUndoHeader;
  FHeader.UpdateStamp = now.UpdateStamp;
  FHeader.IsDirty = true;
}

// Returns false when nothing was written, which happens only if the header is unchanged and the
// write is not forced.
bool TKSDBIndexFile::WriteHeader(bool forceHeader) {
  if (IsRemote()) RaiseRemoteNotAvailable();
  if (!forceHeader && !FHeader.IsDirty) return false;
  // The stamp rises before encoding so that the new value is in the bytes written; this is what
  // CheckForChanges in another session compares.
  ++FHeader.UpdateStamp;
  uint8_t bytes[KSDB_INDEX_HEADER_SIZE];
  FHeader.Encode(bytes);
  // Encryption works on the local copy, so FHeader stays readable in memory.
  EncryptBuffer(bytes, KSDB_INDEX_HEADER_SIZE);
  WriteAt(0, bytes, KSDB_INDEX_HEADER_SIZE);
  if (FTableManager) FTableManager->SetWrittenTo();
  // Cleared only after the write, so a write that throws leaves the header marked as still to be
  // saved.
  FHeader.IsDirty = false;
  return true;
}

// Raises the stamp in memory without writing. WriteHeader raises it once more, so the value on
// disk can move by more than one; readers test for a difference, not for a step.
void TKSDBIndexFile::UpdateHeaderStamp() {
  ++FHeader.UpdateStamp;
  FHeader.IsDirty = true;
  if (FTableManager) FTableManager->SetWrittenTo();
}

// Sets the header back to that of a file without pages: the end mark at 1, no free page and no
// roots. The definitions and the index count are not set here.
void TKSDBIndexFile::ClearHeader() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  TKSDBBufferedFile::ClearHeader();
  FHeader.VersionNum = KSDB_TABLE_VERSION;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingPage = 1;
  FHeader.NextFreePage = 0;
  FHeader.RootPages.fill(0);
  FHeader.DataRootPages.fill(0);
  FHeader.IsDirty = true;
}

// Reads the header again and tells whether the stamp moved. The header in memory is replaced by
// the one on disk, so header changes not yet written are lost; call it before making changes, not
// after.
bool TKSDBIndexFile::CheckForChanges() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  // Must be taken before ReadHeader, which overwrites FHeader.
  int32_t stamp = FHeader.UpdateStamp;
  ReadHeader();
  return stamp != FHeader.UpdateStamp;
}

int32_t TKSDBIndexFile::GetRootPageNumber(int32_t indexPos) const {
  CheckIndexPos(indexPos);
  return FHeader.RootPages[indexPos];
}

void TKSDBIndexFile::SetRootPageNumber(int32_t indexPos, int32_t value) {
  CheckIndexPos(indexPos);
  // An equal value leaves the header clean, so WriteHeader can skip a needless write and other
  // sessions see no false change.
  if (FHeader.RootPages[indexPos] == value) return;
  FHeader.RootPages[indexPos] = value;
  FHeader.IsDirty = true;
}

int32_t TKSDBIndexFile::GetDataRootPageNumber(int32_t indexPos) const {
  CheckIndexPos(indexPos);
  return FHeader.DataRootPages[indexPos];
}

void TKSDBIndexFile::SetDataRootPageNumber(int32_t indexPos, int32_t value) {
  CheckIndexPos(indexPos);
  if (FHeader.DataRootPages[indexPos] == value) return;
  FHeader.DataRootPages[indexPos] = value;
  FHeader.IsDirty = true;
}

// Gives the page to use next: the head of the free pages if there is one, otherwise the page just
// past the end. With NextFreePage 3 and NextEndingPage 7 the answer is 3; with NextFreePage 0 it
// is 7. Nothing is reserved by asking.
int32_t TKSDBIndexFile::GetNextFreePageNumber() const {
  return FHeader.NextFreePage != 0 ? FHeader.NextFreePage : FHeader.NextEndingPage;
}

void TKSDBIndexFile::SetNextFreePageNumber(int32_t value) {
  if (FHeader.NextFreePage == value) return;
  FHeader.NextFreePage = value;
  FHeader.IsDirty = true;
}

// Out-of-range values are clamped rather than refused: -1 becomes 0, and anything above the limit
// becomes the limit. The clamp comes before the narrowing to a byte, which could otherwise wrap.
void TKSDBIndexFile::SetIndexCount(int32_t value) {
  uint8_t count = static_cast<uint8_t>(std::clamp(value, 0, KSDB_MAX_SECONDARY_INDEXES));
  if (FHeader.IndexCount == count) return;
  FHeader.IndexCount = count;
  FHeader.IsDirty = true;
}

// Opening and creating --------------------------------------------------------

void TKSDBIndexFile::OpenFile() {
  TKSDBBufferedFile::OpenFile();
  // Start from an empty header so that nothing from an earlier open survives if the read fails.
  FHeader = TKSDBIndexHeader{};
  try {
    ReadDefinitionArea();
  } catch (...) {
    // A failed open holds no definitions (a good one sets them all).
    ClearIndexDefinitions();
    throw;
  }
  // Comes last, once the page size and the header have passed their checks.
  InitializeBuffers();
}

void TKSDBIndexFile::ReadDefinitionArea() {
  // The header and the whole definition area come in one read: the slots in
  // use and the full-text slot at the area's end lie within 25 KB of each
  // other, and one read of them all costs less than a read per range.  Only
  // the slots in use and the full-text slot are decoded.  A file too short
  // for the header, or for the whole area, fails as reading either alone
  // would.
  constexpr int32_t asked = KSDB_INDEX_FILE_HEADER_SIZE;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[asked]);
  TKSDBFileLockGuard guard(*this);
  // The read may come back short. That is judged in two steps: too short for the header fails at
  // once, too short for the slots only after the header's own checks.
  const int32_t held = ReadAt(0, bytes.get(), asked, true);
  if (held < KSDB_INDEX_HEADER_SIZE) RaiseFileError(KSDB_READERR);
  DecryptBuffer(bytes.get(), KSDB_INDEX_HEADER_SIZE);
  FHeader.Decode(bytes.get());
  // Version and signature are checked before any other header value is relied on.
  KSDBCheckTableVersion(FHeader.VersionNum, FHeader.FileSignature, ProperDatabaseName(), TableName());
  // The count sets how many slots are compared, copied and decoded below, so it must be within the
  // limit before it is used.
  if (FHeader.IndexCount > KSDB_MAX_SECONDARY_INDEXES) HeaderCorrupt();
  // The page size comes from the data header; one the engine never creates
  // cannot be a page size of this table.
  int32_t pageSize = GetIOBlockSize();
  if (pageSize < KSDB_MIN_INDEX_PAGE_SIZE || pageSize > KSDB_MAX_INDEX_PAGE_SIZE || pageSize % 8 != 0) {
    HeaderCorrupt();
  }
  // Tested after the header checks, so that a file with a wrong version or a damaged header
  // reports that rather than a plain read error.
  if (held < asked) RaiseFileError(KSDB_READERR);
  // Definitions as an earlier open read and checked them are not checked
  // again; others are kept once they pass.
  const uint8_t* slots = bytes.get() + KSDB_INDEX_HEADER_SIZE;
  // The count covers secondary indexes only; the added one is the primary in slot 0. With three
  // secondary indexes, four slots are taken.
  const size_t slotsSize = static_cast<size_t>(FHeader.IndexCount + 1) * KSDB_INDEX_DEFINITION_SIZE;
  const uint8_t* textSlot = slots + KSDB_TEXT_INDEX_POS * KSDB_INDEX_DEFINITION_SIZE;
  // Slot bytes of an encrypted table are neither looked up in the store nor kept.
  const bool keeps = !IsEncrypted() && FDataFile != nullptr;
  const uint64_t fields = keeps ? FDataFile->FieldsGeneration() : 0;
  // A generation of 0 means there is nothing to match against, so the store is not asked.
  // Otherwise the earlier check counts only for the same file name, count, page size, fields
  // generation and slot bytes.
  const bool checked = fields != 0 && definition_store::IndexesChecked(FileName(), FHeader.IndexCount, pageSize,
                                                                       fields, slots, slotsSize, textSlot);
  std::vector<uint8_t> slotBytes;
  // Copied before decoding, because DecodeIndexDefinitions works on the block in place. The
  // full-text slot is put right behind the slots in use, leaving out the unused ones between.
  if (keeps && !checked) {
    slotBytes.reserve(slotsSize + KSDB_INDEX_DEFINITION_SIZE);
    slotBytes.assign(slots, slots + slotsSize);
    slotBytes.insert(slotBytes.end(), textSlot, textSlot + KSDB_INDEX_DEFINITION_SIZE);
  }
  DecodeIndexDefinitions(bytes.get() + KSDB_INDEX_HEADER_SIZE);
  // These must follow DecodeIndexDefinitions, which resets FDefinitionsChecked and empties
  // FSlotBytes.
  FDefinitionsChecked = checked;
  FCheckedFieldsGeneration = fields;
  FCheckedIndexCount = FHeader.IndexCount;
  FSlotBytes = std::move(slotBytes);
}

// Opens a file that ends too early and keeps the definitions that are whole. The buffer starts as
// zeros and takes whatever bytes exist. Of the stored header only the index count is used; roots
// and page marks start anew, so the old pages are not reachable and the indexes need building
// again. Unlike OpenFile, it does not raise an error for a short header or definition area.
void TKSDBIndexFile::OpenCutShort() {
  TKSDBBufferedFile::OpenFile();
  FHeader = TKSDBIndexHeader{};
  FHeader.VersionNum = KSDB_TABLE_VERSION;
  FHeader.FileSignature = KSDBEngineSignatureBytes();
  FHeader.NextEndingPage = 1;
  ClearIndexDefinitions();
  UseAllSlots();
  std::vector<uint8_t> bytes(static_cast<size_t>(GetHeaderSize()), 0);
  const int64_t held = std::clamp<int64_t>(GetSize(), 0, GetHeaderSize());
  if (held > 0) ReadAt(0, bytes.data(), static_cast<int32_t>(held), true);
  int32_t count = 0;
  if (held >= KSDB_INDEX_HEADER_SIZE) {
    DecryptBuffer(bytes.data(), KSDB_INDEX_HEADER_SIZE);
    TKSDBIndexHeader header;
    header.Decode(bytes.data());
    count = std::min<int32_t>(header.IndexCount, KSDB_MAX_SECONDARY_INDEXES);
  }
  // Each slot is deciphered only from the bytes before it and its own.
  uint8_t* definitions = bytes.data() + KSDB_INDEX_HEADER_SIZE;
  DecryptBuffer(definitions, KSDB_INDEX_DEFINITIONS_SIZE);
  // A slot is whole when its last byte lies within the bytes held, hence slot + 1.
  auto whole = [&](int32_t slot) {
    return KSDB_INDEX_HEADER_SIZE + static_cast<int64_t>(slot + 1) * KSDB_INDEX_DEFINITION_SIZE <= held;
  };
  auto take = [&](int32_t slot) { FIndexDefinitions[slot].Decode(definitions + slot * KSDB_INDEX_DEFINITION_SIZE); };
  // Every table has a primary index, so a lost one is replaced by the automatic one.
  if (whole(0)) take(0);
  else FIndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  // Stops at the first secondary slot that is cut, keeping the slots without gaps. If the header
  // says 5 but the bytes end inside slot 3, slots 1 and 2 are taken and the count becomes 2.
  int32_t kept = 0;
  while (kept < count && whole(kept + 1)) take(++kept);
  FHeader.IndexCount = static_cast<uint8_t>(kept);
  if (whole(KSDB_TEXT_INDEX_POS)) take(KSDB_TEXT_INDEX_POS);
  else FIndexDefinitions[KSDB_TEXT_INDEX_POS] = TKSDBIndexDefinition::FullText();
  // Both parts are marked dirty so that the next writes put a full header and definition area on
  // disk.
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
  InitializeBuffers();
}

void TKSDBIndexFile::CloseFile() {
  ClearIndexDefinitions();
  TKSDBBufferedFile::CloseFile();
}

void TKSDBIndexFile::CreateFile() {
  TKSDBBufferedFile::CreateFile();
  FHeader = TKSDBIndexHeader{};
  FHeader.VersionNum = KSDB_TABLE_VERSION;
  FHeader.FileSignature = KSDBEngineSignatureBytes();
  FHeader.NextEndingPage = 1;
  FHeader.IsDirty = true;
  ClearIndexDefinitions();
}

// Definitions -----------------------------------------------------------------

TKSDBIndexDefinition& TKSDBIndexFile::GetIndexDefinition(int32_t indexPos) {
  CheckIndexPos(indexPos);
  UseSlot(indexPos);
  return FIndexDefinitions[indexPos];
}

// Replaces a slot's whole definition. The root page goes to 0 because keys built under the old
// definition do not fit the new one. Use UpdateIndexDefinition when the existing tree must stay.
void TKSDBIndexFile::SetIndexDefinition(int32_t indexPos, const TKSDBIndexDefinition& buffer) {
  CheckIndexPos(indexPos);
  UseSlot(indexPos);
  TKSDBIndexDefinition& d = FIndexDefinitions[indexPos];
  d.IndexName = buffer.IndexName.substr(0, TKSDBIndexDefinition::kIndexNameLength);
  d.KeySize = buffer.KeySize;
  d.KeyDescending = buffer.KeyDescending;
  d.KeyCaseInsensitive = buffer.KeyCaseInsensitive;
  d.KeyUnique = buffer.KeyUnique;
  d.KeyCompressionType = buffer.KeyCompressionType;
  d.NoKeyStatistics = buffer.NoKeyStatistics;
  d.KeyFieldCount = buffer.KeyFieldCount;
  d.KeyFields = buffer.KeyFields;
  d.KeyDescendingFields = buffer.KeyDescendingFields;
  d.IndexChanged = false;
  FHeader.RootPages[indexPos] = 0;
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

// Changes only the name and the key field arrays and keeps the root page, so the stored keys stay
// in use. The caller must therefore not use it to alter what the keys contain or how they are
// ordered.
void TKSDBIndexFile::UpdateIndexDefinition(int32_t indexPos, const TKSDBIndexDefinition& buffer) {
  CheckIndexPos(indexPos);
  UseSlot(indexPos);
  TKSDBIndexDefinition& d = FIndexDefinitions[indexPos];
  d.IndexName = buffer.IndexName.substr(0, TKSDBIndexDefinition::kIndexNameLength);
  d.KeyFields = buffer.KeyFields;
  d.KeyDescendingFields = buffer.KeyDescendingFields;
  FIndexesAreDirty = true;
}

// Looks for a key field of BLOB type, which cannot be indexed, and gives its name for the error
// message. The list ends at the count or at the first 0, whichever comes first: with count 3 and
// fields 2, 0, 5 only field 2 is looked at. Numbers without a field are passed over.
bool TKSDBIndexFile::FindBlobKeyField(const TKSDBIndexDefinition& definition, std::string& fieldName) const {
  if (FDataFile == nullptr) return false;
  int count = std::min<int>(definition.KeyFieldCount, KSDB_MAX_KEY_FIELDS);
  for (int i = 0; i < count && definition.KeyFields[i] != 0; ++i) {
    const TKSDBFieldDefinition* f = FDataFile->GetFieldDefinitionByNumber(definition.KeyFields[i]);
    if (f != nullptr && f->DataType == KSDB_TYPE_BLOB) {
      fieldName = f->FieldName;
      return true;
    }
  }
  return false;
}

// Only an empty slot or the automatic primary index may be replaced; one that was defined must be
// deleted first. All checks come before the first change, so a refused definition leaves the
// file's state as it was.
void TKSDBIndexFile::AddPrimaryIndex(const TKSDBIndexDefinition& n) {
  const TKSDBIndexDefinition& current = FIndexDefinitions[0];
  if (current.KeySize != 0 && !current.IsAutoPrimary()) RaiseIndexError(KSDB_PRIMARYKEYREDEFINE, "Primary");
  if (n.KeyFieldCount > KSDB_MAX_KEY_FIELDS) RaiseIndexError(KSDB_INDEXLIMIT, "Primary");
  std::string blobField;
  if (FindBlobKeyField(n, blobField)) RaiseIndexError(KSDB_SEARCHCOLREQD, "Primary", blobField);
  UseSlot(0);
  TKSDBIndexDefinition& d = FIndexDefinitions[0];
  // The primary index is nameless and always unique, whatever the caller passed in.
  d.IndexName.clear();
  d.KeySize = n.KeySize;
  d.KeyDescending = n.KeyDescending;
  d.KeyCaseInsensitive = n.KeyCaseInsensitive;
  d.KeyUnique = true;
  d.KeyCompressionType = n.KeyCompressionType;
  d.NoKeyStatistics = n.NoKeyStatistics;
  d.KeyFieldCount = n.KeyFieldCount;
  d.KeyFields = n.KeyFields;
  d.KeyDescendingFields = n.KeyDescendingFields;
  FHeader.RootPages[0] = 0;
  FHeader.DataRootPages[0] = 0;
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

// Adds the definition in the next slot and leaves its roots at 0, so the index has no tree yet.
// The checks all run before the count is raised, so a refusal changes nothing. The empty-name test
// must precede the look at the first character.
void TKSDBIndexFile::AddSecondaryIndex(const TKSDBIndexDefinition& n) {
  if (FHeader.IndexCount >= KSDB_MAX_SECONDARY_INDEXES) RaiseIndexError(KSDB_INDEXLIMIT, n.IndexName);
  if (n.KeyFieldCount > KSDB_MAX_KEY_FIELDS) RaiseIndexError(KSDB_INDEXLIMIT, n.IndexName);
  if (n.IndexName.empty()) RaiseIndexError(KSDB_INDEXNAMEREQUIRED, n.IndexName);
  if (!KSDBIsIdentStartChar(n.IndexName[0])) RaiseIndexError(KSDB_INVALIDINDEXNAME, n.IndexName);
  const std::string name = ks::Trim(n.IndexName);
  for (int i = 1; i <= FHeader.IndexCount; ++i) {
    if (ks::SameText(ks::Trim(FIndexDefinitions[i].IndexName), name)) RaiseIndexError(KSDB_INDEXEXISTS, n.IndexName);
  }
  std::string blobField;
  if (FindBlobKeyField(n, blobField)) RaiseIndexError(KSDB_SEARCHCOLREQD, n.IndexName, blobField);
  // Secondary slots start at 1, so the raised count is also the new slot's number: with 3 indexes
  // the new one goes to slot 4.
  int pos = ++FHeader.IndexCount;
  UseSlot(pos);
  TKSDBIndexDefinition& d = FIndexDefinitions[pos];
  d = TKSDBIndexDefinition{};
  d.IndexName = n.IndexName.substr(0, TKSDBIndexDefinition::kIndexNameLength);
  d.KeySize = n.KeySize;
  d.KeyDescending = n.KeyDescending;
  d.KeyCaseInsensitive = n.KeyCaseInsensitive;
  d.KeyUnique = n.KeyUnique;
  d.KeyCompressionType = n.KeyCompressionType;
  d.NoKeyStatistics = n.NoKeyStatistics;
  d.KeyFieldCount = n.KeyFieldCount;
  d.KeyFields = n.KeyFields;
  d.KeyDescendingFields = n.KeyDescendingFields;
  FHeader.RootPages[pos] = 0;
  FHeader.DataRootPages[pos] = 0;
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

// With adjustIndexDefinitions a secondary index is removed and those above it move down, so
// positions a caller holds for them are stale afterwards. Without it only the root is dropped and
// the definition keeps its slot. Slot 0 is never left empty: a defined primary index turns into
// the automatic one. The pages of the old tree are not released here.
void TKSDBIndexFile::DeleteIndex(int32_t indexPos, bool adjustIndexDefinitions) {
  CheckIndexPos(indexPos);
  UseAllSlots();
  const bool secondary = indexPos >= 1 && indexPos <= KSDB_MAX_SECONDARY_INDEXES;
  if (adjustIndexDefinitions && secondary) {
    // Roots move together with their definitions, or an index would read another's tree. Deleting
    // slot 2 of 4 moves 3 to 2 and 4 to 3, and the count becomes 3.
    for (int i = indexPos; i < KSDB_MAX_SECONDARY_INDEXES; ++i) {
      FIndexDefinitions[i] = FIndexDefinitions[i + 1];
      FHeader.RootPages[i] = FHeader.RootPages[i + 1];
      FHeader.DataRootPages[i] = FHeader.DataRootPages[i + 1];
    }
    FIndexDefinitions[KSDB_MAX_SECONDARY_INDEXES] = TKSDBIndexDefinition{};
    FHeader.RootPages[KSDB_MAX_SECONDARY_INDEXES] = 0;
    FHeader.DataRootPages[KSDB_MAX_SECONDARY_INDEXES] = 0;
    if (FHeader.IndexCount > 0) --FHeader.IndexCount;
  } else if (secondary) {
    FHeader.RootPages[indexPos] = 0;
  } else if (indexPos == 0 && !FIndexDefinitions[0].IsAutoPrimary()) {
    FHeader.RootPages[0] = 0;
    FIndexDefinitions[0] = TKSDBIndexDefinition::AutoPrimary();
  }
  FHeader.IsDirty = true;
  FIndexesAreDirty = true;
}

bool TKSDBIndexFile::IndexExists(const std::string& newName) const {
  // The primary index has no name: an empty name names no index.
  if (ks::Trim(newName).empty()) return false;
  // Covers the primary and the secondary slots in use; the full-text slot is not searched.
  for (int i = 0; i <= FHeader.IndexCount && i <= KSDB_MAX_SECONDARY_INDEXES; ++i) {
    if (ks::SameText(FIndexDefinitions[i].IndexName, newName)) return true;
  }
  return false;
}

// Reads the definitions again, dropping changes not yet written. How many slots are decoded
// depends on FHeader.IndexCount, so the header must be current: read it first.
void TKSDBIndexFile::ReadIndexDefinitions() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  std::unique_ptr<uint8_t[]> block(new uint8_t[KSDB_INDEX_DEFINITIONS_SIZE]);
  {
    // The lock covers the read alone; decoding works on the private copy.
    TKSDBFileLockGuard guard(*this);
    ReadAt(KSDB_INDEX_HEADER_SIZE, block.get(), KSDB_INDEX_DEFINITIONS_SIZE, false);
  }
  DecodeIndexDefinitions(block.get());
}

void TKSDBIndexFile::DecodeIndexDefinitions(uint8_t* Block) {
  DecryptBuffer(Block, KSDB_INDEX_DEFINITIONS_SIZE);
  // A decoded slot takes every part of its definition from the block; only
  // the others are cleared.
  const int last = std::min<int>(FHeader.IndexCount, KSDB_MAX_SECONDARY_INDEXES);
  for (int i = last + 1; i < KSDB_TEXT_INDEX_POS; ++i) {
    // Only slots marked in FSlotsInUse can hold old data, so the rest need no clearing.
    if ((FSlotsInUse & (1u << i)) != 0) FIndexDefinitions[i].Clear();
  }
  for (int i = 0; i <= last; ++i) FIndexDefinitions[i].Decode(Block + i * KSDB_INDEX_DEFINITION_SIZE);
  FIndexDefinitions[KSDB_TEXT_INDEX_POS].Decode(Block + KSDB_TEXT_INDEX_POS * KSDB_INDEX_DEFINITION_SIZE);
  // Sets one bit per decoded slot: with last = 2, (2 << 2) - 1 is 7, which marks slots 0, 1 and 2;
  // the full-text slot's bit is then added.
  FSlotsInUse = ((2u << last) - 1u) | (1u << KSDB_TEXT_INDEX_POS);
  FDefinitionsChecked = false;
  FSlotBytes.clear();
  FIndexesAreDirty = false;
}

// Writes the whole area in one piece and returns false if there was nothing to do. The index count
// lives in the header, so after adding or deleting an index WriteHeader is needed too, or a reader
// would decode the wrong number of slots.
bool TKSDBIndexFile::WriteIndexDefinitions(bool force) {
  if (IsRemote()) RaiseRemoteNotAvailable();
  if (!force && !FIndexesAreDirty) return false;
  // Unused slots stay zero, which also overwrites definitions left on disk by deleted indexes.
  std::vector<uint8_t> block(KSDB_INDEX_DEFINITIONS_SIZE, 0);
  const int last = std::min<int>(FHeader.IndexCount, KSDB_MAX_SECONDARY_INDEXES);
  for (int i = 0; i <= last; ++i) FIndexDefinitions[i].Encode(block.data() + i * KSDB_INDEX_DEFINITION_SIZE);
  FIndexDefinitions[KSDB_TEXT_INDEX_POS].Encode(block.data() + KSDB_TEXT_INDEX_POS * KSDB_INDEX_DEFINITION_SIZE);
  EncryptBuffer(block.data(), KSDB_INDEX_DEFINITIONS_SIZE);
  {
    TKSDBFileLockGuard guard(*this);
    Seek(KSDB_INDEX_HEADER_SIZE, KSDB_SEEK_FROM_START);
    Write(block.data(), KSDB_INDEX_DEFINITIONS_SIZE);
  }
  if (FTableManager && FTableManager->GetForceBufferFlush()) Flush();
  FIndexesAreDirty = false;
  return true;
}

// Empties the slots marked in use and forgets that they were checked. Code that fills a slot calls
// UseSlot or UseAllSlots first, because an unmarked slot would be passed over here and keep its
// old content.
void TKSDBIndexFile::ClearIndexDefinitions() {
  for (int i = 0; i < KSDB_INDEX_SLOTS; ++i) {
    if ((FSlotsInUse & (1u << i)) != 0) FIndexDefinitions[i].Clear();
  }
  FSlotsInUse = 0;
  FDefinitionsChecked = false;
  FSlotBytes.clear();
}

// Fills header and definitions from a server's reply instead of a file, so it is refused for a
// local table. The items must be taken in the order sent: header, slots 0 to IndexCount, then full
// text. With two secondary indexes, four slots follow the header.
void TKSDBIndexFile::UnpackStaticTableInfo() {
  if (!IsRemote()) RaiseRemoteNotAvailable();
  uint8_t bytes[KSDB_INDEX_HEADER_SIZE];
  FTableManager->UnpackReplyItem(bytes, KSDB_INDEX_HEADER_SIZE);
  FHeader.Decode(bytes);
  // Checked before any slot is read by it, as a file's header is.
  if (FHeader.IndexCount > KSDB_MAX_SECONDARY_INDEXES) HeaderCorrupt();
  ClearIndexDefinitions();
  UseAllSlots();
  // The server sends its definitions plain: only the slots in use, then
  // the full-text slot.
  uint8_t slot[KSDB_INDEX_DEFINITION_SIZE];
  for (int i = 0; i <= FHeader.IndexCount; ++i) {
    FTableManager->UnpackReplyItem(slot, KSDB_INDEX_DEFINITION_SIZE);
    FIndexDefinitions[i].Decode(slot);
  }
  FTableManager->UnpackReplyItem(slot, KSDB_INDEX_DEFINITION_SIZE);
  FIndexDefinitions[KSDB_TEXT_INDEX_POS].Decode(slot);
  FIndexesAreDirty = false;
  CheckHeader();
}

}  // namespace ksdb
