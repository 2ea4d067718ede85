// The query component against the statement level and SQLite: the
// program's statements prepared once and run with new parameter values,
// each side in a child process of its own.
//
//   bench_query_vs_sqlite [--folder DIR] [--rounds N]
//
// Q1  qryLastAttend for 1,000 people over a Person_Session of 100,000 rows
//     (1,000 people x 100 sessions)
// Q2  the club dates of a club year ("select distinct (Session_Date) ...")
//     1,000 times
// Q3  "Update DB_User set Last_Login = Current_Timestamp where User_ID =
//     :vUser_ID" 10,000 times
// Q4  the connection log's 46-parameter INSERT 10,000 times
//
// Each row gives the component (TKSDBQuery: text, parameters by name,
// Open or ExecSQL), the statement level (the prepared statement with the
// parameters packed, no component) and SQLite (sqlite3_prepare_v2 and
// bind), the least time of the rounds, and the ratios component/statement
// and component/SQLite.  A statement the SQL engine refuses shows as
// "refused".  Indexes are the same on both engines.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_run.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/params.h"
#include "engine/access/query.h"
#include "engine/access/query_statement.h"
#include "engine/access/session.h"
#include "engine/storage/ksdben/cursor.h"
#include "platform/runtime/datetime.h"

namespace {

using ksdb::TKSDBParams;

// Sizes the arrays indexed by workload: names, run counts, times, checks and the SQLite texts.
// They must all keep the same order, selects first, because the code tells selects from updates by
// w < 2.
constexpr int kWorkloads = 4;
const char* const kNames[kWorkloads] = {"Q1 qryLastAttend x1,000", "Q2 club dates x1,000",
                                        "Q3 Last_Login update x10,000", "Q4 46-column log insert x10,000"};
constexpr int kSides = 3;  // component, statement level, SQLite

// RunInChild sends this through a pipe as raw bytes, so it must stay a plain struct: a string,
// vector or pointer in it would mean nothing in the parent.
struct Result {
  double Seconds[kWorkloads] = {};
  // Rows read or changed by each workload, compared across the sides to show that they did the
  // same work. A refused workload leaves 0 here.
  int64_t Checks[kWorkloads] = {};
  long PeakKb = 0;
  int Failed = 0;
};

// RunSqlite has its own texts for these statements with ? in place of the names; a change here has
// to be made there as well.
const char* const kLastAttend =
    "select Max (Session_Date) as Session_Date from Person_Session where Person_ID = :vPerson_ID and Attend = 1 "
    "and Club_Year = :vClub_Year";
const char* const kClubDates =
    "Select distinct (Session_Date) from Club_Session where IsClubDate = True and Club_Year = :vClub_Year Order By "
    "Session_Date";
const char* const kLastLogin = "Update DB_User set Last_Login = Current_Timestamp where User_ID = :vUser_ID";

// The connection log: 46 columns, one parameter each.
std::vector<std::string> LogColumns() {
  std::vector<std::string> c = {"Log_ID", "User_ID", "Logged_At"};
  // 4 to 46 gives 43 columns, which with the three above makes 46.
  for (int i = 4; i <= 46; ++i) c.push_back("Detail" + std::to_string(i));
  return c;
}
// Builds the values as ":vLog_ID, :vUser_ID, ..." when named, or as "?, ?, ..." for SQLite.
// FillParams forms the same names by putting a v before the column name.
std::string LogInsert(bool named) {
  const std::vector<std::string> c = LogColumns();
  std::string cols, values;
  for (size_t i = 0; i < c.size(); ++i) {
    cols += (i ? ", " : "") + c[i];
    values += (i ? ", " : "") + (named ? ":v" + c[i] : std::string("?"));
  }
  return "insert into Connection_Log (" + cols + ") values (" + values + ")";
}

// Run on both engines, so it may use only SQL that both accept. The log table is apart because its
// column types differ.
const char* const kSchema[] = {
    "CREATE TABLE Person_Session (Person_ID INTEGER NOT NULL, Session_Date DATE NOT NULL, Club_Year VARCHAR(10), "
    "Attend SMALLINT, PRIMARY KEY (Person_ID, Session_Date))",
    "CREATE TABLE Club_Session (Session_ID INTEGER NOT NULL, Club_Year VARCHAR(10), Session_Date DATE, "
    "IsClubDate BOOLEAN, PRIMARY KEY (Session_ID))",
    "CREATE INDEX Session_Date_ndx ON Club_Session (Session_Date)",
    "CREATE TABLE DB_User (User_ID INTEGER NOT NULL, Last_Login TIMESTAMP, PRIMARY KEY (User_ID))",
};
// SQLite gets REAL for the time because RunSqlite binds it as a double.
std::string LogTable(bool sqlite) {
  std::string sql = "CREATE TABLE Connection_Log (Log_ID INTEGER NOT NULL, User_ID INTEGER, Logged_At " +
                    std::string(sqlite ? "REAL" : "TIMESTAMP");
  for (int i = 4; i <= 46; ++i) sql += ", Detail" + std::to_string(i) + (sqlite ? " TEXT" : " VARCHAR(20)");
  return sql + ", PRIMARY KEY (Log_ID))";
}

const int32_t kFirstDay = 739000;  // a day number of the engine's calendar
// Even numbers give 2026-2027, odd ones 2025-2026. The loaders pass 0 or 1 for the half of the 100
// weeks, while the runs pass their own number and so alternate between the two years.
std::string Year(int i) { return i % 2 ? "2025-2026" : "2026-2027"; }

using ksbench::Time;

// Shorter form that takes the name from kNames. Being an overload in this namespace, it must call
// the shared function by its qualified name.
void Measure(Result& r, int w, const std::function<int64_t()>& work) {
  ksbench::Measure(r, w, kNames[w], work);
}

// Our engine: the database component over a folder of the tables.
class Ours {
 public:
  // Creates and fills the tables as part of construction, so a side that makes this object before
  // its first Measure keeps loading out of the times.
  explicit Ours(const std::string& folder) {
    ksdb::GetDefaultSession()->SetPrivateDir(folder);
    // RunComponent's queries find the database by this name, so the two must match.
    FDb.SetDatabaseName("Bench");
    FDb.SetDirectory(folder);
    FDb.Open();
    for (const char* s : kSchema) FDb.Execute(s);
    FDb.Execute(LogTable(false));
    Load();
  }
  ksdb::TKSDBDatabase& Db() { return FDb; }

