// The new club year set-up run over the starting folder: a new year
// 2027-2028 whose clubs are the six clubs of 2026-2027 from 8 September
// 2027 to 24 May 2028 (the Sunday clubs 5 September 2027 to 21 May 2028),
// with 2026-2027's assignment chart, run inside one whole-database
// transaction that the test ends.
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_run.h"
#include "engine/access/database.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;

class NewYearSetupTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', 2, 7)");
    Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day, "
         "Entrance_Book_ID) select '2027-2028', Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day, "
         "Entrance_Book_ID from Gen_Club_Assignment where Club_Year = '2026-2027'");
    MakeClubTable("2026-2027");
    In.Year = "2027-2028";
    In.Age3Deadline = Day(2027, 9, 1);
    In.Age5Deadline = Day(2027, 9, 1);
    In.DefaultOfferingFund = "General";
    In.DefaultOfferingFundID = 1;
  }
  void TearDown() override {
    Exec("drop table if exists \"\\Memory\\MemTableGenClubForNYS\"");
    BusinessTest::TearDown();
  }
  // The memory table of the new year's clubs: the active clubs of aYear,
  // from the Wednesday 8 September 2027 to 24 May 2028, the Sunday clubs
  // from 5 September 2027 to 21 May 2028.
  void MakeClubTable(const std::string& aYear) {
    Exec("drop table if exists \"\\Memory\\MemTableGenClubForNYS\"");
    Exec("select * into \"\\Memory\\MemTableGenClubForNYS\" from Gen_Club_Name where Club_Year = '" + aYear +
         "' and Club_Status = 'Active' order by Logical_Order");
    Exec("update \"\\Memory\\MemTableGenClubForNYS\" set Starting_Date = '2027-09-08', Ending_Date = '2028-05-24'");
    Exec("update \"\\Memory\\MemTableGenClubForNYS\" set Starting_Date = '2027-09-05', Ending_Date = '2028-05-21' "
         "where Meeting_Day = 'Sunday'");
  }
  // The whole run in one transaction the test commits.
  ks::TNewYearSetupRun::TResult Run() {
    ks::TDatabaseTransaction transaction;
    ks::TNewYearSetupRun run(Main(), In, [this](const std::string& aLine) { Log.push_back(aLine); });
    Configure(run);
    const ks::TNewYearSetupRun::TResult result = run.NewYearSetup();
    EXPECT_TRUE(Dm0().KSDBDatabase1->InTransaction());
    transaction.Commit();
    return result;
  }
  // The number of rows of a query.
  int RowCount(const std::string& aSql) {
    const std::string rows = Rows(aSql);
    return rows.empty() ? 0 : 1 + static_cast<int>(std::count(rows.begin(), rows.end(), '|'));
  }
  bool Logged(const std::string& aLine) const {
    for (const std::string& l : Log)
      if (l == aLine) return true;
    return false;
  }
  std::function<void(ks::TNewYearSetupRun&)> Configure = [](ks::TNewYearSetupRun&) {};
  ks::TNewYearSetupInputs In;
  std::vector<std::string> Log;
};

void AllYes(ks::TNewYearSetupInputs& aIn) {
  for (bool* b : {&aIn.ResetActiveToInactive, &aIn.ResetVisitorsToInactive, &aIn.ResetPointsToZero, &aIn.ClearUniforms,
                  &aIn.WaiveUnpaidFees, &aIn.ClearTeamColors, &aIn.ClearTeamNames, &aIn.ClearLeaderAssignments,
                  &aIn.ClearCodes, &aIn.ClearLITClubs, &aIn.ClearMedicalRelease, &aIn.ClearActivityPermission,
                  &aIn.ClearPhotoPermission, &aIn.ClearTravelPermission, &aIn.ClearOtherPermission})
    *b = true;
  aIn.ClearLeadershipRoles = false;
}

// What the run is to make for the new year: the sessions each member with
// a primary role of the year should have.
const char* kExpectedSessionRows =
    "Role r join Club_Session s on s.Club_Name = r.Club_Name and s.Club_Year = r.Club_Year join Person p on "
    "p.Person_ID = r.Person_ID where r.Club_Year = '2027-2028' and r.IsPrimary = True and s.IsClubDate = True and "
    "p.Status <> 'Graduated' and p.Status <> 'Prospect' and p.Status <> 'Archived'";

