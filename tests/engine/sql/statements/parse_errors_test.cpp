// Statements that must be refused while they are parsed: the exact 11949
// texts with their positions, and that nothing was created meanwhile.  Also
// the plan frame of an executed statement.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "tests/engine/sql/statements/statement_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

class ParseErrors : public StatementTest {};

// Gives column definitions c1 to cn: Cols(2) is "c1 INTEGER, c2 INTEGER". The spacing counts
// towards the expected positions, so a change here moves the column number in the case that uses
// it.
std::string Cols(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? ", c" : "c") + std::to_string(i) + " INTEGER";
  return s;
}

// Gives the bare names for a key: KeyFields(3) is "c1, c2, c3". The case that uses it defines
// column c1 alone, so the limit on key columns has to be reported ahead of the unknown names.
std::string KeyFields(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += (i > 1 ? ", c" : "c") + std::to_string(i);
  return s;
}

// A message names the statement's kind once the leading words have settled it: DROP VIEW v is
// reported "in SQL statement", DROP TABLE a b "in DROP TABLE SQL statement".
TEST_F(ParseErrors, GiveTheExactMessageAndPosition) {
  const std::string kinds =
      "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, IMPORT, VERIFY, "
      "REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";
  struct TCase {
    std::string Sql;
    std::string Message;
  };
  // A position is the 1-based column where the refused token begins, or one past the end when the
  // text runs out: DROP TABLE has 10 characters and reports column 11. For the generated columns,
  // 16 characters of "CREATE TABLE t (", 14251 for 1024 columns and 2 for ", " put c1025 at column
  // 14270. In the key case 41 characters precede the list, 658 hold the first 128 names, and c129
  // begins at 702.
  const std::vector<TCase> cases = {
      {"FROB t", "Expected " + kinds + " but instead found FROB in SQL statement at line 1, column 1"},
      {"BACKUP DATABASE x", "Expected " + kinds + " but instead found BACKUP in SQL statement at line 1, column 1"},
      {"RESTORE DATABASE x", "Expected " + kinds + " but instead found RESTORE in SQL statement at line 1, column 1"},
      {"DROP VIEW v", "Expected TABLE or INDEX but instead found VIEW in SQL statement at line 1, column 6"},
      {"CREATE VIEW v", "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW in SQL statement at line 1, "
                        "column 8"},
      {"DROP TABLE a b", "Expected end of statement but instead found b in DROP TABLE SQL statement at line 1, "
                         "column 14"},
      {"DROP TABLE", "Missing table name in DROP TABLE SQL statement at line 1, column 11"},
      // The column attributes stand in a fixed order.
      {"CREATE TABLE t (a INTEGER DEFAULT 1 NOT NULL)",
       "Expected ) but instead found NOT in CREATE TABLE SQL statement at line 1, column 37"},
      {"CREATE TABLE t (a VARCHAR(10) CHARCASE MIXED)",
       "Expected UPPER, LOWER, or NOCHANGE but instead found MIXED in CREATE TABLE SQL statement at line 1, "
       "column 40"},
      {"CREATE TABLE t (a INTEGER DEFAULT x)",
       "Expected default expression but instead found x in CREATE TABLE SQL statement at line 1, column 35"},
      // After a comma only options that begin a column-list end are read.
      {"CREATE TABLE t (a INTEGER, INDEX PAGE SIZE 8192)",
       "Expected SQL data type but instead found PAGE in CREATE TABLE SQL statement at line 1, column 34"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a), DESCRIPTION 'x')",
       "Expected ) but instead found , in CREATE TABLE SQL statement at line 1, column 43"},
      {"CREATE TABLE t (a INTEGER", "Missing ) in CREATE TABLE SQL statement at line 1, column 26"},
      {"CREATE TABLE t (a INTEGER, PRIMARY KEY (a) COMPRESS SOME)",
       "Expected FULL, DUPBYTE, TRAILBYTE, or NONE but instead found SOME in CREATE TABLE SQL statement at line 1, "
       "column 53"},
      {"CREATE TABLE t (a INTEGER, USER MAJOR VERSION 70000)",
       "Integer 70000 is outside the range 0 to 65535 in CREATE TABLE SQL statement at line 1, column 47"},
      {"CREATE TABLE t (a INTEGER LAST AUTOINC 3000000000)",
       "Integer 3000000000 is outside the range 0 to 2147483647 in CREATE TABLE SQL statement at line 1, column 40"},
      // With a comma, LAST starts a column of type AUTOINC.
      {"CREATE TABLE t (a INTEGER, LAST AUTOINC 3000000000)",
       "Expected ) but instead found 3000000000 in CREATE TABLE SQL statement at line 1, column 41"},
      {"CREATE TABLE t (a BLOB COMPRESS 256)",
       "Integer 256 is outside the range 0 to 255 in CREATE TABLE SQL statement at line 1, column 33"},
      {"ALTER TABLE t REDEFINE a INTEGER AT 40000",
       "Integer 40000 is outside the range 0 to 32767 in ALTER TABLE SQL statement at line 1, column 37"},
      {"ALTER TABLE t ADD a INTEGER PRIMARY KEY",
       "Column attribute PRIMARY is not allowed in ALTER TABLE in ALTER TABLE SQL statement at line 1, column 29"},
      {"ALTER TABLE t REDEFINE a INTEGER NOT NULL UNIQUE",
       "Column attribute UNIQUE is not allowed in ALTER TABLE in ALTER TABLE SQL statement at line 1, column 43"},
      {"CREATE TABLE t (" + Cols(1025) + ")",
       "Maximum number of columns (1024) exceeded in CREATE TABLE SQL statement at line 1, column 14270"},
      {"CREATE TABLE t (c1 INTEGER, PRIMARY KEY (" + KeyFields(129) + "))",
       "Maximum number of index columns (128) exceeded in CREATE TABLE SQL statement at line 1, column 702"},
      {"SELECT * FROM", "Missing table name in SELECT SQL statement at line 1, column 14"},
      {"INSERT INTO t (a) 1",
       "Expected VALUES or SELECT but instead found 1 in INSERT SQL statement at line 1, column 19"},
      {"UPDATE t SET a = 1 FROM u",
       "Expected UPDATE table name but instead found u in UPDATE SQL statement at line 1, column 25"},
      {"DELETE t", "Expected FROM but instead found t in DELETE SQL statement at line 1, column 8"},
      {"COMMIT WORK NOW", "Expected end of statement but instead found NOW in COMMIT SQL statement at line 1, "
                          "column 13"},
      {"START WORK", "Expected TRANSACTION but instead found WORK in SQL statement at line 1, column 7"},
      {"RENAME TABLE a b", "Expected TO but instead found b in RENAME TABLE SQL statement at line 1, column 16"},
      {"EXPORT TABLE a TO f DELIMITER 1",
       "Expected NULL, Memo expression but instead found 1 in EXPORT TABLE SQL statement at line 1, column 31"},
  };
  for (const auto& c : cases) {
    // Each case runs on a statement of its own. Should a text be accepted, Fails returns Code 0
    // and an empty message, so the checks below fail too and show which case it was.
    TSqlError e = Fails(c.Sql);
    EXPECT_EQ(e.Code, KSDB_SQLPARSE) << c.Sql.substr(0, 60);
    EXPECT_EQ(e.Message, "SQL parsing error - " + c.Message) << c.Sql.substr(0, 60);
  }
  // Files() leaves out the lock file and the journal, so an empty list means that no table file
  // was made.
  EXPECT_TRUE(Files().empty());
}

