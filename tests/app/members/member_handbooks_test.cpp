// The member window's Handbooks tab over a small curriculum of its own: a
// T&T handbook of five required and two extra sections and a T&T entrance
// booklet, assigned through the main window; the club date is 16 December
// 2026, a Wednesday.
#include <string>
#include <vector>

#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/people_list_seams.h"
#include "app/members/select_completed_date_dialog.h"
#include "tests/app/members/member_window_fixture.h"

namespace ks {
namespace {

using kstest::foundation::Day;

// The person each test works on; SetUp creates the member and the helpers build their SQL from
// this id.
constexpr int32_t kReader = 9201;
// The handbook and the entrance booklet. Item numbers are formed from these ids, so book 9801 goes
// with item KS9801, and some tests spell the ids and item numbers out as literals; changing an id
// means changing those too.
constexpr int32_t kTestBook = 9801, kTestBooklet = 9802;

// What the registered assignment dialogs were given, each line led by the
// dialog's class.
std::vector<std::string>& AssignmentCalls() {
  // A function-local static is shared by the dialogs, which append, and the test, which compares.
  // It outlives a single test, so TearDown has to clear it.
  static std::vector<std::string> calls;
  return calls;
}

// A stand-alone form that also implements the assignment interface, so the window can create it by
// class name and run it modally while the test reads back the calls it received.
class TNotingAssignment : public TForm, public IAssignmentDialog {
 public:
  using TForm::TForm;
  // The caption is the registered class name, so one log can hold both dialogs: a call for the
  // reader gives the class name followed by " T&T 9201".
  void SetupAssignment(const std::string& aClub, int32_t aPerson) override {
    AssignmentCalls().push_back(Caption() + " " + aClub + " " + std::to_string(aPerson));
  }
  void SetInHistoryMode(bool aInHistoryMode) override {
    AssignmentCalls().push_back(Caption() + (aInHistoryMode ? " history" : " normal"));
  }
  // Ignored on purpose for the log: a call to it leaves no line, so the comparison in the entrance
  // booklet test does not depend on it.
  void AddPersonID(const std::string&) override {}
};

// Registers a factory under aClass. The lambda keeps the pointer and not a copy of the text, so
// aClass must stay valid for as long as the class is registered; the callers pass the dialog class
// constants.
void RegisterNotingAssignment(const char* aClass) {
  TFormManager::RegisterDialogClass(aClass, [aClass](TComponent* Owner) -> TForm* {
    auto* f = new TNotingAssignment(Owner);
    // The caption must be in place before the form is handed out, because the noting methods put
    // it in front of the lines they log.
    f->SetCaption(aClass);
    // Closing asks for the form to be freed, so neither the factory nor the test keeps a pointer
    // to delete.
    f->OnClose = [](TPersistent*, TCloseAction& a) { a = TCloseAction::caFree; };
    return f;
  });
}

// Adds the curriculum and the helpers to the member window fixture. Curriculum rows live in the
// Gen_ tables; assigning a book gives the member rows in Book and Section, and it is those the
// helpers read and change.
class MemberHandbooksTest : public MemberWindowTest {
 protected:
  // The base fixture comes first since the steps after it use its database. Everything is written
  // before a window is opened, so a test sees the full curriculum from the start.
  void SetUp() override {
    MemberWindowTest::SetUp();
    SetClubDate(Day(2026, 12, 16));
    Member(kReader, "Sam", "T&T");
    Sessions(kReader, "T&T");
    // The translation matches the KJV rows that Curriculum adds to Gen_Book_Translation for both
    // books.
    Exec("update Person set Translation = 'KJV' where Person_ID = " + std::to_string(kReader));
    // The booklet has book order 1 and the handbook 2, which Curriculum turns into the club orders
    // 9001 and 9002.
    Curriculum(kTestBook, "Test Handbook", false, 2);
    Curriculum(kTestBooklet, "Test Booklet", true, 1);
    // Five required, then two extra sections.
    for (int i = 1; i <= 7; ++i)
      Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
           "Section_Name, Group_Name, Required, Section_Points) values (" + std::to_string(98100 + i) + ", " +
           std::to_string(kTestBook) + ", 1, 'Unit 1', " + std::to_string(i) + ", '1." + std::to_string(i) +
           "', 'Section " + std::to_string(i) + "', 'Unit 1', '" + (i <= 5 ? "Yes" : "No") + "', 10)");
    // The booklet's single section is worth 5 points against the handbook's 10, so a sum shows
    // which book it came from: two handbook sections and the booklet give 25.
    Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
         "Section_Name, Group_Name, Required, Section_Points) values (98201, " + std::to_string(kTestBooklet) +
         ", 1, 'Unit 1', 1, '1.1', 'Booklet 1', 'Unit 1', 'Yes', 5)");
  }
  // Unregisters both dialog classes whether or not the test registered them, since a leftover
  // registration would break the tests that expect the "not available" boxes. The base tear-down
  // runs last.
  void TearDown() override {
    for (const char* d : {HandbookAssignmentDialogClass, UniformAssignmentDialogClass})
      TFormManager::UnregisterDialogClass(d);
    AssignmentCalls().clear();
    MemberWindowTest::TearDown();
  }
  // Adds one book with its translation row. The required count written here, 1 for an entrance
  // booklet and 5 otherwise, has to agree with the required sections that SetUp inserts for it.
  void Curriculum(int32_t aBook, const std::string& aName, bool anEntrance, int aOrder) {
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required, "
         "Req_Section_Count, IsEntranceBooklet, IsBibleReading, CountsInAccumAward, Default_Award_Set) values (" +
         std::to_string(aBook) + ", '" + aName + "', 'T&T', " + std::to_string(aOrder) + ", " +
         std::to_string(9000 + aOrder) + ", 'Yes', " + (anEntrance ? "1" : "5") + ", " +
         (anEntrance ? "True" : "False") + ", False, True, 'Standard')");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (" +
         std::to_string(aBook) + ", 'KJV', 'KS" + std::to_string(aBook) + "', True)");
  }
  // Assigns the book, opens the member window and turns to the Handbooks tab. Pass 0 to open with
  // whatever the tables already hold, as a test does after assigning books itself. A failed open
  // is reported and returns null, so callers check the pointer before using it.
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
    // Setting the field may already have ended the edit through the window's handlers, so Post is
    // called only while the dataset is still in an edit mode.
    if (IsEditMode(q->State())) q->Post();
  }
  // Looks up the member's own section row by its order within the book. The book must be assigned
  // first: without a number in the result std::stoi throws.
  int32_t SectionID(int aOrder, int32_t aBook = kTestBook) {
    return std::stoi(Value("select Section_ID from Section where Person_ID = " + std::to_string(kReader) +
                           " and Book_ID = " + std::to_string(aBook) + " and Section_Order = " +
                           std::to_string(aOrder)));
  }
  // Marks the handbook's required sections of aOrders done on aDate.
  void Complete(const std::string& aOrders, const char* aDate) {
    // Writes straight to the table, past the window's handlers, so session counts, percentage and
    // book state stay as they were. Use it before opening the window, and recalculate when a test
    // needs the counts. aOrders goes into the "in" list as it stands, for example "1,3".
    Exec("update Section set Completed = 'Yes', Completed_Date = '" + std::string(aDate) + "' where Person_ID = " +
         std::to_string(kReader) + " and Book_ID = " + std::to_string(kTestBook) + " and Section_Order in (" +
         aOrders + ")");
  }
  // Clears the assigned books and sections but keeps the curriculum, so a loop can assign the same
  // book again in its next pass. Inventory, Person and Role rows are left as they are.
  void Reset() {
    Exec("delete from Book");
    Exec("delete from Section");
  }
  // The handbook alone, its sections of aDone completed a week before.
  TFormMember* OpenWithDone(const char* aDone) {
    Reset();
    EXPECT_TRUE(Main().AssignHandbookToMember(kTestBook, kReader, 1, 1, "KS9801"));
    // An empty list skips the update, as the SQL would otherwise end in an empty "in ()".
    if (*aDone) Complete(aDone, "2026-12-09");
    // The book is already assigned above, so 0 keeps OpenBooks from assigning it a second time.
    return OpenBooks(0);
  }
  // The required sections as text, fields parted by commas and rows by "|", as in
  // "Yes,12/16/2026|Yes,12/16/2026". Tests compare it whole to show that nothing changed.
  std::string Sections() {
    return Rows("select Completed, Completed_Date from Section where Person_ID = " + std::to_string(kReader) +
                " and Book_ID = " + std::to_string(kTestBook) + " and Required = 'Yes'");
  }
  // Required sections, their points and extra sections counted on one date. Four required sections
  // of 10 points read "4,40,0".
  std::string SessionCounts(TDateTime aDate) {
    return Rows("select Req_Section_Num, Req_Section_Points, Extra_Section_Num from Person_Session where Person_ID = " +
                std::to_string(kReader) + " and Session_Date = '" + FormatDateTime("yyyy-mm-dd", aDate) + "'");
  }
  // Mark, percentage and date of the handbook. An open book with two of five sections done reads
  // "No,40," with nothing after the last comma; a test that leaves the date out compares the first
  // seven characters, "Yes,100".
  std::string BookState() {
    return Rows("select Completed, Percent_Complete, Completed_Date from Book where Person_ID = " +
                std::to_string(kReader) + " and Book_ID = " + std::to_string(kTestBook));
  }
};

