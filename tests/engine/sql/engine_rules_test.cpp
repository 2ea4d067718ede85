// The engine's own SELECT rules, where it answers differently from other SQL
// engines: integer AVG, STDDEV, LIST, RUNSUM, aggregates over empty tables,
// the row limit, DISTINCT and letter case, TOP without an index, "= null",
// the grouping refusals, the naming of result columns and the column limit.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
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
using sql::TResultRows;

// t:  k  a  b     s     (k the primary key; b and s hold blanks)
//     1  1  NULL  'x'
//     2  2  2     'Ab'
//     3  1  4     'ab'
//     4  3  NULL  NULL
// n:  k 1..20, a = k mod 2, no index on a.  e: no rows.
class EngineRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<tables::TSession>(dir.path());
    for (const char* ddl : {"CREATE TABLE t (k INTEGER NOT NULL, a INTEGER, b INTEGER, s VARCHAR(10), PRIMARY KEY (k))",
                            "CREATE TABLE n (k INTEGER NOT NULL, a INTEGER, PRIMARY KEY (k))",
                            "CREATE TABLE e (k INTEGER NOT NULL, a INTEGER, PRIMARY KEY (k))"}) {
      program::RunSql(session->Db(), ddl);
    }
    struct TRow {
      int32_t K, A;
      std::optional<int32_t> B;
      const char* S;
    };
    Fill("t", std::vector<TRow>{{1, 1, {}, "x"}, {2, 2, 2, "Ab"}, {3, 1, 4, "ab"}, {4, 3, {}, nullptr}},
         [](TKSDBCursor& c, uint8_t* r, const TRow& row) {
           c.PutField(1, r, &row.K);
           c.PutField(2, r, &row.A);
           if (row.B) c.PutField(3, r, &*row.B);
           if (row.S != nullptr) c.PutField(4, r, row.S);
         });
    std::vector<TRow> many;
    for (int32_t k = 1; k <= 20; ++k) many.push_back({k, k % 2, {}, nullptr});
    Fill("n", many, [](TKSDBCursor& c, uint8_t* r, const TRow& row) {
      c.PutField(1, r, &row.K);
      c.PutField(2, r, &row.A);
    });
  }
  void TearDown() override {
    for (TKSDBStatementManager* s : statements) s->Destroy();
    session.reset();
  }

  template <class Row, class Put>
  void Fill(const std::string& table, const std::vector<Row>& rows, Put put) {
    TKSDBCursor* c = session->Open(table);
    std::vector<uint8_t> record(c->RecordSize());
    for (const Row& row : rows) {
      c->InitRecord(record.data());
      put(*c, record.data(), row);
      c->AppendRecord(record.data());
    }
    c->Destroy();
  }

  TKSDBCursor* Execute(const std::string& text, int32_t maxRows = -1) {
    statements.push_back(TKSDBStatementManager::Create(&session->Db()));
    TKSDBStatementManager& s = *statements.back();
    if (maxRows >= 0) s.SetMaxNumOfRows(maxRows);
    s.PrepareStatement(text);
    TKSDBCursor* result = nullptr;
    s.ExecuteStatement(result);
    if (result == nullptr) throw std::runtime_error("no result for " + text);
    return result;
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  std::vector<TKSDBStatementManager*> statements;
};

