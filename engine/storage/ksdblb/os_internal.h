// Private to the operating-system wrappers: the table of open handles, the
// name resolution and the fault hook that the os*.cpp files share.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/storage/ksdblb/os.h"

namespace ksdb::osimpl {

// The byte that carries the sharing of a file: no byte-range lock of the
// engine may reach it.
constexpr int64_t kShareByte = INT64_MAX;

// The byte ranges one handle holds, each to be released as it was taken.
// Ranges of more than one byte are kept one entry each, first byte ->
// length.  Single bytes, the engine's record locks, come by the thousand
// and mostly side by side (a transaction's appends): runs of neighbouring
// ones share an entry, first byte -> count, and a release splits its run.
class THeldRanges {
 public:
  // Whether any held byte lies in First..Last.
  bool Overlaps(int64_t First, int64_t Last) const;
  // Records a range that overlaps none held.
  void Add(int64_t Offset, int64_t Length);
  // Whether the range is held exactly so; Remove forgets it.
  bool HoldsExact(int64_t Offset, int64_t Length) const;
  void RemoveExact(int64_t Offset, int64_t Length);
  // Whether some range lies within First..Last and no longer range reaches
  // across either end; Remove forgets every range within.
  bool HoldsWithin(int64_t First, int64_t Last) const;
  void RemoveWithin(int64_t First, int64_t Last);
  // The single bytes held in First..Last, or -1 when a longer range
  // overlaps them.
  int64_t SinglesWithin(int64_t First, int64_t Last) const;
  bool Empty() const { return FRanges.empty() && FSingles.empty(); }

 private:
  using TMap = std::map<int64_t, int64_t>;
  // The entry of Map whose bytes take in Byte, or end().
  static TMap::const_iterator Holding(const TMap& Map, int64_t Byte);

  TMap FRanges;
  TMap FSingles;
};

// One open handle.  Its descriptor is read-write unless the user may not
// write the file; CanWrite says whether the opener asked for write access.
struct OpenFile {
  int Fd = -1;
  bool CanWrite = false;
  bool ReadLocks = false;  // read-only descriptor: its locks are read locks

  // The ranges this handle holds; no two overlap.
  std::mutex RangeSection;
  THeldRanges Ranges;
  // The length as last measured and then moved by this process's own writes
  // and truncations through the handle; -1 when not known.
  std::atomic<int64_t> KnownSize{-1};
};

// The open file of a handle, or nothing with EBADF as the last error.
std::shared_ptr<OpenFile> FindHandle(int32_t Handle);

// Sets the last error (and errno) and returns false.
bool Fail(int Error);

// The native (UTF-8) path for a Windows-1252 name: the existing entry of its
// folder whose name matches without regard to case when the name as given
// does not exist, else the name as given.
std::string ResolveName(const std::string& Name);

// The same, also giving the status of the resolved path as stat() sees it
// (links followed): true with St filled, or false with errno set.  One
// system call when the name exists as given.
bool ResolveAndStat(const std::string& Name, std::string& Native, struct stat& St);

// The native path of a name as given, not resolved.
std::string NativeName(const std::string& Name);

// True when the user may write the file at Native (with its status St).
// The superuser may write anything, so a file without any write permission
// bit counts as marked read-only for it too.
bool UserMayWrite(const std::string& Native, const struct stat& St);
bool ModeForbidsWrite(const struct stat& St);

// Opens Native for a hold of its sharing byte: read-write when possible,
// else read-only (ReadOnlyFd tells).  Never blocks on special files.
int OpenDescriptor(const std::string& Native, int Flags, bool AllowReadOnly, bool& ReadOnlyFd);

// Takes the sharing byte: a write lock for exclusive use (a read lock on a
// read-only descriptor), else a read lock.  False (EBUSY) when someone else
// holds it in a conflicting way.
bool HoldSharing(int Fd, bool Exclusive, bool ReadOnlyFd);

// Closes Fd keeping the current errno.
void CloseKeepError(int Fd);

// True when this call of Kind is to fail (the last error is then set).
bool FaultHit(TKSDBFileFaultKind Kind);
// The fault of a write of Count bytes at Position (the handle's own position
// when negative) that would
// make the file longer.
bool GrowFaultHit(int Fd, int64_t Position, int32_t Count);

// Windows-1252 case folding of file names (to upper case).
std::string FoldName(const std::string& Name);

}  // namespace ksdb::osimpl

namespace ksdb::osimpl {

// The test hooks of os_hooks.cpp around the system calls of the other
// wrappers.  Each costs one relaxed load while the hooks are off.
//
// Before a write of Count bytes at Position (the handle's own position when
// negative): returns how many of them to write (fewer when the process is to
// die half-way through this write).
int32_t HookBeforeWrite(OpenFile& File, int64_t Position, const void* Buffer, int32_t Count);
// After that write: ends the process when it was the one armed.
void HookAfterWrite();
// Before a file or folder sync: ends the process when it is the one armed.
// True when the power-cut recorder stands in for the disk: the sync is then
// only recorded (a test's killed process loses nothing the system holds).
bool HookBeforeSync();
void HookFileSynced(OpenFile& File);
void HookFolderSynced();
// Before a truncation of File to Length.
void HookBeforeTruncate(OpenFile& File, int64_t Length);
// A file created (Existed: it was there before and was emptied) or about to
// be deleted, by its native name.
void HookCreated(const std::string& Native, bool Existed);
void HookDeleting(const std::string& Native);

}  // namespace ksdb::osimpl
