// The SQL layer against SQLite: prepared SELECTs over the storage
// benchmark's rows, each engine in a child process of its own so that its
// peak memory is its own.
//
//   bench_sql_vs_sqlite [--scale N] [--folder DIR] [--rounds N] [--one-table] [--ksdb-cache KB]
//                       [--joins] [--changes [--rows N]] [--no-flush] [--only NAME]
//
// --one-table runs S1 to S4 alone; --joins runs S5 to S7 alone; --changes
// runs S8 to S10 alone, and with --rows over a Member table of N rows
// instead of 100,000 x scale (so that the growth of a statement's time
// with its rows shows); --no-flush leaves the flushing mode out;
// --only runs only the workloads whose names start with NAME (given again,
// with any of the NAMEs; the others show no time); --ksdb-cache gives each of our tables a data cache and an index cache of
// KB kilobytes instead of the engine's defaults (SQLite keeps its own
// default).
//
// S1  100,000 point queries by the primary key, canned results (beside it
//     W3, the same look-ups at the cursor level, shows the SQL layer's cost)
// S2  the same by the unique text index, every other name missing
// S3  GROUP BY with COUNT and SUM over every row, then with a condition on
//     an unindexed column
// S4  the program's one-table statements over a Person_Session-shaped
//     table of 100,000 rows, 1,000 executions each with new values
// S5  a two-table join on an indexed key (25,000 members, 100,000 roles):
//     written in the WHERE with a parameter, and as LEFT OUTER JOIN with the
//     parameter in ON, with GROUP BY, COUNT and MAX, 1,000 executions each
//     with new values; one run over all rows; and the WHERE form again with
//     the index on the roles' key dropped (20 executions: every driver row
//     scans the target then, which has no target to meet)
// S6  a NOT IN orphan check over 100,000 rows against 50,000 keys, and an
//     IN look-up with a sub-select per execution (the shape of
//     GetSumOfPaymentsOnFeesForPerson; 50 executions, each reads every
//     payment: the IN is checked for each row of the outer table)
// S7  the program's joined statements over 10,000 members (their roles,
//     households, books and phone rows): qryClubbers and qryOther_Persons,
//     1,000 executions each with new values, and the clubber list (four
//     LEFT OUTER JOINs, GROUP BY; 10 executions, each over every clubber)
// S8  INSERT: 100,000 rows by a prepared INSERT ... VALUES in one
//     transaction, 10,000 each in its own, one INSERT ... SELECT of 100,000,
//     and one of the half of them that a condition on a column keeps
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

constexpr int kWorkloads = 17;
// S1 to S4 come first.
constexpr int kOneTableWorkloads = 8;
const char* const kNames[kWorkloads] = {"S1 key look-ups, canned",    "S1 beside: W3 at cursor level",
                                        "S2 text-index look-ups",     "S3 GROUP BY, all rows",
                                        "S3 GROUP BY, unindexed cond", "S4 qryLastAttend",
                                        "S4 attendance count",         "S4 club years",
                                        "S5 WHERE join by member",     "S5 LEFT JOIN, param in ON",
                                        "S5 join over all rows",       "S6 NOT IN orphan check",
                                        "S6 IN sub-select (50 runs)",  "S5 WHERE join, no index (20)",
                                        "S7 qryClubbers",              "S7 qryOther_Persons",
                                        "S7 clubber list (10 runs)"};

struct Result {
  double Seconds[kWorkloads] = {};
  int64_t Checks[kWorkloads] = {};
  long PeakKb = 0;
  int Failed = 0;
};

using ksbench::Time;

// --only: the workloads whose names start with one of these (for a
// profiler's run).
std::vector<std::string> gOnly;

bool Chosen(int w) {
  return gOnly.empty() || std::any_of(gOnly.begin(), gOnly.end(),
                                      [&](const std::string& o) { return std::string(kNames[w]).rfind(o, 0) == 0; });
}

