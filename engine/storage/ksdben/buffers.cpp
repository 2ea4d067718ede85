// The block cache: lookup, read-ahead windows, replacement and write runs.
#include "engine/storage/ksdben/buffers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/services.h"

namespace ksdb {

namespace {

// The most bytes one write of a flush moves.
constexpr int32_t kWriteAreaBytes = 256 * 1024;


// The area a flush assembles each run in.  One per thread serves every file
// of the thread, so that a commit neither allocates nor clears an area for
// each of its runs, nor keeps one per open file; a flush that starts while
// another one of the thread is assembling (from a hook) gets an area of its
// own.
class TWriteArea {
 public:
  TWriteArea() {
    FArea = FInUse ? &FOwn : &Shared();
    FReleases = !FInUse;
    FInUse = true;
  }
  ~TWriteArea() {
    if (FReleases) FInUse = false;
  }
  TWriteArea(const TWriteArea&) = delete;
  TWriteArea& operator=(const TWriteArea&) = delete;
  uint8_t* Get(size_t Bytes) {
    if (FArea->size() < Bytes) FArea->resize(Bytes);
    return FArea->data();
  }

 private:
  static std::vector<uint8_t>& Shared() {
    thread_local std::vector<uint8_t> area;
    return area;
  }
  static thread_local bool FInUse;
  std::vector<uint8_t> FOwn;
  std::vector<uint8_t>* FArea;
  bool FReleases;
};

thread_local bool TWriteArea::FInUse = false;

}  // namespace

// ---------------------------------------------------------------------------
// TKSDBBuffer

TKSDBBuffer::TKSDBBuffer(TKSDBBufferedFile* Owner) : FBufferedFile(Owner) {
  SetSize(Owner != nullptr ? Owner->BufferSize() : 0);
}

TKSDBBuffer::~TKSDBBuffer() = default;

void TKSDBBuffer::SetSize(int32_t Value) {
  if (Value < 0) Value = 0;
  if (static_cast<size_t>(Value) > FBuffer.size()) FBuffer.resize(Value, 0);
  FSize = Value;
}

void TKSDBBuffer::Copy(const TKSDBBuffer& BufferToCopy) {
  FIsDirty = BufferToCopy.FIsDirty;
  FNumber = BufferToCopy.FNumber;
  const int32_t count = std::min(FSize, BufferToCopy.FSize);
  if (count > 0) std::memcpy(FBuffer.data(), BufferToCopy.FBuffer.data(), count);
}

void TKSDBBuffer::CopyBuffer(const uint8_t* BufferToCopy) {
  if (FSize > 0) std::memcpy(FBuffer.data(), BufferToCopy, FSize);
  FIsDirty = true;
}

void TKSDBBuffer::CopyToBuffer(uint8_t* BufferToCopyTo) const {
  if (FSize > 0) std::memcpy(BufferToCopyTo, FBuffer.data(), FSize);
}

void TKSDBBuffer::ClearContents() { std::fill(FBuffer.begin(), FBuffer.end(), 0); }

void TKSDBBuffer::Reset(int32_t /*DefinitionPos*/) {
  FIsDirty = false;
  FWriteFlag = false;
  FReadFlag = false;
}

bool TKSDBBuffer::KeepsContentsOnRead() {
  if (FReadFlag) {
    FReadFlag = false;
    return true;
  }
  return FUseCount > 0 || FIsDirty;
}

int32_t TKSDBBuffer::BlockBytes() const {
  const int32_t fileBytes = FBufferedFile != nullptr ? FBufferedFile->BufferSize() : 0;
  return std::min<int32_t>(fileBytes, static_cast<int32_t>(FBuffer.size()));
}

void TKSDBBuffer::Read(const uint8_t* ReadBuffer) {
  if (KeepsContentsOnRead()) return;
  const int32_t count = BlockBytes();
  if (count > 0) std::memcpy(FBuffer.data(), ReadBuffer, count);
  FIsDirty = false;
}

void TKSDBBuffer::Write(uint8_t* WriteBuffer) {
  const int32_t count = std::max(BlockBytes(), 0);
  if (count > 0) std::memcpy(WriteBuffer, FBuffer.data(), count);
  const int32_t blockSize = FBufferedFile != nullptr ? FBufferedFile->IOBlockSize() : 0;
  if (blockSize > count) std::memset(WriteBuffer + count, 0, static_cast<size_t>(blockSize - count));
  FWriteFlag = false;
  FIsDirty = false;
}

bool TKSDBBuffer::IsEqualTo(const TKSDBBuffer& ToCompare) const {
  if (ToCompare.FSize < FSize) return false;
  return FSize == 0 || std::memcmp(FBuffer.data(), ToCompare.FBuffer.data(), FSize) == 0;
}

bool TKSDBBuffer::IsEqualToBuffer(const uint8_t* BufferToCompare) const {
  return FSize == 0 || std::memcmp(FBuffer.data(), BufferToCompare, FSize) == 0;
}

// ---------------------------------------------------------------------------
// TKSDBBufferedFile: files and helpers

TKSDBBufferedFile::TNodePool::~TNodePool() = default;

void* TKSDBBufferedFile::TNodePool::do_allocate(size_t Bytes, size_t Alignment) {
  if (FNodeSize == 0 && Bytes >= sizeof(TFreeNode) && Alignment <= alignof(std::max_align_t)) FNodeSize = Bytes;
  if (!Pooled(Bytes, Alignment)) return ::operator new(Bytes, std::align_val_t(Alignment));
  if (FFree == nullptr) {
    // Chunks grow with the cache, from a few nodes to a few hundred.
    const size_t count = std::clamp<size_t>(FChunks.size() * 16, 8, 512);
    const size_t units = (FNodeSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    FChunks.push_back(std::make_unique<std::max_align_t[]>(count * units));
    std::max_align_t* chunk = FChunks.back().get();
    for (size_t i = count; i-- > 0;) {
      auto* node = reinterpret_cast<TFreeNode*>(chunk + i * units);
      node->Next = FFree;
      FFree = node;
    }
  }
  TFreeNode* node = FFree;
  FFree = node->Next;
  return node;
}

void TKSDBBufferedFile::TNodePool::do_deallocate(void* Node, size_t Bytes, size_t Alignment) {
  if (!Pooled(Bytes, Alignment)) {
    ::operator delete(Node, std::align_val_t(Alignment));
    return;
  }
  auto* node = static_cast<TFreeNode*>(Node);
  node->Next = FFree;
  FFree = node;
}

TKSDBBufferedFile::TKSDBBufferedFile(TKSDBTableFileOwner* TableManager) : FTableManager(TableManager) {}

TKSDBBufferedFile::~TKSDBBufferedFile() {
  FreeBuffers();
  TKSDBEngineFile::CloseFile();
}

void TKSDBTableFileOwner::UnpackReplyItem(void*, int32_t) { KSDBRaiseRemoteNotAvailable(GetProperDatabaseName()); }
std::string TKSDBTableFileOwner::UnpackReplyText() { KSDBRaiseRemoteNotAvailable(GetProperDatabaseName()); }
void TKSDBTableFileOwner::SetRemoteTablePassword(const std::string&) {
  KSDBRaiseRemoteNotAvailable(GetProperDatabaseName());
}

bool TKSDBBufferedFile::IsRemote() const { return FTableManager != nullptr && FTableManager->GetIsRemote(); }

void TKSDBBufferedFile::RaiseRemoteNotAvailable() const { KSDBRaiseRemoteNotAvailable(ProperDatabaseName()); }

std::string TKSDBBufferedFile::TableName() const {
  return FTableManager != nullptr ? FTableManager->GetProperTableName() : FileName();
}

std::string TKSDBBufferedFile::ProperDatabaseName() const {
  return FTableManager != nullptr ? FTableManager->GetProperDatabaseName() : std::string();
}

std::string TKSDBBufferedFile::GetProperFileName() const { return TableName(); }

void TKSDBBufferedFile::OpenFile() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  FDiskSizeMeasured = false;
  if (!IsOpen()) TKSDBEngineFile::OpenFile();
}

void TKSDBBufferedFile::CloseFile() {
  FreeBuffers();
  if (IsOpen()) TKSDBEngineFile::CloseFile();
}

void TKSDBBufferedFile::CreateFile() {
  if (IsRemote()) RaiseRemoteNotAvailable();
  FDiskSizeMeasured = false;
  TKSDBEngineFile::CreateFile();
}

int64_t TKSDBBufferedFile::DiskSize() {
  if (FDiskSizeMeasured) return GetKnownSize();
  const int64_t size = GetSize();
  FDiskSizeMeasured = true;
  return size;
}

int64_t TKSDBBufferedFile::FileSize() const {
  return GetHeaderSize() + static_cast<int64_t>(GetIOBlocksUsed()) * GetIOBlockSize();
}

int32_t TKSDBBufferedFile::CacheLimit(int32_t BufferSize, int32_t MaxBufferSize, int32_t MaxBufferCount) {
  int32_t count = MaxBufferCount;
  if (BufferSize != 0) count = MaxBufferSize / BufferSize;
  return std::max(std::min(count, MaxBufferCount), 1);
}

int32_t TKSDBBufferedFile::GetReadAheadCount(TKSDBCursor* /*Cursor*/, int32_t /*Direction*/) { return 1; }

void TKSDBBufferedFile::InitializeBuffers() {
  FCacheHits = 0;
  FCacheMisses = 0;
  FReads = 0;
  FWrites = 0;
  FBufferCapacity = std::max(GetMaxBuffers(), 1);
  FWriteBuffers.reserve(FBufferCapacity);
  FReadAheadBuffers = GetReadAheadBuffers();
}

void TKSDBBufferedFile::ClearHeader() {
  LockFile();
  try {
    if (Seek(GetHeaderSize(), KSDB_SEEK_FROM_START) != GetHeaderSize()) RaiseFileError(KSDB_WRITEERR);
    Write(nullptr, 0);
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
  if (FTableManager != nullptr && FTableManager->GetForceBufferFlush()) Flush();
  if (FTableManager != nullptr) FTableManager->SetWrittenTo();
}

bool TKSDBBufferedFile::CheckForChanges() {
  const int32_t before = GetLastUpdateStamp();
  LockFile();
  try {
    ReadHeader();
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
  return GetLastUpdateStamp() != before;
}

bool TKSDBBufferedFile::IsEncrypted() const { return FTableManager != nullptr && FTableManager->GetEncrypted(); }

void TKSDBBufferedFile::EncryptBuffer(uint8_t* Buffer, int32_t BufferSize) {
  if (IsEncrypted()) FTableManager->Encrypt(Buffer, BufferSize);
}

void TKSDBBufferedFile::DecryptBuffer(uint8_t* Buffer, int32_t BufferSize) {
  if (IsEncrypted()) FTableManager->Decrypt(Buffer, BufferSize);
}

// ---------------------------------------------------------------------------
// The most-recently-used list and the sorted list

TKSDBBuffer* TKSDBBufferedFile::FindBuffer(int32_t Number) const {
  auto it = FBuffers.find(Number);
  return it != FBuffers.end() ? it->second : nullptr;
}

void TKSDBBufferedFile::LinkFront(TKSDBBuffer* Buffer) {
  Buffer->FPrevBuffer = nullptr;
  Buffer->FNextBuffer = FFirstBuffer;
  if (FFirstBuffer != nullptr) FFirstBuffer->FPrevBuffer = Buffer;
  FFirstBuffer = Buffer;
  if (FLastBuffer == nullptr) FLastBuffer = Buffer;
}

void TKSDBBufferedFile::Unlink(TKSDBBuffer* Buffer) {
  if (Buffer->FPrevBuffer != nullptr) {
    Buffer->FPrevBuffer->FNextBuffer = Buffer->FNextBuffer;
  } else if (FFirstBuffer == Buffer) {
    FFirstBuffer = Buffer->FNextBuffer;
  }
  if (Buffer->FNextBuffer != nullptr) {
    Buffer->FNextBuffer->FPrevBuffer = Buffer->FPrevBuffer;
  } else if (FLastBuffer == Buffer) {
    FLastBuffer = Buffer->FPrevBuffer;
  }
  Buffer->FPrevBuffer = nullptr;
  Buffer->FNextBuffer = nullptr;
}

void TKSDBBufferedFile::MoveToFront(TKSDBBuffer* Buffer) {
  if (FFirstBuffer == Buffer) return;
  Unlink(Buffer);
  LinkFront(Buffer);
}

TKSDBBuffer* TKSDBBufferedFile::FindVictim(int32_t* Passed) const {
  int32_t passed = 0;
  TKSDBBuffer* b = FLastBuffer;
  for (; b != nullptr; b = b->FPrevBuffer, ++passed) {
    if (!b->IsDirty() && !b->WriteFlag() && b->UseCount() == 0) break;
  }
  if (Passed != nullptr) *Passed = passed;
  return b;
}

// The same walk for a cache that may not write its changed blocks now (a
// transaction holds them, or the file is shared): each block it passes that
// cannot be reused goes to the front of the list.  Left at the old end, the
// changed blocks of a long transaction would be walked over again for every
// block read after them.  Every block is looked at once at most.
TKSDBBuffer* TKSDBBufferedFile::FindVictimSettingAsidePinned() {
  for (size_t looked = 0, count = FBuffers.size(); looked <= count && FLastBuffer != nullptr; ++looked) {
    TKSDBBuffer* b = FLastBuffer;
    if (!b->IsDirty() && !b->WriteFlag() && b->UseCount() == 0) return b;
    if (b == FFirstBuffer) break;
    MoveToFront(b);
  }
  return nullptr;
}

void TKSDBBufferedFile::ForgetWrite(TKSDBBuffer* Buffer) {
  // A clean buffer is normally off the list already; one whose flags were
  // reset by hand must not stay behind as a dangling entry.
  auto it = std::find(FWriteBuffers.begin(), FWriteBuffers.end(), Buffer);
  if (it != FWriteBuffers.end()) FWriteBuffers.erase(it);
}

bool TKSDBBufferedFile::MayFlushToMakeRoom() const {
  return FTableManager == nullptr || !FTableManager->GetInTransaction();
}

std::unique_ptr<TKSDBBuffer> TKSDBBufferedFile::NewBuffer(int32_t Number, int32_t DefinitionPos, bool ForRead) {
  std::unique_ptr<TKSDBBuffer> buffer = CreateBuffer();
  if (ForRead) {
    buffer->Reset(DefinitionPos);
  } else {
    buffer->Initialize(DefinitionPos);
  }
  buffer->SetNumber(Number);
  buffer->FUndoPoint = 0;
  LinkFront(buffer.get());
  return buffer;
}

std::unique_ptr<TKSDBBuffer> TKSDBBufferedFile::ObtainBuffer(int32_t Number, int32_t DefinitionPos, bool ForRead) {
  if (static_cast<int32_t>(FBuffers.size()) < FBufferCapacity) return NewBuffer(Number, DefinitionPos, ForRead);
  TKSDBBuffer* victim = nullptr;
  if (Exclusive()) {
    if (!FBufferAll) {
      // Changed blocks that stay at the old end of the list (the last
      // rows written to a result that is then read back from its first)
      // would be passed over again by every block read after them: once
      // they fill most of a cache of many blocks they are written out, and
      // the blocks read after them take their places.  A walk over a few
      // blocks costs less than writing pages that are changed again soon
      // (an index's upper pages).
      constexpr int32_t kPassedWithoutWriting = 64;
      if (!MayFlushToMakeRoom()) {
        victim = FindVictimSettingAsidePinned();
      } else {
        int32_t passed = 0;
        victim = FindVictim(&passed);
        if ((victim == nullptr || passed > std::max(FBufferCapacity / 2, kPassedWithoutWriting)) && FlushBuffers()) {
          victim = FindVictim();
        }
      }
    }
  } else if (static_cast<int64_t>(FWriteBuffers.size()) + FReadAheadBuffers < static_cast<int64_t>(FBuffers.size())) {
    victim = FindVictimSettingAsidePinned();
  }
  if (victim == nullptr) {
    // Spilling leaves the cache below its capacity.
    if (FBufferAll || !SpillChanges()) FBufferCapacity += std::max(GetBufferExpand(), 1);
    return NewBuffer(Number, DefinitionPos, ForRead);
  }
  auto entry = FBuffers.find(victim->Number());
  if (entry == FBuffers.end() || entry->second != victim) BuffersCorrupt();
  ForgetWrite(victim);
  std::unique_ptr<TKSDBBuffer> reused(victim);
  FBuffers.erase(entry);
  MoveToFront(reused.get());
  if (ForRead) {
    reused->Reset(DefinitionPos);
  } else {
    reused->Initialize(DefinitionPos);
  }
  reused->SetNumber(Number);
  reused->FUndoPoint = 0;
  return reused;
}

void TKSDBBufferedFile::InsertBuffer(std::unique_ptr<TKSDBBuffer> Buffer) {
  const int32_t number = Buffer->Number();
  // Appended and read-ahead blocks mostly come after every cached one.
  bool added = false;
  if (FBuffers.empty() || FBuffers.rbegin()->first < number) {
    FBuffers.emplace_hint(FBuffers.end(), number, Buffer.get());
    added = true;
  } else {
    added = FBuffers.try_emplace(number, Buffer.get()).second;
  }
  if (!added) {
    Unlink(Buffer.get());
    BuffersCorrupt();
  }
  Buffer.release();
}

// ---------------------------------------------------------------------------
// GetBuffer, PutBuffer

bool TKSDBBufferedFile::GetBuffer(TKSDBCursor* Cursor, int32_t DefinitionPos, int32_t BufferNum, bool ReadAhead,
                                  int32_t Direction, TKSDBBuffer*& BufferToGet) {
  BufferToGet = nullptr;
  if (IsRemote()) RaiseRemoteNotAvailable();
  if (BufferNum <= 0 || GetIOBlockSize() <= 0 || GetBufferSize() < 0) BuffersCorrupt();
  const int32_t used = GetIOBlocksUsed();

  if (BufferNum == used + 1 && used < INT32_MAX) {
    CheckFileFull();
    // A cached block past the end means the cache and the header disagree.
    if (!FBuffers.empty() && FBuffers.rbegin()->first >= BufferNum) BuffersCorrupt();
    std::unique_ptr<TKSDBBuffer> buffer = ObtainBuffer(BufferNum, DefinitionPos);
    TKSDBBuffer* result = buffer.get();
    result->IncUseCount();
    InsertBuffer(std::move(buffer));
    ++FCacheHits;
    try {
      AddIOBlock();
    } catch (...) {
      result->DecUseCount();
      throw;
    }
    BufferToGet = result;
    return true;
  }

  // The hot path: the few most recently used buffers.
  int32_t searched = 0;
  for (TKSDBBuffer* b = FFirstBuffer; b != nullptr && searched < GetMRUBuffers(); b = b->FNextBuffer, ++searched) {
    if (b->Number() == BufferNum) {
      MoveToFront(b);
      ++FCacheHits;
      KeepBeforeImage(b);
      b->IncUseCount();
      BufferToGet = b;
      return true;
    }
  }

  auto next = FBuffers.lower_bound(BufferNum);
  if (next != FBuffers.end() && next->first == BufferNum) {
    TKSDBBuffer* b = next->second;
    MoveToFront(b);
    ++FCacheHits;
    KeepBeforeImage(b);
    b->IncUseCount();
    BufferToGet = b;
    return true;
  }

  // A block of this process's transaction: its bytes are newer than the file's.
  if (FSpilledCount > 0) {
    if (TKSDBBuffer* taken = TakeSpilled(BufferNum, DefinitionPos)) {
      ++FCacheMisses;
      KeepBeforeImage(taken);
      taken->IncUseCount();
      BufferToGet = taken;
      return true;
    }
  }

  if (FTableManager != nullptr && !FTableManager->GetStrictChangeDetection()) {
    if (FTableManager->DetectChanges(Cursor)) return false;
    next = FBuffers.lower_bound(BufferNum);
  }

  int32_t count = 1;
  if (ReadAhead && Direction != KSDB_DIRECTION_NONE) {
    count = std::max(GetReadAheadCount(Cursor, Direction), 1);
    const bool between = next != FBuffers.begin() && next != FBuffers.end();
    if (Direction == KSDB_DIRECTION_FORWARD) {
      const int64_t limit = between ? static_cast<int64_t>(next->first) - BufferNum
                                    : static_cast<int64_t>(used) - BufferNum + 1;
      count = static_cast<int32_t>(std::min<int64_t>(count, limit));
    } else {
      const int64_t limit = between ? static_cast<int64_t>(BufferNum) - std::prev(next)->first : BufferNum;
      count = static_cast<int32_t>(std::min<int64_t>(count, limit));
    }
    count = std::max(count, 1);
  }
  // The window must fit one read.
  const int32_t blockSize = std::max(GetIOBlockSize(), 1);
  count = std::min(count, std::max(INT32_MAX / blockSize, 1));

  TKSDBBuffer* result = ReadBlocks(Cursor, BufferNum, count, Direction, DefinitionPos);
  if (result == nullptr || result->Number() != BufferNum) BuffersCorrupt();
  KeepBeforeImage(result);
  result->IncUseCount();
  BufferToGet = result;
  return true;
}

TKSDBBuffer* TKSDBBufferedFile::ReadBlocks(TKSDBCursor* Cursor, int32_t BufferNum, int32_t Count,
                                           int32_t Direction, int32_t DefinitionPos) {
  ++FCacheMisses;
  const int32_t blockSize = GetIOBlockSize();
  const bool backward = Direction == KSDB_DIRECTION_BACKWARD;
  // The first block of the window.
  const int32_t first = backward ? BufferNum - Count + 1 : BufferNum;
  TKSDBBuffer* result = nullptr;
  try {
    FReadSize = blockSize * Count;
    FReadFilePos = GetHeaderSize() + static_cast<int64_t>(first - 1) * blockSize;
    // Only the whole blocks the read returns are taken, so the window needs
    // no clearing first.
    if (FReadBuffer.size() < static_cast<size_t>(FReadSize)) FReadBuffer.resize(static_cast<size_t>(FReadSize));
    uint8_t* area = FReadBuffer.data();
    // Blocks appended in the cache may not be on disk yet; only then may the
    // file be shorter than its header says.
    const bool tolerateShort = FTableManager != nullptr && FTableManager->GetWrittenTo() &&
                               (Exclusive() || FTableManager->GetInTransaction());
    const int32_t got = ReadAt(FReadFilePos, area, FReadSize, tolerateShort);
    ++FReads;
    FTotalReads += got;

    // A short read holds the blocks from the start of the window only.
    const int32_t n = std::max(got, 0) / blockSize;
    const int32_t last = first + n - 1;
    for (int32_t i = 0; i < n; ++i) DecryptBuffer(area + static_cast<int64_t>(i) * blockSize, blockSize);

    // From the block farthest from BufferNum to BufferNum itself, so that it
    // ends at the front of the most-recently-used list.
    auto take = [&](int32_t number) -> TKSDBBuffer* {
      const uint8_t* slot = area + static_cast<int64_t>(number - first) * blockSize;
      // A spilled block's bytes in the file are older than its own (making
      // room for an earlier block of the window may have spilled it).
      if (FSpilledCount > 0 && FindSpilled(number) != nullptr) return nullptr;
      if (TKSDBBuffer* cached = FindBuffer(number)) {
        cached->Read(slot);
        return cached;
      }
      std::unique_ptr<TKSDBBuffer> buffer = ObtainBuffer(number, DefinitionPos, true);
      TKSDBBuffer* raw = buffer.get();
      // Obtaining may have flushed and so refilled nothing of the window;
      // the slot is still the bytes read.  A block that does not decode is
      // dropped, so it must leave the recently-used list it already joined.
      try {
        raw->Read(slot);
      } catch (...) {
        Unlink(raw);
        throw;
      }
      InsertBuffer(std::move(buffer));
      return raw;
    };
    if (backward) {
      for (int32_t number = first; number <= std::min(last, BufferNum); ++number) {
        if (number != BufferNum && !KeepsReadAhead(Cursor, number)) continue;
        TKSDBBuffer* b = take(number);
        if (number == BufferNum) result = b;
      }
    } else {
      for (int32_t number = last; number >= first; --number) {
        if (number != BufferNum && !KeepsReadAhead(Cursor, number)) continue;
        TKSDBBuffer* b = take(number);
        if (number == BufferNum) result = b;
      }
    }
  } catch (...) {
    FReadSize = 0;
    FReadFilePos = 0;
    throw;
  }
  FReadSize = 0;
  FReadFilePos = 0;
  return result;
}

bool TKSDBBufferedFile::VisitBlocks(TKSDBCursor* Cursor, int32_t First, int32_t Count,
                                    const std::function<void(int32_t, uint8_t*)>& Visit, int32_t& Done) {
  Done = 0;
  if (IsRemote()) RaiseRemoteNotAvailable();
  const int32_t blockSize = GetIOBlockSize();
  if (First <= 0 || blockSize <= 0 || GetBufferSize() < 0) BuffersCorrupt();
  const int32_t used = GetIOBlocksUsed();
  Count = static_cast<int32_t>(std::min<int64_t>(Count, static_cast<int64_t>(used) - First + 1));
  Count = std::min(Count, std::max(INT32_MAX / blockSize, 1));
  if (Count <= 0) return true;
  const int32_t end = First + Count;  // one past the window

  // Only a window that the cache does not hold whole is read, and a read
  // looks for changes first, as a miss of GetBuffer does.
  // Numbers are unique, so the window is cached whole when its first block
  // starts a run of Count consecutive cached numbers.
  int32_t cachedRun = 0;
  for (auto it = FBuffers.lower_bound(First); it != FBuffers.end() && it->first == First + cachedRun && cachedRun < Count;
       ++it) {
    ++cachedRun;
  }
  // A visit may start a scan of its own over this file (a filter callback
  // that reads the table again): that one reads into a window of its own.
  std::vector<uint8_t> nested;
  std::vector<uint8_t>& area = FScanning ? nested : FScanBuffer;
  struct TScanning {
    bool& Flag;
    bool Saved;
    ~TScanning() { Flag = Saved; }
  } scanning{FScanning, FScanning};
  FScanning = true;
  int32_t got = 0;
  if (cachedRun < Count) {
    if (FTableManager != nullptr && !FTableManager->GetStrictChangeDetection() &&
        FTableManager->DetectChanges(Cursor)) {
      return false;
    }
    const int32_t bytes = blockSize * Count;
    if (area.size() < static_cast<size_t>(bytes)) area.resize(static_cast<size_t>(bytes));
    const bool tolerateShort = FTableManager != nullptr && FTableManager->GetWrittenTo() &&
                               (Exclusive() || FTableManager->GetInTransaction());
    const int32_t read =
        ReadAt(GetHeaderSize() + static_cast<int64_t>(First - 1) * blockSize, area.data(), bytes, tolerateShort);
    ++FCacheMisses;
    ++FReads;
    FTotalReads += read;
    got = std::max(read, 0) / blockSize;
    for (int32_t i = 0; i < got; ++i) DecryptBuffer(area.data() + static_cast<int64_t>(i) * blockSize, blockSize);
  }

  std::vector<uint8_t> spilled;
  for (int32_t number = First; number < end; ++number) {
    // A visit may change the cache, so each block is looked up afresh.
    const TSpilledBlock* away = FSpilledCount > 0 ? FindSpilled(number) : nullptr;
    if (away != nullptr) {
      spilled.resize(static_cast<size_t>(blockSize));
      ReadSpill(away->Slot, 1, spilled.data());
      DecryptBuffer(spilled.data(), blockSize);
      ++FCacheHits;
      Visit(number, spilled.data());
    } else if (TKSDBBuffer* cached = FindBuffer(number)) {
      ++FCacheHits;
      cached->IncUseCount();
      try {
        Visit(number, cached->Buffer());
      } catch (...) {
        cached->DecUseCount();
        throw;
      }
      cached->DecUseCount();
    } else if (number - First < got) {
      Visit(number, area.data() + static_cast<int64_t>(number - First) * blockSize);
    } else {
      break;
    }
    ++Done;
  }
  return true;
}

void TKSDBBufferedFile::PutBuffer(TKSDBBuffer* BufferToRelease) {
  if (BufferToRelease == nullptr) return;
  BufferToRelease->DecUseCount();
  if (BufferToRelease->IsDirty() && !BufferToRelease->WriteFlag()) {
    BufferToRelease->SetWriteFlag(true);
    FWriteBuffers.push_back(BufferToRelease);
  }
}

// ---------------------------------------------------------------------------
// Flushing and shrinking

bool TKSDBBufferedFile::FlushNewBlocks() {
  if (IsRemote()) return false;
  const int32_t blockSize = GetIOBlockSize();
  if (blockSize <= 0) BuffersCorrupt();
  // The file as it is on disk: the header's count already holds the new blocks.
  const int64_t onDisk = std::max<int64_t>(DiskSize() - GetHeaderSize(), 0) / blockSize;
  return WriteQueued(onDisk + 1);
}

bool TKSDBBufferedFile::FlushBuffers() { return WriteQueued(1); }

bool TKSDBBufferedFile::WriteQueued(int64_t FromNumber) {
  if (IsRemote()) return false;
  const bool wroteSpilled = WriteSpilled(FromNumber);
  if (Exclusive()) {
    FWriteBuffers.clear();
    for (const auto& [number, b] : FBuffers) {
      if (b->WriteFlag() && b->UseCount() == 0) FWriteBuffers.push_back(b);
    }
  }
  // The blocks below FromNumber stay queued, after whatever this call
  // leaves queued itself.
  std::vector<TKSDBBuffer*> kept;
  if (FromNumber > 1) {
    // In place, each side in its order: a large commit's queue is not
    // copied into a scratch list first.
    size_t taken = 0;
    for (TKSDBBuffer* b : FWriteBuffers) {
      if (b->Number() >= FromNumber) {
        FWriteBuffers[taken++] = b;
      } else {
        kept.push_back(b);
      }
    }
    FWriteBuffers.resize(taken);
  }
  struct TRequeue {
    std::vector<TKSDBBuffer*>& Queue;
    std::vector<TKSDBBuffer*>& Kept;
    ~TRequeue() { Queue.insert(Queue.end(), Kept.begin(), Kept.end()); }
  } requeue{FWriteBuffers, kept};
  if (FWriteBuffers.empty()) return wroteSpilled;
  // Blocks are queued in the order their changes were released (an index
  // update releases its path from the leaf up), so neighbours rarely follow
  // each other in the queue: in number order they form runs, each one
  // write.  The bytes written are the same.
  auto byNumber = [](const TKSDBBuffer* a, const TKSDBBuffer* b) { return a->Number() < b->Number(); };
  if (!std::is_sorted(FWriteBuffers.begin(), FWriteBuffers.end(), byNumber)) {
    std::sort(FWriteBuffers.begin(), FWriteBuffers.end(), byNumber);
  }

  const int32_t blockSize = GetIOBlockSize();
  if (blockSize <= 0) BuffersCorrupt();
  // One write moves at most kWriteAreaBytes (at least one block): a large
  // transaction's commit writes its thousands of neighbouring blocks in
  // pieces instead of copying them all into one more area first.
  const size_t maxRun = static_cast<size_t>(std::max(std::min(INT32_MAX, kWriteAreaBytes) / blockSize, 1));
  TWriteArea writeArea;
  size_t start = 0;
  while (start < FWriteBuffers.size()) {
    size_t end = start + 1;
    while (end < FWriteBuffers.size() && end - start < maxRun &&
           FWriteBuffers[end]->Number() == FWriteBuffers[end - 1]->Number() + 1) {
      ++end;
    }
    const auto runLength = static_cast<int32_t>(end - start);
    for (size_t i = start; i < end; ++i) {
      if (FWriteBuffers[i]->UseCount() > 0) {
        // The runs already written are clean and may be reused: off the list.
        FWriteBuffers.erase(FWriteBuffers.begin(), FWriteBuffers.begin() + static_cast<std::ptrdiff_t>(start));
        BuffersCorrupt();
      }
    }
    uint8_t* area = writeArea.Get(static_cast<size_t>(blockSize) * static_cast<size_t>(runLength));
    const int32_t firstNumber = FWriteBuffers[start]->Number();
    for (size_t i = start; i < end; ++i) {
      uint8_t* slot = area + static_cast<int64_t>(i - start) * blockSize;
      // Write fills the whole block, zeros after what the kind holds.
      FWriteBuffers[i]->Write(slot);
      PatchReadWindow(FWriteBuffers[i]->Number(), slot);
      EncryptBuffer(slot, blockSize);
    }
    try {
      WriteAt(GetHeaderSize() + static_cast<int64_t>(firstNumber - 1) * blockSize, area, blockSize * runLength);
    } catch (...) {
      // The bytes of this run and of every later one did not reach the file:
      // they stay changed and queued for the next flush.
      for (size_t i = start; i < end; ++i) {
        FWriteBuffers[i]->SetIsDirty(true);
        FWriteBuffers[i]->SetWriteFlag(true);
      }
      FWriteBuffers.erase(FWriteBuffers.begin(), FWriteBuffers.begin() + static_cast<std::ptrdiff_t>(start));
      throw;
    }
    // A read window in progress holds the older bytes of these blocks.
    for (size_t i = start; i < end; ++i) {
      const int64_t offset = GetHeaderSize() + static_cast<int64_t>(FWriteBuffers[i]->Number() - 1) * blockSize;
      if (FReadSize > 0 && offset >= FReadFilePos && offset < FReadFilePos + FReadSize) {
        FWriteBuffers[i]->SetReadFlag(true);
      }
    }
    if (FTableManager != nullptr) FTableManager->SetWrittenTo();
    ++FWrites;
    start = end;
  }
  FWriteBuffers.clear();
  return true;
}

void TKSDBBufferedFile::PatchReadWindow(int32_t Number, const uint8_t* PlainBlock) {
  if (FReadSize <= 0) return;
  const int32_t blockSize = GetIOBlockSize();
  const int64_t offset = GetHeaderSize() + static_cast<int64_t>(Number - 1) * blockSize;
  if (offset < FReadFilePos || offset + blockSize > FReadFilePos + FReadSize) return;
  std::memcpy(FReadBuffer.data() + (offset - FReadFilePos), PlainBlock, blockSize);
}

void TKSDBBufferedFile::FreeBuffers() {
  DropSpill();
  ++FCacheGeneration;
  FDiskSizeMeasured = false;
  FFirstBuffer = nullptr;
  FLastBuffer = nullptr;
  FWriteBuffers.clear();
  for (const auto& [number, b] : FBuffers) delete b;
  FBuffers.clear();
}

void TKSDBBufferedFile::AdjustBuffers() {
  const int32_t target = std::max(GetMaxBuffers(), 1);
  // After a large transaction the cache can be thousands of buffers over its
  // limit: choose the victims in one walk from the least recently used end
  // and drop them together, rather than one search and one erase each.  A
  // victim leaves the most-recently-used list as it is chosen, which is all
  // that marks it: every other cached buffer stays linked.
  size_t chosen = 0;
  auto unlinked = [this](const TKSDBBuffer* b) {
    return b->FPrevBuffer == nullptr && b->FNextBuffer == nullptr && FFirstBuffer != b;
  };
  auto choose = [&]() {
    const size_t excess = FBuffers.size() - static_cast<size_t>(target);
    for (TKSDBBuffer* b = FLastBuffer; b != nullptr && chosen < excess;) {
      TKSDBBuffer* prev = b->FPrevBuffer;
      if (!b->IsDirty() && !b->WriteFlag() && b->UseCount() == 0) {
        Unlink(b);
        ++chosen;
      }
      b = prev;
    }
  };
  if (static_cast<int32_t>(FBuffers.size()) > target) {
    choose();
    if (static_cast<int32_t>(FBuffers.size() - chosen) > target && Exclusive() && MayFlushToMakeRoom() &&
        FlushBuffers()) {
      choose();
    }
  }
  if (chosen > 0) {
    std::erase_if(FWriteBuffers, unlinked);
    std::erase_if(FBuffers, [&](const auto& b) {
      if (!unlinked(b.second)) return false;
      delete b.second;
      return true;
    });
  }
  FBufferCapacity = std::max(static_cast<int32_t>(FBuffers.size()), target);
  FWriteBuffers.reserve(FBufferCapacity);
}

// ---------------------------------------------------------------------------
// Undo points

void TKSDBBufferedFile::BeginUndo() {
  if (FUndoActive) EndUndo();
  KeepHeaderForUndo();
  FUndoBlocksUsed = GetIOBlocksUsed();
  // 0 marks a buffer that no point has seen.
  if (++FUndoPoint == 0) ++FUndoPoint;
  FUndoBytes = 0;
  FUndoGivenUp = false;
  FUndoActive = true;
}

void TKSDBBufferedFile::KeepBeforeImageOf(TKSDBBuffer* B) {
  B->FUndoPoint = FUndoPoint;
  // A block appended since the point goes as a whole.
  if (B->Number() > FUndoBlocksUsed) return;
  // A transaction that changes more of the table than a quarter of the
  // transaction memory limit keeps no images: its commit that fails leaves
  // what it wrote, to be repaired, rather than doubling the memory it takes.
  FUndoBytes += B->Size();
  if (FUndoBytes > KSDBGetEngineManager()->TransactionMemoryLimit() / 4) {
    EndUndo();
    FUndoGivenUp = true;
    return;
  }
  std::unique_ptr<TKSDBBuffer> image;
  if (FImagePool.empty()) {
    image = CreateBuffer();
  } else {
    image = std::move(FImagePool.back());
    FImagePool.pop_back();
  }
  image->Copy(*B);
  FBeforeImages.push_back(TBeforeImage{B->Number(), std::move(image)});
}

void TKSDBBufferedFile::EndUndo() {
  // A few images are kept for the next post; a large one's go.
  constexpr size_t kPooledImages = 32;
  for (TBeforeImage& kept : FBeforeImages) {
    if (FImagePool.size() < kPooledImages && kept.Image) FImagePool.push_back(std::move(kept.Image));
  }
  FBeforeImages.clear();
  FUndoActive = false;
}

void TKSDBBufferedFile::Undo() {
  if (!FUndoActive) return;
  FUndoActive = false;
  // A transaction's spilled blocks hold its changes only.
  DropSpill();
  RestoreHeaderForUndo();
  const int32_t used = GetIOBlocksUsed();
  // The blocks appended since the point leave the cache (every holder of
  // one gave it back as the failure unwound; one still held stays, and the
  // next append finds the cache corrupt rather than a freed buffer).
  for (auto it = FBuffers.upper_bound(used); it != FBuffers.end();) {
    TKSDBBuffer* b = it->second;
    if (b->UseCount() > 0) {
      ++it;
      continue;
    }
    Unlink(b);
    ForgetWrite(b);
    delete b;
    it = FBuffers.erase(it);
  }
  // Every kept block gets its bytes back and is written again: the failed
  // post may have written its own bytes over the block in the file.  A
  // block met again after it left the cache (written, or spilled) has a
  // later image too: the earliest one is restored last.
  for (auto it = FBeforeImages.rbegin(); it != FBeforeImages.rend(); ++it) {
    TBeforeImage& kept = *it;
    if (kept.Number > used) continue;
    TKSDBBuffer* b = FindBuffer(kept.Number);
    if (b != nullptr) {
      b->Copy(*kept.Image);
    } else {
      // The block left the cache after the post had it written.
      std::unique_ptr<TKSDBBuffer> image = std::move(kept.Image);
      image->SetNumber(kept.Number);
      image->ClearUseCount();
      image->SetWriteFlag(false);
      LinkFront(image.get());
      b = image.get();
      InsertBuffer(std::move(image));
    }
    b->FUndoPoint = 0;
    b->SetReadFlag(false);
    b->SetIsDirty(true);
    if (!b->WriteFlag()) {
      b->SetWriteFlag(true);
      FWriteBuffers.push_back(b);
    }
  }
  EndUndo();
  // Block numbers remembered during the post may name blocks that are gone.
  ++FCacheGeneration;
  FDiskSizeMeasured = false;
  // A file that grew past its header's end is cut back; one that cannot be
  // is cut by a later repair, and the blocks are written over as the file
  // grows again.
  try {
    const int64_t logical = FileSize();
    if (DiskSize() > logical) {
      LockFile();
      try {
        if (Seek(logical, KSDB_SEEK_FROM_START) == logical) Write(nullptr, 0);
      } catch (...) {
        UnlockFile();
        throw;
      }
      UnlockFile();
      FDiskSizeMeasured = false;
    }
  } catch (const std::exception&) {
  }
}

// ---------------------------------------------------------------------------
// Spilled blocks

std::vector<TKSDBBufferedFile::TSpilledBlock>::iterator TKSDBBufferedFile::SpilledFrom(int64_t Number) {
  return std::lower_bound(FSpilled.begin(), FSpilled.end(), Number,
                          [](const TSpilledBlock& b, int64_t n) { return b.Number < n; });
}

TKSDBBufferedFile::TSpilledBlock* TKSDBBufferedFile::FindSpilled(int32_t Number) {
  auto it = SpilledFrom(Number);
  return it != FSpilled.end() && it->Number == Number && it->Slot >= 0 ? &*it : nullptr;
}

void TKSDBBufferedFile::ReadSpill(int32_t Slot, int32_t Count, uint8_t* Area) {
  const int64_t blockSize = GetIOBlockSize();
  const int64_t bytes = blockSize * Count;
  if (bytes > INT32_MAX || KSDBFileReadAt(FSpillHandle, Slot * blockSize, Area, static_cast<int32_t>(bytes)) != bytes) {
    RaiseFileError(KSDB_READERR);
  }
}

bool TKSDBBufferedFile::SpillChanges() {
  if (!SpillsChanges() || FSpillRefused || InMemory() || IsRemote() || MayFlushToMakeRoom()) return false;
  const int32_t blockSize = GetIOBlockSize();
  if (blockSize <= 0) return false;
  const int64_t keepBytes = KSDBGetEngineManager()->TransactionMemoryLimit() / std::max(GetSpillKeepShare(), 1);
  const size_t keep = std::max(static_cast<size_t>(std::max(GetMaxBuffers(), 1)),
                               static_cast<size_t>(keepBytes / blockSize));
  if (FBuffers.size() < keep) return false;

  // A quarter of what memory keeps goes at a time, the least recently used
  // first, so that the lists are compacted once for many blocks.
  const size_t batch = std::max<size_t>(keep / 4, 1);
  std::vector<TKSDBBuffer*> chosen;
  chosen.reserve(batch);
  for (TKSDBBuffer* b = FLastBuffer; b != nullptr && chosen.size() < batch; b = b->FPrevBuffer) {
    if (b->IsDirty() && b->WriteFlag() && b->UseCount() == 0 && !b->ReadFlag()) chosen.push_back(b);
  }
  if (chosen.empty()) return false;
  if (FSpillHandle == 0) {
    const int32_t handle = KSDBFileCreateUnnamed(KSDBGetTempDir());
    if (handle <= 0) {
      FSpillRefused = true;
      return false;
    }
    FSpillHandle = handle;
  }

  // Neighbouring blocks in neighbouring slots: the flush reads and writes
  // them as runs.
  std::sort(chosen.begin(), chosen.end(), [](const TKSDBBuffer* a, const TKSDBBuffer* b) {
    return a->Number() < b->Number();
  });
  std::vector<int32_t> slots(chosen.size());
  for (int32_t& slot : slots) {
    if (FFreeSpillSlots.empty()) {
      slot = FSpillSlots++;
    } else {
      slot = FFreeSpillSlots.back();
      FFreeSpillSlots.pop_back();
    }
  }
  const size_t maxRun = static_cast<size_t>(std::max(kWriteAreaBytes / blockSize, 1));
  TWriteArea writeArea;
  size_t written = 0;
  bool failed = false;
  while (written < chosen.size() && !failed) {
    size_t end = written + 1;
    while (end < chosen.size() && end - written < maxRun && slots[end] == slots[end - 1] + 1) ++end;
    uint8_t* area = writeArea.Get(static_cast<size_t>(blockSize) * (end - written));
    for (size_t i = written; i < end; ++i) {
      uint8_t* slot = area + static_cast<int64_t>(i - written) * blockSize;
      chosen[i]->Write(slot);
      EncryptBuffer(slot, blockSize);
    }
    const int64_t bytes = static_cast<int64_t>(blockSize) * static_cast<int64_t>(end - written);
    const int64_t position = static_cast<int64_t>(slots[written]) * blockSize;
    if (bytes > INT32_MAX || KSDBFileWriteAt(FSpillHandle, position, area, static_cast<int32_t>(bytes)) != bytes) {
      // Nothing of this batch counts as spilled: its buffers stay changed
      // and queued, and the cache grows from now on.
      failed = true;
      end = chosen.size();
      for (size_t i = 0; i < chosen.size(); ++i) {
        chosen[i]->SetIsDirty(true);
        chosen[i]->SetWriteFlag(true);
      }
    }
    written = end;
  }
  if (failed) {
    FFreeSpillSlots.insert(FFreeSpillSlots.end(), slots.begin(), slots.end());
    FSpillRefused = true;
    return false;
  }

  // The entries: a block spilled before keeps its place, the others are
  // merged in (appended blocks come after every entry).
  const size_t before = FSpilled.size();
  for (size_t i = 0; i < chosen.size(); ++i) {
    const int32_t number = chosen[i]->Number();
    auto it = std::lower_bound(FSpilled.begin(), FSpilled.begin() + static_cast<std::ptrdiff_t>(before), number,
                               [](const TSpilledBlock& b, int32_t n) { return b.Number < n; });
    if (it != FSpilled.begin() + static_cast<std::ptrdiff_t>(before) && it->Number == number) {
      it->Slot = slots[i];
    } else {
      FSpilled.push_back(TSpilledBlock{number, slots[i]});
    }
  }
  if (before > 0 && FSpilled.size() > before && FSpilled[before].Number < FSpilled[before - 1].Number) {
    std::inplace_merge(FSpilled.begin(), FSpilled.begin() + static_cast<std::ptrdiff_t>(before), FSpilled.end(),
                       [](const TSpilledBlock& a, const TSpilledBlock& b) { return a.Number < b.Number; });
  }
  FSpilledCount += static_cast<int32_t>(chosen.size());

  // Out of the cache: the lists keep every other buffer.
  for (TKSDBBuffer* b : chosen) Unlink(b);
  auto unlinked = [this](const TKSDBBuffer* b) {
    return b->FPrevBuffer == nullptr && b->FNextBuffer == nullptr && FFirstBuffer != b;
  };
  std::erase_if(FWriteBuffers, unlinked);
  std::erase_if(FBuffers, [&](const auto& b) {
    if (!unlinked(b.second)) return false;
    delete b.second;
    return true;
  });
  return true;
}

TKSDBBuffer* TKSDBBufferedFile::TakeSpilled(int32_t Number, int32_t DefinitionPos) {
  TSpilledBlock* entry = FindSpilled(Number);
  if (entry == nullptr) return nullptr;
  const int32_t blockSize = GetIOBlockSize();
  const int32_t slot = entry->Slot;
  std::vector<uint8_t> bytes(static_cast<size_t>(blockSize));
  ReadSpill(slot, 1, bytes.data());
  DecryptBuffer(bytes.data(), blockSize);
  // Out of the spill first: making room for it may spill others.
  entry->Slot = -1;
  --FSpilledCount;
  std::unique_ptr<TKSDBBuffer> buffer;
  try {
    buffer = ObtainBuffer(Number, DefinitionPos, true);
    buffer->Read(bytes.data());
  } catch (...) {
    if (buffer) Unlink(buffer.get());
    auto it = SpilledFrom(Number);
    if (it != FSpilled.end() && it->Number == Number && it->Slot < 0) {
      it->Slot = slot;
      ++FSpilledCount;
    }
    throw;
  }
  FFreeSpillSlots.push_back(slot);
  // Changed and not yet queued: the caller's release queues it.
  buffer->SetIsDirty(true);
  TKSDBBuffer* raw = buffer.get();
  InsertBuffer(std::move(buffer));
  return raw;
}

bool TKSDBBufferedFile::WriteSpilled(int64_t FromNumber) {
  if (FSpilledCount == 0) {
    // A spill refused in this transaction may work in the next one.
    FSpillRefused = false;
    return false;
  }
  const int32_t blockSize = GetIOBlockSize();
  if (blockSize <= 0) BuffersCorrupt();
  const size_t maxRun = static_cast<size_t>(std::max(std::min(INT32_MAX, kWriteAreaBytes) / blockSize, 1));
  auto from = SpilledFrom(FromNumber);
  TWriteArea writeArea;
  bool wrote = false;
  size_t i = static_cast<size_t>(from - FSpilled.begin());
  while (i < FSpilled.size()) {
    if (FSpilled[i].Slot < 0) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < FSpilled.size() && end - i < maxRun && FSpilled[end].Slot >= 0 &&
           FSpilled[end].Number == FSpilled[end - 1].Number + 1) {
      ++end;
    }
    uint8_t* area = writeArea.Get(static_cast<size_t>(blockSize) * (end - i));
    // The run's bytes come in pieces of neighbouring slots; they are
    // enciphered already.
    for (size_t j = i; j < end;) {
      size_t k = j + 1;
      while (k < end && FSpilled[k].Slot == FSpilled[k - 1].Slot + 1) ++k;
      ReadSpill(FSpilled[j].Slot, static_cast<int32_t>(k - j), area + static_cast<int64_t>(j - i) * blockSize);
      j = k;
    }
    // A run that fails stays spilled, and so do the runs after it.
    WriteAt(GetHeaderSize() + static_cast<int64_t>(FSpilled[i].Number - 1) * blockSize, area,
            blockSize * static_cast<int32_t>(end - i));
    // Their slots are not handed out again: the commit's flushes write
    // every spilled block and the file goes (after a failed write the
    // slots written before it only stay unused).
    for (size_t j = i; j < end; ++j) {
      FSpilled[j].Slot = -1;
      --FSpilledCount;
    }
    if (FTableManager != nullptr) FTableManager->SetWrittenTo();
    ++FWrites;
    wrote = true;
    i = end;
  }
  if (FSpilledCount == 0) DropSpill();
  return wrote;
}

void TKSDBBufferedFile::DropSpill() {
  if (FSpillHandle != 0) KSDBFileClose(FSpillHandle);
  FSpillHandle = 0;
  FSpilled.clear();
  FSpilled.shrink_to_fit();
  FFreeSpillSlots.clear();
  FFreeSpillSlots.shrink_to_fit();
  FSpilledCount = 0;
  FSpillSlots = 0;
  FSpillRefused = false;
}

}  // namespace ksdb
