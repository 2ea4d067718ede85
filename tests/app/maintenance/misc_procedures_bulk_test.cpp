// The bulk resets in one transaction (handbooks, inventory, net points), a
// failure before their commit, the fee balances of every club year and the
// Trek guideposts.
#include "tests/app/maintenance/misc_procedures_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const char* const kDeleteHandbooks =
    "Are you sure you want to delete ALL Handbooks for ALL Members and ALL Awards related to those Handbooks and "
    "their Sections?";
const char* const kResetInventory =
    "Are you sure you want to reset the Qty in Stock, Order Level, and Order Qty to Zero for All Inventory Items?  "
    "Note: The Qty on Order, Last Order Date and Last Order ID, and On Order values will be set to null.";
const char* const kResetOrders =
    "Are you sure you want to clear the values for \"On Order\", \"Last Order ID\", and \"Last Ordered Date\" for All "
    "Inventory Items?";
const char* const kResetPoints =
    "Are you sure you want to reset the Net Points for All Members to Zero? \r\rNote: This is accomplished by "
    "effectively \"spending\" each member's total net points. The database tracks the number of points spent for "
    "each weekly session, in this case the expenditure will be attributed to the Current Club Date as indicated in the "
    "Current Club Date field in the tool bar of the Main Form.";

class BulkProceduresTest : public MiscProceduresTest {
 protected:
  void SetUp() override {
    MiscProceduresTest::SetUp();
    Exec("insert into Award (Person_ID, Award_Source, Award_Name) values (9001, 'Section Group', 'Kept')");
    Exec(
        "update Inventory set qty_in_stock = 5, Order_Level = 2, Order_Qty = 3, Last_Ordered = '2026-10-01', "
        "Last_Order_ID = 12, is_on_order = True");
  }
  std::string Inventory() {
    return Rows(
        "select Inventory_ID, qty_in_stock, Order_Level, Order_Qty, Last_Ordered, Last_Order_ID, is_on_order "
        "from Inventory order by Inventory_ID");
  }
};

TEST_F(BulkProceduresTest, EachResetChangesItsColumnsOnEveryRow) {
  ASSERT_GT(Count("Book"), 0);
  ASSERT_GT(Count("Section"), 0);
  ASSERT_GT(Count("Inventory"), 0);
  const int groupAwards = Count("Award where Award_Source = 'Section Group'");
  RunMisc([&](Misc& d, TUiDriver& drv) {
    Answer(drv, d.cxButtonDeleteAllHandbooks, kDeleteHandbooks);
    EXPECT_EQ(d.cxProgressBar1->Position(), 0);
    Answer(drv, d.cxButtonResetInventoryQOO, kResetOrders);
  });
  EXPECT_EQ(Count("Book"), 0);
  EXPECT_EQ(Count("Section"), 0);
  EXPECT_EQ(Count("Award where Award_Source in ('Section', 'Book')"), 0);
  EXPECT_EQ(Count("Award where Award_Source = 'Section Group'"), groupAwards);
  EXPECT_EQ(Count("Person where Primary_Book <> '' or Primary_Book_ID <> 0"), 0);
  EXPECT_EQ(Count("Inventory where qty_in_stock = 5 and Order_Level = 2 and Order_Qty = 3 and Last_Ordered is null "
                  "and Last_Order_ID is null and is_on_order = False"),
            Count("Inventory"));
  RunMisc([&](Misc& d, TUiDriver& drv) { Answer(drv, d.cxButtonResetInventory, kResetInventory); });
  EXPECT_EQ(Count("Inventory where qty_in_stock = 0 and Order_Level = 0 and Order_Qty = 0 and Last_Ordered is null "
                  "and Last_Order_ID is null and is_on_order = False"),
            Count("Inventory"));
  EXPECT_TRUE(ErrorLogDescriptions().empty());
}

