// Shared file objects: the base object's handles, positions and in-process
// range locks, and the memory and disk kinds.
#include "engine/storage/ksdben/files.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/files_internal.h"
#include "engine/storage/ksdblb/os.h"

namespace ksdb {

// Implements the shared file objects in three layers. The base keeps handle numbers, a position
// per handle, a logical size and sorted lock ranges; its Read and Write move positions without
// touching a byte. The memory kind calls them and then copies to or from its pages, while the disk
// kind forwards to the operating-system wrappers. Methods holding FFileSection call others that
// enter it again, so the section must be re-entrant. Disk failures go through KSDBFileOSError,
// which stores the engine code as pending and returns it for the caller to negate or to replace
// with -1.
int32_t KSDBFileOSError() {
  const int32_t code = KSDBOSErrorToEngineCode();
  KSDBSetPendingOSError(code);
  return code;
}


// ---------------------------------------------------------------------------
// TKSDBFile

TKSDBFile::TKSDBFile(TKSDBEngineManager* Owner, const std::string& FileName)
    : FEngineManager(Owner), FFileName(FileName) {
}

TKSDBFile::~TKSDBFile() = default;

int64_t TKSDBFile::GetFileSize() { return FFileSize; }

// The pointer leads into FHandlesList, so it holds only until a handle is added or removed. The
// caller keeps FFileSection for as long as it uses the entry.
TKSDBFileHandleEntry* TKSDBFile::FindHandle(int32_t FileHandle) {
  for (auto& entry : FHandlesList) {
    if (entry.Handle == FileHandle) return &entry;
  }
  return nullptr;
}

// The counter is raised before use, so the first handle is 1 and a closed number does not come
// back: open, open, close 1, open gives 3. The caller holds FFileSection.
int32_t TKSDBFile::AddHandle() {
  ++FLastHandle;
  FHandlesList.push_back({FLastHandle, 0});
  ++FUseCount;
  return FLastHandle;
}

int32_t TKSDBFile::CreateNew() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  FFileSize = 0;
  return AddHandle();
}

int32_t TKSDBFile::Open() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  return AddHandle();
}

void TKSDBFile::Close(int32_t FileHandle) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  auto it = std::find_if(FHandlesList.begin(), FHandlesList.end(),
                         [FileHandle](const TKSDBFileHandleEntry& e) { return e.Handle == FileHandle; });
  // An unknown handle is ignored before the count is touched, which keeps FUseCount equal to the
  // number of entries.
  if (it == FHandlesList.end()) return;
  FHandlesList.erase(it);
  if (FUseCount > 0) --FUseCount;
}

// Changes only the name held here; the disk kind calls it once the system has renamed the file.
int32_t TKSDBFile::Rename(const std::string& NewName) {
  FFileName = NewName;
  return 0;
}

int32_t TKSDBFile::Delete() { return 0; }

// Works out how much a read would yield and advances the position, leaving the buffer alone. With
// a size of 100 and a position of 90, a request for 20 returns 10 and leaves the position at 100.
int32_t TKSDBFile::Read(int32_t FileHandle, void* /*Buffer*/, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  TKSDBFileHandleEntry* entry = FindHandle(FileHandle);
  if (entry == nullptr || NumBytes <= 0) return 0;
  if (entry->Position < 0 || entry->Position > FFileSize) return 0;
  int64_t count = std::min<int64_t>(NumBytes, FFileSize - entry->Position);
  entry->Position += count;
  return static_cast<int32_t>(count);
}

int32_t TKSDBFile::Write(int32_t FileHandle, const void* /*Buffer*/, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  TKSDBFileHandleEntry* entry = FindHandle(FileHandle);
  if (entry == nullptr || NumBytes < 0) return 0;
  // A position before the start cannot be written; it would wrap the size.
  if (entry->Position < 0) return 0;
  // The size is assigned here, so it can shrink as well as grow; the ordinary write below takes
  // the maximum and can only extend it.
  if (NumBytes == 0) {
    FFileSize = entry->Position;
    return 0;
  }
  entry->Position += NumBytes;
  FFileSize = std::max(FFileSize, entry->Position);
  return NumBytes;
}

