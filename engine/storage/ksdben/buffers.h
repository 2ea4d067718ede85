// The block cache of a table file.
//
// A table file (data, index or BLOB file) is a header followed by blocks of
// one fixed size, numbered from 1.  TKSDBBufferedFile hands out pinned block
// buffers by number, appends blocks at the end, reads neighbouring blocks with
// one read (read-ahead), keeps changed blocks until they are flushed, writes
// runs of consecutive changed blocks with one write, and reuses the least
// recently used clean buffer when the cache is full.  Each file kind supplies
// the header, the block size and the buffer class.
//
// Invariants:
// - FBuffers holds every cached buffer, sorted by number without duplicates;
//   the most-recently-used list links the same buffers, most recent first.
// - A buffer is clean, or dirty and pinned (being changed), or dirty and
//   released: then WriteFlag is set and it is queued in FWriteBuffers until a
//   flush writes it.  A run that fails to reach the file leaves its buffers,
//   and those of the runs after it, dirty and queued.
// - The cache holds plain bytes.  When the table is encrypted, blocks are
//   enciphered in the write area after a buffer wrote itself there, and
//   deciphered in the read window before a buffer takes them.
// - Every GetBuffer that returns a buffer is balanced by one PutBuffer.
//
// Inside a transaction changed blocks cannot be written to the file before
// the commit, and a shared file's cache grows instead.  A kind that allows
// it (the table files: records, index pages, BLOB blocks) keeps at most a
// share of the engine's transaction memory limit of such blocks in memory,
// never less than the cache's limit: records and BLOB blocks, mostly
// written once and in order, a 64th (1 MB by default); index pages, which
// every insert revisits at random, a half (32 MB by default).  Beyond
// it the least recently used released ones move, enciphered as in the
// file, to an unnamed temporary file of the process (spilled).  A
// spilled block is in the cache or in that file, never in both; a miss
// takes it back, the flush writes it to the table file like a queued
// buffer, and dropping the buffers (a rollback) drops it.  When no such
// file can be had or written, the cache grows as before.
//
// The cache takes no lock of its own: its table manager serialises its
// callers.  Blocks and headers move with positioned reads and writes, so the
// position of the handle that other table managers of the process share is
// never part of a block's transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "engine/storage/ksdben/files.h"

namespace ksdb {

class TKSDBCursor;
class TKSDBBufferedFile;

// Read-ahead directions of GetBuffer.
constexpr int32_t KSDB_DIRECTION_NONE = 0;
constexpr int32_t KSDB_DIRECTION_FORWARD = 1;
constexpr int32_t KSDB_DIRECTION_BACKWARD = 2;

// What a buffered file needs of the table that owns it.  The table manager
// implements it; tests use a double.
class TKSDBTableFileOwner {
 public:
  virtual ~TKSDBTableFileOwner() = default;

  // Names that errors show.
  virtual std::string GetProperTableName() const = 0;
  virtual std::string GetProperDatabaseName() const = 0;
  // A table reached through a remote session has no cache.
  virtual bool GetIsRemote() const = 0;
  virtual bool GetInTransaction() const = 0;
  // A header of the table was written or stamped since its files were opened.
  virtual bool GetWrittenTo() const = 0;
  virtual void SetWrittenTo() = 0;
  // The session's settings.
  virtual bool GetStrictChangeDetection() const = 0;
  virtual bool GetForceBufferFlush() const = 0;
  // Called on a cache miss when strict change detection is off.  Unless
  // Cursor holds the table exclusively or read-only, read-locks the table and
  // compares the data header's stamp; when another process changed the table
  // it drops the buffers of all three files and returns true.  Inside an
  // operation of Cursor the read lock stays until that operation ends, so
  // the rest of the operation reads the state it detected.
  virtual bool DetectChanges(TKSDBCursor* Cursor) = 0;
  // Remote tables: the next item of the server's reply, exactly Width
  // bytes (15002 otherwise), and the next text item; the server's engine
  // version; the table password an open reply carries (only its cipher
  // state is kept).  A local owner raises that no remote session exists.
  virtual void UnpackReplyItem(void* Buffer, int32_t Width);
  virtual std::string UnpackReplyText();
  virtual int64_t GetRemoteEngineVersion() const { return 0; }
  virtual void SetRemoteTablePassword(const std::string& Password);
  // The data header's Encrypted flag, and the table's cipher (whole 8-byte
  // blocks from a fresh chain, a shorter tail left plain).
  virtual bool GetEncrypted() const = 0;
  virtual void Encrypt(uint8_t* Buffer, int32_t BufferSize) = 0;
  virtual void Decrypt(uint8_t* Buffer, int32_t BufferSize) = 0;
};

// A cached block.  The kinds (record, page, BLOB block) derive from it and add
// their block headers in Read and Write.
class TKSDBBuffer {
 public:
  // Size starts as the file's BufferSize.
  explicit TKSDBBuffer(TKSDBBufferedFile* Owner);
  virtual ~TKSDBBuffer();
  TKSDBBuffer(const TKSDBBuffer&) = delete;
  TKSDBBuffer& operator=(const TKSDBBuffer&) = delete;

