// The rollback journal of a database's commits.
//
// Every commit of a folder's shared tables goes through a TKSDBCommit: the
// tables' flushes first run with their writes taken aside (nothing reaches
// the files), then the bytes those writes will overwrite are read and kept
// in a journal file, and only once the journal is complete are the tables
// written.  A kill or a power cut in between leaves a journal that whoever
// uses one of its tables next rolls back, so that each commit is all or
// nothing, over every table it changes.
//
// The journal file lies beside the lock file: "<lock file stem>-ssss.jnl",
// ssss the owner slot in four digits.  Its owner holds byte s of the owner
// range of the lock file (just below the database transaction write range)
// from its first journaled commit until it closes; a journal whose byte can
// be taken has no live owner.
//
// Format (little-endian):
// - a header of 512 bytes: "KSDBJNL1", version (u32) 1, slot (u32), nonce
//   (u64, new for every commit), sequence (u64), file entries (u32), tables
//   (u32), total length (u64), and at 508 the CRC of the bytes before it;
// - the tables: per table a length byte and its bare name, then the CRC
//   of those bytes;
// - per file: a length byte and its bare file name, its length before the
//   commit (i64), its run count (u32), per run its offset (i64), length (u32)
//   and the bytes it held before; then the CRC of the entry.
// Every CRC (CRC-32C) is seeded by the nonce.  The journal is valid only when all of
// them hold; 512 zero bytes over the header make it invalid.
//
// A journal is hot when it is valid, names a table and its owner byte can be
// taken.  Rolling back writes the runs back (the data header last, with its
// update stamp raised past both the stamp found and the one journaled),
// cuts the files to their old lengths, syncs them, and invalidates and
// removes the journal.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdblb/os.h"

namespace ksdb {

class TKSDBDatabaseManager;
class TKSDBTableManager;

inline constexpr int32_t KSDB_JOURNAL_HEADER_SIZE = 512;
inline constexpr int32_t KSDB_JOURNAL_SLOTS = 4096;
inline constexpr uint32_t KSDB_JOURNAL_VERSION = 1;
// A commit keeps the writes it takes from the tables' flushes in memory up
// to a quarter of the engine's transaction memory limit (TKSDBEngineManager::
// TransactionMemoryLimit, 64 MB by default); the rest wait in a temporary
// file.  Its journal (to roll back from) takes what they left of the limit;
// past that the before-images go on in the file, and a rollback reads them
// back from there.
inline constexpr int64_t KSDB_JOURNAL_MEMORY_LIMIT = 64 << 20;
// For tests: another transaction memory limit (0: the default one).
void KSDBSetJournalMemoryLimit(int64_t Bytes);
// For tests: called with the slot whenever a journal's header was read
// without its owner byte, before the byte is tried (empty: nothing).  What
// another process does to the journal in between is what the search must
// survive.
void KSDBSetJournalPeekHook(std::function<void(int32_t Slot)> Hook);
// For tests: called by an exclusive open between its search for journals and
// its opening of the table's files, with the table's name.
void KSDBSetExclusiveOpenHook(std::function<void(const std::string& Table)> Hook);
void KSDBRunExclusiveOpenHook(const std::string& Table);

// What a journal holds: the tables of one commit, and per file the runs of
// bytes its commit overwrites, as they were before it.
struct TKSDBJournalRun {
  int64_t Offset = 0;
  std::vector<uint8_t> Bytes;
};
struct TKSDBJournalFile {
  std::string Name;  // bare file name, extension included
  int64_t Length = 0;
  std::vector<TKSDBJournalRun> Runs;
};
struct TKSDBJournalImage {
  uint32_t Slot = 0;
  uint64_t Nonce = 0;
  uint64_t Sequence = 0;
  std::vector<std::string> Tables;
  std::vector<TKSDBJournalFile> Files;
  // Of a journal not read whole: the part its first fault falls in, as far
  // as it goes, its checksum failed or unchecked; never restored.
  std::vector<TKSDBJournalFile> Unchecked;
};

// A journal's bytes read; false for anything but a whole valid journal.
bool KSDBDecodeJournal(const uint8_t* Bytes, int64_t Size, TKSDBJournalImage& Image);
// As KSDBDecodeJournal; when false, Image keeps what was read whole before
// the first fault (its tables only when their list is whole, TablesKnown),
// and Fault says what is wrong ("" for a header that is not valid).
bool KSDBDecodeJournalPart(const uint8_t* Bytes, int64_t Size, TKSDBJournalImage& Image, bool& TablesKnown,
                           std::string& Fault);
// Whether the 512 bytes are a valid header; its slot, nonce, total length
// and counts are taken.
bool KSDBDecodeJournalHeader(const uint8_t* Header, TKSDBJournalImage& Image, uint64_t& TotalLength,
                             uint32_t& FileCount, uint32_t& TableCount);
uint32_t KSDBJournalCRC(uint64_t Nonce, const uint8_t* Bytes, size_t Size);

// The journal of one database manager: its owner slot and file, and the
// search for journals other owners left.
class TKSDBJournal {
 public:
  explicit TKSDBJournal(TKSDBDatabaseManager* Owner);
  ~TKSDBJournal();
  TKSDBJournal(const TKSDBJournal&) = delete;
  TKSDBJournal& operator=(const TKSDBJournal&) = delete;