bool TKSDBFile::Flush(int32_t /*FileHandle*/, bool /*DataOnly*/) { return true; }

// Holding the section over both calls keeps another thread from moving this handle between them.
// Seek answers 0 for an unknown handle, so such a call gives -1 at any other Position, and at
// Position 0 the count of 0 from Read.
int32_t TKSDBFile::ReadAt(int32_t FileHandle, int64_t Position, void* Buffer, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (Seek(FileHandle, Position, KSDB_SEEK_FROM_START) != Position) return -1;
  return Read(FileHandle, Buffer, NumBytes);
}

int32_t TKSDBFile::WriteAt(int32_t FileHandle, int64_t Position, const void* Buffer, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (Seek(FileHandle, Position, KSDB_SEEK_FROM_START) != Position) return -1;
  return Write(FileHandle, Buffer, NumBytes);
}

// The new position is not held within the file. Past the end, Read returns 0 and a write extends
// the size; before the start, both return 0. An unknown origin leaves the position as it was.
int64_t TKSDBFile::Seek(int32_t FileHandle, int64_t Position, int32_t From) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  TKSDBFileHandleEntry* entry = FindHandle(FileHandle);
  if (entry == nullptr) return 0;
  switch (From) {
    case KSDB_SEEK_FROM_START:
      entry->Position = Position;
      break;
    case KSDB_SEEK_FROM_CURRENT:
      entry->Position += Position;
      break;
    case KSDB_SEEK_FROM_END:
      entry->Position = FFileSize + Position;
      break;
    default:
      break;
  }
  return entry->Position;
}

bool TKSDBFile::Lock(int64_t Offset, int64_t LockLength) {
  std::lock_guard<TKSDBCriticalSection> hold(FLockSection);
  if (LockLength <= 0 || Offset < 0 || Offset > INT64_MAX - (LockLength - 1)) return false;
  const int64_t last = Offset + LockLength - 1;
  // Finds the first held range starting at or after Offset. As ranges are sorted and never
  // overlap, only this one and its predecessor can collide. With 10..19 held, a request for 15..24
  // fails on the predecessor and one for 5..12 on the successor. No owner is recorded, so a
  // repeated request is refused too.
  auto it = std::lower_bound(FLocksList.begin(), FLocksList.end(), Offset,
                             [](const TKSDBLockRange& r, int64_t v) { return r.FirstByte < v; });
  if (it != FLocksList.end() && it->FirstByte == Offset) return false;
  if (it != FLocksList.begin() && std::prev(it)->LastByte >= Offset) return false;
  if (it != FLocksList.end() && it->FirstByte <= last) return false;
  // Room grows from 8192 entries in steps of 1024. Reserving moves the list and invalidates the
  // iterator, so the insertion point must be looked up again.
  if (FLocksList.size() == FLocksList.capacity()) {
    FLocksList.reserve(FLocksList.empty() ? 8192 : FLocksList.capacity() + 1024);
    it = std::lower_bound(FLocksList.begin(), FLocksList.end(), Offset,
                          [](const TKSDBLockRange& r, int64_t v) { return r.FirstByte < v; });
  }
  FLocksList.insert(it, {Offset, last, LockLength});
  return true;
}

// Replaces Held single-byte locks by one lock of the whole range. With bytes 10 and 12 locked,
// offset 10, length 5 and Held 2 leave the one range 10..14. Every test comes before the erase, so
// a refusal leaves the list unchanged.
bool TKSDBFile::LockOver(int64_t Offset, int64_t LockLength, int64_t Held) {
  std::lock_guard<TKSDBCriticalSection> hold(FLockSection);
  if (LockLength <= 1) return false;
  std::vector<TKSDBLockRange>::iterator first, end;
  if (!LocksWithin(Offset, LockLength, first, end) || end - first != Held) return false;
  for (auto it = first; it != end; ++it)
    if (it->Length != 1) return false;
  // The iterator returned by erase marks where the removed entries stood, which is the sorted
  // place for the merged range.
  first = FLocksList.erase(first, end);
  FLocksList.insert(first, {Offset, Offset + LockLength - 1, LockLength});
  return true;
}

