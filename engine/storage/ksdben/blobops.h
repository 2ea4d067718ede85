// BLOB values of a cursor: opening a record's BLOB into a buffer, reading,
// writing and truncating it in memory, and writing it back into its chain of
// blocks when the record is posted.
//
// The chain routines move one value between a TKSDBBlobBuffer and the BLOB
// file.  A chain is reused in place: a shorter value leaves the blocks behind
// its end linked (the first block's TotalLength ends the value), a longer one
// takes those blocks again before it allocates new ones.  Every block number
// read from the file is checked against the blocks in use, and a block met
// twice in one chain raises 8963, so a damaged chain can neither loop nor
// read outside the file.
//
// TKSDBCursorBlobs is the cursor's set of open BLOBs (FBlobBuffers, keyed by
// handle) with the BLOB operations of the cursor.  While a BLOB is open the
// record buffer's field holds the negated handle instead of the first block
// number.  A BLOB field in a record buffer is its not-blank byte at the
// field's Offset, the 32-bit reference, then the 32-bit signature.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "engine/storage/ksdblb/base.h"

namespace ksdb {

class TKSDBBlobFile;
class TKSDBCursor;
class TKSDBSessionManager;

// Open modes of a BLOB.
inline constexpr uint8_t KSDB_BLOB_READ = 1;
inline constexpr uint8_t KSDB_BLOB_READWRITE = 2;
inline constexpr uint8_t KSDB_BLOB_PRIVATE = 3;

// --- Chains of blocks.

// Loads the value of Buffer's first block into Buffer (decompressed).
// False when the value does not match the record: the first block is not in
// the file, its signature differs, or the cache was refreshed meanwhile
// (RecheckTable, called on a signature mismatch, takes the table's read lock
// again and tells whether another process changed the table).  Raises 8963
// for a damaged chain and 8711 for a chain shorter than its value.
bool KSDBReadBlobChain(TKSDBBlobFile& File, TKSDBCursor* Cursor, TKSDBBlobBuffer& Buffer,
                       const std::function<bool()>& RecheckTable);
// Writes Buffer's value (compressed when its field says so) into its chain,
// allocating a first block when it has none.  The buffer keeps its plain
// contents.  Raises 8963 for a damaged chain.
void KSDBWriteBlobChain(TKSDBBlobFile& File, TKSDBCursor* Cursor, TKSDBBlobBuffer& Buffer);
// An empty value: its first block, when it has one, gets TotalLength 0 and
// the signature; the chain stays linked for later growth.
void KSDBWriteEmptyBlob(TKSDBBlobFile& File, TKSDBCursor* Cursor, TKSDBBlobBuffer& Buffer);
// Puts the whole chain that starts at First in front of the file's free
// blocks.  A chain that leaves the file or runs in a loop is left alone: its
// blocks stay unused rather than be handed out twice.
void KSDBReleaseBlobChain(TKSDBBlobFile& File, int32_t First);

// --- BLOB fields of record buffers.
int32_t KSDBGetBlobReference(const TKSDBFieldDefinition& Field, const uint8_t* Record);
void KSDBPutBlobReference(const TKSDBFieldDefinition& Field, uint8_t* Record, int32_t Value, bool Blank);
int32_t KSDBGetBlobSignature(const TKSDBFieldDefinition& Field, const uint8_t* Record);
void KSDBPutBlobSignature(const TKSDBFieldDefinition& Field, uint8_t* Record, int32_t Value);
bool KSDBBlobFieldBlank(const TKSDBFieldDefinition& Field, const uint8_t* Record);

// What the BLOB operations need of their cursor.
class TKSDBBlobHost {
 public:
  virtual ~TKSDBBlobHost() = default;
  virtual bool IsRemote() const = 0;
  // Names that errors show.
  virtual std::string TableName() const = 0;
  virtual std::string DatabaseName() const = 0;
  // The cursor handed to the cache (may be nullptr).
  virtual TKSDBCursor* CacheCursor() = 0;
  virtual TKSDBBlobFile& BlobFile() = 0;
  // The BLOB field definitions, physical or the cursor's logical ones, in
  // field order; their Offsets address the matching record buffers.
  virtual std::vector<const TKSDBFieldDefinition*> BlobFields(bool UsePhysicalFields) = 0;
  // A field by number; nullptr for an unknown one.
  virtual const TKSDBFieldDefinition* FieldDefinition(uint16_t FieldNum, bool UsePhysicalFields) = 0;
  // The per-operation check before a BLOB is loaded, and its end.
  virtual void BeginBlobOperation() = 0;
  virtual void EndBlobOperation() = 0;
  // Takes the table's read lock again; true when the table changed.
  virtual bool RecheckTable() = 0;
  // Holds the table's read lock from here to the end of the operation (a
  // lock the operation already holds serves), detecting changes as it takes
  // it: no other process commits between the reads that follow.
  virtual void HoldTable() = 0;
  // Reads the record in slot RecordNumber (the record layout the fields
  // address); false when the slot holds no live record.
  virtual bool ReadRecord(int32_t RecordNumber, std::vector<uint8_t>& Record) = 0;
  virtual int32_t GetNextBlobSignature() = 0;
  // Whether the field's words are kept in the full-text index.
  virtual bool IsTextIndexField(const TKSDBFieldDefinition& Field) = 0;
  // Remote sessions: one request of the cursor (its remote ID goes first),
  // ReadItems reading the reply; and the session whose request or reply is
  // in hand, for what travels inside another request.  A host without a
  // remote client raises 11280.
  virtual void RemoteBlobRequest(uint16_t Code, const std::function<void(TKSDBSessionManager&)>& PackItems,
                                 const std::function<void(TKSDBSessionManager&)>& ReadItems);
  virtual TKSDBSessionManager& RemoteSession();
  // The size of the record buffers the requests carry.
  virtual int32_t RemoteRecordSize();
};

class TKSDBCursorBlobs {
 public:
  // Owner is handed to the buffers as their cursor; Buffers is the
  // cursor's container of open BLOBs, which owns them.
  TKSDBCursorBlobs(TKSDBBlobHost& Host, TKSDBCursor* Owner, TKSDBHandleObjects& Buffers);
  ~TKSDBCursorBlobs();
  TKSDBCursorBlobs(const TKSDBCursorBlobs&) = delete;
  TKSDBCursorBlobs& operator=(const TKSDBCursorBlobs&) = delete;