  // Gives the slot up: the file removed, the owner byte released.
  void Close();
  // Rolls back every hot journal of the folder that names the table (its
  // bare name), waiting for a live owner's commit to end; 10225 when one
  // cannot be rolled back in time.  Called before the table's headers are
  // read, for a shared table under a lock that keeps its writers out:
  // without one, a commit begun after the search may be cut short before
  // the headers are read.
  void ResolveFor(const std::string& TableName);
  // A commit of this process could not be rolled back: its tables are
  // looked for at their next lock.
  bool NeedsRecovery(const std::string& TableName) const;

  // The file of a slot, and the journal's folder.
  std::string FileNameOf(int32_t Slot) const;
  std::string Folder() const;
  int32_t Slot() const { return FSlot; }
  // How many journals this object has put back so far: a caller that read
  // a table before a search sees from it whether the search changed files.
  int64_t Restores() const { return FRestores; }
  // For the repair of a table: a hot journal that names it but cannot be
  // read whole has what it holds whole put back, and is kept until
  // FinishSalvage (after the repair) removes it.  Without this such a
  // journal refuses the tables it names (8966).
  // Whether a valid journal of another slot may hold a commit of the table
  // (for an open that holds the table exclusively: no live process is then
  // in a commit of it).
  bool HotJournalFor(const std::string& TableName);
  void StartSalvage(const std::string& TableName);
  void FinishSalvage(bool Repaired);

 private:
  friend class TKSDBCommit;

  // The first free owner byte, taken without waiting, and its file made
  // (the slot's leftover rolled back or removed first).  Nothing when the
  // slot is held already.
  void TakeSlot();
  int64_t OwnerByte(int32_t Slot) const;
  bool TryOwnerByte(int32_t Slot);
  // The slot's file opened (made when missing) and emptied, for the owner
  // of its byte; waits while another process holds it open.
  int32_t OpenSlotFile(const std::string& Name);
  void ReleaseOwnerByte(int32_t Slot);
  // Gives the journal file the access of the table files its commit holds
  // bytes of (Files: their full names), before any of those bytes are in it.
  void MatchAccess(const std::vector<std::string>& Files);
  // Bytes of the commit's journal, in pieces of at most 1 MB; and its sync.
  void WriteAt(int64_t Position, const uint8_t* Bytes, size_t Size);
  void Sync();
  // The commit's journal read back from the file; false when it is not
  // whole and valid.
  bool ReadBack(TKSDBJournalImage& Image);
  // Zeros over the header, synced when Flush.
  void Invalidate(bool Flush);
  // Writes the header again after a failed invalidation.
  void Revalidate(const uint8_t* Header);
  // The journal stays for others to roll back: the byte is released and
  // the file left as it is.
  void Abandon(const std::vector<std::string>& Tables);
  // The slot numbers of the folder's journal files.
  std::vector<int32_t> ListJournals();
  // Rolls the journal of Slot back when it is valid and unowned; waits for
  // an owner that holds it while its journal stays valid.  Only journals
  // that name TableName count (all when empty).
  void RollBackSlot(int32_t Slot, const std::string& TableName, bool HeldByte = false);
  // Whether a journal this process may not write may hold a commit of the
  // table (read as far as it may be).
  bool MayHoldACommitOf(const std::string& Name, const std::string& TableName);
  // Whether the pages a journal holds whole differ from the files now: its
  // commit went on to write them.
  bool ReachedTheFiles(const TKSDBJournalImage& Image);
  // Restores the files of a decoded journal in the folder.
  void Restore(const TKSDBJournalImage& Image);
  void Log(const std::string& Text);

