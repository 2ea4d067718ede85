// INSERT, UPDATE and DELETE against SQLite on random small fixtures: runs
// of random statements change two tables on both sides, and after each one
// the rows affected (SQLite's changes()) and the contents of both tables
// agree.  Each run comes from a seed (KS_DML_SEED, else the clock) that a
// failure prints.  The generator keeps to where both dialects agree, as the
// SELECT comparison does: no NULLs in compared columns, lower-case texts
// without blanks, no integer division or overflow, new keys that never
// collide.  A statement our side refuses as not built yet is not run on
// SQLite's side either, and counts as waiting.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/program_fixture.h"
#include "tests/support/sql_results.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using Rows = sql::TResultRows;

constexpr int kRounds = 10;
constexpr int kStatementsPerRound = 30;
const char* const kTexts[] = {"ab", "ba", "abc", "cd", "xy", "b"};

// A statement in both dialects with its integer parameters and the values
// of its second execution.  A statement that writes keys has Undo, run on
// both sides between the executions, take the keys of the first back out,
// so that the second writes none twice.
struct TChange {
  std::string Ours, Theirs;
  std::vector<int32_t> Params, Again;
  std::string Undo;
};

class TGenerator {
 public:
  explicit TGenerator(uint32_t Seed) : FRandom(Seed) {}

  // The rows of t or u: k, a, b (NULL now and then), s, c (boolean).
  std::vector<std::string> Rows(int32_t FirstKey) {
    std::vector<std::string> rows;
    const int32_t n = Pick(0, 15);
    for (int32_t i = 0; i < n; ++i) {
      rows.push_back(std::to_string(FirstKey + i) + ", " + std::to_string(Pick(0, 4)) + ", " +
                     (Pick(0, 3) == 0 ? std::string("NULL") : std::to_string(Pick(-20, 20))) + ", '" +
                     kTexts[Pick(0, 5)] + "', ");
    }
    return rows;
  }

  TChange Change() {
    TChange c;
    // Keys moved or copied go above every key so far, so that they never
    // collide; once that would overflow, rows are deleted instead.
    const std::string shift = std::to_string(FBound);
    int kind = Pick(0, 11);
    if ((kind == 2 || kind == 3 || kind == 7) && FBound > 400000000) kind = 8;
    if (kind == 2 || kind == 3 || kind == 7) FBound *= 2;
    const std::string table = Pick(0, 3) == 0 ? "u" : "t";
    switch (kind) {
      case 0: {
        const std::string values = std::to_string(++FNextKey) + ", " + std::to_string(Pick(0, 4)) + ", NULL, '" +
                                   kTexts[Pick(0, 5)] + "', ";
        c.Ours = "INSERT INTO " + table + " VALUES (" + values + "True)";
        c.Theirs = "INSERT INTO " + table + " VALUES (" + values + "1)";
        break;
      }
      case 1:
        c.Params = {++FNextKey, Pick(0, 4)};
        c.Again = {++FNextKey, Pick(0, 4)};
        c.Ours = c.Theirs = "INSERT INTO " + table + " (s, k, a) VALUES ('b', ?, ?)";
        break;
      case 2: {
        const std::string from = Pick(0, 1) ? "u" : "t";
        const std::string select = "SELECT k + " + shift + ", a, b, s, c FROM " + from + Where(c.Params);
        c.Theirs = "INSERT INTO t " + select;
        c.Ours = Pick(0, 1) ? "INSERT INTO t (" + select + ")" : c.Theirs;
        c.Undo = "DELETE FROM t WHERE k >= " + shift;
        break;
      }
      case 3:
        c.Ours = c.Theirs = "INSERT INTO " + table + " (k, s, a) SELECT k + " + shift + ", s, a + 1 FROM " + table +
                            Where(c.Params);
        c.Undo = "DELETE FROM " + table + " WHERE k >= " + shift;
        break;
      case 4: {
        const bool flag = Pick(0, 1) == 1;
        const std::string head = "UPDATE " + table + " SET a = " + std::to_string(Pick(0, 4)) + ", c = ";
        const std::string where = Where(c.Params);
        c.Ours = head + (flag ? "True" : "False") + where;
        c.Theirs = head + (flag ? "1" : "0") + where;
        break;
      }
      case 5:
        c.Ours = c.Theirs = "UPDATE " + table + " SET b = NULL, s = '" + std::string(kTexts[Pick(0, 5)]) + "'" +
                            Where(c.Params);
        break;
      case 6:
        c.Params = {Pick(0, 4)};
        c.Ours = c.Theirs = "UPDATE " + table + " SET b = a * 3 - ?, a = a + 1" + Where(c.Params);
        break;
      case 7:
        c.Ours = c.Theirs = "UPDATE " + table + " SET k = k + " + shift + Where(c.Params);
        c.Undo = "UPDATE " + table + " SET k = k - " + shift + " WHERE k >= " + shift;
        break;
      case 8:
        c.Ours = c.Theirs = "DELETE FROM " + table + (Pick(0, 5) == 0 ? std::string() : Where(c.Params));
        break;
      case 9: {
        const std::string other = table == "t" ? "u" : "t";
        const std::string in = Pick(0, 1) ? " IN " : " NOT IN ";
        const std::string source = Pick(0, 1) ? other : table;
        const std::string head = Pick(0, 1) ? "DELETE FROM " + table : "UPDATE " + table + " SET a = 4";
        c.Ours = c.Theirs = head + " WHERE a" + in + "(SELECT a FROM " + source + " WHERE s = '" +
                            kTexts[Pick(0, 5)] + "')";
        break;
      }
      case 10:
        c.Ours = "UPDATE t SET a = u.a + 1 FROM t INNER JOIN u ON t.k = u.k - " + std::to_string(FJoinShift);
        c.Theirs = "UPDATE t SET a = u.a + 1 FROM u WHERE t.k = u.k - " + std::to_string(FJoinShift);
        break;
      default:
        c.Ours = "UPDATE t SET s = u.s FROM t, u WHERE u.k - " + std::to_string(FJoinShift) + " = t.k AND u.a > 1";
        c.Theirs = "UPDATE t SET s = u.s FROM u WHERE u.k - " + std::to_string(FJoinShift) + " = t.k AND u.a > 1";
        break;
    }
    if (c.Again.empty()) {
      for (size_t i = 0; i < c.Params.size(); ++i) c.Again.push_back(Pick(0, 4));
    }
    return c;
  }