  // Opens the BLOB of field FieldNum (or takes another use of it); the
  // field then holds the negated handle.  NewSize is the value's length.
  void OpenBlob(uint16_t FieldNum, uint8_t* RecordBuffer, uint8_t Mode, bool UsePhysicalFields, bool SystemBlob,
                int32_t& NewSize, bool NoRemoteCall = false);
  // Releases one use; the last puts the block number back.
  void FreeBlob(uint16_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields, bool SystemBlob);
  void GetBlob(uint16_t FieldNum, const uint8_t* RecordBuffer, int32_t Offset, void* Buffer, int32_t ReadBytes,
               int32_t& ActualBytes, bool UsePhysicalFields);
  void PutBlob(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t Offset, const void* Buffer, int32_t WriteBytes,
               bool UsePhysicalFields);
  void TruncateBlob(uint16_t FieldNum, uint8_t* RecordBuffer, int32_t NewBytes, bool UsePhysicalFields);
  void GetBlobSize(uint16_t FieldNum, const uint8_t* RecordBuffer, int32_t& Size, bool UsePhysicalFields);
  bool ValidBlobHandle(uint16_t FieldNum, const uint8_t* RecordBuffer, bool UsePhysicalFields);
  // Raises 10030 for an unknown handle.
  TKSDBBlobBuffer* FindBlobBuffer(int32_t Handle);

