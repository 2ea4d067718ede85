// Operating-system wrappers: files, byte-range locks, names and errors.
//
// The engine reaches the operating system only through these routines, and
// they give it the semantics of the Windows file services it was designed
// for, on Linux:
//
// - A file handle is a signed 32-bit number greater than 0; -1 means "not
//   opened".  Handles are never 0, so a holder may use 0 for "closed".
// - Byte-range locks never block, have exact lengths, may lie anywhere up to
//   offset 2^63-2 (far beyond the end of the file), and are exclusive.  They
//   are open-file-description locks, so they belong to the handle and stay
//   when the process opens and closes other descriptors of the file.  Inside
//   the process a handle keeps a table of the ranges it holds and refuses an
//   overlapping lock even through that same handle.
// - Sharing: every open handle holds a lock on byte 2^63-1 (a read lock when
//   opened shared, a write lock when opened exclusively or created).  An
//   exclusive open, a create, a delete or a rename of a file that someone
//   else holds open fails with the sharing violation, which maps to 11013
//   `KSDB_OSEACCES`; nothing is truncated before that lock is held.
// - A handle opened read-only reads through a read-write descriptor whenever
//   the user may write the file, so that its locks are exclusive too; only a
//   file the user may not write is read through a read-only descriptor, whose
//   locks fall back to read locks (they still keep every writer out).
// - Names are Windows-1252 text; the file-name part is matched without
//   regard to case inside its folder (the name that exists is used; new
//   files get the name as given).  Nothing is hidden; "marked read-only"
//   means the user may not write the file.
//
// No routine here raises.  A failure returns the value documented and sets
// the calling thread's last error (an errno number, see KSDBGetLastOSError),
// which the caller maps at once with KSDBOSErrorToEngineCode.
//
// All routines are safe to call from any thread.  The file routines do not
// serialise the use of one handle: its users do (the shared file position
// in particular).
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace ksdb {

// ---------------------------------------------------------------------------
// Files

// 1 when the file is marked read-only (the user may not write it), else 0.
// -1 when the name cannot be queried; the last error is then ENOENT whatever
// the cause, so an inaccessible folder reads as a missing file.
int32_t KSDBFileAttributes(const std::string& Name);

// How KSDBFileOpen of Name would go, the file opened for writing or, refused
// that, for reading (ReadOnly: for reading only), without opening it: 0 when
// it opens for writing, 1 when only for reading, 2 when only for reading
// because writing is denied (the file is marked read-only); -1 with the last
// error set when it would not open.
int32_t KSDBFileProbeOpen(const std::string& Name, bool ReadOnly);

// The file's last-write time in local time as a 32-bit DOS date (high word)
// and time (low word); -1 when the name is not a file or the time has no DOS
// form (before 1980 or after 2107).
int32_t KSDBFileAge(const std::string& Name);

// True when Name is an existing file (a directory does not count), whatever
// its time stamp.
bool KSDBFileExists(const std::string& Name);

// Opens an existing file: read access alone when ReadOnly, else read and
// write; exclusive use when Exclusive, else shared for reading and writing
// with other openers.  Hidden and Temporary are accepted for the callers'
// sake and have no effect here.  Returns the handle or -1.  Opening for
// writing a file the user may not write fails with EACCES.  The length the
// open saw is the handle's first known size (KSDBFileKnownSize).
int32_t KSDBFileOpen(const std::string& Name, bool ReadOnly, bool Exclusive, bool Hidden,
                     bool Temporary);

// Creates the file, or empties an existing one, with read and write access
// for exclusive use.  An existing file is emptied only once the exclusive
// hold is had; a file the user may not write is refused (EACCES).  Returns
// the handle or -1.
int32_t KSDBFileCreate(const std::string& Name, bool Temporary, bool Hidden);

// Creates a file without a name in the folder Folder, readable and writable
// by its owner only: no other opener finds it by a name, and it is gone when
// the handle closes (or the process ends).  Returns the handle or -1.
int32_t KSDBFileCreateUnnamed(const std::string& Folder);

// Closes the handle; its locks go with it.
bool KSDBFileClose(int32_t Handle);

// Who may read and write a file: its read and write permission bits and its
// group (-1: whatever group the system gives a new file).  Known is false
// when there was nothing to look at.
struct TKSDBFileAccess {
  bool Known = false;
  uint32_t Mode = 0;
  int64_t Group = -1;
};

// Of an existing file: its read and write bits and its group.
TKSDBFileAccess KSDBFileAccessOf(const std::string& Name);
// What a folder gives its first files: its read and write bits (the
// execute bits dropped) and, when it is setgid, its group.  Not known for
// a sticky folder, whose files stay their makers' own.
TKSDBFileAccess KSDBFolderAccess(const std::string& Folder);
// Open to no one that A or B keeps out: the bits both have, and the group
// bits only where both name one group.
TKSDBFileAccess KSDBCommonAccess(const TKSDBFileAccess& A, const TKSDBFileAccess& B);
// Gives a file the process owns exactly that access, whatever the umask
// made of it; its owner always keeps reading and writing it.  When the
// group cannot be given (the process is no member of it) the file loses its
// group bits instead.  Nothing when the access is not known; false (EPERM)
// for a file another account owns.
bool KSDBFileSetAccess(const std::string& Name, const TKSDBFileAccess& Access);
// Whether the user may make and remove files in Folder.
bool KSDBFolderMayWrite(const std::string& Folder);
bool KSDBFileSetAccess(int32_t Handle, const TKSDBFileAccess& Access);

// Deletes a file.  Refused while anyone holds it open (the sharing
// violation), when it is marked read-only (EACCES) or names a directory.
bool KSDBFileDelete(const std::string& Name);

// Renames a file.  Never replaces: fails with EEXIST when NewName exists
// (under any case, unless it is OldName itself); refused while anyone holds
// OldName open.  A folder is renamed as well, without the sharing check.
bool KSDBFileRename(const std::string& OldName, const std::string& NewName);

// Seek origins.
constexpr int32_t KSDBSeekFromStart = 0;
constexpr int32_t KSDBSeekFromCurrent = 1;
constexpr int32_t KSDBSeekFromEnd = 2;

// Moves the handle's position (Origin 0 from the start, 1 from the current
// position, 2 from the end) and returns the new position; Origin 2 with
// Offset 0 gives the file size.  -1 on failure.
int64_t KSDBFileSeek(int32_t Handle, int32_t Origin, int64_t Offset);
// The length of an open file, or -1; the handle's position stays.
int64_t KSDBFileGetSize(int32_t Handle);
// The length as KSDBFileGetSize last measured it, moved on by every write
// and truncation made through the handle since, without a system call;
// measured when not known (after a write at the handle's own position).
// What other processes wrote since the last measure is not in it.
int64_t KSDBFileKnownSize(int32_t Handle);

// Bytes read at the current position (fewer at the end of the file), or -1.
int32_t KSDBFileRead(int32_t Handle, void* Buffer, int32_t Count);

// Bytes written at the current position, or -1 (fewer than Count when the
// device failed part-way, ENOSPC for instance).  A handle opened read-only
// refuses with EACCES.  Count 0 writes nothing.
int32_t KSDBFileWrite(int32_t Handle, const void* Buffer, int32_t Count);

// The same at Position, leaving the handle's position where it was: one
// system call, and no seek that another user of the handle could disturb.
int32_t KSDBFileReadAt(int32_t Handle, int64_t Position, void* Buffer, int32_t Count);
int32_t KSDBFileWriteAt(int32_t Handle, int64_t Position, const void* Buffer, int32_t Count);

// Sets the end of the file at the current position.
bool KSDBFileTruncate(int32_t Handle);

// Writes the file's buffers to the disk.  Trivially true for a handle opened
// read-only (it has nothing to write).
bool KSDBFileFlush(int32_t Handle);
// The same for the file's bytes and length only (fdatasync): its times are
// left to the system.
bool KSDBFileDataSync(int32_t Handle);

// Writes a folder's entries to the disk, so that the files created, deleted
// or renamed in it stay so after a power cut.  An empty name is the current
// folder.  A file system that cannot sync folders counts as done.
bool KSDBSyncFolder(const std::string& Folder);

// The folder's last modification (an entry created, deleted or renamed) in
// nanoseconds since 1970, or -1; and the clock it is measured by, now.
int64_t KSDBFolderModified(const std::string& Folder);
int64_t KSDBNowNanoseconds();

// Non-blocking exclusive lock of Length bytes from Offset.  False at once
// when another handle (of any process) holds any byte of the range, or this
// handle holds an overlapping range (EAGAIN); Length must be at least 1 and
// the range must end at or below 2^63-2 (EINVAL otherwise).
bool KSDBFileLock(int32_t Handle, int64_t Length, int64_t Offset);

// Locks Length bytes from Offset over the single bytes this handle already
// holds inside them, which become part of the one range: the handle then
// holds the range exactly so, and releases it with KSDBFileUnlock.  Held
// must be the count of those bytes (the caller's own: two users sharing the
// handle see each other's bytes there as a mismatch, EAGAIN); a longer range
// that overlaps, or another handle holding any byte, also fails with EAGAIN.
bool KSDBFileLockOver(int32_t Handle, int64_t Length, int64_t Offset, int64_t Held);

// Releases a range held through this handle; Offset and Length must be those
// of the lock (ENOLCK otherwise).
bool KSDBFileUnlock(int32_t Handle, int64_t Length, int64_t Offset);

// Releases with one call every range this handle holds inside the Length
// bytes from Offset, each of which it had locked by itself; ENOLCK when a held
// range reaches across either end of them or none lies inside.
bool KSDBFileUnlockWithin(int32_t Handle, int64_t Length, int64_t Offset);

// Releases two ranges held through this handle, the first one below the
// second, with one call when the handle holds nothing between them.  False,
// with nothing released, when it holds something there or does not hold
// both exactly: the caller then releases them one by one.
bool KSDBFileUnlockTwo(int32_t Handle, int64_t Length1, int64_t Offset1, int64_t Length2, int64_t Offset2);

// ---------------------------------------------------------------------------
// Directories and names

// The process's current directory, with no trailing delimiter added.
std::string KSDBGetCurrentDir();

// The user's temporary directory ($TMPDIR, else /tmp) with a trailing
// delimiter.
std::string KSDBGetTempDir();

// Clears List, then adds the name (without its folder) of every file that
// matches Mask, a path whose last part may hold the wild cards `*` (any run
// of characters) and `?` (one character), matched without regard to case;
// "*.*" matches every name.  Directories and other non-files are left out;
// names are sorted without regard to case.  Without IncludeExtensions each
// name loses its extension.
void KSDBFindFiles(std::vector<std::string>& List, const std::string& Mask,
                   bool IncludeExtensions);

// The computer's name, at most 15 characters (empty when it is unknown).
std::string KSDBGetComputerName();

// Identifiers of the current process and thread (both positive).
int32_t KSDBGetProcessID();
int32_t KSDBGetThreadID();

// The stem of the names the calling thread gives its temporary tables and
// files: the whole thread identifier and a "_", after which the caller puts
// a counter.  Live threads never share an identifier, and the "_" keeps one
// thread's stem and counter from spelling another's, so two processes that
// share a temporary folder never pick the same free name at the same time.
std::string KSDBTempNameStem();

// ---------------------------------------------------------------------------
// Time slices, identifiers and locales
//
// The tick count and its differences are with the threads (threads.h).

// Gives up the rest of the time slice to another ready thread, if any.
void KSDBYield();

// A new random GUID as 38 characters: braces around 8-4-4-4-12 upper-case
// hexadecimal digits.
std::string KSDBCreateGUIDStr();

// Locale identifiers: language in the low 16 bits (primary language in bits
// 0-9, sub-language in bits 10-15), sort identifier from bit 16.
constexpr uint16_t KSDBMakeLangID(uint16_t Primary, uint16_t Sub) {
  return static_cast<uint16_t>((Sub << 10) | Primary);
}
constexpr uint32_t KSDBMakeLCID(uint16_t LangID, uint16_t SortID) {
  return (static_cast<uint32_t>(SortID) << 16) | LangID;
}
constexpr uint16_t KSDBPrimaryLangID(uint16_t LangID) { return LangID & 0x3FF; }
constexpr uint16_t KSDBSubLangID(uint16_t LangID) { return LangID >> 10; }

// True when the locale is installed: the engine knows the identifier and the
// system's collation data can serve it.  False for 0, which names no locale.
bool KSDBIsValidLocale(uint32_t LCID);

// ---------------------------------------------------------------------------
// Errors

// The calling thread's last operating-system error: the errno number of the
// last failed routine of this file.  A sharing violation (someone else holds
// the file open) is EBUSY; a lock held elsewhere is EAGAIN.
int32_t KSDBGetLastOSError();
void KSDBSetLastOSError(int32_t Error);

// The engine error code for an error number (11010 `KSDB_OSENOENT` ...
// 11047 `KSDB_OSUNKNOWN`); without an argument, for the last error.
uint16_t KSDBOSErrorToEngineCode(int32_t Error);
uint16_t KSDBOSErrorToEngineCode();

// The system's message text for an error number, at most 256 characters.
std::string KSDBSysErrorMessage(int32_t Code);

// ---------------------------------------------------------------------------
// Fault injection, for tests only.  Off unless armed.
//
// Once armed for a kind, the Nth call of that kind from then on (counting
// from 1, over every handle of the process) fails without touching the file:
// a read or write returns -1, a flush false, with OSError as the last error.
// When Sticky, every later call of that kind fails too, until disarmed.
// fkGrow counts only the writes that would make a file longer, the writes a
// full disk refuses (give it ENOSPC); fkFolderSync the syncs of a folder
// after files in it were created, deleted, renamed or swapped.

enum TKSDBFileFaultKind { fkRead = 0, fkWrite = 1, fkFlush = 2, fkGrow = 3, fkFolderSync = 4 };

void KSDBArmFileFault(TKSDBFileFaultKind Kind, int64_t Nth, bool Sticky = false,
                      int32_t OSError = EIO);
// Disarms every kind and restarts the call counts.
void KSDBDisarmFileFaults();
// Calls of that kind since it was last armed or since the faults were last
// disarmed (so a test can count the calls of a workload, then fail each).
int64_t KSDBFileFaultCalls(TKSDBFileFaultKind Kind);

// Kills the process, for tests only: the Nth write call from now on (over
// every handle, counting from 1) writes all of its bytes, or only the first
// half of them when Half, and the process then ends at once with exit code
// KSDB_KILLED_EXIT, as a process killed there would.  KSDBArmKillAtSync
// ends it at the Nth file or folder sync, before that sync is made.  With
// the power-cut recorder on, the cut is applied first (see below).  0 disarms.
inline constexpr int KSDB_KILLED_EXIT = 86;
void KSDBArmKillAtWrite(int64_t Nth, bool Half);
void KSDBArmKillAtSync(int64_t Nth);

// The power-cut recorder, for tests only.  While on, it keeps per file every
// write since that file's last completed sync (the bytes before and after),
// and the files created or deleted since the last folder sync.  A cut then
// takes back, per file, all those writes (or, with a seed, a random subset
// of them: the others stay as a disk that wrote them would have kept them),
// and undoes the folder changes since the last folder sync, as a power cut
// would leave the disk.  The recorder goes off with the cut.  Seed is the
// one the cut of an armed kill uses.
void KSDBStartPowerCutRecorder(uint32_t Seed = 0);
void KSDBStopPowerCutRecorder();
// Seed 0 takes back every write since the last sync.
void KSDBApplyPowerCut(uint32_t Seed);

// Calls of the file routines (reads, writes, truncations, sizes, flushes,
// folder syncs, opens, closes, deletes) and, of them, the syncs of files and
// folders, since the counters were last cleared.
struct TKSDBFileCallCounts {
  int64_t Calls = 0;
  int64_t Syncs = 0;
  // Of them, the reads past the system's cache and the caches dropped.
  int64_t DirectReads = 0;
  int64_t DroppedCaches = 0;
  // The byte-range lock and unlock calls (also counted in Calls).
  int64_t Locks = 0;
  // The folders read to find a name without regard to case (not counted in
  // Calls).
  int64_t FolderWalks = 0;
};
TKSDBFileCallCounts KSDBFileCallCounts();
void KSDBClearFileCallCounts();
void KSDBCountFileCall(bool Sync);
void KSDBCountLockCall();
void KSDBCountFolderWalk();

// The journaling switch, for tests and benchmarks: off, table commits are
// written as without a journal (on by default).
void KSDBSetJournaling(bool On);
bool KSDBJournaling();

// Whether the folder lies on a network file system (NFS or SMB, as statfs
// reports it).  The override, for tests, makes every folder count as one
// (1), as none (0) or as statfs says (-1, the default).
bool KSDBIsNetworkFolder(const std::string& Folder);
void KSDBSetNetworkOverride(int32_t Value);

// Reads Count bytes at Position past the client's cache of a network file
// system: through a descriptor of the file opened for direct access, where
// the file system allows it (else an ordinary read).  Bytes read or -1.
int32_t KSDBFileReadDirect(int32_t Handle, int64_t Position, void* Buffer, int32_t Count);
// Drops the system's cached pages of the file (posix_fadvise DONTNEED).
bool KSDBFileDropCache(int32_t Handle);

}  // namespace ksdb
