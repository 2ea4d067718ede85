// SQLite, the peer the storage benchmark measures against: the same workloads
// through its C API with prepared statements.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/workload.h"

namespace bench {

// A VFS that counts the file calls of SQLite's default VFS (reads, writes,
// truncations, syncs, sizes, locks, opens, closes, deletes, accesses) and,
// of them, the syncs: what the storage engine's hook counts on our side.
struct SqliteCallCounts {
  int64_t Calls = 0;
  int64_t Syncs = 0;
};

inline SqliteCallCounts& SqliteCounts() {
  static SqliteCallCounts counts;
  return counts;
}

namespace counting_vfs {

struct File {
  sqlite3_file Base;
  sqlite3_file* Real;
};

inline sqlite3_vfs*& Real() {
  static sqlite3_vfs* real = nullptr;
  return real;
}

inline sqlite3_file* R(sqlite3_file* f) { return reinterpret_cast<File*>(f)->Real; }
inline void Count(bool sync = false) {
  ++SqliteCounts().Calls;
  if (sync) ++SqliteCounts().Syncs;
}

inline int Close(sqlite3_file* f) {
  Count();
  const int rc = R(f)->pMethods != nullptr ? R(f)->pMethods->xClose(R(f)) : SQLITE_OK;
  sqlite3_free(R(f));
  return rc;
}
inline int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  Count();
  return R(f)->pMethods->xRead(R(f), b, n, o);
}
inline int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  Count();
  return R(f)->pMethods->xWrite(R(f), b, n, o);
}
inline int Truncate(sqlite3_file* f, sqlite3_int64 s) {
  Count();
  return R(f)->pMethods->xTruncate(R(f), s);
}
inline int Sync(sqlite3_file* f, int flags) {
  Count(true);
  return R(f)->pMethods->xSync(R(f), flags);
}
inline int FileSize(sqlite3_file* f, sqlite3_int64* s) {
  Count();
  return R(f)->pMethods->xFileSize(R(f), s);
}
inline int Lock(sqlite3_file* f, int l) {
  Count();
  return R(f)->pMethods->xLock(R(f), l);
}
inline int Unlock(sqlite3_file* f, int l) {
  Count();
  return R(f)->pMethods->xUnlock(R(f), l);
}
inline int CheckReservedLock(sqlite3_file* f, int* out) {
  Count();
  return R(f)->pMethods->xCheckReservedLock(R(f), out);
}
inline int FileControl(sqlite3_file* f, int op, void* arg) { return R(f)->pMethods->xFileControl(R(f), op, arg); }
inline int SectorSize(sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); }
inline int DeviceCharacteristics(sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); }

// Version 1: no shared memory, so no write-ahead log (the journal modes
// measured are DELETE and MEMORY).
inline const sqlite3_io_methods kMethods = {
    1,        Close,  Read,          Write,       Truncate,   Sync, FileSize, Lock, Unlock, CheckReservedLock,
    FileControl, SectorSize, DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

inline int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  Count();
  auto* file = reinterpret_cast<File*>(f);
  file->Real = static_cast<sqlite3_file*>(sqlite3_malloc(Real()->szOsFile));
  if (file->Real == nullptr) return SQLITE_NOMEM;
  const int rc = Real()->xOpen(Real(), name, file->Real, flags, outFlags);
  // Without methods of its own the real file needs no close.
  file->Base.pMethods = rc == SQLITE_OK || file->Real->pMethods != nullptr ? &kMethods : nullptr;
  if (file->Base.pMethods == nullptr) sqlite3_free(file->Real);
  return rc;
}
inline int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  Count(syncDir != 0);
  return Real()->xDelete(Real(), name, syncDir);
}
inline int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  Count();
  return Real()->xAccess(Real(), name, flags, out);
}
inline int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return Real()->xFullPathname(Real(), name, n, out);
}
inline void* DlOpen(sqlite3_vfs*, const char* name) { return Real()->xDlOpen(Real(), name); }
inline void DlError(sqlite3_vfs*, int n, char* out) { Real()->xDlError(Real(), n, out); }
inline void (*DlSym(sqlite3_vfs*, void* h, const char* s))(void) { return Real()->xDlSym(Real(), h, s); }
inline void DlClose(sqlite3_vfs*, void* h) { Real()->xDlClose(Real(), h); }
inline int Randomness(sqlite3_vfs*, int n, char* out) { return Real()->xRandomness(Real(), n, out); }
inline int Sleep(sqlite3_vfs*, int us) { return Real()->xSleep(Real(), us); }
inline int CurrentTime(sqlite3_vfs*, double* t) { return Real()->xCurrentTime(Real(), t); }
inline int GetLastError(sqlite3_vfs*, int n, char* out) { return Real()->xGetLastError(Real(), n, out); }

