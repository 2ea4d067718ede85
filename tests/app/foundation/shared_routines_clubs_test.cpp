// The club, calendar, role, team and service routines over the starting
// DATA folder's calendar and small rows of their own.
#include "app/foundation/shared_routines_clubs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/ui/application.h"
#include "tests/app/foundation/shared_routines_fixture.h"

namespace ks {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Calls the club routines directly and checks their results as well as the rows they change. The
// helpers insert small member, role and session rows, with texts such as Old that make a later
// change visible. Some routines also depend on shared state, namely the current club year and
// date, the tables of Dm1 and the application's clock, so the tests set that up first. An expected
// warning is announced before the call that raises it.
class ClubRoutinesTest : public kstest::foundation::SharedRoutinesTest {
 protected:
  // Leaves the stamp columns unset, as the other two helpers do, so a Modified_By of 100 found
  // later comes from the routine under test.
  void AddMember(int PersonID) {
    Exec(
        "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Member_Type, Status, Mailing_Name) "
        "values (" +
        std::to_string(PersonID) + ", 0, 'Ann', 'Reed', 'Clubber', 'Active', 'Ann Reed')");
  }
  // The texts are pasted into the SQL, so they must not contain an apostrophe. The colour is Blue
  // whatever the team.
  void AddRole(int PersonID, const std::string& Year, const std::string& Club, const std::string& Role,
               const std::string& Team, bool Primary) {
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Name, Team_Color, IsPrimary) values (" +
         std::to_string(PersonID) + ", '" + Year + "', '" + Club + "', '" + Role + "', '" + Team + "', 'Blue', " +
         (Primary ? "True" : "False") + ")");
  }
  // Session_ID is 1 for all rows, so the date tells them apart. The year is not derived from the
  // date; the caller must pass a matching pair.
  void AddSession(int PersonID, const std::string& Year, const std::string& Club, const std::string& Date) {
    Exec(
        "insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Team_Name, "
        "Team_Color, Person_Status, Attend) values (" +
        std::to_string(PersonID) + ", 1, '" + Year + "', '" + Club + "', '" + Date + "', 'Old', 'Old', 'Active', 1)");
  }
};

TEST_F(ClubRoutinesTest, ClubYearOfADate) {
  // Before the sample's first club date (6 September 2026) the school year
  // decides; from then on the calendar.
  struct TCase {
    TDateTime Date;
    std::string Year;
  };
  // March 2020 still belongs to 2019-2020 and 1 August 2020 already to 2020-2021, so the school
  // year turns between them. The two dates around the start of 1900 give no year, and 20 July 2027
  // still counts to 2026-2027.
  for (const TCase& c : {TCase{EncodeDate(2020, 3, 1), "2019-2020"}, TCase{EncodeDate(2020, 8, 1), "2020-2021"},
                         TCase{EncodeDate(2019, 9, 15), "2019-2020"}, TCase{EncodeDate(1899, 12, 31), ""},
                         TCase{EncodeDate(1900, 1, 1), ""}, TCase{EncodeDate(2027, 1, 20), "2026-2027"},
                         TCase{EncodeDate(2027, 7, 20), "2026-2027"}}) {
    EXPECT_EQ(GetClubYearEncompassingADate(c.Date), c.Year) << DateToStr(c.Date);
  }
  // Unlike the lookup above, this one wants an exact meeting date: 9 September 2026 has a year,
  // the day after has none.
  EXPECT_EQ(GetClubYearOfSessionDate(EncodeDate(2026, 9, 9)), "2026-2027");
  EXPECT_EQ(GetClubYearOfSessionDate(EncodeDate(2026, 9, 10)), "");
  EXPECT_EQ(GetClubYearOfSessionDate(0), "");
  EXPECT_TRUE(ClubYearHasClubDates("2026-2027"));
  EXPECT_FALSE(ClubYearHasClubDates("2025-2026"));
}

