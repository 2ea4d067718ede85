// Joins, IN sub-selects and set operations against SQLite on random small
// fixtures of four related tables: hundreds of statements per run, each run
// from a seed (KS_JOIN_SEED, else the clock) that a failure prints.  Every
// statement also runs with NOJOINOPTIMIZE and with NOWHEREJOINS and must
// give the same rows, and no statement may change a source table.
//
// The generator stays where both dialects agree (the one-table comparison's
// rules, and): no NULLs in joined, compared or IN columns (the engine's two
// NULLs are equal), no INNER join below a LEFT OUTER target (the engine
// keeps the outer row), every column two tables share qualified.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using Rows = sql::TResultRows;

constexpr int kFixtures = 4;
constexpr int kStatementsPerFixture = 30;
const char* const kTexts[] = {"ab", "ba", "cd", "xy"};

// One column of a fixture table: an integer or a text.
struct TColumn {
  std::string Name;
  bool Text = false;
  bool Nullable = false;
};

struct TTable {
  std::string Name;
  std::vector<TColumn> Columns;
  std::vector<std::vector<std::optional<std::string>>> Rows;
  std::vector<std::string> Indexes;  // indexed columns besides the key
};

// Four related tables: p (parents), c (children of p by pk, some without
// a parent), d (children of c by ck) and e (a group table by g).  The
// nullable columns v and w are only ever selected or aggregated.
std::vector<TTable> Schema() {
  return {
      {"p", {{"pk"}, {"g"}, {"s", true}, {"v", false, true}}, {}, {}},
      {"c", {{"ck"}, {"pk"}, {"s", true}, {"w", false, true}}, {}, {}},
      {"d", {{"dk"}, {"ck"}, {"x"}}, {}, {}},
      {"e", {{"ek"}, {"g"}, {"t", true}}, {}, {}},
  };
}

struct TQuery {
  std::string Ours, Theirs;
  std::vector<int32_t> Params;
};

class TGenerator {
 public:
  explicit TGenerator(uint32_t Seed) : FRandom(Seed) {}

  std::vector<TTable> Fixture() {
    std::vector<TTable> tables = Schema();
    const int parents = Pick(0, 7);
    auto text = [&] { return std::optional<std::string>(kTexts[Pick(0, 3)]); };
    auto number = [&](int from, int to) { return std::optional<std::string>(std::to_string(Pick(from, to))); };
    auto nullable = [&](int from, int to) { return Pick(0, 3) == 0 ? std::nullopt : number(from, to); };
    for (int i = 1; i <= parents; ++i) {
      tables[0].Rows.push_back({std::to_string(i), number(0, 3), text(), nullable(-5, 5)});
    }
    const int children = Pick(0, 10);
    for (int i = 1; i <= children; ++i) {
      // Parents that repeat, and keys no parent has.
      tables[1].Rows.push_back({std::to_string(i), number(1, parents + 2), text(), nullable(-5, 5)});
    }
    const int grand = Pick(0, 10);
    for (int i = 1; i <= grand; ++i) tables[2].Rows.push_back({std::to_string(i), number(1, children + 2), number(0, 5)});
    const int groups = Pick(0, 6);
    for (int i = 1; i <= groups; ++i) tables[3].Rows.push_back({std::to_string(i), number(0, 4), text()});
    // With and without indexes on the join columns.
    if (Pick(0, 1)) tables[1].Indexes.push_back("pk");
    if (Pick(0, 1)) tables[2].Indexes.push_back("ck");
    if (Pick(0, 1)) tables[3].Indexes.push_back("g");
    if (Pick(0, 1)) tables[0].Indexes.push_back("g");
    return tables;
  }

