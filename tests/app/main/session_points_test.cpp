// A member's session rows and their points: the points of one row from the
// club's values, the rows of a club's dates, the recalculation of a club
// year, net points, the last attended date and the re-linking after the
// calendar was rebuilt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/messages.h"
#include "app/main/session_points.h"
#include "platform/ui/application.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Checks how a member's session rows are created, valued and kept in line with the club calendar.
// Ann starts with rows for the T&T dates; the tests set columns by SQL, run a routine of Main()
// and read the rows back. Points of a row come from the club's values, so most expected numbers
// are sums of those values and of the section points. The row of 11 November 2026 serves as the
// usual sample, and distinctive values such as 7, 9 or 42 mark rows to tell whether a routine has
// rewritten them.
class SessionPointsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    Member(9101, "Ann", "T&T");
    Sessions(9101, "T&T");
  }
  // Sets the columns of the member's row of 2026-11-11 and recomputes.
  ksdb::TKSDBTable& Points(const std::string& aSet) {
    Exec("update Person_Session set " + aSet + " where Person_ID = 9101 and Session_Date = '2026-11-11'");
    // The row is fetched after the SQL update, so the calculation works on the new column values.
    ksdb::TKSDBTable& t = Row(9101, Day(2026, 11, 11));
    Main().CalculateCategoryPoints(&t);
    // The calculation may leave the row in edit state; posting it puts the result into the
    // database, where the next case's SQL and the caller's reads find it.
    if (t.State() == dsEdit) t.Post();
    return t;
  }
};

// Uniform alone checks attendance: 100 + 50 = 150. Dues alone give nothing, but add 25 beside the
// uniform. Three visitors add 300 if the Visitors box is set and nothing without it. An offering
// counts from 0.01 on, for 25. In the last case the four boxes bring 125 together: 100 + 125 + 7 =
// 232. Section counts alone earn no points; section points do, without checking attendance.
TEST_F(SessionPointsTest, PointsOfARowFollowTheClubsValues) {
  struct Case {
    const char* set;
    int points, attend;
  } cases[] = {
      {"Game_Points = 5, Req_Section_Points = 10", 15, 0},
      {"Attend = 1, Req_Section_Num = 1, Extra_Section_Num = 2", 100, 1},
      {"Dues_Pd = 1", 0, 0},
      {"Uniform = 1", 150, 1},
      {"Uniform = 1, Dues_Pd = 1", 175, 1},
      {"Attend = 1, Visitors = 1, Visitors_Num = 3", 400, 1},
      {"Visitors_Num = 3", 0, 0},
      {"Attend = 1, Offering = 0.00", 100, 1},
      {"Attend = 1, Offering = 0.01", 125, 1},
      {"Attend = 1, SS_Attend = 1, Bonus = 1, Custom_Chkbox1 = 1, Custom_Chkbox2 = 1, Other_Points = 7", 232, 1},
  };
  // The calculation can set Attend itself and the row is posted, so without this reset
  // "Visitors_Num = 3" would inherit the attendance of the case before it. A new case that sets
  // another column needs that column listed here too.
  const char* reset =
      "Attend = 0, Attend_Excused = 0, Uniform = 0, Bible = 0, Handbook = 0, Dues_Pd = 0, Visitors = 0, "
      "Visitors_Num = 0, SS_Attend = 0, Bonus = 0, Custom_Chkbox1 = 0, Custom_Chkbox2 = 0, Other_Points = 0, "
      "Game_Points = 0, Req_Section_Points = 0, Req_Section_Num = 0, Extra_Section_Num = 0, Offering = 0";
  for (const Case& c : cases) {
    Exec(std::string("update Person_Session set ") + reset + " where Person_ID = 9101");
    ksdb::TKSDBTable& t = Points(c.set);
    EXPECT_EQ(t.FieldByName("Points")->AsInteger(), c.points) << c.set;
    EXPECT_EQ(t.FieldByName("Attend")->AsInteger(), c.attend) << c.set;
    EXPECT_EQ(t.FieldByName("Sections")->AsInteger(),
              t.FieldByName("Req_Section_Num")->AsInteger() + t.FieldByName("Extra_Section_Num")->AsInteger())
        << c.set;
  }
}

TEST_F(SessionPointsTest, AnExcusedDateIsNotAutoCheckedAndAMissingClubKeepsThePoints) {
  ui().Expect(Box::Information("The current week's attendance is excused for Ann Tester therefore").Prefix());
  // Bible would normally check attendance; for an excused date the box is shown instead and Attend
  // stays 0.
  EXPECT_EQ(Points("Attend_Excused = 1, Bible = 1").FieldByName("Attend")->AsInteger(), 0);
  Main().RunningNewYearSetup = true;
  // During the new year setup no box is expected. The 100 are Bible and Uniform at 50 each;
  // attendance would have made it 200.
  EXPECT_EQ(Points("Attend_Excused = 1, Bible = 1, Uniform = 1").FieldByName("Points")->AsInteger(), 100);
  Main().RunningNewYearSetup = false;
  // Bible and Uniform are still set on the row, yet 42 survives: without values for the club the
  // points are left as they are.
  EXPECT_EQ(Points("Points = 42, Club_Name = 'Nowhere'").FieldByName("Points")->AsInteger(), 42);
}