// Starts without a book, then assigns one behind the open window, so the caption is seen in both
// states.
TEST_F(MemberHandbooksTest, ShowingTheTabCaptionsThePrimaryBookOrAsksForOne) {
  TFormMember* w = OpenBooks(0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->PrimaryBookCaption(), "A Handbook needs to be assigned >>");
  EXPECT_TRUE(w->ActionAssignHandbook->Enabled());
  EXPECT_FALSE(w->ActionDeleteHandbook->Enabled());
  // Unregistered, the assignment says so and changes nothing.
  ui().Expect(Box::Information("The handbook assignment dialog is not available in this version."));
  // No assignment dialog class is registered in this test, so the command ends in the box expected
  // above.
  w->ActionAssignHandbook->Execute();
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBook, kReader, 1, 1, "KS9801"));
  // The assignment went through the main window while this one was already open, so the member and
  // the handbook data are both read again before the caption is checked.
  w->RefreshMemberData();
  w->RefreshHandbookData();
  ui().Expect(Box::Information("The handbook editor is not available in this version."));
  w->ActionOpenGenericHandbook->Execute();
  EXPECT_EQ(w->PrimaryBookCaption(), "Primary: Test Handbook");
  // An "&" of the name is shown, not taken for an access key.
  Exec("update Person set Primary_Book = 'R&R Book' where Person_ID = " + std::to_string(kReader));
  w->RefreshMemberData();
  w->RefreshHandbookData();
  // The label needs the ampersand doubled, as a single one would underline the next letter instead
  // of being drawn.
  EXPECT_EQ(w->lblPrimaryBook->Caption(), "Primary: R&&R Book");
}