TEST_F(ParseErrors, CountPositionsFromTheStatementsOffsets) {
  // The column offset holds for the statement's first line only.
  TSqlError e = Fails("CREATE TABLE t (a FROB)", 3, 5);
  // FROB stands at column 19 of the text; a start at column 5 adds 4, which gives 23.
  EXPECT_EQ(e.Message,
            "SQL parsing error - Expected SQL data type but instead found FROB in CREATE TABLE SQL statement at "
            "line 3, column 23");
  e = Fails("CREATE TABLE t (a INTEGER,\n  b FROB)", 3, 5);
  // On the second line FROB keeps its own column 5, and the line is 3 + 1.
  EXPECT_EQ(e.Message,
            "SQL parsing error - Expected SQL data type but instead found FROB in CREATE TABLE SQL statement at "
            "line 4, column 5");
}

TEST_F(ParseErrors, TooManyIndexesForTheSlots) {
  std::string sql = "CREATE TABLE t (";
  for (int i = 1; i <= 32; ++i) sql += (i > 1 ? ", c" : "c") + std::to_string(i) + " INTEGER UNIQUE";
  sql += ")";
  TSqlError e = Fails(sql);
  // Each UNIQUE column takes an index, so the 32nd goes past the limit. The position is that of
  // the keyword and not of the column's name: c32 begins at column 628, its UNIQUE at 640.
  EXPECT_EQ(e.Message, "SQL parsing error - Maximum number of indexes (31) exceeded in CREATE TABLE SQL statement "
                       "at line 1, column 640");
  EXPECT_TRUE(Files().empty());
}