TEST_F(NewYearSetupTest, WholeRunMakesTheNewYear) {
  AllYes(In);
  Exec("insert into Fee (Fee_ID, Household_ID, Person_ID, Club_Year, Fee_Description, Amount, Balance_Due) values "
       "(9001, 9001, 0, '2026-2027', 'Book', 12.00, 12.00)");
  const int clubbers =
      RowCount("select distinct r.Person_ID from Role r join Person p on p.Person_ID = r.Person_ID where r.Club_Year = "
               "'2026-2027' and r.IsPrimary = True and r.Role_Name <> 'Leader-in-Training' and p.Member_Type = "
               "'Clubber' and p.Status <> 'Graduated' and p.Status <> 'Archived'");
  const int leaderRoles = Count(
      "Role r join Person p on p.Person_ID = r.Person_ID where r.Club_Year = '2026-2027' and p.Member_Type = 'Leader' "
      "and p.Status <> 'Archived'");
  ASSERT_GT(clubbers, 100);
  ASSERT_GT(leaderRoles, 0);
  ASSERT_EQ(Count("Club_Date_Exclude"), 7);
  ASSERT_EQ(Count("Gen_Club_Name where Club_Year = '2027-2028'"), 0);

  EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);

  EXPECT_TRUE(Main().RunningNewYearSetup);
  EXPECT_EQ(Main().NYS_Club_Year, "2027-2028");
  EXPECT_EQ(Rows("select n.Club_Name, n.Club_Status, n.Logical_Order, n.Session_Count, n.Dues_Amt, n.Dues_Amt_Annual "
                 "from Gen_Club_Name n where n.Club_Year = '2027-2028' and n.Club_Name = 'T&T'"),
            "T&T,Active,4,38,2,35");
  EXPECT_EQ(Count("Gen_Club_Name where Club_Year = '2027-2028'"), 6);
  EXPECT_EQ(Count("Gen_Club_Name n join Gen_Base_Club b on b.Base_Club = n.Base_Club where n.Club_Year = '2027-2028' "
                  "and n.Logical_Order <> b.Logical_Order"),
            0);
  // Weekly calendars of 38 dates on each club's weekday, quarters of 9.
  EXPECT_EQ(Rows("select Quarter, count(*) as n, min(Week_Number) as a, max(Week_Number) as b from Club_Session "
                 "where Club_Year = '2027-2028' and Club_Name = 'Sparks' group by Quarter order by Quarter"),
            "1st,9,1,9|2nd,9,10,18|3rd,9,19,27|4th,11,28,38");
  EXPECT_EQ(Count("Club_Session where Club_Year = '2027-2028'"), 6 * 38);
  EXPECT_EQ(Count("Club_Session where Club_Year = '2027-2028' and Club_Name = 'Trek' and Meeting_Day = 'Sunday' and "
                  "Offering_Fund = 'General'"),
            38);
  // One primary clubber role per clubber, and his rows of its club.
  EXPECT_EQ(Count("Role where Club_Year = '2027-2028' and Role_Name = 'Clubber' and IsPrimary = True"), clubbers);
  EXPECT_EQ(RowCount("select distinct Person_ID from Role where Club_Year = '2027-2028' and Role_Name = 'Clubber'"),
            clubbers);
  EXPECT_EQ(Count("Person_Session where Club_Year = '2027-2028'"), Count(kExpectedSessionRows));
  EXPECT_EQ(Count("Person_Session where Club_Year = '2027-2028' and (Attend <> 0 or Points <> 0 or Offering <> 0 or "
                  "Fund_ID <> 1)"),
            0);
  EXPECT_EQ(Count("Role where Club_Year = '2027-2028' and Role_Name = 'Clubber' and (Team_Color <> 'None' or "
                  "Team_Name <> '')"),
            0);
  // The leaders' roles kept, the team names copied.
  EXPECT_EQ(Count("Role r join Person p on p.Person_ID = r.Person_ID where r.Club_Year = '2027-2028' and "
                  "p.Member_Type = 'Leader'"),
            leaderRoles);
  EXPECT_EQ(Count("Gen_Club_Team_Name where Club_Year = '2027-2028'"),
            Count("Gen_Club_Team_Name where Club_Year = '2026-2027'"));
  // The resets.
  EXPECT_EQ(Count("Person where Registration_Current = 'Yes' or Registration_Date is not null"), 0);
  EXPECT_EQ(Count("Person where Status = 'Active' and Member_Type in ('Clubber', 'Leader')"), 0);
  EXPECT_EQ(Count("Household where Status = 'Active'"), 0);
  EXPECT_EQ(Count("Club_Date_Exclude"), 0);
  EXPECT_EQ(Rows("select Balance_Due from Fee where Fee_ID = 9001"), "0");
  EXPECT_EQ(Count("Fee where Balance_Due > 0"), 0);
  // The log.
  ASSERT_FALSE(Log.empty());
  EXPECT_EQ(Log.front().rfind("The 2027-2028 New Year Setup procedure started ", 0), 0u) << Log.front();
  EXPECT_NE(Log.front().find(" using version " + ks::Version()), std::string::npos);
  EXPECT_TRUE(Logged(">> Done. The New Year Setup process completed successfully."));
  EXPECT_EQ(Log.back().rfind("IMPORTANT: PRINT THIS LOG, ", 0), 0u);
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
}

