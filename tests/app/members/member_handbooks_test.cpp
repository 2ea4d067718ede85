// The member window's Handbooks tab over a small curriculum of its own: a
// T&T handbook of five required and two extra sections and a T&T entrance
// booklet, assigned through the main window; the club date is 16 December
// 2026, a Wednesday.
#include <string>

#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/select_completed_date_dialog.h"
#include "tests/app/members/member_window_fixture.h"

namespace ks {
namespace {

using kstest::foundation::Day;

constexpr int32_t kReader = 9201;
constexpr int32_t kTestBook = 9801, kTestBooklet = 9802;

class MemberHandbooksTest : public MemberWindowTest {
 protected:
  void SetUp() override {
    MemberWindowTest::SetUp();
    SetClubDate(Day(2026, 12, 16));
    Member(kReader, "Sam", "T&T");
    Sessions(kReader, "T&T");
    Exec("update Person set Translation = 'KJV' where Person_ID = " + std::to_string(kReader));
    Curriculum(kTestBook, "Test Handbook", false, 2);
    Curriculum(kTestBooklet, "Test Booklet", true, 1);
    // Five required, then two extra sections.
    for (int i = 1; i <= 7; ++i)
      Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
           "Section_Name, Group_Name, Required, Section_Points) values (" + std::to_string(98100 + i) + ", " +
           std::to_string(kTestBook) + ", 1, 'Unit 1', " + std::to_string(i) + ", '1." + std::to_string(i) +
           "', 'Section " + std::to_string(i) + "', 'Unit 1', '" + (i <= 5 ? "Yes" : "No") + "', 10)");
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
         "Section_Name, Group_Name, Required, Section_Points) values (98201, " + std::to_string(kTestBooklet) +
         ", 1, 'Unit 1', 1, '1.1', 'Booklet 1', 'Unit 1', 'Yes', 5)");
  }
  void Curriculum(int32_t aBook, const std::string& aName, bool anEntrance, int aOrder) {
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required, "
         "Req_Section_Count, IsEntranceBooklet, IsBibleReading, CountsInAccumAward, Default_Award_Set) values (" +
         std::to_string(aBook) + ", '" + aName + "', 'T&T', " + std::to_string(aOrder) + ", " +
         std::to_string(9000 + aOrder) + ", 'Yes', " + (anEntrance ? "1" : "5") + ", " +
         (anEntrance ? "True" : "False") + ", False, True, 'Standard')");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (" +
         std::to_string(aBook) + ", 'KJV', 'KS" + std::to_string(aBook) + "', True)");
  }
  TFormMember* OpenBooks(int32_t aBookToAssign = kTestBook) {
    if (aBookToAssign > 0) EXPECT_TRUE(Main().AssignHandbookToMember(aBookToAssign, kReader, 1, 1, "KS" + std::to_string(aBookToAssign)));
    TFormMember* w = Open(kReader);
    EXPECT_NE(w, nullptr);
    if (w == nullptr) return nullptr;
    w->cxPageControlMember->SetActivePage(w->cxTabSheetHandbooks);
    return w;
  }
  // Ticks or clears the Done box of the required (or extra) section.
  void Tick(TFormMember* w, int aSection, const char* aValue, bool aRequired = true) {
    ksdb::TKSDBQuery* q = aRequired ? w->qrySectionReq : w->qrySectionExtra;
    ASSERT_TRUE(q->Active());
    ASSERT_TRUE(q->Locate("Section_ID", Variant(SectionID(aSection)), {}));
    q->Edit();
    q->FieldByName("Completed")->SetAsString(aValue);
    if (IsEditMode(q->State())) q->Post();
  }
  int32_t SectionID(int aOrder) {
    return std::stoi(Value("select Section_ID from Section where Person_ID = " + std::to_string(kReader) +
                           " and Book_ID = " + std::to_string(kTestBook) + " and Section_Order = " +
                           std::to_string(aOrder)));
  }
  std::string Sections() {
    return Rows("select Completed, Completed_Date from Section where Person_ID = " + std::to_string(kReader) +
                " and Book_ID = " + std::to_string(kTestBook) + " and Required = 'Yes'");
  }
  std::string SessionCounts(TDateTime aDate) {
    return Rows("select Req_Section_Num, Req_Section_Points, Extra_Section_Num from Person_Session where Person_ID = " +
                std::to_string(kReader) + " and Session_Date = '" + FormatDateTime("yyyy-mm-dd", aDate) + "'");
  }
  std::string BookState() {
    return Rows("select Completed, Percent_Complete, Completed_Date from Book where Person_ID = " +
                std::to_string(kReader) + " and Book_ID = " + std::to_string(kTestBook));
  }
};

