// INSERT, UPDATE and DELETE: what they store, the walk that changes every
// qualifying record once, the errors of their grammars and preparation, and
// runs that fail or are stopped leaving every table as it was, in their own
// transaction and inside the caller's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/storage/ksdben/engine_manager.h"
#include "tests/engine/sql/select_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;

// Fixture for statements that change data, on top of the select fixture and its Clubber table. A
// test prepares or runs a statement, checks the rows affected, then reads the table back, either
// as text through Select or by record ID and hash through State. Statements that a test prepares
// stay open until FreeStatements, so a table can be dropped only after that call.
class DmlTest : public SelectTest {
 protected:
  void SetUp() override {
    SelectTest::SetUp();
    // Item has a short Label, a default and a memo, to show how values are cut, filled in and kept
    // apart from the record. Big has two unique keys, ID and K, so a run can fail on K while its
    // IDs are new. Src has no key at all and takes any rows, repeated ones included.
    RunScript(
        "CREATE TABLE Item (Code INTEGER, Label VARCHAR(5), Amount INTEGER DEFAULT 7, Day DATE, Notes MEMO,"
        " PRIMARY KEY (Code));"
        "CREATE TABLE Big (ID INTEGER, K INTEGER, T VARCHAR(10), PRIMARY KEY (ID));"
        "CREATE UNIQUE INDEX ByK ON Big (K);"
        "CREATE TABLE Src (N INTEGER, K INTEGER, T VARCHAR(10));");
  }

  // Executes S; its rows affected.
  int32_t Affected(TKSDBStatementManager& S, TParams* Params = nullptr) {
    Execute(S, Params);
    return S.RowsAffected();
  }
  // Fills a table of three integer-or-text columns by one prepared INSERT
  // inside one transaction: row i (from 1) gets Make(i).
  void Fill(const std::string& Table, int32_t Count, const std::function<TParams(int32_t)>& Make) {
    // Table is pasted into the SQL as it stands, so it may carry a column list: "Orig (ID, K, T)"
    // fills three columns of a wider table. The statement stays open after the fill, as other
    // prepared ones do.
    TKSDBStatementManager& s = Prepare("INSERT INTO " + Table + " VALUES (?, ?, ?)");
    Db().StartTransaction(false);
    for (int32_t i = 1; i <= Count; ++i) {
      TParams p = Make(i);
      Execute(s, &p);
    }
    Db().CommitTransaction(false, true, false);
  }
  // The values in the order of the three markers that Fill prepares: two integers, then the text.
  static TParams Numbers(int32_t A, int32_t B, const std::string& C) {
    TParams p;
    p.Integer(A).Integer(B).Text(C, 11);
    return p;
  }
  // The records of Table by record ID and content hash, in one order.
  std::vector<std::string> State(const std::string& Table) {
    // Two states are equal when the same record IDs hold the same content. A record that was
    // deleted and added again under another ID therefore shows as a change, which comparing
    // selected values would miss.
    TKSDBCursor* c = session->Open(Table);
    std::vector<std::string> state;
    std::vector<uint8_t> record(c->RecordSize());
    // Physical order reads the records themselves and relies on no index, whose order the
    // statement under test may have changed.
    c->SetIndexPos(KSDB_PHYSICAL_ORDER_POS);
    c->SetToBegin();
    while (c->GetNextRecord(record.data()) == 0) {
      const TKSDBDigestBytes hash = c->CalcRecordHash(record.data());
      std::string text = std::to_string(TKSDBCursor::GetRecordID(record.data())) + ":";
      for (uint8_t b : hash) {
        // Two hex digits and the terminating zero for each byte of the hash.
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
      }
      state.push_back(text);
    }
    c->Destroy();
    // The sort compares text, so "10:" comes before "2:". That does no harm, as both sides of a
    // comparison are sorted alike and the place of a record in the file drops out.
    std::sort(state.begin(), state.end());
    return state;
  }
  // Frees the prepared statements, which keep their tables open.
  void FreeStatements() {
    // References that Prepare returned earlier are invalid from here on. Clearing the list
    // afterwards keeps a destroyed statement from being met again through it.
    for (TKSDBStatementManager* s : statements) s->Destroy();
    statements.clear();
  }
  // Stops the statement once its progress reaches Percent.
  static void AbortAt(TKSDBStatementManager& S, uint16_t Percent) {
    // Compares with >= since the reported progress may step over the exact percentage. Percent is
    // captured by value because the callback outlives this call.
    S.FOnAbortProgress = [Percent](uint16_t done, bool& abort) { abort = done >= Percent; };
  }
};

// ---------------------------------------------------------------------------
// INSERT ... VALUES

TEST_F(DmlTest, InsertStoresItsValuesInTableOrderOrByItsColumnList) {
  // Label holds five characters, so 'abcdefgh' is stored as 'abcde' without an error.
  EXPECT_EQ(Run("INSERT INTO Item VALUES (1, 'abcdefgh', 3, '2026-12-17', 'first memo')"), 1);
  // Amount is not in the list and gets its default of 7; Notes, which has no default, stays null.
  EXPECT_EQ(Run("INSERT INTO Item (Label, Code) VALUES ('b', 2)"), 1);
  // A NULL given for a listed column is stored as null and is not replaced by the default.
  EXPECT_EQ(Run("INSERT INTO Item (Code, Amount) VALUES (4, NULL)"), 1);
  // The division by zero yields null here, so the row goes in and Amount is null, again without
  // the default.
  EXPECT_EQ(Run("INSERT INTO Item (Code, Amount) VALUES (5, 10 / 0)"), 1);
  TKSDBStatementManager& s = Prepare("INSERT INTO Item (Code, Label, Notes) VALUES (?, ?, ?)");
  TParams p;
  p.Integer(3).Text("c").Memo(std::string(3000, 'm'));
  EXPECT_EQ(Affected(s, &p), 1);
  EXPECT_EQ(Select("SELECT Code, Label, Amount, Notes FROM Item ORDER BY Code"),
            (std::vector<std::string>{"1|abcde|3|first memo", "2|b|7|null", "3|c|7|" + std::string(3000, 'm'),
                                      "4|null|null|null", "5|null|null|null"}));
  EXPECT_EQ(Select("SELECT Code FROM Item WHERE Day = '2026-12-17'"), std::vector<std::string>{"1"});
}

