// Executing a SELECT over one table into a canned result: the rows of
// conditions, orderings and TOP; INTO tables; a prepared SELECT run again
// with new parameters; the checks of the parameter block; the identity and
// the last auto-increment values; the temporary result table's files; and
// a run that fails part-way.
#include <filesystem>
#include <tuple>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdblb/text_names.h"
#include "tests/engine/sql/select_fixture.h"

namespace kstest::sql {
namespace {

using namespace ksdb;
using TRows = std::vector<std::string>;

struct TIndexCase {
  const char* Sql;
  std::vector<TParams> Runs;
  bool Indexed = true;
};

class SelectExecute : public SelectTest {
 protected:
  // Runs each case once with a plan (through the cursor's filters) and once
  // without (candidates from the index): the same rows in the same order,
  // and no filter left on the source cursor.
  void ExpectTheRowsOfTheFilters(std::vector<TIndexCase>& Cases, const std::vector<TKSDBStatementManager*>& Prepared,
                                 int Round) {
    for (size_t i = 0; i < Cases.size(); ++i) {
      for (TParams& run : Cases[i].Runs) {
        SCOPED_TRACE(std::string(Cases[i].Sql) + ", round " + std::to_string(Round));
        TKSDBStatementManager& s = *Prepared[i];
        TKSDBCursor* result = nullptr;
        std::string plan;
        s.ExecuteStatement(result, run.Count(), run.Pointers(), &run.Block(), true, &plan);
        const TRows filtered = RowsOf(*result);
        TKSDBCursor& source = *s.QueryManager()->SourceTables().front()->Cursor();
        EXPECT_EQ(source.CursorFilters().FilterCount() > 0, Cases[i].Indexed);
        EXPECT_EQ(Execute(s, &run), filtered);
        EXPECT_EQ(source.CursorFilters().FilterCount(), 0);
      }
    }
  }
  // Prepares each case and checks it, then again after the statements of
  // Changes ran; the prepared statements.
  std::vector<TKSDBStatementManager*> ExpectTheRowsOfTheFiltersTwice(std::vector<TIndexCase>& Cases,
                                                                     const std::vector<std::string>& Changes) {
    std::vector<TKSDBStatementManager*> prepared;
    for (const TIndexCase& c : Cases) prepared.push_back(&Prepare(c.Sql));
    ExpectTheRowsOfTheFilters(Cases, prepared, 0);
    for (const std::string& change : Changes) Select(change);
    ExpectTheRowsOfTheFilters(Cases, prepared, 1);
    return prepared;
  }
};

struct TCase {
  const char* Sql;
  TRows Expected;
};

TEST_F(SelectExecute, CannedResultsHoldTheRowsOfTheirConditionsInTheirOrder) {
  const TCase cases[] = {
      {"SELECT Name, Points FROM Clubber WHERE Points > 15 ORDER BY Points", {"Cal|20", "Ann|30", "Eve|40"}},
      {"SELECT Name, Points FROM Clubber WHERE Club = 'Sparks' ORDER BY Name DESC", {"Cal|20", "Ann|30"}},
      {"SELECT Name FROM Clubber WHERE Name LIKE 'C%' OR Points < 15", {"Ben", "Cal"}},
      {"SELECT UPPER(Name) AS Big FROM Clubber WHERE UPPER(Club) = 'TREK'", {"BEN"}},
      {"SELECT Name, Points * 2 AS Twice FROM Clubber WHERE Points >= 20 AND Active", {"Ann|60", "Cal|40"}},
      {"SELECT * FROM Clubber WHERE Name = 'Ben'", {"2|Ben|Trek|10|F|null"}},
      // "= null" selects the empty values, "<> null" the others.
      {"SELECT Name FROM Clubber WHERE Club = null", {"Eve"}},
      {"SELECT Name FROM Clubber WHERE Club <> null", {"Ann", "Ben", "Cal", "Dee"}},
      // TOP with an unindexed ORDER BY keeps the first rows of the ordering.
      {"SELECT Name, Club FROM Clubber ORDER BY Club DESC, Name TOP 3", {"Ben|Trek", "Ann|Sparks", "Cal|Sparks"}},
      {"SELECT Name, Club FROM Clubber ORDER BY Club, Name TOP 2", {"Eve|null", "Dee|Cubbies"}},
      {"SELECT Name FROM Clubber TOP 2", {"Ann", "Ben"}},
      {"SELECT Name FROM Clubber WHERE Points > 100", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Select(c.Sql), c.Expected);
  }
}

TEST_F(SelectExecute, ResultColumnsTakeTheirNamesAndTypes) {
  TKSDBStatementManager& s = Prepare("SELECT *, Name, Points * 2, UPPER(Name) AS RecordID FROM Clubber");
  Execute(s);
  TKSDBCursor& result = *s.ResultCursor();
  std::vector<std::string> columns;
  for (int32_t pos = 1; pos <= result.FieldCount(); ++pos) {
    const TKSDBFieldDefinition& d = *result.GetFieldDefinitionByPos(pos);
    columns.push_back(d.FieldName + " " + KSDBDataTypeToSQLStr(d.DataType, d.SubType, d.DataSize, d.Decimals));
  }
  EXPECT_EQ(columns, (TRows{"ID AUTOINC", "Name VARCHAR(20)", "Club VARCHAR(10)", "Points INTEGER", "Active BOOLEAN",
                            "Notes MEMO", "Name_1 VARCHAR(20)", "Expression INTEGER", "RecordID_1 VARCHAR(20)"}));
}

TEST_F(SelectExecute, APreparedSelectRunsAgainWithNewValuesFromAnEmptiedResult) {
  TKSDBStatementManager& s = Prepare("SELECT Name FROM Clubber WHERE Club = ? ORDER BY Name");
  const TKSDBQueryManager* parsed = s.QueryManager();
  TParams sparks;
  sparks.Text("Sparks", 11);
  EXPECT_EQ(Execute(s, &sparks), (TRows{"Ann", "Cal"}));
  TKSDBCursor* result = s.ResultCursor();
  TParams trek;
  trek.Text("Trek", 11);
  EXPECT_EQ(Execute(s, &trek), (TRows{"Ben"}));
  EXPECT_EQ(s.RowsAffected(), 1);
  EXPECT_EQ(s.QueryManager(), parsed);
  EXPECT_EQ(s.ResultCursor(), result);
  // A NULL parameter is NULL whatever its bytes: it matches the empty club.
  TParams none;
  none.Null(KSDB_TYPE_STRING, 11);
  EXPECT_EQ(Execute(s, &none), (TRows{"Eve"}));
}

// A prepared statement keeps its folded conditions between runs: each run
// gives the rows a fresh preparation gives for its values, also where a
// value changes how its condition folds (a text that fixes a prefix,
// "A*", after one that does not; LIKE patterns) and in the conditions of
// joins (the target's own, and beside the driver's value).
TEST_F(SelectExecute, APreparedConditionTakesEachRunsValuesAsAFreshPreparation) {
  auto text = [](const std::string& value) { return TParams().Text(value); };
  auto number = [](int32_t value) { return TParams().Integer(value); };
  auto both = [](const std::string& value, int32_t n) { return TParams().Text(value).Integer(n); };
  std::vector<std::pair<const char*, std::vector<TParams>>> cases;
  cases.push_back({"SELECT Name FROM Clubber WHERE Name = ? OR Points < ?",
                   {both("Ann", 15), both("C*", 0), both("Eve", 50), both("*", 0)}});
  cases.push_back({"SELECT Name FROM Clubber WHERE Club = ? AND Points > ?",
                   {both("Sparks", 0), both("S*", 25), both("Trek", -1)}});
  cases.push_back({"SELECT Name FROM Clubber WHERE Name LIKE ?", {text("A%"), text("_en"), text("%"), text("Eve")}});
  cases.push_back({"SELECT Name FROM Clubber WHERE UPPER(Name) = UPPER(?) AND Points >= 0",
                   {text("ann"), text("c*"), text("BEN")}});
  cases.push_back({"SELECT c.Name, d.Name FROM Clubber c INNER JOIN Clubber d ON c.Club = d.Club AND d.Name <> ?"
                   " WHERE c.Points > ?",
                   {both("Ann", 0), both("Cal", 25), both("A*", -5)}});
  cases.push_back({"SELECT c.Name, d.Name FROM Clubber c LEFT OUTER JOIN Clubber d ON c.Club = d.Club AND d.Name = ?",
                   {text("Ann"), text("C*"), text("Eve"), text("Ben")}});
  cases.push_back({"SELECT c.Name, d.Name FROM Clubber c LEFT OUTER JOIN Clubber d ON c.Points < d.Points + ?",
                   {number(0), number(-15), number(100)}});
  for (auto& [sql, runs] : cases) {
    SCOPED_TRACE(sql);
    TKSDBStatementManager& kept = Prepare(sql);
    for (size_t round = 0; round < 2; ++round) {
      for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + ", round " + std::to_string(round));
        const TRows rows = Execute(kept, &runs[i]);
        EXPECT_EQ(rows, Execute(Prepare(sql), &runs[i]));
      }
    }
  }
}