  // IsDirty, Number and the smaller of the two sizes of bytes.
  virtual void Copy(const TKSDBBuffer& BufferToCopy);
  // Size bytes in from memory; marks the buffer dirty.
  virtual void CopyBuffer(const uint8_t* BufferToCopy);
  // Size bytes out.
  virtual void CopyToBuffer(uint8_t* BufferToCopyTo) const;
  // Zero bytes, clean, and out of the write list.  DefinitionPos is the index
  // definition of a page; other kinds ignore it.
  void Initialize(int32_t DefinitionPos) {
    ClearContents();
    Reset(DefinitionPos);
  }
  // Initialize without clearing the bytes, for a buffer whose next call is a
  // Read that replaces every byte it shows.
  virtual void Reset(int32_t DefinitionPos);
  // Takes the file's raw (already deciphered) block bytes, unless the buffer
  // is pinned, dirty or has ReadFlag set: then it keeps its contents and
  // clears ReadFlag.  What it takes replaces every byte the buffer shows.
  virtual void Read(const uint8_t* ReadBuffer);
  // Puts the block's raw bytes into the write area, all IOBlockSize of them
  // (zeros after what the kind holds), and becomes clean.
  virtual void Write(uint8_t* WriteBuffer);
  virtual bool IsEqualTo(const TKSDBBuffer& ToCompare) const;
  virtual bool IsEqualToBuffer(const uint8_t* BufferToCompare) const;

  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  void ClearUseCount() { FUseCount = 0; }

  TKSDBBufferedFile* BufferedFile() const { return FBufferedFile; }
  uint8_t* Buffer() { return FBuffer.data(); }
  const uint8_t* Buffer() const { return FBuffer.data(); }
  bool IsDirty() const { return FIsDirty; }
  void SetIsDirty(bool Value) { FIsDirty = Value; }
  bool WriteFlag() const { return FWriteFlag; }
  void SetWriteFlag(bool Value) { FWriteFlag = Value; }
  bool ReadFlag() const { return FReadFlag; }
  void SetReadFlag(bool Value) { FReadFlag = Value; }
  uint16_t UseCount() const { return FUseCount; }
  TKSDBBuffer* NextBuffer() const { return FNextBuffer; }
  TKSDBBuffer* PrevBuffer() const { return FPrevBuffer; }
  int32_t Number() const { return FNumber; }
  void SetNumber(int32_t Value) { FNumber = Value; }
  int32_t Size() const { return FSize; }
  // Grows the allocation (new bytes zero); never shrinks it.
  void SetSize(int32_t Value);

 protected:
  // The keep-contents rule of Read: true when the buffer keeps its bytes.
  bool KeepsContentsOnRead();
  // Bytes a plain block moves between the buffer and the file.
  int32_t BlockBytes() const;
  // Zeroes the bytes for Initialize.
  virtual void ClearContents();

  // The small members side by side: a cache holds one object per block,
  // 100,000 of them for a large transaction's records.
  TKSDBBufferedFile* FBufferedFile;
  bool FIsDirty = false;
  bool FWriteFlag = false;
  bool FReadFlag = false;
  uint16_t FUseCount = 0;
  int32_t FNumber = 0;
  int32_t FSize = 0;
  std::vector<uint8_t> FBuffer;