TEST_F(SessionPointsTest, CreatesTheMissingRowsOfTheClubsDatesOnce) {
  const int dates = Count("Club_Session where Club_Year = '2026-2027' and Club_Name = 'Sparks' and IsClubDate = True");
  Member(9102, "Ben", "Sparks");
  Main().CreateSessionPointRecords(9102, "Sparks", "Clubber");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9102 and Club_Name = 'Sparks'"), dates);
  std::string weeks;
  // The list of added weeks ends in a comma, as in "1,2,3,", and starts over with each call, so
  // the repeated call below leaves it empty.
  for (int w = 1; w <= dates; ++w) weeks += std::to_string(w) + ",";
  EXPECT_EQ(Main().MissingClubSessionWeeks, weeks);
  EXPECT_EQ(Rows("select Person_Status, Team_Color, Member_Type, Points, Dues_Pd_Amt from Person_Session where "
                 "Person_ID = 9102 and Week_Number = 1"),
            "Active,Red,Clubber,0,0");
  Main().CreateSessionPointRecords(9102, "Sparks", "Clubber");
  EXPECT_EQ(Main().MissingClubSessionWeeks, "");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9102"), dates);

  ui().Expect(Box::Warning("FormMain.CreateSessionPointRecords did not create any records for Ben Tester because "
                           "the Club Session table does not contain any records for: Club_Year= 2026-2027 and "
                           "Club_Name= <blank>.")
                  .Prefix());
  Main().CreateSessionPointRecords(9102, "", "Clubber");
}

// Cal already has rows for Cubbies when Sparks rows are asked for. The call raises a duplicate
// error, but by then it has moved the old rows to Sparks, and it says so at the end of the
// message.
TEST_F(SessionPointsTest, RowsUnderAnotherClubMoveToTheNewClub) {
  Member(9103, "Cal", "Cubbies");
  Main().CreateSessionPointRecords(9103, "Cubbies", "Clubber");
  try {
    Main().CreateSessionPointRecords(9103, "Sparks", "Clubber");
    FAIL() << "the duplicate was not raised";
  } catch (const std::exception& e) {
    const std::string tail = std::string(". ") + LineBreak +
                             "The Person_Session.Club Name has been corrected from Cubbies to Sparks for Cal Tester.";
    const std::string message = e.what();
    // Guards the subtraction below, which is unsigned and would wrap around for a message shorter
    // than the tail. The text before the tail is left unchecked.
    ASSERT_GE(message.size(), tail.size());
    EXPECT_EQ(message.substr(message.size() - tail.size()), tail);
    const std::vector<std::string> log = ErrorLogDescriptions();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "CreateSessionPointRecords: " + message);
  }
  EXPECT_EQ(Count("Person_Session where Person_ID = 9103 and Club_Name = 'Cubbies'"), 0);
}

TEST_F(SessionPointsTest, RecalculationCountsSectionsAndCanBeCancelled) {
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Completed_Date, Required, Section_Points) values "
       "(9101, 401, 1, '2026-11-11', 'Yes', 50)");
  Exec("insert into Section (Person_ID, Book_ID, Section_ID, Completed_Date, Required, Section_Points) values "
       "(9101, 401, 2, '2026-11-11', 'No', 20)");
  // Both sections fall on 11 November: one required for 50 and one extra for 20. Together with the
  // attendance they check, the row comes to 100 + 50 + 20 = 170.
  Main().RecalculateMemberPoints(9101);
  EXPECT_EQ(Rows("select Req_Section_Num, Req_Section_Points, Extra_Section_Num, Extra_Section_Points, Sections, "
                 "Attend, Points from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"),
            "1,50,1,20,2,1,170");
  EXPECT_EQ(Value("select NeedsToBeUpdated from Club_Session where Club_Name = 'T&T' and Session_Date = "
                  "'2026-11-11'"),
            "True");

  // A second member with a club of no point values, and an inactive one.
  Member(9104, "Dee", "T&T");
  Sessions(9104, "T&T");
  Member(9105, "Eve", "T&T");
  Sessions(9105, "T&T");
  Exec("update Person_Session set Club_Name = 'Nowhere' where Person_ID = 9104");
  Exec("update Person_Session set Person_Status = 'Inactive', Points = 9 where Person_ID = 9105");
  Exec("update Person_Session set Points = 7 where Person_ID = 9101");
  ui().Expect(Box::Error("Dee Tester's Club Name of \"Nowhere\" is not valid for the 2026-2027 club year").Prefix());
  // Person 0 means every member: Ann's rows are recalculated, Dee's club is reported as not valid,
  // and Eve's inactive rows keep their 9 points.
  Main().RecalculateMemberPoints(0);
  EXPECT_EQ(Main().FLogMemoLines.back(),
            " >> Dee Tester's \"Nowhere\" Club Name is not valid for the 2026-2027 club year. No calculations were "
            "performed.");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Points = 7"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9105 and Points = 9"), Count("Person_Session where Person_ID = 9105"));

  // Cancel: No goes on, Yes stops.
  Exec("update Person_Session set Points = 7 where Person_ID = 9101");
  int asked = 0;
  // The request is raised from within the run, when it next pumps messages, because the question
  // is asked between rows. The flag is cleared after either answer, so the second run has to set
  // it again.
  ui().AtNextPump([&] { RecalculationCancelRequested = true; });
  ui().Expect(Box::Question("Do you want to cancel the recalculation procedure?")).Answer(mrNo);
  Main().RecalculateMemberPoints(9101);
  (void)asked;
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Points = 7"), 0);
  EXPECT_FALSE(RecalculationCancelRequested);
  Exec("update Person_Session set Points = 7 where Person_ID = 9101");
  ui().AtNextPump([&] { RecalculationCancelRequested = true; });
  ui().Expect(Box::Question("Do you want to cancel the recalculation procedure?")).Answer(mrYes);
  Main().RecalculateMemberPoints(9101);
  // Points of 7 mark rows not yet reached. Yes stops the run after one row, while after No none
  // was left at 7.
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Points <> 7"), 1);
  EXPECT_FALSE(RecalculationCancelRequested);
}