// Makes the counting VFS the default, once.
inline void Install() {
  static sqlite3_vfs vfs = [] {
    Real() = sqlite3_vfs_find(nullptr);
    sqlite3_vfs v{};
    v.iVersion = 1;
    v.szOsFile = static_cast<int>(sizeof(File));
    v.mxPathname = Real()->mxPathname;
    v.zName = "counting";
    v.xOpen = Open;
    v.xDelete = Delete;
    v.xAccess = Access;
    v.xFullPathname = FullPathname;
    v.xDlOpen = DlOpen;
    v.xDlError = DlError;
    v.xDlSym = DlSym;
    v.xDlClose = DlClose;
    v.xRandomness = Randomness;
    v.xSleep = Sleep;
    v.xCurrentTime = CurrentTime;
    v.xGetLastError = GetLastError;
    return v;
  }();
  static const bool registered = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
  (void)registered;
}

}  // namespace counting_vfs

class SqliteSide {
 public:
  // JournalMode "DELETE", "MEMORY" or "WAL"; by default DELETE when
  // flushing, else MEMORY.  Synchronous is FULL when flushing, else OFF,
  // unless given.  A write-ahead log needs shared memory, which the counting
  // VFS has not: WAL goes through SQLite's own unix VFS, uncounted.
  SqliteSide(const std::string& folder, bool flush, std::string journalMode = "", std::string synchronous = "")
      : FFolder(folder),
        FFlush(flush),
        FJournalMode(journalMode.empty() ? (flush ? "DELETE" : "MEMORY") : std::move(journalMode)),
        FSynchronous(synchronous.empty() ? (flush ? "FULL" : "OFF") : std::move(synchronous)) {
    counting_vfs::Install();
  }
  ~SqliteSide() { Close(); }

  // Whether its file calls are counted.
  bool Counted() const { return FJournalMode != "WAL"; }

  void Open(const std::string& file) {
    Close();
    const std::string path = FFolder + "/" + file;
    const int rc = Counted() ? sqlite3_open(path.c_str(), &FDb)
                             : sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix");
    if (rc != SQLITE_OK) Fail("open");
    Exec("PRAGMA synchronous=" + FSynchronous);
    Exec("PRAGMA journal_mode=" + FJournalMode);
    if (!Counted() && Text("PRAGMA journal_mode") != "wal") Fail("no write-ahead log");
  }
  void Close() {
    for (sqlite3_stmt* s : FStatements) sqlite3_finalize(s);
    FStatements.clear();
    if (FDb) sqlite3_close(FDb);
    FDb = nullptr;
  }

  sqlite3* Handle() { return FDb; }

  void ClearCounts() { SqliteCounts() = {}; }
  SqliteCallCounts Counts() const { return SqliteCounts(); }

  // Our side closes its table cursor here; SQLite keeps its connection.
  void CloseCursor() {}

  void CreateMain() {
    Open("main.sqlite");
    Exec("CREATE TABLE Member (Key INTEGER PRIMARY KEY, Name TEXT, City TEXT, Day INTEGER,"
         " Amount REAL, Notes TEXT, Flag INTEGER)");
    Exec("CREATE UNIQUE INDEX ByName ON Member(Name)");
    Exec("CREATE INDEX ByCity ON Member(City)");
  }

