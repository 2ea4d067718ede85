// The renumbering of runaway auto-increment IDs through the misc procedures
// window: the rule, the columns that follow a renumbered row, the logs, a
// failure part-way and maintenance mode.
#include <algorithm>
#include <set>

#include "app/foundation/dm0.h"
#include "app/maintenance/id_renumbering.h"
#include "engine/access/database.h"
#include "engine/access/table.h"
#include "platform/runtime/stringlist.h"
#include "tests/app/maintenance/misc_procedures_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// A row of each renumbered table that the tests insert.
struct TPlanted {
  const char* Table;
  ks::TButton* TFormDBMiscUtils::*Button;
  const char* Insert;
};

const std::vector<TPlanted>& PlantedRows() {
  static const std::vector<TPlanted> rows = {
      {"Person", &ks::TFormDBMiscUtils::cxButtonFixPersonIDAutoIncValues,
       "insert into Person (First_Name, Last_Name, Member_Type, Filing_Name) values ('Run', 'Away', 'Clubber', "
       "'Away, Run')"},
      {"Household", &ks::TFormDBMiscUtils::cxButtonFixHouseholdIDAutoIncValues, "insert into Household (Filing_Name) values ('Away')"},
      {"Payment", &ks::TFormDBMiscUtils::cxButtonFixPaymentIDAutoIncValues,
       "insert into Payment (Club_Year, Amount, Unapplied_Amt) values ('2026-2027', 0, 0)"},
      {"Award", &ks::TFormDBMiscUtils::cxButtonFixAwardIDAutoIncValues,
       "insert into Award (Person_ID, Award_Name) values (1, 'Runaway')"},
      {"Club_Session", &ks::TFormDBMiscUtils::cxButtonFixSessionIDAutoIncValues,
       "insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values ('2026-2027', 'Sparks', "
       "'2027-05-05', False)"},
      {"Item", &ks::TFormDBMiscUtils::cxButtonFixItemIDAutoIncValues, "insert into Item (Description) values ('Runaway')"},
      {"Communication", &ks::TFormDBMiscUtils::cxButtonFixCommunicationIDAutoIncValues,
       "insert into Communication (Person_ID, Type) values (1, 'Email')"},
      {"Visitor", &ks::TFormDBMiscUtils::cxButtonFixVisitorIDAutoIncValues,
       "insert into Visitor (Person_ID, Visitor_Name) values (1, 'Runaway')"},
  };
  return rows;
}

class IdRenumberingTest : public MiscProceduresTest {
 protected:
  static std::string N(int64_t v) { return std::to_string(v); }
  bool InMaintenanceMode() { return Value("select InMaintenanceMode from Administration") == "True"; }

