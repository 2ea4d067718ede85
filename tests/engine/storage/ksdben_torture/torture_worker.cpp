/*
 * Makes planned changes to shared tables and logs each group around the engine calls, so that a
 * process started later can tell what was committed from what is in doubt. TPlanner picks changes
 * from the caller's model of its own records, TLoggedWorker brackets them in the log, and TWorker
 * carries them out through one cursor per table. After a run that raised, the caller settles the
 * doubt before planning again, since the next plan relies on that model.
 */
#include "tests/engine/storage/ksdben_torture/torture_worker.h"

#include <exception>
#include <stdexcept>

namespace kstest::torture {

using namespace ksdb;

// Only engine errors become a code; anything else, such as Do's runtime_error for a record that is
// gone, passes through. Message is written only on an engine error.
uint16_t EngineError(const std::function<void()>& Action, std::string& Message) {
  try {
    Action();
    return 0;
  } catch (const EKSDBEngineError& e) {
    Message = e.what();
    // An error without a code still is one.
    return e.ErrorCode() != 0 ? e.ErrorCode() : UINT16_MAX;
  }
}

bool IsBusy(uint16_t Code) {
  switch (Code) {
    case KSDB_LOCKREADLOCK:
    case KSDB_LOCKWRITELOCK:
    case KSDB_READLOCK:
    case KSDB_WRITELOCK:
    case KSDB_TRANSLOCK:
    case KSDB_LOCKED:
    case KSDB_RECLOCKFAILED:
      return true;
    default:
      return false;
  }
}

TWorker::TWorker(const std::string& Folder, int32_t TableCount, bool Flush) : FSession(Folder) {
  FSession.Session().SetForceBufferFlush(Flush);
  FSession.Session().SetLockRetries(20);
  FSession.Session().SetLockWait(5);
  for (int32_t t = 0; t < TableCount; ++t) FCursors.push_back(FSession.Open(TableName(t)));
}

TWorker::~TWorker() {
  try {
    Close();
  } catch (...) {
  }
}

void TWorker::Close() {
  std::exception_ptr first;
  for (TKSDBCursor* c : FCursors) {
    // A table whose Reopen failed has no cursor.
    if (c == nullptr) continue;
    try {
      c->CloseCursor();
    } catch (...) {
      // One failed close must not keep the other cursors or the session open, so the first error
      // waits until the end.
      if (!first) first = std::current_exception();
    }
    c->Destroy();
  }
  FCursors.clear();
  FSession.Close();
  if (first) std::rethrow_exception(first);
}

void TWorker::PutNotes(TKSDBCursor& Cursor, std::vector<uint8_t>& Record, const TChange& Change) {
  const std::string notes = Change.Notes();
  int32_t size = 0;
  Cursor.OpenBlob(kNotesField, Record.data(), KSDB_BLOB_READWRITE, false, false, size);
  // Cutting the memo to nothing first leaves no tail of a longer old value. The blob stays open
  // for Do to free after the post.
  Cursor.TruncateBlob(kNotesField, Record.data(), 0);
  if (!notes.empty()) {
    Cursor.PutBlob(kNotesField, Record.data(), 0, notes.data(), static_cast<int32_t>(notes.size()));
  }
}

void TWorker::Do(const TChange& Change) {
  TKSDBCursor& cursor = Cursor(Change.Table);
  std::vector<uint8_t> r;
  if (Change.Kind == 'A') {
    r = tables::ClubRecord(cursor, {"W" + std::to_string(Change.Code), Change.Code, Change.Points});
  } else if (!tables::FindCode(cursor, Change.Code, r)) {
    throw std::runtime_error(TableName(Change.Table) + " record " + std::to_string(Change.Code) + " is gone");
  }
  if (Change.Kind == 'D') {
    cursor.DeleteRecord(r.data());
    return;
  }
  // The memo's buffer is freed whether or not the post went through.
  struct FreeNotes {
    TKSDBCursor& Cursor;
    std::vector<uint8_t>& Record;
    ~FreeNotes() {
      // freeNotes is declared after r and so is destroyed first, while the record buffer still
      // exists. It may run as another error unwinds, so nothing may escape.
      try {
        if (Cursor.ValidBlobHandle(kNotesField, Record.data())) Cursor.FreeBlob(kNotesField, Record.data(), false, false);
      } catch (...) {
      }
    }
  } freeNotes{cursor, r};
  if (Change.Kind == 'A') {
    PutNotes(cursor, r, Change);
    cursor.AppendRecord(r.data());
    return;
  }
  if (cursor.GetCurrentRecord(r.data(), true) != 0) throw std::runtime_error("record not current");
  try {
    cursor.PutField(3, r.data(), &Change.Points);
    PutNotes(cursor, r, Change);
    cursor.ModifyRecord(r.data());
  } catch (...) {
    // A worker may go on with this cursor after a busy lock, so the edit must not stay open on it.
    cursor.CancelRecord();
    throw;
  }
}

void TWorker::Reopen(int32_t Table) {
  TKSDBCursor*& cursor = FCursors.at(static_cast<size_t>(Table));
  cursor->CloseCursor();
  cursor->Destroy();
  // Stays null if the open fails, so that Close skips the slot instead of destroying the cursor
  // twice.
  cursor = nullptr;
  for (int attempt = 1;; ++attempt) {
    try {
      cursor = FSession.Open(TableName(Table));
      return;
    } catch (const EKSDBEngineError& e) {
      if (!IsBusy(e.ErrorCode()) || attempt == 10) throw;
    }
  }
}

TTables TWorker::ReadTouched(const std::vector<TChange>& InDoubt) {
  TTables tables(FCursors.size());
  for (const TChange& c : InDoubt) {
    std::vector<uint8_t> r;
    TKSDBCursor& cursor = Cursor(c.Table);
    if (tables::FindCode(cursor, c.Code, r)) {
      auto [code, row] = ReadRow(cursor, r.data());
      tables.at(static_cast<size_t>(c.Table))[code] = row;
    }
  }
  return tables;
}

TLoggedWorker::TLoggedWorker(const std::string& Folder, int32_t TableCount, const std::string& LogFile,
                             bool SyncLog, bool Flush)
    : FWorker(Folder, TableCount, Flush), FLog(LogFile, SyncLog) {}

uint16_t TLoggedWorker::Run(const std::vector<TChange>& Changes, bool Transaction, bool Rollback,
                           std::string& Message) {
  // Logged before the engine is touched: a process killed during the changes leaves a block
  // without an end, which the next one finds pending.
  FLog.Begin(Changes);
  const uint16_t raised = EngineError([&] {
    if (Transaction) FWorker.Db().StartTransaction(false);
    for (const TChange& c : Changes) FWorker.Do(c);
    if (Transaction && Rollback) {
      FWorker.Db().RollbackTransaction(false);
    } else if (Transaction) {
      FWorker.Db().CommitTransaction(false, true, false);
    }
  }, Message);
  if (raised) {
    // A failed commit may have ended the transaction already. An engine error of this rollback is
    // dropped, since the caller acts on the first one; the block stays without its end.
    if (Transaction && FWorker.Db().InTransaction()) {
      try {
        FWorker.Db().RollbackTransaction(false);
      } catch (const EKSDBEngineError&) {
      }
    }
    return raised;
  }
  FLog.End(!(Transaction && Rollback));
  return 0;
}

void TLoggedWorker::SettleInDoubt(TTables& Own, const std::vector<TChange>& InDoubt) {
  if (InDoubt.empty()) return;
  TTables actual;
  std::string message;
  // Another process may hold the table for a moment.
  for (int attempt = 0;; ++attempt) {
    const uint16_t code = EngineError([&] { actual = FWorker.ReadTouched(InDoubt); }, message);
    if (code == 0) break;
    if (code == KSDB_INDEXCORRUPT) throw EIndexDamage("reading the records in doubt: " + message);
    if (!IsBusy(code) || attempt == 200) throw std::runtime_error("cannot read the records in doubt: " + message);
  }
  // Checked before logging, so that a mismatch stops the settling with the changes still in doubt.
  const std::string difference = CompareWithLog(actual, Own, InDoubt, true);
  if (!difference.empty()) throw std::runtime_error(difference);
  const std::vector<TChange> settled = Settle(actual, InDoubt);
  FLog.Begin(settled);
  FLog.End(true);
  for (const TChange& c : settled) {
    if (c.Kind != 'U') Apply(Own, c);
  }
}

TPlanner::TPlanner(int32_t Base, int32_t Next, int32_t TableCount, uint64_t Seed)
    : FBase(Base), FNext(std::max(Base, Next)), FTables(TableCount), FRng(Seed) {}

int32_t TPlanner::Existing(const TTable& Table) {
  if (Table.empty()) return 0;
  // A random code of the range, rounded up to one that exists: cheap on a
  // large table, and near enough to even for a plan.
  const int32_t probe = FBase + static_cast<int32_t>(FRng() % static_cast<uint64_t>(FNext - FBase));
  // With base 1000000, FNext 1000010 and codes 1000002 and 1000007, probe 1000004 gives 1000007
  // and probe 1000009 wraps round to 1000002.
  auto it = Table.lower_bound(probe);
  if (it == Table.end()) it = Table.begin();
  return it->first;
}

std::vector<TChange> TPlanner::Plan(const TTables& Own, int32_t Count) {
  std::vector<TChange> changes;
  for (int32_t i = 0; i < Count; ++i) {
    TChange c;
    c.Table = static_cast<int32_t>(FRng() % static_cast<uint64_t>(FTables));
    const TTable& t = Own.at(static_cast<size_t>(c.Table));
    const uint32_t roll = static_cast<uint32_t>(FRng() % 10);
    // With five or more records, rolls 0 to 4 append, 5 to 7 modify, and 8 and 9 delete; a smaller
    // table only grows.
    int32_t code = (t.size() < 5 || roll < 5) ? 0 : Existing(t);
    for (const TChange& p : changes) {
      // Own does not show the earlier changes of this plan: modifying a record the plan already
      // deletes would fail in Do, so a code met twice becomes an append.
      if (p.Table == c.Table && p.Code == code) code = 0;
    }
    if (code != 0) {
      c.Code = code;
      c.Kind = roll < 8 ? 'M' : 'D';
    } else {
      c.Kind = 'A';
      c.Code = FNext++;
    }
    c.Points = static_cast<int32_t>(FRng() % 100000);
    const uint32_t size = static_cast<uint32_t>(FRng() % 20);
    // Of 20 sizes, 6 give no memo, 9 give a length of 1 to 200 and 5 give 300 to 2799; a deletion
    // has none.
    c.NotesLength = c.Kind == 'D' || size < 6 ? 0
                    : size < 15            ? 1 + static_cast<int32_t>(FRng() % 200)
                                           : 300 + static_cast<int32_t>(FRng() % 2500);
    changes.push_back(c);
  }
  return changes;
}

}  // namespace kstest::torture
