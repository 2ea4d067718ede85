/*
 * Stores BLOB values as chains of blocks and gives a cursor in-memory buffers to work on them. The
 * chain functions read, rewrite and free blocks through the cache; the cursor class opens a buffer
 * on a record's field, changes it in memory, and writes it back on request. The field's reference
 * links the two: a block number from 0 up while closed, a negated buffer handle while open. New
 * signatures must be given out before the buffers are written, because writing stores the
 * signature and clears the dirty flag that selects them.
 */
#include "engine/storage/ksdben/blobops.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobfile.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdbcn/errors.h"

namespace ksdb {

namespace {

// Holds one block of the cache and hands it back, unless the cache dropped
// it (then it must not be put back).
class TBlockRef {
 public:
  explicit TBlockRef(TKSDBBlobFile& file) : FFile(file) {}
  ~TBlockRef() { Release(); }
  TBlockRef(const TBlockRef&) = delete;
  TBlockRef& operator=(const TBlockRef&) = delete;

  // False when another process changed the table and the cache was dropped.
  bool Get(TKSDBCursor* cursor, int32_t number, int32_t blocksToRead) {
    // The block held so far goes back first, so after a failed fetch this reference holds nothing.
    Release();
    // Must be set before GetBuffer, because a miss there uses it to bound the read-ahead.
    FFile.SetBlocksToRead(std::max(blocksToRead, 1));
    TKSDBBuffer* buffer = nullptr;
    if (!FFile.GetBuffer(cursor, 0, number, true, KSDB_DIRECTION_FORWARD, buffer)) return false;
    FBlock = static_cast<TKSDBBlock*>(buffer);
    return true;
  }
  void Release() {
    if (FBlock != nullptr) FFile.PutBuffer(FBlock);
    FBlock = nullptr;
  }
  void Forget() { FBlock = nullptr; }
  // Takes Other's block; this one's is handed back first.
  void Take(TBlockRef& other) {
    Release();
    FBlock = other.FBlock;
    // Cleared so that the other reference's destructor does not hand back the block now held here.
    other.FBlock = nullptr;
  }
  TKSDBBlock* operator->() const { return FBlock; }
  int32_t Number() const { return FBlock->Number(); }

 private:
  TKSDBBlobFile& FFile;
  TKSDBBlock* FBlock = nullptr;
};

int32_t DataSize(const TKSDBBlobFile& file) { return KSDBBlobBlockDataSize(file.IOBlockSize()); }

// Block numbers start at 1, so 0, the mark for no block, and negative buffer handles are both
// refused. Numbers taken from records or block links go through this test before the cache is
// asked for them.
bool InFile(const TKSDBBlobFile& file, int32_t number) { return number >= 1 && number <= file.IOBlocksUsed(); }

// A read-ahead count, so it gives 1 rather than 0 for nothing left, and a huge length is capped
// instead of overflowing the cast. With 46 data bytes, 100 bytes give 3.
int32_t BlocksFor(int64_t bytes, int32_t dataSize) {
  if (bytes <= 0 || dataSize <= 0) return 1;
  return static_cast<int32_t>(std::min<int64_t>((bytes + dataSize - 1) / dataSize, INT32_MAX));
}

[[noreturn]] void Corrupt(const TKSDBBlobFile& file) {
  KSDBRaiseError(KSDB_MEMOCORRUPT, {.DatabaseName = file.ProperDatabaseName(), .TableName = file.TableName()});
}

[[noreturn]] void EndOfBlob(const TKSDBBlobFile& file) {
  KSDBRaiseError(KSDB_ENDOFBLOB, {.DatabaseName = file.ProperDatabaseName(), .TableName = file.TableName()});
}

// A block for a value: the head of the free chain, or a new one at the end.
void AllocateBlock(TKSDBBlobFile& file, TKSDBCursor* cursor, TBlockRef& block) {
  const int32_t number = file.GetNextFreeBlockNumber();
  // GetNextFreeBlockNumber falls back to the end of the file when the free chain is empty. With 4
  // blocks in use it then returns 5, which equals 4 + 1 and means a new block.
  const bool fromFreeChain = number != file.IOBlocksUsed() + 1;
  if (fromFreeChain && !InFile(file, number)) Corrupt(file);
  if (!block.Get(cursor, number, 1)) Corrupt(file);  // under the write lock nothing may change
  int32_t next = 0;
  if (fromFreeChain) {
    // A flush cut short between the blocks of one value can leave the head
    // of the free chain rewritten, linked to a block that never reached the
    // file; the chain ends there (the blocks behind it are lost to reuse,
    // nothing else), rather than every later value failing.
    next = block->NextNumber();
    if (next != 0 && !InFile(file, next)) next = 0;
  }
  // Takes the block off the free chain. For a new block next is still 0, so the empty chain stays
  // empty.
  file.SetNextFreeBlockNumber(next);
  // A reused block still carries the links and contents of its former use. The next link matters
  // most: KSDBWriteBlobChain follows any link it finds, so one left in place would pull the rest
  // of the free chain into the new value.
  block->SetPrevNumber(0);
  block->SetNextNumber(0);
  block->SetSignature(0);
  block->SetTotalLength(0);
  block->TruncateBlockData(0);
}

}  // namespace

// --- Chains -------------------------------------------------------------------

bool KSDBReadBlobChain(TKSDBBlobFile& file, TKSDBCursor* cursor, TKSDBBlobBuffer& buffer,
                       const std::function<bool()>& recheckTable) {
  // False means the reference may be out of date or the cache was dropped, so the caller can read
  // the record again and retry, as OpenBlob does. Damage found while following the chain raises
  // instead.
  buffer.SetIsDirty(false);
  // Block number 0 is a field without a chain, which reads as an empty value.
  if (buffer.BlockNumber() == 0) {
    buffer.SetSize(0);
    buffer.SetIsDirty(false);
    return true;
  }
  const int32_t dataSize = DataSize(file);
  if (!InFile(file, buffer.BlockNumber()) || dataSize <= 0) return false;
  TBlockRef block(file);
  if (!block.Get(cursor, buffer.BlockNumber(), 1)) return false;
  // The record's field and the chain's first block carry the same signature. When they differ, the
  // chain was rewritten after the record was read, or the other way round, and its bytes must not
  // be returned for this record.
  if (block->Signature() != buffer.Signature()) {
    if (recheckTable && recheckTable()) block.Forget();  // the cache was refreshed
    return false;
  }
  // A value never holds more bytes than the file's blocks do.  The header's
  // count may be damaged too, so the buffer grows with the blocks read
  // rather than with the length the first block claims.
  const int64_t total = block->TotalLength();
  // Computed in 64 bits. A file of 10 blocks with 46 data bytes each accepts at most 460.
  if (total < 0 || total > static_cast<int64_t>(file.IOBlocksUsed()) * dataSize) Corrupt(file);
  buffer.SetSize(0);
  int32_t read = 0;
  std::unordered_set<int32_t> held{block.Number()};
  // With 46 data bytes per block, a total of 100 asks for 46, 46 and 8 bytes, and read goes 46,
  // 92, 100. The next block is fetched only while bytes are still missing.
  while (read < total) {
    const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(dataSize, total - read));
    // Grown before Buffer() is called on the next line, since growing may move the memory.
    buffer.SetSize(read + wanted);
    const int32_t got = block->GetBlockData(0, wanted, buffer.Buffer() + read);
    read += got;
    // A block holding fewer bytes than expected ends the loop; the test after it then raises,
    // because a value must not come back shortened.
    if (got < wanted || read >= total) break;
    const int32_t next = block->NextNumber();
    if (next == 0) break;
    if (!InFile(file, next)) Corrupt(file);
    if (!held.insert(next).second) Corrupt(file);  // the chain returns to a block it passed
    TBlockRef following(file);
    if (!following.Get(cursor, next, BlocksFor(total - read, dataSize))) {
      following.Forget();
      // The failed fetch means the cache was dropped, and the block held here with it, so the
      // destructor must not hand it back.
      block.Forget();
      buffer.SetIsDirty(false);
      return false;
    }
    block.Take(following);
  }
  buffer.SetIsDirty(false);
  if (read < total) EndOfBlob(file);
  block.Release();
  buffer.DecompressBuffer();
  // Filling and decompressing the buffer is no edit. WriteAllBlobs picks the buffers to write by
  // this flag, so leaving it set would write back a value that was merely read.
  buffer.SetIsDirty(false);
  return true;
}