// Follows the handbook from its first tick to completion in the entry mode the window opens with.
TEST_F(MemberHandbooksTest, NormalModeCountsEachTickOnItsDateAndTheLastCompletesTheBook) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  const TDateTime today = Day(2026, 12, 16);
  // Four of five required sections give 4 x 10 = 40 points on the club date and 4 / 5 = 80
  // percent, one short of completing the book.
  for (int i = 1; i <= 4; ++i) Tick(w, i, "Yes");
  EXPECT_EQ(SessionCounts(today), "4,40,0");
  EXPECT_EQ(Rows("select Percent_Complete, Completed from Book where Person_ID = " + std::to_string(kReader) +
                 " and Book_ID = " + std::to_string(kTestBook)),
            "80,No");
  // Clearing one takes it off its date's row.
  Tick(w, 4, "No");
  EXPECT_EQ(SessionCounts(today), "3,30,0");
  Tick(w, 4, "Yes");
  // Both boxes are queued before the tick that raises them. The message about completion comes
  // first and the offer of the next handbook second; answering No means no assignment dialog is
  // needed here.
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
  // The extra section raises only the third figure. Its 10 points are not added to the required
  // points, which stay at 50.
  EXPECT_EQ(SessionCounts(today), "5,50,1");
  EXPECT_EQ(BookState().substr(0, 7), "Yes,100");
}

// Ticks the fifth section in each of the two modes and checks what else changed. Neither mode may
// count sections in Person_Session or create awards, as both serve for entering past work.
TEST_F(MemberHandbooksTest, HistoryAndSpeedModesOnlyDateTheSections) {
  struct TCase {
    const char* Mode;
    const char* After;  // the Completed marks of the five required sections
  };
  // One tick on section 5 marks just that section in History mode, while Speed mode also completes
  // the four before it.
  const TCase cases[] = {{"History", "No,No,No,No,Yes"}, {"Speed", "Yes,Yes,Yes,Yes,Yes"}};
  const TDateTime earlier = Day(2026, 12, 2);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    Exec("delete from Book");
    Exec("delete from Section");
    TFormMember* w = OpenBooks();
    ASSERT_NE(w, nullptr);
    // Set before the mode is switched, because the switch is what brings this date into the
    // default date editor, as the check after it shows.
    FormMain()->LastDefaultDate = earlier;
    // Item 1 of the mode list is History and item 2 is Speed.
    w->cxComboBoxEntryMode->SetItemIndex(std::string(c.Mode) == "History" ? 1 : 2);
    EXPECT_EQ(w->cxDateEditDefaultSectionDate->Date(), earlier);
    Tick(w, 5, "Yes");
    std::string done;
    for (int i = 1; i <= 5; ++i)
      done += (i > 1 ? "," : "") + Value("select Completed from Section where Section_ID = " +
                                         std::to_string(SectionID(i)));
    EXPECT_EQ(done, c.After);
    // The first nine characters hold the whole date "12/2/2026"; a time part after it would be cut
    // off.
    EXPECT_EQ(Value("select Completed_Date from Section where Section_ID = " + std::to_string(SectionID(5))).substr(0, 9),
              "12/2/2026");
    EXPECT_EQ(Count("Person_Session where Req_Section_Num > 0"), 0);
    EXPECT_EQ(Count("Award"), 0);
    // Drops pending changes, closes the window and pumps the messages, so the second mode starts
    // on a new window and not on the first one's state.
    w->CancelAllChanges();
    w->Close();
    ui().Pump();
  }
}

// Setting the Done field by hand leads through a warning and a date dialog. Two sections are
// ticked first, so the test can tell sections that keep their date from those that receive the
// chosen one.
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
        // The dialog proposes the club date.
        EXPECT_EQ(d.cxDateEditCompletedDate->Date(), Day(2026, 12, 16));
        drv.Click(d.btnCancel);
      });
    w->tblBook->Edit();
    // No Post follows: setting the field is enough to start the questions, and on acceptance the
    // window stores the result itself.
    w->tblBook->FieldByName("Completed")->SetAsString("Yes");
    // Two of five sections make 40 percent, and the cancelled attempt left neither a mark nor a
    // date.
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
  // The 25 characters cover the first row and the start of the second, enough to show that the two
  // ticked sections kept 16 December.
  EXPECT_EQ(Sections().substr(0, 25), "Yes,12/16/2026|Yes,12/16/");
  // Sections 3, 4 and 5 were open and now carry the chosen date: 5 - 2 = 3.
  EXPECT_EQ(Count("Section where Required = 'Yes' and Completed = 'Yes' and Completed_Date = '2026-12-02' and "
                  "Book_ID = " + std::to_string(kTestBook)),
            3);
}

