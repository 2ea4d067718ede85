// The program's own statements against the program's tables: the data file
// is well formed, every statement prepares, the checked runs return their
// row counts on the populated fixture, the orphan checks find exactly the
// orphans planted among its rows, and the clubber list returns what SQLite
// returns on the same rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/program_fixture.h"
#include "tests/support/sql_results.h"
#include "tests/support/sqlite_db.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ksdb;
using namespace kstest::program;

// The "?" marks outside quoted literals and names.
size_t Marks(const std::string& sql) {
  // The variable quote holds the character that opened the current literal or name, and 0 outside
  // one. For a = 'x?' and b = ? the first mark is inside quotes and the result is 1.
  size_t n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote != 0) {
      // Only the character that opened the text closes it. A doubled quote closes and reopens at
      // once, so the marks after it are still judged rightly.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      ++n;
    }
  }
  return n;
}

// Holds one session over its own temporary folder and the program's statements read from the data
// file. Statements made through Prepare stay alive until TearDown, so their result cursors can be
// read anywhere in a test.
class ProgramStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = std::make_unique<tables::TSession>(dir.path());
    entries = ReadProgramStatements();
  }
  void TearDown() override {
    // The statements go before the session, because they were created on databases that the
    // session opened.
    for (TKSDBStatementManager* s : statements) s->Destroy();
    session.reset();
  }

  // Picks the database by the entry's Memory flag alone. A caller that has no statement, only a
  // table, can pass an entry with just that flag set.
  TKSDBDatabaseManager& DatabaseOf(const TProgramStatement& e) {
    if (!e.Memory) return session->Db();
    std::string path;
    session->Session().DoGetPath("Memory", path);
    return *KSDBDatabaseManagerOf(session->Session().OpenDatabase("Memory", path));
  }
  // The statement enters the list before it is prepared, so TearDown still frees it when
  // PrepareStatement throws. The reference is to the statement itself and stays valid when the
  // list grows.
  TKSDBStatementManager& Prepare(const TProgramStatement& e) {
    statements.push_back(TKSDBStatementManager::Create(&DatabaseOf(e)));
    statements.back()->PrepareStatement(e.Sql);
    return *statements.back();
  }
  // Declared before the session, so the folder is destroyed after it.
  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  std::vector<TProgramStatement> entries;
  std::vector<TKSDBStatementManager*> statements;
};

TEST_F(ProgramStatementsTest, TheDataFileIsWellFormed) {
  // Stops here if the file was read short, since the loop below would pass on an empty list.
  ASSERT_GT(entries.size(), 300u);
  size_t runs = 0;
  for (const TProgramStatement& e : entries) {
    SCOPED_TRACE("line " + std::to_string(e.Line) + ": " + e.Sql);
    // Parameters are matched to marks by position, so the two counts must agree.
    EXPECT_EQ(Marks(e.Sql), e.Params.size());
    EXPECT_TRUE(e.Shape == "single" || e.Shape == "joined" || e.Shape == "subselect" || e.Shape == "setop" ||
                e.Shape == "other");
    // The expected side is npos unless the text holds \Memory\, so a colon fails this check only
    // in statements without that path.
    EXPECT_EQ(e.Sql.find(':'), e.Sql.find("\\Memory\\") == std::string::npos ? std::string::npos : e.Sql.find(':'))
        << "a named marker is left";
    if (!e.Run.empty()) {
      ++runs;
      EXPECT_NE(e.Shape, "other");
      // A run that expected no rows would also pass when its conditions wrongly matched nothing.
      EXPECT_GT(e.Rows, 0) << "every checked run returns rows";
    }
  }
  EXPECT_GE(runs, 74u);
}

TEST_F(ProgramStatementsTest, ThePopulatedFixtureHoldsEveryRowOfItsFiles) {
  CreateProgramTables(session->Db(), true);
  size_t tables = 0;
  // Each CSV file is named after its table, so its stem is the name to open.
  for (const auto& file : std::filesystem::directory_iterator(DataDir() + "/fixture")) {
    if (file.path().extension() != ".csv") continue;
    const std::string name = file.path().stem().string();
    std::ifstream in(file.path());
    int32_t lines = 0;
    // Counts physical lines, so a fixture row must not span two. A line end after the last row
    // adds nothing to the count.
    for (std::string line; std::getline(in, line);) ++lines;
    TProgramStatement e;
    // This entry carries only the flag for DatabaseOf. Searching backwards from position 0 makes
    // the call a prefix test: the name must begin with memTable.
    e.Memory = name.rfind("memTable", 0) == 0;
    TKSDBCursor* c = TKSDBCursor::Create(&DatabaseOf(e));
    c->SetTableName(name);
    c->OpenCursor();
    // The first line of a file is its header: a file of 6 lines must give 5 records.
    EXPECT_EQ(c->RecordCount(), lines - 1) << name;
    c->Destroy();
    ++tables;
  }
  // Keeps the test from passing when the folder holds few or no CSV files.
  EXPECT_GT(tables, 40u);
}

