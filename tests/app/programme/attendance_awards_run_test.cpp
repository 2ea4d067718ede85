// The attendance award procedure without its dialog: the completeness check
// of the rules, who is eligible in a quarter or semester, the award rows and
// their stock, the item chosen by the award set and the Wing Badge, repeated
// runs, the lock rule of the copies, a club without a rule, cancelling and
// a failing post.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "app/programme/attendance_awards_run.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/datetime.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/programme/attendance_awards_fixture.h"

namespace kstest::foundation {
namespace {

// Runs the attendance award procedure directly, with no dialog, and compares its lists, counters,
// summary texts and stored rows with worked cases. Run is shared by the calls within a test: each
// ReviewMembers starts its lists and counts afresh, while Award rows of earlier calls stay and
// keep a repeated award from being created, which is why several tests delete them in between. The
// lists name who was eligible and the counters say how many rows were made, so the two can differ.
// A cancelled walk still returns true; a failed post returns false.
class AttendanceAwardsRunTest : public AttendanceAwardsTest {
 protected:
  TAttendanceAwardsRun Run;
};

TEST_F(AttendanceAwardsRunTest, IncompleteRulesStopTheRunWithTheTextOfTheirCategory) {
  const std::string rest =
      " Before you can run this procedure you will need to go to Admin > Awards > Attendance Awards and specify "
      "which clubs should be included and the appropriate Award for each.\n\nNote: Each Attendance Award must "
      "have the Inventory Item # filled in. If you discover any blank Item #s, reselect the Award Name and the "
      "Item # will be looked up for you. Also make sure that a Term is selected.";
  const std::string club = "The Club Attendance Award criteria is incomplete." + rest;
  const std::string church = "The Church Attendance Award criteria is incomplete." + rest;
  // The first three cases each leave out one of item, name and term; an unknown term such as
  // Monthly counts as missing too. The last rule is blank but not included, so it is not checked.
  struct TCase {
    const char* Category;
    const char* Term;
    const char* Item;
    const char* Name;
    bool Include;
    std::string Expected;
  } cases[] = {
      {"Club", "Quarter", "", "Pin", true, club},        {"Club", "Quarter", "83069", "", true, club},
      {"Club", "", "83069", "Pin", true, club},          {"SS", "Quarter", "", "Pin", true, church},
      {"SS", "", "KA3021", "Pin", true, church},         {"Club", "Monthly", "83069", "Pin", true, club},
      {"Club", "", "", "", false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Category) + "/" + c.Term + "/" + c.Item + "/" + c.Name);
    Rule("Cubbies", c.Category, c.Term, 0, c.Item, c.Include, c.Name);
    EXPECT_EQ(TAttendanceAwardsRun::IncompleteCriteriaMessage(), c.Expected);
    // Rule clears only its own category, so without this an incomplete Club row would still be
    // there when an SS case runs.
    Exec("delete from Gen_Attendance_Award where Base_Club = 'Cubbies'");
  }
}

TEST_F(AttendanceAwardsRunTest, EligibilityFollowsTheTermAndTheAbsencesAllowed) {
  // Max is the number of unexcused absences still allowed. At 1, a single missed date costs nobody
  // an award. In the semester row C drops off the club list, because a 2nd quarter run then counts
  // the 1st quarter as well. Run for the 1st or 3rd quarter, a semester rule gives nothing even
  // with 9 allowed, since a semester ends with the 2nd or 4th.
  struct TCase {
    const char* Name;
    const char* Term;
    int Max;
    const char* Quarter;
    std::string Club, Church;
  } cases[] = {
      // 9201 excused, 9202 unexcused in the 2nd quarter, 9203 unexcused in
      // the 1st, 9204 absent from church only.
      {"quarter, none allowed", "Quarter", 0, "2nd", "Tester, A|Tester, C", "Tester, A|Tester, B|Tester, C"},
      {"quarter, one allowed", "Quarter", 1, "2nd", "Tester, A|Tester, B|Tester, C|Tester, D",
       "Tester, A|Tester, B|Tester, C|Tester, D"},
      {"semester of the 2nd quarter", "Semester", 0, "2nd", "Tester, A", "Tester, A|Tester, B|Tester, C"},
      {"semester run for its 1st quarter", "Semester", 9, "1st", "", ""},
      {"semester run for the 3rd quarter", "Semester", 9, "3rd", "", ""},
  };
  Attending(9201, "A", "Sparks");
  Absent(9201, "Sparks", "2nd", true);
  Attending(9202, "B", "Sparks");
  Absent(9202, "Sparks", "2nd", false);
  Attending(9203, "C", "Sparks");
  Absent(9203, "Sparks", "1st", false);
  Attending(9204, "D", "Sparks");
  // D misses both church and club on the same date, so with 0 allowed D is on neither list, and
  // with 1 allowed on both.
  Absent(9204, "Sparks", "2nd", false, true);
  Absent(9204, "Sparks", "2nd", false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // ClubCreated is compared below with the length of the list, which holds only if no award from
    // the case before is found.
    Exec("delete from Award");
    Rule("Sparks", "Club", c.Term, c.Max, "83069");
    Rule("Sparks", "SS", c.Term, c.Max, "KA3021");
    ASSERT_TRUE(Run.ReviewMembers(Criteria(c.Quarter)));
    EXPECT_EQ(Join(Run.ClubList), c.Club);
    EXPECT_EQ(Join(Run.ChurchList), c.Church);
    EXPECT_EQ(Run.ClubCreated, static_cast<int>(Run.ClubList.size()));
    EXPECT_EQ(Count("Award where Award_Source = 'Club Attendance'"), Run.ClubCreated);
    EXPECT_EQ(Count("Award where Award_Source = 'Church Attendance'"), Run.ChurchCreated);
  }
}

TEST_F(AttendanceAwardsRunTest, TheMemberTypeChoosesWhoIsReviewedInFilingNameOrder) {
  // Zed is added first, with an id between those of Amy and Lee, so the last list, Amy, Lee, Zed,
  // follows neither the ids nor the order of adding.
  Attending(9212, "Zed", "T&T");
  Attending(9211, "Amy", "Sparks");
  Attending(9213, "Lee", "Sparks", "Leader");
  TAttendanceAwardCriteria c = Criteria();
  ASSERT_TRUE(Run.ReviewMembers(c));
  EXPECT_EQ(Join(Run.ClubList), "Tester, Amy|Tester, Zed");
  c.MemberType = "Leader";
  ASSERT_TRUE(Run.ReviewMembers(c));
  EXPECT_EQ(Join(Run.ClubList), "Tester, Lee");
  // All three already have their awards from the runs above; they are listed all the same, because
  // the list shows who is eligible.
  c.MemberType = "All Members";
  ASSERT_TRUE(Run.ReviewMembers(c));
  EXPECT_EQ(Join(Run.ClubList), "Tester, Amy|Tester, Lee|Tester, Zed");
}

TEST_F(AttendanceAwardsRunTest, TheAwardRowsCarryThePeriodTheDatesAndTheStock) {
  // The club rule goes by semester and the church rule stays on the quarter, so one 2nd quarter
  // run must label its rows 1st Semester and 2nd Quarter.
  Rule("Truth & Training", "Club", "Semester", 0, "KA4021");
  Attending(9221, "Tia", "T&T");
  const std::string stock = "select qty_in_stock from Inventory where Item_Number = 'KA4021'";
  const std::string before = Value(stock);
  TAttendanceAwardCriteria c = Criteria();
  ASSERT_TRUE(Run.ReviewMembers(c));
  EXPECT_EQ(Rows("select Award_Source, Award_Info, Note, Club_Year, Award_Received, Date_Received, AdjustInventory "
                 "from Award where Person_ID = 9221 order by Award_Source"),
            "Church Attendance,2026-2027 2nd Quarter,2026-2027 2nd Quarter,2026-2027,No,,False|"
            "Club Attendance,2026-2027 1st Semester,2026-2027 1st Semester,2026-2027,No,,False");
  EXPECT_EQ(Count("Award where Person_ID = 9221 and Date_Earned = '" + FormatDateTime("yyyy-mm-dd", c.DateEarned) +
                  "' and Created is not null and Created_By = 100 and Modified_By = 100"),
            2);
  EXPECT_EQ(Value(stock), before);

  // Without this the second run would find both awards and create none, leaving no new row to
  // check for date received and stock.
  Exec("delete from Award");
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  c.AwardReceived = true;
  c.DateReceived = EncodeDate(2027, 1, 6);
  ASSERT_TRUE(Run.ReviewMembers(c));
  EXPECT_EQ(Rows("select Award_Received, Date_Received, AdjustInventory from Award where Person_ID = 9221 and "
                 "Item_Number = 'KA4021'"),
            Rows("select 'Yes', cast('2027-01-06' as date), True from Inventory where Item_Number = 'KA4021'"));
  EXPECT_EQ(std::stoi(Value(stock)), std::stoi(before) - 1);
}

TEST_F(AttendanceAwardsRunTest, TheAwardSetOfThePrimaryBookChoosesTheItemAndTheWingBadge) {
  // The rule's jewel is swapped to suit the set: Old Jewels turns 83069 into 12896, while Jewels
  // turns 12896 into 83069 and adds KA302WB. Standard leaves the item alone, and so does Jewels
  // when the rule names KA3021, which is neither jewel.
  struct TCase {
    const char* Item;
    const char* Set;
    std::string Expected;
  } cases[] = {
      {"83069", "Old Jewels", "9231,12896,Club Attendance"},
      {"12896", "Jewels", "9231,83069,Club Attendance|9231,KA302WB,Club Attendance"},
      {"12896", "Standard", "9231,12896,Club Attendance"},
      {"KA3021", "Jewels", "9231,KA3021,Club Attendance"},
  };
  Rule("Sparks", "SS", "Quarter", 0, "KA3021", false);
  Attending(9231, "Sam", "Sparks");
  Exec("update Person set Primary_Book_ID = 302 where Person_ID = 9231");
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Item) + " " + c.Set);
    Rule("Sparks", "Club", "Quarter", 0, c.Item);
    Exec("delete from Award");
    Exec("delete from Book where Person_ID = 9231");
    Exec(std::string("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, IsPrimary, IsCurrent, "
                     "Award_Set) values (9231, 302, 'Sparks Handbook', 'Active', True, True, '") + c.Set + "')");
    ASSERT_TRUE(Run.ReviewMembers(Criteria()));
    EXPECT_EQ(Awards(), c.Expected);
  }
  Rule("Sparks", "Club", "Quarter", 0, "83069");
  // The Wing Badge is given once.
  Exec("delete from Award where Item_Number = '83069'");
  Exec("update Award set Award_Info = 'earlier'");
  Exec("update Book set Award_Set = 'Jewels'");
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  EXPECT_EQ(Count("Award where Item_Number = 'KA302WB'"), 1);
  // The name comes from the item's inventory description, not from the rule, whose own name is
  // Rule award.
  EXPECT_EQ(Rows("select Award_Name, Award_Info from Award where Item_Number = '83069'"),
            "Attendance Jewel 83069,2026-2027 2nd Quarter");
  // An item without a description.
  Exec("update Inventory set Description = '' where Item_Number = '83069'");
  Exec("delete from Award");
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  EXPECT_EQ(Value("select Award_Name from Award where Item_Number = '83069'"), "Attendance Award <Type Unknown>");
}