// Each run starts from an empty result whatever the last one left in it:
// rows in the result's own key order, a cursor left on a middle row or past
// the end, a row the caller deleted, and more rows than are taken out one
// by one.
TEST_F(SelectExecute, EachRunEmptiesWhatTheLastRunLeftInItsResult) {
  std::string script;
  for (int i = 0; i < 70; ++i) script += "INSERT INTO Clubber (Name, Points) VALUES ('M" + std::to_string(i) + "', 5);";
  RunScript(script);
  TKSDBStatementManager& s = Prepare("SELECT Name, Points FROM Clubber WHERE Points >= ? ORDER BY Points DESC, Name");
  auto run = [&](int32_t points) {
    TParams p;
    p.Integer(points);
    return Execute(s, &p);
  };
  std::vector<uint8_t> record;
  auto leave = [&](int32_t at, bool deleteIt) {
    TKSDBCursor& result = *s.ResultCursor();
    record.assign(result.RecordSize(), 0);
    result.SetToBegin();
    for (int32_t i = 0; i < at; ++i) result.GetNextRecord(record.data());
    if (deleteIt) result.DeleteRecord(record.data());
  };
  EXPECT_EQ(run(20), (TRows{"Eve|40", "Ann|30", "Cal|20"}));
  leave(2, false);
  EXPECT_EQ(run(30), (TRows{"Eve|40", "Ann|30"}));
  leave(1, true);
  EXPECT_EQ(run(10), (TRows{"Eve|40", "Ann|30", "Cal|20", "Ben|10"}));
  leave(9, false);
  EXPECT_EQ(run(5).size(), 74u);
  EXPECT_EQ(run(25), (TRows{"Eve|40", "Ann|30"}));
  EXPECT_EQ(s.RowsAffected(), 2);
  EXPECT_EQ(s.ResultCursor()->TotalRecordCount(), 2);
}