TEST_F(BulkProceduresTest, AFailureBeforeTheCommitLeavesEveryRowLogsAndShowsNoBox) {
  struct Case {
    TButton* TFormDBMiscUtils::*button;
    const char* question;
    const char* name;
  };
  const Case cases[] = {
      {&TFormDBMiscUtils::cxButtonDeleteAllHandbooks, kDeleteHandbooks, "cxButtonDeleteAllHandbooks"},
      {&TFormDBMiscUtils::cxButtonResetInventory, kResetInventory, "cxButtonResetInventory"},
      {&TFormDBMiscUtils::cxButtonResetInventoryQOO, kResetOrders, "cxButtonResetInventoryQOO"},
      {&TFormDBMiscUtils::cxButtonResetMemberPointsToZero, kResetPoints, "cxButtonResetMemberPointsToZero"},
  };
  const auto state = [&] {
    return std::to_string(Count("Book")) + "/" + std::to_string(Count("Section")) + "/" +
           std::to_string(Count("Award")) + "/" + Rows("select Count(*) from Person where Primary_Book_ID <> 0") + "/" +
           Inventory() + "/" + Rows("select Sum(Points_Spent) from Person_Session");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = state();
    const size_t logged = ErrorLogDescriptions().size();
    RunMisc([&](Misc& d, TUiDriver& drv) { Answer(drv, d.*c.button, c.question); },
            [](Misc& d) { d.FailBeforeCommit = true; });
    EXPECT_EQ(state(), before);
    ExpectFailureLogged(c.name, logged);
  }
}

TEST_F(BulkProceduresTest, NetPointsAreSpentOnTheCurrentClubDateOnlyByMembersWithARowThere) {
  // Two clubbers with rows on the club date and one without; each with 400
  // points in the year and 150 spent on an earlier date.
  const std::string today = "'2026-11-11'", earlier = "'2026-10-14'";
  const std::string onToday = " from Person_Session where Member_Type = 'Clubber' and Session_Date = " + today;
  const std::string withRow = Value("select Min(Person_ID)" + onToday);
  const std::string withoutRow = Value("select Max(Person_ID)" + onToday);
  ASSERT_NE(withRow, withoutRow);
  Exec("delete from Person_Session where Person_ID = " + withoutRow + " and Session_Date = " + today);
  for (const std::string& id : {withRow, withoutRow}) {
    Exec("update Person_Session set Points = 0, Points_Spent = 0 where Person_ID = " + id);
    Exec("update Person_Session set Points = 400, Points_Spent = 150 where Person_ID = " + id +
         " and Session_Date = " + earlier);
  }
  RunMisc([&](Misc& d, TUiDriver& drv) { Answer(drv, d.cxButtonResetMemberPointsToZero, kResetPoints); });
  EXPECT_EQ(
      Value("select Points_Spent from Person_Session where Person_ID = " + withRow + " and Session_Date = " + today),
      "400");
  EXPECT_EQ(Main().GetPersonNetPoints(std::stoi(withRow), "2026-2027"), 0);
  EXPECT_EQ(Value("select Sum(Points_Spent) from Person_Session where Person_ID = " + withoutRow), "150");
  EXPECT_EQ(Main().GetPersonNetPoints(std::stoi(withoutRow), "2026-2027"), 250);
}

TEST_F(BulkProceduresTest, TheBalanceOfEveryFeeOfEveryClubYearIsRecomputed) {
  const std::string fees = Rows("select Fee_ID from Fee order by Fee_ID");
  ASSERT_FALSE(fees.empty());
  Exec("update Fee set Club_Year = '2025-2026' where Fee_ID = " + fees.substr(0, fees.find('|')));
  Exec("update Fee set Balance_Due = 999");
  const auto feeLines = [] {
    int n = 0;
    for (const std::string& line : BrokenMoneyInvariants()) n += line.rfind("fee balance:", 0) == 0;
    return n;
  };
  ASSERT_GE(feeLines(), 3);
  RunMisc([&](Misc& d, TUiDriver& drv) {
    Answer(drv, d.cxButtonRecalcBalanceOnAllFees,
           "This procedure will recalculate the Balance Due on All Fee records for All Club Years. The Admin > "
           "Database Utilities > Optimize procedure does this only for the Current Club Year, thus if you have several "
           "Fees from a prior year that are displaying an inaccurate Balance Due and you do not want to edit them "
           "individually, run this procedure.\r\rDo you want to run this procedure?");
    EXPECT_EQ(d.cxLabelMessage->Caption(), "Done.");
    EXPECT_TRUE(d.cxButtonRecalcBalanceOnAllFees->Enabled());
    EXPECT_EQ(d.cxButtonClose->Caption(), "&Close");
  });
  EXPECT_EQ(feeLines(), 0);
}