TEST_F(AttendanceAwardsRunTest, ASecondRunOfTheQuarterCreatesNothingAndSaysSo) {
  Attending(9241, "Ava", "Sparks");
  Attending(9242, "Bo", "T&T");
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  EXPECT_EQ(Run.ClubSummary(), "2 members were eligible for a Club Attendance Award, and 2 Award records were created.");
  const std::string first = Awards();
  // Both members are still eligible but their rows exist, so 2 against 0 brings in the note; when
  // the counts agree, as above, the summary ends after its first sentence.
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  EXPECT_EQ(Awards(), first);
  EXPECT_EQ(Run.ClubSummary(),
            "2 members were eligible for a Club Attendance Award, and 0 Award records were created.\n\nNote: The "
            "counts differ because one or more matching Attendance Award records already exist.");
  EXPECT_EQ(Run.ChurchSummary(),
            "2 members were eligible for a Church Attendance Award, and 0 Award records were created.\n\nNote: The "
            "counts differ because one or more matching Church Attendance Award records already exist.");
}

TEST_F(AttendanceAwardsRunTest, TheCopiesReviewOnlyTheMembersTheyMayChange) {
  Attending(9251, "Ann", "Sparks");
  Attending(9252, "Ben", "T&T");
  // Key 7 ties Ben to the checkout rows inserted below. The primary leaves such a member out, and
  // the copy holding that key reviews nobody else.
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 7 where Person_ID = 9252");
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  EXPECT_EQ(Join(Run.ClubList), "Tester, Ann");
  EXPECT_EQ(Count("Award where Person_ID = 9252"), 0);

  // A checkout can be by club or by household. Either table alone must be enough for Ben to be
  // reviewed, so both are emptied before one row goes in.
  for (const char* checkout :
       {"insert into Club_Checkout (Checkout_Key, Club_Names, SecondaryDb_Name, IsSelected, IsCheckedOut) values "
        "(7, 'T&T', 'Copy', True, True)",
        "insert into Household_Checkout (Letter, Hh_Count, IsSelected, Checkout_Key) values ('T', 1, True, 7)"}) {
    SCOPED_TRACE(checkout);
    Exec("delete from Award");
    Exec("delete from Club_Checkout");
    Exec("delete from Household_Checkout");
    Exec(checkout);
    SetIsPrimaryDatabase(false);
    // Kept in a variable so the primary flag is put back before ASSERT_TRUE, which leaves the test
    // at once on a failure.
    const bool done = Run.ReviewMembers(Criteria());
    SetIsPrimaryDatabase(true);
    ASSERT_TRUE(done);
    EXPECT_EQ(Join(Run.ClubList), "Tester, Ben");
    EXPECT_EQ(Count("Award where Person_ID = 9251"), 0);
  }
}