TEST_F(NewYearSetupTest, ARunForAYearWithClubDatesIsRefusedAndWritesNothing) {
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, IsClubDate) values ('2027-2028', "
       "'Sparks', '2027-09-08', 1, True)");
  const std::string people = Rows("select Person_ID, Registration_Current, Grade from Person order by Person_ID");
  ui().Expect(Box::Warning("Club Session (calendar) records already exist for 2027-2028, therefore the New Year "
                           "Setup cannot be run again for this year. If you need to add or modify session dates use "
                           "the \"Add or Delete Dates\" button in the the toolbar under Admin > Club Setup > Club "
                           "Calendars."));
  EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Refused);
  EXPECT_TRUE(Log.empty());
  EXPECT_EQ(Count("Gen_Club_Name where Club_Year = '2027-2028'"), 0);
  EXPECT_EQ(Count("Role where Club_Year = '2027-2028'"), 0);
  EXPECT_EQ(Rows("select Person_ID, Registration_Current, Grade from Person order by Person_ID"), people);
}

// A failure at the 20th member's session rows: an exception that reaches
// the caller, who rolls back as the wizard does, or a guard of a routine
// that joined the run's transaction and rolled back, so that the caller's
// commit keeps nothing.
TEST_F(NewYearSetupTest, AFailureInTheSessionRowsRollsTheWholeRunBack) {
  AllYes(In);
  Exec("insert into Fee (Fee_ID, Household_ID, Person_ID, Club_Year, Fee_Description, Amount, Balance_Due) values "
       "(9001, 9001, 0, '2026-2027', 'Book', 12.00, 12.00)");
  const std::string people = Rows("select Person_ID, Registration_Current, Grade, Status from Person order by Person_ID");
  const std::string fees = Rows("select Fee_ID, Balance_Due from Fee order by Fee_ID");
  const int payments = Count("Payment");
  for (bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "a joined guard rolled back" : "an exception");
    int made = 0;
    {
      ks::TDatabaseTransaction transaction;
      ks::TNewYearSetupRun run(Main(), In, [this](const std::string& aLine) { Log.push_back(aLine); });
      run.BeforePersonSessionRows = [&made, joined](int32_t) {
        if (++made != 20) return;
        if (!joined) throw std::runtime_error("disk full");
        ks::TDatabaseTransaction inner;
        EXPECT_TRUE(inner.Joined());
        inner.Rollback("disk full");
      };
      if (joined) {
        EXPECT_EQ(run.NewYearSetup(), ks::TNewYearSetupRun::TResult::Completed);
        EXPECT_TRUE(Dm0().KSDBDatabase1->InTransaction());
        EXPECT_THROW(transaction.Commit(), ks::ENestedTransactionFailed);
      } else {
        EXPECT_THROW(run.NewYearSetup(), std::runtime_error);
        EXPECT_TRUE(Dm0().KSDBDatabase1->InTransaction());
        EXPECT_GT(Count("Person_Session where Club_Year = '2027-2028'"), 0);
        transaction.Rollback();
      }
    }
    if (joined)
      EXPECT_GT(made, 20);
    else
      EXPECT_EQ(made, 20);
    EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
    for (const char* table : {"Gen_Club_Name", "Club_Session", "Role", "Person_Session"})
      EXPECT_EQ(Count(std::string(table) + " where Club_Year = '2027-2028'"), 0) << table;
    EXPECT_EQ(Rows("select Person_ID, Registration_Current, Grade, Status from Person order by Person_ID"), people);
    EXPECT_EQ(Rows("select Fee_ID, Balance_Due from Fee order by Fee_ID"), fees);
    EXPECT_EQ(Count("Payment"), payments);
    EXPECT_EQ(Count("Club_Date_Exclude"), 7);
  }
}

// Grade promotion of one clubber of Sparks, with club promotion off.
struct TGradeCase {
  const char* Grade;
  const char* BirthDate;  // empty: none
  bool ChartHasTK;
  const char* GraduationGrade;  // empty: the box not ticked
  const char* NewGrade;
  const char* Status;
};

