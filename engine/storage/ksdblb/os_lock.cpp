// Byte-range locks.
//
// The kernel's open-file-description locks keep other handles out, in this
// process and in others, and survive the process opening and closing other
// descriptors of the file.  They do not refuse a second lock through the
// same handle, which the engine relies on, so each handle also keeps the
// ranges it holds and refuses any overlap itself.

#include <fcntl.h>

#include <cerrno>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

using namespace osimpl;

namespace {

bool SetRange(int Fd, short Type, int64_t Length, int64_t Offset) {
  struct flock lock = {};
  lock.l_type = Type;
  lock.l_whence = SEEK_SET;
  lock.l_start = Offset;
  lock.l_len = Length;
  return ::fcntl(Fd, F_OFD_SETLK, &lock) == 0;
}

// Exact, non-empty ranges that stay clear of the sharing byte.
bool ValidRange(int64_t Length, int64_t Offset) {
  return Offset >= 0 && Length >= 1 && Length <= kShareByte - Offset;
}

// True when the held range just before Next reaches Offset or past it.
template <typename Ranges>
bool PriorReaches(const Ranges& ranges, typename Ranges::const_iterator next, int64_t Offset) {
  if (next == ranges.begin()) return false;
  const auto prior = std::prev(next);
  return prior->first + prior->second - 1 >= Offset;
}

}  // namespace

bool KSDBFileLock(int32_t Handle, int64_t Length, int64_t Offset) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (!ValidRange(Length, Offset)) return Fail(EINVAL);
  const int64_t last = Offset + Length - 1;
  std::lock_guard guard(file->RangeSection);
  auto& ranges = file->Ranges;
  // The first range starting after Offset, and the one before it.
  auto next = ranges.upper_bound(Offset);
  if (next != ranges.end() && next->first <= last) return Fail(EAGAIN);
  if (PriorReaches(ranges, next, Offset)) return Fail(EAGAIN);
  if (!SetRange(file->Fd, file->ReadLocks ? F_RDLCK : F_WRLCK, Length, Offset)) {
    return Fail(errno == EACCES ? EAGAIN : errno);
  }
  ranges.emplace(Offset, Length);
  return true;
}

bool KSDBFileUnlock(int32_t Handle, int64_t Length, int64_t Offset) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  std::lock_guard guard(file->RangeSection);
  auto it = file->Ranges.find(Offset);
  if (it == file->Ranges.end() || it->second != Length) return Fail(ENOLCK);
  if (!SetRange(file->Fd, F_UNLCK, Length, Offset)) return Fail(errno);
  file->Ranges.erase(it);
  return true;
}

bool KSDBFileUnlockWithin(int32_t Handle, int64_t Length, int64_t Offset) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (!ValidRange(Length, Offset)) return Fail(EINVAL);
  const int64_t last = Offset + Length - 1;
  std::lock_guard guard(file->RangeSection);
  auto& ranges = file->Ranges;
  auto first = ranges.lower_bound(Offset);
  if (PriorReaches(ranges, first, Offset)) return Fail(ENOLCK);
  auto end = ranges.upper_bound(last);
  if (first == end) return Fail(ENOLCK);
  auto tail = std::prev(end);
  if (tail->first + tail->second - 1 > last) return Fail(ENOLCK);
  if (!SetRange(file->Fd, F_UNLCK, Length, Offset)) return Fail(errno);
  ranges.erase(first, end);
  return true;
}

}  // namespace ksdb