// Matches by first byte alone and drops the whole range found there, whatever length is passed. An
// Offset in the middle of a held range releases nothing.
bool TKSDBFile::Unlock(int64_t Offset, int64_t /*LockLength*/) {
  std::lock_guard<TKSDBCriticalSection> hold(FLockSection);
  auto it = std::lower_bound(FLocksList.begin(), FLocksList.end(), Offset,
                             [](const TKSDBLockRange& r, int64_t v) { return r.FirstByte < v; });
  if (it == FLocksList.end() || it->FirstByte != Offset) return false;
  FLocksList.erase(it);
  return true;
}

// A file in memory takes no system call per lock: it releases one by one.
bool TKSDBFile::UnlockTwo(int64_t /*Offset1*/, int64_t /*Length1*/, int64_t /*Offset2*/, int64_t /*Length2*/) {
  return false;
}

// The caller holds FLockSection, and the iterators last until the list changes. A range with no
// locks in it succeeds with First equal to End, so callers must test for that themselves.
bool TKSDBFile::LocksWithin(int64_t Offset, int64_t LockLength, std::vector<TKSDBLockRange>::iterator& First,
                            std::vector<TKSDBLockRange>::iterator& End) {
  if (LockLength <= 0 || Offset < 0 || Offset > INT64_MAX - (LockLength - 1)) return false;
  const int64_t last = Offset + LockLength - 1;
  First = std::lower_bound(FLocksList.begin(), FLocksList.end(), Offset,
                           [](const TKSDBLockRange& r, int64_t v) { return r.FirstByte < v; });
  if (First != FLocksList.begin() && std::prev(First)->LastByte >= Offset) return false;
  End = std::upper_bound(FLocksList.begin(), FLocksList.end(), last,
                         [](int64_t v, const TKSDBLockRange& r) { return v < r.FirstByte; });
  // Only the last range found can stick out beyond the end. With 10..14 and 20..29 held, asking
  // for 10..24 fails because 29 lies past 24.
  return First == End || std::prev(End)->LastByte <= last;
}

bool TKSDBFile::UnlockWithin(int64_t Offset, int64_t LockLength) {
  std::lock_guard<TKSDBCriticalSection> hold(FLockSection);
  std::vector<TKSDBLockRange>::iterator first, end;
  // Finding nothing to release counts as failure, as does a lock reaching across an end; in both
  // cases the list stays whole.
  if (!LocksWithin(Offset, LockLength, first, end) || first == end) return false;
  FLocksList.erase(first, end);
  return true;
}

// ---------------------------------------------------------------------------
// TKSDBMemoryFile

TKSDBMemoryFile::TKSDBMemoryFile(TKSDBEngineManager* Owner, const std::string& FileName)
    : TKSDBFile(Owner, FileName) {}

TKSDBMemoryFile::~TKSDBMemoryFile() = default;

void TKSDBMemoryFile::ResizeFileBuffer(int64_t NewSize) {
  if (NewSize <= 0) {
    FFileBuffers.clear();
    FFileBufferSize = 0;
    return;
  }
  // Rounds up to whole pages: 65536 stays one page, 65537 becomes 131072.
  const int64_t rounded = (NewSize + KSDB_MEMORY_PAGE_SIZE - 1) / KSDB_MEMORY_PAGE_SIZE * KSDB_MEMORY_PAGE_SIZE;
  while (FFileBufferSize < rounded) {
    // The page is in the list before the size counts it, so the two still agree if an allocation
    // throws. Pages added up to then are kept.
    FFileBuffers.push_back(std::make_unique<uint8_t[]>(KSDB_MEMORY_PAGE_SIZE));  // value-initialised: zeros
    FFileBufferSize += KSDB_MEMORY_PAGE_SIZE;
  }
}

int32_t TKSDBMemoryFile::CreateNew() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  // Drops the old pages, so a file created again under this object does not show its former bytes.
  ResizeFileBuffer(0);
  return TKSDBFile::CreateNew();
}