  // W1 (one transaction) and W2 (one transaction a row).
  void Insert(const std::vector<Row>& rows, size_t count, bool oneTransaction) {
    sqlite3_stmt* s = Prepare("INSERT INTO Member VALUES (?,?,?,?,?,?,?)");
    if (oneTransaction) Exec("BEGIN");
    for (size_t i = 0; i < count; ++i) {
      const Row& r = rows[i];
      if (!oneTransaction) Exec("BEGIN");
      sqlite3_bind_int(s, 1, r.Key);
      sqlite3_bind_text(s, 2, r.Name.c_str(), static_cast<int>(r.Name.size()), SQLITE_STATIC);
      sqlite3_bind_text(s, 3, r.City.c_str(), static_cast<int>(r.City.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 4, r.Day);
      sqlite3_bind_double(s, 5, r.Amount);
      sqlite3_bind_text(s, 6, r.Notes.c_str(), static_cast<int>(r.Notes.size()), SQLITE_STATIC);
      sqlite3_bind_int(s, 7, r.Flag);
      Step(s);
      if (!oneTransaction) Exec("COMMIT");
    }
    if (oneTransaction) Exec("COMMIT");
  }

  // W3: returns how many keys were found.
  int64_t LookupKeys(const std::vector<int32_t>& keys) {
    sqlite3_stmt* s = Prepare("SELECT Amount FROM Member WHERE Key = ?");
    int64_t found = 0;
    for (int32_t k : keys) {
      sqlite3_bind_int(s, 1, k);
      if (sqlite3_step(s) == SQLITE_ROW) ++found;
      sqlite3_reset(s);
    }
    return found;
  }

  // W4: Amount is not in the index, so the row is read as on our side.
  int64_t LookupNames(const std::vector<std::string>& names) {
    sqlite3_stmt* s = Prepare("SELECT Amount FROM Member WHERE Name = ?");
    int64_t found = 0;
    for (const std::string& n : names) {
      sqlite3_bind_text(s, 1, n.c_str(), static_cast<int>(n.size()), SQLITE_STATIC);
      if (sqlite3_step(s) == SQLITE_ROW) ++found;
      sqlite3_reset(s);
    }
    return found;
  }

  // W5: a scan with a condition on an unindexed column.
  int64_t ScanFlag(int32_t flag) {
    sqlite3_stmt* s = Prepare("SELECT Key, Name, Amount FROM Member WHERE Flag = ?");
    sqlite3_bind_int(s, 1, flag);
    int64_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++n;
    sqlite3_reset(s);
    return n;
  }

  // W6: each change its own statement in autocommit, as the program posts.
  void UpdateAmounts(const std::vector<int32_t>& keys) {
    sqlite3_stmt* s = Prepare("UPDATE Member SET Amount = Amount + 1 WHERE Key = ?");
    for (int32_t k : keys) {
      sqlite3_bind_int(s, 1, k);
      Step(s);
    }
  }
  void DeleteKeys(const std::vector<int32_t>& keys) {
    sqlite3_stmt* s = Prepare("DELETE FROM Member WHERE Key = ?");
    for (int32_t k : keys) {
      sqlite3_bind_int(s, 1, k);
      Step(s);
    }
  }

  // W7: 89 tables in one database file (SQLite keeps a database in one file).
  void CreateTables(int count) {
    Open("many.sqlite");
    Exec("BEGIN");
    for (int i = 0; i < count; ++i) {
      std::string t = "T" + std::to_string(i);
      Exec("CREATE TABLE " + t + " (ID INTEGER PRIMARY KEY, Name TEXT, Created REAL, Notes TEXT)");
      Exec("CREATE INDEX " + t + "_Name ON " + t + "(Name)");
    }
    Exec("COMMIT");
    Close();
  }
  // Opening reads every table's schema, as an open of each table would.
  void OpenTables(int count) {
    Open("many.sqlite");
    for (int i = 0; i < count; ++i) {
      sqlite3_stmt* s = Prepare("SELECT count(*) FROM T" + std::to_string(i));
      sqlite3_step(s);
    }
    Close();
  }

 private:
  // The first column of the first row of a statement, as text.
  std::string Text(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) Fail(sql);
    std::string value;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0) != nullptr) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return value;
  }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + sql + ": " + message);
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) Fail(sql);
    FStatements.push_back(s);
    return s;
  }
  void Step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail("step");
  }
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("sqlite: " + what + ": " + (FDb ? sqlite3_errmsg(FDb) : "?"));
  }

  std::string FFolder;
  bool FFlush;
  std::string FJournalMode;
  std::string FSynchronous;
  sqlite3* FDb = nullptr;
  std::vector<sqlite3_stmt*> FStatements;
};

}  // namespace bench