  TQuery Query() {
    TQuery q;
    switch (Pick(0, 11)) {
      case 0: {  // joins written in the WHERE clause, plain and bracketed names
        const bool bracket = Pick(0, 1);
        const std::string pa = bracket ? "[P1]" : "P1", ca = bracket ? "[C1]" : "C1";
        q.Ours = q.Theirs = "SELECT " + pa + ".pk, " + ca + ".ck, " + ca + ".w FROM p " + pa + ", c " + ca +
                            " WHERE " + pa + ".pk = " + ca + ".pk" + And(q, "P1.g", "C1.s");
        break;
      }
      case 1:  // three tables in the WHERE clause
        q.Ours = q.Theirs =
            "SELECT p.pk, c.ck, d.dk, d.x FROM p, c, d WHERE c.ck = d.ck AND p.pk = c.pk" + And(q, "p.g", "c.s");
        break;
      case 2: {  // INNER JOIN chains, a parameter term in ON
        std::string on1 = "p.pk = c.pk";
        if (Pick(0, 1)) {
          q.Params.push_back(Pick(0, 6));
          on1 += " AND c.ck > ?";
        }
        q.Ours = q.Theirs = "SELECT p.pk, p.s, c.ck, d.x FROM p INNER JOIN c ON " + on1 + " " +
                            std::string(Pick(0, 1) ? "INNER " : "") + "JOIN d ON c.ck = d.ck" +
                            Where(q, "d.x", "p.s");
        break;
      }
      case 3: {  // LEFT OUTER JOIN chains, constant and parameter terms in ON
        std::string on1 = "p.pk = c.pk";
        if (Pick(0, 1)) on1 += std::string(" AND c.s = '") + kTexts[Pick(0, 3)] + "'";
        if (Pick(0, 2) == 0) on1 += " AND p.g > 0";
        // A parameter beside the driver's value, taken at each reset.
        if (Pick(0, 2) == 0) {
          q.Params.push_back(Pick(-2, 3));
          on1 += " AND c.w < p.g + ?";
        }
        std::string on2 = "c.ck = d.ck";
        if (Pick(0, 1)) {
          q.Params.push_back(Pick(0, 5));
          on2 += " AND d.x > ?";
        }
        q.Ours = q.Theirs = "SELECT p.pk, p.g, c.ck, c.s, d.dk, d.x FROM p LEFT OUTER JOIN c ON " + on1 +
                            " LEFT OUTER JOIN d ON " + on2 + Where(q, "p.g", "p.s");
        break;
      }
      case 4:  // a LEFT OUTER JOIN after a comma list
        q.Ours = q.Theirs =
            "SELECT e.ek, p.pk, c.ck, c.w FROM e, p LEFT OUTER JOIN c ON p.pk = c.pk WHERE e.g = p.g" +
            And(q, "p.g", "e.t");
        break;
      case 5:  // RIGHT OUTER JOIN
        q.Ours = q.Theirs = "SELECT c.ck, c.s, p.pk, p.v FROM c RIGHT OUTER JOIN p ON c.pk = p.pk" + Where(q, "p.g", "p.s");
        break;
      case 6:  // GROUP BY with HAVING over joined rows
        q.Ours = q.Theirs = "SELECT p.g, COUNT(*), SUM(c.w), MAX(c.ck), COUNT(c.w) FROM p INNER JOIN c ON p.pk = c.pk"
                            " GROUP BY p.g" + std::string(Pick(0, 1) ? " HAVING COUNT(*) > 1" : "");
        break;
      case 7:  // DISTINCT over joined rows
        q.Ours = q.Theirs = "SELECT DISTINCT p.g, c.s FROM p, c WHERE p.pk = c.pk" + And(q, "p.g", "c.s");
        break;
      case 8: {  // IN and NOT IN sub-selects
        const char* in = Pick(0, 1) ? " IN " : " NOT IN ";
        switch (Pick(0, 2)) {
          case 0:
            q.Ours = q.Theirs = std::string("SELECT pk, s FROM p WHERE pk") + in + "(SELECT pk FROM c WHERE s = '" +
                                kTexts[Pick(0, 3)] + "')";
            break;
          case 1:
            q.Params.push_back(Pick(0, 5));
            q.Ours = q.Theirs = std::string("SELECT pk, g FROM p WHERE g > 0 AND pk") + in +
                                "(SELECT pk FROM c WHERE ck IN (SELECT ck FROM d WHERE x > ?))";
            break;
          default:
            q.Ours = q.Theirs = std::string("SELECT ck, pk FROM c WHERE pk") + in +
                                "(SELECT p.pk FROM p LEFT OUTER JOIN e ON p.g = e.g WHERE e.t = 'ab')";
            break;
        }
        break;
      }
      case 9: {  // an IN sub-select with a UNION inside, and one over a join
        const char* in = Pick(0, 1) ? " IN " : " NOT IN ";
        if (Pick(0, 1)) {
          q.Ours = q.Theirs =
              std::string("SELECT pk, s FROM p WHERE g") + in + "(SELECT pk FROM c WHERE ck < 4 UNION SELECT g FROM e)";
        } else {
          q.Ours = q.Theirs =
              std::string("SELECT ek, t FROM e WHERE g") + in + "(SELECT p.g FROM p, c WHERE p.pk = c.pk)";
        }
        break;
      }
      case 10: {  // set operations
        const char* ops[] = {" UNION ", " UNION ALL ", " INTERSECT ", " EXCEPT "};
        const char* op = ops[Pick(0, 3)];
        q.Ours = q.Theirs = std::string("SELECT g, s FROM p") + op + "SELECT g, t FROM e";
        if (Pick(0, 1)) q.Ours = q.Theirs = q.Ours + std::string(Pick(0, 1) ? " UNION " : " UNION ALL ") +
                                            "SELECT pk, s FROM c WHERE ck > 3";
        break;
      }
      default:  // a set operation over joins
        q.Ours = q.Theirs = std::string("SELECT p.pk, c.s FROM p INNER JOIN c ON p.pk = c.pk") +
                            (Pick(0, 1) ? " UNION " : " UNION ALL ") + "SELECT e.g, e.t FROM e, p WHERE e.g = p.pk";
        break;
    }
    return q;
  }