 private:
  friend class TKSDBBufferedFile;
  // The undo point of the file in which this buffer's before-image was
  // kept (0: none of the current one).
  uint32_t FUndoPoint = 0;
  TKSDBBuffer* FNextBuffer = nullptr;
  TKSDBBuffer* FPrevBuffer = nullptr;
};

// An engine file with a block cache.  See the top of this file.
class TKSDBBufferedFile : public TKSDBEngineFile {
 public:
  explicit TKSDBBufferedFile(TKSDBTableFileOwner* TableManager);
  ~TKSDBBufferedFile() override;

  // --- Supplied by each file kind.
  virtual std::unique_ptr<TKSDBBuffer> CreateBuffer() = 0;
  // Raises the kind's corruption error (8962, 8965 or 8963).
  [[noreturn]] virtual void BuffersCorrupt() = 0;
  // Raises 9479 when no block may be appended.
  virtual void CheckFileFull() = 0;
  // Raises the header's next-ending block number and marks the header dirty.
  virtual void AddIOBlock() = 0;
  virtual int32_t GetMaxBuffers() = 0;
  virtual int32_t GetReadAheadBuffers() = 0;
  virtual int32_t GetIOBlockSize() const = 0;
  virtual int32_t GetBufferSize() const = 0;
  virtual int64_t GetHeaderSize() const = 0;
  virtual int32_t GetIOBlocksUsed() const = 0;
  virtual int32_t GetLastUpdateStamp() const = 0;
  virtual int32_t GetMRUBuffers() const = 0;
  virtual int32_t GetBufferExpand() const = 0;
  // Whether a transaction's changed blocks beyond the cache's room may be
  // spilled (see the top of this file); the base keeps them in memory.
  virtual bool SpillsChanges() const { return false; }
  // The changed blocks kept in memory before they spill: this share of the
  // engine's transaction memory limit (see the top of this file).
  virtual int32_t GetSpillKeepShare() const { return 64; }
  // Blocks to read for a miss in Direction; the base reads one.
  virtual int32_t GetReadAheadCount(TKSDBCursor* Cursor, int32_t Direction);
  // Whether a block that a read-ahead brought along enters the cache; the
  // base keeps them all.
  virtual bool KeepsReadAhead(TKSDBCursor* /*Cursor*/, int32_t /*Number*/) { return true; }
  virtual void InitializeBuffers();
  virtual void ReadHeader() = 0;
  // Writes the header when dirty or forced; whether it wrote.
  virtual bool WriteHeader(bool ForceHeader) = 0;
  // Raises the header's stamp, marks it dirty and the table written to.
  virtual void UpdateHeaderStamp() = 0;
  // Cuts the file back to its header; each kind then resets its header.
  virtual void ClearHeader();
  virtual void CheckHeader() = 0;
  virtual bool RepairHeader(TKSDBCursor* Cursor, bool VerifyOnly) = 0;
  // Rereads the header from disk; whether its update stamp changed.
  virtual bool CheckForChanges();
  // The header as an undo point keeps it, and put back (with the update
  // stamp it has now, marked dirty).
  virtual void KeepHeaderForUndo() {}
  virtual void RestoreHeaderForUndo() {}

  // --- Undo points.
  // A table opened exclusively keeps the changes of many posts in its cache
  // and writes them later: a post that fails half-way (a read, write or
  // sync refused by the disk) cannot simply drop the cache, which holds
  // the posts before it, and what it changed is not in any journal.  An
  // undo point, set at the start of such a post, keeps the header and the
  // bytes of each existing block the first time the post takes its buffer
  // (before it can change it).  Undo puts them back as they were, changed
  // and queued so that the next flush writes them over whatever the failed
  // post wrote, drops the blocks the post appended and cuts back a file
  // that grew past its header's end; the cache then holds exactly the
  // posts that succeeded.  EndUndo forgets the point.
  void BeginUndo();
  void EndUndo();
  void Undo();
  bool InUndoPoint() const { return FUndoActive; }
  // The point was given up: it would have kept more than a quarter of the
  // transaction memory limit.
  bool UndoGivenUp() const { return FUndoGivenUp; }
  void ForgetUndoGivenUp() { FUndoGivenUp = false; }

