// Reading, writing, seeking, truncating and flushing open files.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

using namespace osimpl;

// Moves the position that KSDBFileRead, KSDBFileWrite and KSDBFileTruncate work from; the calls
// ending in At take their own and leave this one alone. Returns the new position from the start of
// the file, or -1 with the last error set.
int64_t KSDBFileSeek(int32_t Handle, int32_t Origin, int64_t Offset) {
  auto file = FindHandle(Handle);
  if (!file) return -1;
  int whence;
  switch (Origin) {
    case KSDBSeekFromStart: whence = SEEK_SET; break;
    case KSDBSeekFromCurrent: whence = SEEK_CUR; break;
    case KSDBSeekFromEnd: whence = SEEK_END; break;
    default: Fail(EINVAL); return -1;
  }
  off_t position = ::lseek(file->Fd, Offset, whence);
  if (position < 0) {
    Fail(errno);
    return -1;
  }
  return position;
}

namespace {

// Asks the system for the length and stores it in KnownSize. A failure stores -1, so the next
// KSDBFileKnownSize measures again instead of answering with an old length.
int64_t MeasureSize(OpenFile& File) {
  KSDBCountFileCall(false);
  struct stat info {};
  if (::fstat(File.Fd, &info) != 0) {
    File.KnownSize.store(-1);
    Fail(errno);
    return -1;
  }
  File.KnownSize.store(info.st_size);
  return info.st_size;
}

// A write that reached End: the known length grows to it.
void WroteUpTo(OpenFile& File, int64_t End) {
  int64_t known = File.KnownSize.load();
  // A failed exchange reloads known, so the loop ends once another thread has stored -1 or a
  // length of at least End. With 4096 known, a write ending at 4608 raises it to 4608 and one
  // ending at 1024 changes nothing.
  while (known >= 0 && known < End && !File.KnownSize.compare_exchange_weak(known, End)) {
  }
}

}  // namespace

int64_t KSDBFileGetSize(int32_t Handle) {
  auto file = FindHandle(Handle);
  if (!file) return -1;
  return MeasureSize(*file);
}

// Makes no system call while a length is known, so growth made through another handle does not
// show here; KSDBFileGetSize measures every time.
int64_t KSDBFileKnownSize(int32_t Handle) {
  auto file = FindHandle(Handle);
  if (!file) return -1;
  const int64_t known = file->KnownSize.load();
  return known >= 0 ? known : MeasureSize(*file);
}

namespace {

// Reads Count bytes at Position, or at the current position when Position is
// negative; stops early only at the end of the file.
int32_t ReadBytes(int32_t Handle, int64_t Position, void* Buffer, int32_t Count) {
  auto file = FindHandle(Handle);
  if (!file) return -1;
  KSDBCountFileCall(false);
  if (FaultHit(fkRead)) return -1;
  if (Count < 0) {
    Fail(EINVAL);
    return -1;
  }
  auto* bytes = static_cast<char*>(Buffer);
  int32_t done = 0;
  while (done < Count) {
    // pread leaves the handle's position alone, so each round adds done to the offset itself; read
    // moves the position along.
    ssize_t n = Position < 0 ? ::read(file->Fd, bytes + done, Count - done)
                             : ::pread(file->Fd, bytes + done, Count - done, Position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes have arrived gives the short count; only one before the first
      // byte returns -1.
      if (done > 0) break;
      Fail(errno);
      return -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t WriteBytes(int32_t Handle, int64_t Position, const void* Buffer, int32_t Count) {
  auto file = FindHandle(Handle);
  if (!file) return -1;
  if (FaultHit(fkWrite) || GrowFaultHit(file->Fd, Position, Count)) return -1;
  if (!file->CanWrite) {
    Fail(EACCES);
    return -1;
  }
  if (Count < 0) {
    Fail(EINVAL);
    return -1;
  }
  const auto* bytes = static_cast<const char*>(Buffer);
  // A write at the handle's own position leaves the length unknown.
  if (Position < 0) file->KnownSize.store(-1);
  // May be less than Count, in which case the loop writes just that part and HookAfterWrite then
  // ends the process.
  const int32_t toWrite = HookBeforeWrite(*file, Position, Buffer, Count);
  int32_t done = 0;
  while (done < toWrite) {
    ssize_t n = Position < 0 ? ::write(file->Fd, bytes + done, toWrite - done)
                             : ::pwrite(file->Fd, bytes + done, toWrite - done, Position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A write that stopped part-way reports what reached the file; the
      // caller sees the short count.
      int error = errno;
      if (Position >= 0) WroteUpTo(*file, Position + done);
      // Set even when some bytes were written, so a caller that sees a short count can find the
      // reason in the last error.
      Fail(error);
      return done > 0 ? done : -1;
    }
    done += static_cast<int32_t>(n);
  }
  if (Position >= 0) WroteUpTo(*file, Position + done);
  HookAfterWrite();
  return done;
}

}  // namespace

int32_t KSDBFileRead(int32_t Handle, void* Buffer, int32_t Count) { return ReadBytes(Handle, -1, Buffer, Count); }

int32_t KSDBFileWrite(int32_t Handle, const void* Buffer, int32_t Count) {
  return WriteBytes(Handle, -1, Buffer, Count);
}

int32_t KSDBFileReadAt(int32_t Handle, int64_t Position, void* Buffer, int32_t Count) {
  // A negative position means the handle's own one to ReadBytes, so it must be refused here.
  if (Position < 0) {
    Fail(EINVAL);
    return -1;
  }
  return ReadBytes(Handle, Position, Buffer, Count);
}

int32_t KSDBFileWriteAt(int32_t Handle, int64_t Position, const void* Buffer, int32_t Count) {
  if (Position < 0) {
    Fail(EINVAL);
    return -1;
  }
  return WriteBytes(Handle, Position, Buffer, Count);
}

// Cuts the file at the handle's current position, so callers seek first; a position past the end
// lengthens the file instead.
bool KSDBFileTruncate(int32_t Handle) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (!file->CanWrite) return Fail(EACCES);
  off_t position = ::lseek(file->Fd, 0, SEEK_CUR);
  if (position >= 0) HookBeforeTruncate(*file, position);
  // The order matters: ftruncate is not reached when the position could not be read.
  if (position < 0 || ::ftruncate(file->Fd, position) != 0) {
    file->KnownSize.store(-1);
    return Fail(errno);
  }
  file->KnownSize.store(position);
  return true;
}

namespace {

bool SyncFile(int32_t Handle, bool DataOnly) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (FaultHit(fkFlush)) return false;
  // A handle opened without write access has written nothing, so there is nothing to flush and the
  // call succeeds.
  if (!file->CanWrite) return true;
  // When the hook stands in for the disk, no system call is made, yet the sync is still recorded
  // below.
  if (!HookBeforeSync() && (DataOnly ? ::fdatasync(file->Fd) : ::fsync(file->Fd)) != 0) return Fail(errno);
  HookFileSynced(*file);
  return true;
}

}  // namespace

bool KSDBFileDataSync(int32_t Handle) { return SyncFile(Handle, true); }

bool KSDBFileFlush(int32_t Handle) { return SyncFile(Handle, false); }

}  // namespace ksdb
