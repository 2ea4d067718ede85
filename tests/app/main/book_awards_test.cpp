// The awards of whole books over the starting folder's award rules: book
// awards, accumulated book awards, the Journey pins and the Trek
// "Bible Readings" sections; and the handbooks of the starting folder.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/main/book_awards.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/handbook_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Runs the award rules over the handbooks of the starting folder. A test creates a clubber,
// completes books either through Finish, which recounts and awards as the application does, or
// through Completed, which writes the book rows alone, and then reads the outcome as one text from
// Awards.
class BookAwardsTest : public HandbookTest {
 protected:
  void SetUp() override {
    HandbookTest::SetUp();
    SetIsPrimaryDatabase(true);
    Exec("update \"Option\" set Award_Received = 'No', Inventory_Reduction_Enabled = False");
    Main().CreateMemTableAward();
  }
  // The member's book with every section completed on aDate, recounted
  // with its awards as the handbook tab does.
  void Finish(int32_t aPerson, int32_t aBook, TDateTime aDate, bool aPrimary = false) {
    // A book the member already has is kept, and aPrimary then has no effect. The fatal assertion
    // leaves just this helper, so the calling test goes on after a failed assignment.
    if (Count("Book where Person_ID = " + std::to_string(aPerson) + " and Book_ID = " + std::to_string(aBook)) == 0)
      ASSERT_TRUE(Assign(aPerson, aBook, aPrimary));
    // The sections are completed by plain SQL, which awards nothing by itself; the recount that
    // follows brings the book's percentage and awards up to date.
    Exec("update Section set Completed = 'Yes', Completed_Date = '" + Iso(aDate) + "' where Person_ID = " +
         std::to_string(aPerson) + " and Book_ID = " + std::to_string(aBook));
    Recount(aPerson, aBook);
  }
  void Recount(int32_t aPerson, int32_t aBook) {
    Main().UpdateBookPercentComplete(BookRow(aPerson, aBook).get(), true, false);
  }
  // Item, source, info and note of the member's awards.
  std::string Awards(int32_t aPerson) {
    // Sorted by item number so that the text does not depend on the order in which awards were
    // made. Fields are parted by commas and rows by bars, so a book award without info reads
    // "KB402,Book,,Completed T&T Handbook 1".
    return Rows("select Item_Number, Award_Source, Award_Info, Note from Award where Person_ID = " +
                std::to_string(aPerson) + " order by Item_Number");
  }
  // The member's books completed by SQL alone, without their awards.
  void Completed(int32_t aPerson, const std::vector<int32_t>& aBooks) {
    // The completion date lies before kDone, so these books are already finished when a later
    // Finish counts what the member has.
    for (int32_t b : aBooks) {
      ASSERT_TRUE(Assign(aPerson, b, false));
      Exec("update Book set Completed = 'Yes', Percent_Complete = 100, Completed_Date = '2026-09-13' where "
           "Person_ID = " + std::to_string(aPerson) + " and Book_ID = " + std::to_string(b));
    }
  }
};

const TDateTime kDone = EncodeDate(2026, 10, 7);
const std::string kPairs = "Completed 2 Study Guides & 1 Bible Reading Plan";