  // --- Files.
  void OpenFile() override;
  void CloseFile() override;
  void CreateFile() override;
  std::string GetProperFileName() const override;

  // --- The cache.
  // The pinned buffer of block BufferNum in BufferToGet.  False, with no
  // buffer, when another process changed the table: its caches were dropped
  // and the caller starts its operation over.
  bool GetBuffer(TKSDBCursor* Cursor, int32_t DefinitionPos, int32_t BufferNum, bool ReadAhead, int32_t Direction,
                 TKSDBBuffer*& BufferToGet);
  void PutBuffer(TKSDBBuffer* BufferToRelease);
  // A scan's read of the blocks from First on (at most Count, within the
  // blocks used) in one read that leaves the cache as it is: Visit gets each
  // block's number and bytes, a cached block's from its buffer (which may be
  // newer than the file), the others' from the read.  Done counts the blocks
  // visited from First; it stops short at a block that is neither cached
  // nor read.  False, with nothing visited, when another process changed
  // the table, as GetBuffer.
  bool VisitBlocks(TKSDBCursor* Cursor, int32_t First, int32_t Count,
                   const std::function<void(int32_t, uint8_t*)>& Visit, int32_t& Done);
  // Writes the released changed blocks; whether anything was written.
  // Raises 9218 when a run does not reach the file.
  bool FlushBuffers();
  // Writes only the queued blocks that lie past the end of the file (the
  // rest stay queued): the writes that a full disk can refuse.
  bool FlushNewBlocks();
  // The length of the file on disk.  The first call after the cache was
  // emptied asks the system; later ones take the length the file layer
  // keeps up with this process's own writes.  Another process that writes
  // to a shared table raises the data header's stamp before anything else
  // (the table manager's flush), and the change detection that notices it
  // empties the caches of all three files: so under a table lock taken
  // since, the length is as current as a system call would give it, also
  // after a process that was killed half-way through its writes.
  int64_t DiskSize();
  // Drops every buffer, changed ones included.
  void FreeBuffers();
  // Counts the times the cache was emptied.  A block number remembered from
  // before may since have been freed and reused: an index page then belongs
  // to another index, and read with the wrong index's layout it would stay
  // in the cache misread.
  uint32_t CacheGeneration() const { return FCacheGeneration; }
  // Shrinks the cache back to its limit.
  void AdjustBuffers();

  // The cache limit from a kind's two settings: the size setting over the
  // buffer size, within the count setting, and at least 1.
  static int32_t CacheLimit(int32_t BufferSize, int32_t MaxBufferSize, int32_t MaxBufferCount);

  // The table's cipher when it is encrypted; nothing otherwise.  For the
  // kinds' own header and definition areas.
  void EncryptBuffer(uint8_t* Buffer, int32_t BufferSize);
  void DecryptBuffer(uint8_t* Buffer, int32_t BufferSize);
  bool IsEncrypted() const;

  TKSDBTableFileOwner* TableManager() const { return FTableManager; }
  std::string TableName() const;
  std::string ProperDatabaseName() const;
  int32_t IOBlockSize() const { return GetIOBlockSize(); }
  int32_t BufferSize() const { return GetBufferSize(); }
  int32_t IOBlocksUsed() const { return GetIOBlocksUsed(); }
  int64_t HeaderSize() const { return GetHeaderSize(); }
  // The logical size: header and blocks used, not the size on disk.
  int64_t FileSize() const;
  int32_t MRUBuffers() const { return GetMRUBuffers(); }
  int32_t BufferExpand() const { return GetBufferExpand(); }
  int32_t CacheHits() const { return FCacheHits; }
  int32_t CacheMisses() const { return FCacheMisses; }
  int32_t Reads() const { return FReads; }
  int64_t TotalReads() const { return FTotalReads; }
  int32_t Writes() const { return FWrites; }
  int32_t ReadAheadBuffers() const { return FReadAheadBuffers; }
  int32_t LastUpdateStamp() const { return GetLastUpdateStamp(); }
  bool BufferAll() const { return FBufferAll; }
  void SetBufferAll(bool Value) { FBufferAll = Value; }