  // Leaves the table with IDs 1 to 500 only (the rows above 500 go, the
  // gaps below are filled), then plants aCount rows from aFrom on.
  void PlantRunaways(const TPlanted& aRow, int aCount, int32_t aFrom = 5000001) {
    const TIdRenumbering& r = IdRenumberingOf(aRow.Table);
    const std::string id = r.IDColumn;
    Exec(std::string("delete from ") + aRow.Table + " where " + id + " > 500");
    Exec(std::string("ALTER TABLE ") + aRow.Table + " REDEFINE " + id + " LAST AUTOINC 499");
    if (Count(std::string(aRow.Table) + " where " + id + " = 500") == 0) Exec(aRow.Insert);
    ASSERT_EQ(Value(std::string("select Max(") + id + ") from " + aRow.Table), "500");
    Exec(std::string("ALTER TABLE ") + aRow.Table + " REDEFINE " + id + " LAST AUTOINC " + N(aFrom - 1));
    for (int i = 0; i < aCount; ++i) Exec(aRow.Insert);
  }
  // The IDs above 500, ascending.
  std::vector<std::string> HighIDs(const TPlanted& aRow) {
    const std::string id = IdRenumberingOf(aRow.Table).IDColumn;
    std::vector<std::string> ids;
    const std::string rows = Rows(std::string("select ") + id + " from " + aRow.Table + " where " + id + " > 500 order by " + id);
    size_t start = 0;
    while (start < rows.size()) {
      size_t end = rows.find('|', start);
      if (end == std::string::npos) end = rows.size();
      ids.push_back(rows.substr(start, end - start));
      start = end + 1;
    }
    return ids;
  }
  // Clicks the button of aRow and answers its question Yes.
  void RunRenumbering(const TPlanted& aRow, std::vector<std::string>* aLog = nullptr,
                      const std::vector<Box>& aThen = {}, const std::function<void(Misc&)>& aSet = nullptr) {
    RunMisc(
        [&](Misc& d, TUiDriver& drv) {
          Answer(drv, d.*aRow.Button, IdRenumberingOf(aRow.Table).Question, aThen);
          if (aLog != nullptr) *aLog = d.LogLines();
        },
        aSet);
  }
  void ExpectNothingToCorrect(const TPlanted& aRow) {
    RunMisc([&](Misc& d, TUiDriver& drv) {
      ui().Expect(Box::Information(std::string("No ") + IdRenumberingOf(aRow.Table).IDColumn +
                                   " values need to be corrected. It is not necessary to run this procedure."));
      ShowTabOf(drv, d.*aRow.Button);
      EXPECT_TRUE(drv.Click(d.*aRow.Button));
    });
  }
};

TEST_F(IdRenumberingTest, RunawayRowsFollowTheLastNormalValueInAscendingOrderAndTheCounterIsReset) {
  for (const TPlanted& row : PlantedRows()) {
    SCOPED_TRACE(row.Table);
    PlantRunaways(row, 20);
    EXPECT_EQ(TLookupRenames::GetTheLastNormalAutoIncValue(row.Table), 500);
    RunRenumbering(row);
    std::vector<std::string> expected;
    for (int i = 600; i < 620; ++i) expected.push_back(N(i));
    EXPECT_EQ(HighIDs(row), expected);
    Exec(row.Insert);
    EXPECT_EQ(HighIDs(row).back(), "621");
    // The renumbered rows now count as normal.
    ExpectNothingToCorrect(row);
  }
}

TEST_F(IdRenumberingTest, NothingToCorrectOrEveryRowAboveTheFirstGap) {
  const TPlanted& items = PlantedRows()[5];
  const TPlanted& awards = PlantedRows()[3];
  // No runaway rows, and an empty table: the message, and nothing changes.
  const std::map<std::string, std::string> before = TableFiles();
  ExpectNothingToCorrect(awards);
  EXPECT_EQ(TableFiles(), before);
  Exec("delete from Item");
  ExpectNothingToCorrect(items);
  // A smallest ID above 100,000: every row is renumbered from 100.
  Exec("ALTER TABLE Item REDEFINE Item_ID LAST AUTOINC 250000");
  for (int i = 0; i < 3; ++i) Exec(items.Insert);
  EXPECT_EQ(TLookupRenames::GetTheLastNormalAutoIncValue("Item"), 0);
  RunRenumbering(items);
  EXPECT_EQ(Rows("select Item_ID from Item order by Item_ID"), "100|101|102");
}

// Every column of the database that holds an ID of the renumbered table is
// one the renumbering updates, so that none is left naming an old ID.
TEST_F(IdRenumberingTest, TheRenumberedColumnsAreEveryColumnOfTheSchemaThatHoldsTheID) {
  const std::map<std::string, std::set<std::string>> holders = {
      {"Person", {"Person_ID", "Leader_ID", "Brought_By_ID", "Contact_By_ID"}},
      {"Household", {"Household_ID"}},
      {"Payment", {"Payment_ID"}},
      {"Club_Session", {"Session_ID"}}};
  TStringList tables;
  DM0()->KSDBDatabase1->Session()->GetTableNames(RavirDatabaseName, tables);
  ASSERT_GT(tables.Count(), 50);
  std::map<std::string, std::set<std::string>> found;
  for (int i = 0; i < tables.Count(); ++i) {
    const std::string table = tables[i];
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName(table);
    t.Open();
    for (int f = 0; f < t.FieldCount(); ++f) {
      const std::string column = t.Fields().Fields(f)->FieldName();
      for (const auto& [renumbered, names] : holders)
        if (names.count(column) != 0) found[renumbered].insert(table + "." + column);
    }
    t.Close();
  }
  for (const auto& [renumbered, columns] : found) {
    SCOPED_TRACE(renumbered);
    std::set<std::string> updated;
    for (const TRenumberedColumn& c : IdRenumberingOf(renumbered).Columns)
      updated.insert(std::string(c.Table) + "." + c.Column);
    EXPECT_EQ(updated, columns);
  }
}