// The fixture fails any box shown while a transaction is held: the award
// set's box comes before the book is marked, once.
TEST_F(MemberHandbooksTest, MarkingABookWithoutAnAwardSetDefaultShowsItsBoxBeforeTheTransaction) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  // With the book's own award set empty and its curriculum row gone, there is no default left to
  // fall back on.
  Exec("update Book set Award_Set = NULL where Book_ID = " + std::to_string(kTestBook));
  Exec("delete from Gen_Book where Book_ID = " + std::to_string(kTestBook));
  // The table was open while the SQL ran, so it has to be read again before the edit.
  w->tblBook->Refresh();
  ui().Expect(Box::Warning(
                  "A handbook is normally \"completed\" by the system when the last required section has been "
                  "completed. Since you have indicated this manually, it is assumed that you are entering historical "
                  "data. \r\rAre you sure you want to mark this handbook as completed? "))
      .Answer(mrOk);
  ui().ExpectModal<TFormSelectCompletedDateDlg>([](TFormSelectCompletedDateDlg& d, TUiDriver& drv) {
    d.cxDateEditCompletedDate->SetDate(Day(2026, 12, 2));
    drv.Click(d.btnOk);
  });
  ui().Expect(Box::Error(
      "The Award Set value was blank and the system could not determine the proper default value. Please contact "
      "Technical Support for assistance."));
  // The percentage's award run then misses the curriculum book as well.
  ui().Expect(Box::Error("TFormMain.UpdateBookAwards could not locate Book_ID of " + std::to_string(kTestBook) +
                         " therefore this procedure aborted.\n\nPlease contact KSdb Tech Support for assistance."));
  w->tblBook->Edit();
  w->tblBook->FieldByName("Completed")->SetAsString("Yes");
  // Both errors are reported, yet the book is still completed in full with the chosen date.
  EXPECT_EQ(BookState(), "Yes,100,12/2/2026");
  EXPECT_EQ(Count("Section where Required = 'Yes' and Completed = 'Yes' and Book_ID = " + std::to_string(kTestBook)),
            5);
  // One log entry shows that the award set was looked for and missed only once during the whole
  // marking.
  EXPECT_EQ(Count("Error_Log where Error_Description like 'FormMember.tblBookBeforePost%'"), 1);
}

// Their stamps come from the UI clock, as every other row's.
TEST_F(MemberHandbooksTest, SectionAndBookPostsAreStampedFromTheUiClock) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  // Moves the UI clock away from the time at which the window opened, so a stamp taken from
  // another clock or left from the assignment would differ from the expected one.
  ui().Advance(90 * 1000);
  SetCurrentUser(101, "Leader", "Sample Club Leader", "User", 0);
  // Read after the clock is moved and before the first post. Nothing advances the clock again, so
  // the section and the book are held to the same text.
  const std::string now = DateTimeToStr(Application->Now());
  Tick(w, 1, "Yes");
  EXPECT_EQ(Rows("select Modified, Modified_By from Section where Section_ID = " + std::to_string(SectionID(1))),
            now + ",101");
  w->tblBook->Edit();
  w->tblBook->FieldByName("Notes")->SetAsString("Needs a new copy");
  w->tblBook->Post();
  EXPECT_EQ(Rows("select Modified, Modified_By from Book where Person_ID = " + std::to_string(kReader) +
                 " and Book_ID = " + std::to_string(kTestBook)),
            now + ",101");
}

// Two books are needed to see the mark move: the booklet is assigned first and the handbook
// follows as the primary one.
TEST_F(MemberHandbooksTest, PrimaryMarkMovesTheMembersPrimaryBook) {
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBooklet, kReader, 0, 0, "KS9802"));
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->tblBook->Locate("Book_ID", Variant(kTestBooklet), {}));
  w->tblBook->Edit();
  w->tblBook->FieldByName("IsPrimary")->SetAsBoolean(true);
  // The booklet becomes Current together with Primary, while the handbook loses Primary and stays
  // Current.
  EXPECT_EQ(Rows("select Book_ID, IsCurrent, IsPrimary from Book where Person_ID = " + std::to_string(kReader) +
                 " order by Book_ID"),
            std::to_string(kTestBook) + ",True,False|" + std::to_string(kTestBooklet) + ",True,True");
  // The primary book is also kept in the Person row, which must follow the mark in Book.
  EXPECT_EQ(PersonValue(kReader, "Primary_Book_ID"), std::to_string(kTestBooklet));
  EXPECT_EQ(w->PrimaryBookCaption(), "Primary: Test Booklet");
  // Clearing Current on the primary book clears its mark and warns.
  ui().Expect(Box::Warning("A \"Primary\" book must be selected when one or more books are marked as \"Current\"."));
  w->tblBook->Edit();
  // The handbook is still Current at this point, so the member has a current book but no primary
  // one, which is what the warning is about.
  w->tblBook->FieldByName("IsCurrent")->SetAsBoolean(false);
  EXPECT_EQ(Value("select IsPrimary from Book where Book_ID = " + std::to_string(kTestBooklet) +
                  " and Person_ID = " + std::to_string(kReader)),
            "False");
}