TEST_F(MemberHandbooksTest, ShowingTheTabCaptionsThePrimaryBookOrAsksForOne) {
  TFormMember* w = OpenBooks(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->PrimaryBookCaption(), "A Handbook needs to be assigned >>");
  EXPECT_TRUE(w->ActionAssignHandbook->Enabled());
  EXPECT_FALSE(w->ActionDeleteHandbook->Enabled());
  // Unregistered, the assignment says so and changes nothing.
  ui().Expect(Box::Information("The handbook assignment dialog is not available in this version."));
  w->ActionAssignHandbook->Execute();
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBook, kReader, 1, 1, "KS9801"));
  w->RefreshMemberData();
  w->RefreshHandbookData();
  ui().Expect(Box::Information("The handbook editor is not available in this version."));
  w->ActionOpenGenericHandbook->Execute();
  EXPECT_EQ(w->PrimaryBookCaption(), "Primary: Test Handbook");
}

TEST_F(MemberHandbooksTest, NormalModeCountsEachTickOnItsDateAndTheLastCompletesTheBook) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  const TDateTime today = Day(2026, 12, 16);
  for (int i = 1; i <= 4; ++i) Tick(w, i, "Yes");
  EXPECT_EQ(SessionCounts(today), "4,40,0");
  EXPECT_EQ(Rows("select Percent_Complete, Completed from Book where Person_ID = " + std::to_string(kReader) +
                 " and Book_ID = " + std::to_string(kTestBook)),
            "80,No");
  // Clearing one takes it off its date's row.
  Tick(w, 4, "No");
  EXPECT_EQ(SessionCounts(today), "3,30,0");
  Tick(w, 4, "Yes");
  ui().Expect(Box::Information(
      "All \"Required\" sections have been completed, therefore this \"Test Handbook\" book will be marked as "
      "\"Done\".  The clubber may of course continue working in this book on the Review and/or Extra Credit "
      "sections."));
  ui().Expect(Box::Question(
                  "Would you like to assign the next handbook?\r\rNote: Depending on the Clubber's grade, you may "
                  "want them to continue working in the Extra Credit/Review sections instead of assigning the next "
                  "book."))
      .Answer(mrNo);
  Tick(w, 5, "Yes");
  EXPECT_EQ(SessionCounts(today), "5,50,0");
  EXPECT_EQ(BookState().substr(0, 7), "Yes,100");
  // An extra section counts on its date but not in the percentage.
  Tick(w, 6, "Yes", false);
  EXPECT_EQ(SessionCounts(today), "5,50,1");
  EXPECT_EQ(BookState().substr(0, 7), "Yes,100");
}

