// The SQL layer against SQLite: prepared SELECTs over the storage
// benchmark's rows, each engine in a child process of its own so that its
// peak memory is its own.
//
//   bench_sql_vs_sqlite [--scale N] [--folder DIR] [--rounds N]
//
// S1  100,000 point queries by the primary key, canned results (beside it
//     W3, the same look-ups at the cursor level, shows the SQL layer's cost)
// S2  the same by the unique text index, every other name missing
// S3  GROUP BY with COUNT and SUM over every row, then with a condition on
//     an unindexed column
// S4  the program's one-table statements over a Person_Session-shaped
//     table of 100,000 rows, 1,000 executions each with new values
// S8  INSERT: 100,000 rows by a prepared INSERT ... VALUES in one
//     transaction, 10,000 each in its own, one INSERT ... SELECT of 100,000
// S9  UPDATE: 10,000 one-row UPDATEs by key with new values, one UPDATE of
//     10,000 of the 100,000 rows through the key, one of every row
// S10 DELETE: 10,000 one-row DELETEs by key, one DELETE with a NOT IN
//     sub-select over 100,000 rows
// Each of S8 to S10 runs in a child of its own after the 100,000 rows are
// loaded, so that its peak memory is its own (beside it the peak before the
// statement ran).  The counts grow with --scale.
//
// Prints, for each durability mode, a row per workload with both times,
// their ratio (ours / SQLite's) and our peak memory; each time is the least
// of the rounds.  The row counts of both sides must agree.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "bench/ksdb_side.h"
#include "bench/sqlite_side.h"
#include "bench/workload.h"
#include "engine/sql/ksdbsql.h"

