// The removal of duplicate club dates and of duplicate session rows, with
// the relink of the rows that named them, in maintenance mode.
#include "tests/app/maintenance/misc_procedures_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const char* const kClubDatesQuestion =
    "This procedure will delete duplicate Club_Session records for all Club Years. It was created to clean up errant "
    "duplicate records found in the Club_Session table. This procedure will loop through all Club_Session records "
    "and keep the first one of a specific Club_Name and Session_Date and delete any others with the same Club_Name "
    "and Session_Date. The Club_Session.Session_ID of the valid record will then be propagated to Person_Session "
    "records with a matching Club_Name and Session_Date as well as Visitor records with a matching Club_Name and "
    "Date_Visited.\r\rIt is only necessary to run this if you HAVE duplicates. You can check for duplicates by "
    "expanding all nodes under Admin > Club Setup > Club Calendars and examining the records for each club.\r\rDo you "
    "want to run this procedure?";
const char* const kSessionRowsQuestion =
    "This procedure will delete duplicate Person_Session records in the Current Club Year for all members. It was "
    "created to clean up problems encountered when a club ran the Data Merge utility because they wanted to combine "
    "two different databases, which normally works as long as a specific Club Name is only used once each week "
    "(e.g. Sparks is only used on Wednesday and Trek only used on Sunday). In their case they were running TWO full "
    "clubs on two separate nights each week and thus there were duplicate club names and records.\r\rThe objective "
    "here is to delete duplicates, but if there are two records for the same date, keep the one with an Attend value "
    "= 1.\r\rDo you want to run this procedure?";

class DuplicatesTest : public MiscProceduresTest {
 protected:
  void SetUp() override {
    MiscProceduresTest::SetUp();
    FKept = Value("select Session_ID from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'");
    ASSERT_FALSE(FKept.empty());
    // A second Sparks row on the date, named by a visit, a payment and its
    // application.
    Exec(
        "insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values ('2026-2027', 'Sparks', "
        "'2026-11-11', True)");
    FDuplicate = Value("select Max(Session_ID) from Club_Session");
    Exec(
        "insert into Visitor (Person_ID, Visitor_Name, Date_Visited, Club_Visited, Club_Year, Session_ID) values "
        "(9001, 'Val', '2026-11-11', 'Sparks', '2026-2027', " +
        FDuplicate + ")");
    Exec(
        "insert into Payment (Payment_ID, Household_ID, Session_ID, Club_Year, Amount, Unapplied_Amt) values (9301, "
        "9001, " +
        FDuplicate + ", '2026-2027', 0, 0)");
    Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Session_ID) values (9301, 9301, 0, " + FDuplicate + ")");
    Exec("update Person_Session set Session_ID = " + FDuplicate +
         " where Club_Name = 'Sparks' and Session_Date = '2026-11-11'");
  }
  bool InMaintenanceMode() { return Value("select InMaintenanceMode from Administration") == "True"; }
  std::string FKept, FDuplicate;
};

TEST_F(DuplicatesTest, TheFirstClubDateStaysAndEveryRowOfItsClubAndDateNamesIt) {
  const int dates = Count("Club_Session");
  for (const bool modeBefore : {false, true}) {
    SCOPED_TRACE(modeBefore);
    if (modeBefore) Main().InvokeMaintenanceModeWithoutMessageDlg();
    std::vector<std::string> log;
    RunMisc([&](Misc& d, TUiDriver& drv) {
      Answer(drv, d.cxButtonDeleteDupClub_SessionRecords, kClubDatesQuestion);
      log = d.LogLines();
    });
    EXPECT_EQ(InMaintenanceMode(), modeBefore);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Now looping through each Club_Session record looking for and removing duplicates...");
    EXPECT_EQ(log.back(), "Process Complete.");
    EXPECT_EQ(Count("Club_Session"), dates - 1);
    EXPECT_EQ(Rows("select Session_ID from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'"),
              FKept);
    EXPECT_EQ(
        Count("Person_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11' and Session_ID <> " + FKept),
        0);
    EXPECT_GT(Count("Person_Session where Session_ID = " + FKept), 0);
    for (const char* table : {"Visitor", "Payment", "Fee_Payment", "Person_Session"})
      EXPECT_EQ(Count(std::string(table) + " where Session_ID = " + FDuplicate), 0) << table;
    EXPECT_EQ(Value("select Session_ID from Visitor where Visitor_Name = 'Val'"), FKept);
    EXPECT_EQ(Value("select Session_ID from Payment where Payment_ID = 9301"), FKept);
    EXPECT_EQ(Value("select Session_ID from Fee_Payment where Payment_ID = 9301"), FKept);
  }
  Main().ReleaseMaintenanceModeWithoutMessageDlg();
}