 private:
  void Load() {
    ksdb::TKSDBDatabaseManager* db = FDb.Handle();
    // One transaction covers the loading of all three tables, instead of one for each of the
    // 100,500 rows.
    db->StartTransaction(false);
    // One cursor serves the three tables in turn. It has to be closed before open gives it the
    // next table name, and the record buffer is made anew because each table has its own record
    // size.
    ksdb::TKSDBCursor* c = ksdb::TKSDBCursor::Create(db);
    auto open = [&](const char* table) {
      c->SetTableName(table);
      c->OpenCursor();
      return std::vector<uint8_t>(c->RecordSize());
    };
    std::vector<uint8_t> r = open("Person_Session");
    for (int32_t person = 1; person <= 1000; ++person) {
      for (int32_t s = 0; s < 100; ++s) {
        const int32_t day = kFirstDay + s * 7;
        // About two sessions in three are attended. Person 1 misses s = 2, 5, ..., 98, which is 33
        // of 100, and attends 67. RunSqlite loads by the same formula; the two must stay equal for
        // comparable results.
        const int16_t attend = (person + s) % 3 != 0 ? 1 : 0;
        const std::string year = Year(s / 50);
        c->InitRecord(r.data());
        c->PutField(1, r.data(), &person);
        c->PutField(2, r.data(), &day);
        c->PutField(3, r.data(), year.c_str());
        c->PutField(4, r.data(), &attend);
        c->AppendRecord(r.data());
      }
    }
    c->CloseCursor();
    r = open("Club_Session");
    for (int32_t id = 1; id <= 400; ++id) {
      // The 400 sessions fall on 100 days, four to a day, so the distinct of Q2 has duplicates to
      // remove.
      const int32_t day = kFirstDay + (id % 100) * 7;
      // Since 100 divides by 4, the four sessions of a day share this flag. Of the days 0 to 49,
      // 13 are multiples of 4, leaving 37 club dates in 2026-2027; days 50 to 99 leave 38 in
      // 2025-2026. The 1,000 alternating runs of Q2 thus read 37,500 rows.
      const int16_t club = id % 4 != 0 ? 1 : 0;
      // Evaluated from left to right: id 170 gives 70, then 70 / 50 = 1, so 2025-2026.
      const std::string year = Year(id % 100 / 50);
      c->InitRecord(r.data());
      c->PutField(1, r.data(), &id);
      c->PutField(2, r.data(), year.c_str());
      c->PutField(3, r.data(), &day);
      c->PutField(4, r.data(), &club);
      c->AppendRecord(r.data());
    }
    c->CloseCursor();
    r = open("DB_User");
    for (int32_t id = 1; id <= 100; ++id) {
      c->InitRecord(r.data());
      // Only the key is put in, as in the SQLite load, which names User_ID alone.
      c->PutField(1, r.data(), &id);
      c->AppendRecord(r.data());
    }
    c->CloseCursor();
    c->Destroy();
    db->CommitTransaction(false, true, false);
  }