TEST_F(DmlTest, AValueThatDoesNotConvertAppendsNothingAndLeavesNoBlob) {
  // Notes comes first in the list so that its memo value precedes the Code that fails: 'abc' is no
  // integer.
  TKSDBStatementManager& s = Prepare("INSERT INTO Item (Notes, Label, Code) VALUES (?, 'x', ?)");
  TParams bad;
  bad.Memo(std::string(5000, 'n')).Text("abc");
  const TSqlError e = ErrorOf([&] { Execute(s, &bad); });
  EXPECT_EQ(e.Code, 11950);
  EXPECT_NE(e.Message.find("Internal error: type mismatch between column Code and constant value ? in INSERT "
                           "statement"),
            std::string::npos)
      << e.Message;
  EXPECT_TRUE(Rows("Item").empty());
  // The statement and the table go on: the next values are stored whole.
  TParams good;
  // Text that reads as a number does convert: "12" becomes Code 12. This run uses the same
  // prepared statement that has just failed.
  good.Memo("kept").Text("12");
  EXPECT_EQ(Affected(s, &good), 1);
  EXPECT_EQ(Select("SELECT Code, Notes FROM Item"), std::vector<std::string>{"12|kept"});
}

// ---------------------------------------------------------------------------
// Errors of the grammars and of preparation