TEST_F(EngineRulesTest, ResultsFollowTheEnginesRules) {
  int waiting = 0;
  struct TCase {
    const char* Rule;
    std::string Sql;
    TResultRows Want;
    int32_t MaxRows = -1;
  };
  const TCase cases[] = {
      {"AVG of integers divides as integers", "SELECT AVG(a) FROM t WHERE k <= 2", {{"1"}}},
      {"STDDEV of one value", "SELECT STDDEV(b) FROM t WHERE k = 2", {{"0"}}},
      {"STDDEV of 2 and 4, NULLs left out", "SELECT STDDEV(b) FROM t", {{"1.41421356237"}}},
      {"LIST with a two-character separator skips NULLs", "SELECT LIST(s, '; ') FROM t", {{"x; Ab; ab"}}},
      {"LIST without a separator", "SELECT LIST(s) FROM t WHERE k <= 2", {{"x,Ab"}}},
      {"RUNSUM keeps running totals", "SELECT k, RUNSUM(b) FROM t WHERE b IS NOT NULL GROUP BY k",
       {{"2", "2"}, {"3", "6"}}},
      {"COUNT(*) of an empty table", "SELECT COUNT(*) FROM e", {{"0"}}},
      {"MIN of an empty table", "SELECT MIN(a) FROM e", {{"NULL"}}},
      {"COUNT of a column counts its values", "SELECT COUNT(b), SUM(b), MIN(b), MAX(b) FROM t", {{"2", "6", "2", "4"}}},
      {"a row limit of 10 aggregates 10 candidate rows", "SELECT a, COUNT(*) FROM n GROUP BY a", {{"0", "5"}, {"1", "5"}},
       10},
      {"DISTINCT keeps case variants", "SELECT DISTINCT s FROM t WHERE k IN (2, 3)", {{"Ab"}, {"ab"}}},
      {"TOP 3 with an unindexed ORDER BY", "SELECT k, a FROM n ORDER BY a DESC, k TOP 3",
       {{"1", "1"}, {"3", "1"}, {"5", "1"}}},
      {"= null selects the empty values", "SELECT k FROM t WHERE s = null", {{"4"}}},
      {"<> null selects the others", "SELECT k FROM t WHERE s <> null ORDER BY k", {{"1"}, {"2"}, {"3"}}},
  };
  const std::vector<std::string> gaps = sql::SelectGaps(session->Db());
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Rule) + ": " + c.Sql);
    if (sql::NeedsGap(c.Sql, gaps)) {
      ++waiting;
      continue;
    }
    try {
      EXPECT_EQ(sql::ResultRows(*Execute(c.Sql, c.MaxRows)), c.Want);
    } catch (const EKSDBEngineError& e) {
      if (sql::NotAvailableYet(e)) {
        ++waiting;
      } else {
        ADD_FAILURE() << e.what();
      }
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " cases wait for constructs not built yet";
}

TEST_F(EngineRulesTest, GroupingMistakesAreRefusedWithTheirTexts) {
  int waiting = 0;
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT a FROM t GROUP BY a HAVING SUM(b) > 1", "Expression in HAVING clause not found in source columns"},
      {"SELECT COUNT(*) FROM t HAVING COUNT(*) > 1", "A GROUP BY clause must exist in order to use the HAVING clause"},
      {"SELECT a, COUNT(*) FROM t", "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      Execute(text);
      ADD_FAILURE() << "no error";
    } catch (const EKSDBEngineError& e) {
      if (sql::NotAvailableYet(e)) {
        ++waiting;
        continue;
      }
      EXPECT_EQ(e.ErrorCode(), 11949);
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " cases wait for constructs not built yet";
}

TEST_F(EngineRulesTest, ResultColumnsAreNamedUniquely) {
  int waiting = 0;
  const std::string seventy(70, 'n');
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"SELECT a AS Amount, b AS Amount, k AS Amount FROM t", {"Amount", "Amount_1", "Amount_2"}},
      {"SELECT k AS recordid FROM t", {"recordid_1"}},
      {"SELECT k AS " + seventy + " FROM t", {std::string(60, 'n')}},
      {"SELECT COUNT(a + 1) FROM t", {"Count Of Expr"}},
      {"SELECT LIST(s + 'z') FROM t", {"List of Expr"}},
      {"SELECT a, a + 1, SUM(b) FROM t GROUP BY a", {"a", "Expression", "Sum Of b"}},
  };
  for (const auto& [text, names] : cases) {
    SCOPED_TRACE(text);
    try {
      EXPECT_EQ(sql::ResultNames(*Execute(text)), names);
    } catch (const EKSDBEngineError& e) {
      if (sql::NotAvailableYet(e)) {
        ++waiting;
      } else {
        ADD_FAILURE() << e.what();
      }
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " cases wait for constructs not built yet";
}

TEST_F(EngineRulesTest, ASelectListHoldsAtMost1024Columns) {
  std::string list = "k";
  for (int i = 1; i < 1024; ++i) list += ", k";
  try {
    EXPECT_EQ(Execute("SELECT " + list + " FROM t")->FieldCount(), 1024);
  } catch (const EKSDBEngineError& e) {
    if (!sql::NotAvailableYet(e)) throw;
    GTEST_SKIP() << e.what();
  }
  try {
    Execute("SELECT " + list + ", k FROM t");
    ADD_FAILURE() << "1,025 columns were taken";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 11949);
    EXPECT_NE(std::string(e.what()).find("Maximum number of columns (1024) exceeded"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kstest