TEST_F(MemberHandbooksTest, HistoryAndSpeedModesOnlyDateTheSections) {
  struct TCase {
    const char* Mode;
    const char* After;  // the Completed marks of the five required sections
  };
  const TCase cases[] = {{"History", "No,No,No,No,Yes"}, {"Speed", "Yes,Yes,Yes,Yes,Yes"}};
  const TDateTime earlier = Day(2026, 12, 2);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    Exec("delete from Book");
    Exec("delete from Section");
    TFormMember* w = OpenBooks();
    ASSERT_NE(w, nullptr);
    FormMain()->LastDefaultDate = earlier;
    w->cxComboBoxEntryMode->SetItemIndex(std::string(c.Mode) == "History" ? 1 : 2);
    EXPECT_EQ(w->cxDateEditDefaultSectionDate->Date(), earlier);
    Tick(w, 5, "Yes");
    std::string done;
    for (int i = 1; i <= 5; ++i)
      done += (i > 1 ? "," : "") + Value("select Completed from Section where Section_ID = " +
                                         std::to_string(SectionID(i)));
    EXPECT_EQ(done, c.After);
    EXPECT_EQ(Value("select Completed_Date from Section where Section_ID = " + std::to_string(SectionID(5))).substr(0, 9),
              "12/2/2026");
    EXPECT_EQ(Count("Person_Session where Req_Section_Num > 0"), 0);
    EXPECT_EQ(Count("Award"), 0);
    w->CancelAllChanges();
    w->Close();
    ui().Pump();
  }
}

TEST_F(MemberHandbooksTest, MarkingTheBookDoneByHandDatesItsOpenSectionsWithTheChosenDate) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  Tick(w, 1, "Yes");
  Tick(w, 2, "Yes");
  const std::string question =
      "A handbook is normally \"completed\" by the system when the last required section has been completed. Since "
      "you have indicated this manually, it is assumed that you are entering historical data. \r\rAre you sure you "
      "want to mark this handbook as completed? ";
  // Cancel at the question, then at the date dialog, leaves the book open.
  for (bool atDialog : {false, true}) {
    SCOPED_TRACE(atDialog ? "dialog" : "question");
    ui().Expect(Box::Warning(question)).Answer(atDialog ? mrOk : mrCancel);
    if (atDialog)
      ui().ExpectModal<TFormSelectCompletedDateDlg>([](TFormSelectCompletedDateDlg& d, TUiDriver& drv) {
        EXPECT_EQ(d.cxDateEditCompletedDate->Date(), Day(2026, 12, 16));
        drv.Click(d.btnCancel);
      });
    w->tblBook->Edit();
    w->tblBook->FieldByName("Completed")->SetAsString("Yes");
    EXPECT_EQ(BookState(), "No,40,");
  }
  ui().Expect(Box::Warning(question)).Answer(mrOk);
  ui().ExpectModal<TFormSelectCompletedDateDlg>([](TFormSelectCompletedDateDlg& d, TUiDriver& drv) {
    d.cxDateEditCompletedDate->SetDate(Day(2026, 12, 2));
    drv.Click(d.btnOk);
  });
  w->tblBook->Edit();
  w->tblBook->FieldByName("Completed")->SetAsString("Yes");
  EXPECT_EQ(BookState().substr(0, 7), "Yes,100");
  EXPECT_EQ(Value("select Completed_Date from Book where Book_ID = " + std::to_string(kTestBook)).substr(0, 9),
            "12/2/2026");
  EXPECT_EQ(Sections().substr(0, 25), "Yes,12/16/2026|Yes,12/16/");
  EXPECT_EQ(Count("Section where Required = 'Yes' and Completed = 'Yes' and Completed_Date = '2026-12-02' and "
                  "Book_ID = " + std::to_string(kTestBook)),
            3);
}