TEST_F(AttendanceAwardsRunTest, AClubWithoutARuleIsReportedOnceAndTheWalkGoesOn) {
  Attending(9261, "Ann", "Cubbies");
  Attending(9262, "Ben", "Sparks");
  // One box is expected although Ann's club has neither a club nor a church rule. The text puts
  // the first name first, unlike the lists.
  ui().Expect(Box::Error("The system could not determine Ann Tester's attendance award eligibility because of "
                         "his/her current Club assignment. \n\nMake a note of this because you will need to review "
                         "this clubber's attendance and manually create an Award record if earned."));
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  ui().VerifyAllUsed();
  EXPECT_EQ(Join(Run.ClubList), "Tester, Ben");
}

TEST_F(AttendanceAwardsRunTest, StoppingAfterAMemberKeepsTheAwardsSoFar) {
  Attending(9271, "Ann", "Sparks");
  Attending(9272, "Ben", "Sparks");
  Attending(9273, "Cy", "Sparks");
  std::vector<int> seen;
  // Called after each member with the number done and the total; returning true stops the walk.
  // Each call is stored as one number, so 13 is 1 of 3 and 23 is 2 of 3. Ben, the second, is
  // already finished by then and keeps the award.
  ASSERT_TRUE(Run.ReviewMembers(Criteria(), [&](int32_t aDone, int32_t aTotal) {
    seen.push_back(aDone * 10 + aTotal);
    return aDone == 2;
  }));
  EXPECT_TRUE(Run.Cancelled);
  EXPECT_EQ(seen, (std::vector<int>{13, 23}));
  EXPECT_EQ(Join(Run.ClubList), "Tester, Ann|Tester, Ben");
  EXPECT_EQ(Count("Award where Person_ID = 9273"), 0);
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
}

