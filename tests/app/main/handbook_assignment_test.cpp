// Assigning and deleting a member's handbooks, the primary book, percent
// complete and the curriculum routines of the handbook window.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/main/handbook_assignment.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/handbook_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

TEST_F(HandbookTest, AssignmentCopiesTheBookAndItsSectionsOnce) {
  Clubber(9301, "Sally", "Sparks");
  Clubber(9302, "Sam", "Sparks");
  ASSERT_TRUE(Assign(9301, 302));
  EXPECT_EQ(Rows("select Book_Name, Award_Set, Percent_Complete, Completed, Completed_Date, IsCurrent, IsPrimary, "
                 "Item_Number, Person_Status, AdjustInventory, ClubOrder_BookOrder, Created_By from Book where "
                 "Person_ID = 9301"),
            "Sparks Handbook 1,Jewels,0,No,,True,True,KS0302,Active,False,302,100");
  EXPECT_EQ(Rows("select Section_ID, Section_Name, Completed from Section where Person_ID = 9301 order by Section_ID"),
            "15,Section 1,No|16,Section 2,No|17,Section 3,No|18,Section 4,No");
  EXPECT_EQ(PrimaryOf(9301), "Sparks Handbook 1,302");

  ui().Expect(Box::Information("Sparks Handbook 1 is already assigned to Sally Tester."));
  EXPECT_FALSE(Assign(9301, 302));
  Main().RunningNewYearSetup = true;
  EXPECT_FALSE(Assign(9301, 302)) << "no box during the new-year set-up";
  Main().RunningNewYearSetup = false;
  EXPECT_EQ(Count("Book where Person_ID = 9301"), 1);

  ui().Expect(Box::Question("Sam Tester's preferred translation is KJV, which does not match the translation (NIV) "
                            "of the book being assigned. Do you want to assign this NIV book anyway?\n\nAnswering "
                            "\"No\" means the book assignment will be skipped. \nAnswering \"Yes\" means the NIV "
                            "translation will be assigned. \n\nNote: If you answer \"No\", after this procedure is "
                            "complete, you should either: \n   a) change this member's preferred translation (if "
                            "it's incorrect), or \n   b) assign the correct translation"))
      .Answer(mrNo);
  EXPECT_FALSE(Main().AssignHandbookToMember(302, 9302, 1, 1, "KS0302N"));
  EXPECT_EQ(Count("Book where Person_ID = 9302") + Count("Section where Person_ID = 9302"), 0);
  EXPECT_TRUE(Main().AssignHandbookToMember(202, 9302, 1, 0, "KS0202A")) << "an item for any translation asks nothing";
  EXPECT_EQ(PrimaryOf(9302), ",");
}

TEST_F(HandbookTest, AFailedAssignmentKeepsTheOldPrimaryBook) {
  Clubber(9301, "Sally", "Sparks");
  ASSERT_TRUE(Assign(9301, 301));
  const std::string text = "The Handbook with Book_ID of 999 could not be found. Procedure Aborted.";
  ui().Expect(Box::Error(text));
  EXPECT_FALSE(Main().AssignHandbookToMember(999, 9301, 1, 1, "KS0301"));
  EXPECT_EQ(Flags(9301, 301), "True,True");
  EXPECT_EQ(PrimaryOf(9301), "Sparks Entrance Booklet,301");
  EXPECT_EQ(Count("Book where Person_ID = 9301"), 1);
  const std::vector<std::string> log = ErrorLogDescriptions();
  EXPECT_NE(std::find(log.begin(), log.end(), "FormMain.AssignHandbookToMember: " + text), log.end());
}

TEST_F(HandbookTest, ANewPrimaryBookTakesTheOldOnesFlags) {
  struct TCase {
    const char* what;
    int32_t old;
    int percent;
    std::string oldFlags;
  } cases[] = {
      {"the same base club", 301, 0, "False,False"},
      {"another club, unfinished", 202, 60, "True,False"},
      {"another club, finished", 202, 100, "False,False"},
  };
  int32_t person = 9310;
  for (const TCase& c : cases) {
    ++person;
    Clubber(person, "Kid" + std::to_string(person), "Sparks");
    ASSERT_TRUE(Assign(person, c.old)) << c.what;
    Exec("update Book set Percent_Complete = " + std::to_string(c.percent) + " where Person_ID = " +
         std::to_string(person));
    ASSERT_TRUE(Assign(person, 302)) << c.what;
    EXPECT_EQ(Flags(person, c.old), c.oldFlags) << c.what;
    EXPECT_EQ(Flags(person, 302), "True,True") << c.what;
    EXPECT_EQ(Count("Book where IsPrimary = True and Person_ID = " + std::to_string(person)), 1) << c.what;
    EXPECT_EQ(PrimaryOf(person), "Sparks Handbook 1,302") << c.what;
  }
}

}  // namespace
}  // namespace kstest::foundation