  ksdb::TKSDBDatabase FDb{nullptr};
};

// The values of run i of workload w, as parameters by name.
void FillParams(TKSDBParams& p, int w, int i) {
  if (w == 0) {
    // Maps each run to a loaded person, 1 to 1000: run 0 asks for person 1, run 999 for person
    // 1000.
    p.ParamByName("vPerson_ID")->SetAsInteger(i % 1000 + 1);
    p.ParamByName("vClub_Year")->SetAsString(Year(i));
  } else if (w == 1) {
    p.ParamByName("vClub_Year")->SetAsString(Year(i));
  } else if (w == 2) {
    p.ParamByName("vUser_ID")->SetAsInteger(i % 100 + 1);
  } else {
    const std::vector<std::string> c = LogColumns();
    // The primary key of the log, so it must differ in each run; the table starts empty and the
    // runs take 1 to 10,000.
    p.ParamByName("vLog_ID")->SetAsInteger(i + 1);
    p.ParamByName("vUser_ID")->SetAsInteger(i % 100 + 1);
    p.ParamByName("vLogged_At")->SetAsDateTime(ks::EncodeDate(2026, 12, 17));
    // k counts from 0, so Detail4 at k = 3 receives "value 3". RunSqlite binds the same text.
    for (size_t k = 3; k < c.size(); ++k) p.ParamByName("v" + c[k])->SetAsString("value " + std::to_string(k));
  }
}
const int kRuns[kWorkloads] = {1000, 1000, 10000, 10000};

std::string Text(int w) {
  return w == 0 ? kLastAttend : w == 1 ? kClubDates : w == 2 ? kLastLogin : LogInsert(true);
}

// Each workload makes and prepares its query once inside the timed part, then only changes
// parameter values. Selects count the rows read, the others the rows affected.
void RunComponent(Result& r, const std::string& folder) {
  Ours ours(folder);
  for (int w = 0; w < kWorkloads; ++w) {
    Measure(r, w, [&] {
      ksdb::TKSDBQuery q(nullptr);
      q.SetDatabaseName("Bench");
      q.SetSQL(Text(w));
      q.Prepare();
      int64_t rows = 0;
      for (int i = 0; i < kRuns[w]; ++i) {
        FillParams(q.Params(), w, i);
        if (w < 2) {
          q.Open();
          for (q.First(); !q.Eof(); q.Next()) ++rows;
          q.Close();
        } else {
          q.ExecSQL();
          rows += q.RowsAffected();
        }
      }
      return rows;
    });
  }
}

void RunStatements(Result& r, const std::string& folder) {
  Ours ours(folder);
  for (int w = 0; w < kWorkloads; ++w) {
    Measure(r, w, [&] {
      // The parameters as the scanner gives them, then only packing and
      // executing per run.
      TKSDBParams params;
      // ScanStatement takes these as variables, not constants; the position starts at 1.
      uint32_t pos = 1, line = 1, column = 1, lastLine = 1, lastColumn = 1;
      std::string text;
      params.ScanStatement(Text(w), pos, line, column, lastLine, lastColumn, true, text);
      // Built from the text the scan returned, not from the original statement, so it goes
      // together with the parameters the scan collected.
      ksdb::TKSDBQueryStatement statement(ours.Db().Handle(), text, 1, 1, false, -1);
      int64_t rows = 0;
      for (int i = 0; i < kRuns[w]; ++i) {
        FillParams(params, w, i);
        // Packed anew for each run, after FillParams, to carry that run's values. The block is
        // taken from packed, which therefore stays in scope until Execute has returned.
        ksdb::TKSDBPackedParams packed;
        const uint16_t count = params.BuildParamDefinitions(packed);
        const ksdb::TKSDBParameterBlock block = packed.Block();
        ksdb::TKSDBCursor* result = nullptr;
        statement.Execute(result, count, packed.DefinitionList.data(), &block, false, nullptr, false, false, false);
        // No cursor means that the statement gave no result set, as with Q3 and Q4, so the
        // affected rows are counted instead.
        if (result == nullptr) {
          rows += statement.RowsAffected();
          continue;
        }
        std::vector<uint8_t> record(result->RecordSize());
        // The loop below steps with GetNextRecord, so the cursor is first put before the first
        // record; a result other than 0 ends the loop.
        result->SetToBegin();
        while (result->GetNextRecord(record.data()) == 0) ++rows;
      }
      return rows;
    });
  }
}

void RunSqlite(Result& r, const std::string& folder) {
  sqlite3* db = nullptr;
  if (sqlite3_open((folder + "/bench.sqlite").c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
  auto exec = [&](const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db));
    }
  };
  // With synchronous off SQLite does not wait for the disk, and the rollback journal stays in
  // memory. Both are set before BEGIN, as the synchronous setting cannot be changed inside a
  // transaction.
  exec("PRAGMA synchronous=OFF");
  exec("PRAGMA journal_mode=MEMORY");
  for (const char* s : kSchema) exec(s);
  exec(LogTable(true));
  // Without this each of the 100,500 inserts would be a transaction of its own. After COMMIT the
  // timed updates and inserts run in autocommit, one transaction each.
  exec("BEGIN");
  for (int person = 1; person <= 1000; ++person)
    for (int s = 0; s < 100; ++s)
      exec("INSERT INTO Person_Session VALUES (" + std::to_string(person) + "," + std::to_string(kFirstDay + s * 7) +
           ",'" + Year(s / 50) + "'," + std::to_string((person + s) % 3 != 0 ? 1 : 0) + ")");
  for (int id = 1; id <= 400; ++id)
    exec("INSERT INTO Club_Session VALUES (" + std::to_string(id) + ",'" + Year(id % 100 / 50) + "'," +
         std::to_string(kFirstDay + (id % 100) * 7) + "," + std::to_string(id % 4 != 0 ? 1 : 0) + ")");
  for (int id = 1; id <= 100; ++id) exec("INSERT INTO DB_User (User_ID) VALUES (" + std::to_string(id) + ")");
  exec("COMMIT");
  // In the order of kNames. IsClubDate is compared with 1 because the load stores 0 or 1.
  const std::string texts[kWorkloads] = {
      "select Max (Session_Date) as Session_Date from Person_Session where Person_ID = ? and Attend = 1 and "
      "Club_Year = ?",
      "Select distinct (Session_Date) from Club_Session where IsClubDate = 1 and Club_Year = ? Order By "
      "Session_Date",
      "Update DB_User set Last_Login = julianday('now') where User_ID = ?", LogInsert(false)};
  for (int w = 0; w < kWorkloads; ++w) {
    Measure(r, w, [&] {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(db, texts[w].c_str(), -1, &s, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
      }
      int64_t rows = 0;
      for (int i = 0; i < kRuns[w]; ++i) {
        // A statement that has been stepped must be reset before new values can be bound; on the
        // first run this does nothing.
        sqlite3_reset(s);
        if (w == 0) {
          sqlite3_bind_int(s, 1, i % 1000 + 1);
          // SQLITE_TRANSIENT makes SQLite copy the text at once. It is needed because Year returns
          // a temporary that is gone before the step below.
          sqlite3_bind_text(s, 2, Year(i).c_str(), -1, SQLITE_TRANSIENT);
        } else if (w == 1) {
          sqlite3_bind_text(s, 1, Year(i).c_str(), -1, SQLITE_TRANSIENT);
        } else if (w == 2) {
          sqlite3_bind_int(s, 1, i % 100 + 1);
        } else {
          sqlite3_bind_int(s, 1, i + 1);
          sqlite3_bind_int(s, 2, i % 100 + 1);
          sqlite3_bind_double(s, 3, 2461392.5);
          for (int k = 4; k <= 46; ++k) {
            // SQLite numbers parameters from 1, FillParams counts columns from 0, hence k - 1:
            // Detail4 gets "value 3" on both engines.
            sqlite3_bind_text(s, k, ("value " + std::to_string(k - 1)).c_str(), -1, SQLITE_TRANSIENT);
          }
        }
        while (sqlite3_step(s) == SQLITE_ROW) ++rows;
        // Only for Q3 and Q4: sqlite3_changes keeps the count of the last insert, update or
        // delete, so after a select it would add an old number.
        if (w >= 2) rows += sqlite3_changes(db);
      }
      sqlite3_finalize(s);
      return rows;
    });
  }
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  // Line buffering sends out each finished line even when the output goes to a file or a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int rounds = 3;
  std::string base = "/tmp/ks_bench_query";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--folder" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--rounds" && i + 1 < argc) {
      // A value that is not a number reads as 0 and becomes 1, so at least one round is run.
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--folder DIR] [--rounds N]\n", argv[0]);
      return 2;
    }
  }
  // The position ties a side to its name, its folder and its entry in best; the table below reads
  // 0 as component, 1 as statement and 2 as SQLite.
  const std::function<void(Result&, const std::string&)> sides[kSides] = {RunComponent, RunStatements, RunSqlite};
  const char* sideNames[kSides] = {"component", "statement", "sqlite"};
  Result best[kSides];
  for (int round = 0; round < rounds; ++round) {
    for (int s = 0; s < kSides; ++s) {
      const std::string folder = base + "/" + sideNames[s];
      // Removes everything under the side's folder, so DIR must hold nothing worth keeping in
      // component, statement or sqlite. The fresh start also lets Q4 insert the same keys in each
      // round.
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      const Result x = ksbench::RunInChild<Result>([&](Result& r) { sides[s](r, folder); });
      for (int w = 0; w < kWorkloads; ++w) {
        // A failed child counts as refused in all workloads, whatever times it sent.
        const double t = x.Failed ? -1 : x.Seconds[w];
        // Keeps the least time: 0.5, 0.4, 0.6 ends as 0.4. A refusal in a later round replaces the
        // time so far with -1, and a good time after that replaces the -1.
        best[s].Seconds[w] = round == 0 || best[s].Seconds[w] < 0 ? t : (t < 0 ? t : std::min(best[s].Seconds[w], t));
        // The last round's count stands; each round loads the same data.
        best[s].Checks[w] = x.Checks[w];
      }
      best[s].PeakKb = std::max(best[s].PeakKb, x.PeakKb);
    }
  }
  std::printf("%-34s %11s %11s %11s %10s %10s\n", "workload", "component s", "statement s", "SQLite s",
              "comp/stmt", "comp/SQLite");
  int failures = 0;
  // Formats times and also ratios; any negative value prints as refused.
  auto cell = [](double t) {
    char b[16];
    if (t < 0) return std::string("refused");
    std::snprintf(b, sizeof b, "%.3f", t);
    return std::string(b);
  };
  for (int w = 0; w < kWorkloads; ++w) {
    const double c = best[0].Seconds[w], st = best[1].Seconds[w], sq = best[2].Seconds[w];
    // The counts are not compared when the component was refused. If only another side was
    // refused, its count of 0 differs from the component's and the row is marked.
    const bool agree = c < 0 || (best[0].Checks[w] == best[1].Checks[w] && best[0].Checks[w] == best[2].Checks[w]);
    // One failure per workload at most, for a refused component or for differing counts; any
    // failure makes the exit code 1.
    if (c < 0 || !agree) ++failures;
    // A ratio needs a component time and a divisor above 0; otherwise a dash is printed, which
    // also avoids dividing by zero.
    std::printf("%-34s %11s %11s %11s %10s %10s%s\n", kNames[w], cell(c).c_str(), cell(st).c_str(), cell(sq).c_str(),
                c >= 0 && st > 0 ? cell(c / st).c_str() : "-", c >= 0 && sq > 0 ? cell(c / sq).c_str() : "-",
                agree ? "" : "  (row counts differ)");
  }
  return failures == 0 ? 0 : 1;
}