TEST_F(DmlTest, BadStatementsAreRefusedWithTheirTextsAndPositions) {
  struct TCase {
    const char* Sql;
    const char* Message;
  };
  // Each message is looked for as a part of the error text, so a case may give just its telling
  // words. The reported column is that of the last listed column (Label starts at 25 in the first
  // case, Code at 19 in the second) or, without a list, of the word VALUES at 18. The interval
  // 4294967296 is 2^32, one more than an unsigned 32-bit integer holds.
  const TCase cases[] = {
      {"INSERT INTO Item (Code, Label) VALUES (1)",
       "The number of columns must match match the number of values in INSERT SQL statement at line 1, column 25"},
      {"INSERT INTO Item (Code) VALUES (1, 'a')",
       "The number of columns must match match the number of values in INSERT SQL statement at line 1, column 19"},
      {"INSERT INTO Item VALUES (1, 'a', 2, '2026-01-01', 'm', 9)",
       "The number of columns must match match the number of values in INSERT SQL statement at line 1, column 18"},
      {"INSERT INTO Item (SELECT Points FROM Clubber", "Missing )"},
      {"INSERT INTO Item (Code) VALUES (1) COMMIT NOW", "Expected INTERVAL and/or FLUSH but instead found NOW"},
      {"INSERT INTO Item (Code) VALUES (1) COMMIT", "Missing INTERVAL and/or FLUSH"},
      {"INSERT INTO Item (Code) VALUES (1) COMMIT INTERVAL FLUSH", "Expected Integer"},
      {"INSERT INTO Item (Code) VALUES (1) COMMIT INTERVAL 0", "Integer 0 is outside the range"},
      {"INSERT INTO Item (Code) VALUES (1) COMMIT INTERVAL 4294967296", "Integer 4294967296 is outside the range"},
      {"INSERT INTO Item (Code, Day) VALUES (1, 'no date')", "Expected"},
      {"INSERT INTO Item (Code) VALUES (Code)", "Expected column name"},
      {"INSERT Item (Code) VALUES (1)", "Expected INTO"},
      {"INSERT INTO Item (Code) 1", "Expected VALUES or SELECT"},
      {"UPDATE Clubber SET Points = 1 FROM Item", "Expected UPDATE table name but instead found Item"},
      {"UPDATE Clubber c SET Points = 1 FROM Clubber d", "Expected UPDATE table correlation name but instead found d"},
      {"UPDATE Clubber SET Points 1", "Expected ="},
      {"UPDATE Clubber SET * = 1", "Invalid expression *"},
      {"UPDATE Clubber SET Nope = 1", "Expected column name"},
      {"DELETE Clubber", "Expected FROM"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSqlError e = Fails(c.Sql);
    // Errors of grammar and preparation share this code; a value that fails to convert during a
    // run gives 11950 instead.
    EXPECT_EQ(e.Code, 11949);
    EXPECT_NE(e.Message.find(c.Message), std::string::npos) << e.Message;
  }
  // No refused statement stored a row, not even those whose fault comes after a valid VALUES list.
  EXPECT_TRUE(Rows("Item").empty());
}

TEST_F(DmlTest, ACommitIntervalAndTheJoinOptionsParse) {
  // INTERVAL and FLUSH may stand together or alone after COMMIT, and the join options may follow
  // them, as the next statements show.
  EXPECT_EQ(Run("INSERT INTO Item (Code) VALUES (1) COMMIT INTERVAL 100 FLUSH"), 1);
  EXPECT_EQ(Run("INSERT INTO Item (Code) VALUES (2) COMMIT FLUSH"), 1);
  EXPECT_EQ(Run("UPDATE Item i SET Amount = 1 WHERE i.Code = 1 COMMIT INTERVAL 5 NOJOINOPTIMIZE NOWHEREJOINS"), 1);
  EXPECT_EQ(Run("DELETE FROM Item x WHERE x.Code = 2 COMMIT FLUSH JOINOPTIMIZECOSTS"), 1);
  // COMMIT ends the FROM list of an INSERT's SELECT.
  EXPECT_EQ(Run("INSERT INTO Item (Code) SELECT Points FROM Clubber WHERE Points > 0 COMMIT INTERVAL 2"), 4);
  // Code 1 has the updated Amount and Code 2 was deleted. The other four come from the SELECT,
  // whose Points > 0 leaves out the member with null points; their Amount is the default.
  EXPECT_EQ(Select("SELECT Code, Amount FROM Item ORDER BY Code"),
            (std::vector<std::string>{"1|1", "10|7", "20|7", "30|7", "40|7"}));
}

// ---------------------------------------------------------------------------
// INSERT ... SELECT

TEST_F(DmlTest, InsertSelectCopiesRowsWithAndWithoutParentheses) {
  // Points above 15 are 30, 20 and 40. A null is not above 15, so that member stays out and three
  // rows go in.
  EXPECT_EQ(Run("INSERT INTO Big (SELECT ID, Points, Club FROM Clubber WHERE Points > 15)"), 3);
  // The column list decides where each value goes: ID 2 with 10 points is stored as ID 12, K 11.
  EXPECT_EQ(Run("INSERT INTO Big (K, ID, T) SELECT Points + 1, ID + 10, Name FROM Clubber WHERE Points < 15"), 1);
  EXPECT_EQ(Select("SELECT ID, K, T FROM Big ORDER BY ID"),
            (std::vector<std::string>{"1|30|Sparks", "3|20|Sparks", "5|40|null", "12|11|Ben"}));
  // From its own target: the rows it reads are those before it ran.
  EXPECT_EQ(Run("INSERT INTO Big SELECT ID + 100, K + 100, T FROM Big"), 4);
  // The first four K add up to 30 + 20 + 40 + 11 = 101. Their copies add 101 + 4 * 100, which
  // makes 602 for eight rows. Had the SELECT met its own new rows, the count would be higher.
  EXPECT_EQ(Select("SELECT COUNT(*), SUM(K) FROM Big"), std::vector<std::string>{"8|602"});
}

// A SELECT that needs no order, grouping, distinct rows, merge or top
// feeds the insert row by row and leaves its result table empty; the
// others go through it.  Either way the target gets the SELECT's rows.
TEST_F(DmlTest, InsertSelectStreamsPlainSelectsAndCansTheOthers) {
  struct TCase {
    const char* Select;
    bool Streamed;
  };
  // The sub-select case also goes through the result table, although it has no order or grouping.
  // The join pairs members of one club, so c.ID * 10 + d.ID gives 11, 13, 31 and 33 for IDs 1 and
  // 3; a null Club matches nothing.
  const TCase cases[] = {
      {"SELECT ID, Points, Club FROM Clubber WHERE Points > 15", true},
      {"SELECT ID * 2, Points + 1, UPPER(Name) FROM Clubber", true},
      {"SELECT c.ID * 10 + d.ID, d.Points, c.Name FROM Clubber c INNER JOIN Clubber d ON d.Club = c.Club", true},
      {"SELECT ID, Points, Name FROM Clubber WHERE ID IN (SELECT ID FROM Clubber WHERE Active = True)", false},
      {"SELECT ID, Points, Name FROM Clubber ORDER BY Name", false},
      {"SELECT MIN(ID), SUM(Points), Club FROM Clubber GROUP BY Club", false},
      {"SELECT DISTINCT Points, Points, Club FROM Clubber WHERE Points IS NOT NULL", false},
      {"SELECT ID, Points, Name FROM Clubber TOP 2", false},
      {"SELECT ID, Points, Name FROM Clubber WHERE ID < 3 UNION SELECT ID + 10, Points, Club FROM Clubber", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Select);
    // The SELECT run by itself gives the expected rows. Both lists are sorted, since the insert
    // need not store them in the order the SELECT returned them.
    std::vector<std::string> expected = Select(c.Select);
    std::sort(expected.begin(), expected.end());
    TKSDBStatementManager& s = Prepare(std::string("INSERT INTO Src ") + c.Select);
    EXPECT_EQ(Affected(s), static_cast<int32_t>(expected.size()));
    std::vector<std::string> stored = Select("SELECT N, K, T FROM Src");
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);
    // The result table belongs to the statement's query, so it has to be looked at before
    // FreeStatements destroys both.
    const TKSDBCursor& result = *s.QueryManager()->SubQueries().front()->ResultCursor();
    EXPECT_EQ(const_cast<TKSDBCursor&>(result).TotalRecordCount() == 0, c.Streamed);
    FreeStatements();
    Run("DELETE FROM Src");
  }
}