TEST_F(ClubRoutinesTest, ThePreviousYearOfAnIntervalLeavesTheSharedTableAsItWas) {
  // Order 0 puts this year ahead of 2026-2027. The last number is the meeting interval, 7 here and
  // 1 for VBS 2026, which the lookup must keep apart.
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2025-2026', 0, 7)");
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('VBS 2026', 2, 1)");
  ksdb::TKSDBTable& years = *Dm1().tblGen_Club_Year;
  // A filter that excludes no year in this test, set only so that a change left behind by the
  // routine can be seen.
  years.SetFilter("Club_Year <> 'X'");
  years.SetFilteredValue(true);
  years.Open();
  // The routine works on the shared table, so other users of it depend on the index, the filter
  // and the open state being back afterwards.
  const auto same = [&] {
    EXPECT_EQ(years.IndexName(), "Logical_Order_ndx");
    EXPECT_EQ(years.Filter(), "Club_Year <> 'X'");
    EXPECT_TRUE(years.Filtered());
    EXPECT_TRUE(years.Active());
  };
  EXPECT_EQ(GetPreviousClubYearForInterval("2026-2027", 7), "2025-2026");
  same();
  // A year with nothing before it in its interval is returned itself, as is VBS 2026, the only
  // year added with interval 1. Asked for interval 7, VBS 2026 is not among the candidates and the
  // result is empty.
  EXPECT_EQ(GetPreviousClubYearForInterval("2025-2026", 7), "2025-2026");
  EXPECT_EQ(GetPreviousClubYearForInterval("VBS 2026", 1), "VBS 2026");
  EXPECT_EQ(GetPreviousClubYearForInterval("VBS 2026", 7), "");
  same();
  // A failure on the way (a table that cannot open) still puts both back.
  years.Close();
  years.SetTableName("Gen_Club_Year_Missing");
  EXPECT_ANY_THROW(GetPreviousClubYearForInterval("2026-2027", 7));
  // The checks are written out because same() also expects an open table, and this one was closed
  // before the call.
  EXPECT_EQ(years.IndexName(), "Logical_Order_ndx");
  EXPECT_EQ(years.Filter(), "Club_Year <> 'X'");
  EXPECT_TRUE(years.Filtered());
  years.SetTableName("Gen_Club_Year");
  EXPECT_EQ(GetClubYearLogicalOrder("VBS 2026"), 2);
  // An unknown year gives 0, which is also the order stored for 2025-2026 above, so 0 alone does
  // not show that a year is missing.
  EXPECT_EQ(GetClubYearLogicalOrder("Camp 2000"), 0);
  EXPECT_EQ(GetMaxClubYearLogicalOrder(), 2);
}

TEST_F(ClubRoutinesTest, ClubsOfTheYearAndOfTheMeetingDay) {
  // The two lists differ at T&T: the first gives the club's own name, the second its base club,
  // Truth & Training.
  EXPECT_EQ(GetActiveClubNameList("2026-2027"), "Puggles, Cubbies, Sparks, T&T, Trek, Journey");
  EXPECT_EQ(GetActiveBaseClubList("2026-2027"), "Puggles, Cubbies, Sparks, Truth & Training, Trek, Journey");
  EXPECT_EQ(GetActiveClubNameList("1999-2000"), "");
  EXPECT_EQ(GetBaseClubOfClubName("2026-2027", "T&T"), "Truth & Training");
  EXPECT_EQ(GetBaseClubOfClubName("2026-2027", "Nowhere"), "");
  // Wednesday 9 September 2026: the four Wednesday clubs, by name.
  Exec("update Gen_Club_Name set Club_Status = 'Inactive' where Club_Name = 'Cubbies'");
  // Cubbies has just been made inactive, so three of the four remain. Each name stands in single
  // quotes, the form an SQL "in" list takes.
  EXPECT_EQ(GetQuotedClubNamesMeetingOnDate(EncodeDate(2026, 9, 9)), "'Puggles', 'Sparks', 'T&T'");
  EXPECT_EQ(GetQuotedClubNamesMeetingOnDate(EncodeDate(2026, 9, 10)), "");
  // 16 September is the club's second Wednesday, hence 2; a day without a session gives 0.
  EXPECT_EQ(GetClubSessionWeekNumber("Sparks", EncodeDate(2026, 9, 16)), 2);
  EXPECT_EQ(GetClubSessionWeekNumber("Sparks", EncodeDate(2026, 9, 17)), 0);

  Exec(
      "insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status, Meeting_Day) "
      "values ('VBS 2016', 'VBS', 'VBS', 1, 'Active', 'Monday')");
  // The routine takes no arguments: it reads the current year and date and compares the weekday
  // with Meeting_Day. Moving the date from Monday to Tuesday is enough to lose the club.
  SetCurrentClubYear("VBS 2016");
  SetCurrentClubDate(EncodeDate(2016, 6, 13));  // a Monday
  EXPECT_EQ(GetClubNameForCurrentMeetingDay(), "VBS");
  SetCurrentClubDate(EncodeDate(2016, 6, 14));
  EXPECT_EQ(GetClubNameForCurrentMeetingDay(), "");
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 9, 13));  // a Sunday: no club of base "Ravir"
  EXPECT_EQ(GetClubNameForCurrentMeetingDay(), "");
}

