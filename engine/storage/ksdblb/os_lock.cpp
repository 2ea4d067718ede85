// Byte-range locks.
//
// The kernel's open-file-description locks keep other handles out, in this
// process and in others, and survive the process opening and closing other
// descriptors of the file.  They do not refuse a second lock through the
// same handle, which the engine relies on, so each handle also keeps the
// ranges it holds and refuses any overlap itself.

#include <fcntl.h>

#include <algorithm>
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
  KSDBCountLockCall();
  return ::fcntl(Fd, F_OFD_SETLK, &lock) == 0;
}

// Exact, non-empty ranges that stay clear of the sharing byte.
bool ValidRange(int64_t Length, int64_t Offset) {
  return Offset >= 0 && Length >= 1 && Length <= kShareByte - Offset;
}

}  // namespace

// --- THeldRanges --------------------------------------------------------------

osimpl::THeldRanges::TMap::const_iterator osimpl::THeldRanges::Holding(const TMap& Map, int64_t Byte) {
  auto next = Map.upper_bound(Byte);
  if (next == Map.begin()) return Map.end();
  auto prior = std::prev(next);
  return prior->first + prior->second - 1 >= Byte ? prior : Map.end();
}

bool osimpl::THeldRanges::Overlaps(int64_t First, int64_t Last) const {
  for (const TMap* map : {&FRanges, &FSingles}) {
    auto next = map->upper_bound(First);
    if (next != map->end() && next->first <= Last) return true;
    if (Holding(*map, First) != map->end()) return true;
  }
  return false;
}

void osimpl::THeldRanges::Add(int64_t Offset, int64_t Length) {
  if (Length != 1) {
    FRanges.emplace(Offset, Length);
    return;
  }
  // Joins the run that ends just before it and the one that starts just after.
  auto next = FSingles.upper_bound(Offset);
  if (next != FSingles.begin()) {
    auto prior = std::prev(next);
    if (prior->first + prior->second == Offset) {
      ++prior->second;
      if (next != FSingles.end() && next->first == Offset + 1) {
        prior->second += next->second;
        FSingles.erase(next);
      }
      return;
    }
  }
  if (next != FSingles.end() && next->first == Offset + 1) {
    const int64_t count = next->second + 1;
    FSingles.erase(next);
    FSingles.emplace(Offset, count);
    return;
  }
  FSingles.emplace(Offset, 1);
}

bool osimpl::THeldRanges::HoldsExact(int64_t Offset, int64_t Length) const {
  if (Length != 1) {
    auto it = FRanges.find(Offset);
    return it != FRanges.end() && it->second == Length;
  }
  return Holding(FSingles, Offset) != FSingles.end();
}

void osimpl::THeldRanges::RemoveExact(int64_t Offset, int64_t Length) {
  if (Length != 1) {
    FRanges.erase(Offset);
    return;
  }
  auto run = Holding(FSingles, Offset);
  if (run == FSingles.end()) return;
  const int64_t first = run->first;
  const int64_t last = run->first + run->second - 1;
  FSingles.erase(run);
  if (first < Offset) FSingles.emplace(first, Offset - first);
  if (Offset < last) FSingles.emplace(Offset + 1, last - Offset);
}

bool osimpl::THeldRanges::HoldsWithin(int64_t First, int64_t Last) const {
  // Longer ranges: none may start before First and reach it, nor start
  // within and reach past Last.
  auto first = FRanges.lower_bound(First);
  if (first != FRanges.begin()) {
    auto prior = std::prev(first);
    if (prior->first + prior->second - 1 >= First) return false;
  }
  auto end = FRanges.upper_bound(Last);
  if (first != end) {
    auto tail = std::prev(end);
    if (tail->first + tail->second - 1 > Last) return false;
    return true;
  }
  // Single bytes may run across either end: the bytes within count.
  auto next = FSingles.upper_bound(Last);
  if (next == FSingles.begin()) return false;
  auto prior = std::prev(next);
  return prior->first + prior->second - 1 >= First;
}

void osimpl::THeldRanges::RemoveWithin(int64_t First, int64_t Last) {
  FRanges.erase(FRanges.lower_bound(First), FRanges.upper_bound(Last));
  // The parts of runs within go, the parts outside stay.
  auto run = FSingles.upper_bound(First);
  if (run != FSingles.begin() && std::prev(run)->first + std::prev(run)->second - 1 >= First) run = std::prev(run);
  auto runEnd = FSingles.upper_bound(Last);
  if (run == runEnd) return;
  const int64_t headFirst = run->first;
  const int64_t tailLast = std::prev(runEnd)->first + std::prev(runEnd)->second - 1;
  FSingles.erase(run, runEnd);
  if (headFirst < First) FSingles.emplace(headFirst, First - headFirst);
  if (tailLast > Last) FSingles.emplace(Last + 1, tailLast - Last);
}