namespace {

// A statement parameter: an integer, a day number for a DATE, or a text.
struct Value {
  enum Kind { Int, Date, Text, Float } Type = Int;
  int32_t Number = 0;
  std::string String;
  double Real = 0;
};
Value I(int32_t v) { return {Value::Int, v, {}}; }
Value D(int32_t v) { return {Value::Date, v, {}}; }
Value T(const std::string& v) { return {Value::Text, 0, v}; }
Value F(double v) { return {Value::Float, 0, {}, v}; }

// The Person_Session-shaped rows of S4: 2,000 members over 50 club dates of
// two club years, four clubs.
struct Session {
  int32_t Person, Day, Attend, Sections;
  std::string Year, Club, Type;
};
std::vector<Session> MakeSessions(int32_t n) {
  std::vector<Session> rows;
  const char* clubs[] = {"Puggles", "Sparks", "T&T", "Trek"};
  for (int32_t i = 0; i < n; ++i) {
    const int32_t person = i % 2000 + 1, date = i / 2000;
    rows.push_back({person, 739000 + date * 7, (i * 7) % 3 != 0 ? 1 : 0, i % 4,
                    date < 25 ? "2024-2025" : "2025-2026", clubs[person % 4], person % 10 == 0 ? "Leader" : "Clubber"});
  }
  return rows;
}

const char* const kS4[] = {
    "select Max (Session_Date) as Session_Date from Person_Session where Person_ID = ? and Attend = 1 and "
    "Club_Year = ?",
    "select Sum(Attend) from Person_Session where (Session_Date = ?) and (Club_Name = ?) and (Member_Type = ?) and "
    "(Attend = 1)",
    "select distinct Club_Year from Person_Session Order by Club_Year desc"};

std::vector<std::vector<Value>> S4Params(int which, int count) {
  std::vector<std::vector<Value>> out;
  const char* clubs[] = {"Puggles", "Sparks", "T&T", "Trek"};
  for (int i = 0; i < count; ++i) {
    if (which == 0) out.push_back({I(i * 7 % 2000 + 1), T(i % 2 ? "2024-2025" : "2025-2026")});
    if (which == 1) out.push_back({D(739000 + (i % 50) * 7), T(clubs[i % 4]), T(i % 3 ? "Clubber" : "Leader")});
    if (which == 2) out.push_back({});
  }
  return out;
}

// Our side: prepared statements of the database, parameters in one block.
class KsdbSql {
 public:
  explicit KsdbSql(ksdb::TKSDBDatabaseManager& Db) : FDb(Db) {}
  ~KsdbSql() {
    if (FStatement != nullptr) FStatement->Destroy();
  }
  void Prepare(const std::string& sql) {
    if (FStatement != nullptr) FStatement->Destroy();
    FStatement = ksdb::TKSDBStatementManager::Create(&FDb);
    FStatement->PrepareStatement(sql);
  }
  // Runs the prepared statement; the rows of its result, read through.
  int64_t Run(const std::vector<Value>& params) {
    std::vector<ksdb::TKSDBFieldDefinition> defs(params.size());
    std::vector<const ksdb::TKSDBFieldDefinition*> pointers;
    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < params.size(); ++i) {
      ksdb::TKSDBFieldDefinition& d = defs[i];
      const Value& v = params[i];
      d.FieldNum = static_cast<uint16_t>(i + 1);
      d.DataType = v.Type == Value::Text    ? ksdb::KSDB_TYPE_STRING
                   : v.Type == Value::Date  ? ksdb::KSDB_TYPE_DATE
                   : v.Type == Value::Float ? ksdb::KSDB_TYPE_FLOAT
                                            : ksdb::KSDB_TYPE_INTEGER;
      d.Length = static_cast<uint16_t>(v.String.size());
      ksdb::KSDBSetDataSize(d);
      d.Offset = static_cast<uint16_t>(buffer.size());
      buffer.resize(buffer.size() + d.DataSize + 1u, 0);
      buffer[d.Offset] = 1;
      if (v.Type == Value::Text) {
        std::memcpy(buffer.data() + d.Offset + 1, v.String.data(), v.String.size());
      } else if (v.Type == Value::Float) {
        std::memcpy(buffer.data() + d.Offset + 1, &v.Real, 8);
      } else {
        std::memcpy(buffer.data() + d.Offset + 1, &v.Number, 4);
      }
      pointers.push_back(&d);
    }
    ksdb::TKSDBCursor* result = nullptr;
    ksdb::TKSDBParameterBlock block;
    block.RecordBuffer = buffer.data();
    block.RecordSize = buffer.size();
    FStatement->ExecuteStatement(result, static_cast<uint16_t>(params.size()), pointers.data(), &block);
    if (result == nullptr) return FStatement->RowsAffected();
    std::vector<uint8_t> record(result->RecordSize());
    int64_t rows = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) ++rows;
    return rows;
  }

 private:
  ksdb::TKSDBDatabaseManager& FDb;
  ksdb::TKSDBStatementManager* FStatement = nullptr;

 public:
  void Begin() { FDb.StartTransaction(false); }
  void Commit() { FDb.CommitTransaction(false, true, false); }
};

class SqliteSql {
 public:
  explicit SqliteSql(sqlite3* Db) : FDb(Db) {}
  ~SqliteSql() { sqlite3_finalize(FStatement); }
  void Prepare(const std::string& sql) {
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &FStatement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(FDb));
    }
  }
  int64_t Run(const std::vector<Value>& params) {
    sqlite3_reset(FStatement);
    for (size_t i = 0; i < params.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      if (params[i].Type == Value::Text) {
        sqlite3_bind_text(FStatement, n, params[i].String.c_str(), static_cast<int>(params[i].String.size()),
                          SQLITE_TRANSIENT);
      } else if (params[i].Type == Value::Float) {
        sqlite3_bind_double(FStatement, n, params[i].Real);
      } else {
        sqlite3_bind_int(FStatement, n, params[i].Number);
      }
    }
    int64_t rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(FStatement)) == SQLITE_ROW) ++rows;
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(FDb));
    if (sqlite3_column_count(FStatement) == 0) return sqlite3_changes(FDb);
    return rows;
  }
  void Begin() { Exec("BEGIN"); }
  void Commit() { Exec("COMMIT"); }
  void Exec(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(FDb));
    }
  }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStatement = nullptr;
};

