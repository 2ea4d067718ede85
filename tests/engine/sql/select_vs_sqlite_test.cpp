// SELECT against SQLite on random small one-table fixtures: hundreds of
// statements per run, each run from a seed (KS_SELECT_SEED, else the clock)
// that a failure prints.  The generator stays where both dialects agree: no
// NULLs in compared, ordered or grouped columns, no empty strings or
// trailing blanks, floats exact in binary, no integer division or overflow,
// AVG over the float column only, LIKE case-sensitive on both sides, GROUP
// BY, HAVING and ORDER BY over select-list columns, and TOP against LIMIT
// with an ORDER BY that ends in the unique column.  Rows are compared in
// order where the ORDER BY fixes it and as multisets otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/program_fixture.h"
#include "tests/support/sql_results.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using Rows = sql::TResultRows;

constexpr int kTables = 12;
constexpr int kStatementsPerTable = 30;
// Lower-case letters only: strings order under the table's locale, which
// agrees with SQLite's byte order for these and not across letter case.
const char* const kTexts[] = {"ab", "ba", "abc", "cd", "xy", "b"};

struct TRowValues {
  int32_t K = 0, A = 0;
  std::optional<int32_t> B;
  std::string S;
  std::optional<double> F;
};

// A statement in both dialects with its integer parameters, and the new
// values of its second execution.
struct TQuery {
  std::string Ours, Theirs;
  std::vector<int32_t> Params, Again;
  bool Ordered = false;
};

class TGenerator {
 public:
  explicit TGenerator(uint32_t Seed) : FRandom(Seed) {}

  std::vector<TRowValues> Table() {
    std::vector<TRowValues> rows(Pick(0, 25));
    for (size_t i = 0; i < rows.size(); ++i) {
      TRowValues& r = rows[i];
      r.K = static_cast<int32_t>(i) + 1;
      r.A = Pick(0, 4);
      // The first rows hold NULLs more often, so that aggregates start
      // from a NULL group value.
      if (Pick(0, i < 2 ? 1 : 4) != 0) r.B = Pick(-20, 20);
      r.S = kTexts[Pick(0, 5)];
      if (Pick(0, i < 2 ? 1 : 4) != 0) r.F = Pick(-40, 40) * 0.25;
    }
    std::shuffle(rows.begin(), rows.end(), FRandom);
    return rows;
  }

  TQuery Query() {
    TQuery q;
    FAgain.clear();
    std::string where = Pick(0, 4) == 0 ? std::string() : " WHERE " + Condition(q.Params, 2);
    q.Again = FAgain;
    switch (Pick(0, 5)) {
      case 0: {
        const bool desc = Pick(0, 1) == 1;
        q.Ours = q.Theirs = "SELECT k, a, s, b FROM t" + where + " ORDER BY k" + (desc ? " DESC" : "");
        q.Ordered = true;
        break;
      }
      case 1:
        q.Ours = q.Theirs = std::string("SELECT DISTINCT a") + (Pick(0, 1) ? ", s" : "") + " FROM t" + where;
        break;
      case 2:
        q.Ours = q.Theirs = "SELECT COUNT(*), COUNT(b), SUM(b), MIN(b), MAX(b), AVG(f), MIN(s) FROM t" + where;
        break;
      case 3: {
        const bool having = Pick(0, 1) == 1;
        q.Ours = q.Theirs = "SELECT a, COUNT(*), SUM(b), MIN(b), MAX(b), COUNT(f) FROM t" + where + " GROUP BY a" +
                            (having ? " HAVING COUNT(*) > 1" : "");
        break;
      }
      case 4: {
        const int n = Pick(1, 6);
        const std::string order = Pick(0, 1) ? " ORDER BY a DESC, k" : " ORDER BY s, k DESC";
        q.Ours = "SELECT k, a, s FROM t" + where + order + " TOP " + std::to_string(n);
        q.Theirs = "SELECT k, a, s FROM t" + where + order + " LIMIT " + std::to_string(n);
        q.Ordered = true;
        break;
      }
      default:
        q.Ours = q.Theirs = "SELECT s, MAX(k), MIN(a) FROM t" + where + " GROUP BY s ORDER BY s";
        q.Ordered = true;
        break;
    }
    return q;
  }

 private:
  int32_t Pick(int32_t from, int32_t to) { return std::uniform_int_distribution<int32_t>(from, to)(FRandom); }

  std::string Condition(std::vector<int32_t>& params, int depth) {
    if (depth > 0 && Pick(0, 2) == 0) {
      const char* op = Pick(0, 1) ? " AND " : " OR ";
      return "(" + Condition(params, depth - 1) + op + Condition(params, depth - 1) + ")";
    }
    if (depth > 0 && Pick(0, 5) == 0) return "NOT (" + Condition(params, depth - 1) + ")";
    switch (Pick(0, 7)) {
      case 0:
        return "a = " + std::to_string(Pick(0, 4));
      case 1: {
        const int32_t low = Pick(0, 3);
        return "a BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + Pick(0, 2));
      }
      case 2:
        return "a IN (" + std::to_string(Pick(0, 4)) + ", " + std::to_string(Pick(0, 4)) + ")";
      case 3:
        return std::string("s LIKE '") + (Pick(0, 1) ? "a%'" : "%b'");
      case 4:
        return Pick(0, 1) ? "b IS NULL" : "b IS NOT NULL";
      case 5:
        params.push_back(Pick(0, 26));
        FAgain.push_back(Pick(0, 26));
        return "k > ?";
      case 6:
        params.push_back(Pick(0, 4));
        FAgain.push_back(Pick(0, 4));
        return "a <> ?";
      default:
        return std::string("s = '") + kTexts[Pick(0, 5)] + "'";
    }
  }