TEST_F(ProgramStatementsTest, EveryStatementPrepares) {
  CreateProgramTables(session->Db(), false);
  size_t prepared = 0, waiting = 0;
  // Of what SELECT does not do right yet, only a refused NULL shows here.
  std::vector<std::string> gaps = sql::SelectGaps(session->Db());
  std::erase_if(gaps, [](const std::string& gap) { return gap != "NULL"; });
  for (const TProgramStatement& e : entries) {
    SCOPED_TRACE("line " + std::to_string(e.Line) + ": " + e.Sql);
    // Only statements of shape "single" may wait for a gap here. The other shapes go on to be
    // prepared, and a refusal of a SELECT among them is a failure.
    if (e.Shape == "single" && sql::NeedsGap(e.Sql, gaps)) {
      ++waiting;
      continue;
    }
    const bool select = e.Shape != "other";
    // Freed at once, prepared or not: a statement keeps the tables it
    // opened, which an ALTER TABLE or an INTO of a later entry must not find.
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&DatabaseOf(e));
    try {
      s->PrepareStatement(e.Sql);
      ++prepared;
    } catch (const EKSDBEngineError& x) {
      // Every SELECT is built; other kinds may still wait.
      if (sql::NotAvailableYet(x) && !select) {
        ++waiting;
      } else {
        ADD_FAILURE() << x.what();
      }
    }
    // Reached after an engine error too, because the catch above does not leave the loop body.
    s->Destroy();
  }
  // Comes after the loop, so the failures of other entries are already recorded. A test with a
  // recorded failure is still reported as failed, not skipped.
  if (waiting > 0) GTEST_SKIP() << waiting << " statements wait for constructs not built yet; " << prepared << " prepared";
}

TEST_F(ProgramStatementsTest, EachCheckedRunReturnsItsRows) {
  CreateProgramTables(session->Db(), true);
  int waiting = 0;
  const std::vector<std::string> gaps = sql::SelectGaps(session->Db());
  for (const TProgramStatement& e : entries) {
    if (e.Run.empty()) continue;
    SCOPED_TRACE(e.Run + " (line " + std::to_string(e.Line) + "): " + e.Sql);
    if (sql::NeedsGap(e.Sql, gaps)) {
      ++waiting;
      continue;
    }
    try {
      // Prepare keeps the statement until TearDown, so the result cursor is still valid when its
      // rows are counted.
      TKSDBStatementManager& s = Prepare(e);
      // The count, definitions and buffer passed below all come from this one block, which
      // therefore has to live through the call.
      const TParameterBlock params(e.Params);
      TKSDBCursor* result = nullptr;
      s.ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
      // A statement that hands back no cursor leaves result null, and its affected rows are
      // compared instead.
      EXPECT_EQ(result != nullptr ? result->RecordCount() : s.RowsAffected(), e.Rows);
    } catch (const EKSDBEngineError& x) {
      // Unlike in the preparing test, a SELECT may wait here as well. Other engine errors count as
      // failures.
      if (sql::NotAvailableYet(x)) {
        ++waiting;
      } else {
        ADD_FAILURE() << x.what();
      }
    }
  }
  if (waiting > 0) GTEST_SKIP() << waiting << " runs wait for constructs not built yet";
}