// SELECT * of a table into an empty table of the same columns and indexes
// copies the stored records; any other target goes row by row, with its own
// unique keys checked.
TEST_F(DmlTest, InsertSelectCopiesStoredRecordsOnlyIntoAnEmptyTableOfTheSameDefinitions) {
  // Orig and each Copy are made from the same column text, so that in the cases below only the
  // indexes, the rows already there or the SELECT differ.
  const char* columns = "(ID INTEGER, K INTEGER, T VARCHAR(10), D DATE, PRIMARY KEY (ID))";
  RunScript(std::string("CREATE TABLE Orig ") + columns + "; CREATE INDEX ByT ON Orig (T);" +
            "CREATE UNIQUE INDEX ByK ON Orig (K);");
  // IDs are stored downwards from 300, so physical order is not key order. K stays unique because
  // 7 and 300 share no factor, so i * 7 % 300 takes 300 different values. T repeats on purpose:
  // rows 2 and 7 both hold "t2".
  Fill("Orig (ID, K, T)", 300, [](int32_t i) {
    TParams p;
    p.Integer(301 - i).Integer(i * 7 % 300).Text(i % 3 == 0 ? "" : "t" + std::to_string(i % 5), 11);
    return p;
  });
  // Rows with ID above 100 keep a null D, so the copy has to carry both dates and nulls.
  Run("UPDATE Orig SET D = '2026-12-01' WHERE ID <= 100");
  const std::vector<std::string> rows = Select("SELECT ID, K, T, D FROM Orig ORDER BY ID");
  struct TCase {
    const char* Name;
    std::string Indexes;  // the target's, after its columns
    const char* Before;   // run on the target first
    const char* Insert;
    bool Copied;
  };
  const TCase cases[] = {
      {"same definitions", "CREATE INDEX ByT ON Copy (T); CREATE UNIQUE INDEX ByK ON Copy (K)", nullptr,
       "INSERT INTO Copy SELECT * FROM Orig", true},
      {"an index fewer", "CREATE UNIQUE INDEX ByK ON Copy (K)", nullptr, "INSERT INTO Copy SELECT * FROM Orig", false},
      {"not empty", "CREATE INDEX ByT ON Copy (T); CREATE UNIQUE INDEX ByK ON Copy (K)",
       "INSERT INTO Copy (ID, K) VALUES (1000, 1000)", "INSERT INTO Copy SELECT * FROM Orig", false},
      {"a condition", "CREATE INDEX ByT ON Copy (T); CREATE UNIQUE INDEX ByK ON Copy (K)", nullptr,
       "INSERT INTO Copy SELECT * FROM Orig WHERE ID > 0", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    RunScript(std::string("CREATE TABLE Copy ") + columns + "; " + c.Indexes);
    if (c.Before != nullptr) Run(c.Before);
    // Plan also runs the statement: nothing else in this loop puts Orig's rows into Copy before
    // they are compared.
    const std::string plan = Plan(Prepare(c.Insert));
    EXPECT_EQ(plan.find("will be copied as they are stored") != std::string::npos, c.Copied) << plan;
    std::vector<std::string> expected = rows;
    // ID 1000 is above Orig's highest, 300, so in ID order the row put in beforehand comes last.
    if (c.Before != nullptr) expected.push_back("1000|1000|null|null");
    EXPECT_EQ(Select("SELECT ID, K, T, D FROM Copy ORDER BY ID"), expected);
    // The copy's indexes find its records.
    EXPECT_EQ(Select("SELECT COUNT(*) FROM Copy WHERE T = 't2'"), Select("SELECT COUNT(*) FROM Orig WHERE T = 't2'"));
    // Row i = 1 has K = 7 and ID = 301 - 1 = 300. Finding it through K shows that the unique index
    // points to the right record after a copy as well as after single inserts.
    EXPECT_EQ(Select("SELECT ID FROM Copy WHERE K = 7"), std::vector<std::string>{"300"});
    // The prepared INSERT holds Copy open, so it has to go before the DROP TABLE.
    FreeStatements();
    Run("DROP TABLE Copy");
  }
  // A copy stopped half-way is taken back, in its own transaction and in
  // the caller's, and so is a run row by row.
  RunScript(std::string("CREATE TABLE Copy ") + columns +
            "; CREATE INDEX ByT ON Copy (T); CREATE UNIQUE INDEX ByK ON Copy (K)");
  // The first statement is copied as stored, the second goes row by row because of its WHERE, so
  // both ways of inserting are stopped half-way.
  for (const char* sql : {"INSERT INTO Copy SELECT * FROM Orig", "INSERT INTO Copy SELECT * FROM Orig WHERE ID > 0"}) {
    for (const bool callers : {false, true}) {
      SCOPED_TRACE(std::string(sql) + (callers ? ", in the caller's transaction" : ", in its own"));
      if (callers) Run("START TRANSACTION");
      TKSDBStatementManager& s = Prepare(sql);
      AbortAt(s, 50);
      EXPECT_EQ(Affected(s), 0);
      EXPECT_TRUE(Rows("Copy").empty());
      // The statement ends a transaction it began itself but leaves the caller's open.
      EXPECT_EQ(Db().InTransaction(), callers);
      // The table is checked again after the commit, so that a row left pending in the caller's
      // transaction would show now.
      if (callers) Run("COMMIT");
      EXPECT_TRUE(Rows("Copy").empty());
    }
  }
  FreeStatements();
  Run("DROP TABLE Copy");
  // A unique index the source lacks keeps its check: the duplicate stops
  // the statement, which leaves the target empty.
  RunScript(std::string("CREATE TABLE Copy ") + columns +
            "; CREATE UNIQUE INDEX ByT ON Copy (T); CREATE UNIQUE INDEX ByK ON Copy (K)");
  // T has repeated values in Orig, which its plain ByT index allows and Copy's unique one does
  // not.
  EXPECT_EQ(ErrorOf([&] { Run("INSERT INTO Copy SELECT * FROM Orig"); }).Code, 9729);
  EXPECT_TRUE(Rows("Copy").empty());
}

// ---------------------------------------------------------------------------
// The UPDATE walk

TEST_F(DmlTest, AnUpdateChangesEveryQualifyingRecordOnce) {
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "indexed" : "not indexed");
    RunScript(
        "CREATE TABLE Book (ID AUTOINC, Person_ID INTEGER, IsCurrent BOOLEAN, IsPrimary BOOLEAN,"
        " modified_by VARCHAR(10), PRIMARY KEY (ID))");
    // The index holds IsPrimary, which the UPDATE changes. Each change moves the record's entry
    // within the very index a search by Person_ID may follow, so a walk straight along it could
    // skip or repeat records.
    if (indexed) Run("CREATE INDEX ByPerson ON Book (Person_ID, IsPrimary)");
    // ID is left out and numbers the records 1 to 5. Record 4 belongs to another person and record
    // 5 already has IsPrimary False, so three records qualify.
    Append("Book", {{{"Person_ID", 1}, {"IsCurrent", true}, {"IsPrimary", true}},
                    {{"Person_ID", 1}, {"IsCurrent", true}, {"IsPrimary", true}},
                    {{"Person_ID", 1}, {"IsCurrent", true}, {"IsPrimary", true}},
                    {{"Person_ID", 2}, {"IsCurrent", true}, {"IsPrimary", true}},
                    {{"Person_ID", 1}, {"IsCurrent", true}, {"IsPrimary", false}}});
    TKSDBStatementManager& s = Prepare(
        "update book set IsCurrent = False, IsPrimary = False, modified_by = ? where person_id = ? and IsPrimary <> "
        "False");
    TParams p;
    p.Text("me", 11).Integer(1);
    EXPECT_EQ(Affected(s, &p), 3);
    EXPECT_EQ(Select("SELECT ID, Person_ID, IsCurrent, IsPrimary, modified_by FROM Book ORDER BY ID"),
              (std::vector<std::string>{"1|1|F|F|me", "2|1|F|F|me", "3|1|F|F|me", "4|2|T|T|null",
                                        "5|1|T|F|null"}));
    FreeStatements();
    Run("DROP TABLE Book");
  }

  Fill("Big", 1000, [](int32_t i) { return Numbers(i, i, std::to_string(i % 10)); });
  // The primary key moves forward past keys still to come.
  EXPECT_EQ(Run("UPDATE Big SET ID = ID + 1000"), 1000);
  EXPECT_EQ(Select("SELECT MIN(ID), MAX(ID), COUNT(*) FROM Big"), std::vector<std::string>{"1001|2000|1000"});
  // The change moves records out of the WHERE's indexed set.
  EXPECT_EQ(Run("UPDATE Big SET K = K + 5000 WHERE K <= 100"), 100);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Big WHERE K > 5000"), std::vector<std::string>{"100"});
  // The sum of 1 to 1000 is 500500, and 100 records gained 5000 once each.
  EXPECT_EQ(Select("SELECT SUM(K) FROM Big"), std::vector<std::string>{std::to_string(500500 + 100 * 5000)});
  // T is i % 10, so '3' is held by every tenth record: 100 of 1000.
  EXPECT_EQ(Run("DELETE FROM Big WHERE T = '3'"), 100);
  EXPECT_EQ(Run("DELETE FROM Big"), 900);
  EXPECT_TRUE(Rows("Big").empty());
}