// Overwrites the chain the buffer already has, or starts a new one when its block number is 0. A
// chain is lengthened as needed but not cut: a value shrinking from 3 blocks to 1 leaves the other
// two linked behind it for later growth, and TotalLength tells readers where to stop.
void KSDBWriteBlobChain(TKSDBBlobFile& file, TKSDBCursor* cursor, TKSDBBlobBuffer& buffer) {
  // The stored form goes into a copy: a buffer that stays open after the
  // post keeps its plain contents.
  TKSDBBlobBuffer stored(buffer.Cursor());
  stored.SetFieldDefinition(buffer.FieldDefinition());
  stored.SetSize(buffer.Size());
  if (buffer.Size() > 0) std::memcpy(stored.Buffer(), buffer.Buffer(), static_cast<size_t>(buffer.Size()));
  stored.CompressBuffer();
  const int32_t size = stored.Size();
  const int32_t dataSize = DataSize(file);
  if (dataSize <= 0) Corrupt(file);

  TBlockRef block(file);
  int64_t oldLength = 0;
  if (buffer.BlockNumber() != 0) {
    if (!InFile(file, buffer.BlockNumber()) || !block.Get(cursor, buffer.BlockNumber(), 1)) Corrupt(file);
    // Remembered before it is overwritten, because it tells how much of the old chain is worth
    // reading ahead.
    oldLength = block->TotalLength();
  } else {
    AllocateBlock(file, cursor, block);
    // The record has no reference to the new chain yet; UpdateBlobBlocks or SettleRecordBlobs
    // later copies this number into its field.
    buffer.SetBlockNumber(block.Number());
  }
  // Signature and total length belong to the first block; the blocks after it get 0 for both.
  block->SetSignature(buffer.Signature());
  block->SetTotalLength(size);

  int32_t written = 0;
  std::unordered_set<int32_t> held{block.Number()};
  // The body runs at least once, so a stored size of 0 still sets the first block's Length to 0
  // and then leaves.
  for (;;) {
    const int32_t part = std::min(dataSize, size - written);
    const int32_t put = block->PutBlockData(0, part, stored.Buffer() + written);
    written += put;
    if (put < part || written >= size) break;
    TBlockRef following(file);
    const int32_t next = block->NextNumber();
    if (next != 0) {
      // A link back to a block of this same value would make the loop overwrite data it has just
      // written.
      if (!InFile(file, next) || !held.insert(next).second) Corrupt(file);
      // With an old length of 100 and 46 bytes written, 54 remain of the old value, so 2 blocks
      // are announced. Past the old value's end just one is.
      const int32_t ahead = oldLength > written ? BlocksFor(oldLength - written, dataSize) : 1;
      if (!following.Get(cursor, next, ahead)) Corrupt(file);
    } else {
      AllocateBlock(file, cursor, following);
      // The free chain can be damaged as well and offer a block this value already uses.
      if (!held.insert(following.Number()).second) Corrupt(file);
    }
    // Both directions are linked while both blocks are held; after Take the earlier one has gone
    // back to the cache.
    block->SetNextNumber(following.Number());
    following->SetPrevNumber(block.Number());
    following->SetSignature(0);
    following->SetTotalLength(0);
    block.Take(following);
  }
  if (written < size) EndOfBlob(file);
  buffer.SetIsDirty(false);
}