TEST_F(MemberHandbooksTest, AnEmptyAwardSetTakesTheCurriculumDefault) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  w->tblBook->Edit();
  // A value of one blank counts as empty and is replaced by the curriculum's default while the row
  // is posted.
  w->tblBook->FieldByName("Award_Set")->SetAsString(" ");
  w->tblBook->Post();
  EXPECT_EQ(Value("select Award_Set from Book where Book_ID = " + std::to_string(kTestBook)), "Standard");
  ASSERT_FALSE(w->AwardSetChoices().empty());
  EXPECT_EQ(w->AwardSetChoices().front(), "Standard");
  // A book the curriculum lost still posts, after the error.
  Exec("delete from Gen_Book where Book_ID = " + std::to_string(kTestBook));
  // With the curriculum row deleted there is no default to find. The error is shown, but the post
  // goes through and the book row stays.
  ui().Expect(Box::Error(
      "The Award Set value was blank and the system could not determine the proper default value. Please contact "
      "Technical Support for assistance."));
  w->tblBook->Edit();
  w->tblBook->FieldByName("Award_Set")->SetAsString("");
  w->tblBook->Post();
  EXPECT_EQ(Count("Book where Book_ID = " + std::to_string(kTestBook)), 1);
}

// No must leave the book in place; Yes removes it and the member's section rows with it, so no
// sections remain without their book.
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

// Runs three states of the member and the program through one table. Each row lists which controls
// stay enabled and whether the statistics are filled in.
TEST_F(MemberHandbooksTest, WithoutAClubOrAClubDateOrForALockedMemberTheTabHoldsBack) {
  const std::string reader = std::to_string(kReader);
  struct TCase {
    const char* Name;
    std::string Sql;  // run before the window opens
    bool ClubDate;
    const char* Caption;
    // The first five are expected Enabled states, with Grids covering all three grids. Statistics
    // tells whether "Calculate" writes anything.
    bool Assign, Delete, Mode, Date, Grids, Statistics;
  };
  // The states hold back different things: without a club no book can be assigned or deleted,
  // without a club date only the grids are closed, and for a locked member the grids stay enabled
  // but the commands and entry fields do not.
  const TCase cases[] = {
      {"no club", "update Role set Club_Name = '' where Person_ID = " + reader, true,
       "<< A Club Name must be assigned first", false, false, false, true, true, true},
      {"no club date", "", false, "Primary: Test Handbook", true, true, true, true, false, true},
      {"locked", "update Person set IsCheckedOut = True where Person_ID = " + reader, true, "Primary: Test Handbook",
       false, false, false, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Reset();
    // The passes share one database, so the club name and the lock are put back before the next
    // case applies its own SQL.
    Exec("update Role set Club_Name = 'T&T' where Person_ID = " + reader);
    Exec("update Person set IsCheckedOut = False where Person_ID = " + reader);
    // A date of 0 stands for no club date selected.
    SetCurrentClubDate(c.ClubDate ? Day(2026, 12, 16) : 0);
    if (!c.Sql.empty()) Exec(c.Sql);
    // Queued before the window opens, since showing the tab raises the box; VerifyAllUsed below
    // then proves that it appeared.
    if (!c.ClubDate)
      ui().Expect(Box::Information(
          "The Current Club Date has not been selected. You will not be able to edit handbook sections until you "
          "run the New Year Setup and/or select a valid Club Date."));
    TFormMember* w = OpenBooks();
    ASSERT_NE(w, nullptr);
    ui().VerifyAllUsed();
    EXPECT_EQ(w->PrimaryBookCaption(), c.Caption);
    EXPECT_EQ(w->ActionAssignHandbook->Enabled(), c.Assign);
    EXPECT_EQ(w->ActionDeleteHandbook->Enabled(), c.Delete);
    EXPECT_EQ(w->cxComboBoxEntryMode->Enabled(), c.Mode);
    EXPECT_EQ(w->cxDateEditDefaultSectionDate->Enabled(), c.Date);
    for (TGrid* g : {w->cxGridBooks, w->cxGridSectionReq, w->cxGridSectionExtra}) EXPECT_EQ(g->Enabled(), c.Grids);
    // "Calculate" does nothing for a locked member.
    w->CalculateHandbookStatistics();
    // Nothing is ticked in any case, so a calculated result reads "0 / 0 of 5", while the locked
    // member's box stays empty.
    EXPECT_EQ(w->cxTextEditStatRequired->Text(), c.Statistics ? "0 / 0 of 5" : "");
    CloseWindow(w);
  }
}

// Checks the section on which the grid stands when the tab is first shown, for several patterns of
// completed sections.
TEST_F(MemberHandbooksTest, TheCursorStandsOnTheLatestCompletedRequiredSectionOrTheFirstOpenOne) {
  struct TCase {
    const char* Done;  // the Section_Order of the completed ones
    int At;
  };
  // The completed sections of a case share one date, so the date alone cannot pick among them.
  // With 1 and 3 done the cursor is on 3 although 2 is open; with 2 and 5 done it is on the open
  // section 1.
  const TCase cases[] = {{"", 1}, {"1,2", 2}, {"1,3", 3}, {"2,5", 1}, {"1,2,3,4,5", 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Done);
    TFormMember* w = OpenWithDone(c.Done);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->qrySectionReq->FieldByName("Section_Order")->AsInteger(), c.At);
    CloseWindow(w);
  }
}