 private:
  int32_t Pick(int32_t from, int32_t to) { return std::uniform_int_distribution<int32_t>(from, to)(FRandom); }

  // A further single-table condition on an integer and a text column.
  std::string Term(TQuery& q, const std::string& number, const std::string& text) {
    switch (Pick(0, 3)) {
      case 0:
        return number + " = " + std::to_string(Pick(0, 3));
      case 1:
        q.Params.push_back(Pick(0, 3));
        return number + " <> ?";
      case 2:
        return text + " IN ('" + kTexts[Pick(0, 3)] + "', '" + kTexts[Pick(0, 3)] + "')";
      default:
        return "(" + number + " < 2 OR " + text + " = '" + kTexts[Pick(0, 3)] + "')";
    }
  }
  std::string And(TQuery& q, const std::string& number, const std::string& text) {
    return Pick(0, 1) ? " AND " + Term(q, number, text) : std::string();
  }
  std::string Where(TQuery& q, const std::string& number, const std::string& text) {
    return Pick(0, 1) ? " WHERE " + Term(q, number, text) : std::string();
  }

  std::mt19937 FRandom;
};

class JoinVsSqliteTest : public ::testing::Test {
 protected:
  void SetUp() override { session = std::make_unique<tables::TSession>(dir.path()); }
  void TearDown() override { session.reset(); }

  void Load(const std::vector<TTable>& Tables) {
    for (const TTable& t : Tables) {
      std::string create = "CREATE TABLE " + t.Name + " (", sqliteCreate = create;
      for (size_t i = 0; i < t.Columns.size(); ++i) {
        const TColumn& c = t.Columns[i];
        create += (i ? ", " : "") + c.Name + (c.Text ? " VARCHAR(8)" : " INTEGER");
        sqliteCreate += (i ? ", " : "") + c.Name + (c.Text ? " TEXT" : " INTEGER");
      }
      create += ", PRIMARY KEY (" + t.Columns[0].Name + "))";
      sqliteCreate += ", PRIMARY KEY (" + t.Columns[0].Name + "))";
      program::RunSql(session->Db(), "DROP TABLE IF EXISTS " + t.Name);
      program::RunSql(session->Db(), create);
      sqlite.Exec("DROP TABLE IF EXISTS " + t.Name);
      sqlite.Exec(sqliteCreate);
      for (const std::string& column : t.Indexes) {
        program::RunSql(session->Db(), "CREATE INDEX By" + column + " ON " + t.Name + " (" + column + ")");
        sqlite.Exec("CREATE INDEX " + t.Name + "_" + column + " ON " + t.Name + " (" + column + ")");
      }
      TKSDBCursor* cursor = session->Open(t.Name);
      std::vector<uint8_t> record(cursor->RecordSize());
      for (const auto& row : t.Rows) {
        cursor->InitRecord(record.data());
        std::string values;
        for (size_t i = 0; i < row.size(); ++i) {
          values += i ? ", " : "";
          if (!row[i]) {
            values += "NULL";
            continue;
          }
          if (t.Columns[i].Text) {
            cursor->PutField(static_cast<int32_t>(i) + 1, record.data(), row[i]->c_str());
            values += "'" + *row[i] + "'";
          } else {
            const int32_t n = std::stoi(*row[i]);
            cursor->PutField(static_cast<int32_t>(i) + 1, record.data(), &n);
            values += *row[i];
          }
        }
        cursor->AppendRecord(record.data());
        sqlite.Exec("INSERT INTO " + t.Name + " VALUES (" + values + ")");
      }
      cursor->Destroy();
    }
  }