// A prepared UPDATE and DELETE by a key, run again after another cursor
// has added and changed records, change the records as they are now.
TEST_F(DmlTest, PreparedChangesByAKeyMeetTheRecordsOfEachRun) {
  RunScript("CREATE TABLE Tally (ID INTEGER, K INTEGER, T VARCHAR(10), PRIMARY KEY (ID)); CREATE INDEX ByK ON Tally (K);");
  Fill("Tally", 40, [](int32_t i) { return Numbers(i, i % 4, "a"); });
  TKSDBStatementManager& update = Prepare("UPDATE Tally SET T = ? WHERE K = ? AND ID > 10");
  TKSDBStatementManager& remove = Prepare("DELETE FROM Tally WHERE K = ?");
  // Takes the parameters by value, so that a temporary built in the call has an address that stays
  // valid while the statement runs.
  auto run = [&](TKSDBStatementManager& s, TParams p) { return Affected(s, &p); };
  // K = 1 falls on IDs 1, 5, 9, 13 and so on to 37. Above 10 that leaves 13, 17, 21, 25, 29, 33
  // and 37.
  EXPECT_EQ(run(update, TParams().Text("b", 11).Integer(1)), 7);
  TKSDBCursor* other = session->Open("Tally");
  std::vector<uint8_t> record(other->RecordSize());
  for (int32_t id : {41, 42}) {
    const int32_t k = 1;
    other->InitRecord(record.data());
    other->PutField(1, record.data(), &id);
    other->PutField(2, record.data(), &k);
    other->PutField(3, record.data(), "c");
    other->AppendRecord(record.data());
  }
  other->Destroy();
  Run("UPDATE Tally SET K = 7 WHERE ID = 13");
  // Seven from before, plus the new 41 and 42, less 13, whose K is now 7. IDs 1, 5 and 9 are not
  // above 10 and keep "a".
  EXPECT_EQ(run(update, TParams().Text("d", 11).Integer(1)), 8);
  EXPECT_EQ(Select("SELECT T, COUNT(*) FROM Tally WHERE K = 1 GROUP BY T"), (std::vector<std::string>{"a|3", "d|8"}));
  EXPECT_EQ(run(remove, TParams().Integer(1)), 11);
  EXPECT_EQ(run(remove, TParams().Integer(1)), 0);
  // Of 42 records 11 are gone. Left are ten each with K 0, 2 and 3 and the one with K 7: 20 + 30 +
  // 7 = 57.
  EXPECT_EQ(Select("SELECT COUNT(*), SUM(K) FROM Tally"), (std::vector<std::string>{"31|57"}));
}