// A new date on a completed section must take its count and points off the old date and add them
// to the new one.
TEST_F(MemberHandbooksTest, ReDatingACompletedSectionMovesItsCountToTheOtherDate) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  Tick(w, 1, "Yes");
  EXPECT_EQ(SessionCounts(Day(2026, 12, 16)), "1,10,0");
  ASSERT_TRUE(w->qrySectionReq->Locate("Section_ID", Variant(SectionID(1)), {}));
  w->qrySectionReq->Edit();
  w->qrySectionReq->FieldByName("Completed_Date")->SetAsDateTime(Day(2026, 12, 9));
  w->qrySectionReq->Post();
  // The row of the old date stays, with its figures back at zero.
  EXPECT_EQ(SessionCounts(Day(2026, 12, 16)), "0,0,0");
  EXPECT_EQ(SessionCounts(Day(2026, 12, 9)), "1,10,0");
  // The default date for further ticks follows the date just entered.
  EXPECT_EQ(w->cxDateEditDefaultSectionDate->Date(), Day(2026, 12, 9));
}

// The booklet has a section on the same date as the handbook's, so the test shows that the move is
// limited by book as well as by date.
TEST_F(MemberHandbooksTest, MovingTheBookDateMovesOnlyItsSectionsOfThatDate) {
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBooklet, kReader, 1, 0, "KS9802"));
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBook, kReader, 1, 1, "KS9801"));
  Complete("1,2", "2026-12-16");
  Complete("3,4,5", "2026-12-02");
  Exec("update Section set Completed = 'Yes', Completed_Date = '2026-12-16' where Book_ID = " +
       std::to_string(kTestBooklet));
  Exec("update Book set Completed = 'Yes', Percent_Complete = 100, Completed_Date = '2026-12-16' where Book_ID = " +
       std::to_string(kTestBook));
  // The sections were completed by SQL, which counts nothing, so the session figures are built
  // here. The 16th then holds two handbook sections and the booklet's one: 3 sections, 2 x 10 + 5
  // = 25 points.
  Main().RecalculateMemberPoints(kReader);
  EXPECT_EQ(SessionCounts(Day(2026, 12, 16)), "3,25,0");
  TFormMember* w = OpenBooks(0);
  ASSERT_NE(w, nullptr);
  // Read twice, after the date is moved and after it is cleared, and ordered by book and section
  // so that the text can be compared whole.
  const auto dates = [this] {
    return Rows("select Book_ID, Section_Order, Completed_Date from Section where Person_ID = " +
                std::to_string(kReader) + " and Required = 'Yes' order by Book_ID, Section_Order");
  };
  // The member has two books, so the cursor is placed on the handbook before the edit.
  ASSERT_TRUE(w->tblBook->Locate("Book_ID", Variant(kTestBook), {}));
  w->tblBook->Edit();
  w->tblBook->FieldByName("Completed_Date")->SetAsDateTime(Day(2026, 12, 9));
  w->tblBook->Post();
  const std::string moved =
      "9801,1,12/9/2026|9801,2,12/9/2026|9801,3,12/2/2026|9801,4,12/2/2026|9801,5,12/2/2026|9802,1,12/16/2026";
  EXPECT_EQ(dates(), moved);
  // Only the booklet's section is left on the 16th. The two handbook sections of that date moved
  // to the 9th, and the three of the 2nd were not touched.
  EXPECT_EQ(SessionCounts(Day(2026, 12, 16)), "1,5,0");
  EXPECT_EQ(SessionCounts(Day(2026, 12, 9)), "2,20,0");
  EXPECT_EQ(SessionCounts(Day(2026, 12, 2)), "3,30,0");
  // A cleared book date leaves the sections' dates alone.
  w->tblBook->Edit();
  w->tblBook->FieldByName("Completed_Date")->Clear();
  w->tblBook->Post();
  EXPECT_EQ(dates(), moved);
}

// The Done mark follows the required sections: as long as all five are completed, clearing it is
// answered with a message and taken back.
TEST_F(MemberHandbooksTest, ClearingDoneOnACompletedBookKeepsItDoneWithItsDate) {
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBook, kReader, 1, 1, "KS9801"));
  Complete("1,2,3,4,5", "2026-12-02");
  Exec("update Book set Completed = 'Yes', Percent_Complete = 100, Completed_Date = '2026-12-02' where Book_ID = " +
       std::to_string(kTestBook));
  TFormMember* w = OpenBooks(0);
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Information(
      "You cleared the handook's \"Done\" checkbox, however, since all required sections in the book have been "
      "completed, this book will remain marked as \"Done\". \r\rIf there are Extra Credit or Review sections in this "
      "book, Clubbers can still work on them and keep this as a \"current\" book even though it is marked as "
      "\"Done\".\r\rNote: If the book really is not done, clear the checkbox of any incomplete sections."));
  w->tblBook->Edit();
  w->tblBook->FieldByName("Completed")->SetAsString("No");
  // The stored row keeps its mark, percentage and date; the check after it shows that the window's
  // own field went back to "Yes" too.
  EXPECT_EQ(BookState(), "Yes,100,12/2/2026");
  EXPECT_EQ(w->tblBook->FieldByName("Completed")->AsString(), "Yes");
}