// Keeps the chain and sets only its total length to 0, so the next value in this field can reuse
// the blocks. The signature is still stored, as the record's field must match it. A buffer without
// a chain gets none.
void KSDBWriteEmptyBlob(TKSDBBlobFile& file, TKSDBCursor* cursor, TKSDBBlobBuffer& buffer) {
  if (buffer.BlockNumber() != 0) {
    TBlockRef block(file);
    if (!InFile(file, buffer.BlockNumber()) || !block.Get(cursor, buffer.BlockNumber(), 1)) Corrupt(file);
    block->SetTotalLength(0);
    block->SetSignature(buffer.Signature());
  }
  buffer.SetIsDirty(false);
}

// Walks to the last block, links it to the current head of the free chain, and makes the first
// block the new head. With head 7 and a chain 3, 4, 9, block 9 then points to 7 and AllocateBlock
// hands out 3 next. If a link leaves the file, returns to a passed block or cannot be fetched,
// nothing is freed.
void KSDBReleaseBlobChain(TKSDBBlobFile& file, int32_t first) {
  if (!InFile(file, first)) return;
  std::unordered_set<int32_t> seen{first};
  TBlockRef block(file);
  if (!block.Get(nullptr, first, 1)) return;
  for (int32_t next = block->NextNumber(); next != 0; next = block->NextNumber()) {
    if (!InFile(file, next) || !seen.insert(next).second) return;
    if (!block.Get(nullptr, next, 1)) return;
  }
  // Only the last block and the header change: a reader of the old value
  // never follows the last block's link.
  block->SetNextNumber(file.Header().NextFreeBlock);
  file.SetNextFreeBlockNumber(first);
}

// --- Record fields -------------------------------------------------------------

int32_t KSDBGetBlobReference(const TKSDBFieldDefinition& field, const uint8_t* record) {
  // A BLOB field takes 9 bytes of the record: byte 0 is the not-blank flag, bytes 1 to 4 the
  // reference and bytes 5 to 8 the signature.
  return KSDBGetInt32(record + field.Offset + 1);
}

void KSDBPutBlobReference(const TKSDBFieldDefinition& field, uint8_t* record, int32_t value, bool blank) {
  record[field.Offset] = blank ? 0 : 1;
  KSDBPutInt32(record + field.Offset + 1, value);
}

int32_t KSDBGetBlobSignature(const TKSDBFieldDefinition& field, const uint8_t* record) {
  return KSDBGetInt32(record + field.Offset + 5);
}

void KSDBPutBlobSignature(const TKSDBFieldDefinition& field, uint8_t* record, int32_t value) {
  KSDBPutInt32(record + field.Offset + 5, value);
}

bool KSDBBlobFieldBlank(const TKSDBFieldDefinition& field, const uint8_t* record) { return record[field.Offset] == 0; }

// --- The cursor's BLOBs --------------------------------------------------------

TKSDBCursorBlobs::TKSDBCursorBlobs(TKSDBBlobHost& host, TKSDBCursor* owner, TKSDBHandleObjects& buffers)
    : FHost(host), FOwner(owner), FBlobBuffers(buffers) {}

TKSDBCursorBlobs::~TKSDBCursorBlobs() = default;

void TKSDBCursorBlobs::Raise(uint16_t code) const {
  KSDBRaiseError(code, {.DatabaseName = FHost.DatabaseName(), .TableName = FHost.TableName()});
}

const TKSDBFieldDefinition& TKSDBCursorBlobs::Field(uint16_t fieldNum, bool usePhysicalFields) {
  const TKSDBFieldDefinition* field = FHost.FieldDefinition(fieldNum, usePhysicalFields);
  if (field == nullptr || field->DataType != KSDB_TYPE_BLOB) Raise(KSDB_INVALIDBLOBHANDLE);
  return *field;
}

// Null both for a block number and for a handle no longer registered; callers tell the two apart
// by the sign of the value.
TKSDBBlobBuffer* TKSDBCursorBlobs::BufferOfValue(int32_t value) const {
  if (value >= 0) return nullptr;
  return static_cast<TKSDBBlobBuffer*>(FBlobBuffers.FindObject(KSDBNegateHandle(value)));
}