constexpr int kWorkloads = 8;
const char* const kNames[kWorkloads] = {"S1 key look-ups, canned",    "S1 beside: W3 at cursor level",
                                        "S2 text-index look-ups",     "S3 GROUP BY, all rows",
                                        "S3 GROUP BY, unindexed cond", "S4 qryLastAttend",
                                        "S4 attendance count",         "S4 club years"};

struct Result {
  double Seconds[kWorkloads] = {};
  int64_t Checks[kWorkloads] = {};
  long PeakKb = 0;
  int Failed = 0;
};

double Time(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One workload: W's time and row count, or -1 as its time when the engine
// refused it (the others still run).
void Measure(Result& r, int w, const std::function<int64_t()>& work) {
  try {
    int64_t rows = 0;
    r.Seconds[w] = Time([&] { rows = work(); });
    r.Checks[w] = rows;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kNames[w], e.what());
    r.Seconds[w] = -1;
  }
}

// The SQL workloads on one side: Sql prepares and runs statements.
template <typename Sql>
void RunQueries(Sql& sql, const std::vector<bench::Row>& rows, Result& r) {
  const int32_t n = static_cast<int32_t>(rows.size());
  const std::vector<int32_t> keys = bench::ShuffledKeys(n, 7);
  Measure(r, 0, [&] {
    sql.Prepare("SELECT * FROM Member WHERE Key = ?");
    int64_t found = 0;
    for (int32_t k : keys) found += sql.Run({I(k)});
    return found;
  });
  const std::vector<std::string> names = bench::NameProbes(rows, n);
  Measure(r, 2, [&] {
    sql.Prepare("SELECT * FROM Member WHERE Name = ?");
    int64_t found = 0;
    for (const std::string& name : names) found += sql.Run({T(name)});
    return found;
  });
  Measure(r, 3, [&] {
    sql.Prepare("SELECT Flag, COUNT(*), SUM(Amount) FROM Member GROUP BY Flag");
    return sql.Run({});
  });
  Measure(r, 4, [&] {
    sql.Prepare("SELECT Flag, COUNT(*), SUM(Amount) FROM Member WHERE Notes > 'm' GROUP BY Flag");
    return sql.Run({});
  });
}

template <typename Sql>
void RunProgram(Sql& sql, Result& r) {
  for (int w = 0; w < 3; ++w) {
    const auto params = S4Params(w, 1000);
    Measure(r, 5 + w, [&] {
      sql.Prepare(kS4[w]);
      int64_t found = 0;
      for (const auto& p : params) found += sql.Run(p);
      return found;
    });
  }
}

void LoadSessionsOurs(ksdb::TKSDBDatabaseManager& db, const std::vector<Session>& rows) {
  KsdbSql ddl(db);
  for (const char* s :
       {"CREATE TABLE Person_Session (Person_ID INTEGER NOT NULL, Club_Year VARCHAR(10), Session_Date DATE NOT NULL, "
        "Club_Name VARCHAR(20), Member_Type VARCHAR(10), Attend SMALLINT, Sections INTEGER, "
        "PRIMARY KEY (Person_ID, Session_Date))",
        "CREATE INDEX SessionDate_ClubName_ndx ON Person_Session (Session_Date, Club_Name)"}) {
    ddl.Prepare(s);
    ddl.Run({});
  }
  ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(&db);
  c->SetTableName("Person_Session");
  c->OpenCursor();
  std::vector<uint8_t> record(c->RecordSize());
  db.StartTransaction(false);
  for (const Session& s : rows) {
    const int16_t attend = static_cast<int16_t>(s.Attend);
    c->InitRecord(record.data());
    c->PutField(1, record.data(), &s.Person);
    c->PutField(2, record.data(), s.Year.c_str());
    c->PutField(3, record.data(), &s.Day);
    c->PutField(4, record.data(), s.Club.c_str());
    c->PutField(5, record.data(), s.Type.c_str());
    c->PutField(6, record.data(), &attend);
    c->PutField(7, record.data(), &s.Sections);
    c->AppendRecord(record.data());
  }
  db.CommitTransaction(false, true, false);
  c->Destroy();
}