// Marking the book has to write its open sections first. One of them is locked, so the whole
// marking must be undone and not leave some sections dated.
TEST_F(MemberHandbooksTest, ASectionHeldByAnotherCopyLeavesTheBookAsStored) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  Tick(w, 1, "Yes");
  // Taken after one tick, so the state to return to is neither empty nor complete.
  const std::string sections = Sections(), book = BookState();
  kstest::foundation::TOtherCopy other(DataFolder(), "Section");
  ASSERT_TRUE(other.Table.Locate("Section_ID", Variant(SectionID(3)), {}));
  // Editing the row in the second copy holds its lock until Cancel below. Section 3 is still open,
  // so the marking is bound to need it.
  other.Table.Edit();
  ui().Expect(Box::Warning(
                  "A handbook is normally \"completed\" by the system when the last required section has been "
                  "completed. Since you have indicated this manually, it is assumed that you are entering historical "
                  "data. \r\rAre you sure you want to mark this handbook as completed? "))
      .Answer(mrOk);
  ui().ExpectModal<TFormSelectCompletedDateDlg>([](TFormSelectCompletedDateDlg& d, TUiDriver& drv) {
    d.cxDateEditCompletedDate->SetDate(Day(2026, 12, 2));
    drv.Click(d.btnOk);
  });
  ui().Expect(Box::Error("").Prefix());
  w->tblBook->Edit();
  w->tblBook->FieldByName("Completed")->SetAsString("Yes");
  other.Table.Cancel();
  EXPECT_EQ(Sections(), sections);
  EXPECT_EQ(BookState(), book);
  // The window must not go on showing a mark that was never stored.
  EXPECT_EQ(w->tblBook->FieldByName("Completed")->AsString(), "No");
}

// The primary mark also changes the Person row, so a lock on that row has to stop it.
TEST_F(MemberHandbooksTest, APersonRowHeldByAnotherCopyStopsThePrimaryMarkWithTheLockMessage) {
  EXPECT_TRUE(Main().AssignHandbookToMember(kTestBooklet, kReader, 0, 0, "KS9802"));
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  kstest::foundation::TOtherCopy other(DataFolder(), "Person");
  ASSERT_TRUE(other.Table.Locate("Person_ID", Variant(kReader), {}));
  other.Table.Edit();
  // No to retrying the locked row ends it without a second box.
  ui().Expect(Box::Question("The record you are trying to edit is currently locked. Do you want to try to edit this "
                            "record again?").Prefix())
      .Answer(mrNo);
  ASSERT_TRUE(w->tblBook->Locate("Book_ID", Variant(kTestBooklet), {}));
  w->tblBook->Edit();
  w->tblBook->FieldByName("IsPrimary")->SetAsBoolean(true);
  other.Table.Cancel();
  EXPECT_EQ(PersonValue(kReader, "Primary_Book_ID"), std::to_string(kTestBook));
  // A lock the user declined to wait for is no program error, so nothing is logged.
  EXPECT_EQ(Count("Error_Log where Error_Description like 'FormMember.SetPrimaryBook%'"), 0);
}

// Deletes the primary handbook twice, answering the inventory question once with No and once with
// Yes. The booklet is the other current book and has to take over the primary mark both times.
TEST_F(MemberHandbooksTest, DeletingThePrimaryBookPutsItBackOnYesAndMakesTheLastCurrentBookPrimary) {
  for (int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer == mrYes ? "put back" : "kept out");
    Reset();
    // Reset does not touch Inventory, so the item is made anew with a stock of 3; otherwise a pass
    // would start from the figure the one before it left.
    Exec("delete from Inventory where Item_Number = 'KS9801'");
    Exec("insert into Inventory (Item_Number, Description, Qty_In_Stock, Status) values ('KS9801', 'Test Handbook', "
         "3, 'Active')");
    EXPECT_TRUE(Main().AssignHandbookToMember(kTestBooklet, kReader, 1, 0, "KS9802"));
    TFormMember* w = OpenBooks();
    ASSERT_NE(w, nullptr);
    // The question about stock depends on this flag in the book row. It is set behind the open
    // window, so the handbook data is read again before the delete.
    Exec("update Book set AdjustInventory = True where Book_ID = " + std::to_string(kTestBook));
    w->RefreshHandbookData();
    ASSERT_TRUE(w->tblBook->Locate("Book_ID", Variant(kTestBook), {}));
    ui().Expect(Box::Question("Delete the \"Test Handbook\" for Sam Tester?")).Answer(mrYes);
    ui().Expect(Box::Question("When this book was assigned, Item # KS9801 - Test Handbook was removed from Inventory. "
                              "Do you want this item added back into Inventory and thus increase the Qty in Stock?"))
        .Answer(answer);
    w->ActionDeleteHandbook->Execute();
    // Yes adds the one copy back, 3 + 1 = 4; No leaves the stock at 3.
    EXPECT_EQ(Value("select Qty_In_Stock from Inventory where Item_Number = 'KS9801'"), answer == mrYes ? "4" : "3");
    EXPECT_EQ(Rows("select Book_ID, IsPrimary from Book where Person_ID = " + std::to_string(kReader)),
              std::to_string(kTestBooklet) + ",True");
    // The person row and the caption must name the booklet as well, not just the mark in Book.
    EXPECT_EQ(PersonValue(kReader, "Primary_Book_ID"), std::to_string(kTestBooklet));
    EXPECT_EQ(w->PrimaryBookCaption(), "Primary: Test Booklet");
    CloseWindow(w);
  }
}