TEST_F(SessionPointsTest, NetPointsLastAttendAndNewSessionIDs) {
  Exec("update Person_Session set Points = 10 where Person_ID = 9101");
  const int rows = Count("Person_Session where Person_ID = 9101");
  for (int spent : {0, -5, 30}) {
    Exec("update Person_Session set Points_Spent = 0 where Person_ID = 9101");
    Exec("update Person_Session set Points_Spent = " + std::to_string(spent) +
         " where Person_ID = 9101 and Session_Date = '2026-11-11'");
    // Points spent are taken off the sum of the rows, but a negative amount counts as 0: 30 lowers
    // the result by 30, and -5 does not raise it.
    EXPECT_EQ(Main().GetPersonNetPoints(9101, "2026-2027"), rows * 10 - (spent > 0 ? spent : 0)) << spent;
  }

  Exec("update Person_Session set Attend = 1 where Person_ID = 9101 and Session_Date in ('2026-10-14', '2026-11-04')");
  Main().UpdateMemberLastAttendDate(9101);
  // The later of the two attended dates wins. The expected value is cast by the database so that
  // both sides come out in the same date format.
  EXPECT_EQ(Value("select Last_Attend from Person where Person_ID = 9101"), Value("select cast('2026-11-04' as date) from Person where Person_ID = 9101"));
  Exec("update Person_Session set Attend = 0 where Person_ID = 9101");
  Main().UpdateMemberLastAttendDate(9101);
  EXPECT_EQ(Value("select Last_Attend from Person where Person_ID = 9101"), "");

  // The calendar rebuilt: new IDs for the same dates.
  Exec("update Person_Session set Payment_ID = 77 where Person_ID = 9101 and Session_Date = '2026-11-11'");
  // The old ID has to be read before the calendar is replaced; the payment and the fee payment
  // below are tied to it.
  const std::string oldID = Value("select Session_ID from Club_Session where Club_Name = 'T&T' and Session_Date = '2026-11-11'");
  Exec("insert into Payment (Payment_ID, Household_ID, Person_ID, Session_ID, Amount, Unapplied_Amt, Type) values (77, 9001, 9101, " + oldID + ", 2, 0, 'Cash')");
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Session_ID, Amount) values (5, 77, 9101, " + oldID + ", 2)");
  const std::string last = Value("select max(Session_ID) from Club_Session");
  // The copies are inserted without a Session_ID and receive new ones above the highest so far,
  // which lets the delete below remove the old rows by ID alone.
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, IsClubDate, "
       "NeedsToBeUpdated) select Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, IsClubDate, "
       "NeedsToBeUpdated from Club_Session where Club_Name = 'T&T' and Club_Year = '2026-2027'");
  Exec("delete from Club_Session where Club_Name = 'T&T' and Session_ID <= " + last);
  Main().UpdatePersonSessionSessionIDs(9101, "T&T");
  const std::string newID =
      Value("select Session_ID from Club_Session where Club_Name = 'T&T' and Session_Date = '2026-11-11'");
  // If the ID had not changed, the three comparisons after this would pass without any re-linking.
  ASSERT_NE(newID, oldID);
  EXPECT_EQ(Value("select Session_ID from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"), newID);
  EXPECT_EQ(Value("select Session_ID from Payment where Payment_ID = 77"), newID);
  EXPECT_EQ(Value("select Session_ID from Fee_Payment where Payment_ID = 77"), newID);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Session_ID <= " + last), 0);
}

}  // namespace
}  // namespace kstest::foundation