  std::mt19937 FRandom;
  std::vector<int32_t> FAgain;
};

class SqliteDb : public sql::TSqliteDb {
 public:
  void Load(const std::vector<TRowValues>& rows) {
    Exec("DROP TABLE IF EXISTS t");
    Exec("CREATE TABLE t (k INTEGER PRIMARY KEY, a INTEGER, b INTEGER, s TEXT, f REAL)");
    for (const TRowValues& r : rows) {
      Exec("INSERT INTO t VALUES (" + std::to_string(r.K) + ", " + std::to_string(r.A) + ", " +
           (r.B ? std::to_string(*r.B) : "NULL") + ", '" + r.S + "', " + (r.F ? sql::NumberText(*r.F) : "NULL") + ")");
    }
  }
};

class SelectVsSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override { session = std::make_unique<tables::TSession>(dir.path()); }
  void TearDown() override {
    if (statement != nullptr) statement->Destroy();
    session.reset();
  }

  void Load(const std::vector<TRowValues>& rows) {
    if (statement != nullptr) statement->Destroy();
    statement = nullptr;
    program::RunSql(session->Db(), "DROP TABLE IF EXISTS t");
    program::RunSql(session->Db(),
                    "CREATE TABLE t (k INTEGER NOT NULL, a INTEGER, b INTEGER, s VARCHAR(8), f FLOAT, "
                    "PRIMARY KEY (k))");
    TKSDBCursor* c = session->Open("t");
    std::vector<uint8_t> record(c->RecordSize());
    for (const TRowValues& r : rows) {
      c->InitRecord(record.data());
      c->PutField(1, record.data(), &r.K);
      c->PutField(2, record.data(), &r.A);
      if (r.B) c->PutField(3, record.data(), &*r.B);
      c->PutField(4, record.data(), r.S.c_str());
      if (r.F) c->PutField(5, record.data(), &*r.F);
      c->AppendRecord(record.data());
    }
    c->Destroy();
  }

  Rows Select(const TQuery& q) {
    if (statement != nullptr) statement->Destroy();
    statement = TKSDBStatementManager::Create(&session->Db());
    statement->PrepareStatement(q.Ours);
    return Execute(q.Params);
  }
  // The prepared statement again, with other values.
  Rows Execute(const std::vector<int32_t>& Params) {
    std::vector<program::TParameterValue> values;
    for (int32_t p : Params) values.push_back({"int", std::to_string(p)});
    const program::TParameterBlock params(values);
    TKSDBCursor* result = nullptr;
    statement->ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
    return result == nullptr ? Rows() : sql::ResultRows(*result);
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  TKSDBStatementManager* statement = nullptr;
};

TEST_F(SelectVsSqliteTest, RandomStatementsOverRandomTablesAgree) {
  const uint32_t seed = sql::RandomSeed("KS_SELECT_SEED");
  SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with KS_SELECT_SEED=" + std::to_string(seed) + ")");
  TGenerator generate(seed);
  SqliteDb sqlite;
  int failures = 0, waiting = 0, compared = 0;
  const std::vector<std::string> gaps = sql::SelectGaps(session->Db());
  for (int t = 0; t < kTables && failures < 5; ++t) {
    const std::vector<TRowValues> rows = generate.Table();
    Load(rows);
    sqlite.Load(rows);
    for (int i = 0; i < kStatementsPerTable && failures < 5; ++i) {
      const TQuery q = generate.Query();
      if (sql::NeedsGap(q.Ours, gaps)) {
        ++waiting;
        continue;
      }
      // A statement with parameters runs a second time with new values, as
      // a prepared statement of the program does.
      Rows ours, theirs = sqlite.Select(q.Theirs, q.Params), oursAgain, theirsAgain;
      if (!q.Again.empty()) theirsAgain = sqlite.Select(q.Theirs, q.Again);
      try {
        ours = Select(q);
        if (!q.Again.empty()) oursAgain = Execute(q.Again);
      } catch (const EKSDBEngineError& e) {
        if (sql::NotAvailableYet(e)) {
          ++waiting;
        } else {
          ADD_FAILURE() << q.Ours << ": " << e.what();
          ++failures;
        }
        continue;
      }
      ++compared;
      if (!q.Ordered) {
        for (Rows* r : {&ours, &theirs, &oursAgain, &theirsAgain}) std::sort(r->begin(), r->end());
      }
      if (ours != theirs || oursAgain != theirsAgain) {
        ++failures;
        ADD_FAILURE() << "table " << t << " (" << rows.size() << " rows), " << q.Ours << "\n KSDB:"
                      << sql::RowsText(ours) << "\n SQLite:" << sql::RowsText(theirs) << "\n again, KSDB:"
                      << sql::RowsText(oursAgain) << "\n SQLite:" << sql::RowsText(theirsAgain);
      }
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " statements wait for constructs not built yet; " << compared << " agreed";
}

}  // namespace
}  // namespace kstest