  // For inspection: the cached buffers in number order, and the capacity.
  int32_t BufferCount() const { return static_cast<int32_t>(FBuffers.size()); }
  TKSDBBuffer* BufferAt(int32_t Index) const { return std::next(FBuffers.begin(), Index)->second; }
  int32_t BufferCapacity() const { return FBufferCapacity; }
  TKSDBBuffer* FirstBuffer() const { return FFirstBuffer; }
  TKSDBBuffer* LastBuffer() const { return FLastBuffer; }
  // Blocks waiting to be written: released changed buffers and spilled blocks.
  int32_t WriteBufferCount() const { return static_cast<int32_t>(FWriteBuffers.size()) + FSpilledCount; }
  int32_t SpilledCount() const { return FSpilledCount; }

 protected:
  // Raises that a remote session is not available (the remote branch).
  [[noreturn]] void RaiseRemoteNotAvailable() const;
  bool IsRemote() const;

  TKSDBTableFileOwner* FTableManager;
  std::vector<uint8_t> FReadBuffer;
  int32_t FReadSize = 0;
  int64_t FReadFilePos = 0;
  int32_t FCacheHits = 0;
  int32_t FCacheMisses = 0;
  int32_t FReads = 0;
  int32_t FWrites = 0;
  int64_t FTotalReads = 0;
  int32_t FReadAheadBuffers = 0;
  bool FBufferAll = false;
  uint32_t FCacheGeneration = 0;

 private:
  // Writes the queued blocks numbered FromNumber or above.
  bool WriteQueued(int64_t FromNumber);
  // Keeps the before-image of B for the undo point, the first time the
  // point sees it.
  void KeepBeforeImage(TKSDBBuffer* B) {
    if (FUndoActive && B->FUndoPoint != FUndoPoint) KeepBeforeImageOf(B);
  }
  void KeepBeforeImageOf(TKSDBBuffer* B);
  // The cached buffer of block Number, or nullptr.
  TKSDBBuffer* FindBuffer(int32_t Number) const;
  void LinkFront(TKSDBBuffer* Buffer);
  void Unlink(TKSDBBuffer* Buffer);
  void MoveToFront(TKSDBBuffer* Buffer);
  // The least recently used buffer that is clean and unpinned, or none;
  // Passed (when given) counts the buffers passed over before it.
  TKSDBBuffer* FindVictim(int32_t* Passed = nullptr) const;
  TKSDBBuffer* FindVictimSettingAsidePinned();
  // Takes a buffer that leaves the cache or is reused off the write list.
  void ForgetWrite(TKSDBBuffer* Buffer);
  // A buffer for block Number, at the front of the most-recently-used list
  // but not yet in FBuffers: new, or a reused victim.
  // An initialised buffer for block Number; ForRead leaves its bytes as they
  // are, for the Read that follows at once.
  std::unique_ptr<TKSDBBuffer> ObtainBuffer(int32_t Number, int32_t DefinitionPos, bool ForRead = false);
  std::unique_ptr<TKSDBBuffer> NewBuffer(int32_t Number, int32_t DefinitionPos, bool ForRead);
  void InsertBuffer(std::unique_ptr<TKSDBBuffer> Buffer);
  // Reads Count blocks around BufferNum; the buffer of BufferNum, or none.
  TKSDBBuffer* ReadBlocks(TKSDBCursor* Cursor, int32_t BufferNum, int32_t Count, int32_t Direction,
                          int32_t DefinitionPos);
  // A flush in the middle of a read makes the window's bytes of the blocks it
  // wrote out of date, and a buffer of the window may be reused before the
  // walk reaches it: the window takes the written bytes as well.
  void PatchReadWindow(int32_t Number, const uint8_t* PlainBlock);
  // Changed blocks may be written to make room: not inside a transaction,
  // whose changes must stay out of the file until commit.
  bool MayFlushToMakeRoom() const;