// Without a plan to write, a WHERE with one indexed condition takes its
// candidates from the index and leaves the cursor without a filter, and one
// without any reads every record; the rows are those the filters and the
// cursor's walk give, in their order, also after the table changed between
// two executions and from one parameter value to the next.
TEST_F(SelectExecute, CandidatesFromAnIndexGiveTheRowsOfTheFilters) {
  auto text = [](const std::string& v) { return TParams().Text(v); };
  auto number = [](int32_t v) { return TParams().Integer(v); };
  std::vector<TIndexCase> cases;
  cases.push_back({"SELECT Name, Points FROM Clubber WHERE Name = ?", {text("Cal"), text("Zed"), text("Fay")}});
  cases.push_back({"SELECT ID, Name FROM Clubber WHERE ID = ?", {number(3), number(1), number(9)}});
  cases.push_back({"SELECT Name, Club FROM Clubber WHERE Points >= ? AND Club <> 'Trek'", {number(15), number(0)}});
  cases.push_back({"SELECT Name FROM Clubber WHERE Name = ? AND (Points > 25 OR Club = null)", {text("Eve"), text("Cal")}});
  cases.push_back({"SELECT Club, COUNT(*), SUM(Points), MAX(Name) FROM Clubber WHERE Points > ? GROUP BY Club",
                   {number(5), number(25)}});
  cases.push_back({"SELECT DISTINCT Club FROM Clubber WHERE Points < ?", {number(35)}});
  cases.push_back({"SELECT Name FROM Clubber WHERE Points > ? TOP 2", {number(5)}});
  cases.back().Runs.push_back(TParams().Null(KSDB_TYPE_INTEGER, 4));
  cases.push_back({"SELECT Name, Club FROM Clubber WHERE Club <> ? OR Active", {text("Sparks")}, false});
  cases.push_back({"SELECT Club, COUNT(*), MIN(Name) FROM Clubber GROUP BY Club", {TParams()}, false});
  cases.push_back({"SELECT Name FROM Clubber TOP 3", {TParams()}, false});
  // One comparison with a value, run again with values of another kind:
  // partial matches and plain texts in turn, NULL between numbers, and a
  // column no index answers.
  cases.push_back({"SELECT Name FROM Clubber WHERE Name = ?", {text("C*"), text("Cal"), text("E*"), text("Eve")}});
  cases.push_back({"SELECT Name FROM Clubber WHERE Points < ?", {number(25), number(35)}});
  cases.back().Runs.insert(cases.back().Runs.begin() + 1, TParams().Null(KSDB_TYPE_INTEGER, 4));
  cases.push_back({"SELECT Name FROM Clubber WHERE Club = ?", {text("Sparks"), text("S*"), text("Trek")}, false});
  const std::vector<TKSDBStatementManager*> prepared = ExpectTheRowsOfTheFiltersTwice(
      cases, {"DELETE FROM Clubber WHERE Name = 'Ann'",
              "INSERT INTO Clubber (Name, Club, Points) VALUES ('Fay', 'Sparks', 50)",
              "UPDATE Clubber SET Points = 26 WHERE Name = 'Cal'"});
  EXPECT_EQ(Execute(*prepared[0], &cases[0].Runs[2]), (TRows{"Fay|50"}));
}