// A value for column FieldNum of Record that no fixture row holds, the n-th
// of its kind.
void PutDistinct(TKSDBCursor& C, uint8_t* Record, int32_t FieldNum, int32_t N) {
  const TKSDBFieldDefinition& d = *C.GetFieldDefinitionByNumber(FieldNum);
  // N = 3 gives 90003 for the numeric kinds and "Z3" for texts. Different N give different values,
  // which keeps the planted rows apart.
  const int32_t value = 90000 + N;
  switch (d.DataType) {
    case KSDB_TYPE_STRING: {
      const std::string text = "Z" + std::to_string(N);
      C.PutField(FieldNum, Record, text.c_str());
      break;
    }
    case KSDB_TYPE_SMALLINT: {
      // 90003 does not fit 16 bits. The remainder by 30000 does, and it equals N as long as N is
      // below 30000.
      const int16_t small = static_cast<int16_t>(value % 30000);
      C.PutField(FieldNum, Record, &small);
      break;
    }
    case KSDB_TYPE_LARGEINT: {
      // PutField takes only an address, so the local variable must have the width of the column's
      // type.
      const int64_t large = value;
      C.PutField(FieldNum, Record, &large);
      break;
    }
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP: {
      const double real = value;
      C.PutField(FieldNum, Record, &real);
      break;
    }
    default:  // integers, dates and times
      C.PutField(FieldNum, Record, &value);
      break;
  }
}

TEST_F(ProgramStatementsTest, EachOrphanCheckFindsThePlantedOrphans) {
  CreateProgramTables(session->Db(), true);
  // Group 1 is the table. The whole statement must match, and letter case is ignored.
  const std::regex check(R"(^select \* from (\w+) where .* not in \(select .*)", std::regex::icase);
  // Captures the word right before "not in (select", so a qualified name gives its column without
  // the qualifier.
  const std::regex column(R"((\w+) not in \(select)", std::regex::icase);
  std::vector<const TProgramStatement*> checks;
  for (const TProgramStatement& e : entries) {
    if (std::regex_match(e.Sql, check)) checks.push_back(&e);
  }
  // The exact number shows when a check no longer fits the pattern and would silently go untested.
  ASSERT_EQ(checks.size(), 29u);
  // Each check gets one orphan: a copy of its table's first row with new
  // key values and, in the checked columns, values no parent holds.  A key
  // that holds a checked column makes the orphan of one check an orphan of
  // the table's other checks too.
  struct TPlanted {
    std::string Table;
    std::set<std::string> Columns;  // those given values no fixture row holds
  };
  std::vector<TPlanted> planted;
  auto columnsOf = [&](const std::string& Sql) {
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(Sql.begin(), Sql.end(), column); it != std::sregex_iterator(); ++it) {
      names.insert((*it)[1].str());
    }
    return names;
  };
  // Meant only for texts that already matched the pattern, so group 1 is present.
  auto tableOf = [&](const std::string& Sql) {
    std::smatch m;
    std::regex_search(Sql, m, check);
    return m[1].str();
  };
  for (size_t i = 0; i < checks.size(); ++i) {
    TPlanted row{tableOf(checks[i]->Sql), {}};
    TKSDBCursor* c = session->Open(row.Table);
    std::vector<uint8_t> record(c->RecordSize());
    // Copying a real row keeps the columns that are not replaced below at values the fixture uses.
    c->SetToBegin();
    ASSERT_EQ(c->GetNextRecord(record.data()), 0) << row.Table << " has a row to copy";
    // The position of the check is its N, so two orphans planted in one table get different keys.
    const int32_t n = static_cast<int32_t>(i);
    const TKSDBIndexDefinition& key = c->GetIndexDefinition(0);
    for (int32_t k = 0; k < key.KeyFieldCount; ++k) {
      // Pseudo fields of the key get no value and are not noted in Columns.
      if (KSDBIsPseudoField(key.KeyFields[k])) continue;
      PutDistinct(*c, record.data(), key.KeyFields[k], n);
      row.Columns.insert(c->GetFieldDefinitionByNumber(key.KeyFields[k])->FieldName);
    }
    // A checked column that is also in the key is written again with the same N, so its value does
    // not change.
    for (const std::string& name : columnsOf(checks[i]->Sql)) {
      PutDistinct(*c, record.data(), c->GetFieldDefinitionByName(name)->FieldNum, n);
      row.Columns.insert(name);
    }
    c->AppendRecord(record.data());
    c->Destroy();
    planted.push_back(row);
  }
  // Runs only after every orphan is planted, because a check may also find rows planted for other
  // checks.
  for (const TProgramStatement* e : checks) {
    SCOPED_TRACE("line " + std::to_string(e->Line) + ": " + e->Sql);
    const std::set<std::string> wanted = columnsOf(e->Sql);
    // A planted row counts when it is in the check's table and each checked column got a new
    // value. If one table has key A and checks on A and on B, the rows note {A} and {A, B}: the
    // check on A expects 2, the one on B expects 1.
    const int32_t expected = static_cast<int32_t>(std::count_if(planted.begin(), planted.end(), [&](const TPlanted& p) {
      return KSDBCompareText(p.Table, tableOf(e->Sql)) == 0 &&
             std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
               return std::any_of(p.Columns.begin(), p.Columns.end(),
                                  [&](const std::string& have) { return KSDBCompareText(have, w) == 0; });
             });
    }));
    TKSDBStatementManager& s = Prepare(*e);
    TKSDBCursor* result = nullptr;
    s.ExecuteStatement(result);
    ASSERT_NE(result, nullptr);
    // The check's own orphan always qualifies, so 0 would mean that the bookkeeping above lost it.
    EXPECT_GE(expected, 1);
    // Equality, not a minimum, also proves that the fixture's own rows hold no orphan.
    EXPECT_EQ(result->RecordCount(), expected);
  }
}

