// Joins, IN sub-selects and set operations where the engine answers by its
// own rules (two NULLs are equal, a LEFT OUTER target without a match reads
// as NULL with every table below it, sub-selects are not correlated), the
// join semantics of ON and WHERE, the refusals with their texts and
// positions, and the set operations SQLite lacks against a multiset oracle.
#include <algorithm>
#include <map>
#include <set>

#include "engine/storage/ksdben/engine_error.h"
#include "tests/engine/sql/select_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

// a: k 1..4, x (NULL in row 4), y; b: k 1..4, ak (to a.k; 9 has no a), x
// (NULL in row 4), c; n1/n2: values for the set operations.
class JoinRulesTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    RunScript(
        "CREATE TABLE a (k INTEGER, x INTEGER, y VARCHAR(5), PRIMARY KEY (k));"
        "CREATE TABLE b (k INTEGER, ak INTEGER, x INTEGER, c INTEGER, PRIMARY KEY (k));"
        "CREATE TABLE c3 (k INTEGER, bk INTEGER, PRIMARY KEY (k));"
        "CREATE TABLE d4 (k INTEGER, bk INTEGER, PRIMARY KEY (k));"
        "CREATE TABLE n1 (k AUTOINC, v INTEGER, s VARCHAR(5), m MEMO, PRIMARY KEY (k));"
        "CREATE TABLE n2 (k AUTOINC, v INTEGER, s VARCHAR(5), m MEMO, PRIMARY KEY (k));");
    Append("a", {{{"k", 1}, {"x", 1}, {"y", std::string("p")}},
                 {{"k", 2}, {"x", 2}, {"y", std::string("q")}},
                 {{"k", 3}, {"x", 3}, {"y", std::string("r")}},
                 {{"k", 4}, {"y", std::string("s")}}});
    Append("b", {{{"k", 1}, {"ak", 1}, {"x", 1}, {"c", 5}},
                 {{"k", 2}, {"ak", 1}, {"x", 2}, {"c", 6}},
                 {{"k", 3}, {"ak", 2}, {"x", 7}, {"c", 5}},
                 {{"k", 4}, {"ak", 9}, {"c", 5}}});
    Append("c3", {{{"k", 1}, {"bk", 1}}});
    Append("d4", {{{"k", 1}, {"bk", 1}}, {{"k", 2}, {"bk", 2}}});
  }

  std::vector<std::string> Sorted(const std::string& Sql) {
    std::vector<std::string> rows = Select(Sql);
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The message of a statement that fails to prepare, without the prefix.
  std::string PrepareError(const std::string& Sql) {
    try {
      Prepare(Sql);
    } catch (const EKSDBEngineError& e) {
      const std::string text = e.what();
      const std::string prefix = "KSDB Engine Error # 11949 SQL parsing error - ";
      return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
    }
    return "prepared";
  }
  void AppendMemo(const std::string& Table, int32_t V, const std::string& Text) {
    TKSDBCursor* c = session->Open(Table);
    std::vector<uint8_t> record(c->RecordSize());
    c->InitRecord(record.data());
    c->PutField(2, record.data(), &V);
    KSDBWriteBlobValue(*c, *c->GetFieldDefinitionByName("m"), record.data(),
                       reinterpret_cast<const uint8_t*>(Text.data()), static_cast<int32_t>(Text.size()));
    c->AppendRecord(record.data());
    c->Destroy();
  }
  void Values(const std::string& Table, const std::vector<int32_t>& Values) {
    std::vector<TRow> rows;
    for (int32_t v : Values) rows.push_back({{"v", v}});
    Append(Table, rows);
  }
};