TEST_F(AttendanceAwardsRunTest, AFailingPostRollsBackThatAwardAndItsStockAndEndsTheRun) {
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  // With church off each member causes one post, so the third post is the one for C.
  Rule("Sparks", "SS", "Quarter", 0, "KA3021", false);
  for (int32_t id : {9281, 9282, 9283, 9284}) Attending(id, std::string(1, static_cast<char>('A' + id - 9281)), "Sparks");
  const std::string stock = "select qty_in_stock from Inventory where Item_Number = '83069'";
  const std::string message = ksdb::EKSDBEngineError(ksdb::KSDB_KEYVIOL).what();
  int posts = 0;
  // The hook sits on the shared award table and refers to the local posts, so it has to come off
  // again as soon as the run returns.
  Dm1().tblAward->BeforePost = [&posts](TDataSet*) {
    if (++posts == 3) throw ksdb::EKSDBEngineError(ksdb::KSDB_KEYVIOL);
  };
  ui().Expect(Box::Error(message));
  const bool done = Run.ReviewMembers(Criteria());
  Dm1().tblAward->BeforePost = nullptr;
  EXPECT_FALSE(done);
  ui().VerifyAllUsed();
  // The awards of A and B were already stored and stay; the one for C is undone and D is never
  // reached. The stock ends at 10 - 2 = 8, with nothing taken for C.
  EXPECT_EQ(Awards(), "9281,83069,Club Attendance|9282,83069,Club Attendance");
  EXPECT_EQ(Value(stock), "8");
  EXPECT_EQ(Count("Error_Log where Error_Description like 'FormAttendanceAwardsDlg.Generate: KSDB Engine Error # 9729 %'"), 1);
  EXPECT_FALSE(Dm0().KSDBDatabase1->InTransaction());
}

