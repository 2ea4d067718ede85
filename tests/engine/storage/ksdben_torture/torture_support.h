// What the storage torture tests share: the club tables they hammer (with a
// memo field), the model of what was committed, the log in which every
// process writes down what it is about to change and what it committed, and
// the comparison of a table with that log.
//
// Short by default; KS_TORTURE_LONG=1 in the environment runs the long mode
// (many more operations and rounds).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/table_repair.h"
#include "tests/support/ksdb_tables.h"

namespace kstest::torture {

inline bool LongMode() {
  const char* v = std::getenv("KS_TORTURE_LONG");
  return v != nullptr && *v != '\0' && *v != '0';
}

// Field 4 of every torture table: a memo, blank or of one to a few
// thousand bytes, so that records name chains of BLOB blocks.
inline constexpr uint16_t kNotesField = 4;

// Creates the club table Table with its Notes memo, closed.
void CreateTortureTable(ksdb::TKSDBDatabaseManager& Db, const std::string& Table);
// The name of table number T of a torture folder ("T0", "T1", ...).
std::string TableName(int32_t T);

// One record as the model keeps it: the memo by its length and a hash of
// its bytes, so that a model of many records stays small.
struct TRow {
  int32_t Points = 0;
  int32_t NotesLength = 0;
  uint64_t NotesHash = 0;
  bool operator==(const TRow&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const TRow& Row);

using TTable = tables::TByCode<TRow>;
using TTables = std::vector<TTable>;

// The memo text of a record: Length bytes that depend on its code and points,
// so that the log needs only the length to say what a memo holds.
std::string NotesText(int32_t Code, int32_t Points, int32_t Length);
TRow RowOf(int32_t Points, const std::string& Notes);

// One change of a record.  'A' appends a record, or in a settling block sets
// it to the values given; 'M' modifies points and memo; 'D' deletes.  'U'
// settles an append cut short that the table shows absent: a kill between
// its record and its index entries leaves the record in its slot where no
// index finds it, and the repair after the round brings it back as
// appended, so its code stays in doubt (the process never touches it again).
struct TChange {
  char Kind = 'A';
  int32_t Table = 0;
  int32_t Code = 0;
  int32_t Points = 0;
  int32_t NotesLength = 0;

  std::string Notes() const { return NotesText(Code, Points, NotesLength); }
  TRow Row() const;
};

void Apply(TTables& Tables, const TChange& Change);

// A process's log: before each change or transaction a block "B n" with its n
// changes, after it "C" (committed) or "X" (rolled back), each written in one
// call and synced to disk before the process goes on.  A block followed by
// neither was cut short by a kill or failed: its records are in doubt until
// a later block settles them.  A block a kill cut in the middle of its write
// is taken off by the next writer of the log.
class TLogWriter {
 public:
  // Without Sync the blocks reach the operating system but not the disk:
  // enough for a kill, and much faster.
  TLogWriter(const std::string& File, bool Sync);
  ~TLogWriter();
  TLogWriter(const TLogWriter&) = delete;
  TLogWriter& operator=(const TLogWriter&) = delete;

  void Begin(const std::vector<TChange>& Changes);
  void End(bool Committed);

 private:
  void Write(const std::string& Text);
  int FFile = -1;
  bool FSync = true;
};

// Reads a log on from where the last ReadOn stopped, so that a test which
// reads it every round does work in proportion to what was added.
class TLogReader {
 public:
  TLogReader(std::string File, int32_t TableCount);

  void ReadOn();
  const TTables& Committed() const { return FCommitted; }
  // The changes of the last block that was neither committed nor rolled
  // back: what the process settles when it starts again.
  const std::vector<TChange>& Pending() const { return FPending; }
  // Those and the appends settled as 'U' (as 'A'): what a table may hold
  // either way.
  std::vector<TChange> InDoubt() const;
  // The highest code any change of the log named (0 when none did).
  int32_t HighestCode() const { return FHighestCode; }

 private:
  void Line(const std::string& Text);

  std::string FFile;
  uint64_t FOffset = 0;
  TTables FCommitted;
  std::vector<TChange> FPending;
  std::vector<TChange> FUnsettled;
  int32_t FExpected = 0;  // change lines still to come in the current block
  int32_t FHighestCode = 0;
};

// Compares Actual with Committed: every record that no change in InDoubt
// touched is there exactly as committed, and only those (nothing lost, no
// phantom, no deleted record back); every record a change in InDoubt touched
// is as before the change or as after all of InDoubt; no code is there twice.
// With TouchedOnly only the records InDoubt touched are compared (Actual then
// need hold no others).  Returns the first difference, empty when none.
std::string CompareWithLog(const TTables& Actual, const TTables& Committed, const std::vector<TChange>& InDoubt,
                           bool TouchedOnly = false);

// The changes of a settling block: every record InDoubt touched set to its
// state in Actual ('U' for an append Actual does not hold).
std::vector<TChange> Settle(const TTables& Actual, const std::vector<TChange>& InDoubt);

// Verifies Table; when that fails, repairs it and verifies again.  Returns
// the log lines of every run for the failure message; Clean tells whether the
// first verification passed, Valid whether the table verifies at the end.
struct TRecovery {
  bool Clean = false;
  bool Valid = false;
  std::string Log;
};
TRecovery VerifyOrRepair(ksdb::TKSDBDatabaseManager& Db, const std::string& Table);

// The record of Cursor's current Record buffer as the model keeps it.
std::pair<int32_t, TRow> ReadRow(ksdb::TKSDBCursor& Cursor, uint8_t* Record);
// Every record of the table in the order of Index (physical order when empty).
TTable ReadTable(ksdb::TKSDBCursor& Cursor, const std::string& Index);

// What a folder's tables hold after every process on it stopped: each
// verified (or repaired) and read both in physical order and through the
// unique ByCode index.  Error says what went wrong, empty when nothing did.
struct TFolderState {
  TTables Tables;
  std::string Error;
  int32_t Repaired = 0;  // tables that did not verify at first
  std::string RepairLog;  // what verify and repair said of those
};
TFolderState ReadFolder(const std::string& Folder, int32_t TableCount);

}  // namespace kstest::torture