int64_t osimpl::THeldRanges::SinglesWithin(int64_t First, int64_t Last) const {
  auto next = FRanges.upper_bound(First);
  if ((next != FRanges.end() && next->first <= Last) || Holding(FRanges, First) != FRanges.end()) return -1;
  int64_t count = 0;
  auto run = FSingles.upper_bound(First);
  if (run != FSingles.begin() && std::prev(run)->first + std::prev(run)->second - 1 >= First) run = std::prev(run);
  for (; run != FSingles.end() && run->first <= Last; ++run) {
    count += std::min(Last, run->first + run->second - 1) - std::max(First, run->first) + 1;
  }
  return count;
}

bool KSDBFileLock(int32_t Handle, int64_t Length, int64_t Offset) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (!ValidRange(Length, Offset)) return Fail(EINVAL);
  const int64_t last = Offset + Length - 1;
  std::lock_guard guard(file->RangeSection);
  if (file->Ranges.Overlaps(Offset, last)) return Fail(EAGAIN);
  if (!SetRange(file->Fd, file->ReadLocks ? F_RDLCK : F_WRLCK, Length, Offset)) {
    return Fail(errno == EACCES ? EAGAIN : errno);
  }
  file->Ranges.Add(Offset, Length);
  return true;
}

bool KSDBFileLockOver(int32_t Handle, int64_t Length, int64_t Offset, int64_t Held) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (!ValidRange(Length, Offset) || Length == 1) return Fail(EINVAL);
  const int64_t last = Offset + Length - 1;
  std::lock_guard guard(file->RangeSection);
  if (file->Ranges.SinglesWithin(Offset, last) != Held) return Fail(EAGAIN);
  // The kernel joins a description's own locks into the new one; only
  // another description's bytes refuse it.
  if (!SetRange(file->Fd, file->ReadLocks ? F_RDLCK : F_WRLCK, Length, Offset)) {
    return Fail(errno == EACCES ? EAGAIN : errno);
  }
  if (Held > 0) file->Ranges.RemoveWithin(Offset, last);
  file->Ranges.Add(Offset, Length);
  return true;
}

bool KSDBFileUnlock(int32_t Handle, int64_t Length, int64_t Offset) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  std::lock_guard guard(file->RangeSection);
  if (!file->Ranges.HoldsExact(Offset, Length)) return Fail(ENOLCK);
  if (!SetRange(file->Fd, F_UNLCK, Length, Offset)) return Fail(errno);
  file->Ranges.RemoveExact(Offset, Length);
  return true;
}

bool KSDBFileUnlockWithin(int32_t Handle, int64_t Length, int64_t Offset) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (!ValidRange(Length, Offset)) return Fail(EINVAL);
  const int64_t last = Offset + Length - 1;
  std::lock_guard guard(file->RangeSection);
  if (!file->Ranges.HoldsWithin(Offset, last)) return Fail(ENOLCK);
  if (!SetRange(file->Fd, F_UNLCK, Length, Offset)) return Fail(errno);
  file->Ranges.RemoveWithin(Offset, last);
  return true;
}

bool KSDBFileUnlockTwo(int32_t Handle, int64_t Length1, int64_t Offset1, int64_t Length2, int64_t Offset2) {
  auto file = FindHandle(Handle);
  if (!file) return false;
  if (!ValidRange(Length1, Offset1) || !ValidRange(Length2, Offset2) || Offset1 + Length1 > Offset2) {
    return Fail(EINVAL);
  }
  std::lock_guard guard(file->RangeSection);
  if (!file->Ranges.HoldsExact(Offset1, Length1) || !file->Ranges.HoldsExact(Offset2, Length2)) return Fail(ENOLCK);
  // Unlocking the bytes between would give back whatever else this handle
  // holds there.
  if (Offset1 + Length1 < Offset2 && file->Ranges.Overlaps(Offset1 + Length1, Offset2 - 1)) return Fail(EAGAIN);
  if (!SetRange(file->Fd, F_UNLCK, Offset2 + Length2 - Offset1, Offset1)) return Fail(errno);
  file->Ranges.RemoveExact(Offset1, Length1);
  file->Ranges.RemoveExact(Offset2, Length2);
  return true;
}

}  // namespace ksdb