TEST_F(AttendanceAwardsRunTest, AnItemHeldByAnotherCopyIsAwardedWithoutItsStock) {
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  Rule("Sparks", "SS", "Quarter", 0, "KA3021", false);
  Attending(9291, "Ann", "Sparks");
  TOtherCopy other(DataFolder(), "Inventory");
  other.Table.Open();
  ASSERT_TRUE(other.Table.Locate("Item_Number", Variant(std::string("83069")), {}));
  // Holds the jewel's record as another user would until Cancel, so the run cannot take from the
  // stock: it still makes the award, but with AdjustInventory False, and the quantity stays 10.
  other.Table.Edit();
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  other.Table.Cancel();
  EXPECT_EQ(Rows("select Item_Number, AdjustInventory from Award where Person_ID = 9291"), "83069,False");
  EXPECT_EQ(Value("select qty_in_stock from Inventory where Item_Number = '83069'"), "10");
}

TEST_F(AttendanceAwardsRunTest, AnLITGetsTheClubAwardOnlyInTheBaseClubOfHisPrimaryClub) {
  // Lia has two primary roles: a clubber in T&T, the one read as his
  // primary club, and LIT in Sparks.
  Attending(9296, "Lia", "T&T");
  Exec("update Person set LIT = 'Yes' where Person_ID = 9296");
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9296, "
       "'2026-2027', 'Sparks', 'LIT', 'Red', True)");
  ASSERT_EQ(Main().GetPrimaryClubNameForMember(9296), "T&T");
  ASSERT_TRUE(Run.ReviewMembers(Criteria()));
  // Listed for each of the two clubs, awarded for the one of his primary
  // club's base club.
  EXPECT_EQ(Join(Run.ClubList), "Tester, Lia|Tester, Lia");
  EXPECT_EQ(Rows("select Item_Number from Award where Award_Source = 'Club Attendance'"),
            "KA4021");
  // One row against two list entries: the entry for Sparks, whose club rule names 83069, makes no
  // award.
  EXPECT_EQ(Run.ClubCreated, 1);
}

}  // namespace
}  // namespace kstest::foundation