TEST_F(BookAwardsTest, ScenariosOverTheSampleCurriculum) {
  // The parts run in the order of the fields: before prepares, held is compared, action runs,
  // after is compared. Held thus proves that the starting state is as described before the step
  // under test.
  struct TScenario {
    const char* name;
    const char* club;
    std::function<void(int32_t)> before;
    std::string held;
    std::function<void(int32_t)> action;
    std::string after;
  };
  const auto none = [](int32_t) {};
  // The scenarios share one database, so a rule changed in one stays changed for those after it
  // unless it is put back. Among the dates, a book rule that takes effect on the completion date
  // itself is not earned yet. Among the Journey books, two of the three study guides and the plan
  // make one book; the third guide is left over and earns nothing.
  const std::vector<TScenario> scenarios = {
      {"a handbook earns its book award and the first accumulated one", "T&T", none, "",
       [&](int32_t p) { Finish(p, 402, kDone); },
       "KB402,Book,,Completed T&T Handbook 1|KBT1,Book,1 books completed,Completed T&T Handbook 1"},
      {"a rule that starts on the completion date is not earned", "T&T",
       [&](int32_t) { Exec("update Gen_Book_Award set Effective = '" + Iso(kDone) + "' where Book_ID = 402"); }, "",
       [&](int32_t p) { Finish(p, 402, kDone); }, "KBT1,Book,1 books completed,Completed T&T Handbook 1"},
      {"a Cubbies book that does not count still earns the accumulated award", "Cubbies",
       [&](int32_t) { Exec("update Gen_Book set CountsInAccumAward = False where Book_ID = 202"); }, "",
       [&](int32_t p) { Finish(p, 202, kDone); },
       "KB202,Book,,Completed Cubbies Handbook 1|KBC1,Book,1 books completed,Completed Cubbies Handbook 1"},
      {"three study guides and a reading plan give one pin", "Journey",
       [&](int32_t p) { Completed(p, {340, 341, 342}); }, "",
       [&](int32_t p) { Finish(p, 345, kDone); },
       "KBJ1,Book,1 books completed," + kPairs + "|KJP1,Achievement,," + kPairs},
      {"the ten-year award has its own note", "Journey",
       [&](int32_t) { Exec("update Gen_Accum_Book_Award set Books_Completed = 1 where Item_Number = '57584'"); }, "",
       [&](int32_t p) {
         // The threshold is 1 while the book is finished, so a single book earns the ten-year
         // award; its info says 1 book while its note speaks of 10 years. The threshold is then
         // restored, because later scenarios finish the same book and would otherwise earn this
         // award too.
         Finish(p, 602, kDone);
         Exec("update Gen_Accum_Book_Award set Books_Completed = 10 where Item_Number = '57584'");
       },
       "57584,Book,1 books completed,Completed 10 years worth of Ravir Curriculum|KB602,Book,,Completed Journey "
       "Handbook 1|KBJ1,Book,1 books completed," + kPairs + "|KJP1,Achievement,," + kPairs},
      {"a pin rule that ends on the date is earned", "Journey",
       [&](int32_t) {
         // Start and end are both the date of the award, and the pin is still earned, so both ends
         // belong to the period. This differs from the book rule above, which is not yet valid on
         // its first day.
         Exec("update Gen_Journey_Pin_Award set Effective = '" + Iso(kDone) + "', Expiration = '" + Iso(kDone) +
              "' where Year_Num = 2");
       },
       "", [&](int32_t p) { Main().UpdateJourneyAchievementPinAwards(p, 2, kDone); }, "KJP2,Achievement,," + kPairs},
      {"past three the pin names all the requirements", "Journey", none, "",
       [&](int32_t p) { Main().UpdateJourneyAchievementPinAwards(p, 4, kDone); },
       "KJP4,Achievement,,Completed All Study Guide & Bible Reading Requirements|KJPM,Achievement,,Completed All "
       "Study Guide & Bible Reading Requirements"},
      {"an un-completed book loses its book awards but not its pin", "Journey",
       [&](int32_t p) { Finish(p, 602, kDone, true); },
       "KB602,Book,,Completed Journey Handbook 1|KBJ1,Book,1 books completed," + kPairs + "|KJP1,Achievement,," +
           kPairs,
       [&](int32_t p) {
         // Taking back one part makes the book incomplete. The recount then removes the handbook
         // award and the accumulated one, but it does not look at the pin again.
         Clear(p, 36);
         Recount(p, 602);
       },
       "KJP1,Achievement,," + kPairs},
      {"and the pin routine removes the pin no longer justified", "Journey",
       [&](int32_t p) {
         // Brings the member to the state in which the previous scenario ended, so that the call
         // with year 0 and date 0 has one unjustified pin to remove.
         Finish(p, 602, kDone, true);
         Clear(p, 36);
         Recount(p, 602);
       },
       "KJP1,Achievement,," + kPairs, [&](int32_t p) { Main().UpdateJourneyAchievementPinAwards(p, 0, 0); }, ""},
  };
  int32_t person = 9400;
  for (const TScenario& s : scenarios) {
    // Each scenario has a member of its own, from 9401 on, so awards from one cannot appear in the
    // text of another.
    ++person;
    Clubber(person, "Kid" + std::to_string(person), s.club);
    s.before(person);
    EXPECT_EQ(Awards(person), s.held) << s.name;
    s.action(person);
    EXPECT_EQ(Awards(person), s.after) << s.name;
    // The flag lives in the main routines and not with the member; left on, it would carry over
    // into the next scenario.
    EXPECT_FALSE(Main().SuppressAccumAwardAlreadyExistsMessage) << s.name;
  }
  // Every award that went is journalled.
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Award'"), 2 + 3);
}