TEST_F(BulkProceduresTest, ACompletedLessonCompletesItsTwoGuidepostsWithItsDate) {
  const auto section = [&](int32_t aPerson, int32_t aSection, const char* aName, const char* aCompleted,
                           const char* aDate) {
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Section_Name, Completed, Completed_Date) values (" +
         std::to_string(aPerson) + ", 166, " + std::to_string(aSection) + ", '" + aName + "', '" + aCompleted + "', " +
         aDate + ")");
  };
  Exec("delete from Book where Book_ID = 166");
  Exec("delete from Section where Book_ID = 166");
  Exec(
      "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status) values "
      "(9201, 9001, 'Tess', 'Tester', 'Tester, Tess', 'Clubber', 'Active')");
  Exec(
      "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status) values "
      "(9202, 9001, 'Ugo', 'Tester', 'Tester, Ugo', 'Clubber', 'Active')");
  for (int32_t p : {9201, 9202})
    Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status) values (" + std::to_string(p) +
         ", 166, 'Trek Billboard Series', 'Active')");
  section(9201, 1730, "Lesson 5", "Yes", "'2026-10-21'");
  section(9201, 1953, "Guidepost 5a", "No", "null");
  section(9201, 1954, "Guidepost 5b", "No", "null");
  section(9201, 1731, "Lesson 6", "No", "null");
  section(9201, 1955, "Guidepost 6a", "No", "null");
  section(9201, 1956, "Guidepost 6b", "No", "null");
  // Completed lessons, one without guideposts, and no guidepost rows.
  section(9202, 1726, "Lesson 1", "Yes", "'2026-10-07'");
  section(9202, 1738, "Lesson 13", "Yes", "'2026-10-07'");
  std::string announced;
  RunMisc([&](Misc& d, TUiDriver& drv) {
    ui().AtNextPump([&] { announced = d.cxLabelMessage->Caption(); });
    Answer(drv, d.cxButtonSetGuidepostsAsCompleted,
           "This procedure will review all Trek Billboard Series handbooks and set the Guidepost sections as "
           "\"Completed\" if their related main Lesson section has been completed. The completion date used will be "
           "that of the related Lesson.\r\rNote: The new Guidepost sections were added in mid-year and thus would "
           "not have been available to mark as completed through the normal course of recording handbook progress. "
           "This procedure was created to save you the time and trouble of having to go back and manually edit those "
           "newly added sections. It should be noted however that the Guidepost Completed Date value may not be "
           "accurate since the date being used is that of the related \"Lesson\".\r\rDo you want to run this "
           "procedure?");
    EXPECT_EQ(d.cxLabelMessage->Caption(), "");
    EXPECT_TRUE(d.cxButtonSetGuidepostsAsCompleted->Enabled());
  });
  EXPECT_EQ(announced, "2 Trek Billboard Series handbooks will be reviewed...");
  EXPECT_EQ(Rows("select Section_ID, Completed, Completed_Date from Section where Person_ID = 9201 order by "
                 "Section_ID"),
            "1730,Yes,10/21/2026|1731,No,|1953,Yes,10/21/2026|1954,Yes,10/21/2026|1955,No,|1956,No,");
  EXPECT_EQ(Count("Section where Person_ID = 9202"), 2);
}

}  // namespace
}  // namespace kstest::foundation