TEST_F(IdRenumberingTest, EveryReferenceOfARunawayMemberCarriesHisNewID) {
  const TPlanted& persons = PlantedRows()[0];
  PlantRunaways(persons, 20);
  const std::string old = "5000010";
  const std::string made = Value("select First_Name from Person where Person_ID = " + old);
  ASSERT_EQ(made, "Run");
  // He leads two clubbers.
  const std::string clubbers =
      Rows("select Person_ID from Person where Member_Type = 'Clubber' and Person_ID <= 500 order by Person_ID");
  const size_t second = clubbers.find('|');
  ASSERT_NE(second, std::string::npos);
  Exec("update Person set Leader_ID = " + old + " where Person_ID = " + clubbers.substr(0, second));
  Exec("update Person set Leader_ID = " + old + " where Person_ID = " +
       clubbers.substr(second + 1, clubbers.find('|', second + 1) - second - 1));
  const std::vector<std::string> rows = {
      "insert into Communication (Person_ID, Type) values (" + old + ", 'Email')",
      "insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (" + old + ", 9901, 'Runaway', 'Active')",
      "insert into Section (Person_ID, Book_ID, Section_Name) values (" + old + ", 9901, 'Runaway')",
      "insert into Person_Session (Person_ID, Session_ID, Session_Date, Club_Year, Club_Name, Person_Status) values (" +
          old + ", 1, '2026-11-11', '2026-2027', 'Sparks', 'Active')",
      "insert into Award (Person_ID, Award_Name) values (" + old + ", 'Runaway')",
      "insert into Fee (Person_ID, Fee_Description) values (" + old + ", 'Dues')",
      "insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Amount) values (9901, 9901, " + old + ", 0)",
      "insert into Payment (Person_ID, Amount, Unapplied_Amt) values (" + old + ", 0, 0)",
      "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name) values (" + old +
          ", '2026-2027', 'Sparks', 'Clubber')",
      "insert into Event (Person_ID, Event_Name) values (" + old + ", 'Runaway')",
      "insert into Donation (Person_ID, Amount) values (" + old + ", 0)",
      "insert into Photo (Person_ID) values (" + old + ")",
      "insert into Contact (Person_ID, Contact_By_ID) values (" + old + ", 1)",
      "insert into Contact (Person_ID, Contact_By_ID) values (1, " + old + ")",
      "insert into Visitor (Person_ID, Visitor_Name) values (" + old + ", 'Runaway')",
      "insert into Visitor (Person_ID, Brought_By_ID, Visitor_Name) values (1, " + old + ", 'Brought')",
      "insert into Leader_Training (Person_ID) values (" + old + ")",
      "insert into Leader_Service (Person_ID) values (" + old + ")",
      "insert into Deletion_Log (TableName, Person_ID) values ('Person', " + old + ")",
      "insert into Imported (Person_ID) values (" + old + ")"};
  for (const std::string& sql : rows) Exec(sql);
  RunRenumbering(persons);
  const std::string renumbered = "609";
  EXPECT_EQ(Value("select First_Name from Person where Person_ID = " + renumbered), "Run");
  for (const TRenumberedColumn& c : IdRenumberingOf("Person").Columns) {
    SCOPED_TRACE(std::string(c.Table) + "." + c.Column);
    EXPECT_EQ(Count(std::string(c.Table) + " where " + c.Column + " = " + old), 0);
    const int expected = std::string(c.Column) == "Leader_ID" ? 2 : 1;
    EXPECT_EQ(Count(std::string(c.Table) + " where " + c.Column + " = " + renumbered), expected);
  }
}