TEST_F(ProgramStatementsTest, TheClubberListReturnsWhatSqliteReturns) {
  CreateProgramTables(session->Db(), true);
  sql::TSqliteDb sqlite;
  // The rows as the engine reads them, booleans as 1 and 0.
  for (const char* table : {"Person", "Role", "Household", "Book", "Communication"}) {
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&session->Db());
    s->PrepareStatement(std::string("SELECT * FROM ") + table);
    TKSDBCursor* result = nullptr;
    s->ExecuteStatement(result);
    const std::vector<std::string> names = sql::ResultNames(*result);
    // One flag for each visible column, in the order of names. Hidden columns are passed over so
    // that the positions agree with the result rows.
    std::vector<bool> text;
    for (int32_t pos = 1; pos <= result->FieldCount(); ++pos) {
      const TKSDBFieldDefinition& d = *result->GetFieldDefinitionByPos(pos);
      if (!d.Hidden) text.push_back(d.DataType != KSDB_TYPE_BOOLEAN && d.DataType != KSDB_TYPE_SMALLINT &&
                                    d.DataType != KSDB_TYPE_INTEGER && d.DataType != KSDB_TYPE_FLOAT);
    }
    std::string create = std::string("CREATE TABLE ") + table + " (";
    // The columns get no type, so SQLite keeps each value as its literal was written. Whether a
    // value is quoted below therefore decides how it compares.
    for (size_t i = 0; i < names.size(); ++i) create += (i ? ", \"" : "\"") + names[i] + "\"";
    sqlite.Exec(create + ")");
    for (const auto& row : sql::ResultRows(*result)) {
      std::string values;
      for (size_t i = 0; i < row.size(); ++i) {
        values += i ? ", " : "";
        // Texts go between quotes unescaped, so the values read here must not contain a single
        // quote.
        values += row[i] == "NULL" ? "NULL" : text[i] ? "'" + row[i] + "'" : row[i];
      }
      sqlite.Exec(std::string("INSERT INTO ") + table + " VALUES (" + values + ")");
    }
    s->Destroy();
  }
  const auto list = std::find_if(entries.begin(), entries.end(), [](const TProgramStatement& e) { return e.Run == "the clubber list"; });
  ASSERT_NE(list, entries.end());
  TKSDBStatementManager& s = Prepare(*list);
  const TParameterBlock params(list->Params);
  TKSDBCursor* result = nullptr;
  s.ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
  sql::TResultRows ours = sql::ResultRows(*result);
  // The same text; SQLite wants the grouping column qualified (the engine
  // takes the first table's) and gets the parameter as a literal.
  std::string theirs = list->Sql;
  // 18 is the length of "Group By Person_ID". The search is case-sensitive, and replace throws if
  // the text is not found, so rewording the statement in the data file breaks the test here.
  theirs.replace(theirs.find("Group By Person_ID"), 18, "Group By P.Person_ID");
  // Replaces the first mark only, so the statement must have exactly one parameter.
  theirs.replace(theirs.find('?'), 1, "'" + list->Params[0].Text + "'");
  sql::TResultRows expected = sqlite.Select(theirs, {});
  // Sorting both sides leaves row order out of the comparison, while repeated rows still count.
  std::sort(ours.begin(), ours.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ours, expected);
  // Guards against both engines agreeing on an empty list.
  EXPECT_EQ(ours.size(), 3u);
}

}  // namespace
}  // namespace kstest