TKSDBBlobBuffer* TKSDBCursorBlobs::FindBlobBuffer(int32_t handle) {
  auto* buffer = static_cast<TKSDBBlobBuffer*>(FBlobBuffers.FindObject(handle));
  if (buffer == nullptr) Raise(KSDB_INVALIDBLOBHANDLE);
  return buffer;
}

// This version raises at once, so neither callback runs.
void TKSDBBlobHost::RemoteBlobRequest(uint16_t, const std::function<void(TKSDBSessionManager&)>&,
                                      const std::function<void(TKSDBSessionManager&)>&) {
  KSDBRaiseRemoteNotAvailable(DatabaseName());
}

TKSDBSessionManager& TKSDBBlobHost::RemoteSession() { KSDBRaiseRemoteNotAvailable(DatabaseName()); }

int32_t TKSDBBlobHost::RemoteRecordSize() { KSDBRaiseRemoteNotAvailable(DatabaseName()); }

TKSDBBlobBuffer& TKSDBCursorBlobs::OpenBuffer(const TKSDBFieldDefinition& field, const uint8_t* record) {
  const int32_t value = KSDBGetBlobReference(field, record);
  if (value >= 0) Raise(KSDB_INVALIDBLOBHANDLE);
  const int32_t handle = KSDBNegateHandle(value);
  // INT32_MIN has no positive counterpart, so a damaged reference could remain non-positive after
  // the negation.
  if (handle <= 0) Raise(KSDB_INVALIDBLOBHANDLE);
  return *FindBlobBuffer(handle);
}

bool TKSDBCursorBlobs::ReadBuffer(TKSDBBlobBuffer& buffer) {
  return KSDBReadBlobChain(FHost.BlobFile(), FHost.CacheCursor(), buffer, [this] { return FHost.RecheckTable(); });
}

// Taken off the list before it is deleted, so no lookup can return a dead pointer. FWritten may
// still name the buffer, which is why UndoWrittenBlobs checks against the open ones.
void TKSDBCursorBlobs::Release(TKSDBBlobBuffer* buffer) {
  FBlobBuffers.RemoveObject(buffer);
  delete buffer;
}

bool TKSDBCursorBlobs::ReuseOpenBuffer(int32_t value, uint8_t mode, bool systemBlob, int32_t& newSize) {
  TKSDBBlobBuffer* open = BufferOfValue(value);
  if (open == nullptr) return false;
  // The use count is not raised here: the caller inherits the use the engine's own open counted.
  // In the other case each open adds one use, and each needs its own FreeBlob.
  if (mode == KSDB_BLOB_READWRITE && open->EngineAllocated() && !systemBlob) {
    open->SetEngineAllocated(false);  // the caller takes the engine's buffer over
  } else {
    open->IncUseCount();
  }
  newSize = open->Size();
  return true;
}

TKSDBBlobBuffer& TKSDBCursorBlobs::NewBuffer(const TKSDBFieldDefinition& field, const uint8_t* record, int32_t value,
                                             uint8_t mode, bool systemBlob) {
  auto created = std::make_unique<TKSDBBlobBuffer>(FOwner);
  // Registered while the unique_ptr still owns the buffer, so an exception here frees it. After
  // that it lives until Release deletes it.
  FBlobBuffers.AddObject(created.get());
  TKSDBBlobBuffer& buffer = *created.release();
  buffer.SetFieldDefinition(&field);
  buffer.SetBlockNumber(value);
  // WriteAllBlobs compares these numbers to make sure the changed buffers all belong to one
  // record.
  buffer.SetRecordNumber(KSDBGetInt32(record + 1));
  buffer.SetOpenMode(mode);
  buffer.SetEngineAllocated(systemBlob);
  buffer.SetSignature(KSDBGetBlobSignature(field, record));
  return buffer;
}

void TKSDBCursorBlobs::OpenBlob(uint16_t fieldNum, uint8_t* record, uint8_t mode, bool usePhysicalFields,
                                bool systemBlob, int32_t& newSize, bool noRemoteCall) {
  newSize = 0;
  if (FHost.IsRemote()) {
    OpenRemoteBlob(fieldNum, record, mode, usePhysicalFields, systemBlob, newSize, noRemoteCall);
    return;
  }
  const TKSDBFieldDefinition& field = Field(fieldNum, usePhysicalFields);
  FHost.BeginBlobOperation();
  // Its destructor ends the operation on every way out, whether an early return or an exception.
  struct TEnd {
    TKSDBBlobHost& Host;
    ~TEnd() { Host.EndBlobOperation(); }
  } end{FHost};

  const int32_t value = KSDBGetBlobReference(field, record);
  if (ReuseOpenBuffer(value, mode, systemBlob, newSize)) return;
  // A negative reference that matches no open buffer is a stale handle and must not be taken for a
  // block number.
  if (value < 0) Raise(KSDB_INVALIDBLOBOFFSET);

  TKSDBBlobBuffer& buffer = NewBuffer(field, record, value, mode, systemBlob);
  TKSDBBlobBuffer* registered = &buffer;
  try {
    if (!ReadBuffer(buffer)) {
      // The value was rewritten since the record buffer was read: take the
      // record's current reference, when the record is still this one.  The
      // record and its chain are read again as one state of the table, or
      // a commit in between would leave the record naming a chain this
      // process has not seen yet.
      FHost.HoldTable();
      std::vector<uint8_t> current;
      // The retry is given up if the record cannot be read, is too short to hold the field's 9
      // bytes, or has a different value at byte 5, which means the slot now holds another record.
      if (!FHost.ReadRecord(buffer.RecordNumber(), current) ||
          current.size() < static_cast<size_t>(field.Offset) + 9 ||
          KSDBGetInt32(current.data() + 5) != KSDBGetInt32(record + 5)) {
        Raise(KSDB_KEYORRECDELETED);
      }
      // A stored reference should be a block number; a negative one is treated as no chain.
      const int32_t block = std::max(KSDBGetBlobReference(field, current.data()), 0);
      const int32_t signature = KSDBGetBlobSignature(field, current.data());
      // The caller's record is corrected as well, so its field agrees with the chain about to be
      // read.
      KSDBPutBlobReference(field, record, block, KSDBBlobFieldBlank(field, current.data()));
      KSDBPutBlobSignature(field, record, signature);
      buffer.SetBlockNumber(block);
      buffer.SetSignature(signature);
      if (!ReadBuffer(buffer)) Raise(KSDB_MEMOCORRUPT);
    }
    buffer.IncUseCount();
    newSize = buffer.Size();
    if (FHost.IsTextIndexField(field)) buffer.SaveBuffer();
    // From here the field holds the handle, and the block number lives only in the buffer until
    // the field is closed or settled. The blank flag follows the size just read.
    KSDBPutBlobReference(field, record, KSDBNegateHandle(buffer.Handle()), buffer.Size() == 0);
  } catch (...) {
    // The caller gets no handle after a failure, so nobody else could free the registered buffer.
    Release(registered);
    throw;
  }
}