TEST_F(ParseErrors, AStatementWhosePrepareFailedCannotRun) {
  // Fails would not do here: it makes a new statement on each call, while this test needs the same
  // one to be refused by prepare and then executed.
  TKSDBStatementManager& s = NewStatement();
  EXPECT_EQ(ErrorOf([&] { s.PrepareStatement("ALTER TABLE missing ADD a INTEGER"); }).Code, KSDB_OSENOENT);
  TSqlError e = ErrorOf([&] {
    TKSDBCursor* result = nullptr;
    s.ExecuteStatement(result);
  });
  EXPECT_EQ(e.Code, KSDB_SQLEXEC);
  EXPECT_EQ(e.Message, "SQL execution error - The statement is not prepared");
}

TEST_F(ParseErrors, TextAfterTheSemicolonIsNotRead) {
  // The rest holds an unclosed quote. Run lets an engine error escape, which would fail the test,
  // so a normal return shows that the quote was not read.
  Run("CREATE TABLE t (a INTEGER); this is 'not read");
  EXPECT_EQ(Files(), (std::vector<std::string>{"t.dat", "t.idx"}));
}

TEST_F(ParseErrors, ExecutedPlanHasItsFrame) {
  TKSDBStatementManager& s = NewStatement();
  // The trailing spaces are absent from the plan expected below. IF NOT EXISTS lets the second
  // execution pass, since the first has already created t.
  s.PrepareStatement("CREATE TABLE IF NOT EXISTS t (a INTEGER)   ");
  TKSDBCursor* result = nullptr;
  std::string plan;
  s.ExecuteStatement(result, 0, nullptr, nullptr, true, &plan);
  std::string rule(80, '=');
  // The time taken differs from run to run, so it is replaced before the comparison.
  std::string masked = std::regex_replace(plan, std::regex("in [0-9.,]+ seconds"), "in # seconds");
  EXPECT_EQ(masked, rule + "\r\nSQL statement (Executed with 4.48 Build 6)\r\n" + rule +
                        "\r\n\r\nCREATE TABLE IF NOT EXISTS t (a INTEGER)\r\n\r\n" + rule +
                        "\r\n>>>>> 0 rows affected in # seconds\r\n" + rule + "\r\n");
  // Executed again without asking for a plan, the statement must not keep the one from the first
  // execution.
  s.ExecuteStatement(result);
  EXPECT_TRUE(s.Plan().empty());
}

TEST_F(ParseErrors, ATablePasswordIsMaskedInThePlanAndTheTrigger) {
  dir.AddPassword("it's secret");
  std::string fired;
  ksdb::KSDBGetEngineManager()->OnSQLTrigger = [&](ksdb::TKSDBSessionManager*, ksdb::TKSDBSessionDatabase*, uint8_t,
                                                   const std::string& sql, double, int32_t) { fired = sql; };
  // The engine manager outlives this test, and the handler refers to the local fired. As reset is
  // declared after fired, it is destroyed first and removes the handler before that reference
  // dangles, also when an exception ends the test.
  struct TReset {
    ~TReset() { ksdb::KSDBGetEngineManager()->OnSQLTrigger = nullptr; }
  } reset;
  TKSDBStatementManager& s = NewStatement();
  // SQL doubles the quote inside the password, while AddPassword takes it as it is. Masking that
  // stopped at the inner quote would leave the word "secret" in the text, which the last check
  // would catch.
  s.PrepareStatement("CREATE TABLE e (a INTEGER, ENCRYPTED WITH 'it''s secret')");
  TKSDBCursor* result = nullptr;
  std::string plan;
  s.ExecuteStatement(result, 0, nullptr, nullptr, true, &plan);
  EXPECT_EQ(fired, "CREATE TABLE e (a INTEGER, ENCRYPTED WITH '********')");
  EXPECT_NE(plan.find("ENCRYPTED WITH '********'"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("secret"), std::string::npos) << plan;
}

}  // namespace
}  // namespace kstest::sql