TEST_F(BookAwardsTest, AnExistingAwardIsNotMadeTwice) {
  Clubber(9411, "Ann", "T&T");
  Finish(9411, 402, kDone);
  EXPECT_EQ(Main().FLogMemoLines.front(), "Tester, Ann earned the T&T Handbook Award on " + DateToStr(kDone));
  // Taken after the first completion, so the comparison at the end shows that the two repeated
  // calls neither added nor changed an award.
  const std::string held = Awards(9411);
  ui().Expect(Box::Information("The \"T&T Handbook Award\" award relevant to Ann's completion of the T&T Handbook 1 "
                               "handbook already exists so it will not be duplicated."));
  ui().Expect(Box::Information("The \"T&T First Book Award\" award relevant to Ann's completion of the T&T Handbook 1 "
                               "handbook already exists so it will not be duplicated."));
  // The two calls differ in the fourth argument alone. Together they must report both existing
  // awards, the one for the handbook and the accumulated one.
  Main().UpdateBookAwards(402, 9411, kDone, false, false);
  Main().UpdateBookAwards(402, 9411, kDone, true, false);
  EXPECT_EQ(Awards(9411), held);
}

TEST_F(BookAwardsTest, TheCountsOfCompletedBooks) {
  Clubber(9412, "Sue", "Sparks");
  // Book 402 belongs to T&T and is left out of the Sparks counts, and of 301 and 302 just one
  // counts, so both results are 1.
  Completed(9412, {301, 302, 402});
  EXPECT_EQ(Main().GetCountOfCompletedBooksEligibleForAccumAwards(9412, 302, kDone), 1)
      << "only the Sparks books that count";
  EXPECT_EQ(Main().GetCountOfCompletedRequiredNonEntranceBooks(9412, "Sparks"), 1);
  Clubber(9413, "Jo", "Journey");
  // Two of the guides 340 to 342 and the plan 345 make one book, and handbook 602 is the second,
  // so the count is 2. The third guide finds no partner, which is what turns the flag below on.
  Completed(9413, {340, 341, 342, 345, 602});
  EXPECT_EQ(Main().GetCountOfCompletedBooksEligibleForAccumAwards(9413, 602, kDone), 2);
  EXPECT_EQ(Main().CountForCurrentHbkStatusRptJourneyPinAwards, 1);
  EXPECT_TRUE(Main().SuppressAccumAwardAlreadyExistsMessage) << "a study guide is left over";
  // Calling the count directly leaves the flag on, so the test puts it back itself.
  Main().SuppressAccumAwardAlreadyExistsMessage = false;
}

TEST_F(BookAwardsTest, TrekBibleReadings) {
  const std::string date = DateToStr(kDone);
  Clubber(9421, "Tia", "Trek");
  // Finishing the whole book also completes its "Bible Readings" section, and this message has to
  // appear during that recount.
  ui().Expect(Box::Information("The \"Bible Readings\" section of this Trek One book has been marked as completed on " +
                               date + ", therefore it is not necessary to assign a separate Trek Bible Reading book."));
  Finish(9421, 190, kDone, true);

  // The reading book completes the section of the primary Trek 1 book
  // only; the Trek 2 book stays.
  Clubber(9422, "Ty", "Trek");
  ASSERT_TRUE(Assign(9422, 190));
  // Assigned as not primary, so it must stay untouched when the reading book is finished.
  ASSERT_TRUE(Assign(9422, 192, false));
  // Finishing the reading book does not yet touch the other book; the section is completed by the
  // separate call below, which also shows the message.
  Finish(9422, 195, kDone);
  ui().Expect(Box::Information("The \"Bible Readings\" section of Ty Tester's Trek 1 Bible Study book will be marked "
                               "as completed on " + date + "."));
  Main().UpdateTrekBibleReadingsSection(9422, 195, kDone, false);
  // The reading book's own sections are all completed and would fill the result, so they are left
  // out. One remaining row proves that a single section was completed and that the Trek 2 book has
  // none.
  EXPECT_EQ(Rows("select Section_ID, Completed, Completed_Date from Section where Person_ID = 9422 and Book_ID <> 195 "
                 "and Completed = 'Yes'"),
            "5015,Yes," + date);
  // The book's percentage was recounted along with the section, and one completed section does not
  // complete the book.
  EXPECT_EQ(Progress(9422, 190), "33,No,");

  // Trek 1 Essentials: an already completed section is dated again.
  Clubber(9423, "Tad", "Trek");
  ASSERT_TRUE(Assign(9423, 191));
  // Completed earlier than the reading book, so the date read back below shows whether the call
  // replaced it with kDone.
  Complete(9423, 5016, Day(2026, 9, 13));
  Finish(9423, 195, kDone);
  Main().UpdateTrekBibleReadingsSection(9423, 195, kDone, false);
  EXPECT_EQ(Value("select Completed_Date from Section where Person_ID = 9423 and Section_ID = 5016"), date);
  EXPECT_EQ(Progress(9423, 191), "33,No,");

  // The message box adds a sentence about support, while the error log holds the bare text; that
  // is why the text is kept apart and used twice.
  const std::string text = "TFormMain.UpdateBookAwards could not locate Book_ID of 999 therefore this procedure aborted.";
  ui().Expect(Box::Error(text + "\n\nPlease contact KSdb Tech Support for assistance."));
  Main().UpdateBookAwards(999, 9423, kDone, false, false);
  EXPECT_EQ(ErrorLogDescriptions().back(), text);
}