void TKSDBCursorBlobs::OpenRemoteBlob(uint16_t fieldNum, uint8_t* record, uint8_t mode, bool usePhysicalFields,
                                      bool systemBlob, int32_t& newSize, bool noRemoteCall) {
  const TKSDBFieldDefinition& field = Field(fieldNum, usePhysicalFields);
  const int32_t value = KSDBGetBlobReference(field, record);
  if (ReuseOpenBuffer(value, mode, systemBlob, newSize)) return;
  // With noRemoteCall the contents are taken from a reply already received, and a negative
  // reference is then the server's own handle, not a stale local one.
  if (value < 0 && !noRemoteCall) Raise(KSDB_INVALIDBLOBOFFSET);
  TKSDBBlobBuffer& buffer = NewBuffer(field, record, value, mode, systemBlob);
  TKSDBBlobBuffer* registered = &buffer;
  try {
    // The size and contents follow only for a field that held a value.
    auto readValue = [&](TKSDBSessionManager& s) {
      // Must be read before the local handle overwrites the field below. FreeBlob and
      // PackRemoteBlobs use this ID to name the value to the server.
      buffer.SetRemoteID(KSDBNegateHandle(KSDBGetBlobReference(field, record)));
      if (value != 0) ReadRemoteValue(s, buffer);
      buffer.SetIsDirty(false);
    };
    if (noRemoteCall) {
      readValue(FHost.RemoteSession());
    } else {
      const int32_t recordSize = static_cast<int32_t>(FHost.RemoteRecordSize());
      FHost.RemoteBlobRequest(
          REQUEST_OPENBLOB,
          [&](TKSDBSessionManager& s) {
            const uint8_t flags[3] = {mode, static_cast<uint8_t>(usePhysicalFields ? 1 : 0),
                                      static_cast<uint8_t>(systemBlob ? 1 : 0)};
            s.Pack(&fieldNum, 2);
            s.Pack(record, recordSize);
            for (const uint8_t& f : flags) s.Pack(&f, 1);
          },
          [&](TKSDBSessionManager& s) {
            // The server's record, whose field holds its negated handle.
            s.UnpackExact(record, recordSize);
            readValue(s);
          });
    }
    buffer.IncUseCount();
    newSize = buffer.Size();
    KSDBPutBlobReference(field, record, KSDBNegateHandle(buffer.Handle()), buffer.Size() == 0);
  } catch (...) {
    Release(registered);
    throw;
  }
}

void TKSDBCursorBlobs::ReadRemoteValue(TKSDBSessionManager& s, TKSDBBlobBuffer& buffer) {
  int32_t size = 0;
  s.UnpackExact(&size, 4);
  // The announced size is checked against the bytes left in the reply before the buffer is sized
  // by it, so a bad count cannot cause a huge allocation.
  if (size < 0 || size > s.RemainingReplySize()) s.RaiseBadReply();
  buffer.SetSize(size);
  if (size > 0 && s.Unpack(buffer.Buffer(), size) != size) s.RaiseBadReply();
}

void TKSDBCursorBlobs::PackRemoteBlobs(TKSDBSessionManager& s) {
  // The count goes ahead of the entries, so it takes a pass of its own, and both loops must select
  // the same buffers. Each entry is a 4-byte ID, a 1-byte flag, a 4-byte size and the contents:
  // one 10-byte value makes 4 + 9 + 10 = 23 bytes.
  uint32_t count = 0;
  for (TKSDBBlobBuffer* buffer : Buffers())
    if (buffer->IsDirty() && buffer->OpenMode() != KSDB_BLOB_PRIVATE) ++count;
  s.Pack(&count, 4);
  bool first = true;
  int32_t recordNumber = 0;
  for (TKSDBBlobBuffer* buffer : Buffers()) {
    if (!buffer->IsDirty() || buffer->OpenMode() == KSDB_BLOB_PRIVATE) continue;
    if (first) {
      recordNumber = buffer->RecordNumber();
      first = false;
    } else if (buffer->RecordNumber() != recordNumber) {
      // The request carries a single record, so changed values of two records cannot go together.
      Raise(KSDB_MEMOCORRUPT);
    }
    const uint32_t id = static_cast<uint32_t>(buffer->RemoteID());
    const uint8_t engine = buffer->EngineAllocated() ? 1 : 0;
    const int32_t size = buffer->Size();
    s.Pack(&id, 4);
    s.Pack(&engine, 1);
    s.Pack(&size, 4);
    if (size > 0) s.Pack(buffer->Buffer(), size);
  }
}