TEST_F(ClubRoutinesTest, RoleAndSessionLookups) {
  AddMember(9001);
  AddRole(9001, "2026-2027", "Sparks", "Clubber", "Red", true);
  // The same person holds this non-primary training role and a primary one in an earlier year. The
  // club lookup for 2026-2027 must pick T&T, while the count covers both years and gives 2.
  AddRole(9001, "2026-2027", "T&T", "Leader-in-Training", "Green", false);
  AddRole(9001, "2025-2026", "Sparks", "Leader-in-Training", "Blue", true);
  AddSession(9001, "2026-2027", "Sparks", "2026-09-09");
  AddSession(9001, "2026-2027", "Sparks", "2026-09-16");
  // One of the two sessions becomes unattended, so the count of sessions (2) and the count of
  // attended ones (1) cannot be confused.
  Exec("update Person_Session set Attend = 0 where Session_Date = '2026-09-16'");
  struct TCase {
    const char* Name;
    std::function<std::string()> Run;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"PrimaryTeam", [] { return GetPrimaryRoleTeamName(9001, "Sparks"); }, "Red"},
      {"PrimaryTeamNotPrimary", [] { return GetPrimaryRoleTeamName(9001, "T&T"); }, ""},
      {"RoleTeam", [] { return GetRoleTeamName(9001, "Sparks", "2025-2026"); }, "Blue"},
      {"RoleTeamMissing", [] { return GetRoleTeamName(9001, "Trek", "2026-2027"); }, ""},
      {"LITClub", [] { return GetLITClubName(9001, "2026-2027"); }, "T&T"},
      {"LITClubMissing", [] { return GetLITClubName(9002, "2026-2027"); }, ""},
      {"LITCount", [] { return std::to_string(GetLITRoleCount(9001)); }, "2"},
      {"LITCountMissing", [] { return std::to_string(GetLITRoleCount(9002)); }, "0"},
      {"Sessions", [] { return std::to_string(GetPersonSessionCount(9001, "Sparks")); }, "2"},
      {"Attended", [] { return std::to_string(GetAttendedSessionCount(9001, "Sparks")); }, "1"},
      {"SessionsMissing", [] { return std::to_string(GetPersonSessionCount(9001, "Trek")); }, "0"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Run(), c.Expected) << c.Name;

  ksdb::TKSDBTable& sessions = *Dm1().tblPerson_Session;
  sessions.Open();
  ASSERT_TRUE(
      sessions.Locate("Person_ID;Session_Date", VarArrayOf({9001, Variant::FromDateTime(EncodeDate(2026, 9, 9))}), {}));
  sessions.Edit();
  for (const char* f : {"Attend", "Uniform", "Bible", "Handbook", "Visitors", "SS_Attend", "Bonus", "Custom_Chkbox1",
                        "Custom_Chkbox2", "Other_Points", "Game_Points", "Sections"}) {
    // The columns start from zero, so that the two values set next decide the result alone.
    sessions.FieldByName(f)->SetAsInteger(0);
  }
  sessions.FieldByName("Attend")->SetAsInteger(1);
  // Half a unit of money must count as well; cut to a whole number it would be 0 and the result 1
  // instead of 2.
  sessions.FieldByName("Offering")->SetAsFloat(0.50);
  EXPECT_EQ(CountNonZeroSessionCategories(&sessions), 2);
  // Drops the edit, so the record on disk keeps its earlier values.
  sessions.Cancel();
}