int32_t TKSDBMemoryFile::Read(int32_t FileHandle, void* Buffer, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  const int32_t count = TKSDBFile::Read(FileHandle, Buffer, NumBytes);
  if (count <= 0) return count;
  // The base call has already advanced the position, so the start is worked back from it. A
  // positive count means that the handle was found, hence no null test.
  const int64_t start = FindHandle(FileHandle)->Position - count;
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t pos = start + done;
    const int64_t page = pos / KSDB_MEMORY_PAGE_SIZE;
    const int64_t offset = pos % KSDB_MEMORY_PAGE_SIZE;
    // A piece ends at the page boundary at the latest: 100 bytes at 65500 are read as 36 from the
    // first page and 64 from the second.
    const int64_t piece = std::min<int64_t>(count - done, KSDB_MEMORY_PAGE_SIZE - offset);
    if (page < static_cast<int64_t>(FFileBuffers.size())) {
      std::memcpy(out + done, FFileBuffers[page].get() + offset, piece);
    } else {
      // The size was extended by a zero-length write without pages behind it.
      std::memset(out + done, 0, piece);
    }
    done += piece;
  }
  return count;
}

int32_t TKSDBMemoryFile::Write(int32_t FileHandle, const void* Buffer, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  TKSDBFileHandleEntry* entry = FindHandle(FileHandle);
  if (entry == nullptr || NumBytes < 0 || entry->Position < 0) return 0;
  // The pages come first: a size that memory cannot hold is a failed write
  // (a short count) that changes nothing.
  if (entry->Position > INT64_MAX - NumBytes) return 0;
  try {
    // With NumBytes 0 this covers the coming end of the file, and at position 0 it frees every
    // page.
    ResizeFileBuffer(entry->Position + NumBytes);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const int64_t oldSize = FFileSize;
  const int32_t count = TKSDBFile::Write(FileHandle, Buffer, NumBytes);
  if (NumBytes == 0) {
    // Bytes cut off and then re-grown must read as zeros, as on disk.
    if (FFileSize < FFileBufferSize) {
      // Cutting keeps the pages, so everything from the new end to the last page's end is cleared.
      // Cut to 70000 with three pages, the first pass clears the second page from offset 4464 and
      // the next clears the whole third page.
      int64_t pos = FFileSize;
      while (pos < FFileBufferSize) {
        const int64_t page = pos / KSDB_MEMORY_PAGE_SIZE;
        const int64_t offset = pos % KSDB_MEMORY_PAGE_SIZE;
        std::memset(FFileBuffers[page].get() + offset, 0, KSDB_MEMORY_PAGE_SIZE - offset);
        pos += KSDB_MEMORY_PAGE_SIZE - offset;
      }
    }
    return count;
  }
  if (count <= 0) return count;
  if (entry->Position > oldSize || entry->Position > FFileBufferSize) ResizeFileBuffer(entry->Position);
  // The base write changes the position and size but not the handle list, so entry is still valid
  // and the old position can be recovered from it.
  const int64_t start = entry->Position - count;
  const auto* in = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < count) {
    const int64_t pos = start + done;
    const int64_t page = pos / KSDB_MEMORY_PAGE_SIZE;
    const int64_t offset = pos % KSDB_MEMORY_PAGE_SIZE;
    const int64_t piece = std::min<int64_t>(count - done, KSDB_MEMORY_PAGE_SIZE - offset);
    // Unlike Read, this needs no branch for an absent page, because the growth above put pages
    // behind the whole range.
    std::memcpy(FFileBuffers[page].get() + offset, in + done, piece);
    done += piece;
  }
  return count;
}

// ---------------------------------------------------------------------------
// TKSDBPhysicalFile

TKSDBPhysicalFile::TKSDBPhysicalFile(TKSDBEngineManager* Owner, const std::string& FileName)
    : TKSDBFile(Owner, FileName) {}

TKSDBPhysicalFile::~TKSDBPhysicalFile() { CloseHandle(); }

// Zero means no open handle throughout this class. Resetting it lets the destructor, Open and
// Close call this repeatedly without closing a descriptor twice.
void TKSDBPhysicalFile::CloseHandle() {
  if (FPhysicalHandle != 0 && FPhysicalHandle != -1) KSDBFileClose(FPhysicalHandle);
  FPhysicalHandle = 0;
}

