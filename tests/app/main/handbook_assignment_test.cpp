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

// The same assignment is tried twice, so the test covers both the rows copied from the curriculum
// and the refusal of a duplicate. A second member then covers the translation question.
TEST_F(HandbookTest, AssignmentCopiesTheBookAndItsSectionsOnce) {
  Clubber(9301, "Sally", "Sparks");
  Clubber(9302, "Sam", "Sparks");
  ASSERT_TRUE(Assign(9301, 302));
  EXPECT_EQ(Rows("select Book_Name, Award_Set, Percent_Complete, Completed, Completed_Date, IsCurrent, IsPrimary, "
                 "Item_Number, Person_Status, AdjustInventory, ClubOrder_BookOrder, Created_By from Book where "
                 "Person_ID = 9301"),
            "Sparks Handbook 1,Jewels,0,No,,True,True,KS0302,Active,False,302,100");
  // Rows joins columns with "," and rows with "|", and an empty date shows as nothing between two
  // commas. Book 302 has four curriculum sections, 15 to 18, and each one starts out not
  // completed.
  EXPECT_EQ(Rows("select Section_ID, Section_Name, Completed from Section where Person_ID = 9301 order by Section_ID"),
            "15,Section 1,No|16,Section 2,No|17,Section 3,No|18,Section 4,No");
  EXPECT_EQ(PrimaryOf(9301), "Sparks Handbook 1,302");

  ui().Expect(Box::Information("Sparks Handbook 1 is already assigned to Sally Tester."));
  EXPECT_FALSE(Assign(9301, 302));
  // No box is queued for this second refusal, because the flag silences the message while the
  // result stays false. The flag is put back afterwards so that the calls below run as in normal
  // use.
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
  // The item KS0302N belongs to the NIV while Clubber gave the member KJV, which is what raises
  // the question. After the answer No neither table may hold a row; the two counts are added
  // because a sum of 0 proves both.
  EXPECT_FALSE(Main().AssignHandbookToMember(302, 9302, 1, 1, "KS0302N"));
  EXPECT_EQ(Count("Book where Person_ID = 9302") + Count("Section where Person_ID = 9302"), 0);
  EXPECT_TRUE(Main().AssignHandbookToMember(202, 9302, 1, 0, "KS0202A")) << "an item for any translation asks nothing";
  // The book was assigned with 0 for the primary argument, so both primary columns of the Person
  // row stay empty and only the separating comma is left.
  EXPECT_EQ(PrimaryOf(9302), ",");
}

// The failing call asks for book 999 as the new primary book. Had the old book's flags been
// cleared before 999 was looked up, the member would be left without a primary book, so the flags,
// the Person row and the book count are all checked.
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
  // The log entry is the text of the box with the routine's name in front. It is searched for in
  // the whole log, so its position does not matter.
  EXPECT_NE(std::find(log.begin(), log.end(), "FormMain.AssignHandbookToMember: " + text), log.end());
}

// Each case gives a member an old primary book, sets its progress and then assigns 302 as primary.
// The old book always loses IsPrimary; it keeps IsCurrent only when it belongs to another club and
// is unfinished, as 202 at 60 percent does.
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
    // Each case gets its own member, 9311 to 9313, since the rows of earlier cases stay in the
    // database for the whole test.
    ++person;
    Clubber(person, "Kid" + std::to_string(person), "Sparks");
    ASSERT_TRUE(Assign(person, c.old)) << c.what;
    // The update needs no Book_ID because the old book is the only one the member holds here. It
    // must run before 302 is assigned, as the percentage decides what happens to the old book's
    // flags.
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