TEST_F(NewYearSetupTest, GradePromotion) {
  const TGradeCase cases[] = {
      {"N", "2024-09-01", false, "", "P1", "Active"},
      {"N", "2024-09-02", false, "", "P0", "Active"},
      {"P0", "2024-09-02", false, "", "P0", "Active"},
      {"P1", "2022-09-02", true, "", "TK", "Active"},
      {"P1", "2022-09-02", false, "", "P2", "Active"},
      {"P1", "2022-09-01", false, "", "K", "Active"},
      {"P1", "", false, "", "K", "Active"},
      {"TK", "2022-01-01", true, "", "K", "Active"},
      {"K", "", false, "", "1", "Active"},
      {"11", "", false, "", "12", "Active"},
      {"12", "", false, "", "", "Graduated"},
      {"13", "", false, "", "", "Active"},
      {"5", "", false, "6", "", "Graduated"},
      {"4", "", false, "6", "5", "Active"},
      {"K", "", false, "K", "", "Graduated"},
      {"P1", "2024-01-01", false, "Pre", "", "Graduated"},
      {"N", "2025-01-01", false, "Pre", "P0", "Active"},
  };
  for (const TGradeCase& c : cases) {
    SCOPED_TRACE(std::string(c.Grade) + " born " + c.BirthDate + " graduating at " + c.GraduationGrade);
    const int32_t id = 9100;
    Exec("delete from Person where Person_ID = 9100");
    Exec("delete from Role where Person_ID = 9100");
    Exec("delete from Person_Session where Person_ID = 9100");
    Exec("delete from Club_Session where Club_Year = '2027-2028'");
    Exec("delete from Gen_Club_Name where Club_Year = '2027-2028'");
    Exec("delete from Gen_Club_Assignment where Club_Year = '2027-2028' and Grade = 'TK'");
    if (c.ChartHasTK)
      Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day) values "
           "('2027-2028', 99, 'TK', 'Male', 'Cubbies', 'Wednesday')");
    Member(id, "Grady", "Sparks");
    Exec(std::string("update Person set Grade = '") + c.Grade + "', Birth_Date = " +
         (*c.BirthDate ? std::string("'") + c.BirthDate + "'" : std::string("NULL")) + " where Person_ID = 9100");
    Exec("update Role set Role_Name = 'Clubber' where Person_ID = 9100");
    // A second role row of the same year: still promoted once.
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (9100, '2026-2027', "
         "'Sparks', 'Clubber', True)");
    In = ks::TNewYearSetupInputs{};
    In.Year = "2027-2028";
    In.Age3Deadline = Day(2027, 9, 1);
    In.Age5Deadline = Day(2027, 9, 1);
    In.PromoteClubs = false;
    In.GraduateAtGrade = *c.GraduationGrade != 0;
    if (In.GraduateAtGrade) In.GraduationGrade = c.GraduationGrade;
    Log.clear();
    EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
    EXPECT_EQ(Rows("select Grade, Status from Person where Person_ID = 9100"),
              std::string(c.NewGrade) + "," + c.Status);
    EXPECT_EQ(Logged("   ATTENTION: The Grade value for Grady Tester was "), std::string(c.Grade) == "13");
    EXPECT_TRUE(Logged("- Clubbers will not be promoted."));
    EXPECT_EQ(Count("Role where Club_Year = '2027-2028' and Role_Name = 'Clubber'"), 0);
    EXPECT_EQ(Count("Person_Session where Club_Year = '2027-2028' and Member_Type = 'Clubber'"), 0);
  }
}

TEST_F(NewYearSetupTest, ATwelfthGraderGraduatesWithHisSessionAndBookRows) {
  Member(9100, "Senior", "Journey");
  Exec("update Person set Grade = '12' where Person_ID = 9100");
  Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Club_Name, Person_Status) values "
       "(9100, 1, '2026-2027', '2026-09-13', 'Journey', 'Active')");
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (9100, 601, 'Journey book', 'Active')");
  In.PromoteClubs = false;
  EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
  EXPECT_EQ(Rows("select Grade, Status from Person where Person_ID = 9100"), ",Graduated");
  EXPECT_EQ(Rows("select Person_Status from Person_Session where Person_ID = 9100"), "Graduated");
  EXPECT_EQ(Rows("select Person_Status from Book where Person_ID = 9100"), "Graduated");
}

TEST_F(NewYearSetupTest, TwoPrimaryRolesOnOneWeekdayGiveOneRowPerDate) {
  Member(9100, "Twice", "Sparks");
  Exec("update Person set Grade = 'K', Gender = 'Male' where Person_ID = 9100");
  In.ResetPointsToZero = true;
  EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
  // A second primary role on the same weekday, and a second session pass.
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (9100, '2027-2028', "
       "'Puggles', 'Helper', True)");
  Log.clear();
  {
    ks::TDatabaseTransaction transaction;
    ks::TNewYearSetupRun run(Main(), In, [this](const std::string& aLine) { Log.push_back(aLine); });
    run.CreateSessionRecordsForMembers();
    transaction.Commit();
  }
  EXPECT_EQ(Count("Person_Session where Person_ID = 9100 and Club_Year = '2027-2028'"), 38);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9100 and Club_Year = '2027-2028' and Club_Name = 'Sparks'"), 38);
  EXPECT_TRUE(Logged("... Twice Tester already has a session record on " + ks::DateToStr(Day(2027, 9, 8)) +
                     ", so none was added for Puggles."));
}