TEST_F(MemberHandbooksTest, PrimaryMarkMovesTheMembersPrimaryBook) {
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBooklet, kReader, 0, 0, "KS9802"));
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->tblBook->Locate("Book_ID", Variant(kTestBooklet), {}));
  w->tblBook->Edit();
  w->tblBook->FieldByName("IsPrimary")->SetAsBoolean(true);
  EXPECT_EQ(Rows("select Book_ID, IsCurrent, IsPrimary from Book where Person_ID = " + std::to_string(kReader) +
                 " order by Book_ID"),
            std::to_string(kTestBook) + ",True,False|" + std::to_string(kTestBooklet) + ",True,True");
  EXPECT_EQ(PersonValue(kReader, "Primary_Book_ID"), std::to_string(kTestBooklet));
  EXPECT_EQ(w->PrimaryBookCaption(), "Primary: Test Booklet");
  // Clearing Current on the primary book clears its mark and warns.
  ui().Expect(Box::Warning("A \"Primary\" book must be selected when one or more books are marked as \"Current\"."));
  w->tblBook->Edit();
  w->tblBook->FieldByName("IsCurrent")->SetAsBoolean(false);
  EXPECT_EQ(Value("select IsPrimary from Book where Book_ID = " + std::to_string(kTestBooklet) +
                  " and Person_ID = " + std::to_string(kReader)),
            "False");
}

TEST_F(MemberHandbooksTest, AnEmptyAwardSetTakesTheCurriculumDefault) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  w->tblBook->Edit();
  w->tblBook->FieldByName("Award_Set")->SetAsString(" ");
  w->tblBook->Post();
  EXPECT_EQ(Value("select Award_Set from Book where Book_ID = " + std::to_string(kTestBook)), "Standard");
  ASSERT_FALSE(w->AwardSetChoices().empty());
  EXPECT_EQ(w->AwardSetChoices().front(), "Standard");
  // A book the curriculum lost still posts, after the error.
  Exec("delete from Gen_Book where Book_ID = " + std::to_string(kTestBook));
  ui().Expect(Box::Error(
      "The Award Set value was blank and the system could not determine the proper default value. Please contact "
      "Technical Support for assistance."));
  w->tblBook->Edit();
  w->tblBook->FieldByName("Award_Set")->SetAsString("");
  w->tblBook->Post();
  EXPECT_EQ(Count("Book where Book_ID = " + std::to_string(kTestBook)), 1);
}

TEST_F(MemberHandbooksTest, DeleteHandbookAsksAndRemovesTheBookAndItsSections) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Question("Delete the \"Test Handbook\" for Sam Tester?")).Answer(mrNo);
  w->ActionDeleteHandbook->Execute();
  EXPECT_EQ(Count("Book where Person_ID = " + std::to_string(kReader)), 1);
  ui().Expect(Box::Question("Delete the \"Test Handbook\" for Sam Tester?")).Answer(mrYes);
  w->ActionDeleteHandbook->Execute();
  EXPECT_EQ(Count("Book where Person_ID = " + std::to_string(kReader)), 0);
  EXPECT_EQ(Count("Section where Person_ID = " + std::to_string(kReader)), 0);
}

TEST_F(MemberHandbooksTest, StatisticsCountThisYearsSectionsAndThePace) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  Tick(w, 1, "Yes");
  Tick(w, 2, "Yes");
  w->CalculateHandbookStatistics();
  EXPECT_EQ(w->cxTextEditStatRequired->Text(), "2 / 2 of 5");
  EXPECT_NE(w->cxTextEditStatAverage->Text().find('.'), std::string::npos);
  EXPECT_NE(w->lblStatNeeded->Caption().find("Average needed to finish this club year ending "), std::string::npos);
}

// The notes page's memo reads the book's note as the post ends the edit,
// before the table reads the posted record again.
TEST_F(MemberHandbooksTest, BookNotesPostAndShowWhatWasTyped) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  // A short note, then one of several BLOB blocks over it, then none.
  for (const std::string& text : {std::string("Needs a new copy"), std::string(3000, 'n'), std::string()}) {
    SCOPED_TRACE(text.size());
    w->tblBook->Edit();
    w->tblBook->FieldByName("Notes")->SetAsString(text);
    w->tblBook->Post();
    EXPECT_EQ(w->cxDBMemoBookNotes->Text(), text);
    EXPECT_EQ(Value("select Notes from Book where Book_ID = " + std::to_string(kTestBook)), text);
  }
}

}  // namespace
}  // namespace ks