// Equalities on the leading fields of a two-field index read only the
// records of that key prefix; the rows stay those of the filters, with the
// conditions in any order, case variants, a descending second field under a
// case-blind index, a text longer than its column, a NULL value and a
// condition of another type.
TEST_F(SelectExecute, EqualitiesOnAKeyPrefixGiveTheRowsOfTheFilters) {
  RunScript(
      "CREATE TABLE Attend (ID AUTOINC, Person INTEGER, Club VARCHAR(10), Kind VARCHAR(8), Mark SMALLINT,"
      " PRIMARY KEY (ID));"
      "CREATE INDEX ByPersonClub ON Attend (Person, Club);"
      "CREATE NOCASE INDEX ByKindPerson ON Attend (Kind, Person DESC);");
  const std::vector<std::tuple<int32_t, std::string, std::string, int16_t>> rows = {
      {1, "Sparks", "Leader", 1}, {2, "Sparks", "Clubber", 1}, {1, "sparks", "leader", 0}, {1, "Trek", "Clubber", 1},
      {2, "Sparks", "CLUBBER", 0}, {3, "Trek", "Leader", 1},  {1, "Sparks", "Clubber", 0}, {2, "", "Clubber", 1}};
  for (const auto& [person, club, kind, mark] : rows) {
    Select("INSERT INTO Attend (Person, Club, Kind, Mark) VALUES (" + std::to_string(person) + ", '" + club + "', '" +
           kind + "', " + std::to_string(mark) + ")");
  }
  auto pair = [](int32_t person, const std::string& club) { return TParams().Integer(person).Text(club, 11); };
  std::vector<TIndexCase> cases;
  cases.push_back({"SELECT ID, Club, Mark FROM Attend WHERE Person = ? AND Club = ?",
                   {pair(1, "Sparks"), pair(1, "sparks"), pair(2, "Trek"), pair(1, "Sparks-and-more-than-ten")}});
  cases.back().Runs.push_back(TParams().Integer(2).Null(KSDB_TYPE_STRING, 11));
  cases.push_back({"SELECT ID FROM Attend WHERE Club = ? AND Mark = 1 AND Person = ?", {}});
  cases.back().Runs.push_back(TParams().Text("Sparks", 11).Integer(2));
  cases.push_back({"SELECT ID, Kind FROM Attend WHERE UPPER(Kind) = ? AND Person = ?",
                   {TParams().Text("CLUBBER").Integer(2), TParams().Text("LEADER").Integer(1)}});
  cases.push_back({"SELECT ID FROM Attend WHERE Person = ? AND Mark = 0", {TParams().Integer(1)}});
  cases.push_back({"SELECT ID FROM Attend WHERE Person = 1 AND Club = 'Sparks' AND Kind <> 'Leader'", {TParams()}});
  std::vector<TKSDBStatementManager*> prepared;
  for (const TIndexCase& c : cases) prepared.push_back(&Prepare(c.Sql));
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      Select("DELETE FROM Attend WHERE ID = 1");
      Select("INSERT INTO Attend (Person, Club, Kind, Mark) VALUES (1, 'Sparks', 'Leader', 1)");
      Select("UPDATE Attend SET Club = 'Sparks' WHERE ID = 4");
    }
    ExpectTheRowsOfTheFilters(cases, prepared, round);
  }
  EXPECT_EQ(Execute(*prepared[0], &cases[0].Runs[0]), (TRows{"4|Sparks|1", "7|Sparks|0", "9|Sparks|1"}));
  EXPECT_EQ(Execute(*prepared[2], &cases[2].Runs[0]), (TRows{"2|Clubber", "5|CLUBBER", "8|Clubber"}));
}

// With an equality on the leading field of one index and a range on the
// leading field of another, the equality's key gives the candidates (the
// rows of one person, not most of the day index) and the range is checked
// on each; the rows stay those of the filters.  Two ranges still go
// through the filters.
TEST_F(SelectExecute, AnEqualityOnAKeyIsPreferredToARangeOnAnotherIndex) {
  RunScript(
      "CREATE TABLE Visit (Person INTEGER NOT NULL, Day INTEGER NOT NULL, Club VARCHAR(10), Paid SMALLINT,"
      " PRIMARY KEY (Person, Day));"
      "CREATE INDEX ByDayClub ON Visit (Day, Club);");
  for (int day = 1; day <= 12; ++day) {
    for (int person = 1; person <= 4; ++person) {
      Select("INSERT INTO Visit (Person, Day, Club, Paid) VALUES (" + std::to_string(person) + ", " +
             std::to_string(day) + ", '" + (day % 3 ? "Sparks" : "Trek") + "', " + std::to_string((day + person) % 2) +
             ")");
    }
  }
  auto run = [](int32_t person, const std::string& club, int32_t day) {
    return TParams().Integer(person).Text(club, 11).Integer(day);
  };
  std::vector<TIndexCase> cases;
  cases.push_back({"SELECT COUNT(*) FROM Visit WHERE (Person = ?) AND (Club = ?) AND (Day >= ?) AND (Paid = 1)",
                   {run(2, "Sparks", 4), run(3, "Trek", 1), run(9, "Sparks", 1), run(1, "Sparks", 13)}});
  cases.push_back({"SELECT Day, Paid FROM Visit WHERE Day >= ? AND Person = ?",
                   {TParams().Integer(10).Integer(4), TParams().Integer(0).Integer(1)}});
  cases.push_back({"SELECT Person, Day FROM Visit WHERE Day = ? AND Person = ?", {TParams().Integer(5).Integer(3)}});
  std::vector<TKSDBStatementManager*> prepared;
  for (const TIndexCase& c : cases) prepared.push_back(&Prepare(c.Sql));
  ExpectTheRowsOfTheFilters(cases, prepared, 0);

  const TKSDBSourceTable& visit = *prepared[0]->QueryManager()->SourceTables().front();
  EXPECT_EQ(Execute(*prepared[0], &cases[0].Runs[0]), TRows{"3"});
  EXPECT_TRUE(visit.FUseCandidates);
  EXPECT_TRUE(visit.FCandidatesListed);
  EXPECT_EQ(visit.FCandidateList.size(), 12u);
  EXPECT_EQ(Execute(*prepared[1], &cases[1].Runs[0]), (TRows{"10|0", "11|1", "12|0"}));
  EXPECT_EQ(prepared[1]->QueryManager()->SourceTables().front()->FCandidateList.size(), 12u);
  TKSDBStatementManager& ranges = Prepare("SELECT Person, Day FROM Visit WHERE Day > ? AND Person < ?");
  TParams bounds = TParams().Integer(10).Integer(3);
  EXPECT_EQ(Execute(ranges, &bounds), (TRows{"1|11", "1|12", "2|11", "2|12"}));
  EXPECT_FALSE(ranges.QueryManager()->SourceTables().front()->FUseCandidates);
}

