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

// Without a plan to write, a WHERE with one indexed condition takes its
// candidates from the index and leaves the cursor without a filter, and one
// without any reads every record; the rows are those the filters and the
// cursor's walk give, in their order, also after the table changed between
// two executions.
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
  std::vector<TKSDBStatementManager*> prepared;
  for (const TIndexCase& c : cases) prepared.push_back(&Prepare(c.Sql));
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      Select("DELETE FROM Clubber WHERE Name = 'Ann'");
      Select("INSERT INTO Clubber (Name, Club, Points) VALUES ('Fay', 'Sparks', 50)");
      Select("UPDATE Clubber SET Points = 26 WHERE Name = 'Cal'");
    }
    ExpectTheRowsOfTheFilters(cases, prepared, round);
  }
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