TEST_F(DmlTest, UpdateStoresNullsExpressionsAndBlobs) {
  // Points on the right side is the value before the change, so 30 becomes 60 and 20 becomes 40.
  Run("UPDATE Clubber SET Notes = 'n' + Name, Points = Points * 2 WHERE Club = 'Sparks'");
  Run("UPDATE Clubber SET Club = NULL, Active = True WHERE Name = 'Ben'");
  Run("UPDATE Clubber SET Notes = NULL WHERE Name = 'Cal'");
  EXPECT_EQ(Select("SELECT Name, Club, Points, Active, Notes FROM Clubber ORDER BY Name"),
            (std::vector<std::string>{"Ann|Sparks|60|T|nAnn", "Ben|null|10|T|null", "Cal|Sparks|40|T|null",
                                      "Dee|Cubbies|null|T|null", "Eve|null|40|F|null"}));
  const TSqlError e = ErrorOf([&] {
    TKSDBStatementManager& s = Prepare("UPDATE Clubber SET Points = ? WHERE Name = 'Ann'");
    TParams p;
    // The marker's value is converted to the column's type at the run, so preparing succeeds and
    // the text "many" fails in Execute.
    p.Text("many");
    Execute(s, &p);
  });
  EXPECT_NE(e.Message.find("type mismatch between column Points and constant value ? in UPDATE statement"),
            std::string::npos)
      << e.Message;
}

TEST_F(DmlTest, AChangeUndoneInsideTheCallersTransactionGetsBackItsBlobsAndRecordIDs) {
  Run("UPDATE Clubber SET Notes = 'note ' + Name WHERE Points > 10");
  const std::vector<std::string> before = State("Clubber");
  // The notes are compared as text beside the state, so that memo contents are checked by reading
  // them back.
  const std::vector<std::string> notes = Select("SELECT Name, Notes FROM Clubber ORDER BY Name");
  Run("START TRANSACTION");
  // Both statements run in one transaction, the DELETE on what the stopped UPDATE gave back.
  // Checking before and after the COMMIT shows that nothing undone is written later.
  for (const char* sql : {"UPDATE Clubber SET Notes = 'changed', Points = 1", "DELETE FROM Clubber"}) {
    SCOPED_TRACE(sql);
    TKSDBStatementManager& s = Prepare(sql);
    AbortAt(s, 80);  // at the fourth of five records
    Execute(s);
    EXPECT_EQ(s.RowsAffected(), 0);
    EXPECT_EQ(State("Clubber"), before);
    EXPECT_EQ(Select("SELECT Name, Notes FROM Clubber ORDER BY Name"), notes);
  }
  Run("COMMIT");
  EXPECT_EQ(State("Clubber"), before);
}

// ---------------------------------------------------------------------------
// Failures and aborts leave every table as it was

class DmlFailureTest : public DmlTest {
 protected:
  void SetUp() override {
    DmlTest::SetUp();
    // Big: 3,000 records with K = 10 x ID, and one more outside them.
    Fill("Big", 3000, [](int32_t i) { return Numbers(i, i * 10, "t"); });
    // K 15001 is the trap for the failing runs: K + 1 on the record with ID 1500 gives 15000 + 1
    // and collides with this record.
    Run("INSERT INTO Big VALUES (5000, 15001, 'x')");
    // Src: 3,000 new rows; row 1,500 repeats a K of Big, and its text is
    // no number.
    Fill("Src", 3000, [](int32_t i) {
      // N starts at 10001, above Big's IDs, so the primary key never collides. K runs from 100001,
      // above Big's highest K, except in row 1500. The text repeats K as digits, so T converts to
      // an integer in all rows but that one.
      return Numbers(10000 + i, i == 1500 ? 15001 : 100000 + i, i == 1500 ? "x" : std::to_string(100000 + i));
    });
    // Taken after all rows are in, as this is what ExpectUnchanged compares with.
    before = State("Big");
  }
  void ExpectUnchanged(TKSDBStatementManager& S) {
    EXPECT_EQ(State("Big"), before);
    EXPECT_EQ(S.RowsAffected(), 0);
  }
  std::vector<std::string> before;
};

TEST_F(DmlFailureTest, FailedRunsOfManyRecordsTakeBackWhatTheyChanged) {
  struct TCase {
    const char* Sql;
    uint16_t Code;
  };
  // One failure for each kind: a K that Big already has, a text that is no integer, and an update
  // that runs into another record's K. In each the offending record lies in the middle, with many
  // changes possible before it.
  const TCase cases[] = {
      {"INSERT INTO Big SELECT N, K, T FROM Src", 9729},
      {"INSERT INTO Big (ID, K) SELECT N, T FROM Src", 11950},
      {"UPDATE Big SET K = K + 1 WHERE ID <= 3000", 9729},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TKSDBStatementManager& s = Prepare(c.Sql);
    EXPECT_EQ(ErrorOf([&] { Execute(s); }).Code, c.Code);
    ExpectUnchanged(s);
    // The statement began its own transaction and must have ended it when it failed.
    EXPECT_FALSE(Db().InTransaction());
  }
}

TEST_F(DmlFailureTest, ALockedRecordStopsADeleteWhichTakesItsDeletionsBack) {
  // A second session on the same database directory, so that its record lock counts as another
  // user's.
  tables::TSession other(dir.path());
  TKSDBCursor* c = other.Open("Big");
  std::vector<uint8_t> record(c->RecordSize());
  c->SetIndexPos(KSDB_PHYSICAL_ORDER_POS);
  c->SetToBegin();
  // Moves to the 1500th record in physical order; the next call locks it, in the middle of the
  // records to be deleted.
  for (int32_t i = 0; i < 1500; ++i) c->GetNextRecord(record.data());
  ASSERT_EQ(c->GetCurrentRecord(record.data(), true), 0);
  // Without retries the DELETE fails at the locked record at once instead of trying again.
  Session().SetLockRetries(0);
  TKSDBStatementManager& s = Prepare("DELETE FROM Big WHERE ID <= 3000");
  EXPECT_NE(ErrorOf([&] { Execute(s); }).Code, 0);
  // The other session lets go of the record and closes its table before the state is read.
  c->CancelRecord();
  c->Destroy();
  ExpectUnchanged(s);
}

