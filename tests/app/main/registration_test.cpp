// Registration for the current club year and the guest visits, over the
// starting folder's 2026-2027 (T&T annual dues 35.00).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Runs Main()'s registration, visit and guest credit routines against a database and reads the
// stored rows back through SQL. SetUp leaves one inactive T&T member, 9101, with session rows and
// a book, and the tests then change options, member or fee rows by Exec around the calls. The
// helpers gather what a registration touches: the person's own fields, the status copied into
// other tables, and the dues fees. Boxes are expected before the call that raises them, and later
// steps of a test build on rows left by earlier ones, so the order of statements matters.
class RegistrationTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    // Activity and Other are switched on and the rest off, so a registration has to change those
    // two permissions and leave Photo alone.
    Exec("update \"Option\" set SetActivityPermissionOnRegister = True, SetPhotoPermissionOnRegister = False, "
         "SetTravelPermissionOnRegister = False, SetOtherPermissionOnRegister = True, SetMedicalReleaseOnRegister = "
         "False, OtherPermissionTypeOnRegister = 'Field Trip', DuesAreCollected = True");
    Member(9101, "Ann", "T&T");
    Sessions(9101, "T&T");
    // The starting values differ from what registering writes: Activity goes from No to Yes, while
    // Photo stays N/A because its option is off. This follows Member and Sessions because it
    // overwrites the row Member made.
    Exec("update Person set Status = 'Inactive', Photo_Permission = 'N/A', Activity_Permission = 'No', "
         "Other_Permission = 'No' where Person_ID = 9101");
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (9101, 77, 'Book', 'Inactive')");
  }
  void Lock(int32_t aPerson) {
    Exec("update Person set IsCheckedOut = True where Person_ID = " + std::to_string(aPerson));
    // Exec changes the row outside the open tblPerson, so an open table is refreshed to pick up
    // the checked-out flag.
    if (Dm1().tblPerson->Active()) Dm1().tblPerson->Refresh();
  }
  std::string Person() {
    return Rows("select Status, Registration_Current, Registration_Date, Activity_Permission, Photo_Permission, "
                "Other_Permission, Other_Permission_Type from Person where Person_ID = 9101");
  }
  std::string Statuses() {
    // The distinct folds the session rows into one value when they agree, so Active/Active/Active
    // also shows that no session row was missed; a mix would put two values before the first
    // slash.
    return Rows("select distinct Person_Status from Person_Session where Person_ID = 9101") + "/" +
           Rows("select Person_Status from Book where Person_ID = 9101") + "/" +
           Rows("select Status from Household where Household_ID = 9001");
  }
  int DuesFees() { return Count("Fee where Person_ID = 9101 and For_Dues = True"); }
};

TEST_F(RegistrationTest, RegisteringAndUnregisteringSetTheOptionsPermissionsAndStatus) {
  const TDateTime day = Day(2026, 9, 2);
  Main().UpdatePersonRegistration(9101, "T&T", "Yes", day);
  EXPECT_EQ(Person(), "Active,Yes," + DateToStr(day) + ",Yes,N/A,Yes,Field Trip");
  EXPECT_EQ(Statuses(), "Active/Active/Active");
  EXPECT_EQ(Rows("select Fee_Description, Amount from Fee where Person_ID = 9101 and For_Dues = True"),
            "Dues for the 2026-2027 Club Year,35");
  Main().UpdatePersonRegistration(9101, "T&T", "Yes", day);
  EXPECT_EQ(DuesFees(), 1) << "one dues fee a year";

  // The stored creation day is moved back because a dues fee goes away with the registration only
  // on the day it was created.
  Exec("update Fee set Created = '2026-11-10 12:00:00' where Person_ID = 9101");
  Main().UpdatePersonRegistration(9101, "T&T", "No", day);
  // Unregistering empties the date and sets the permissions with a switched-on option back to No.
  // Photo is still N/A, and the permission type is kept.
  EXPECT_EQ(Person(), "Inactive,No,,No,N/A,No,Field Trip");
  EXPECT_EQ(Statuses(), "Inactive/Inactive/Inactive");
  EXPECT_EQ(DuesFees(), 1) << "a fee of yesterday stays";
}