TEST_F(DuplicatesTest, AFailureRollsBackShowsTheErrorAndReleasesMaintenanceMode) {
  const int dates = Count("Club_Session");
  RunMisc(
      [&](Misc& d, TUiDriver& drv) {
        Answer(drv, d.cxButtonDeleteDupClub_SessionRecords, kClubDatesQuestion,
               {Box::Error(std::string("The transaction has been rolled back due to the following error: \r") +
                           Misc::kFailure)});
      },
      [](Misc& d) { d.FailBeforeCommit = true; });
  EXPECT_EQ(Count("Club_Session"), dates);
  EXPECT_EQ(Value("select Session_ID from Payment where Payment_ID = 9301"), FDuplicate);
  EXPECT_FALSE(InMaintenanceMode());
  EXPECT_FALSE(Main().FInMaintenanceMode);
}

TEST_F(MiscProceduresTest, SessionRowsAreRelinkedToTheirClubDatesAndAFailingMemberIsLogged) {
  const int rows = Count("Person_Session");
  const std::string year = "Club_Year = '2026-2027'";
  // Sparks' club dates made again under new IDs; a dues payment of one
  // member names the old one.
  const std::string firstNew = std::to_string(std::stoi(Value("select Max(Session_ID) from Club_Session")) + 1);
  Exec(
      "insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, IsClubDate) select "
      "Club_Year, Club_Name, Session_Date, Week_Number, Meeting_Day, IsClubDate from Club_Session where Club_Name = "
      "'Sparks' and " +
      year);
  Exec("delete from Club_Session where Club_Name = 'Sparks' and " + year + " and Session_ID < " + firstNew);
  const std::string sparks =
      " from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
      "R.Club_Name = 'Sparks' and R." +
      year;
  const std::string failing = Value("select Min(P.Person_ID)" + sparks);
  const std::string payer = Value("select Max(P.Person_ID)" + sparks);
  ASSERT_NE(failing, payer);
  const std::string old =
      Value("select Session_ID from Person_Session where Person_ID = " + payer + " and Session_Date = '2026-11-11'");
  Exec(
      "insert into Payment (Payment_ID, Household_ID, Person_ID, Session_ID, Club_Year, Amount, Unapplied_Amt) "
      "values (9302, 9001, " +
      payer + ", " + old + ", '2026-2027', 0, 0)");
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Amount, Person_ID, Session_ID) values (9302, 9302, 0, " + payer +
       ", " + old + ")");
  Exec("update Person_Session set Payment_ID = 9302 where Person_ID = " + payer + " and Session_Date = '2026-11-11'");
  const std::string name = Value("select First_Name from Person where Person_ID = " + failing) + " " +
                           Value("select Last_Name from Person where Person_ID = " + failing);
  std::vector<std::string> log;
  RunMisc(
      [&](Misc& d, TUiDriver& drv) {
        Answer(drv, d.cxButtonDeleteDupPerson_SessionRecords, kSessionRowsQuestion);
        log = d.LogLines();
      },
      [&](Misc& d) { d.FailingRelinks = {std::stoi(failing)}; });
  EXPECT_EQ(Count("Person_Session"), rows);
  const std::vector<std::string> expected = {
      "Now looping through each member's set of session records looking for and removing duplicates...",
      "Done",
      " ",
      "Now updating all Person_Session records to the correct Session_IDs...",
      "... >> the row is locked (" + name +
          "). Open this member's record, then open the Roles dialog from the right-click popup menu, and make "
          "corrections.",
      " ",
      "Process Complete."};
  EXPECT_EQ(log, expected);
  const std::string stale = "Person_Session where Club_Name = 'Sparks' and " + year + " and Session_ID < " + firstNew;
  EXPECT_EQ(Count(stale + " and Person_ID = " + failing),
            Count("Person_Session where Club_Name = 'Sparks' and " + year + " and Person_ID = " + failing));
  EXPECT_EQ(Count(stale + " and Person_ID <> " + failing), 0);
  const std::string now =
      Value("select Session_ID from Club_Session where Club_Name = 'Sparks' and Session_Date = '2026-11-11'");
  EXPECT_EQ(Value("select Session_ID from Payment where Payment_ID = 9302"), now);
  EXPECT_EQ(Value("select Session_ID from Fee_Payment where Payment_ID = 9302"), now);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

}  // namespace
}  // namespace kstest::foundation