// The length comes from the system, as this kind's writes do not update FFileSize. A failed query
// returns 0, which looks the same as an empty file.
int64_t TKSDBPhysicalFile::GetFileSize() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return 0;
  const int64_t size = KSDBFileGetSize(FPhysicalHandle);
  return size < 0 ? 0 : size;
}

int64_t TKSDBPhysicalFile::GetKnownFileSize() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return 0;
  const int64_t size = KSDBFileKnownSize(FPhysicalHandle);
  return size < 0 ? 0 : size;
}

int32_t TKSDBPhysicalFile::CreateNew() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  CloseHandle();
  const int32_t handle = KSDBFileCreate(FFileName, FTemporary, FHidden);
  // FPhysicalHandle is set only after success, so a failure leaves it at 0. The code is negated to
  // tell it from handle numbers, which start at 1.
  if (handle == -1) return -KSDBFileOSError();
  FPhysicalHandle = handle;
  // Clears what an earlier open may have left, since the file just created is open for writing.
  FReadOnly = false;
  FMarkedReadOnly = false;
  return TKSDBFile::CreateNew();
}

int32_t TKSDBPhysicalFile::Open() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  // Only the first user opens the file. Later ones get a new number on the same system handle, and
  // with it the access and exclusive mode chosen then.
  if (FUseCount == 0) {
    CloseHandle();
    FMarkedReadOnly = false;
    // A file opened for writing is refused with access denied when it may
    // not be written: it is then marked read-only and opened for reading.
    // Asked for reading, the file's attributes say whether it is marked.
    if (FReadOnly) {
      const int32_t attributes = KSDBFileAttributes(FFileName);
      if (attributes == -1) return -KSDBFileOSError();
      FMarkedReadOnly = attributes == 1;
    }
    int32_t handle = KSDBFileOpen(FFileName, FReadOnly, FExclusive, FHidden, FTemporary);
    if (handle == -1) {
      if (FReadOnly) return -KSDBFileOSError();
      // Read before the retry, because the second open can replace the system error this depends
      // on. Any failure leads to the retry, but only access denied marks the file read-only.
      const bool denied = KSDBFileOSError() == KSDB_OSEACCES;
      handle = KSDBFileOpen(FFileName, true, FExclusive, FHidden, FTemporary);
      if (handle == -1) return -KSDBFileOSError();
      // The fallback is remembered in the object, so users can see it and a later first open asks
      // for reading from the start.
      FReadOnly = true;
      FMarkedReadOnly = denied;
    }
    FPhysicalHandle = handle;
  }
  return TKSDBFile::Open();
}

void TKSDBPhysicalFile::Close(int32_t FileHandle) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  // The base drops the entry first, so the count tested next is current and the system handle goes
  // with the last user.
  TKSDBFile::Close(FileHandle);
  if (FUseCount == 0) CloseHandle();
}

int32_t TKSDBPhysicalFile::Rename(const std::string& NewName) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  // The disk comes first: if the system refuses, FFileName still names the file that exists.
  if (!KSDBFileRename(FFileName, NewName)) return -KSDBFileOSError();
  return TKSDBFile::Rename(NewName);
}

// Removes the file by name only; the system handle and the entries in FHandlesList are left for
// Close.
int32_t TKSDBPhysicalFile::Delete() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (!KSDBFileDelete(FFileName)) return -KSDBFileOSError();
  return 0;
}

// FileHandle is ignored because all users share one position, so a seek and the read that relies
// on it must stay under one hold of the section. Without an open handle the result is -1 and no
// pending code is stored.
int32_t TKSDBPhysicalFile::Read(int32_t /*FileHandle*/, void* Buffer, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return -1;
  if (NumBytes <= 0) return 0;
  const int32_t count = KSDBFileRead(FPhysicalHandle, Buffer, NumBytes);
  if (count < 0) KSDBFileOSError();
  return count;
}

int32_t TKSDBPhysicalFile::Write(int32_t /*FileHandle*/, const void* Buffer, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0 || NumBytes < 0) return -1;
  if (NumBytes == 0) {
    // The wrapper is given no length: the end falls at the shared position, so the caller must
    // have sought there under the same hold.
    if (!KSDBFileTruncate(FPhysicalHandle)) {
      KSDBFileOSError();
      return -1;
    }
    return 0;
  }
  const int32_t count = KSDBFileWrite(FPhysicalHandle, Buffer, NumBytes);
  if (count < 0) KSDBFileOSError();
  return count;
}