TEST_F(RegistrationTest, TheDuesFeeOfTheRegistrationAndItsTakingBackTheSameDay) {
  // The setup is one SQL statement that removes a single condition for a dues fee, or empty for
  // the plain case.
  struct Case {
    std::string what, setup, club;
    int fees;
  } cases[] = {
      {"annual dues", "", "T&T", 1},
      {"no annual dues", "update Gen_Club_Name set Dues_Amt_Annual = 0 where Club_Name = 'T&T'", "T&T", 0},
      {"dues not collected", "update \"Option\" set DuesAreCollected = False", "T&T", 0},
      {"a leader", "update Person set Member_Type = 'Leader' where Person_ID = 9101", "T&T", 0},
  };
  // Settings are restored for each case because a setup stays in the database; dues of 0, for
  // example, would otherwise carry over and hide what the leader case tests.
  for (const Case& c : cases) {
    Exec("delete from Fee");
    Exec("update Gen_Club_Name set Dues_Amt_Annual = 35 where Club_Name = 'T&T'");
    Exec("update \"Option\" set DuesAreCollected = True");
    Exec("update Person set Member_Type = 'Clubber' where Person_ID = 9101");
    if (!c.setup.empty()) Exec(c.setup);
    Main().UpdatePersonRegistration(9101, c.club, "Yes", Day(2026, 9, 2));
    EXPECT_EQ(DuesFees(), c.fees) << c.what;
  }
  // Taken back the same day by the same user, with its journal row; by
  // another user it stays.
  Exec("update Person set Member_Type = 'Clubber' where Person_ID = 9101");
  // Emptied so that the single row checked at the end can come only from the taking back. The
  // loop's own delete from Fee must add no journal row, or that check would find more.
  Exec("delete from Deletion_Log");
  // The tests run as user 100, so rewriting Created_By to 101 makes the fee another user's:
  // creator 101 leaves 1 fee, creator 100 leaves 0.
  for (int32_t creator : {101, 100}) {
    Exec("delete from Fee");
    Main().UpdatePersonRegistration(9101, "T&T", "Yes", Day(2026, 9, 2));
    Exec("update Fee set Created_By = " + std::to_string(creator) + " where Person_ID = 9101");
    Main().UpdatePersonRegistration(9101, "T&T", "No", Day(2026, 9, 2));
    EXPECT_EQ(DuesFees(), creator == 100 ? 0 : 1) << creator;
  }
  EXPECT_EQ(Rows("select TableName from Deletion_Log"), "Fee");
}

TEST_F(RegistrationTest, LockedAndArchivedMembersStayUnchangedUnlessConfirmed) {
  Exec("update Person set Status = 'Archived' where Person_ID = 9101");
  ui().Expect(Box::Question("Ann Tester is currently listed as \"Archived\".\nAre you sure you want to change the "
                           "Registration to \"current and Status to \"Active\"?"))
      .Answer(mrNo);
  Main().UpdatePersonRegistration(9101, "T&T", "Yes", Day(2026, 9, 2));
  // Declining writes nothing at all: the field is still empty as at the start, not No.
  EXPECT_EQ(Value("select Registration_Current from Person where Person_ID = 9101"), "");
  ui().Expect(Box::Question("Ann Tester is currently listed as \"Archived\".").Prefix()).Answer(mrYes);
  Main().UpdatePersonRegistration(9101, "T&T", "Yes", Day(2026, 9, 2));
  EXPECT_EQ(Value("select Status from Person where Person_ID = 9101"), "Active");

  // The status is put back to Inactive so that the lock, and not the archived question, stops the
  // change. The earlier fee is left in place, hence the count of one below.
  Exec("update Person set Status = 'Inactive', Registration_Current = 'No' where Person_ID = 9101");
  Lock(9101);
  ui().Expect(Box::Information("Ann Tester is currently checked out, so you cannot change the Status at this time."));
  Main().UpdatePersonRegistration(9101, "T&T", "Yes", Day(2026, 9, 2));
  EXPECT_EQ(Value("select Status from Person where Person_ID = 9101"), "Inactive");
  EXPECT_EQ(DuesFees(), 1) << "only the confirmed registration's fee";
}