  void CancelAllBlobs(uint8_t* RecordBuffer);
  void FreeAllBlobs(bool ForceFree, bool NoRemoteCall = false);
  void DeleteAllBlobs(uint8_t* RecordBuffer);
  void CopyBlobBlocks(const uint8_t* SourceRecordBuffer, uint8_t* DestRecordBuffer, bool UsePhysicalFields);
  void UpdateBlobBlocks(uint8_t* RecordBuffer, bool ReuseBlockNumbers, bool UsePhysicalFields);
  void UpdateBlobSignatures(uint8_t* RecordBuffer, bool UsePhysicalFields);
  void CreateBlobCopies(uint8_t* RecordBuffer, bool UsePhysicalFields);
  // Writes every changed buffer (private copies excepted); whether any was.
  // Raises 8963 when they belong to two different records.  With
  // ReleasedChains, a changed value never overwrites the chain that the
  // record in the files stands on: it goes into a chain of its own, and the
  // old chain's first block is added to ReleasedChains for the caller to
  // free once the record is posted.
  bool WriteAllBlobs(std::vector<int32_t>* ReleasedChains = nullptr);
  // After a post that raised once WriteAllBlobs had run: the buffers it
  // wrote take back the block numbers they had and are changed again, so
  // that posting the record again writes their values anew (the blocks
  // they were given went with the failed commit).  FreeAllBlobs forgets
  // what WriteAllBlobs wrote.
  void UndoWrittenBlobs();
  // Releases one use of each BLOB the record buffer holds open, without a
  // request; the last use puts the block number back.
  void ReleaseRecordBlobs(uint8_t* RecordBuffer, bool UsePhysicalFields);
  // After the record was posted: each field of the record buffer that holds
  // an open BLOB names the value as it was stored again (its first block and
  // signature), whatever uses of the BLOB remain, so that the buffer can be
  // read once FreeAllBlobs has released them.  Sends no request.
  void SettleRecordBlobs(uint8_t* RecordBuffer, bool UsePhysicalFields);

  // The open buffers, lowest handle first.
  std::vector<TKSDBBlobBuffer*> Buffers() const;
  int32_t Count() const;

 private:
  // Another use of the open buffer whose negated handle Value is; false
  // when there is none.
  bool ReuseOpenBuffer(int32_t Value, uint8_t Mode, bool SystemBlob, int32_t& NewSize);
  // A buffer registered for the field's value (its first block, or the
  // server's negated handle) that the caller releases on failure.
  TKSDBBlobBuffer& NewBuffer(const TKSDBFieldDefinition& Field, const uint8_t* Record, int32_t Value, uint8_t Mode,
                             bool SystemBlob);
  // Remote sessions: the open through request 640 (or from the reply in
  // hand), the value's size and contents, and the changed buffers packed
  // into the request being built.
  void OpenRemoteBlob(uint16_t FieldNum, uint8_t* RecordBuffer, uint8_t Mode, bool UsePhysicalFields,
                      bool SystemBlob, int32_t& NewSize, bool NoRemoteCall);
  void ReadRemoteValue(TKSDBSessionManager& Session, TKSDBBlobBuffer& Buffer);
  void PackRemoteBlobs(TKSDBSessionManager& Session);
  const TKSDBFieldDefinition& Field(uint16_t FieldNum, bool UsePhysicalFields);
  // CheckBlobHandle and FindBlobBuffer on the field's value.
  TKSDBBlobBuffer& OpenBuffer(const TKSDBFieldDefinition& Field, const uint8_t* RecordBuffer);
  TKSDBBlobBuffer* BufferOfValue(int32_t Value) const;
  bool ReadBuffer(TKSDBBlobBuffer& Buffer);
  void Release(TKSDBBlobBuffer* Buffer);
  [[noreturn]] void Raise(uint16_t Code) const;

  TKSDBBlobHost& FHost;
  TKSDBCursor* FOwner;
  TKSDBHandleObjects& FBlobBuffers;
  std::vector<std::pair<TKSDBBlobBuffer*, int32_t>> FWritten;
};

}  // namespace ksdb