void TKSDBCursorBlobs::FreeBlob(uint16_t fieldNum, uint8_t* record, bool usePhysicalFields, bool systemBlob) {
  const TKSDBFieldDefinition& field = Field(fieldNum, usePhysicalFields);
  TKSDBBlobBuffer& buffer = OpenBuffer(field, record);
  buffer.DecUseCount();
  // Other opens still use the buffer, so the field keeps its handle.
  if (buffer.UseCount() > 0) return;
  if (FHost.IsRemote()) {
    const bool blank = KSDBBlobFieldBlank(field, record);
    // The server knows the value by its own handle, so the record is sent with that one in place
    // of the local one.
    KSDBPutBlobReference(field, record, KSDBNegateHandle(buffer.RemoteID()), blank);
    const int32_t recordSize = static_cast<int32_t>(FHost.RemoteRecordSize());
    FHost.RemoteBlobRequest(
        REQUEST_FREEBLOB,
        [&](TKSDBSessionManager& s) {
          const uint8_t flags[2] = {static_cast<uint8_t>(usePhysicalFields ? 1 : 0),
                                    static_cast<uint8_t>(systemBlob ? 1 : 0)};
          s.Pack(&fieldNum, 2);
          s.Pack(record, recordSize);
          for (const uint8_t& f : flags) s.Pack(&f, 1);
        },
        nullptr);
  }
  // Turns the field back from a handle into a block number while the buffer still exists. Changes
  // that WriteAllBlobs has not written are dropped with the buffer.
  KSDBPutBlobReference(field, record, buffer.BlockNumber(), KSDBBlobFieldBlank(field, record));
  Release(&buffer);
}

void TKSDBCursorBlobs::GetBlob(uint16_t fieldNum, const uint8_t* record, int32_t offset, void* out,
                               int32_t readBytes, int32_t& actualBytes, bool usePhysicalFields) {
  actualBytes = 0;
  TKSDBBlobBuffer& buffer = OpenBuffer(Field(fieldNum, usePhysicalFields), record);
  if (offset < 0 || readBytes < 0) Raise(KSDB_INVALIDBLOBOFFSET);
  const int64_t size = buffer.Size();
  // With 100 bytes stored, reading 20 at offset 90 returns 10, and reading at offset 100 returns 0
  // without an error. The sum is taken in 64 bits, so a large offset cannot wrap.
  if (offset + static_cast<int64_t>(readBytes) <= size) actualBytes = readBytes;
  else if (offset < size) actualBytes = static_cast<int32_t>(size - offset);
  if (actualBytes > 0) std::memcpy(out, buffer.Buffer() + offset, static_cast<size_t>(actualBytes));
}

void TKSDBCursorBlobs::PutBlob(uint16_t fieldNum, uint8_t* record, int32_t offset, const void* in,
                               int32_t writeBytes, bool usePhysicalFields) {
  const TKSDBFieldDefinition& field = Field(fieldNum, usePhysicalFields);
  TKSDBBlobBuffer& buffer = OpenBuffer(field, record);
  // A write to a buffer opened in another mode is ignored without an error.
  if (buffer.OpenMode() != KSDB_BLOB_READWRITE) return;
  if (offset < 0 || writeBytes < 0 || static_cast<int64_t>(offset) + writeBytes > INT32_MAX) {
    Raise(KSDB_INVALIDBLOBOFFSET);
  }
  buffer.SetIsDirty(true);
  // The sum cannot overflow after the check above. Writing 5 bytes at offset 20 into a 10-byte
  // value makes it 25 bytes long; a write inside the value leaves its size alone.
  if (offset + writeBytes > buffer.Size()) buffer.SetSize(offset + writeBytes);
  if (writeBytes > 0) std::memcpy(buffer.Buffer() + offset, in, static_cast<size_t>(writeBytes));
  KSDBPutBlobReference(field, record, KSDBNegateHandle(buffer.Handle()), buffer.Size() == 0);
}

void TKSDBCursorBlobs::TruncateBlob(uint16_t fieldNum, uint8_t* record, int32_t newBytes, bool usePhysicalFields) {
  const TKSDBFieldDefinition& field = Field(fieldNum, usePhysicalFields);
  TKSDBBlobBuffer& buffer = OpenBuffer(field, record);
  if (buffer.OpenMode() != KSDB_BLOB_READWRITE) return;
  buffer.SetIsDirty(true);
  // A negative length counts as 0. Only the buffer changes here; the chain keeps the old value
  // until WriteAllBlobs runs.
  buffer.SetSize(std::max(newBytes, 0));
  KSDBPutBlobReference(field, record, KSDBNegateHandle(buffer.Handle()), buffer.Size() == 0);
}

