// The SELECT grammar: the statement model it builds (written out as one
// line per statement), the exact 11949 texts of bad SELECTs with line and
// column, the refusals of what preparation does not run yet, and the
// names of result columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sql/ksdbsql.h"
#include "engine/sql/ksdbsql/result_naming.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/temp_dir.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

// A join type outside the three known ones prints as "?", so an unexpected type turns up as a
// mismatch in the compared text.
std::string JoinName(TKSDBJoinType Type) {
  switch (Type) {
    case jtInner: return "INNER";
    case jtLeftOuter: return "LEFT";
    case jtRightOuter: return "RIGHT";
    default: return "?";
  }
}

// One line that says what the parser recorded of a SELECT.
std::string Describe(const TKSDBQueryManager& Q) {
  std::string s;
  // Puts "; " between parts but not before the first, so the order of the add calls below is the
  // order of the expected texts.
  auto add = [&](const std::string& part) { s += (s.empty() ? "" : "; ") + part; };
  if (Q.FIdentityOnly) add("identity");
  if (Q.FDistinctResult) add("distinct");
  if (Q.FSelectAllColumns) add("all columns");
  for (const auto& f : Q.FResultFields) {
    // Starts with the expression as it was written, so "count (Code)" keeps its blank and its
    // lower case. The marks after it appear only when their property is set.
    std::string item = "[" + f->FExpressionLiteral;
    if (!f->FAliasName.empty()) item += " alias=" + f->FAliasName;
    // A plain column inside an aggregate still counts as a field: COUNT(*) prints field=*, whereas
    // Sum(Points + 1) has no single field and prints expr instead.
    if (!f->FIsExpression) item += " field=" + f->FFieldName;
    // Prints the enum's number, for example 8 for COUNT and 9 for LIST. Renumbering the
    // calculation types therefore changes the expected texts.
    if (f->FCalculationType != rcNone) item += " calc=" + std::to_string(f->FCalculationType);
    if (f->FCountAll) item += " all";
    // Printed for a LIST without a separator argument too, which shows the default: LIST(Name)
    // gives sep=','.
    if (f->FCalculationType == rcList) item += " sep='" + f->FListSeparator + "'";
    // An expression over aggregates is tested for first, so MAX(Points) - MIN(Points) prints
    // aggexpr and not expr.
    if (f->FIsAggregateExpression) item += " aggexpr";
    else if (f->FIsExpression) item += " expr";
    // Only names given in the statement are shown. Generated ones are worked out by
    // KSDBResultColumnName, which NamesResultColumns tests.
    if (!f->FAutoResultName) item += " as=" + f->FResultName;
    add(item + "]");
  }
  if (!Q.FResultTableName.empty()) add("into " + Q.FResultTableName);
  for (const auto& t : Q.FSourceTables) {
    // A source without a correlation name is expected to carry its table name as alias, so the
    // alias is printed only when it differs. The output order follows "#", and the line and column
    // of the source in the statement follow "@".
    add("from " + t->FTableName + (t->FAliasName != t->FTableName ? " " + t->FAliasName : "") +
        (t->FExclusive ? " exclusive" : "") + " #" + std::to_string(t->FOutputOrder) + "@" +
        std::to_string(t->FLine) + ":" + std::to_string(t->FColumn));
  }
  // Names the joined source by its alias, so RIGHT JOIN w x reads "RIGHT join x".
  for (const auto& j : Q.FJoinExpressions) add(JoinName(j->FJoinType) + " join " + j->FTargetTable->FAliasName);
  if (Q.FJoinedResult) add("joined");
  if (Q.FHasWhereExpression) add("where");
  for (const auto& g : Q.FGroupByFields) {
    // A nonzero field number means the column was given by position. Otherwise the name follows
    // its qualifier, and an unqualified column keeps the bare dot, as in ".a".
    add("group " + (g->FFieldNum != 0 ? std::to_string(g->FFieldNum) : g->FAliasName + "." + g->FFieldName));
  }
  if (Q.FHavingResult) add("having");
  for (const auto& o : Q.FOrderByFields) {
    // The automatic flag belongs to the whole query, so it marks each ordering column alike. A
    // sub-select of IN without its own ORDER BY shows "auto order 1".
    add(std::string(Q.FAutoOrderedResult ? "auto " : "") + "order " +
        (o->FFieldNum != 0 ? std::to_string(o->FFieldNum) : o->FAliasName + "." + o->FFieldName) +
        (o->FDescending ? " desc" : ""));
  }
  if (Q.FOrderByCaseInsensitive) add("nocase");
  // -1 stands for no TOP clause, which leaves 0 free as a real row count.
  if (Q.FTopRows != -1) add("top " + std::to_string(Q.FTopRows));
  if (Q.FLocaleIDSet) add("locale " + std::to_string(Q.FLocaleID));
  // One flag records that the clause was given and the other what it amounts to, so a statement
  // without the clause prints neither text.
  if (Q.FEncryptedSet) add(Q.FEncrypted ? "encrypted" : "not encrypted");
  if (Q.FNoJoinOptimizations) add("nojoinoptimize");
  if (Q.FJoinOptimizeCosts) add("joinoptimizecosts");
  if (Q.FNoWhereJoins) add("nowherejoins");
  // Sub-selects go through this same function, so nesting in the SQL shows as nested braces.
  for (const auto& sub : Q.SubQueries()) add("sub{" + Describe(*sub) + "}");
  // Merged SELECTs hang side by side off the first one, in the order written: a UNION ALL,
  // INTERSECT and EXCEPT chain prints three siblings, not a tree.
  for (const auto& m : Q.MergeQueries()) {
    add(KSDBMergeTypeToStr(m->MergeType()) + (m->UsingParentheses() ? " (" : " ") + "{" + Describe(*m) + "}");
  }
  return s;
}