TEST_F(DmlFailureTest, AStoppedRunIsTakenBackAndStillCountsAsExecuted) {
  // Adding 1000000 to K turns the repeated 15001 into 1015001, so the INSERT meets no duplicate
  // and ends only by the stop. Each statement leaves Big as it was, which is what the next one
  // starts from.
  for (const char* sql : {"INSERT INTO Big (ID, K) SELECT N, K + 1000000 FROM Src",
                          "UPDATE Big SET T = 'changed' WHERE ID <= 3000", "DELETE FROM Big WHERE ID <= 3000"}) {
    SCOPED_TRACE(sql);
    TKSDBStatementManager& s = Prepare(sql);
    AbortAt(s, 50);
    // A stop is not an error: Execute returns normally, and the rows affected of 0 tell that
    // nothing was kept.
    EXPECT_NO_THROW(Execute(s));
    ExpectUnchanged(s);
  }
}

TEST_F(DmlFailureTest, ACommitIntervalKeepsTheBatchesCommittedBeforeAStopOrAFailure) {
  Fill("Src", 7000, [](int32_t i) { return Numbers(20000 + i, 200000 + i, "y"); });
  {
    // The WHERE leaves out the row whose K is already in Big, so that the stop alone ends this
    // run.
    TKSDBStatementManager& s = Prepare("INSERT INTO Big (ID, K) SELECT N, K FROM Src WHERE K <> 15001 COMMIT INTERVAL 1000");
    AbortAt(s, 25);  // at row 2,500 of 10,000
    Execute(s);
    // Batches end at rows 1000 and 2000. The rows after the second commit are taken back and are
    // not counted.
    EXPECT_EQ(s.RowsAffected(), 2000);
    EXPECT_EQ(Rows("Big").size(), 3001u + 2000u);
  }
  // Removes the inserted rows, whose IDs start at 10001, and keeps Big's own record with ID 5000.
  Run("DELETE FROM Big WHERE ID > 5000");
  {
    TKSDBStatementManager& s = Prepare("INSERT INTO Big (ID, K) SELECT N, K FROM Src COMMIT INTERVAL 1000");
    // Without the WHERE the run meets the repeated K at row 1500. The batch of the first 1000 rows
    // is committed by then; the 499 after it are undone.
    EXPECT_EQ(ErrorOf([&] { Execute(s); }).Code, 9729);
    EXPECT_EQ(s.RowsAffected(), 1000);
    EXPECT_EQ(Rows("Big").size(), 3001u + 1000u);
  }
}

// ---------------------------------------------------------------------------
// Inside the caller's transaction

TEST_F(DmlFailureTest, AFailureInsideTheCallersTransactionUndoesOnlyItsOwnChanges) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "COMMIT" : "ROLLBACK");
    Run("START TRANSACTION");
    // IDs 2991 to 3000 and the extra record 5000 make 11.
    EXPECT_EQ(Run("UPDATE Big SET T = 'first' WHERE ID > 2990"), 11);
    // The state to return to is the one after the caller's first change, not the one before the
    // transaction: a failing statement must not undo work done ahead of it.
    const std::vector<std::string> afterFirst = State("Big");
    for (const char* sql : {"UPDATE Big SET K = K + 1 WHERE ID <= 3000", "INSERT INTO Big SELECT N, K, T FROM Src",
                            "DELETE FROM Big WHERE ID <> 2995 AND ID < 9999 AND T <> 'nope' AND K + 0 <> 15001"}) {
      SCOPED_TRACE(sql);
      TKSDBStatementManager& s = Prepare(sql);
      // The first two statements fail on a repeated K. The DELETE has nothing to fail on, so it is
      // stopped instead.
      if (std::string(sql).rfind("DELETE", 0) == 0) AbortAt(s, 50);
      // Two of the statements throw and the stopped one does not; what counts here is the state
      // they leave, which is checked next.
      try {
        Execute(s);
      } catch (const std::exception&) {
      }
      EXPECT_EQ(State("Big"), afterFirst);
      EXPECT_TRUE(Db().InTransaction());
    }
    Run(commit ? "COMMIT" : "ROLLBACK");
    EXPECT_EQ(Select("SELECT COUNT(*) FROM Big WHERE T = 'first'"),
              std::vector<std::string>{commit ? "11" : "0"});
    // K is 10 * ID for IDs 1 to 3000, which adds up to 45015000, plus 15001 for the extra record.
    // The total is the same after COMMIT and ROLLBACK, as the lasting change touches T alone.
    EXPECT_EQ(Select("SELECT COUNT(*), SUM(K) FROM Big"),
              std::vector<std::string>{"3001|" + std::to_string(int64_t{3000} * 3001 / 2 * 10 + 15001)});
    // Sets T back after the committed round. Otherwise the rollback round would return to records
    // that already hold 'first' and count 11 instead of 0.
    if (commit) RunScript("UPDATE Big SET T = 't' WHERE ID <= 3000; UPDATE Big SET T = 'x' WHERE ID = 5000");
  }
}

// ---------------------------------------------------------------------------
// Joins and sub-selects