void Measure(Result& r, int w, const std::function<int64_t()>& work) {
  if (!Chosen(w)) return;
  ksbench::Measure(r, w, kNames[w], work);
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

// The integer tables of S5 and S6: name, columns (the first the primary
// key), the indexed column (empty for none) and the rows.
struct IntTable {
  std::string Name;
  std::vector<std::string> Columns;
  std::string Indexed;
  std::vector<std::vector<int32_t>> Rows;
};
std::vector<IntTable> MakeJoinTables(int32_t scale) {
  const int32_t members = 25000 * scale, roles = 100000 * scale, parents = 50000 * scale;
  std::vector<IntTable> t = {{"Members", {"Person_ID", "Club"}, "", {}},
                             {"Roles", {"Role_ID", "Person_ID", "Club_Year", "Points"}, "Person_ID", {}},
                             {"Parents", {"Parent_ID"}, "", {}},
                             {"Children", {"Child_ID", "Parent_ID"}, "", {}},
                             {"Fees", {"Fee_ID", "Person_ID"}, "Person_ID", {}},
                             {"Payments", {"Payment_ID", "Fee_ID", "Amount"}, "Fee_ID", {}}};
  for (int32_t i = 1; i <= members; ++i) t[0].Rows.push_back({i, i % 7});
  // Some roles name no member and some members have none.
  for (int32_t i = 1; i <= roles; ++i) t[1].Rows.push_back({i, (i * 13) % (members + 500) + 1, 2020 + i % 6, i % 97});
  for (int32_t i = 1; i <= parents; ++i) t[2].Rows.push_back({i});
  for (int32_t i = 1; i <= 100000 * scale; ++i) t[3].Rows.push_back({i, (i * 7) % (parents + parents / 5) + 1});
  for (int32_t i = 1; i <= members; ++i) t[4].Rows.push_back({i, i % 5000 + 1});
  for (int32_t i = 1; i <= 100000 * scale; ++i) t[5].Rows.push_back({i, (i * 11) % members + 1, i % 50});
  return t;
}

void LoadIntTablesOurs(ksdb::TKSDBDatabaseManager& db, const std::vector<IntTable>& tables) {
  KsdbSql ddl(db);
  for (const IntTable& t : tables) {
    std::string create = "CREATE TABLE " + t.Name + " (";
    for (const std::string& c : t.Columns) create += c + " INTEGER, ";
    ddl.Prepare(create + "PRIMARY KEY (" + t.Columns[0] + "))");
    ddl.Run({});
    if (!t.Indexed.empty()) {
      ddl.Prepare("CREATE INDEX By" + t.Indexed + " ON " + t.Name + " (" + t.Indexed + ")");
      ddl.Run({});
    }
    ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(&db);
    c->SetTableName(t.Name);
    c->OpenCursor();
    std::vector<uint8_t> record(c->RecordSize());
    db.StartTransaction(false);
    for (const auto& row : t.Rows) {
      c->InitRecord(record.data());
      for (size_t k = 0; k < row.size(); ++k) c->PutField(static_cast<int32_t>(k) + 1, record.data(), &row[k]);
      c->AppendRecord(record.data());
    }
    db.CommitTransaction(false, true, false);
    c->Destroy();
  }
}

void LoadIntTablesTheirs(sqlite3* db, const std::vector<IntTable>& tables) {
  auto exec = [&](const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  };
  for (const IntTable& t : tables) {
    std::string create = "CREATE TABLE " + t.Name + " (", insert = "INSERT INTO " + t.Name + " VALUES (";
    for (size_t k = 0; k < t.Columns.size(); ++k) {
      create += t.Columns[k] + " INTEGER, ";
      insert += k ? ",?" : "?";
    }
    exec(create + "PRIMARY KEY (" + t.Columns[0] + "))");
    if (!t.Indexed.empty()) exec("CREATE INDEX " + t.Name + "_By" + t.Indexed + " ON " + t.Name + " (" + t.Indexed + ")");
    exec("BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &s, nullptr);
    for (const auto& row : t.Rows) {
      for (size_t k = 0; k < row.size(); ++k) sqlite3_bind_int(s, static_cast<int>(k) + 1, row[k]);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec("COMMIT");
  }
}

const char* const kS5Where =
    "SELECT M.Club, COUNT(*), MAX(R.Points) FROM Members M, Roles R WHERE M.Person_ID = R.Person_ID AND "
    "M.Person_ID = ? GROUP BY M.Club";

// S5 and S6; DropIndex drops the roles' index between them and the last.
template <typename Sql>
void RunJoins(Sql& sql, int32_t members, Result& r, const std::function<void()>& DropIndex) {
  auto byMember = [&](int runs, int w, const char* text, bool year) {
    Measure(r, w, [&] {
      sql.Prepare(text);
      int64_t found = 0;
      for (int i = 0; i < runs; ++i) {
        const int32_t person = (i * 7919) % (members + 500) + 1;
        found += year ? sql.Run({I(2020 + i % 6), I(person)}) : sql.Run({I(person)});
      }
      return found;
    });
  };
  byMember(1000, 8, kS5Where, false);
  byMember(1000, 9,
           "SELECT M.Club, COUNT(R.Role_ID), MAX(R.Points) FROM Members M LEFT OUTER JOIN Roles R ON "
           "M.Person_ID = R.Person_ID AND R.Club_Year = ? WHERE M.Person_ID = ? GROUP BY M.Club",
           true);
  Measure(r, 10, [&] {
    sql.Prepare("SELECT M.Club, COUNT(*), MAX(R.Points) FROM Members M, Roles R WHERE M.Person_ID = R.Person_ID "
                "GROUP BY M.Club");
    return sql.Run({});
  });
  Measure(r, 11, [&] {
    sql.Prepare("select * from Children where Parent_ID not in (select Parent_ID from Parents)");
    return sql.Run({});
  });
  Measure(r, 12, [&] {
    sql.Prepare("select Sum(Amount) as Total from Payments where Fee_ID in (select Fee_ID from Fees where "
                "Person_ID = ?)");
    int64_t found = 0;
    for (int i = 0; i < 50; ++i) found += sql.Run({I(i * 37 % 5000 + 1)});
    return found;
  });
  if (Chosen(13)) DropIndex();
  byMember(20, 13, kS5Where, false);
}

// The program's tables of S7, cut to the columns its statements read:
// name, "column TYPE" pairs (the first the primary key), indexed columns and
// the rows as text (booleans True/False, dates yyyy-mm-dd).
struct TextTable {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Columns;
  std::vector<std::string> Indexed;
  std::vector<std::vector<std::string>> Rows;
};
std::vector<TextTable> MakeProgramTables(int32_t scale) {
  const std::string V20 = "VARCHAR(20)", V40 = "VARCHAR(40)";
  std::vector<TextTable> t = {
      {"Person",
       {{"Person_ID", "INTEGER"}, {"Household_ID", "INTEGER"}, {"Leader_ID", "INTEGER"}, {"Filing_Name", V40},
        {"Mailing_Name", V40}, {"Gender", "VARCHAR(1)"}, {"Member_Type", V20}, {"Status", V20},
        {"Birth_Date", "DATE"}},
       {"Household_ID", "Leader_ID"},
       {}},
      {"Role",
       {{"Role_ID", "INTEGER"}, {"Person_ID", "INTEGER"}, {"Club_Year", "VARCHAR(10)"}, {"Club_Name", V20},
        {"Team_Name", V20}, {"Team_Color", V20}, {"IsPrimary", "BOOLEAN"}},
       {"Person_ID"},
       {}},
      {"Household",
       {{"Household_ID", "INTEGER"}, {"Filing_Name", V40}, {"Mailing_Name", V40}, {"External_ID", V20},
        {"Parent_Name", V40}, {"Address_Line1", V40}, {"City", V20}, {"State", V20}, {"Postal_Code", V20},
        {"Church_Name", V40}, {"Non_Parent_Pickup", V40}},
       {},
       {}},
      {"Book",
       {{"Book_ID", "INTEGER"}, {"Person_ID", "INTEGER"}, {"IsPrimary", "BOOLEAN"}, {"Percent_Complete", "INTEGER"},
        {"Award_Set", V20}},
       {"Person_ID"},
       {}},
      {"Communication",
       {{"Communication_ID", "INTEGER"}, {"Household_ID", "INTEGER"}, {"Category", V20}, {"Display_As", V20},
        {"Carrier", V20}, {"OkToText", "BOOLEAN"}, {"IsPrimary", "BOOLEAN"}},
       {"Household_ID"},
       {}}};
  const int32_t members = 10000 * scale, households = members / 3 + 1;
  const char* const clubs[] = {"Sparks", "Flames", "Trek", "Journey"};
  auto n = [](int32_t v) { return std::to_string(v); };
  auto b = [](bool v) { return std::string(v ? "True" : "False"); };
  for (int32_t i = 1; i <= members; ++i) {
    const std::string name = "Name" + n((i * 7919) % members);
    char day[16];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", 2008 + i % 12, 1 + i % 12, 1 + i % 28);
    t[0].Rows.push_back({n(i), n((i - 1) / 3 + 1), n(i % 500 + 1), name, "Mr " + name, i % 2 ? "M" : "F",
                         i % 5 ? "Clubber" : "Leader", i % 10 ? "Active" : "Inactive", day});
    for (int y = 0; y < 2; ++y) {
      t[1].Rows.push_back({n(2 * i - 1 + y), n(i), y ? "2025-2026" : "2024-2025", clubs[(i + y) % 4],
                           "Team" + n(i % 6), "Color" + n(i % 6), b(i % 9 != 0)});
    }
    if (i % 5) t[3].Rows.push_back({n(i), n(i), b(true), n(i % 101), "Standard"});
  }
  for (int32_t h = 1; h <= households; ++h) {
    const std::string name = "Family" + n(h);
    t[2].Rows.push_back({n(h), name, "The " + name, "X" + n(h), "Parent" + n(h), n(h) + " Main St", "Town" + n(h % 40),
                         "ST", n(10000 + h % 900), "Church" + n(h % 30), "Grandparent" + n(h)});
    t[4].Rows.push_back({n(2 * h - 1), n(h), "Phone", "555-" + n(h % 10000), "Carrier" + n(h % 4), b(h % 2), b(true)});
    t[4].Rows.push_back({n(2 * h), n(h), "Email", "f" + n(h) + "@example.org", "", b(false), b(true)});
  }
  return t;
}

// Ours imports each table from a CSV file written into Folder.
void LoadTextTablesOurs(ksdb::TKSDBDatabaseManager& db, const std::vector<TextTable>& tables, const std::string& folder) {
  KsdbSql ddl(db);
  for (const TextTable& t : tables) {
    std::string create = "CREATE TABLE " + t.Name + " (", header;
    std::vector<bool> text;
    for (const auto& [name, type] : t.Columns) {
      create += name + " " + type + ", ";
      header += (header.empty() ? "" : ",") + name;
      text.push_back(type != "INTEGER" && type != "BOOLEAN");
    }
    ddl.Prepare(create + "PRIMARY KEY (" + t.Columns[0].first + "))");
    ddl.Run({});
    for (const std::string& c : t.Indexed) {
      ddl.Prepare("CREATE INDEX " + c + "_ndx ON " + t.Name + " (" + c + ")");
      ddl.Run({});
    }
    const std::string file = folder + "/" + t.Name + ".csv";
    {
      std::FILE* f = std::fopen(file.c_str(), "w");
      if (f == nullptr) throw std::runtime_error("cannot write " + file);
      // The importer reads lines ended by CR LF.
      std::fprintf(f, "%s\r\n", header.c_str());
      for (const auto& row : t.Rows) {
        for (size_t k = 0; k < row.size(); ++k) {
          std::fprintf(f, text[k] ? "%s\"%s\"" : "%s%s", k ? "," : "", row[k].c_str());
        }
        std::fputs("\r\n", f);
      }
      std::fclose(f);
    }
    ddl.Prepare("IMPORT TABLE " + t.Name + " FROM \"" + file + "\" WITH HEADERS DATE 'yyyy-mm-dd'");
    ddl.Run({});
  }
}

void LoadTextTablesTheirs(sqlite3* db, const std::vector<TextTable>& tables) {
  auto exec = [&](const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  };
  for (const TextTable& t : tables) {
    std::string create = "CREATE TABLE " + t.Name + " (", insert = "INSERT INTO " + t.Name + " VALUES (";
    std::vector<int> kind;  // 0 integer, 1 text, 2 boolean
    for (const auto& [name, type] : t.Columns) {
      kind.push_back(type == "INTEGER" ? 0 : type == "BOOLEAN" ? 2 : 1);
      create += name + (kind.back() == 1 ? " TEXT, " : " INTEGER, ");
      insert += kind.size() > 1 ? ",?" : "?";
    }
    exec(create + "PRIMARY KEY (" + t.Columns[0].first + "))");
    for (const std::string& c : t.Indexed) exec("CREATE INDEX " + t.Name + "_" + c + " ON " + t.Name + " (" + c + ")");
    exec("BEGIN");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &s, nullptr);
    for (const auto& row : t.Rows) {
      for (size_t k = 0; k < row.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        if (kind[k] == 1) {
          sqlite3_bind_text(s, n, row[k].c_str(), -1, SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_int(s, n, kind[k] == 2 ? row[k] == "True" : std::atoi(row[k].c_str()));
        }
      }
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec("COMMIT");
  }
}

// The clubber list as the program writes it; SQLite refuses its GROUP BY
// name as ambiguous and gets it qualified.
std::string ClubberList(bool qualified) {
  return std::string(
             "select P.*, R.Club_Name, R.Team_Color, R.Team_Name, H.Filing_Name as \"HH_Filing_Name\", "
             "H.Mailing_Name as \"HH_Mailing_Name\", H.External_ID as \"HH_External_ID\", H.Parent_Name, "
             "H.Address_Line1, H.City, H.State, H.Postal_Code, H.Church_Name, H.Non_Parent_Pickup, C.Display_As as "
             "\"Primary_Phone\", C.Carrier, C.OkToText, B.Percent_Complete, B.Award_Set from Person P Left Outer Join "
             "Role R on (P.Person_ID = R.Person_ID and R.IsPrimary=True and R.Club_Year = ?) Left Outer Join "
             "Household H on (P.Household_ID = H.Household_ID) Left Outer Join Book B on (P.Person_ID = B.Person_ID "
             "and B.IsPrimary=True) Left Outer Join Communication C on (C.Household_ID = H.Household_ID and "
             "C.IsPrimary=True and C.Category= 'Phone') where P.Member_Type = 'Clubber' Group By ") +
         (qualified ? "P." : "") + "Person_ID Order by P.Filing_Name";
}

template <typename Sql>
void RunProgramJoins(Sql& sql, int32_t members, bool sqlite, Result& r) {
  auto runs = [&](int w, const std::string& text, int count, const std::function<std::vector<Value>(int)>& params) {
    Measure(r, w, [&] {
      sql.Prepare(text);
      int64_t found = 0;
      for (int i = 0; i < count; ++i) found += sql.Run(params(i));
      return found;
    });
  };
  auto year = [](int i) { return T(i % 2 ? "2025-2026" : "2024-2025"); };
  runs(14,
       "select P.Leader_ID, P.Person_ID, P.Filing_Name, P.Status, P.Birth_Date, P.Gender, R.Club_Name, R.Team_Color "
       "from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and R.Club_Year = ? and "
       "P.Leader_ID = ? order by Filing_Name",
       1000, [&](int i) { return std::vector<Value>{year(i), I((i * 131) % 520 + 1)}; });
  runs(15,
       "select P.Person_ID, P.Household_ID, P.Mailing_Name, P.Gender, P.Member_Type, P.Status, P.Birth_Date, 'vAge' "
       "as vAge, R.Club_Name from Person P Left Outer Join Role R on R.Person_ID = P.Person_ID and R.IsPrimary=True "
       "and R.Club_Year=? where P.Household_ID = ? order by P.Birth_Date",
       1000, [&](int i) { return std::vector<Value>{year(i), I((i * 7919) % (members / 3 + 20) + 1)}; });
  runs(16, ClubberList(sqlite), 10, [&](int i) { return std::vector<Value>{year(i)}; });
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

constexpr int kChanges = 9;
const char* const kChangeNames[kChanges] = {
    "S8 INSERT VALUES, one trans.", "S8 INSERT VALUES, each its own", "S8 INSERT ... SELECT",
    "S8 INSERT ... SELECT WHERE",   "S9 one-row UPDATEs by key",    "S9 UPDATE 10% by the key",       "S9 UPDATE every row",
    "S10 one-row DELETEs by key",   "S10 DELETE ... NOT IN (SELECT)"};

// --only for S8 to S10, as Chosen for the others.
bool ChosenChange(int w) {
  return gOnly.empty() || std::any_of(gOnly.begin(), gOnly.end(), [&](const std::string& o) {
           return std::string(kChangeNames[w]).rfind(o, 0) == 0;
         });
}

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
  const int32_t n = static_cast<int32_t>(rows.size()), few = std::min(10000 * scale, n);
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
      sql.Prepare("INSERT INTO Copy SELECT * FROM Member WHERE Flag < 5");
      work = [&] { return sql.Run({}); };
      break;
    case 4:
      sql.Prepare("UPDATE Member SET Amount = ?, Flag = ? WHERE Key = ?");
      work = [&] {
        int64_t count = 0;
        for (int32_t i = 0; i < few; ++i) count += sql.Run({F(i * 0.25), I(i % 10), I(keys[static_cast<size_t>(i)])});
        return count;
      };
      break;
    case 5:
      sql.Prepare("UPDATE Member SET Flag = Flag + 10 WHERE Key <= ?");
      work = [&] { return sql.Run({I(n / 10)}); };
      break;
    case 6:
      sql.Prepare("UPDATE Member SET Amount = Amount + 1");
      work = [&] { return sql.Run({}); };
      break;
    case 7:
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
  bool oneTable = false, joinsOnly = false, changesOnly = false, noFlush = false;
  int32_t memberRows = 0;
  std::string base = "/tmp/ks_bench_sql";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--scale" && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--folder" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--ksdb-cache" && i + 1 < argc) {
      bench::KsdbCacheBytes() = std::max(8, std::atoi(argv[++i])) * 1024;
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--one-table") {
      oneTable = true;
    } else if (a == "--joins") {
      joinsOnly = true;
    } else if (a == "--changes") {
      changesOnly = true;
    } else if (a == "--no-flush") {
      noFlush = true;
    } else if (a == "--only" && i + 1 < argc) {
      gOnly.push_back(argv[++i]);
    } else if (a == "--rows" && i + 1 < argc) {
      memberRows = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--scale N] [--folder DIR] [--rounds N] [--one-table] [--joins] [--ksdb-cache KB] "
                   "[--changes [--rows N]] [--no-flush] [--only NAME]\n",
                   argv[0]);
      return 2;
    }
  }
  if (memberRows > 0 && !changesOnly) {
    std::fprintf(stderr, "--rows goes with --changes\n");
    return 2;
  }
  const std::vector<bench::Row> rows = bench::MakeRows(memberRows > 0 ? memberRows : 100000 * scale);
  const std::vector<Session> sessions = MakeSessions(100000 * scale);
  const std::vector<IntTable> joins = MakeJoinTables(scale);
  const std::vector<TextTable> program = MakeProgramTables(scale);
  std::printf("scale %dx: %zu records, %zu sessions\n", scale, rows.size(), sessions.size());
  if (bench::KsdbCacheBytes() > 0) {
    std::printf("our tables' data and index caches: %d KB each (SQLite's page cache: its default)\n",
                bench::KsdbCacheBytes() / 1024);
  }
  int failures = 0;
  for (bool flush : {false, true}) {
    if (changesOnly || (flush && noFlush)) break;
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
      const std::string at = folder("ksdb");
      bench::KsdbSide side(at, flush);
      side.CreateMain();
      side.Insert(rows, rows.size(), true);
      const std::vector<int32_t> keys = bench::ShuffledKeys(static_cast<int32_t>(rows.size()), 7);
      r.Seconds[1] = Time([&] { r.Checks[1] = side.LookupKeys(keys); });
      side.CloseCursor();
      KsdbSql sql(side.Db());
      if (!joinsOnly) {
        RunQueries(sql, rows, r);
        LoadSessionsOurs(side.Db(), sessions);
        RunProgram(sql, r);
      }
      if (oneTable) return;
      LoadIntTablesOurs(side.Db(), joins);
      RunJoins(sql, 25000 * scale, r, [&] {
        KsdbSql ddl(side.Db());
        ddl.Prepare("DROP INDEX Roles.ByPerson_ID");
        ddl.Run({});
      });
      LoadTextTablesOurs(side.Db(), program, at);
      RunProgramJoins(sql, 10000 * scale, false, r);
    };
    auto theirs = [&](Result& r) {
      bench::SqliteSide side(folder("sqlite"), flush);
      side.CreateMain();
      side.Insert(rows, rows.size(), true);
      SqliteSql sql(side.Handle());
      if (!joinsOnly) {
        RunQueries(sql, rows, r);
        // SQLite has no cursor level: our W3 row stands against its S1.
        r.Seconds[1] = r.Seconds[0];
        r.Checks[1] = r.Checks[0];
        LoadSessionsTheirs(side.Handle(), sessions);
        RunProgram(sql, r);
      }
      if (oneTable) return;
      LoadIntTablesTheirs(side.Handle(), joins);
      RunJoins(sql, 25000 * scale, r, [&] {
        sqlite3_exec(side.Handle(), "DROP INDEX Roles_ByPerson_ID", nullptr, nullptr, nullptr);
      });
      LoadTextTablesTheirs(side.Handle(), program);
      RunProgramJoins(sql, 10000 * scale, true, r);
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
    for (int w = joinsOnly ? kOneTableWorkloads : 0; w < (oneTable ? kOneTableWorkloads : kWorkloads); ++w) {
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
    if (oneTable || joinsOnly || (flush && noFlush)) break;
    std::printf("\n%s: INSERT, UPDATE and DELETE, each in a child of its own\n",
                flush ? "flushing on both sides" : "no flushing");
    std::printf("%-32s %10s %10s %8s %10s %10s\n", "workload", "KSDB s", "SQLite s", "ratio", "KSDB peak",
                "before");
    for (int w = 0; w < kChanges; ++w) {
      if (!ChosenChange(w)) continue;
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