void TKSDBCursorBlobs::GetBlobSize(uint16_t fieldNum, const uint8_t* record, int32_t& size, bool usePhysicalFields) {
  size = OpenBuffer(Field(fieldNum, usePhysicalFields), record).Size();
}

// A block number or stale handle gives false here, where OpenBuffer would raise.
bool TKSDBCursorBlobs::ValidBlobHandle(uint16_t fieldNum, const uint8_t* record, bool usePhysicalFields) {
  return BufferOfValue(KSDBGetBlobReference(Field(fieldNum, usePhysicalFields), record)) != nullptr;
}

void TKSDBCursorBlobs::CancelAllBlobs(uint8_t* record) {
  for (const TKSDBFieldDefinition* field : FHost.BlobFields(false)) {
    if (KSDBBlobFieldBlank(*field, record)) continue;
    TKSDBBlobBuffer* buffer = BufferOfValue(KSDBGetBlobReference(*field, record));
    // Changed buffers that the caller opened stay open; unchanged ones and the engine's own are
    // closed.
    if (buffer != nullptr && (!buffer->IsDirty() || buffer->EngineAllocated())) {
      FreeBlob(field->FieldNum, record, false, true);
    }
  }
}

void TKSDBCursorBlobs::FreeAllBlobs(bool forceFree, bool noRemoteCall) {
  if (FHost.IsRemote() && !noRemoteCall) {
    const uint8_t force = forceFree ? 1 : 0;
    FHost.RemoteBlobRequest(REQUEST_FREEALLBLOBS, [&](TKSDBSessionManager& s) { s.Pack(&force, 1); }, nullptr);
  }
  // Holds plain pointers to buffers that may be deleted just below, so it is emptied first.
  FWritten.clear();
  for (TKSDBBlobBuffer* buffer : Buffers()) {
    if (forceFree || buffer->EngineAllocated()) Release(buffer);
  }
}

// Makes a failed or undone write repeatable: each buffer gets back the block number it had before
// and is marked dirty, so the next WriteAllBlobs writes it again.
void TKSDBCursorBlobs::UndoWrittenBlobs() {
  const std::vector<TKSDBBlobBuffer*> open = Buffers();
  for (const auto& [buffer, block] : FWritten) {
    // The buffer may have been closed since. The pointer is compared with the open ones before it
    // is used.
    if (std::find(open.begin(), open.end(), buffer) == open.end()) continue;
    buffer->SetBlockNumber(block);
    buffer->SetIsDirty(true);
  }
  FWritten.clear();
}

// Opens each value as the engine's own buffer and empties it. No blocks are freed here: the
// buffers are now dirty, and WriteAllBlobs stores them as empty values.
void TKSDBCursorBlobs::DeleteAllBlobs(uint8_t* record) {
  for (const TKSDBFieldDefinition* field : FHost.BlobFields(true)) {
    int32_t size = 0;
    OpenBlob(field->FieldNum, record, KSDB_BLOB_READWRITE, true, true, size);
    TruncateBlob(field->FieldNum, record, 0, true);
  }
}

// The destination keeps its own not-blank byte: a record appended into a
// reused slot takes the slot's chains over, not the deleted record's values.
void TKSDBCursorBlobs::CopyBlobBlocks(const uint8_t* source, uint8_t* dest, bool usePhysicalFields) {
  for (const TKSDBFieldDefinition* field : FHost.BlobFields(usePhysicalFields)) {
    KSDBPutBlobReference(*field, dest, KSDBGetBlobReference(*field, source), KSDBBlobFieldBlank(*field, dest));
    KSDBPutBlobSignature(*field, dest, KSDBGetBlobSignature(*field, source));
  }
}

// Puts the open buffers' chain numbers into the record. With reuseBlockNumbers, a buffer without a
// chain takes the number found in the field instead; this has to happen before WriteAllBlobs,
// which would otherwise allocate a new chain.
void TKSDBCursorBlobs::UpdateBlobBlocks(uint8_t* record, bool reuseBlockNumbers, bool usePhysicalFields) {
  for (TKSDBBlobBuffer* buffer : Buffers()) {
    if (buffer->OpenMode() == KSDB_BLOB_PRIVATE || buffer->FieldDefinition() == nullptr) continue;
    const TKSDBFieldDefinition* field = FHost.FieldDefinition(buffer->FieldDefinition()->FieldNum, usePhysicalFields);
    if (field == nullptr) continue;
    if (!reuseBlockNumbers || buffer->BlockNumber() != 0) {
      // A value without a chain is a blank field.
      KSDBPutBlobReference(*field, record, buffer->BlockNumber(), buffer->BlockNumber() == 0);
    } else {
      // The slot's deleted record left its chain in the field.
      buffer->SetBlockNumber(std::max(KSDBGetBlobReference(*field, record), 0));
    }
  }
}

void TKSDBCursorBlobs::UpdateBlobSignatures(uint8_t* record, bool usePhysicalFields) {
  for (TKSDBBlobBuffer* buffer : Buffers()) {
    if (!buffer->IsDirty() || buffer->OpenMode() == KSDB_BLOB_PRIVATE || buffer->FieldDefinition() == nullptr) {
      continue;
    }
    // A new signature for each changed value lets a reader with an older copy of the record notice
    // that the chain was rewritten.
    const int32_t signature = FHost.GetNextBlobSignature();
    buffer->SetSignature(signature);
    const TKSDBFieldDefinition* field = FHost.FieldDefinition(buffer->FieldDefinition()->FieldNum, usePhysicalFields);
    if (field != nullptr) KSDBPutBlobSignature(*field, record, signature);
  }
}