  // Every record's bytes of every table, to show that nothing changed.
  std::string Contents(const std::vector<TTable>& Tables) {
    std::string all;
    for (const TTable& t : Tables) {
      TKSDBCursor* cursor = session->Open(t.Name);
      std::vector<uint8_t> record(cursor->RecordSize());
      cursor->SetToBegin();
      while (cursor->GetNextRecord(record.data()) == 0) all.append(record.begin(), record.end());
      all += "|" + std::to_string(cursor->TotalRecordCount()) + "|";
      cursor->Destroy();
    }
    return all;
  }

  // The rows of one preparation executed with each set of values in turn.
  std::vector<Rows> Select(const std::string& Sql, const std::vector<std::vector<int32_t>>& Runs) {
    TKSDBStatementManager* statement = TKSDBStatementManager::Create(&session->Db());
    struct TFree {
      TKSDBStatementManager* S;
      ~TFree() { S->Destroy(); }
    } free{statement};
    statement->PrepareStatement(Sql);
    std::vector<Rows> all;
    for (const std::vector<int32_t>& run : Runs) {
      std::vector<program::TParameterValue> values;
      for (int32_t p : run) values.push_back({"int", std::to_string(p)});
      const program::TParameterBlock params(values);
      TKSDBCursor* result = nullptr;
      statement->ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
      Rows rows = result == nullptr ? Rows() : sql::ResultRows(*result);
      std::sort(rows.begin(), rows.end());
      all.push_back(std::move(rows));
    }
    return all;
  }

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  sql::TSqliteDb sqlite;
};

TEST_F(JoinVsSqliteTest, RandomJoinsSubSelectsAndSetOperationsAgree) {
  const uint32_t seed = sql::RandomSeed("KS_JOIN_SEED");
  SCOPED_TRACE("seed " + std::to_string(seed) + " (rerun with KS_JOIN_SEED=" + std::to_string(seed) + ")");
  TGenerator generate(seed);
  int failures = 0;
  for (int f = 0; f < kFixtures && failures < 5; ++f) {
    const std::vector<TTable> fixture = generate.Fixture();
    Load(fixture);
    const std::string before = Contents(fixture);
    for (int i = 0; i < kStatementsPerFixture && failures < 5; ++i) {
      const TQuery q = generate.Query();
      // Every statement runs a second time, with new values where it has
      // parameters, as a prepared statement of the program does: what the
      // first execution kept must give the rows of the second.
      std::vector<std::vector<int32_t>> runs = {q.Params, q.Params};
      for (int32_t& p : runs.back()) p = (p + 1 + i % 3) % 6;
      std::vector<Rows> theirs;
      for (const std::vector<int32_t>& run : runs) {
        theirs.push_back(sqlite.Select(q.Theirs, run));
        std::sort(theirs.back().begin(), theirs.back().end());
      }
      for (const char* option : {"", " NOJOINOPTIMIZE", " NOWHEREJOINS"}) {
        const std::string text = q.Ours + option;
        std::vector<Rows> ours;
        try {
          ours = Select(text, runs);
        } catch (const EKSDBEngineError& e) {
          ADD_FAILURE() << "fixture " << f << ": " << text << ": " << e.what();
          ++failures;
          break;
        }
        bool differ = false;
        for (size_t r = 0; r < runs.size() && !differ; ++r) {
          if (ours[r] == theirs[r]) continue;
          differ = true;
          ADD_FAILURE() << "fixture " << f << ": " << text << (r > 0 ? " (executed again)" : "") << "\n KSDB:"
                        << sql::RowsText(ours[r]) << "\n SQLite:" << sql::RowsText(theirs[r]);
        }
        if (differ) {
          ++failures;
          break;
        }
      }
      if (Contents(fixture) != before) {
        ADD_FAILURE() << "fixture " << f << ": " << q.Ours << " changed a source table";
        ++failures;
      }
    }
  }
}

}  // namespace
}  // namespace kstest