  void Restart() {
    FNextKey = 100000;
    FBound = 200000;
  }
  // u's keys are t's plus this, so that a join of both is on unique matches.
  static constexpr int32_t FJoinShift = 50;

 private:
  int32_t Pick(int32_t from, int32_t to) { return std::uniform_int_distribution<int32_t>(from, to)(FRandom); }

  std::string Where(std::vector<int32_t>& params) {
    if (Pick(0, 4) == 0) return {};
    return " WHERE " + Condition(params, 2);
  }
  std::string Condition(std::vector<int32_t>& params, int depth) {
    if (depth > 0 && Pick(0, 2) == 0) {
      const char* op = Pick(0, 1) ? " AND " : " OR ";
      return "(" + Condition(params, depth - 1) + op + Condition(params, depth - 1) + ")";
    }
    switch (Pick(0, 6)) {
      case 0: return "a = " + std::to_string(Pick(0, 4));
      case 1: {
        const int32_t low = Pick(0, 3);
        return "a BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + Pick(0, 2));
      }
      case 2: return "a IN (" + std::to_string(Pick(0, 4)) + ", " + std::to_string(Pick(0, 4)) + ")";
      case 3: return std::string("s LIKE '") + (Pick(0, 1) ? "a%'" : "%b'");
      case 4: return Pick(0, 1) ? "b IS NULL" : "b IS NOT NULL";
      case 5:
        params.push_back(Pick(0, 4));
        return "a <> ?";
      default: return std::string("s = '") + kTexts[Pick(0, 5)] + "'";
    }
  }

  std::mt19937 FRandom;
  int32_t FNextKey = 100000;
  // Above every key of both tables.
  int32_t FBound = 200000;
};

class SqliteDb {
 public:
  SqliteDb() {
    sqlite3_open(":memory:", &FDb);
    Exec("PRAGMA case_sensitive_like = ON");
  }
  ~SqliteDb() { sqlite3_close(FDb); }

  void Exec(const std::string& sql) {
    if (sqlite3_exec(FDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb) + " in " + sql);
    }
  }
  // Runs a change; the rows it changed.
  int32_t Change(const std::string& sql, const std::vector<int32_t>& params) {
    sqlite3_stmt* s = Prepare(sql);
    for (size_t i = 0; i < params.size(); ++i) sqlite3_bind_int(s, static_cast<int>(i) + 1, params[i]);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb) + " in " + sql);
    return sqlite3_changes(FDb);
  }
  Rows Select(const std::string& sql) {
    sqlite3_stmt* s = Prepare(sql);
    Rows rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_NULL: row.push_back("NULL"); break;
          case SQLITE_INTEGER:
          case SQLITE_FLOAT: row.push_back(sql::NumberText(sqlite3_column_double(s, c))); break;
          default: row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(s);
    return rows;
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb) + " in " + sql);
    }
    return s;
  }
  sqlite3* FDb = nullptr;
};

class DmlVsSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override { session = std::make_unique<tables::TSession>(dir.path()); }
  void TearDown() override {
    FreeReaders();
    session.reset();
  }

  // The rows affected by each execution of one preparation, with Params
  // and then, when given, with Again after Undo.
  std::vector<int32_t> Ours(const std::string& Sql, const std::vector<int32_t>& Params = {},
                            const std::vector<int32_t>& Again = {}, const std::string& Undo = {}) {
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&session->Db());
    struct TFree {
      TKSDBStatementManager* S;
      ~TFree() { S->Destroy(); }
    } free{s};
    s->PrepareStatement(Sql);
    std::vector<int32_t> affected;
    for (const std::vector<int32_t>* run : {&Params, &Again}) {
      if (run == &Again && Again.empty()) break;
      if (run == &Again && !Undo.empty()) program::RunSql(session->Db(), Undo);
      std::vector<program::TParameterValue> values;
      for (int32_t p : *run) values.push_back({"int", std::to_string(p)});
      const program::TParameterBlock params(values);
      TKSDBCursor* result = nullptr;
      s->ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
      affected.push_back(s->RowsAffected());
    }
    return affected;
  }
  // The contents of t or u through a SELECT prepared once a round.
  Rows OurRows(int Table) {
    TKSDBStatementManager*& s = readers[Table];
    if (s == nullptr) {
      s = TKSDBStatementManager::Create(&session->Db());
      s->PrepareStatement(std::string("SELECT k, a, b, s, c FROM ") + (Table == 0 ? "t" : "u") + " ORDER BY k");
    }
    TKSDBCursor* result = nullptr;
    s->ExecuteStatement(result);
    return sql::ResultRows(*result);
  }
  void FreeReaders() {
    for (TKSDBStatementManager*& s : readers) {
      if (s != nullptr) s->Destroy();
      s = nullptr;
    }
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  TKSDBStatementManager* readers[2] = {nullptr, nullptr};
};

TEST_F(DmlVsSqliteTest, RandomChangesOfRandomTablesAgree) {
  const uint32_t seed = sql::RandomSeed("KS_DML_SEED");
  SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with KS_DML_SEED=" + std::to_string(seed) + ")");
  TGenerator generate(seed);
  SqliteDb sqlite;
  int failures = 0, waiting = 0, compared = 0;
  for (int round = 0; round < kRounds && failures == 0; ++round) {
    generate.Restart();
    FreeReaders();
    for (const char* table : {"t", "u"}) {
      program::RunSql(session->Db(), std::string("DROP TABLE IF EXISTS ") + table);
      program::RunSql(session->Db(), std::string("CREATE TABLE ") + table +
                                         " (k INTEGER NOT NULL, a INTEGER, b INTEGER, s VARCHAR(8), c BOOLEAN,"
                                         " PRIMARY KEY (k))");
      sqlite.Exec(std::string("DROP TABLE IF EXISTS ") + table);
      sqlite.Exec(std::string("CREATE TABLE ") + table + " (k INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s TEXT, c INTEGER)");
      const bool isT = table[0] == 't';
      for (const std::string& row : generate.Rows(isT ? 1 : 1 + TGenerator::FJoinShift)) {
        Ours(std::string("INSERT INTO ") + table + " VALUES (" + row + "False)");
        sqlite.Exec(std::string("INSERT INTO ") + table + " VALUES (" + row + "0)");
      }
    }
    for (int i = 0; i < kStatementsPerRound && failures == 0; ++i) {
      const TChange c = generate.Change();
      std::vector<int32_t> ours;
      try {
        ours = Ours(c.Ours, c.Params, c.Again, c.Undo);
      } catch (const EKSDBEngineError& e) {
        if (sql::NotAvailableYet(e)) {
          ++waiting;
        } else {
          ADD_FAILURE() << "round " << round << ": " << c.Ours << ": " << e.what();
          ++failures;
        }
        continue;
      }
      std::vector<int32_t> theirs = {sqlite.Change(c.Theirs, c.Params)};
      if (!c.Again.empty()) {
        if (!c.Undo.empty()) sqlite.Exec(c.Undo);
        theirs.push_back(sqlite.Change(c.Theirs, c.Again));
      }
      ++compared;
      EXPECT_EQ(ours, theirs) << "round " << round << ": " << c.Ours;
      if (ours != theirs) ++failures;
      for (const char* table : {"t", "u"}) {
        const Rows mine = OurRows(table[0] == 't' ? 0 : 1);
        const Rows other = sqlite.Select(std::string("SELECT k, a, b, s, c FROM ") + table + " ORDER BY k");
        if (mine != other) {
          ++failures;
          ADD_FAILURE() << "round " << round << ", after " << c.Ours << ", table " << table
                        << "\n KSDB:" << sql::RowsText(mine) << "\n SQLite:" << sql::RowsText(other);
        }
      }
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " statements wait for constructs not built yet; " << compared << " agreed";
}

}  // namespace
}  // namespace kstest