TEST_F(IdRenumberingTest, TheReferencesOfARunawayHouseholdPaymentAndClubDateFollow) {
  struct TCase {
    size_t Row;
    std::vector<std::string> References;  // inserts naming the old ID as :old
  };
  const std::vector<TCase> cases = {
      {1,
       {"insert into Fee (Household_ID, Person_ID, Fee_Description) values (:old, 1, 'Dues')",
        "insert into Payment (Household_ID, Amount, Unapplied_Amt) values (:old, 0, 0)",
        "insert into Communication (Household_ID, Type) values (:old, 'Email')",
        "insert into Person (First_Name, Last_Name, Member_Type, Household_ID) values ('In', 'House', 'Clubber', "
        ":old)",
        "insert into Deletion_Log (TableName, Household_ID) values ('Household', :old)",
        "insert into Imported (Household_ID) values (:old)"}},
      {2,
       {"insert into Fee_Payment (Fee_ID, Payment_ID, Amount) values (9902, :old, 0)",
        "insert into Person_Session (Person_ID, Session_ID, Session_Date, Club_Year, Club_Name, Payment_ID, "
        "Person_Status) values (1, 1, '2027-08-04', '2026-2027', 'Sparks', :old, 'Active')"}},
      {4,
       {"insert into Person_Session (Person_ID, Session_ID, Session_Date, Club_Year, Club_Name, Person_Status) "
        "values (1, :old, '2027-08-05', '2026-2027', 'Sparks', 'Active')",
        "insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Session_ID) values (9903, 9903, 0, :old)",
        "insert into Payment (Session_ID, Amount, Unapplied_Amt) values (:old, 0, 0)",
        "insert into Visitor (Person_ID, Visitor_Name, Session_ID) values (1, 'Runaway', :old)"}},
  };
  for (const TCase& c : cases) {
    const TPlanted& row = PlantedRows()[c.Row];
    SCOPED_TRACE(row.Table);
    PlantRunaways(row, 3);
    const std::string old = "5000002";
    for (std::string sql : c.References) {
      sql.replace(sql.find(":old"), 4, old);
      Exec(sql);
    }
    RunRenumbering(row);
    for (const TRenumberedColumn& col : IdRenumberingOf(row.Table).Columns) {
      SCOPED_TRACE(std::string(col.Table) + "." + col.Column);
      EXPECT_EQ(Count(std::string(col.Table) + " where " + col.Column + " = " + old), 0);
      EXPECT_GE(Count(std::string(col.Table) + " where " + col.Column + " = 601"), 1);
    }
  }
}

TEST_F(IdRenumberingTest, TheLogsOfTheEightProcedures) {
  for (const TPlanted& row : PlantedRows()) {
    SCOPED_TRACE(row.Table);
    const TIdRenumbering& r = IdRenumberingOf(row.Table);
    PlantRunaways(row, 2);
    std::vector<std::string> log;
    RunRenumbering(row, &log);
    std::vector<std::string> expected;
    const std::string table = row.Table;
    if (r.LogStyle == TRenumberLogStyle::None) {
      expected = {std::string("Please wait while the ") + r.IDColumn + " AutoInc values are reset... "};
    } else {
      const char* const what = table == "Person" ? "Members" : table == "Household" ? "Households" : "Club_Session records";
      expected = {std::string("Following is a list of affected ") + what + ": ", " ",
                  "...The last normal autoinc value is 500"};
      for (int i = 0; i < 2; ++i) {
        const std::string ids = "Old ID: " + N(5000001 + i) + "  New ID: " + N(600 + i);
        if (table == "Person")
          expected.push_back(ids + "  Member: Away, Run");
        else if (table == "Household")
          expected.push_back(ids + "  Household: Away");
        else
          expected.push_back(ids + "   Club_Name: Sparks   Session_Date: " + DateToStr(EncodeDate(2027, 5, 5)));
      }
    }
    for (const std::string& line : {std::string(""), "Now resetting the " + table + " table's Last AutoInc value to: 602",
                                    std::string("Done"), std::string("You should now exit and restart the database.")})
      expected.push_back(line);
    EXPECT_EQ(log, expected);
  }
}