// What Fails returns. A zero code with no message means that no engine error was thrown.
struct TError {
  uint16_t Code = 0;
  std::string Message;
};

// Gives each test a session in a temporary directory and keeps the statements it creates alive
// until TearDown, so models returned by Parse can be read at leisure. No test here creates the
// tables it names: parsing alone has to be enough to build the model or raise the error.
class SelectGrammar : public ::testing::Test {
 protected:
  void SetUp() override { session = std::make_unique<tables::TSession>(dir.path()); }
  void TearDown() override {
    // Statements are created on the session's database, so they are destroyed before the session
    // is let go.
    for (TKSDBStatementManager* s : statements) s->Destroy();
    session.reset();
  }
  // The statement is recorded before it parses anything, so one whose parsing throws is still
  // destroyed in TearDown.
  TKSDBStatementManager& NewStatement() {
    statements.push_back(TKSDBStatementManager::Create(&session->Db()));
    return *statements.back();
  }
  // The returned model belongs to a statement of its own. It stays valid until TearDown, and later
  // calls don't disturb it. An engine error is not caught here and fails the test.
  const TKSDBQueryManager& Parse(const std::string& Sql) {
    TKSDBStatementManager& s = NewStatement();
    s.ParseStatement(Sql);
    return *s.QueryManager();
  }
  // The error of parsing (or, with Prepare, preparing) Sql.
  TError Fails(const std::string& Sql, bool Prepare = false) {
    try {
      TKSDBStatementManager& s = NewStatement();
      if (Prepare) {
        s.PrepareStatement(Sql);
      } else {
        s.ParseStatement(Sql);
      }
    } catch (const EKSDBEngineError& e) {
      std::string text = e.what();
      std::string prefix = "KSDB Engine Error # " + std::to_string(e.ErrorCode()) + " SQL parsing error - ";
      // Drops the fixed lead-in so that cases list only the parser's own text. An error with a
      // different lead-in keeps its full text and so fails the comparison visibly.
      if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
      return {e.ErrorCode(), text};
    }
    // Does not stop the test, so the remaining cases still run. The text is cut because some
    // statements here are thousands of characters long.
    ADD_FAILURE() << "no error for " << Sql.substr(0, 80);
    return {};
  }