  TKSDBDatabaseManager* FOwner;
  int32_t FSlot = -1;
  int32_t FHandle = 0;
  uint64_t FSequence = 0;
  std::set<std::string> FToRecover;
  // The folder's journal files as last listed, and the folder's
  // modification time then.
  int64_t FListedAt = -1;
  std::vector<int32_t> FListed;
  int64_t FRestores = 0;
  // The access each table file was found with, and the one the journal
  // file has now (not known: as it was made).
  std::map<std::string, TKSDBFileAccess> FFileAccess;
  TKSDBFileAccess FAccess;
  std::string FSalvageTable;
  std::vector<int32_t> FSalvaged;
};

// One commit over the tables whose flushes it takes (see the top of this
// file).  The database manager drives it: Capture for every table with
// changes, then Run.  A Run that raises has not taken effect in any of the
// tables: their changes are dropped (buffers freed, headers read again).
class TKSDBCommit : public TKSDBWriteCapture {
 public:
  TKSDBCommit(TKSDBDatabaseManager& Database, bool Flush);
  ~TKSDBCommit() override;
  TKSDBCommit(const TKSDBCommit&) = delete;
  TKSDBCommit& operator=(const TKSDBCommit&) = delete;

  // Runs Flush with the table's files taken aside.  A Flush that raises
  // drops the changes of every table taken so far.
  void Capture(TKSDBTableManager& Table, const std::function<void()>& Flush);
  void Run();
  bool Flushes() const { return FFlush; }
  void SetFlush(bool Value) { FFlush = FFlush || Value; }

  void CaptureWrite(TKSDBEngineFile& File, int64_t Position, const void* Buffer, int32_t NumBytes) override;
  int32_t PatchRead(TKSDBEngineFile& File, int64_t Position, void* Buffer, int32_t NumBytes, int32_t Got) override;

 private:
  struct TFile {
    TKSDBEngineFile* File;
    TKSDBTableManager* Table;
    bool Data;
    int64_t OldLength = 0;
    bool Written = false;
    // Whether the commit writes any file of the table (only then does the
    // table go in the journal).
    bool Journaled = false;
  };
  // A captured write: its bytes in memory, or Size bytes at SpillAt of the
  // spill file.
  struct TWrite {
    int32_t File;
    int64_t Position;
    std::vector<uint8_t> Bytes;
    int64_t Size = 0;
    int64_t SpillAt = -1;
  };
  int32_t FileIndex(TKSDBEngineFile& File);
  void StopCapture();
  // What the captured writes overwrite, read and journaled: into memory,
  // and past the memory limit on into the journal file.
  void WriteBeforeImages(TKSDBJournal& Journal);
  // The rest of the journal and then its header, which makes it valid.
  void FinishJournal(TKSDBJournal& Journal);
  void DropChanges();
  void RollBack(bool Invalidating);
  // Count bytes of Write from From on (read into Area when spilled);
  // nothing when the spill file cannot be read.
  const uint8_t* BytesOf(const TWrite& Write, int64_t From, int64_t Count, std::vector<uint8_t>& Area);

  TKSDBDatabaseManager& FDatabase;
  bool FFlush;
  std::vector<TKSDBTableManager*> FTables;
  std::vector<TFile> FFiles;
  std::vector<TWrite> FWrites;
  int64_t FCapturedBytes = 0;
  int32_t FSpillHandle = 0;
  int64_t FSpillEnd = 0;
  bool FSpillRefused = false;
  // The journal: its header, and its bytes from FJournalAt on (those before
  // are in the file already; with none there, FJournal starts with room for
  // the header).
  uint64_t FNonce = 0;
  uint64_t FSequence = 0;
  uint32_t FEntries = 0;
  std::vector<std::string> FTableNames;
  uint8_t FHeader[KSDB_JOURNAL_HEADER_SIZE] = {};
  std::vector<uint8_t> FJournal;
  int64_t FJournalAt = 0;
};

}  // namespace ksdb