TEST_F(ClubRoutinesTest, TeamColoursAndNamesOfTheRole) {
  AddMember(9001);
  AddRole(9001, "2026-2027", "Sparks", "Clubber", "Red", true);
  // Moves the clock on by a minute, so a Modified stamp equal to now comes from the calls below.
  ui().Advance(60 * 1000);
  const TDateTime now = Application->Now();
  // A colour of nothing but blanks is stored as None.
  EXPECT_TRUE(SetPersonTeamColor(9001, "Sparks", "  "));
  EXPECT_EQ(Value("select Team_Color from Role where Person_ID = 9001"), "None");
  EXPECT_TRUE(SetPersonTeamColor(9001, "Sparks", "Red"));
  EXPECT_TRUE(SetPersonSessionTeamName(9001, "Sparks", "Green"));
  EXPECT_EQ(Rows("select Team_Color, Team_Name, Modified_By from Role where Person_ID = 9001"),
            (TRows{{"Red", "Green", "100"}}));
  // Read from the shared Role table, which the routine leaves on the record it changed.
  EXPECT_DOUBLE_EQ(Dm1().tblRole->FieldByName("Modified")->AsDateTime(), now);

  ui().Expect(Box::Warning(
      "SetPersonTeamColor: Could not locate a Role record for Ann Reed and therefore cannot complete the Team Color "
      "assignment.  If this is unexpected, open the Member record and select a valid Club Name and Team Color."));
  // The member has no role in Trek, so the routine warns and returns false.
  EXPECT_FALSE(SetPersonTeamColor(9001, "Trek", "Red"));
  ui().Expect(Box::Warning(std::string("UnitQueryUtils.SetPersonSessionTeamName: Could not locate Role record "
                                       "for Ann Reed") +
                           "\n and therefore cannot complete the Team Name assignment. Open this member's "
                           "individual record and select a valid Club Name and Team Name."));
  EXPECT_FALSE(SetPersonSessionTeamName(9001, "Trek", "Red"));
}