namespace kstest::foundation {
namespace {

using namespace ks;

// Adds awards, fees and stock figures for book 302 to the handbook fixture, so a deletion can be
// followed through each table it touches.
class HandbookDeletionTest : public HandbookTest {
 protected:
  void SetUp() override {
    HandbookTest::SetUp();
    SetIsPrimaryDatabase(true);
  }
  // The award is tied to book 302 whatever the item. aAdjusted records whether the award was taken
  // from stock, which later decides whether deleting it raises the quantity.
  void GiveAward(int32_t aPerson, const std::string& aItem, bool aAdjusted) {
    Exec("insert into Award (Person_ID, Book_ID, Item_Number, Award_Name, Award_Source, AdjustInventory) values (" +
         std::to_string(aPerson) + ", 302, '" + aItem + "', 'Award " + aItem + "', 'Book', " +
         (aAdjusted ? "True" : "False") + ")");
  }
  // The row carries no Book_ID; it points to the book only through the item number KS0302 and the
  // description. Calling this twice gives the member two fees that look alike.
  void GiveFee(int32_t aPerson) {
    Exec("insert into Fee (Person_ID, Household_ID, For_Dues, Item_Number, Fee_Description, Club_Year, Amount, "
         "Balance_Due, Waived) values (" + std::to_string(aPerson) +
         ", 9001, False, 'KS0302', 'Sparks Handbook 1', '2026-2027', 12.50, 12.50, False)");
  }
  // The item must exist in Inventory with a quantity, because std::stoi throws on text that is not
  // a number.
  int Stock(const std::string& aItem) {
    return std::stoi(Value("select qty_in_stock from Inventory where Item_Number = '" + aItem + "'"));
  }
  // Puts the member's book, sections and awards into one text, parted by "/". With 302 and one
  // award it reads "302/15|16|17|18/KA3021", and "//" means that nothing is left.
  std::string Footprint(int32_t aPerson) {
    const std::string p = std::to_string(aPerson);
    return Rows("select Book_ID from Book where Person_ID = " + p) + "/" +
           Rows("select Section_ID from Section where Person_ID = " + p + " order by Section_ID") + "/" +
           Rows("select Item_Number from Award where Person_ID = " + p + " order by Item_Number");
  }
  // The query made by BookRow is a temporary that lives until the end of the whole statement, so
  // the row stays open while DeleteMemberHandbook works on it.
  void Delete(int32_t aPerson) { Main().DeleteMemberHandbook(BookRow(aPerson, 302).get(), false); }
  const char* const kAwardQuestion2 =
      "If the Award item(s) about to be deleted were previously subtracted from Inventory, Do you want to add them "
      "back into Inventory and thus increase your Qty in Stock?";
};

TEST_F(HandbookDeletionTest, TheBookGoesWithItsSectionsAwardsAndFee) {
  Clubber(9301, "Sally", "Sparks");
  ASSERT_TRUE(Assign(9301, 302));
  GiveAward(9301, "KA3021", true);
  GiveAward(9301, "KB302", false);
  GiveFee(9301);
  // The quantities are read before the deletion so that the checks compare against the starting
  // stock and not against fixed numbers.
  const int stock = Stock("KA3021"), other = Stock("KB302");
  const std::string award2 = Value("select max(Award_ID) from Award"), fee = Value("select max(Fee_ID) from Fee");
  // The two awards were inserted one after the other, so the first has the key just below the
  // highest: if the second is 41, the first is 40.
  const std::string award1 = std::to_string(std::stoi(award2) - 1);
  // Neither question is given an answer here, and the result shows that they then count as agreed:
  // both awards are deleted and stock is returned.
  ui().Expect(Box::Question("Do you want to delete the 2 Award record(s) related to this handbook?"));
  ui().Expect(Box::Question(kAwardQuestion2));
  Delete(9301);
  EXPECT_EQ(Footprint(9301), "//");
  EXPECT_EQ(Stock("KA3021"), stock + 1);
  EXPECT_EQ(Stock("KB302"), other) << "an award that took no stock gives none back";
  EXPECT_EQ(Count("Fee where Person_ID = 9301"), 0);
  // A key of several fields is logged with ";" between the names and between the values, so the
  // Book row reads "Book_ID;Person_ID" and "302;9301". The query has no order, so the check also
  // expects the rows back as book, awards, fee.
  EXPECT_EQ(Rows("select TableName, Primary_Key_Fields, Primary_Key_Values, Person_ID from Deletion_Log"),
            "Book,Book_ID;Person_ID,302;9301,9301|Award,Award_ID," + award1 + ",9301|Award,Award_ID," + award2 +
                ",9301|Fee,Fee_ID," + fee + ",9301");
}

// With No to the first question the one about stock is not expected, since no award is deleted.
// The book and its sections still go. Two matching fees leave it open which one belongs to the
// book, so both stay and the case is shown and logged.
TEST_F(HandbookDeletionTest, NoToTheAwardsKeepsThemAndTwoFeesAreReported) {
  Clubber(9302, "Sam", "Sparks");
  ASSERT_TRUE(Assign(9302, 302));
  GiveAward(9302, "KA3021", true);
  GiveFee(9302);
  GiveFee(9302);
  ui().Expect(Box::Question("Do you want to delete the 1 Award record(s) related to this handbook?")).Answer(mrNo);
  ui().Expect(Box::Error("The procedure that deletes Book related Fees unexpectedly found more than one Fee record "
                         "for the \"Sparks Handbook 1\" book just deleted for Sam Tester. \n\nYou should review this "
                         "person's Member record to be sure there are not extra Fees that may need to be deleted."));
  Delete(9302);
  EXPECT_EQ(Footprint(9302), "//KA3021");
  EXPECT_EQ(Count("Fee where Person_ID = 9302"), 2);
  EXPECT_EQ(ErrorLogDescriptions().back(),
            "DeleteBookRelatedFees unexpectedly found more than one Fee record for Person_ID=9302 Book_ID=302");
}

// A second copy of the table holds the member's Book row in edit, so deleting it fails after both
// award questions have been agreed to. The footprint must then equal the one taken before, and the
// deletion log must be empty too.
TEST_F(HandbookDeletionTest, AFailedBookDeletionRollsEverythingBack) {
  Clubber(9303, "Tess", "Sparks");
  ASSERT_TRUE(Assign(9303, 302));
  GiveAward(9303, "KA3021", false);
  const std::string before = Footprint(9303);
  TOtherCopy other(DataFolder(), "Book");
  ASSERT_TRUE(other.Table.Locate("Person_ID;Book_ID", VarArrayOf({9303, 302}), {}));
  other.Table.Edit();
  ksdb::TKSDBSession& session = *Dm0().KSDBDatabase1->Session();
  // A single retry and a short wait make the lock conflict fail quickly instead of holding up the
  // test.
  session.SetLockRetryCount(1);
  session.SetLockWaitTime(10);
  ui().Expect(Box::Question("Do you want to delete the 1 Award record(s) related to this handbook?"));
  ui().Expect(Box::Question(kAwardQuestion2));
  // Two boxes come in this order: DeleteBook reports its own error, then the calling routine
  // reports the rollback. Only the beginnings are compared, because the text that follows comes
  // from the error itself.
  ui().Expect(Box::Error("FormMain.DeleteBook: ").Prefix());
  ui().Expect(Box::Error("An error occurred during the handbook deletion and the transaction has been rolled back.\n\n"
                         "Error: ")
                  .Prefix());
  Delete(9303);
  // Gives up the edit, and with it the hold on the row, before the tables are read again.
  other.Table.Cancel();
  EXPECT_EQ(Footprint(9303), before);
  EXPECT_EQ(Count("Deletion_Log"), 0);
  // rfind with position 0 can only match at the start, so a result of 0 means that the entry
  // begins with this text.
  EXPECT_EQ(ErrorLogDescriptions().back().rfind("FormMain.DeleteMemberHandbook: ", 0), 0u);
}

// Each case prepares a member's books and then lets SetCurrentHandbook choose. The cases go down
// its order of preference: an open book of the member's club, the old primary book, an open book
// of another club, and finally none.
TEST_F(HandbookTest, SetCurrentHandbookChoosesThePrimaryBookAgain) {
  struct TCase {
    const char* what;
    std::function<void(int32_t)> books;
    int32_t result;
    std::string primary;
  };
  const auto complete = [&](int32_t p, const char* aBooks) {
    Exec("update Book set Completed = 'Yes', Percent_Complete = 100 where Person_ID = " + std::to_string(p) +
         " and Book_ID in (" + aBooks + ")");
  };
  const std::vector<TCase> cases = {
      {"the first open current book of the club", [&](int32_t p) {
         // 202 is the primary book at first but belongs to another club. Of the two Sparks books
         // 302 is assigned before 301, yet 301 is expected, so the order of assignment does not
         // decide.
         ASSERT_TRUE(Assign(p, 202));
         ASSERT_TRUE(Assign(p, 302, false));
         ASSERT_TRUE(Assign(p, 301, false));
       }, 301, "Sparks Entrance Booklet,301"},
      {"all complete: the old primary book again", [&](int32_t p) {
         ASSERT_TRUE(Assign(p, 301, false));
         ASSERT_TRUE(Assign(p, 302));
         complete(p, "301, 302");
         // IsCurrent is cleared on 302 while the Person row still names it as primary. The choice
         // must fall on it again and, as the flags check below shows, make it current once more.
         Exec("update Book set IsCurrent = False where Person_ID = " + std::to_string(p) + " and Book_ID = 302");
       }, 302, "Sparks Handbook 1,302"},
      {"without it the first open book for every club", [&](int32_t p) {
         ASSERT_TRUE(Assign(p, 301));
         ASSERT_TRUE(Assign(p, 901, false));
         complete(p, "301");
         // Book 999 is not among the member's books, so the old primary book cannot be used. With
         // 301 complete, only 901 is still open.
         Exec("update Person set Primary_Book_ID = 999 where Person_ID = " + std::to_string(p));
       }, 901, "Ravir Bible Memory Book,901"},
      {"no book at all", [&](int32_t p) {
         // The Person row names a book the member does not have. The routine must empty the name
         // and set the number to 0 instead of leaving the old values.
         Exec("update Person set Primary_Book = 'Gone', Primary_Book_ID = 5 where Person_ID = " + std::to_string(p));
       }, 0, ",0"},
  };
  ksdb::TKSDBTable& shared = *Dm1().tblBook;
  shared.Open();
  int32_t person = 9330;
  for (const TCase& c : cases) {
    ++person;
    Clubber(person, "Kid" + std::to_string(person), "Sparks");
    c.books(person);
    shared.SetIndexName("PersonID_ClubOrderBookOrder");
    // The shared table is handed over with an index and with a filter that hides the member's
    // rows. The routine must find the books all the same and leave the table without filter or
    // index, which is checked after each call.
    shared.SetFilter("Person_ID = 1");
    shared.SetFilteredValue(true);
    EXPECT_EQ(Main().SetCurrentHandbook(person), c.result) << c.what;
    EXPECT_EQ(PrimaryOf(person), c.primary) << c.what;
    const std::string p = std::to_string(person);
    EXPECT_EQ(Count("Book where IsPrimary = True and Person_ID = " + p), c.result == 0 ? 0 : 1) << c.what;
    if (c.result != 0) EXPECT_EQ(Flags(person, c.result), "True,True") << c.what;
    EXPECT_EQ(shared.Filter(), "") << c.what;
    EXPECT_FALSE(shared.Filtered()) << c.what;
    EXPECT_EQ(shared.IndexName(), "") << c.what;
  }
  // An unknown person returns 0, the same value as a member without books, so only the box and the
  // log entry tell the two apart.
  ui().Expect(Box::Error("TFormMain.SetCurrentHandbook: Could not locate a Person record for: 999"));
  EXPECT_EQ(Main().SetCurrentHandbook(999), 0);
  EXPECT_EQ(ErrorLogDescriptions().back(), "TFormMain.SetCurrentHandbook: Could not locate a Person record for: 999");
}

TEST_F(HandbookTest, PercentCompleteFollowsTheRequiredSections) {
  SetIsPrimaryDatabase(true);
  Clubber(9341, "Tom", "Trek");
  ASSERT_TRUE(Assign(9341, 192));
  // Each call opens the Book row anew, so the update works on the values now stored and not on an
  // earlier result.
  const auto update = [&] { Main().UpdateBookPercentComplete(BookRow(9341, 192).get(), true, false); };
  const auto bookAwards = [&] {
    return Rows("select Item_Number, Award_Source, Award_Info, Note from Award where Person_ID = 9341 order by Item_Number");
  };
  Complete(9341, 5047, Day(2026, 9, 13));
  Complete(9341, 5048, Day(2026, 9, 20));
  update();
  // Two of the three required sections are done: 2 * 100 / 3 is 66.67, and the fraction is dropped
  // rather than rounded up.
  EXPECT_EQ(Progress(9341, 192), "66,No,");
  Complete(9341, 5049, Day(2026, 9, 27));
  update();
  // The completion date matches the section finished last, 27 September, and not the day the
  // update runs.
  EXPECT_EQ(Progress(9341, 192), "100,Yes," + DateToStr(Day(2026, 9, 27)));
  EXPECT_EQ(bookAwards(), "KB192,Book,,Completed Trek 2 Bible Study|KBK1,Book,1 books completed,Completed Trek 2 Bible Study");
  Clear(9341, 5048);
  // Taking back one section drops the book to 66 percent, empties its date and removes both awards
  // earned by completing it. Each removal leaves its own row in the deletion log.
  update();
  EXPECT_EQ(Progress(9341, 192), "66,No,");
  EXPECT_EQ(bookAwards(), "");
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Award' and Person_ID = 9341"), 2);

  // No required section in the curriculum: complete without a date, and
  // the awards it holds stay.
  Complete(9341, 5048, Day(2026, 9, 20));
  // Finishes the book again so that the member holds both awards before the required sections are
  // taken away.
  update();
  Exec("update Section set Required = 'No' where Person_ID = 9341");
  Exec("update Gen_Book set Req_Section_Count = 0 where Book_ID = 192");
  update();
  EXPECT_EQ(Progress(9341, 192), "100,Yes,");
  EXPECT_EQ(Count("Award where Person_ID = 9341"), 2);

  // A row without the columns cannot take the values.
  auto readOnly = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  readOnly->SetDatabaseName(RavirDatabaseName);
  // Unlike BookRow, this query is not live and leaves out the percentage and completion columns,
  // so storing the progress fails. No box is expected; the error goes to the memo lines.
  readOnly->SetSQL("select Person_ID, Book_ID, Book_Name from Book where Person_ID = 9341 and Book_ID = 192");
  readOnly->Open();
  // Emptied first so that the last line can only come from the call below. The ASSERT that follows
  // also keeps back() from being used on an empty list.
  Main().FLogMemoLines.clear();
  Main().UpdateBookPercentComplete(readOnly.get(), true, false);
  ASSERT_FALSE(Main().FLogMemoLines.empty());
  EXPECT_EQ(Main().FLogMemoLines.back().rfind(">>> Error: UpdateBookPercentComplete encountered an error when working "
                                              "on Trek 2 Bible Study for Tom Tester. ",
                                              0),
            0u);
}

TEST_F(HandbookTest, CurriculumRoutines) {
  TMainWindowRoutines& m = Main();
  Clubber(9351, "Una", "Sparks");
  ASSERT_TRUE(Assign(9351, 302));
  // Two ways for the stored count to go out of date: 402 gets a wrong figure, 9 for its 4
  // sections, and 302 loses one required section of its four. The recount must give 4 and 3, and
  // section 18 then counts as extra credit.
  Exec("update Gen_Book set Req_Section_Count = 9 where Book_ID = 402");
  Exec("update Gen_Section set Required = 'No' where Section_ID = 18");
  m.UpdateRequiredSectionCountForAllGenBooks();
  EXPECT_EQ(Value("select Req_Section_Count from Gen_Book where Book_ID = 402"), "4");
  EXPECT_EQ(Value("select Req_Section_Count from Gen_Book where Book_ID = 302"), "3");
  EXPECT_EQ(m.GetCalculatedRequiredSectionCount(302), 3);
  EXPECT_EQ(m.GetRequiredSectionCountFromGenBook(402), 4);
  // An unknown book gives -1, which keeps it apart from a book whose count is really 0.
  EXPECT_EQ(m.GetRequiredSectionCountFromGenBook(999), -1);
  EXPECT_EQ(m.GetExtraCreditSectionCount(302), 1);
  EXPECT_EQ(m.GetHandbookName(302), "Sparks Handbook 1");
  EXPECT_EQ(m.GetHandbookName(0), "");
  EXPECT_EQ(m.GetHandbookName(999), "");
  EXPECT_EQ(m.GetHandbookID("Sparks Handbook 1"), 302);
  EXPECT_EQ(m.GetHandbookID(""), -1);
  EXPECT_EQ(m.GetHandbookID("No Such Book"), -1);
  EXPECT_TRUE(m.GetEntranceBookletValue(301));
  EXPECT_FALSE(m.GetEntranceBookletValue(302));
  ui().Expect(Box::Error("Error: Function GetEntranceBookletValue could not locate Book_ID: 999"));
  EXPECT_FALSE(m.GetEntranceBookletValue(999));

  const std::string question =
      "Are you SURE you want to delete the book named: Sparks Handbook 1?\n\nNote: Deleting a book from the Master "
      "Curriculum is NOT recommended unless you have been instructed to do so by Tech Support. \n\nDeleting a book "
      "from this curriculum list does not affect existing members that may be using this book.";
  ui().Expect(Box::Question(question)).Answer(mrNo);
  m.DeleteGenericHandbook(302, "Sparks Handbook 1");
  // One book row and its four section rows make 5, so an unchanged sum shows that the answer No
  // deleted nothing.
  EXPECT_EQ(Count("Gen_Book where Book_ID = 302") + Count("Gen_Section where Book_ID = 302"), 5);
  ui().Expect(Box::Question(question));
  m.DeleteGenericHandbook(302, "Sparks Handbook 1");
  EXPECT_EQ(Count("Gen_Book where Book_ID = 302") + Count("Gen_Section where Book_ID = 302"), 0);
  // The member's own copies, again one book and four sections, must outlast the deletion of the
  // curriculum book they were made from.
  EXPECT_EQ(Count("Book where Person_ID = 9351") + Count("Section where Person_ID = 9351"), 5);
}

TEST_F(HandbookTest, EntranceBookletLookUps) {
  TMainWindowRoutines& m = Main();
  EXPECT_EQ(m.GetEntranceBookIDForBaseClubAndGrade("Sparks", "K"), 301);
  EXPECT_EQ(m.GetEntranceBookIDForBaseClubAndGrade("Sparks", "9"), -1);
  // The quotes in this grade would change the condition if it were put into SQL as it stands. It
  // must be treated as plain text and, like any unknown grade, give -1.
  EXPECT_EQ(m.GetEntranceBookIDForBaseClubAndGrade("Sparks", "1' or '1'='1"), -1);
  EXPECT_EQ(m.GetEntranceBookItemNumberForBaseClub("Sparks", "K", "KJV"), "KS0301");
  EXPECT_EQ(m.GetEntranceBookItemNumberForBaseClub("Sparks", "K", "NIV"), "");
  EXPECT_EQ(m.GetEntranceBookIDForClubGradeGender("2026-2027", "Sparks", "K", "Female"), 301);
  // This look-up answers 0 when nothing fits, whereas the one by base club answers -1, so callers
  // cannot test both in the same way.
  EXPECT_EQ(m.GetEntranceBookIDForClubGradeGender("2026-2027", "Sparks", "9", "Female"), 0);
  EXPECT_EQ(m.GetEntranceBookItemNumberForClubGradeGenderTranslation("2026-2027", "Sparks", "K", "Male", "KJV"),
            "KS0301");

  // A second booklet for the same grades in use in the church's
  // translation.
  Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, ClubOrder_BookOrder, Used_By_Grades, IsEntranceBooklet) "
       "values (9301, 'Second Booklet', 'Sparks', 9301, 'K-2', True)");
  // The second booklet also gets its rows for club and translation, so that it competes with 301
  // for grade K, which its range K-2 covers.
  Exec("insert into Gen_Book_Club (Base_Club, Book_ID) values ('Sparks', 9301)");
  Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (9301, 'KJV', 'SB1', True)");
  const std::string text = "GetEntranceBookIDForBaseClubAndGrade: found more than one Entrance Booklet for Sparks.";
  ui().Expect(Box::Error(text + "\n\nSince there are multiple books identified as Entrance Booklets, none will be "
                                "automatically assigned").Prefix());
  // More than one match returns -2, apart from the -1 for no match, and neither booklet is picked.
  // The log gets only the first sentence of the box.
  EXPECT_EQ(m.GetEntranceBookIDForBaseClubAndGrade("Sparks", "K"), -2);
  EXPECT_EQ(ErrorLogDescriptions().back(), text);
}

}  // namespace
}  // namespace kstest::foundation