// The driver of a join takes its candidates from its index as a one-table
// SELECT does, and the joined tables' WHERE conditions that no index
// answers, or that name an OUTER join's target, are checked on each joined
// row: the joined rows, their order and a TOP's cut stay those of the
// filters, INNER and LEFT OUTER, with conditions that no index answers, and
// without a WHERE.  A joined table's condition that its index answers
// filters that table before the join order is chosen, and goes through the
// filters.
TEST_F(SelectExecute, TheDriverOfAJoinGivesTheRowsOfItsFilter) {
  RunScript(
      "CREATE TABLE Role (ID AUTOINC, Name VARCHAR(20), Year INTEGER, PRIMARY KEY (ID));"
      "CREATE INDEX ByName ON Role (Name);");
  for (const auto& [name, year] : std::vector<std::pair<std::string, int>>{
           {"Cal", 2024}, {"Ann", 2025}, {"Cal", 2025}, {"Zed", 2024}, {"Ann", 2023}, {"Eve", 2025}, {"Cal", 2023}}) {
    Select("INSERT INTO Role (Name, Year) VALUES ('" + name + "', " + std::to_string(year) + ")");
  }
  auto text = [](const std::string& v) { return TParams().Text(v); };
  auto number = [](int32_t v) { return TParams().Integer(v); };
  std::vector<TIndexCase> cases;
  cases.push_back({"SELECT C.ID, R.ID, R.Year FROM Clubber C, Role R WHERE C.Name = R.Name AND C.Name = ?",
                   {text("Cal"), text("Zed"), text("Ann")}});
  cases.push_back({"SELECT C.Name, C.Club, R.Year FROM Clubber C LEFT OUTER JOIN Role R ON C.Name = R.Name AND "
                   "R.Year > 2023 WHERE C.Points >= ? AND C.Club <> 'Trek'",
                   {number(15), number(0)}});
  cases.push_back({"SELECT C.Name, R.Year FROM Clubber C INNER JOIN Role R ON R.Name = C.Name WHERE C.Club = ?",
                   {text("Sparks"), text("Trek")}});
  cases.push_back({"SELECT C.Name, R.Year FROM Clubber C, Role R WHERE C.Name = R.Name AND C.Points < ? TOP 2",
                   {number(35), number(25)}});
  cases.push_back({"SELECT C.Club, COUNT(R.ID), MAX(R.Year) FROM Clubber C LEFT OUTER JOIN Role R ON C.Name = R.Name "
                   "GROUP BY C.Club",
                   {TParams()},
                   false});
  auto nameYear = [](const std::string& name, int32_t year) { return TParams().Text(name).Integer(year); };
  cases.push_back({"SELECT C.ID, R.ID, R.Year FROM Clubber C, Role R WHERE C.Name = R.Name AND C.Name = ? AND "
                   "R.Year >= ?",
                   {nameYear("Cal", 2024), nameYear("Ann", 2023), nameYear("Cal", 2026)}});
  cases.push_back({"SELECT C.Name, R.Year FROM Clubber C INNER JOIN Role R ON R.Name = C.Name WHERE C.Club = ? AND "
                   "R.Year <> ?",
                   {nameYear("Sparks", 2025), nameYear("Trek", 2024)}});
  cases.push_back({"SELECT C.Name, R.ID FROM Clubber C LEFT OUTER JOIN Role R ON C.Name = R.Name WHERE C.Points > ? "
                   "AND R.Name <> ?",
                   {number(5).Text("Cal"), number(15).Text("Zed")}});
  const std::vector<TKSDBStatementManager*> prepared = ExpectTheRowsOfTheFiltersTwice(
      cases, {"DELETE FROM Clubber WHERE Name = 'Ann'",
              "INSERT INTO Clubber (Name, Club, Points) VALUES ('Cal', 'Trek', 50)",
              "UPDATE Clubber SET Points = 26 WHERE Name = 'Cal'"});
  EXPECT_EQ(Execute(*prepared[0], &cases[0].Runs[0]), (TRows{"3|1|2024", "3|3|2025", "3|7|2023", "6|1|2024",
                                                             "6|3|2025", "6|7|2023"}));
  const auto driver = [&](size_t i) { return prepared[i]->QueryManager()->SourceTables().front().get(); };
  EXPECT_EQ(Execute(*prepared[5], &cases[5].Runs[0]), (TRows{"3|1|2024", "3|3|2025", "6|1|2024", "6|3|2025"}));
  EXPECT_TRUE(driver(5)->FUseCandidates);
  EXPECT_EQ(Execute(*prepared[7], &cases[7].Runs[1]), (TRows{"Cal|1", "Cal|3", "Cal|7", "Cal|1", "Cal|3", "Cal|7", "Eve|6"}));
  EXPECT_TRUE(driver(7)->FUseCandidates);
  TKSDBStatementManager& indexed =
      Prepare("SELECT C.ID, R.ID FROM Clubber C, Role R WHERE C.Name = R.Name AND C.Points > ? AND R.Name > ?");
  for (TParams run : {number(5).Text("Ann"), number(25).Text("B")}) {
    TKSDBCursor* result = nullptr;
    std::string plan;
    indexed.ExecuteStatement(result, run.Count(), run.Pointers(), &run.Block(), true, &plan);
    const TRows filtered = RowsOf(*result);
    EXPECT_EQ(Execute(indexed, &run), filtered);
    EXPECT_FALSE(indexed.QueryManager()->MasterSourceTable()->FUseCandidates);
  }
}