TEST_F(ClubRoutinesTest, FutureSessionsAndMovesChangeExactlyTheirRows) {
  AddMember(9001);
  for (const char* d : {"2026-09-09", "2026-09-16", "2026-09-23", "2027-09-08"}) {
    // The last date falls in the next club year, which shows how far the "future" routines reach.
    AddSession(9001, std::string(d).substr(0, 4) == "2027" ? "2027-2028" : "2026-2027", "Sparks", d);
  }
  AddSession(9001, "2026-2027", "T&T", "2026-09-30");
  const std::string sessions =
      "select cast(Session_Date as varchar(10)) as Day, Club_Name, Team_Name, Team_Color from Person_Session "
      "where Person_ID = 9001 order by Day";

  // The start date is included: 16 September changes and 9 September does not. The colour change
  // stops at the end of the club year, so 8 September 2027 keeps Old, whereas the team name change
  // from 23 September reaches that row too. T&T is left alone by both.
  EXPECT_TRUE(SetPersonSessionTeamColorForFuture(9001, "Sparks", "", EncodeDate(2026, 9, 16)));
  EXPECT_TRUE(SetPersonSessionTeamNameForFuture(9001, "Sparks", "Blue", EncodeDate(2026, 9, 23)));
  EXPECT_EQ(Rows(sessions), (TRows{{"2026-09-09", "Sparks", "Old", "Old"},
                                   {"2026-09-16", "Sparks", "Old", "None"},
                                   {"2026-09-23", "Sparks", "Blue", "None"},
                                   {"2026-09-30", "T&T", "Old", "Old"},
                                   {"2027-09-08", "Sparks", "Blue", "Old"}}));

  // Only the Sparks sessions of 16 and 23 September move. The one before the date, the T&T one and
  // the one in the next club year stay.
  MovePersonSessionsToClub(9001, "Sparks", "Cubbies", EncodeDate(2026, 9, 16));
  EXPECT_EQ(
      Rows("select cast(Session_Date as varchar(10)) as Day, Club_Name from Person_Session where Person_ID = 9001 "
           "order by Day"),
      (TRows{{"2026-09-09", "Sparks"},
             {"2026-09-16", "Cubbies"},
             {"2026-09-23", "Cubbies"},
             {"2026-09-30", "T&T"},
             {"2027-09-08", "Sparks"}}));
  // The three rows are 16 and 23 September and 8 September 2027, whose stamp comes from the
  // earlier team name change.
  EXPECT_EQ(Value("select count(*) from Person_Session where Person_ID = 9001 and Modified_By = 100"), "3");

  AddRole(9001, "2026-2027", "Sparks", "Leader", "", true);
  // This row differs from the one to be moved in its role, and the next one in its year, so a
  // condition left out of the update would move one of them as well.
  AddRole(9001, "2026-2027", "Sparks", "Listener", "", false);
  AddRole(9001, "2025-2026", "Sparks", "Leader", "", false);
  MoveRoleToClub(9001, "Leader", "Sparks", "Trek");
  EXPECT_EQ(Rows("select Club_Year, Role_Name, Club_Name, Modified_By from Role where Person_ID = 9001 "
                 "order by Club_Year, Role_Name"),
            (TRows{{"2025-2026", "Leader", "Sparks", ""},
                   {"2026-2027", "Leader", "Trek", "100"},
                   {"2026-2027", "Listener", "Sparks", ""}}));

  for (const char* role : {"Leader", "Listener"}) {
    Exec(std::string("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, "
                     "Service_Pin) values (9001, '2026-2027', 'Sparks', '") +
         role + "', 1, 1)");
  }
  Exec(
      "insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) "
      "values (9001, '2024-2025', 'Sparks', 'Leader', 2, 0)");
  // The date becomes From_Date of the moved row alone; the Listener row and the 2024-2025 row keep
  // theirs empty.
  MoveLeaderServiceToClub(9001, "Leader", "Sparks", "Trek", EncodeDate(2026, 10, 1));
  EXPECT_EQ(Rows("select Club_Year, Leadership_Role, Club_Name, cast(From_Date as varchar(10)), Modified_By "
                 "from Leader_Service where Person_ID = 9001 order by Club_Year, Leadership_Role"),
            (TRows{{"2024-2025", "Leader", "Sparks", "", ""},
                   {"2026-2027", "Leader", "Trek", "2026-10-01", "100"},
                   {"2026-2027", "Listener", "Sparks", "", ""}}));

  // The year counts 1, 1 and 2 add up to 4. The Service_Pin values 1, 1 and 0 give 2 in the line
  // below.
  EXPECT_EQ(GetTotalYearsOfService(9001), 4);
  EXPECT_EQ(GetServicePinYears(9001), 2);
  EXPECT_EQ(GetTotalYearsOfService(9002), 0);
  UpdatePersonYearsOfService(9001);
  // This update leaves Modified_By empty, while the pin update that follows fills both Modified_By
  // and Created_By.
  EXPECT_EQ(Rows("select Yrs_of_Service, Modified_By from Person where Person_ID = 9001"), (TRows{{"4", ""}}));
  UpdatePersonServicePinYears(9001);
  EXPECT_EQ(Rows("select Service_Pin_Yrs, Modified_By, Created_By from Person where Person_ID = 9001"),
            (TRows{{"2", "100", "100"}}));
}

}  // namespace
}  // namespace ks
