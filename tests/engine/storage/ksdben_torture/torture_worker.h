// The processes of the torture tests: a session that makes logged changes of
// the torture tables, and the plans of random changes it follows.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/engine/storage/ksdben_torture/torture_support.h"

namespace kstest::torture {

// The code of the engine error Action raised (its message in Message), 0
// when it raised none.
uint16_t EngineError(const std::function<void()>& Action, std::string& Message);
// Whether Code only says that another process held a lock for too long.
bool IsBusy(uint16_t Code);

// What a worker raises when the engine reports a damaged index (8965): a
// process killed in the middle of an index change can leave a tree that
// only a repair mends, so the worker stops, and what it was doing stays in
// doubt in its log.
class EIndexDamage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One session on a torture folder with a cursor on each of its tables.
class TWorker {
 public:
  TWorker(const std::string& Folder, int32_t TableCount, bool Flush = false);
  ~TWorker();  // closes what Close did not, ignoring errors
  TWorker(const TWorker&) = delete;
  TWorker& operator=(const TWorker&) = delete;

  ksdb::TKSDBDatabaseManager& Db() { return FSession.Db(); }
  // Closes the cursors and the session; raises the first error of them.
  void Close();

  // Carries out one change; raises what the engine raises.
  void Do(const TChange& Change);
  // Closes the table's cursor, and with it the table, and opens it again;
  // an open that waited too long for another process's lock is tried
  // again.  Raises what else the engine raises.
  void Reopen(int32_t Table);
  // The records with the codes InDoubt touched, as the tables hold them now.
  TTables ReadTouched(const std::vector<TChange>& InDoubt);

 private:
  ksdb::TKSDBCursor& Cursor(int32_t Table) { return *FCursors.at(static_cast<size_t>(Table)); }
  void PutNotes(ksdb::TKSDBCursor& Cursor, std::vector<uint8_t>& Record, const TChange& Change);

  tables::TSession FSession;
  std::vector<ksdb::TKSDBCursor*> FCursors;
};

// A worker and its log: each change or transaction is written down before
// it starts and once it is committed or rolled back.
class TLoggedWorker {
 public:
  TLoggedWorker(const std::string& Folder, int32_t TableCount, const std::string& LogFile, bool SyncLog,
                bool Flush = false);

  TWorker& Worker() { return FWorker; }

  // Runs Changes, in a transaction when Transaction (rolled back at the end
  // when Rollback).  Returns 0 when they went through, else the code of the
  // engine error raised (its message in Message): the changes are then in
  // doubt.
  uint16_t Run(const std::vector<TChange>& Changes, bool Transaction, bool Rollback, std::string& Message);
  // Reads what the changes in doubt left, checks that each record is as
  // before or as after them, and logs it as settled.  Raises when a record
  // is neither.
  void SettleInDoubt(TTables& Own, const std::vector<TChange>& InDoubt);

 private:
  TWorker FWorker;
  TLogWriter FLog;
};

// Plans random changes of the records one process owns (codes from Base on),
// so that the committed end state does not depend on how processes
// interleave.  Memos are blank, short, or long enough to take several blocks.
class TPlanner {
 public:
  TPlanner(int32_t Base, int32_t Next, int32_t TableCount, uint64_t Seed);

  // The changes of one transaction (one change outside a transaction): no
  // record twice.
  std::vector<TChange> Plan(const TTables& Own, int32_t Count);
  uint64_t Roll(uint64_t Range) { return FRng() % Range; }

 private:
  // An existing code of Table, 0 when it is empty (codes start at Base).
  int32_t Existing(const TTable& Table);

  int32_t FBase;
  int32_t FNext;
  int32_t FTables;
  std::mt19937_64 FRng;
};

}  // namespace kstest::torture