// MIN and MAX of the key field after equal leading key fields read the
// candidates from the aggregate's end and stop at the first that passes and
// holds a value: the rows stay those of the filters with NULL values at
// either end, failing conditions at the top, rows deleted and changed, a
// person without a value or without rows, and the cases that read every
// candidate (a descending key field, a second column).
TEST_F(SelectExecute, MinAndMaxOfTheNextKeyFieldGiveTheRowsOfTheFilters) {
  RunScript(
      "CREATE TABLE Visit (ID AUTOINC, Person INTEGER, Day INTEGER, Club VARCHAR(10), Mark SMALLINT, Seq INTEGER,"
      " PRIMARY KEY (ID));"
      "CREATE INDEX ByPersonDay ON Visit (Person, Day);"
      "CREATE INDEX ByClubSeq ON Visit (Club, Seq DESC);");
  const char* rows[] = {"1, 20260108, 'Sparks', 1, 5", "1, 20260115, 'Trek', 1, 7", "1, 20260122, 'Sparks', 0, 2",
                        "1, NULL, 'Sparks', 1, NULL",  "1, 20260101, 'Trek', 0, 9", "2, NULL, 'Sparks', 1, 4",
                        "1, 20260129, 'Trek', 1, 1",   "3, 20260205, 'Sparks', 1, 3"};
  for (const char* row : rows) Select(std::string("INSERT INTO Visit (Person, Day, Club, Mark, Seq) VALUES (") + row + ")");
  auto person = [](int32_t v) { return TParams().Integer(v); };
  auto mark = [](int32_t p, int32_t m) { return TParams().Integer(p).Integer(m); };
  std::vector<TIndexCase> cases;
  cases.push_back({"SELECT MAX(Day) FROM Visit WHERE Person = ? AND Mark = 1", {person(1), person(2), person(9)}});
  cases.push_back({"SELECT MIN(Day) AS First FROM Visit WHERE Person = ? AND Mark <> ?", {mark(1, 0), mark(1, 1), mark(2, 0)}});
  cases.push_back({"SELECT MAX(Day) FROM Visit WHERE Person = ?", {person(1), person(3)}});
  cases.push_back({"SELECT MAX(Day), COUNT(*) FROM Visit WHERE Person = ? AND Mark = 1", {person(1)}});
  cases.push_back({"SELECT MAX(Seq), MIN(Seq) FROM Visit WHERE Club = ? AND Mark = 1", {TParams().Text("Sparks", 11)}});
  cases.push_back({"SELECT MIN(Seq) FROM Visit WHERE Club = ? AND Mark = 1", {TParams().Text("Trek", 11)}});
  std::vector<TKSDBStatementManager*> prepared;
  for (const TIndexCase& c : cases) prepared.push_back(&Prepare(c.Sql));
  EXPECT_EQ(Execute(*prepared[0], &cases[0].Runs[0]), (TRows{"20260129"}));
  EXPECT_EQ(Execute(*prepared[0], &cases[0].Runs[1]), (TRows{"null"}));
  EXPECT_EQ(Execute(*prepared[1], &cases[1].Runs[0]), (TRows{"20260108"}));
  EXPECT_EQ(Execute(*prepared[1], &cases[1].Runs[1]), (TRows{"20260101"}));
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      Select("DELETE FROM Visit WHERE ID = 7");
      Select("UPDATE Visit SET Mark = 1 WHERE ID = 3");
      Select("UPDATE Visit SET Day = 20251225 WHERE ID = 4");
    }
    ExpectTheRowsOfTheFilters(cases, prepared, round);
  }
  EXPECT_EQ(Execute(*prepared[0], &cases[0].Runs[0]), (TRows{"20260122"}));
  EXPECT_EQ(Execute(*prepared[1], &cases[1].Runs[0]), (TRows{"20251225"}));
}