// The section stays held until the system has finished, so reads and writes by other threads on
// this object wait for the flush.
bool TKSDBPhysicalFile::Flush(int32_t /*FileHandle*/, bool DataOnly) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return false;
  if (!(DataOnly ? KSDBFileDataSync(FPhysicalHandle) : KSDBFileFlush(FPhysicalHandle))) {
    KSDBFileOSError();
    return false;
  }
  return true;
}

int64_t TKSDBPhysicalFile::Seek(int32_t /*FileHandle*/, int64_t Position, int32_t From) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return 0;
  // The wrapper takes the origin before the position, the reverse of this method's order.
  return KSDBFileSeek(FPhysicalHandle, From, Position);
}

// One positioned call takes the place of the base's seek and read, so the shared position plays no
// part and other users keep theirs.
int32_t TKSDBPhysicalFile::ReadAt(int32_t /*FileHandle*/, int64_t Position, void* Buffer, int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return -1;
  if (NumBytes <= 0) return 0;
  const int32_t count = KSDBFileReadAt(FPhysicalHandle, Position, Buffer, NumBytes);
  if (count < 0) KSDBFileOSError();
  return count;
}

// Keeps the checks and results of ReadAt and differs only in the wrapper it calls.
int32_t TKSDBPhysicalFile::ReadDirectAt(int32_t /*FileHandle*/, int64_t Position, void* Buffer,
                                        int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return -1;
  if (NumBytes <= 0) return 0;
  const int32_t count = KSDBFileReadDirect(FPhysicalHandle, Position, Buffer, NumBytes);
  if (count < 0) KSDBFileOSError();
  return count;
}

bool TKSDBPhysicalFile::DropSystemCache() {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  return FPhysicalHandle != 0 && KSDBFileDropCache(FPhysicalHandle);
}

// A count of 0 gives -1 here, whereas the base WriteAt passes it on to Write, which sets the end
// of the file.
int32_t TKSDBPhysicalFile::WriteAt(int32_t /*FileHandle*/, int64_t Position, const void* Buffer,
                                   int32_t NumBytes) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  // Setting the end of the file stays with Seek and Write.
  if (FPhysicalHandle == 0 || NumBytes <= 0) return -1;
  const int32_t count = KSDBFileWriteAt(FPhysicalHandle, Position, Buffer, NumBytes);
  if (count < 0) KSDBFileOSError();
  return count;
}

// Disk locks are left to the wrappers; FLocksList and FLockSection are not used, and FFileSection
// guards the handle instead. The wrapper takes the length before the offset, and as both are
// 64-bit integers the compiler would not notice a swap.
bool TKSDBPhysicalFile::Lock(int64_t Offset, int64_t LockLength) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return false;
  return KSDBFileLock(FPhysicalHandle, LockLength, Offset);
}

bool TKSDBPhysicalFile::LockOver(int64_t Offset, int64_t LockLength, int64_t Held) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return false;
  return KSDBFileLockOver(FPhysicalHandle, LockLength, Offset, Held);
}

// The length is handed on here, while the base ignores it, so callers must pass the one they
// locked with.
bool TKSDBPhysicalFile::Unlock(int64_t Offset, int64_t LockLength) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return false;
  return KSDBFileUnlock(FPhysicalHandle, LockLength, Offset);
}

bool TKSDBPhysicalFile::UnlockWithin(int64_t Offset, int64_t LockLength) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return false;
  return KSDBFileUnlockWithin(FPhysicalHandle, LockLength, Offset);
}

// The base always returns false, leaving the caller to release one by one; here both ranges go
// down in a single call, each with its length first.
bool TKSDBPhysicalFile::UnlockTwo(int64_t Offset1, int64_t Length1, int64_t Offset2, int64_t Length2) {
  std::lock_guard<TKSDBCriticalSection> hold(FFileSection);
  if (FPhysicalHandle == 0) return false;
  return KSDBFileUnlockTwo(FPhysicalHandle, Length1, Offset1, Length2, Offset2);
}

}  // namespace ksdb