TEST_F(DmlTest, JoinedUpdatesAndDeletesChangeTheTargetsRowsOfEachJoinedRow) {
  EXPECT_EQ(Run("INSERT INTO Item (Code, Label) SELECT ID, Name FROM Clubber"), 5);
  EXPECT_EQ(Run("UPDATE Item SET Amount = c.Points FROM Item INNER JOIN Clubber c ON c.ID = Item.Code"
                " WHERE c.Club = 'Sparks'"),
            2);
  // The join written in the WHERE clause, the target under a correlation
  // name; Label keeps five characters.
  EXPECT_EQ(Run("UPDATE Item i SET Label = c.Club FROM Item i, Clubber c WHERE i.Code = c.ID AND c.Points > 15"), 3);
  EXPECT_EQ(Select("SELECT Code, Label, Amount FROM Item ORDER BY Code"),
            (std::vector<std::string>{"1|Spark|30", "2|Ben|7", "3|Spark|20", "4|Dee|7", "5|null|7"}));
  // The target joined a second time reads the rows as they were before the
  // statement, and its own changes are no change by another user (8708).
  EXPECT_EQ(Run("UPDATE Item SET Amount = d.Amount + 1 FROM Item INNER JOIN Item d ON d.Code = Item.Code - 1"), 4);
  EXPECT_EQ(Select("SELECT Code, Amount FROM Item ORDER BY Code"),
            (std::vector<std::string>{"1|30", "2|31", "3|8", "4|21", "5|8"}));
  // A record that several joined rows meet is deleted once.
  EXPECT_EQ(Run("DELETE FROM Item INNER JOIN Clubber c ON c.Points > Item.Amount WHERE Item.Code > 3"), 2);
  EXPECT_EQ(Run("DELETE FROM Item, Clubber c WHERE c.ID = Item.Code AND c.Club = 'Sparks'"), 2);
  EXPECT_EQ(Select("SELECT Code FROM Item"), std::vector<std::string>{"2"});
  // Clubber stands in the FROM list just to select rows and loses none of its own.
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Clubber"), std::vector<std::string>{"5"});
}

TEST_F(DmlTest, JoinedChangesRefuseOtherTablesColumnsAndARightOuterTarget) {
  struct TCase {
    const char* Sql;
    const char* Message;
  };
  // The positions point at the offending name: c.Points starts at column 17, and Clubber after the
  // join at 55 in the UPDATE and at 35 in the DELETE.
  const TCase cases[] = {
      {"UPDATE Item SET c.Points = 1 FROM Item INNER JOIN Clubber c ON c.ID = Item.Code",
       "Only columns from the table being updated can be assigned a value in UPDATE SQL statement at line 1, column 17"},
      {"UPDATE Item SET Amount = 1 FROM Item RIGHT OUTER JOIN Clubber c ON c.ID = Item.Code",
       "Clubber table cannot be the target of a RIGHT OUTER JOIN in UPDATE SQL statement at line 1, column 55"},
      {"DELETE FROM Item RIGHT OUTER JOIN Clubber ON Clubber.ID = Item.Code",
       "Clubber table cannot be the target of a RIGHT OUTER JOIN in DELETE SQL statement at line 1, column 35"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSqlError e = Fails(c.Sql);
    EXPECT_EQ(e.Code, 11949);
    EXPECT_NE(e.Message.find(c.Message), std::string::npos) << e.Message;
  }
  // A LEFT OUTER join keeps the target's rows without a match.
  RunScript("INSERT INTO Item (Code) VALUES (2); INSERT INTO Item (Code) VALUES (9)");
  // Code 9 has no match, so c.Points is null for it; the row is still updated and counted.
  EXPECT_EQ(Run("UPDATE Item SET Amount = c.Points FROM Item LEFT OUTER JOIN Clubber c ON c.ID = Item.Code"), 2);
  EXPECT_EQ(Select("SELECT Code, Amount FROM Item ORDER BY Code"), (std::vector<std::string>{"2|10", "9|null"}));
}

TEST_F(DmlTest, SubSelectsOfTheTargetSeeTheRowsOfBeforeTheStatement) {
  // Sparks is not in Src when the statement starts: both of its rows go in.
  const char* copy = "INSERT INTO Src (T) SELECT Club FROM Clubber WHERE Club NOT IN (SELECT T FROM Src) AND Points < 40";
  EXPECT_EQ(Run(copy), 3);
  // By now both clubs are in Src, so the same text adds nothing.
  EXPECT_EQ(Run(copy), 0);
  EXPECT_EQ(Select("SELECT T FROM Src ORDER BY T"), (std::vector<std::string>{"Sparks", "Sparks", "Trek"}));
  Fill("Big", 10, [](int32_t i) { return Numbers(i, i, "t"); });
  EXPECT_EQ(Run("UPDATE Big SET K = K + 100 WHERE K IN (SELECT K FROM Big WHERE K <= 5)"), 5);
  // K was moved to 101 to 105 for IDs 1 to 5. The sub-select gives the K of IDs 4 to 10, so 101,
  // 102 and 103 are missing from it and IDs 1 to 3 go.
  EXPECT_EQ(Run("DELETE FROM Big WHERE K NOT IN (SELECT K FROM Big WHERE ID > 3)"), 3);
  EXPECT_EQ(Select("SELECT ID, K FROM Big ORDER BY ID"),
            (std::vector<std::string>{"4|104", "5|105", "6|6", "7|7", "8|8", "9|9", "10|10"}));
  // A sub-select of another table.
  EXPECT_EQ(Run("DELETE FROM Big WHERE ID IN (SELECT ID FROM Clubber WHERE Club = 'Sparks' OR Points = 40)"), 1);
  EXPECT_EQ(Select("SELECT COUNT(*) FROM Big"), std::vector<std::string>{"6"});
}

}  // namespace
}  // namespace kstest::sql