  // Declared before the session so that it is destroyed after it, since members go in reverse
  // order.
  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  // Raw pointers owned by the fixture and released through Destroy.
  std::vector<TKSDBStatementManager*> statements;
};

TEST_F(SelectGrammar, BuildsTheStatementModel) {
  struct TCase {
    const char* Sql;
    const char* Model;
  };
  // Positions count from 1 in the whole statement, even for nested SELECTs, while the output order
  // restarts in each one. In "SELECT a FROM t UNION ALL (SELECT a FROM u)", 27 characters precede
  // the second SELECT and 14 more precede u, hence #1@1:42. Text after the first semicolon leaves
  // no trace in the model.
  const TCase cases[] = {
      {"select * from customer", "all columns; [* field=*]; from customer #1@1:15"},
      {"SELECT * FROM CUSTOMER; DELETE FROM customer", "all columns; [* field=*]; from CUSTOMER #1@1:15"},
      {"(SELECT a FROM t)", "[a field=a]; from t #1@1:16"},
      {"SELECT @@IDENTITY", "identity"},
      {"SELECT ALL DISTINCT c.* , c.Name AS N, Points p FROM club c EXCLUSIVE",
       "distinct; [c.* alias=c field=*]; [c.Name alias=c field=Name as=N]; [Points field=Points as=p]; "
       "from club c exclusive #1@1:54"},
      {"SELECT COUNT(*), count (Code) AS n, Sum(Points + 1), LIST(Name, '; '), LIST(Name), "
       "MAX(Points) - MIN(Points), UPPER(Name) FROM club",
       "[COUNT(*) field=* calc=8 all]; [count (Code) field=Code calc=8 as=n]; [Sum(Points + 1) calc=1 expr]; "
       "[LIST(Name, '; ') field=Name calc=9 sep='; ']; [LIST(Name) field=Name calc=9 sep=',']; "
       "[MAX(Points) - MIN(Points) aggexpr]; [UPPER(Name) expr]; from club #1@1:128"},
      {"SELECT RUNSUM(a), AVG(a), STDDEV(a) FROM t",
       "[RUNSUM(a) field=a calc=2]; [AVG(a) field=a calc=5]; [STDDEV(a) field=a calc=6]; from t #1@1:42"},
      {"SELECT a INTO \"\\Memory\\memTableAwardLookup\" FROM \"Gen Book\" g WHERE a = ?",
       "[a field=a]; into \\Memory\\memTableAwardLookup; from Gen Book g #1@1:50; where"},
      {"SELECT a FROM Memory\\x, [Order] AS o, t FULL",
       "[a field=a]; from Memory\\x #1@1:15; from Order o #2@1:25; from t FULL #3@1:39; joined"},
      {"SELECT a FROM ((t JOIN u ON t.a = u.a) LEFT OUTER JOIN v ON u.b = v.b) RIGHT JOIN w x ON x.c = t.c",
       "[a field=a]; from t #1@1:17; from u #2@1:24; from v #3@1:56; from w x #4@1:83; INNER join u; LEFT join v; "
       "RIGHT join x; joined"},
      {"SELECT a, COUNT(*) FROM t GROUP BY t.a, 2 HAVING COUNT(*) > 1 ORDER BY a DESC, 2 ASCENDING NOCASE "
       "TOP 5 LOCALE CODE 1033 ENCRYPTED WITH 'pw' NOJOINOPTIMIZE JOINOPTIMIZECOSTS NOWHEREJOINS",
       "[a field=a]; [COUNT(*) field=* calc=8 all]; from t #1@1:25; group t.a; group 2; having; order .a desc; "
       "order 2; nocase; top 5; locale 1033; encrypted; nojoinoptimize; joinoptimizecosts; nowherejoins"},
      {"SELECT a FROM t ENCRYPTED WITH ''", "[a field=a]; from t #1@1:15; not encrypted"},
      // The sub-select orders by its first column unless it says otherwise.
      {"SELECT a FROM t WHERE a IN (SELECT b FROM u WHERE b NOT IN (SELECT c FROM v ORDER BY c DESC))",
       "[a field=a]; from t #1@1:15; where; sub{[b field=b]; from u #1@1:43; where; auto order 1; "
       "sub{[c field=c]; from v #1@1:75; order .c desc}}"},
      // ORDER BY and the options after the last SELECT are the whole result's;
      // without an ORDER BY the options belong to the last SELECT.
      {"SELECT a FROM t UNION ALL (SELECT a FROM u) INTERSECT SELECT a FROM v EXCEPT DISTINCT SELECT a FROM w "
       "ORDER BY 1 TOP 10",
       "[a field=a]; from t #1@1:15; order 1; top 10; UNION ALL ({[a field=a]; from u #1@1:42}; "
       "INTERSECT {[a field=a]; from v #1@1:69}; EXCEPT {[a field=a]; from w #1@1:101}"},
      {"SELECT a FROM t UNION SELECT a FROM u TOP 10",
       "[a field=a]; from t #1@1:15; UNION {[a field=a]; from u #1@1:37; top 10}"},
      {"SELECT a FROM t TOP 2147483647", "[a field=a]; from t #1@1:15; top 2147483647"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(Parse(c.Sql)), c.Model) << c.Sql;
}

TEST_F(SelectGrammar, KeepsTheTextsOfTheStatementAndItsSubSelects) {
  const std::string sql = "SELECT a FROM t WHERE a IN (SELECT b FROM u) AND a > 1 ORDER BY a";
  const TKSDBQueryManager& q = Parse(sql);
  EXPECT_EQ(q.StatementText(), sql);
  // Has to stop the test on failure, because the next lines index the first sub-select.
  ASSERT_EQ(q.SubQueries().size(), 1u);
  // The sub-select's text excludes the parentheses around it.
  EXPECT_EQ(q.SubQueries()[0]->StatementText(), "SELECT b FROM u");
  EXPECT_EQ(q.SubQueries()[0]->ParentQuery(), &q);
}

TEST_F(SelectGrammar, RefusesBadTextAtTheOffendingToken) {
  // Begins with a blank, so messages that end in "found " expect two blanks in a row. The
  // comparison is exact.
  const std::string ctx = " in SELECT SQL statement at line ";
  struct TCase {
    std::string Sql;
    std::string Message;
  };
  const std::vector<TCase> cases = {
      {"SELECT a FROM t INNER JOIN u ON t.a = u.a FULL JOIN v ON u.b = v.b",
       "Invalid expression FULL found " + ctx + "1, column 43"},
      {"SELECT a FROM t FULL OUTER JOIN u ON t.a = u.a",
       "Expected end of statement but instead found OUTER" + ctx + "1, column 22"},
      {"SELECT a FROM t, t", "Duplicate table or table correlation name t" + ctx + "1, column 15"},
      {"SELECT a FROM t x,\n u X", "Duplicate table or table correlation name X" + ctx + "1, column 15"},
      {"SELECT a FROM t JOIN u t ON a = b", "Duplicate table or table correlation name t" + ctx + "1, column 15"},
      {"SELECT a FROM t ORDER BY a UNION SELECT a FROM u",
       "Expected end of statement but instead found UNION" + ctx + "1, column 28"},
      {"SELECT a FROM t LOCALE CODE 1033 TOP 5", "Expected end of statement but instead found TOP" + ctx +
                                                     "1, column 34"},
      {"(SELECT a FROM t", "Missing )" + ctx + "1, column 17"},
      {"SELECT a FROM (t JOIN u ON t.a = u.a", "Missing )" + ctx + "1, column 37"},
      {"SELECT a FROM t WHERE a IN (SELECT b INTO x FROM u)", "Invalid expression INTO found " + ctx +
                                                                  "1, column 38"},
      {"SELECT a FROM t UNION SELECT a INTO x FROM u", "Invalid expression INTO found " + ctx + "1, column 32"},
      {"SELECT ? FROM t", "Invalid expression ? found " + ctx + "1, column 8"},
      // Parameters belong to WHERE and ON; HAVING takes none.
      {"SELECT a FROM t GROUP BY a HAVING COUNT(*) > ?", "Invalid expression ? found " + ctx + "1, column 46"},
      {"SELECT a FROM t TOP 2147483648",
       "Integer 2147483648 is outside the range 0 to 2147483647" + ctx + "1, column 21"},
      {"SELECT a FROM t TOP x", "Expected Integer but instead found x" + ctx + "1, column 21"},
      {"SELECT @@IDENT", "Expected IDENTITY but instead found IDENT" + ctx + "1, column 10"},
      {"SELECT a FROM t UNION DELETE FROM t", "Expected SELECT but instead found DELETE" + ctx + "1, column 23"},
      {"SELECT a FROM t JOIN u", "Missing ON" + ctx + "1, column 23"},
      {"SELECT a FROM t LEFT u", "Expected JOIN but instead found u" + ctx + "1, column 22"},
      {"SELECT a FROM t AS", "Missing table correlation name" + ctx + "1, column 19"},
      {"SELECT a", "Missing FROM" + ctx + "1, column 9"},
      {"SELECT a AS 'x' FROM t", "Expected column name but instead found 'x'" + ctx + "1, column 13"},
      {"SELECT a FROM t GROUP BY UPPER(a)",
       "Expected column name, or constant value but instead found UPPER" + ctx + "1, column 26"},
      {"SELECT a FROM t ORDER a", "Expected BY but instead found a" + ctx + "1, column 23"},
      {"SELECT SUM(MAX(a)) FROM t", "Invalid nesting of aggregate functions" + ctx + "1, column 12"},
      {"SELECT a FROM t WHERE COUNT(*) > 1", "Invalid expression COUNT found " + ctx + "1, column 23"},
  };
  for (const auto& c : cases) {
    TError e = Fails(c.Sql);
    EXPECT_EQ(e.Code, KSDB_SQLPARSE) << c.Sql;
    EXPECT_EQ(e.Message, c.Message) << c.Sql;
  }
}

TEST_F(SelectGrammar, BoundsTheNestingOfSubSelects) {
  std::string sql = "SELECT a FROM t";
  std::string close;
  // The closing parentheses are gathered apart, so sql itself stays open and can be deepened
  // further below.
  for (int i = 0; i < 32; ++i) {
    sql += " WHERE a IN (SELECT a FROM t";
    close += ")";
  }
  // Each sub-select sits inside the one before it, so the outermost query has just one directly
  // under it.
  EXPECT_EQ(Parse(sql + close).SubQueries().size(), 1u);
  // Far deeper text fails with a message, not with the stack.
  for (int i = 0; i < 5000; ++i) sql += " WHERE a IN (SELECT a FROM t";
  // None of these levels is closed, so the depth must be refused before the parser gets to
  // complain of a missing parenthesis.
  TError e = Fails(sql);
  EXPECT_EQ(e.Code, KSDB_SQLPARSE);
  // Compares only the beginning, which leaves the exact column, and with it the exact depth limit,
  // open.
  EXPECT_EQ(e.Message.rfind("SELECT statements are nested too deeply in SELECT SQL statement at line 1, column ", 0),
            0u)
      << e.Message;
}

TEST_F(SelectGrammar, AcceptsUpToTheMaximumNumberOfColumns) {
  // Builds n distinct columns: list(3) is "SELECT c1, c2, c3 FROM t".
  auto list = [](int n) {
    std::string s = "SELECT ";
    for (int i = 1; i <= n; ++i) s += (i > 1 ? ", c" : "c") + std::to_string(i);
    return s + " FROM t";
  };
  EXPECT_EQ(Parse(list(1024)).FResultFields.size(), 1024u);
  TError e = Fails(list(1025));
  // The error points at c1025. Where list(1024) has the blank before FROM, at zero-based index p,
  // list(1025) has a comma. A blank follows, and the name starts at index p + 2, which is column p
  // + 3 counted from 1.
  EXPECT_EQ(e.Message, "Maximum number of columns (1024) exceeded in SELECT SQL statement at line 1, column " +
                           std::to_string(list(1024).find(" FROM") + 3));
}

TEST_F(SelectGrammar, NamesResultColumns) {
  const std::string seventy(70, 'n');
  const std::string sixty(60, 'x');
  struct TCase {
    std::string Sql;
    std::vector<std::string> Names;
  };
  // A name already taken, in whatever case, gets the first free number: Amount, Amount_1,
  // Amount_2. RecordID and RecordHash count as taken from the start. Names are held to 60
  // characters by cutting at the front: 70 lose their first 10, and a repeated name of 60 loses 2
  // to make room for "_1".
  const std::vector<TCase> cases = {
      {"SELECT Amount, Amount, t.Amount, Amount_1 FROM t", {"Amount", "Amount_1", "Amount_2", "Amount_1_1"}},
      {"SELECT recordid, RecordHash, a AS RECORDID FROM t", {"recordid_1", "RecordHash_1", "RECORDID_2"}},
      {"SELECT a AS " + seventy + " FROM t", {seventy.substr(10)}},
      {"SELECT a AS " + sixty + ", b AS " + sixty + " FROM t", {sixty, sixty.substr(2) + "_1"}},
      {"SELECT a + 1, COUNT(a + 1), LIST(a || 'x'), SUM(a * 2), COUNT(*), SUM(Amount), RUNSUM(Amount), "
       "MIN(Amount), MAX(Amount), AVG(Amount), STDDEV(Amount), COUNT(Amount), LIST(Amount) FROM t",
       {"Expression", "Count Of Expr", "List of Expr", "Sum Of Expr", "Count Of *", "Sum Of Amount",
        "Running Sum Of Amount", "Min Of Amount", "Max Of Amount", "Average Of Amount", "StdDev Of Amount",
        "Count Of Amount", "List Of Amount"}},
      {"SELECT SUM(a) AS Total, MAX(b) Total FROM t", {"Total", "Total_1"}},
  };
  for (const auto& c : cases) {
    // Parse hands out a read-only model, but this loop has to write the names into its fields.
    TKSDBQueryManager& q = const_cast<TKSDBQueryManager&>(Parse(c.Sql));
    std::vector<std::string> names;
    for (const auto& f : q.FResultFields) {
      // Goes from left to right and stores each name before asking for the next, so that a later
      // column can be told apart from the earlier ones: Total, then Total_1.
      f->FResultName = KSDBResultColumnName(q, *f);
      names.push_back(f->FResultName);
    }
    EXPECT_EQ(names, c.Names) << c.Sql.substr(0, 80);
  }
}

TEST(SourceAliasStringList, SortsAndFindsWithoutRegardToCase) {
  TKSDBSourceAliasStringList list;
  for (const char* a : {"person", "Club", "award"}) list.Add(a);
  list.Sort();
  // Once sorted, the list keeps its order on Add and drops a name it already holds in another
  // case, so "CLUB" adds nothing and "Book" lands at index 1.
  list.Add("CLUB");
  list.Add("Book");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0], "award");
  EXPECT_EQ(list[1], "Book");
  EXPECT_EQ(list[2], "Club");
  int index = -1;
  EXPECT_TRUE(list.Find("PERSON", index));
  EXPECT_EQ(index, 3);
  // For a missing name, Find gives the index where it would be inserted: "child" belongs before
  // "Club", hence 2.
  EXPECT_FALSE(list.Find("child", index));
  EXPECT_EQ(index, 2);
  // With duplicates accepted, the same kind of Add that was dropped above now lengthens the list.
  list.AcceptDuplicates = true;
  list.Add("club");
  EXPECT_EQ(list.Count(), 5);
}

}  // namespace
}  // namespace kstest::sql