// Club promotion of one clubber going from grade 2 to 3 (T&T's first grade,
// on Wednesdays in the chart).
struct TClubCase {
  const char* Name;
  const char* OldClub;
  bool SundayRow;      // the chart gives grade 3 a Sunday row in Trek
  const char* LITClub;  // his LIT role of 2026-2027; empty: he is no LIT
  bool ClearLITClubs;
  bool ClearUniforms;
  const char* NewRoles;  // his roles of 2027-2028: club, role, primary
  bool PromotedLogged;
  const char* HasUniform;
};

TEST_F(NewYearSetupTest, ClubPromotion) {
  const TClubCase cases[] = {
      {"a Sunday club, the chart with Sunday rows", "Trek", true, "", false, false, "Trek,Clubber,True", false, "Yes"},
      {"a Sunday club, the chart without", "Trek", false, "", false, false, "T&T,Clubber,True", true, "Yes"},
      {"Sparks to T&T, uniforms kept", "Sparks", false, "", false, false, "T&T,Clubber,True", true, "Yes"},
      {"Sparks to T&T, uniforms reset", "Sparks", false, "", false, true, "T&T,Clubber,True", true, "No"},
      {"an LIT of a club of the new year", "Sparks", false, "Puggles", false, false,
       "Puggles,Leader-in-Training,False|T&T,Clubber,True", true, "Yes"},
      {"an LIT, the LIT clubs cleared", "Sparks", false, "Puggles", true, false, "T&T,Clubber,True", true, "Yes"},
      {"an LIT of a club the new year lacks", "Sparks", false, "Old Club", false, false, "T&T,Clubber,True", true,
       "Yes"},
  };
  for (const TClubCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* table : {"Person", "Role", "Person_Session"})
      Exec(std::string("delete from ") + table + " where Person_ID = 9100");
    Exec("delete from Club_Session where Club_Year = '2027-2028'");
    Exec("delete from Gen_Club_Name where Club_Year = '2027-2028'");
    Exec("delete from Gen_Club_Assignment where Club_Year = '2027-2028' and Meeting_Day = 'Sunday' and Grade = '3'");
    if (c.SundayRow)
      Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day) values "
           "('2027-2028', 8, '3', 'Male', 'Trek', 'Sunday')");
    Member(9100, "Grady", c.OldClub);
    Exec("update Person set Grade = '2', Gender = 'Male', Has_Uniform = 'Yes', LIT = '" +
         std::string(*c.LITClub ? "Yes" : "No") + "' where Person_ID = 9100");
    Exec("update Role set Role_Name = 'Clubber' where Person_ID = 9100");
    if (*c.LITClub)
      Exec(std::string("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (9100, "
                       "'2026-2027', '") + c.LITClub + "', 'Leader-in-Training', False)");
    In.ClearLITClubs = c.ClearLITClubs;
    In.ClearUniforms = c.ClearUniforms;
    In.ResetPointsToZero = true;
    Log.clear();
    EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
    EXPECT_EQ(Rows("select Club_Name, Role_Name, IsPrimary from Role where Person_ID = 9100 and Club_Year = "
                   "'2027-2028' order by Club_Name"),
              c.NewRoles);
    EXPECT_EQ(Logged(".... Tester, Grady was promoted to T&T"), c.PromotedLogged);
    EXPECT_EQ(Rows("select Has_Uniform from Person where Person_ID = 9100"), c.HasUniform);
    // His session rows are his primary club's dates.
    const std::string club = std::string(c.NewRoles).substr(0, std::string(c.NewRoles).find(',', 0));
    const std::string primary = std::string(c.NewRoles).find("Puggles") == 0 ? "T&T" : club;
    EXPECT_EQ(Count("Person_Session where Person_ID = 9100 and Club_Year = '2027-2028' and Club_Name = '" + primary +
                    "'"),
              38);
  }
}