// The starting folder as the builder makes it, sample activity included.
class StartingHandbooksTest : public LoginTest {};

TEST_F(StartingHandbooksTest, EveryClubberWorksThroughItsClubsBooks) {
  const std::string clubbers =
      "select R.Person_ID from Role R, Person P where R.Club_Year = '2026-2027' and R.IsPrimary = True and "
      "P.Person_ID = R.Person_ID and P.Member_Type = 'Clubber'";
  const int count = std::stoi(Value("select count(*) from Role R, Person P where R.Club_Year = '2026-2027' and "
                                    "R.IsPrimary = True and P.Person_ID = R.Person_ID and P.Member_Type = 'Clubber'"));
  ASSERT_GT(count, 0);
  // Two of the club's books each; a few also have the citation award's.
  EXPECT_EQ(std::stoi(Value("select count(*) from Book where Book_ID not in (196, 350, 360, 370) and Person_ID in (" +
                            clubbers + ")")),
            2 * count);
  EXPECT_EQ(std::stoi(Value("select count(*) from Book where Book_ID in (196, 350, 360, 370)")), 3 + 3 * 3);
  EXPECT_EQ(std::stoi(Value("select count(*) from Book where IsPrimary = True and Book_Order = 2 and Person_ID in (" +
                            clubbers + ")")),
            count);
  // At most one primary book a member, and the member's record names it.
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL("select Person_ID, Primary_Book_ID from Person");
  q.Open();
  std::map<int32_t, int32_t> named;
  for (q.First(); !q.Eof(); q.Next())
    named[q.FieldByName("Person_ID")->AsInteger()] =
        q.FieldByName("Primary_Book_ID")->IsNull() ? 0 : q.FieldByName("Primary_Book_ID")->AsInteger();
  q.Close();
  q.SetSQL("select Person_ID, Book_ID from Book where IsPrimary = True");
  q.Open();
  std::map<int32_t, int> primaries;
  for (q.First(); !q.Eof(); q.Next()) {
    const int32_t p = q.FieldByName("Person_ID")->AsInteger();
    ++primaries[p];
    EXPECT_EQ(named[p], q.FieldByName("Book_ID")->AsInteger()) << p;
  }
  for (const auto& [p, n] : primaries) EXPECT_EQ(n, 1) << p;
  EXPECT_EQ(Value("select count(*) from Section where Completed = 'Yes' and Completed_Date > '2026-11-15'"), "0");
  EXPECT_GT(std::stoi(Value("select count(*) from Section where Completed = 'Yes'")), count);
  EXPECT_GT(std::stoi(Value("select count(*) from Award where Award_Source = 'Book'")), 0);
  EXPECT_GT(std::stoi(Value("select count(*) from Award where Award_Source = 'Section'")), 0);
  EXPECT_EQ(Value("select count(*) from Book where Completed = 'Yes' and Percent_Complete <> 100"), "0");
}

}  // namespace
}  // namespace kstest::foundation