void TKSDBCursorBlobs::CreateBlobCopies(uint8_t* record, bool usePhysicalFields) {
  for (const TKSDBFieldDefinition* field : FHost.BlobFields(usePhysicalFields)) {
    int32_t size = 0;
    // Private buffers are skipped wherever changes are written, signed or sent, so these copies
    // never alter the table. For a remote table the last argument takes the contents from the
    // reply at hand instead of sending a request.
    OpenBlob(field->FieldNum, record, KSDB_BLOB_PRIVATE, usePhysicalFields, false, size, true);
  }
}

bool TKSDBCursorBlobs::WriteAllBlobs(std::vector<int32_t>* releasedChains) {
  if (FHost.IsRemote()) {
    // The changed contents travel in the append or modify request being
    // packed; the server writes them.
    PackRemoteBlobs(FHost.RemoteSession());
    bool any = false;
    for (TKSDBBlobBuffer* buffer : Buffers()) {
      if (!buffer->IsDirty() || buffer->OpenMode() == KSDB_BLOB_PRIVATE) continue;
      // Cleared only after packing, which selects the buffers by this flag.
      buffer->SetIsDirty(false);
      any = true;
    }
    return any;
  }
  bool written = false;
  bool first = true;
  int32_t recordNumber = 0;
  std::vector<std::pair<TKSDBBlobBuffer*, int32_t>> detached;
  FWritten.clear();
  try {
    for (TKSDBBlobBuffer* buffer : Buffers()) {
      if (!buffer->IsDirty() || buffer->OpenMode() == KSDB_BLOB_PRIVATE) continue;
      // Keeps the block number from before the write, so UndoWrittenBlobs can bring it back.
      FWritten.emplace_back(buffer, buffer->BlockNumber());
      if (first) {
        recordNumber = buffer->RecordNumber();
        first = false;
      } else if (buffer->RecordNumber() != recordNumber) {
        Raise(KSDB_MEMOCORRUPT);
      }
      // With releasedChains the old chains are not overwritten. Block number 0 makes
      // KSDBWriteBlobChain allocate a new chain, while an empty value ends up with none. Without
      // the list, values are rewritten in place.
      if (releasedChains != nullptr && buffer->BlockNumber() > 0) {
        detached.emplace_back(buffer, buffer->BlockNumber());
        buffer->SetBlockNumber(0);
      }
      if (buffer->Size() <= 0) KSDBWriteEmptyBlob(FHost.BlobFile(), FHost.CacheCursor(), *buffer);
      else KSDBWriteBlobChain(FHost.BlobFile(), FHost.CacheCursor(), *buffer);
      written = true;
    }
  } catch (...) {
    // The record keeps standing on its old chains.
    for (const auto& [buffer, block] : detached) buffer->SetBlockNumber(block);
    throw;
  }
  // Filled only once all writes have succeeded, so a failure does not offer chains the record
  // still uses. The numbers are first blocks, as KSDBReleaseBlobChain expects.
  if (releasedChains != nullptr) {
    for (const auto& entry : detached) releasedChains->push_back(entry.second);
  }
  return written;
}

void TKSDBCursorBlobs::ReleaseRecordBlobs(uint8_t* record, bool usePhysicalFields) {
  for (const TKSDBFieldDefinition* field : FHost.BlobFields(usePhysicalFields)) {
    TKSDBBlobBuffer* buffer = BufferOfValue(KSDBGetBlobReference(*field, record));
    if (buffer == nullptr) continue;
    buffer->DecUseCount();
    // The field keeps its handle while another open still uses the buffer.
    if (buffer->UseCount() > 0) continue;
    KSDBPutBlobReference(*field, record, buffer->BlockNumber(), false);
    Release(buffer);
  }
}

// Turns handles back into block numbers so the record can be stored, but leaves the buffers open.
// Afterwards this copy of the record no longer leads to them.
void TKSDBCursorBlobs::SettleRecordBlobs(uint8_t* record, bool usePhysicalFields) {
  for (const TKSDBFieldDefinition* field : FHost.BlobFields(usePhysicalFields)) {
    const TKSDBBlobBuffer* buffer = BufferOfValue(KSDBGetBlobReference(*field, record));
    if (buffer == nullptr) continue;
    KSDBPutBlobReference(*field, record, buffer->BlockNumber(), KSDBBlobFieldBlank(*field, record));
    // A written value was stored under a new signature.
    if (!FHost.IsRemote()) KSDBPutBlobSignature(*field, record, buffer->Signature());
  }
}

std::vector<TKSDBBlobBuffer*> TKSDBCursorBlobs::Buffers() const {
  // Returns a separate list, so callers can release buffers while looping over it.
  std::vector<TKSDBBlobBuffer*> out;
  int32_t handle = 0;
  TKSDBHandleObject* object = nullptr;
  while (FBlobBuffers.NextObject(handle, object)) out.push_back(static_cast<TKSDBBlobBuffer*>(object));
  return out;
}

int32_t TKSDBCursorBlobs::Count() const { return static_cast<int32_t>(Buffers().size()); }

}  // namespace ksdb