TEST_F(JoinRulesTest, TheEnginesOwnRules) {
  struct TCase {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const TCase cases[] = {
      // A NULL key joins a NULL key.
      {"SELECT a.k, b.k FROM a INNER JOIN b ON a.x = b.x", {"1|1", "2|2", "4|4"}},
      {"SELECT a.k, b.k FROM a, b WHERE a.x = b.x", {"1|1", "2|2", "4|4"}},
      // A NULL value is NOT IN a result that holds no NULL.
      {"SELECT k FROM a WHERE x NOT IN (SELECT x FROM b WHERE k < 3)", {"3", "4"}},
      // Without a match the LEFT OUTER target and both tables below it, a
      // LEFT OUTER and an INNER target, read as NULL: one row.  (For a.k 2
      // the INNER target below fails b's only match.)
      {"SELECT a.k, b.k, c3.k, d4.k FROM a LEFT OUTER JOIN b ON a.k = b.ak LEFT OUTER JOIN c3 ON b.k = c3.bk "
       "INNER JOIN d4 ON b.k = d4.bk",
       {"1|1|1|1", "1|2|null|2", "2|null|null|null", "3|null|null|null", "4|null|null|null"}},
      // An unqualified column of two tables is the first table's.
      {"SELECT x FROM b, a WHERE b.ak = a.k", {"1", "2", "7"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Sorted(c.Sql), c.Rows) << c.Sql;
  EXPECT_EQ(PrepareError("SELECT k FROM a WHERE k IN (SELECT ak FROM b WHERE b.x = a.x)"),
            "Expected column name but instead found a.x in SELECT SQL statement at line 1, column 58");
}

TEST_F(JoinRulesTest, OnAndWhereConditionsOfJoins) {
  struct TCase {
    const char* Sql;
    std::vector<std::string> Rows;
  };
  const TCase cases[] = {
      // In ON a condition on the target keeps every driver row; in WHERE it
      // drops the rows without a match.
      {"SELECT a.k, b.k FROM a LEFT OUTER JOIN b ON a.k = b.ak AND b.c = 5", {"1|1", "2|3", "3|null", "4|null"}},
      {"SELECT a.k, b.k FROM a LEFT OUTER JOIN b ON a.k = b.ak WHERE b.c = 5", {"1|1", "2|3"}},
      // An INNER JOIN skips a driver row without a match.
      {"SELECT a.k, b.k FROM a INNER JOIN b ON a.k = b.ak", {"1|1", "1|2", "2|3"}},
      // A condition over both tables in another form is checked per row.
      {"SELECT a.k, b.k FROM a INNER JOIN b ON a.k = b.ak AND a.x + b.c > 6", {"1|2", "2|3"}},
      {"SELECT a.k, b.k FROM a LEFT OUTER JOIN b ON a.k = b.ak AND a.x + b.c > 6", {"1|2", "2|3", "3|null",
                                                                                     "4|null"}},
      // RIGHT OUTER runs as LEFT OUTER from the other side.
      {"SELECT b.k, a.k FROM a RIGHT OUTER JOIN b ON a.k = b.ak", {"1|1", "2|1", "3|2", "4|null"}},
      // The join order the optimizer picks gives the same rows.
      {"SELECT a.k, b.k FROM b, a WHERE a.k = b.ak AND a.k = 1", {"1|1", "1|2"}},
  };
  for (const TCase& c : cases) EXPECT_EQ(Sorted(c.Sql), c.Rows) << c.Sql;
  // A prepared join runs again with new parameter values.
  TKSDBStatementManager& s = Prepare("SELECT b.k FROM a LEFT OUTER JOIN b ON a.k = b.ak AND b.c = ? WHERE a.k = 1");
  TParams five, six;
  five.Integer(5);
  six.Integer(6);
  EXPECT_EQ(Execute(s, &five), std::vector<std::string>{"1"});
  EXPECT_EQ(Execute(s, &six), std::vector<std::string>{"2"});
}

TEST_F(JoinRulesTest, BadJoinsAreRefusedWithTheirTexts) {
  std::string many = "SELECT t1.k FROM a t1";
  for (int i = 2; i <= 65; ++i) many += ", a t" + std::to_string(i);
  const std::string last = ", a t65";
  struct TCase {
    std::string Sql, Message;
  };
  const TCase cases[] = {
      {"SELECT a.k FROM a INNER JOIN b ON 1 = 1",
       "JOIN clause expression for table b is invalid in SELECT SQL statement at line 1, column 39"},
      {"SELECT a.k FROM a INNER JOIN b ON a.k = c3.bk INNER JOIN c3 ON c3.bk = b.k",
       "Table correlation name a in JOIN clause expression is invalid in SELECT SQL statement at line 1, column 41"},
      {"SELECT a.k FROM c3, a LEFT OUTER JOIN b ON a.k = b.ak WHERE c3.bk = b.k",
       "Table correlation name b is the target of multiple join conditions in the WHERE or JOIN clause in SELECT "
       "SQL statement at line 1, column 69"},
      {many, "Maximum number of tables (64) exceeded in SELECT SQL statement at line 1, column " +
                 std::to_string(many.size() - last.size() + 3)},
  };
  for (const TCase& c : cases) EXPECT_EQ(PrepareError(c.Sql), c.Message) << c.Sql;
}

// The multiset a chain of set operations gives, applied left to right.
std::vector<std::string> Oracle(std::vector<int32_t> First,
                                const std::vector<std::pair<std::string, std::vector<int32_t>>>& Steps) {
  std::multiset<int32_t> rows(First.begin(), First.end());
  auto distinct = [](std::multiset<int32_t>& m) {
    const std::set<int32_t> once(m.begin(), m.end());
    m = std::multiset<int32_t>(once.begin(), once.end());
  };
  for (const auto& [op, values] : Steps) {
    std::multiset<int32_t> other(values.begin(), values.end());
    if (op == "UNION ALL") {
      rows.insert(values.begin(), values.end());
    } else if (op == "UNION") {
      rows.insert(values.begin(), values.end());
      distinct(rows);
    } else if (op == "INTERSECT" || op == "INTERSECT ALL") {
      if (op == "INTERSECT") distinct(rows);
      std::multiset<int32_t> kept;
      for (int32_t v : rows) {
        auto it = other.find(v);
        if (it == other.end()) continue;
        kept.insert(v);
        if (op == "INTERSECT ALL") other.erase(it);
      }
      rows = kept;
    } else {  // EXCEPT, EXCEPT ALL: one row out per incoming record
      if (op == "EXCEPT") distinct(rows);
      for (int32_t v : values) {
        auto it = rows.find(v);
        if (it != rows.end()) rows.erase(it);
      }
    }
  }
  std::vector<std::string> out;
  for (int32_t v : rows) out.push_back(std::to_string(v));
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(JoinRulesTest, SetOperationsEqualAMultisetOracle) {
  RunScript("CREATE TABLE n3 (k AUTOINC, v INTEGER, PRIMARY KEY (k));");
  const std::vector<int32_t> a = {1, 1, 1, 2, 3, 5}, b = {1, 2, 2, 4}, c = {1, 2, 6, 6};
  Values("n1", a);
  Values("n2", b);
  Values("n3", c);
  struct TCase {
    std::string Sql;
    std::vector<std::pair<std::string, std::vector<int32_t>>> Steps;
  };
  const std::vector<TCase> cases = {
      {"SELECT v FROM n1 INTERSECT ALL SELECT v FROM n2", {{"INTERSECT ALL", b}}},
      {"SELECT v FROM n1 EXCEPT ALL SELECT v FROM n2", {{"EXCEPT ALL", b}}},
      {"SELECT v FROM n1 INTERSECT SELECT v FROM n2 INTERSECT SELECT v FROM n3",
       {{"INTERSECT", b}, {"INTERSECT", c}}},
      {"SELECT v FROM n1 INTERSECT ALL SELECT v FROM n2 INTERSECT ALL SELECT v FROM n3",
       {{"INTERSECT ALL", b}, {"INTERSECT ALL", c}}},
      {"SELECT v FROM n1 INTERSECT SELECT v FROM n2 UNION SELECT v FROM n3", {{"INTERSECT", b}, {"UNION", c}}},
      {"SELECT v FROM n1 UNION ALL SELECT v FROM n2 UNION SELECT v FROM n3", {{"UNION ALL", b}, {"UNION", c}}},
      {"SELECT v FROM n1 EXCEPT SELECT v FROM n2 UNION SELECT v FROM n3", {{"EXCEPT", b}, {"UNION", c}}},
      {"SELECT v FROM n1 UNION SELECT v FROM n2 UNION ALL SELECT v FROM n3", {{"UNION", b}, {"UNION ALL", c}}},
  };
  for (const TCase& c2 : cases) EXPECT_EQ(Sorted(c2.Sql), Oracle(a, c2.Steps)) << c2.Sql;
  // ORDER BY and TOP after the last SELECT order and limit the whole
  // result; TOP alone limits only the last SELECT.
  EXPECT_EQ(Select("SELECT v FROM n1 UNION ALL SELECT v FROM n3 ORDER BY 1 DESC TOP 5"),
            (std::vector<std::string>{"6", "6", "5", "3", "2"}));
  EXPECT_EQ(Sorted("SELECT v FROM n2 UNION ALL SELECT v FROM n3 TOP 1"), (std::vector<std::string>{"1", "1", "2", "2", "4"}));
}

TEST_F(JoinRulesTest, SetOperationAndSubQueryColumnsAreChecked) {
  struct TCase {
    const char* Sql;
    const char* Message;
  };
  const TCase cases[] = {
      {"SELECT s, m FROM n1 UNION SELECT s, m FROM n2",
       "You cannot perform a UNION, INTERSECT, or EXCEPT operation without the ALL clause on queries containing BLOB "
       "columns in SELECT SQL statement at line 1, column 11"},
      {"SELECT m FROM n1 INTERSECT ALL SELECT m FROM n2",
       "You cannot perform an INTERSECT ALL or EXCEPT ALL operation on queries containing BLOB columns in SELECT SQL "
       "statement at line 1, column 8"},
      {"SELECT m FROM n1 EXCEPT ALL SELECT m FROM n2",
       "You cannot perform an INTERSECT ALL or EXCEPT ALL operation on queries containing BLOB columns in SELECT SQL "
       "statement at line 1, column 8"},
      {"SELECT v, s FROM n1\nUNION SELECT v FROM n2",
       "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation must match in SELECT "
       "SQL statement at line 2, column 1"},
      {"SELECT k FROM a WHERE k IN (SELECT ak, c FROM b)",
       "The number of columns in an IN sub-query cannot be more than 1 in SELECT SQL statement at line 1, column 40"},
  };
  for (const TCase& c : cases) EXPECT_EQ(PrepareError(c.Sql), c.Message) << c.Sql;
}

// A sub-query result of a few rows is read into memory, a larger one of a
// whole-number column is counted by value, and any other is filtered for
// each outer row; all must answer alike.  The large form of each sub-query
// adds rows that match no outer value.
TEST_F(JoinRulesTest, SmallAndLargeSubQueryResultsAnswerAlike) {
  std::string script =
      "CREATE TABLE t (k INTEGER, s VARCHAR(5), v INTEGER, f FLOAT, PRIMARY KEY (k));"
      "INSERT INTO t VALUES (1, 'p', 1, 1.0);"
      "INSERT INTO t VALUES (2, 'Q', 3, 2.5);"
      "INSERT INTO t VALUES (3, 'q', NULL, 3.0);"
      "INSERT INTO t VALUES (4, NULL, 2, NULL);";
  for (int32_t k = 101; k <= 180; ++k) script += "INSERT INTO t VALUES (" + std::to_string(k) + ", 'zz', 0, 0.5);";
  RunScript(script);
  struct TCase {
    const char* Outer;
    const char* Column;
    std::vector<std::string> In;
  };
  const TCase cases[] = {
      {"y", "s", {"1", "2"}},                // case-sensitive: "Q" is not "q"
      {"x", "v", {"1", "2", "3", "4"}},      // a NULL outer value is IN a result holding NULL
      {"x", "f", {"1", "3", "4"}},           // integers against floats
      {"y", "LOWER(s)", {"1", "2"}},         // a computed column
      {"y", "DISTINCT s", {"1", "2"}},       // a result with its Distinct index
      {"x * 1.5", "v", {}},                  // floats folded into whole numbers
      {"x", "k", {"1", "2", "3"}},           // the key: a live result
  };
  for (const TCase& c : cases) {
    for (const char* in : {" IN ", " NOT IN "}) {
      const std::string head = std::string("SELECT k FROM a WHERE ") + c.Outer + in + "(SELECT " + c.Column + " FROM t ";
      const std::vector<std::string> small = Sorted(head + "WHERE k < 100)");
      EXPECT_EQ(small, Sorted(head + "WHERE k < 100 OR k > 100)")) << head;
      if (std::string(in) == " IN " && !c.In.empty()) {
        EXPECT_EQ(small, c.In) << head;
      }
    }
  }
  // A prepared statement reads its sub-query's rows anew at each execution.
  TKSDBStatementManager& s = Prepare("SELECT k FROM a WHERE y IN (SELECT s FROM t WHERE k < 100)");
  EXPECT_EQ(Execute(s), (std::vector<std::string>{"1", "2"}));
  Append("t", {{{"k", 5}, {"s", std::string("r")}}});
  std::vector<std::string> again = Execute(s);
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, (std::vector<std::string>{"1", "2", "3"}));
}

// An IN sub-select of few values is looked up in the outer column's index
// (a one-table SELECT reads those records alone, a joined one filters on
// them); a result holding NULL leaves it to the scan.  Each statement runs
// twice with new values.
TEST_F(JoinRulesTest, InSubSelectsThroughAnIndexAnswerAsTheScan) {
  RunScript(
      "CREATE INDEX ByY ON a (y);"
      "CREATE TABLE t (k INTEGER, s VARCHAR(5), v INTEGER, PRIMARY KEY (k));"
      "INSERT INTO t VALUES (1, 'p', 1);"
      "INSERT INTO t VALUES (2, 'Q', 3);"
      "INSERT INTO t VALUES (3, 'q', NULL);"
      "INSERT INTO t VALUES (4, 's', 3);");
  struct TCase {
    const char* Sql;
    int32_t First, Second;
    std::vector<std::string> FirstRows, SecondRows;
  };
  const TCase cases[] = {
      // The key: 1 and 3, then a result that holds NULL too (the scan).
      {"SELECT k FROM a WHERE k IN (SELECT v FROM t WHERE k < ?)", 3, 4, {"1", "3"}, {"1", "3"}},
      {"SELECT k FROM a WHERE x IN (SELECT v FROM t WHERE k < ?)", 2, 4, {"1"}, {"1", "3", "4"}},
      // An indexed text, case-sensitive: "Q" is not "q".
      {"SELECT k FROM a WHERE y IN (SELECT s FROM t WHERE k < ?)", 3, 5, {"1"}, {"1", "2", "4"}},
      // With a further condition of each row, and over a join.
      {"SELECT k FROM a WHERE y IN (SELECT s FROM t WHERE k < ?) AND k > 1", 5, 3, {"2", "4"}, {}},
      {"SELECT a.k, b.k FROM a, b WHERE a.k = b.ak AND a.k IN (SELECT v FROM t WHERE k < ?)", 2, 3,
       {"1|1", "1|2"}, {"1|1", "1|2"}},
  };
  for (const TCase& c : cases) {
    TKSDBStatementManager& s = Prepare(c.Sql);
    TParams first, second;
    first.Integer(c.First);
    second.Integer(c.Second);
    std::vector<std::string> rows = Execute(s, &first);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.FirstRows) << c.Sql;
    rows = Execute(s, &second);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.SecondRows) << c.Sql << " again";
  }
}

TEST_F(JoinRulesTest, UnionAllCopiesBlobsAndAFailedMergeLeavesItsTableEmpty) {
  const std::string long_text(5000, 'z');
  AppendMemo("n1", 1, "short memo");
  AppendMemo("n2", 2, long_text);
  EXPECT_EQ(Sorted("SELECT v, m FROM n1 UNION ALL SELECT v, m FROM n2"),
            (std::vector<std::string>{"1|short memo", "2|" + long_text}));
  Append("n2", {{{"v", 3}, {"s", std::string("abc")}}});
  TKSDBStatementManager& s = Prepare("SELECT v INTO merged FROM n1 UNION SELECT s FROM n2 WHERE v = 3");
  try {
    Execute(s);
    ADD_FAILURE() << "the merge converted 'abc'";
  } catch (const EKSDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 11950);
    EXPECT_NE(std::string(e.what()).find(
                  "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT operation"),
              std::string::npos)
        << e.what();
  }
  ASSERT_NE(s.ResultCursor(), nullptr);
  EXPECT_EQ(s.ResultCursor()->RecordCount(), 0);
  statements.pop_back();
  s.Destroy();
  EXPECT_TRUE(Rows("merged").empty());
}

}  // namespace
}  // namespace kstest::sql