void LoadSessionsTheirs(sqlite3* db, const std::vector<Session>& rows) {
  auto exec = [&](const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  };
  exec("CREATE TABLE Person_Session (Person_ID INTEGER NOT NULL, Club_Year TEXT, Session_Date INTEGER NOT NULL, "
       "Club_Name TEXT, Member_Type TEXT, Attend INTEGER, Sections INTEGER, PRIMARY KEY (Person_ID, Session_Date))");
  exec("CREATE INDEX SessionDate_ClubName_ndx ON Person_Session (Session_Date, Club_Name)");
  exec("BEGIN");
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO Person_Session VALUES (?,?,?,?,?,?,?)", -1, &s, nullptr);
  for (const Session& r : rows) {
    sqlite3_bind_int(s, 1, r.Person);
    sqlite3_bind_text(s, 2, r.Year.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 3, r.Day);
    sqlite3_bind_text(s, 4, r.Club.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 5, r.Type.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 6, r.Attend);
    sqlite3_bind_int(s, 7, r.Sections);
    sqlite3_step(s);
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  exec("COMMIT");
}

// --- S8 to S10

constexpr int kChanges = 8;
const char* const kChangeNames[kChanges] = {
    "S8 INSERT VALUES, one trans.", "S8 INSERT VALUES, each its own", "S8 INSERT ... SELECT",
    "S9 one-row UPDATEs by key",    "S9 UPDATE 10% by the key",       "S9 UPDATE every row",
    "S10 one-row DELETEs by key",   "S10 DELETE ... NOT IN (SELECT)"};

// What one of them took: its time, the rows it changed, and the peak
// memory of its child before it ran.
struct ChangeResult {
  double Seconds = -1;
  int64_t Checks = 0;
  long BeforeKb = 0;
  long PeakKb = 0;
  int Failed = 0;
};

long PeakNowKb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::vector<Value> RowValues(const bench::Row& r, int32_t key) {
  return {I(key), T(r.Name), T(r.City), D(r.Day), F(r.Amount), T(r.Notes), I(r.Flag)};
}

// Workload W of S8 to S10 on a side whose Member table holds Rows and whose
// Copy table (the same columns and indexes) is empty.
template <typename Sql>
void RunChange(Sql& sql, const std::vector<bench::Row>& rows, int scale, int w, ChangeResult& r) {
  const int32_t n = static_cast<int32_t>(rows.size()), few = 10000 * scale;
  const std::vector<int32_t> keys = bench::ShuffledKeys(n, 11);
  const char* insert = "INSERT INTO Copy VALUES (?, ?, ?, ?, ?, ?, ?)";
  std::function<int64_t()> work;
  switch (w) {
    case 0:
      sql.Prepare(insert);
      work = [&] {
        int64_t count = 0;
        sql.Begin();
        for (const bench::Row& row : rows) count += sql.Run(RowValues(row, row.Key));
        sql.Commit();
        return count;
      };
      break;
    case 1:
      sql.Prepare(insert);
      work = [&] {
        int64_t count = 0;
        for (int32_t i = 0; i < few; ++i) count += sql.Run(RowValues(rows[static_cast<size_t>(i)], i + 1));
        return count;
      };
      break;
    case 2:
      sql.Prepare("INSERT INTO Copy SELECT * FROM Member");
      work = [&] { return sql.Run({}); };
      break;
    case 3:
      sql.Prepare("UPDATE Member SET Amount = ?, Flag = ? WHERE Key = ?");
      work = [&] {
        int64_t count = 0;
        for (int32_t i = 0; i < few; ++i) count += sql.Run({F(i * 0.25), I(i % 10), I(keys[static_cast<size_t>(i)])});
        return count;
      };
      break;
    case 4:
      sql.Prepare("UPDATE Member SET Flag = Flag + 10 WHERE Key <= ?");
      work = [&] { return sql.Run({I(n / 10)}); };
      break;
    case 5:
      sql.Prepare("UPDATE Member SET Amount = Amount + 1");
      work = [&] { return sql.Run({}); };
      break;
    case 6:
      sql.Prepare("DELETE FROM Member WHERE Key = ?");
      work = [&] {
        int64_t count = 0;
        for (int32_t i = 0; i < few; ++i) count += sql.Run({I(keys[static_cast<size_t>(i)])});
        return count;
      };
      break;
    default:
      sql.Prepare("INSERT INTO Copy SELECT * FROM Member WHERE Flag < 5");
      sql.Run({});
      sql.Prepare("DELETE FROM Member WHERE Key NOT IN (SELECT Key FROM Copy)");
      work = [&] { return sql.Run({}); };
      break;
  }
  r.BeforeKb = PeakNowKb();
  int64_t count = 0;
  r.Seconds = Time([&] { count = work(); });
  r.Checks = count;
}

// Runs Body in a child process and brings back its result.
Result InChild(const std::function<void(Result&)>& body) { return ksbench::RunInChild<Result>(body); }

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int scale = 1, rounds = 3;
  std::string base = "/tmp/ks_bench_sql";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scale" && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--folder" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--scale N] [--folder DIR] [--rounds N]\n", argv[0]);
      return 2;
    }
  }
  const std::vector<bench::Row> rows = bench::MakeRows(100000 * scale);
  const std::vector<Session> sessions = MakeSessions(100000 * scale);
  std::printf("scale %dx: %zu records, %zu sessions\n", scale, rows.size(), sessions.size());
  int failures = 0;
  for (bool flush : {false, true}) {
    std::printf("\n%s\n", flush ? "flushing on both sides (ForceBufferFlush true; synchronous=FULL)"
                                : "no flushing (ForceBufferFlush false; synchronous=OFF)");
    std::printf("%-32s %10s %10s %8s %10s\n", "workload", "KSDB s", "SQLite s", "ratio", "KSDB peak");
    auto folder = [&](const char* side) {
      std::string f = base + "/" + side + (flush ? "-flush" : "-noflush");
      std::filesystem::remove_all(f);
      std::filesystem::create_directories(f);
      return f;
    };
    auto ours = [&](Result& r) {
      bench::KsdbSide side(folder("ksdb"), flush);
      side.CreateMain();
      side.Insert(rows, rows.size(), true);
      const std::vector<int32_t> keys = bench::ShuffledKeys(static_cast<int32_t>(rows.size()), 7);
      r.Seconds[1] = Time([&] { r.Checks[1] = side.LookupKeys(keys); });
      side.CloseCursor();
      KsdbSql sql(side.Db());
      RunQueries(sql, rows, r);
      LoadSessionsOurs(side.Db(), sessions);
      RunProgram(sql, r);
    };
    auto theirs = [&](Result& r) {
      bench::SqliteSide side(folder("sqlite"), flush);
      side.CreateMain();
      side.Insert(rows, rows.size(), true);
      SqliteSql sql(side.Handle());
      RunQueries(sql, rows, r);
      // SQLite has no cursor level: our W3 row stands against its S1.
      r.Seconds[1] = r.Seconds[0];
      r.Checks[1] = r.Checks[0];
      LoadSessionsTheirs(side.Handle(), sessions);
      RunProgram(sql, r);
    };
    Result a, b;
    for (int round = 0; round < rounds; ++round) {
      const Result x = InChild(ours), y = InChild(theirs);
      for (int w = 0; w < kWorkloads; ++w) {
        a.Seconds[w] = round == 0 ? x.Seconds[w] : std::min(a.Seconds[w], x.Seconds[w]);
        b.Seconds[w] = round == 0 ? y.Seconds[w] : std::min(b.Seconds[w], y.Seconds[w]);
        a.Checks[w] = x.Checks[w];
        b.Checks[w] = y.Checks[w];
      }
      a.PeakKb = std::max(a.PeakKb, x.PeakKb);
      a.Failed += x.Failed;
      b.Failed += y.Failed;
    }
    if (b.Failed != 0) {
      std::printf("SQLite side failed\n");
      ++failures;
      continue;
    }
    for (int w = 0; w < kWorkloads; ++w) {
      if (a.Failed != 0 || a.Seconds[w] < 0) {
        ++failures;
        std::printf("%-32s %10s %10.3f\n", kNames[w], "refused", b.Seconds[w]);
        continue;
      }
      const bool agree = a.Checks[w] == b.Checks[w];
      if (!agree) ++failures;
      std::printf("%-32s %10.3f %10.3f %8.2f %8ld KB%s\n", kNames[w], a.Seconds[w], b.Seconds[w],
                  b.Seconds[w] > 0 ? a.Seconds[w] / b.Seconds[w] : 0.0, a.PeakKb,
                  agree ? "" : "  (row counts differ)");
    }
  }
  for (bool flush : {false, true}) {
    std::printf("\n%s: INSERT, UPDATE and DELETE, each in a child of its own\n",
                flush ? "flushing on both sides" : "no flushing");
    std::printf("%-32s %10s %10s %8s %10s %10s\n", "workload", "KSDB s", "SQLite s", "ratio", "KSDB peak",
                "before");
    for (int w = 0; w < kChanges; ++w) {
      auto folder = [&](const char* side) {
        std::string f = base + "/" + side + "-change";
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f);
        return f;
      };
      auto ours = [&](ChangeResult& r) {
        bench::KsdbSide side(folder("ksdb"), flush);
        side.CreateMain();
        side.Insert(rows, rows.size(), true);
        side.CloseCursor();
        KsdbSql sql(side.Db());
        sql.Prepare(
            "CREATE TABLE Copy (Key INTEGER, Name VARCHAR(30), City VARCHAR(30), Day DATE, Amount MONEY, "
            "Notes VARCHAR(100), Flag INTEGER, PRIMARY KEY (Key))");
        sql.Run({});
        sql.Prepare("CREATE UNIQUE INDEX ByName ON Copy (Name)");
        sql.Run({});
        sql.Prepare("CREATE INDEX ByCity ON Copy (City)");
        sql.Run({});
        RunChange(sql, rows, scale, w, r);
      };
      auto theirs = [&](ChangeResult& r) {
        bench::SqliteSide side(folder("sqlite"), flush);
        side.CreateMain();
        side.Insert(rows, rows.size(), true);
        SqliteSql sql(side.Handle());
        sql.Exec("CREATE TABLE Copy (Key INTEGER PRIMARY KEY, Name TEXT, City TEXT, Day INTEGER, Amount REAL, "
                 "Notes TEXT, Flag INTEGER)");
        sql.Exec("CREATE UNIQUE INDEX CopyByName ON Copy(Name)");
        sql.Exec("CREATE INDEX CopyByCity ON Copy(City)");
        RunChange(sql, rows, scale, w, r);
      };
      ChangeResult a, b;
      for (int round = 0; round < rounds; ++round) {
        const ChangeResult x = ksbench::RunInChild<ChangeResult>(ours);
        const ChangeResult y = ksbench::RunInChild<ChangeResult>(theirs);
        if (round == 0 || (x.Seconds >= 0 && x.Seconds < a.Seconds)) a = x;
        if (round == 0 || (y.Seconds >= 0 && y.Seconds < b.Seconds)) b = y;
        a.PeakKb = std::max(a.PeakKb, x.PeakKb);
      }
      if (a.Failed != 0 || a.Seconds < 0 || b.Failed != 0) {
        ++failures;
        std::printf("%-32s %10s %10.3f\n", kChangeNames[w], a.Failed != 0 || a.Seconds < 0 ? "refused" : "-",
                    b.Seconds);
        continue;
      }
      const bool agree = a.Checks == b.Checks;
      if (!agree) ++failures;
      std::printf("%-32s %10.3f %10.3f %8.2f %7ld KB %7ld KB%s\n", kChangeNames[w], a.Seconds, b.Seconds,
                  b.Seconds > 0 ? a.Seconds / b.Seconds : 0.0, a.PeakKb, a.BeforeKb,
                  agree ? "" : "  (row counts differ)");
    }
  }
  return failures == 0 ? 0 : 1;
}