// A comparison of a column with a constant that the candidate loop answers
// from the stored value gives what the evaluator gives for the same
// comparison inside an OR it cannot take apart: for every operator, the
// pairs of types the evaluator orders, NULLs and empty texts, LIKE prefixes.
TEST_F(SelectExecute, PerRowComparisonsAnswerAsTheEvaluator) {
  RunScript(
      "CREATE TABLE Kinds (ID AUTOINC, S SMALLINT, W WORD, I INTEGER, L LARGEINT, D DATE, T TIME, TS TIMESTAMP,"
      " B BOOLEAN, F FLOAT, V VARCHAR(8), Spare INTEGER, PRIMARY KEY (ID))");
  const char* rows[] = {
      "-3, 0, -70000, -5, '2026-01-01', '08:00:00', '2026-01-01 08:00:00', True, -1.5, 'abc'",
      "2, 7, 5, 5000000000, '2026-03-01', '12:30:00', '2026-03-01 12:30:00', False, 2, 'Abd'",
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL",
      "7, 65535, 0, 0, '2025-12-31', '23:59:59', '2025-12-31 23:59:59', True, 0.25, ''",
      "0, 1, 2, 1, '2026-03-01', '00:00:00', '2026-03-01 00:00:00', False, 2.5, 'b'"};
  for (const char* row : rows) {
    Select(std::string("INSERT INTO Kinds (S, W, I, L, D, T, TS, B, F, V) VALUES (") + row + ")");
  }
  std::vector<std::string> terms = {
      "W >= 7", "I > -1", "L <= 1", "L <> 5000000000", "S > 1.5", "F = 2", "F < 1", "I >= 2.0", "D < '2026-02-01'",
      "D = '2026-03-01'", "T >= '12:00:00'", "TS > '2026-01-01 08:00:00'", "B = True", "B <> False", "B = 1",
      "I = True", "V >= 'Abd'", "V > ''", "V LIKE 'ab%'", "V NOT LIKE 'A%'", "V = ''", "V = null", "S + 1 > 2"};
  for (const char* op : {"=", "<>", "<", ">", "<=", ">="}) {
    terms.push_back(std::string("S ") + op + " 2");
    terms.push_back(std::string("V ") + op + " 'abc'");
  }
  for (const std::string& term : terms) {
    SCOPED_TRACE(term);
    const TRows fast = Select("SELECT ID FROM Kinds WHERE " + term);
    EXPECT_EQ(fast, Select("SELECT ID FROM Kinds WHERE (" + term + ") OR Spare = -1"));
    EXPECT_EQ(fast, Select("SELECT ID FROM Kinds WHERE ID > 0 AND " + term + " AND ID < 99"));
  }
  EXPECT_EQ(Select("SELECT ID FROM Kinds WHERE V < 'b'"), (TRows{"1", "2", "3", "4"}));
  EXPECT_EQ(Select("SELECT ID FROM Kinds WHERE I <> 5"), (TRows{"1", "3", "4", "5"}));
  TKSDBStatementManager& s = Prepare("SELECT ID FROM Kinds WHERE S >= ? AND V <> ?");
  TParams a, b;
  a.Integer(0).Text("b");
  b.Integer(-5).Text("abc");
  EXPECT_EQ(Execute(s, &a), (TRows{"2", "4"}));
  EXPECT_EQ(Execute(s, &b), (TRows{"2", "4", "5"}));
}

TEST_F(SelectExecute, ParameterValuesOutsideTheirBlockAreRefusedBeforeAnyIsTaken) {
  TKSDBStatementManager& s = Prepare("SELECT Name FROM Clubber WHERE Club = ? AND Name <> ?");
  TParams good;
  good.Text("Sparks", 11).Text("Ann");
  EXPECT_EQ(Execute(s, &good), (TRows{"Cal"}));

  TParams cut;
  cut.Text("Trek", 11).Text("Ann");
  cut.Buffer.resize(cut.Buffer.size() - 1);
  TParams unknownBlob;
  unknownBlob.Text("Trek", 11).Memo("x");
  unknownBlob.Blobs.clear();
  for (TParams* bad : {&cut, &unknownBlob}) {
    TSqlError e = ErrorOf([&] { Execute(s, bad); });
    EXPECT_EQ(e.Code, KSDB_SQLEXEC);
    EXPECT_NE(e.Message.find("Parameter 2"), std::string::npos) << e.Message;
  }
  // The refused values changed nothing: the last good ones still apply.
  TKSDBCursor* result = nullptr;
  s.ExecuteStatement(result);
  EXPECT_EQ(RowsOf(*result), (TRows{"Cal"}));
}

TEST_F(SelectExecute, ALongMemoParameterFitsItsNode) {
  TKSDBStatementManager& s = Prepare("SELECT Name FROM Clubber WHERE Notes = ?");
  const std::string text(3000, 'm');
  TParams memo;
  memo.Memo(text);
  EXPECT_EQ(Execute(s, &memo), TRows{});
  const TKSDBExprToken& node = *s.ConstantParameters()[0];
  ASSERT_EQ(node.FDataSize, 3001);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(node.Value())), text);
}

TEST_F(SelectExecute, IdentityIsTheSessionsLastAutoIncAndLastAutoIncTheNamedTables) {
  RunScript("CREATE TABLE Visit (VisitID AUTOINC, Note VARCHAR(10))");
  Append("Visit", {{{"Note", std::string("a")}}, {{"Note", std::string("b")}}});
  EXPECT_EQ(Select("SELECT @@IDENTITY"), (TRows{"2"}));
  EXPECT_EQ(Select("SELECT Name, LASTAUTOINC('Clubber'), IDENT_CURRENT('Visit') FROM Clubber WHERE ID = 1"),
            (TRows{"Ann|5|2"}));
}