// The booklet has a single required section, so one tick finishes it and starts the whole chain of
// boxes and dialogs.
TEST_F(MemberHandbooksTest, TheFinishedEntranceBookletOffersTheNextHandbookAndAUniform) {
  RegisterNotingAssignment(HandbookAssignmentDialogClass);
  RegisterNotingAssignment(UniformAssignmentDialogClass);
  TFormMember* w = OpenBooks(kTestBooklet);
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Information(
      "All \"Required\" sections have been completed, therefore this \"Test Booklet\" book will be marked as "
      "\"Done\".  "));
  ui().Expect(Box::Question("Would you like to assign the next handbook?")).Answer(mrYes);
  // The dialog closes itself with Cancel. The uniform question must still come, so it does not
  // depend on a handbook having been assigned.
  ui().ExpectModal<TNotingAssignment>([](TNotingAssignment& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  ui().Expect(Box::Question("Would you like to assign a uniform?")).Answer(mrYes);
  ui().ExpectModal<TNotingAssignment>([](TNotingAssignment& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  // Tick looks sections up in the handbook, so the same steps are written out here for the
  // booklet's section.
  ASSERT_TRUE(w->qrySectionReq->Locate("Section_ID", Variant(SectionID(1, kTestBooklet)), {}));
  w->qrySectionReq->Edit();
  w->qrySectionReq->FieldByName("Completed")->SetAsString("Yes");
  if (IsEditMode(w->qrySectionReq->State())) w->qrySectionReq->Post();
  ui().VerifyAllUsed();
  // The order matters: the handbook dialog comes before the uniform one, and each is given club
  // and member before its mode.
  const std::vector<std::string> made = {
      std::string(HandbookAssignmentDialogClass) + " T&T " + std::to_string(kReader),
      std::string(HandbookAssignmentDialogClass) + " normal",
      std::string(UniformAssignmentDialogClass) + " T&T " + std::to_string(kReader),
      std::string(UniformAssignmentDialogClass) + " normal"};
  EXPECT_EQ(AssignmentCalls(), made);
  // Unregistered, the uniform command says so.
  TFormManager::UnregisterDialogClass(UniformAssignmentDialogClass);
  ui().Expect(Box::Information("The uniform assignment dialog is not available in this version."));
  w->ActionCreateUniformFee->Execute();
}

// Both ways of opening a book must reach the same command. The box about the missing editor stands
// as proof, so it is expected once for the double click and once for the key.
TEST_F(MemberHandbooksTest, ADoubleClickOrEnterOnABookOpensItsCurriculum) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Information("The handbook editor is not available in this version."));
  w->cxGridBooksTV1->OnDblClick(w->cxGridBooksTV1);
  ui().Expect(Box::Information("The handbook editor is not available in this version."));
  ui().Key(w->cxGridBooks, VK_RETURN);
  ui().VerifyAllUsed();
}

// Both sections are ticked on the club date, so they count for this year as well as in total,
// which gives "2 / 2 of 5".
TEST_F(MemberHandbooksTest, StatisticsCountThisYearsSectionsAndThePace) {
  TFormMember* w = OpenBooks();
  ASSERT_NE(w, nullptr);
  Tick(w, 1, "Yes");
  Tick(w, 2, "Yes");
  w->CalculateHandbookStatistics();
  EXPECT_EQ(w->cxTextEditStatRequired->Text(), "2 / 2 of 5");
  // Only the form of the average is checked, a decimal point in the text, and the caption below is
  // compared up to the date that follows it.
  EXPECT_NE(w->cxTextEditStatAverage->Text().find('.'), std::string::npos);
  EXPECT_NE(w->lblStatNeeded->Caption().find("Average needed to finish this club year ending "), std::string::npos);
}

// Covers the two ends of the estimate: with no section done there is no pace to work from, and
// with all five done there is nothing left to estimate.
TEST_F(MemberHandbooksTest, TheEstimateReadsDoneAtAHundredPercentAndUnknownWithoutAPace) {
  struct TCase {
    const char* Done;
    const char* Required;
    const char* Estimate;
  };
  const TCase cases[] = {{"", "0 / 0 of 5", "<unknown>"}, {"1,2,3,4,5", "5 / 5 of 5", "<done>"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Estimate);
    TFormMember* w = OpenWithDone(c.Done);
    ASSERT_NE(w, nullptr);
    w->CalculateHandbookStatistics();
    EXPECT_EQ(w->cxTextEditStatRequired->Text(), c.Required);
    EXPECT_EQ(w->cxTextEditStatEstimate->Text(), c.Estimate);
    CloseWindow(w);
  }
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
    // Read straight after the post with no refresh between, so the memo itself must already show
    // the new text; the stored note is checked separately.
    EXPECT_EQ(w->cxDBMemoBookNotes->Text(), text);
    EXPECT_EQ(Value("select Notes from Book where Book_ID = " + std::to_string(kTestBook)), text);
  }
}

}  // namespace
}  // namespace ks