TEST_F(IdRenumberingTest, AFailurePartWayLeavesEveryRowAndReferenceWithItsOldID) {
  const TPlanted& persons = PlantedRows()[0];
  PlantRunaways(persons, 20);
  Exec("insert into Award (Person_ID, Award_Name) values (5000010, 'Runaway')");
  Exec("update Person set Leader_ID = 5000003 where Person_ID = 1");
  const size_t logged = ErrorLogDescriptions().size();
  bool enabled = false;
  bool modeAfter = true;
  RunMisc(
      [&](Misc& d, TUiDriver& drv) {
        Answer(drv, d.cxButtonFixPersonIDAutoIncValues, IdRenumberingOf("Person").Question,
               {Box::Error(std::string("An error occurred during this Procedure \rError: ") + Misc::kFailure)});
        enabled = d.cxButtonFixPersonIDAutoIncValues->Enabled() && d.cxButtonDeleteAllHandbooks->Enabled();
        modeAfter = Main().FInMaintenanceMode;
      },
      [](Misc& d) { d.FailRenumberRow = 10; });
  ExpectFailureLogged("cxButtonFixPersonIDAutoIncValues", logged);
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(modeAfter);
  EXPECT_FALSE(InMaintenanceMode());
  std::vector<std::string> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(N(5000000 + i));
  EXPECT_EQ(HighIDs(persons), expected);
  EXPECT_EQ(Value("select Person_ID from Award where Award_Name = 'Runaway'"), "5000010");
  EXPECT_EQ(Value("select Leader_ID from Person where Person_ID = 1"), "5000003");
  // The counter was not reset: the next member follows the runaway ones.
  Exec(persons.Insert);
  EXPECT_EQ(HighIDs(persons).back(), "5000021");
}

TEST_F(IdRenumberingTest, MaintenanceModeIsOnlyEndedWhenTheRunSwitchedItOn) {
  const TPlanted& visitors = PlantedRows()[7];
  for (const bool before : {false, true}) {
    SCOPED_TRACE(before);
    if (before) Main().InvokeMaintenanceModeWithoutMessageDlg();
    PlantRunaways(visitors, 3);
    std::vector<bool> during;
    RunMisc([&](Misc& d, TUiDriver& drv) {
      Answer(drv, d.cxButtonFixVisitorIDAutoIncValues, IdRenumberingOf("Visitor").Question);
      during = d.ModeDuringRenumbering;
    });
    ASSERT_FALSE(during.empty());
    EXPECT_TRUE(std::all_of(during.begin(), during.end(), [](bool b) { return b; }));
    EXPECT_EQ(Main().FInMaintenanceMode, before);
    EXPECT_EQ(InMaintenanceMode(), before);
    // "No" leaves the mode as it was.
    PlantRunaways(visitors, 1, 6000001);
    RunMisc([&](Misc& d, TUiDriver& drv) {
      ui().Expect(Box::Question(IdRenumberingOf("Visitor").Question)).Answer(mrNo);
      ShowTabOf(drv, d.cxButtonFixVisitorIDAutoIncValues);
      EXPECT_TRUE(drv.Click(d.cxButtonFixVisitorIDAutoIncValues));
    });
    EXPECT_EQ(Main().FInMaintenanceMode, before);
    EXPECT_EQ(HighIDs(visitors).back(), "6000001");
  }
}

}  // namespace
}  // namespace kstest::foundation