TEST_F(RegistrationTest, AVisitIsMarkedAndClearedUnlessTheRowHoldsMore) {
  const TDateTime visit = Day(2026, 11, 11);
  EXPECT_TRUE(Main().SetAttendanceForDateVisited(9101, visit));
  // The expected points are read from the club's settings for the year, so the check does not
  // depend on a fixed value.
  EXPECT_EQ(Rows("select Attend, Points from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"),
            "1," + Value("select Attendance_Pts from Gen_Club_Name where Club_Name = 'T&T' and Club_Year = "
                         "'2026-2027'"));
  EXPECT_EQ(Value("select Last_Attend from Person where Person_ID = 9101"), DateToStr(visit));
  EXPECT_FALSE(Main().SetAttendanceForDateVisited(9101, Day(2026, 11, 12))) << "no row that day";

  Exec("update Person_Session set Req_Section_Num = 1, Sections = 1 where Person_ID = 9101 and Session_Date = "
       "'2026-11-11'");
  ui().Expect(Box::Information("The attendance checkbox for Ann Tester on " + DateToStr(visit) +
                               " was not cleared because there are other items or sections marked for that date.")
                  .Prefix());
  // True is returned although the mark is kept, and again below when it is cleared, so the result
  // does not tell whether attendance was cleared.
  EXPECT_TRUE(Main().ClearAttendanceForDateVisited(9101, visit));
  EXPECT_EQ(Value("select Attend from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"), "1");
  Exec("update Person_Session set Req_Section_Num = 0, Sections = 0 where Person_ID = 9101 and Session_Date = "
       "'2026-11-11'");
  EXPECT_TRUE(Main().ClearAttendanceForDateVisited(9101, visit));
  EXPECT_EQ(Rows("select Attend, Points from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"),
            "0,0");
}

TEST_F(RegistrationTest, GuestsBroughtAreCreditedAndTakenBack) {
  Member(9102, "Guy", "T&T");
  const TDateTime visit = Day(2026, 11, 11);
  const int visitor =
      std::stoi(Value("select Visitor_Pts from Gen_Club_Name where Club_Name = 'T&T' and Club_Year = '2026-2027'"));
  const int attend =
      std::stoi(Value("select Attendance_Pts from Gen_Club_Name where Club_Name = 'T&T' and Club_Year = '2026-2027'"));
  // The count is added to the guests already credited on the row; marks holds Visitors_Num,
  // Visitors and Attend in that order.
  struct Step {
    int count;
    std::string marks;
    int points;
  } steps[] = {{1, "1,1,1", attend + visitor}, {1, "2,1,1", attend + 2 * visitor}, {-2, "0,0,1", attend},
               {-1, "0,0,1", attend}};
  // Traced: 1 and 1 give 2 guests and attend + 2 * visitor points, -2 returns to 0 guests and the
  // bare attendance points, and a further -1 stays at 0 instead of going negative. Attend remains
  // 1, so taking guests back does not undo the attendance.
  for (const Step& s : steps) {
    EXPECT_TRUE(Main().CreditClubberForVisitorBrought(9101, 9102, s.count, visit));
    EXPECT_EQ(Rows("select Visitors_Num, Visitors, Attend from Person_Session where Person_ID = 9101 and "
                   "Session_Date = '2026-11-11'"),
              s.marks)
        << s.count;
    EXPECT_EQ(Value("select Points from Person_Session where Person_ID = 9101 and Session_Date = '2026-11-11'"),
              std::to_string(s.points));
  }
  // A day without a session row gives false with no box expected; the locked record below gives
  // false with one.
  EXPECT_FALSE(Main().CreditClubberForVisitorBrought(9101, 9102, 1, Day(2026, 11, 12)));
  Lock(9101);
  ui().Expect(Box::Information("Guy's visit as a guest of Ann has been recorded. However, Ann's club session record "
                               "is locked")
                  .Prefix());
  EXPECT_FALSE(Main().CreditClubberForVisitorBrought(9101, 9102, 1, visit));
}

}  // namespace
}  // namespace kstest::foundation
