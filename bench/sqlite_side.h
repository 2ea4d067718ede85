// SQLite, the peer the storage benchmark measures against: the same workloads
// through its C API with prepared statements.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/workload.h"

namespace bench {

class SqliteSide {
 public:
  SqliteSide(const std::string& folder, bool flush) : FFolder(folder), FFlush(flush) {}
  ~SqliteSide() { Close(); }

  void Open(const std::string& file) {
    Close();
    if (sqlite3_open((FFolder + "/" + file).c_str(), &FDb) != SQLITE_OK) Fail("open");
    Exec(FFlush ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    // Without flushing our engine writes no journal either.
    Exec(FFlush ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=MEMORY");
  }
  void Close() {
    for (sqlite3_stmt* s : FStatements) sqlite3_finalize(s);
    FStatements.clear();
    if (FDb) sqlite3_close(FDb);
    FDb = nullptr;
  }

  sqlite3* Handle() { return FDb; }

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
  sqlite3* FDb = nullptr;
  std::vector<sqlite3_stmt*> FStatements;
};

}  // namespace bench