TEST_F(NewYearSetupTest, AbsentMembersAreArchived) {
  Exec("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (9002, 'Gone', 'The Gones', "
       "'Active')");
  Member(9100, "Absent", "Sparks");
  Member(9101, "Present", "Sparks");
  Member(9102, "Away", "Sparks", "Leader");
  Exec("update Person set Household_ID = 9002 where Person_ID in (9100, 9102)");
  Exec("update Person set Grade = '1', Last_Attend = '2026-09-16' where Person_ID = 9100");
  Exec("update Person set Grade = '1', Last_Attend = '2026-10-07' where Person_ID = 9101");
  Exec("update Person set Last_Attend = '2026-09-02' where Person_ID = 9102");
  In.ArchiveClubbers = true;
  In.ArchiveClubbersBefore = Day(2026, 10, 1);
  In.ArchiveLeaders = true;
  In.ArchiveLeadersBefore = Day(2026, 9, 10);
  In.ResetPointsToZero = true;
  EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
  EXPECT_EQ(Rows("select Person_ID, Status, Grade from Person where Person_ID in (9100, 9101, 9102) order by "
                 "Person_ID"),
            "9100,Archived,|9101,Active,2|9102,Archived,");
  EXPECT_EQ(Count("Person where Person_ID in (9100, 9102) and Modified is not null and Modified_By = 100"), 2);
  EXPECT_EQ(Rows("select Status from Household where Household_ID = 9002"), "Archived");
  // The archived clubber is left out of the new year.
  EXPECT_EQ(Count("Role where Person_ID in (9100, 9102) and Club_Year = '2027-2028'"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID in (9100, 9102) and Club_Year = '2027-2028'"), 0);
  EXPECT_TRUE(Logged("- All clubbers who have not attended since " + ks::DateToStr(Day(2026, 10, 1)) +
                     " have been archived."));
  EXPECT_TRUE(Logged("- All leaders who have not attended since " + ks::DateToStr(Day(2026, 9, 10)) +
                     " have been archived."));
}

// One answer of Step 4 at a time, over a clubber 9100 and a leader 9102 of
// Sparks (the leader also with a role in a club the new year lacks) and a
// visiting clubber 9101; each check's rows without the answer and with it.
struct TResetCheck {
  const char* Sql;
  const char* Without;
  const char* With;
};
struct TResetCase {
  const char* Name;
  bool ks::TNewYearSetupInputs::*Answer;
  std::vector<TResetCheck> Checks;
};

TEST_F(NewYearSetupTest, ResetsOneAnswerAtATime) {
  const char* statuses =
      "select p.Person_ID, p.Status, h.Status from Person p join Household h on h.Household_ID = p.Household_ID where "
      "p.Person_ID in (9100, 9101, 9102) order by p.Person_ID";
  const std::vector<TResetCase> cases = {
      {"Active to Inactive", &ks::TNewYearSetupInputs::ResetActiveToInactive,
       {{statuses, "9100,Active,Active|9101,Visitor,Active|9102,Active,Active",
         "9100,Inactive,Visitor|9101,Visitor,Visitor|9102,Inactive,Visitor"},
        {"select count(*) from Person where Member_Type in ('Clubber', 'Leader') and Status = 'Active'", "", "0"},
        {"select count(*) from Household where Status = 'Active'", "", "0"}}},
      {"Visitor to Inactive", &ks::TNewYearSetupInputs::ResetVisitorsToInactive,
       {{statuses, "9100,Active,Active|9101,Visitor,Active|9102,Active,Active",
         "9100,Active,Active|9101,Inactive,Active|9102,Active,Active"}}},
      {"medical release", &ks::TNewYearSetupInputs::ClearMedicalRelease,
       {{"select Person_ID, Medical_Release from Person where Person_ID in (9100, 9102) order by Person_ID", "9100,Yes|9102,Yes",
         "9100,No|9102,No"}}},
      {"activity permission", &ks::TNewYearSetupInputs::ClearActivityPermission,
       {{"select Person_ID, Activity_Permission from Person where Person_ID in (9100, 9102) order by Person_ID",
         "9100,Yes|9102,Yes", "9100,No|9102,No"}}},
      {"photo permission", &ks::TNewYearSetupInputs::ClearPhotoPermission,
       {{"select Person_ID, Photo_Permission from Person where Person_ID in (9100, 9102) order by Person_ID",
         "9100,Yes|9102,Yes", "9100,No|9102,No"}}},
      {"travel permission", &ks::TNewYearSetupInputs::ClearTravelPermission,
       {{"select Person_ID, Travel_Permission from Person where Person_ID in (9100, 9102) order by Person_ID",
         "9100,Yes|9102,Yes", "9100,No|9102,No"}}},
      {"other permission", &ks::TNewYearSetupInputs::ClearOtherPermission,
       {{"select Person_ID, Other_Permission from Person where Person_ID in (9100, 9102) order by Person_ID",
         "9100,Yes|9102,Yes", "9100,No|9102,No"}}},
      {"team colours", &ks::TNewYearSetupInputs::ClearTeamColors,
       {{"select Person_ID, Team_Color from Role where Club_Year = '2027-2028' and Person_ID in (9100, 9102) order "
         "by Person_ID",
         "9100,Red|9102,Red", "9100,None|9102,None"}}},
      {"team names", &ks::TNewYearSetupInputs::ClearTeamNames,
       {{"select Person_ID, Team_Name from Role where Club_Year = '2027-2028' and Person_ID in (9100, 9102) order by "
         "Person_ID",
         "9100,Lions|9102,Lions", "9100,|9102,"}}},
      {"leader assignments", &ks::TNewYearSetupInputs::ClearLeaderAssignments,
       {{"select Leader_Name, Leader_ID from Person where Person_ID = 9100", "Away Tester,9102", ","}}},
      {"codes", &ks::TNewYearSetupInputs::ClearCodes,
       {{"select Person_ID, Code from Person where Person_ID in (9100, 9102) order by Person_ID", "9100,C1|9102,C2",
         "9100,|9102,"}}},
      {"leadership roles", &ks::TNewYearSetupInputs::ClearLeadershipRoles,
       {{"select Club_Name, Role_Name, IsPrimary from Role where Person_ID = 9102 and Club_Year = '2027-2028'",
         "Sparks,Leader,True", ""}}},
  };
  const auto prepare = [this] {
    Exec("delete from Person where Person_ID in (9100, 9101, 9102)");
    Exec("delete from Role where Person_ID in (9100, 9101, 9102)");
    Exec("delete from Person_Session where Person_ID in (9100, 9101, 9102)");
    Exec("delete from Club_Session where Club_Year = '2027-2028'");
    Exec("delete from Gen_Club_Name where Club_Year = '2027-2028'");
    Exec("delete from Gen_Club_Team_Name where Club_Year = '2027-2028'");
    Exec("update Household set Status = 'Active' where Household_ID = 9001");
    Member(9100, "Resi", "Sparks");
    Member(9101, "Visi", "Sparks");
    Member(9102, "Away", "Sparks", "Leader");
    Exec("update Person set Status = 'Visitor' where Person_ID = 9101");
    Exec("update Person set Grade = 'K', Gender = 'Female', Leader_Name = 'Away Tester', Leader_ID = 9102, Code = "
         "'C1' where Person_ID = 9100");
    Exec("update Person set Code = 'C2' where Person_ID = 9102");
    Exec("update Person set Medical_Release = 'Yes', Activity_Permission = 'Yes', Photo_Permission = 'Yes', "
         "Travel_Permission = 'Yes', Other_Permission = 'Yes' where Person_ID in (9100, 9102)");
    Exec("update Role set Team_Name = 'Lions' where Person_ID in (9100, 9102)");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (9102, '2026-2027', "
         "'Old Club', 'Helper', False)");
    In = ks::TNewYearSetupInputs{};
    In.Year = "2027-2028";
    In.Age3Deadline = Day(2027, 9, 1);
    In.Age5Deadline = Day(2027, 9, 1);
    In.ResetPointsToZero = true;
    Log.clear();
  };
  // Every answer "No".
  prepare();
  EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
  for (const TResetCase& c : cases)
    for (const TResetCheck& check : c.Checks)
      if (*check.Without) EXPECT_EQ(Rows(check.Sql), check.Without) << c.Name << " without";
  EXPECT_TRUE(Logged("... Away Tester has a leadership role of Leader for Sparks"));
  EXPECT_TRUE(Logged("... Away Tester had a leadership role in Old Club last year but that club name is not used "
                     "this year so a new club should be assigned."));
  for (const TResetCase& c : cases) {
    SCOPED_TRACE(c.Name);
    prepare();
    In.*c.Answer = true;
    EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
    for (const TResetCheck& check : c.Checks) EXPECT_EQ(Rows(check.Sql), check.With) << check.Sql;
  }
}

// The Sunday clubs start on 5 September, the Wednesday clubs on 8 September:
// each member's points go to his own club's first date.
TEST_F(NewYearSetupTest, UnusedPointsAreCarriedOverUnlessReset) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset ? "reset" : "carried over");
    Exec("delete from Person where Person_ID in (9100, 9101)");
    Exec("delete from Role where Person_ID in (9100, 9101)");
    Exec("delete from Person_Session where Person_ID in (9100, 9101)");
    Exec("delete from Gen_Club_Name where Club_Year = '2027-2028'");
    Exec("delete from Club_Session where Club_Year = '2027-2028'");
    Member(9100, "Saver", "Sparks");
    Exec("update Person set Grade = 'K', Gender = 'Female' where Person_ID = 9100");
    Member(9101, "Hoarder", "Journey");
    Exec("update Person set Grade = '10', Gender = 'Male' where Person_ID = 9101");
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Club_Name, Points, "
         "Points_Spent, Person_Status) values (9100, 1, '2026-2027', '2026-09-09', 'Sparks', 25, 4, 'Active')");
    Exec("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Club_Name, Points, "
         "Points_Spent, Person_Status) values (9101, 1, '2026-2027', '2026-09-13', 'Journey', 40, 0, 'Active')");
    In.ResetPointsToZero = reset;
    Log.clear();
    EXPECT_EQ(Run(), ks::TNewYearSetupRun::TResult::Completed);
    ASSERT_EQ(Rows("select Club_Name from Role where Person_ID = 9100 and Club_Year = '2027-2028'"), "Sparks");
    ASSERT_EQ(Rows("select Club_Name from Role where Person_ID = 9101 and Club_Year = '2027-2028'"), "Journey");
    const char* note = ",Other = points carried over from last year";
    EXPECT_EQ(Rows("select Person_ID, Session_Date, Other_Points, Points, Note from Person_Session where Club_Year = "
                   "'2027-2028' and Person_ID in (9100, 9101) and Note <> '' order by Person_ID"),
              reset ? "" : std::string("9100,9/8/2027,21,21") + note + "|9101,9/5/2027,40,40" + note);
    EXPECT_EQ(Count("Person_Session where Club_Year = '2027-2028' and Person_ID in (9100, 9101) and Points <> 0"),
              reset ? 0 : 2);
  }
}