TEST_F(SelectExecute, IntoTablesOutliveTheirStatement) {
  std::filesystem::create_directory(dir.path() + "/out");
  const std::string folder = dir.path() + "/out/Best";
  for (const std::string& into : {std::string("\"\\Memory\\Best\""), "\"" + folder + "\""}) {
    SCOPED_TRACE(into);
    TKSDBStatementManager& s = Prepare("SELECT Name, Points INTO " + into + " FROM Clubber WHERE Points > 25");
    Execute(s);
    EXPECT_EQ(s.RowsAffected(), 2);
    statements.pop_back();
    s.Destroy();
    Run("EMPTY TABLE " + into);  // found again by its name
  }
  EXPECT_TRUE(std::filesystem::exists(folder + ".dat"));
}

TEST_F(SelectExecute, TableReferencesNameTheirDatabase) {
  std::filesystem::create_directory(dir.path() + "/data");
  const std::string orders = dir.path() + "/data/orders";
  for (const std::string& sql : {std::string("SELECT Points INTO \"\\Memory\\Temp\" FROM Clubber WHERE Points > 25"),
                                 "SELECT Name INTO \"" + orders + "\" FROM Clubber WHERE ID = 2"}) {
    Run(sql);
    statements.back()->Destroy();  // the INTO table is free again
    statements.pop_back();
  }
  EXPECT_EQ(Select("SELECT Temp.Points FROM Memory\\Temp"), (TRows{"30", "40"}));
  EXPECT_EQ(Select("SELECT orders.Name FROM \"" + orders + ".dat\""), (TRows{"Ben"}));
}

TEST_F(SelectExecute, IntoOneOfItsOwnSourcesFailsAndLeavesItIntact) {
  TSqlError e = Fails("SELECT Name INTO Clubber FROM Clubber WHERE Points > 15");
  EXPECT_EQ(e.Code, KSDB_OSEACCES);
  EXPECT_EQ(Rows("Clubber").size(), 5u);
}

TEST_F(SelectExecute, ARunThatFailsPartWayLeavesItsResultEmpty) {
  // The third row's value does not fit the integer CEILING gives.
  for (const char* into : {"", " INTO Big"}) {
    SCOPED_TRACE(into);
    TKSDBStatementManager& s = Prepare(std::string("SELECT ID, CEILING(ID * 1000000000.0)") + into + " FROM Clubber");
    EXPECT_ANY_THROW(Execute(s));
    ASSERT_NE(s.ResultCursor(), nullptr);
    EXPECT_EQ(s.ResultCursor()->RecordCount(), 0);
    statements.pop_back();
    s.Destroy();
  }
  EXPECT_TRUE(Rows("Big").empty());
}

TEST_F(SelectExecute, TheTemporaryResultTableIsGoneWithItsStatement) {
  TKSDBStatementManager& s = Prepare("SELECT Name, Club FROM Clubber ORDER BY Club");
  Execute(s);
  TKSDBCursor& result = *s.ResultCursor();
  EXPECT_TRUE(result.Temporary());
  const std::string path = result.DatabaseManager()->Directory() + result.TableName();
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(result.DatabaseManager()->Directory())) {
    found = found || e.path().string().rfind(path, 0) == 0;
  }
  EXPECT_TRUE(found);
  statements.pop_back();
  s.Destroy();
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    EXPECT_NE(e.path().string().rfind(path, 0), 0u) << e.path();
  }
}

TEST_F(SelectExecute, SaveResultToTableCopiesTheResult) {
  for (bool live : {false, true}) {
    TKSDBStatementManager& s = Prepare("SELECT Name, Points FROM Clubber WHERE Points > 25", live);
    Execute(s);
    EXPECT_EQ(s.IsLiveResult(), live);
    const std::string name = live ? "SavedLive" : "Saved";
    s.SaveResultToTable(Db().Directory(), name);
    EXPECT_EQ(Rows(name).size(), 2u);
  }
}

}  // namespace
}  // namespace kstest::sql

namespace kstest::sql {
namespace {

using namespace ksdb;

// Each item of an IN list may be a parameter: each is bound as a value,
// so a value that reads like SQL matches only itself.
TEST_F(SelectTest, AnInListOfParametersTakesEachAsAValue) {
  TKSDBStatementManager& s = Prepare("SELECT Name FROM Clubber WHERE Club IN (?, ?) ORDER BY Name");
  struct TInCase {
    const char* First;
    const char* Second;
    std::vector<std::string> Expected;
  };
  const std::vector<TInCase> cases = {
      {"Sparks", "Trek", {"Ann", "Ben", "Cal"}},
      {"Trek", "Trek", {"Ben"}},
      {"Sparks') OR ('1' = '1", "Nobody", {}},
  };
  for (const TInCase& c : cases) {
    SCOPED_TRACE(c.First);
    TParams values;
    values.Text(c.First, 40);
    values.Text(c.Second, 40);
    EXPECT_EQ(Execute(s, &values), c.Expected);
  }
}

}  // namespace
}  // namespace kstest::sql