  // --- Spilled blocks (see the top of this file).
  // Moves the least recently used released changed buffers out of the cache
  // into the spill file when the cache holds more of them than it keeps in
  // memory; whether any moved.
  bool SpillChanges();
  // The spill entry of block Number that holds bytes, or nullptr.
  struct TSpilledBlock;
  TSpilledBlock* FindSpilled(int32_t Number);
  // The first entry of FSpilled at or after Number, taken back or not.
  std::vector<TSpilledBlock>::iterator SpilledFrom(int64_t Number);
  // Block Number taken back from the spill file into a new cached buffer,
  // changed and not yet queued; nullptr when it is not spilled.
  TKSDBBuffer* TakeSpilled(int32_t Number, int32_t DefinitionPos);
  // Reads the enciphered bytes of slot Slot (Count slots) from the spill file.
  void ReadSpill(int32_t Slot, int32_t Count, uint8_t* Area);
  // Writes the spilled blocks numbered FromNumber or above to the table file.
  bool WriteSpilled(int64_t FromNumber);
  // Closes the spill file and forgets every spilled block.
  void DropSpill();

  TKSDBBuffer* FFirstBuffer = nullptr;
  TKSDBBuffer* FLastBuffer = nullptr;
  // The window of VisitBlocks, apart from FReadBuffer: a visit may read
  // through the cache.
  std::vector<uint8_t> FScanBuffer;
  bool FScanning = false;
  // DiskSize asked the system since the cache was last emptied.
  bool FDiskSizeMeasured = false;
  // The cache owns the buffers of FBuffers, keyed by block number.  A cache
  // of small blocks holds thousands of buffers and replaces one at every
  // miss: an ordered tree moves nothing when a buffer comes or goes, where a
  // sorted array would move all those after it.  Its nodes come from a pool of
  // the file, so a replacement reuses the node that the victim gave back.
  // Every table open makes three files, most of which never cache a block:
  // the pool costs nothing until its first node.
  class TNodePool final : public std::pmr::memory_resource {
   public:
    TNodePool() = default;
    TNodePool(const TNodePool&) = delete;
    TNodePool& operator=(const TNodePool&) = delete;
    ~TNodePool() override;

   private:
    struct TFreeNode {
      TFreeNode* Next;
    };
    void* do_allocate(size_t Bytes, size_t Alignment) override;
    void do_deallocate(void* Node, size_t Bytes, size_t Alignment) override;
    bool do_is_equal(const std::pmr::memory_resource& Other) const noexcept override { return this == &Other; }
    bool Pooled(size_t Bytes, size_t Alignment) const {
      return Bytes == FNodeSize && Alignment <= alignof(std::max_align_t);
    }
    size_t FNodeSize = 0;  // the size of the first node asked for; the tree asks for no other
    TFreeNode* FFree = nullptr;
    std::vector<std::unique_ptr<std::max_align_t[]>> FChunks;
  };
  TNodePool FBufferNodes;
  std::pmr::map<int32_t, TKSDBBuffer*> FBuffers{&FBufferNodes};
  int32_t FBufferCapacity = 1;
  std::vector<TKSDBBuffer*> FWriteBuffers;
  // Spilled blocks by number; an entry whose block was taken back keeps its
  // place with Slot -1, so that taking back and spilling again move nothing.
  struct TSpilledBlock {
    int32_t Number;
    int32_t Slot;
  };
  std::vector<TSpilledBlock> FSpilled;
  int32_t FSpilledCount = 0;
  // Slots of the spill file: how many it has and those free for reuse.
  int32_t FSpillSlots = 0;
  std::vector<int32_t> FFreeSpillSlots;
  // The spill file's handle, 0 when none is open.
  int32_t FSpillHandle = 0;
  // The spill file could not be had or written: this transaction grows the
  // cache instead.
  bool FSpillRefused = false;

  // --- The undo point (see BeginUndo).
  struct TBeforeImage {
    int32_t Number;
    std::unique_ptr<TKSDBBuffer> Image;
  };
  bool FUndoActive = false;
  bool FUndoGivenUp = false;
  // Counts the undo points; a buffer keeps the one it was seen in.
  uint32_t FUndoPoint = 0;
  // The blocks used when the point was set: blocks past them are new.
  int32_t FUndoBlocksUsed = 0;
  // The bytes of the images kept.
  int64_t FUndoBytes = 0;
  std::vector<TBeforeImage> FBeforeImages;
  // Buffers for images, kept between points so that a post allocates none.
  std::vector<std::unique_ptr<TKSDBBuffer>> FImagePool;
};

}  // namespace ksdb