// A calendar of one club made on its own.
struct TCalendarCase {
  const char* Name;
  int Interval;
  const char* Start;
  const char* End;
  std::vector<const char*> Excluded;
  const char* Bands;  // Quarter,count,first,last per band
  const char* Day;
};

TEST_F(NewYearSetupTest, ClubCalendars) {
  const TCalendarCase cases[] = {
      {"a Thursday excluded", 7, "2019-09-04", "2020-05-27", {"2019-11-28"},
       "1st,9,1,9|2nd,9,10,18|3rd,9,19,27|4th,12,28,39", "Wednesday"},
      {"a Wednesday excluded", 7, "2019-09-04", "2020-05-27", {"2019-11-27"},
       "1st,9,1,9|2nd,9,10,18|3rd,9,19,27|4th,11,28,38", "Wednesday"},
      {"another year's Wednesday", 7, "2019-09-04", "2020-05-27", {"2018-11-28"},
       "1st,9,1,9|2nd,9,10,18|3rd,9,19,27|4th,12,28,39", "Wednesday"},
      {"a daily year", 1, "2019-09-02", "2019-09-06", {}, "1st,5,1,5", "Monday"},
  };
  for (const TCalendarCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("delete from Club_Date_Exclude");
    for (const char* d : c.Excluded) Exec(std::string("insert into Club_Date_Exclude values ('") + d + "')");
    Exec("delete from Club_Session where Club_Year = '2027-2028'");
    Exec("update Gen_Club_Year set Meeting_Interval = " + std::to_string(c.Interval) +
         " where Club_Year = '2027-2028'");
    Exec("delete from \"\\Memory\\MemTableGenClubForNYS\" where Club_Name <> 'Sparks'");
    Exec(std::string("update \"\\Memory\\MemTableGenClubForNYS\" set Starting_Date = '") + c.Start +
         "', Ending_Date = '" + c.End + "'");
    In.NewYearMeetingInterval = c.Interval;
    ks::TDatabaseTransaction transaction;
    ks::TNewYearSetupRun run(Main(), In, nullptr);
    EXPECT_TRUE(run.CreateClubCalendars());
    transaction.Commit();
    EXPECT_EQ(Rows("select Quarter, count(*) as n, min(Week_Number) as a, max(Week_Number) as b from Club_Session "
                   "where Club_Year = '2027-2028' group by Quarter order by Quarter"),
              c.Bands);
    EXPECT_EQ(Count("Club_Session where Club_Year = '2027-2028' and Meeting_Day <> '" + std::string(c.Day) + "'"),
              0);
  }
}

TEST_F(NewYearSetupTest, AClubThatHasDatesStopsTheCalendarStep) {
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, IsClubDate) values ('2027-2028', "
       "'Cubbies', '2027-09-08', 1, False)");
  ui().Expect(Box::Warning("You have indicated that the New Club Year is: 2027-2028. However, records already exist "
                           "in the Club_Session table for this Club Year and Club Name therefore none will be "
                           "created."));
  {
    ks::TDatabaseTransaction transaction;
    ks::TNewYearSetupRun run(Main(), In, nullptr);
    EXPECT_FALSE(run.CreateClubCalendars());
    transaction.Commit();
  }
  EXPECT_EQ(Rows("select Club_Name, count(*) as n from Club_Session where Club_Year = '2027-2028' group by Club_Name "
                 "order by Club_Name"),
            "Cubbies,1|Puggles,38");
}

}  // namespace
}  // namespace kstest::foundation
