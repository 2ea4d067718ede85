// The check-in list's handbook panel on 18 November 2026 over a small
// Sparks curriculum of its own: a handbook of five required sections (the
// first with an award item) and two extra ones, and an entrance booklet of
// two required sections, assigned to the test's clubbers through the main
// window.  Award messages are suppressed unless a test says otherwise.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/main_window_services.h"
#include "app/main/main_routines.h"
#include "app/members/people_list_seams.h"
#include "engine/access/table.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/programme/checkin_fixture.h"

namespace ks {
namespace checkin_sections_test {

using kstest::foundation::CheckInTest;
using kstest::foundation::Day;

// Some checks write 9101, 9103, 9801 and 9803 out in their SQL, and one test numbers its thirteen
// members from 9101 upwards. A changed value here has to be carried through there as well.
constexpr int32_t kSam = 9101, kLee = 9102, kAmy = 9103;
constexpr int32_t kBook = 9801, kBooklet = 9802;
// One week after the club date of the shared fixture, so 11 November can serve as an earlier date
// on which sections were already done.
const TDateTime kNov18 = Day(2026, 11, 18);

// What the registered assignment dialogs were given.
std::vector<std::string>& AssignmentCalls() {
  // One list serves every dialog and outlives the single test, so TearDown empties it; otherwise
  // the calls of one test would be counted in the next.
  static std::vector<std::string> calls;
  return calls;
}

// Stands in for both assignment dialogs and writes down what it was asked to do, without assigning
// anything. Its caption is the class name it was registered under, so an entry such as "<class>
// Sparks 9101" tells which dialog was opened, for which club and for whom.
class TNotingAssignment : public TForm, public IAssignmentDialog {
 public:
  using TForm::TForm;
  void SetupAssignment(const std::string& aClub, int32_t aPerson) override {
    AssignmentCalls().push_back(Caption() + " " + aClub + " " + std::to_string(aPerson));
  }
  // A further member adds an entry of its own, so a check that one call was made also shows that
  // no second person was passed.
  void AddPersonID(const std::string& aPerson) override { AssignmentCalls().push_back("+" + aPerson); }
};

// The factory keeps the pointer and not a copy of the name, so the text must live as long as the
// registration. Closing asks for caFree, which lets the form go without the test having to delete
// it.
void RegisterNotingAssignment(const char* aClass) {
  TFormManager::RegisterDialogClass(aClass, [aClass](TComponent* Owner) -> TForm* {
    auto* f = new TNotingAssignment(Owner);
    f->SetCaption(aClass);
    f->OnClose = [](TPersistent*, TCloseAction& a) { a = TCloseAction::caFree; };
    return f;
  });
}

// Sets up the small curriculum and offers the steps the tests are built from: Clubber() before
// Open(), then Tick() or TickExtra(), then Section(), Counts(), Percent() and Awards() to read the
// outcome from the database rather than from the window.
class CheckInSectionsTest : public CheckInTest {
 protected:
  void SetUp() override {
    // The base class comes first, as it creates the shell and the database used below. The club
    // date and the selector are then both moved to 18 November before a list is docked, so that
    // they agree.
    CheckInTest::SetUp();
    SetClubDate(kNov18);
    Shell().DateCombo->Items.Clear();
    Shell().DateCombo->Items.Add(DateToStr(kNov18));
    Shell().DateCombo->SetItemIndex(0);
    FormMain()->SuppressAwardMessagesForAllClubs = true;
    Curriculum(kBook, "Test Handbook", false, 2);
    Curriculum(kBooklet, "Test Booklet", true, 1);
    // Orders 1 to 5 are required, 6 and 7 are extra, and order 1 alone carries an award. For i = 6
    // the row gets Section_ID 98106, number '1.6', Required 'No', 10 points and two NULLs for the
    // award.
    for (int i = 1; i <= 7; ++i)
      Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
           "Section_Name, Group_Name, Required, Section_Points, Award_1, Award_1_Item_Number) values (" +
           std::to_string(98100 + i) + ", " + std::to_string(kBook) + ", 1, 'Unit 1', " + std::to_string(i) +
           ", '1." + std::to_string(i) + "', 'Section " + std::to_string(i) + "', 'Unit 1', '" +
           (i <= 5 ? "Yes" : "No") + "', 10, " + (i == 1 ? "'First Jewel', 'KS7001'" : "NULL, NULL") + ")");
    // The booklet's two sections are both required and give 5 points. With one done beforehand, a
    // single click finishes the booklet.
    for (int i = 1; i <= 2; ++i)
      Exec("insert into Gen_Section (Section_ID, Book_ID, Unit_Order, Unit_Name, Section_Order, Section_Num, "
           "Section_Name, Group_Name, Required, Section_Points) values (" + std::to_string(98200 + i) + ", " +
           std::to_string(kBooklet) + ", 1, 'Unit 1', " + std::to_string(i) + ", '1." + std::to_string(i) +
           "', 'Booklet " + std::to_string(i) + "', 'Unit 1', 'Yes', 5)");
    for (const char* d : {HandbookAssignmentDialogClass, UniformAssignmentDialogClass}) RegisterNotingAssignment(d);
  }
  // The dialog classes are taken back and the noted calls dropped before the base class ends the
  // session, so that the next test starts without them.
  void TearDown() override {
    for (const char* d : {HandbookAssignmentDialogClass, UniformAssignmentDialogClass})
      TFormManager::UnregisterDialogClass(d);
    AssignmentCalls().clear();
    CheckInTest::TearDown();
  }
  // The required counts of 5 and 2 must match the sections that SetUp inserts for the two books.
  // The item number, such as 'KS9801' for book 9801, is built the same way in Clubber(), which
  // passes it when the book is assigned.
  void Curriculum(int32_t aBook, const std::string& aName, bool anEntrance, int aOrder) {
    Exec("insert into Gen_Book (Book_ID, Book_Name, Base_Club, Book_Order, ClubOrder_BookOrder, Required, "
         "Req_Section_Count, IsEntranceBooklet, IsBibleReading, CountsInAccumAward, Default_Award_Set) values (" +
         std::to_string(aBook) + ", '" + aName + "', 'Sparks', " + std::to_string(aOrder) + ", " +
         std::to_string(9000 + aOrder) + ", 'Yes', " + (anEntrance ? "2" : "5") + ", " +
         (anEntrance ? "True" : "False") + ", False, True, 'Standard')");
    Exec("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (" +
         std::to_string(aBook) + ", 'KJV', 'KS" + std::to_string(aBook) + "', True)");
  }
  // A Sparks clubber with his weekly rows and the book.
  void Clubber(int32_t aID, const std::string& aFirst, int32_t aBookToAssign = kBook) {
    // The person and the weekly rows come before the book. The translation is the one the test
    // books have an item for. A book of 0 leaves the member without a handbook, as one test needs.
    Member(aID, aFirst, "Sparks");
    Sessions(aID, "Sparks");
    Exec("update Person set Translation = 'KJV' where Person_ID = " + std::to_string(aID));
    if (aBookToAssign > 0)
      ASSERT_TRUE(Main().AssignHandbookToMember(aBookToAssign, aID, 1, 1, "KS" + std::to_string(aBookToAssign)));
  }
  // Sam has to exist before this is called, since he gets the focus. A window that failed to open
  // is reported here but returned as null, because an ASSERT cannot leave a function that returns
  // a value; hence the ASSERT_NE in the tests.
  TFormCheckInList* Open() {
    TFormCheckInList* w = Dock();
    EXPECT_NE(w, nullptr);
    if (w != nullptr) Focus(w, kSam);
    return w;
  }
  void Focus(TFormCheckInList* w, int32_t aPerson) { ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, aPerson))); }
  // The grid row of the section (by its order in the book) in the panel.
  static int SectionRow(TGridView* tv, int aOrder) {
    // An order above 100 means the booklet: 102 looks for "Booklet 2", while 5 looks for "Section
    // 5". The row is found by name, and -1 means that the panel does not show the section.
    TGridColumn* name = tv->ColumnByFieldName("Section_Name");
    const std::string wanted = (aOrder > 100 ? "Booklet " + std::to_string(aOrder - 100) : "Section " + std::to_string(aOrder));
    for (int r = 0; r < tv->RowCount(); ++r)
      if (VarToStr(tv->DataController().Value(tv->Row(r).record, name)) == wanted) return r;
    return -1;
  }
  // Clicks "Done" of the required section in the panel.
  bool Tick(TFormCheckInList* w, int aOrder) {
    // The click turns the mark over, so a second call on the same section takes it off again.
    // Messages the click will raise must be expected beforehand.
    TGridView* tv = w->cxGridReqSectionsTV1;
    return Grid().ClickCell(tv, SectionRow(tv, aOrder), "colReqCompleted");
  }
  bool TickExtra(TFormCheckInList* w, int aOrder) {
    // The extra sections are on a page of their own, which must be in front before its cell can be
    // clicked. The page stays in front afterwards.
    w->cxPageControlHandbookSections->SetActivePage(w->cxTabSheetExtra);
    TGridView* tv = w->cxGridExtraSectionsTV1;
    return Grid().ClickCell(tv, SectionRow(tv, aOrder), "colExtraCompleted");
  }
  std::string Section(int32_t aPerson, int aOrder, int32_t aBook = kBook) {
    // Gives the mark and its date, such as "Yes,11/18/2026". A section not done has no date and
    // reads "No,".
    return Rows("select Completed, Completed_Date from Section where Person_ID = " + std::to_string(aPerson) +
                " and Book_ID = " + std::to_string(aBook) + " and Section_Order = " + std::to_string(aOrder));
  }
  std::string Counts(int32_t aPerson, TDateTime aDate = kNov18) {
    // Number and points of the required sections, then the same for the extra ones: "1,10,0,0" is
    // one required section of 10 points.
    return SessionValue(aPerson, aDate, "Req_Section_Num, Req_Section_Points, Extra_Section_Num, Extra_Section_Points");
  }
  std::string Percent(int32_t aPerson, int32_t aBook = kBook) {
    return Value("select Percent_Complete from Book where Person_ID = " + std::to_string(aPerson) +
                 " and Book_ID = " + std::to_string(aBook));
  }
  int Awards(int32_t aPerson) { return Count("Award where Person_ID = " + std::to_string(aPerson) + " and Book_ID = 9801"); }
  void Complete(int32_t aPerson, const std::string& aOrders, const char* aDate, int32_t aBook = kBook) {
    // Writes the Section rows alone. Counts, percentage and awards stay as they were, so a test
    // that needs matching counts must have them recalculated. The list of orders must not be
    // empty, as it goes into an "in (...)".
    Exec("update Section set Completed = 'Yes', Completed_Date = '" + std::string(aDate) + "' where Person_ID = " +
         std::to_string(aPerson) + " and Book_ID = " + std::to_string(aBook) + " and Section_Order in (" + aOrders +
         ")");
  }
  void ExpectAssignmentDialog() {
    // The dialog is modal, so its answer has to be arranged before the click that opens it. It is
    // cancelled, and the test looks at the noted call instead.
    ui().ExpectModal<TNotingAssignment>([](TNotingAssignment& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  }
  // The rows selected by Ctrl-clicks in this order, nothing selected before.
  void SelectMembers(TFormCheckInList* w, const std::vector<int32_t>& aPersons) {
    // The order matters where one member needs the focus: the extra section test puts Sam last for
    // that reason. The count afterwards catches a member whose row was not selected.
    std::vector<int> rows;
    for (int32_t p : aPersons) rows.push_back(RowOf(w, p));
    w->cxGridBandedTV->ClearSelection();
    ASSERT_TRUE(Grid().Select(w->cxGridBandedTV, rows));
    ASSERT_EQ(w->cxGridBandedTV->SelectedRowCount(), static_cast<int>(aPersons.size()));
  }
  TGridDriver& Grid() {
    // Made at first use and then kept for the whole test, so a setting such as ExpectRefusals
    // stays in force from one call to the next.
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }

 private:
  std::unique_ptr<TGridDriver> FGrid;
};

TEST_F(CheckInSectionsTest, DoneOnOneMemberDatesTheSectionOnTheClubDateWithItsCountsPercentAndAward) {
  Clubber(kSam, "Sam");
  // A second current book, listed before the primary one: the panel stays on the book marked.
  ASSERT_TRUE(Main().AssignHandbookToMember(kBooklet, kSam, 1, 0, "KS9802"));
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->qrySectionReq->Active());
  ASSERT_EQ(SectionRow(w->cxGridReqSectionsTV1, 5), 4);
  EXPECT_EQ(Section(kSam, 1), "No,");
  EXPECT_EQ(Counts(kSam), "0,0,0,0");
  ASSERT_TRUE(Tick(w, 1));
  EXPECT_EQ(Section(kSam, 1), "Yes,11/18/2026");
  EXPECT_EQ(Counts(kSam), "1,10,0,0");
  EXPECT_EQ(Percent(kSam), "20");
  EXPECT_EQ(Awards(kSam), 1);
  EXPECT_EQ(w->tblBook->FieldByName("Book_ID")->AsInteger(), kBook);
  TGridBandedTableView* tv = w->cxGridBandedTV;
  EXPECT_EQ(VarToStr(tv->DataController().Value(tv->Row(RowOf(w, kSam)).record, w->colReq_Section_Num)), "1");
  // Unmarked: the date goes and the counts come back.
  ASSERT_TRUE(Tick(w, 1));
  EXPECT_EQ(Section(kSam, 1), "No,");
  EXPECT_EQ(Counts(kSam), "0,0,0,0");
  EXPECT_EQ(Percent(kSam), "0");
  EXPECT_EQ(Awards(kSam), 0);
  EXPECT_FALSE(FormMain()->UpdatingASectionCompletedValue);
}

// The 10 points go to the extra pair of columns and leave the required pair at zero. Lee has the
// same book and is selected as well, so his unchanged row shows that the selection plays no part
// here.
TEST_F(CheckInSectionsTest, AnExtraSectionIsMarkedForTheFocusedMemberOnTheExtraColumns) {
  Clubber(kSam, "Sam");
  Clubber(kLee, "Lee");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // Another member selected too: an extra section is the focused member's alone.
  SelectMembers(w, {kLee, kSam});
  ASSERT_TRUE(TickExtra(w, 6));
  EXPECT_EQ(Section(kSam, 6), "Yes,11/18/2026");
  EXPECT_EQ(Counts(kSam), "0,0,1,10");
  EXPECT_EQ(Section(kLee, 6), "No,");
  EXPECT_EQ(Counts(kLee), "0,0,0,0");
  ASSERT_TRUE(TickExtra(w, 6));
  EXPECT_EQ(Section(kSam, 6), "No,");
  EXPECT_EQ(Counts(kSam), "0,0,0,0");
}

// Four of the five sections are done a week earlier, so the click on the fifth brings 100 percent
// and marks the book. The message and the question are expected in the order they appear, and Yes
// opens the handbook dialog with Sam's club and number.
TEST_F(CheckInSectionsTest, TheLastRequiredSectionCompletesTheBookAndOffersTheNextHandbook) {
  Clubber(kSam, "Sam");
  Complete(kSam, "1,2,3,4", "2026-11-11");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Information("All \"Required\" sections have been completed, therefore this \"Test Handbook\" book "
                               "will be marked as \"Done\".  The clubber may of course continue working in this "
                               "book on the Review and/or Extra Credit sections."));
  ui().Expect(Box::Question("Would you like to assign the next handbook?\r\rNote: Depending on the Clubber's grade, "
                            "you may want them to continue working in the Extra Credit/Review sections instead of "
                            "assigning the next book."))
      .Answer(mrYes);
  ExpectAssignmentDialog();
  ASSERT_TRUE(Tick(w, 5));
  EXPECT_EQ(Section(kSam, 5), "Yes,11/18/2026");
  EXPECT_EQ(Percent(kSam), "100");
  EXPECT_EQ(Value("select Completed from Book where Person_ID = 9101 and Book_ID = 9801"), "Yes");
  ASSERT_EQ(AssignmentCalls().size(), 1u);
  EXPECT_EQ(AssignmentCalls()[0], std::string(HandbookAssignmentDialogClass) + " Sparks 9101");
}

TEST_F(CheckInSectionsTest, TheEntranceBookletOffersAUniformToOneMemberAndNeitherOfferToTwo) {
  Clubber(kSam, "Sam", kBooklet);
  Clubber(kLee, "Lee", kBooklet);
  Complete(kSam, "1", "2026-11-11", kBooklet);
  Complete(kLee, "1", "2026-11-11", kBooklet);
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  const std::string done =
      "All \"Required\" sections have been completed, therefore this \"Test Booklet\" book will be marked as "
      "\"Done\".  ";
  ui().Expect(Box::Information(done));
  // This offer is declined, so the one call noted below can only come from the uniform dialog.
  ui().Expect(Box::Question("Would you like to assign the next handbook?")).Answer(mrNo);
  ui().Expect(Box::Question("Would you like to assign a uniform to Sam Tester?")).Answer(mrYes);
  ExpectAssignmentDialog();
  ASSERT_TRUE(Tick(w, 102));
  ASSERT_EQ(AssignmentCalls().size(), 1u);
  EXPECT_EQ(AssignmentCalls()[0], std::string(UniformAssignmentDialogClass) + " Sparks 9101");
  // Two members: the book is done for both, and nothing is offered.
  Exec("update Section set Completed = 'No', Completed_Date = NULL where Section_Order = 2");
  // Together with the statement before it, this takes back the second section and the finished
  // state for both members, so the same click can complete the booklet again, this time for two.
  Exec("update Book set Completed = 'No', Percent_Complete = 50");
  AssignmentCalls().clear();
  SelectMembers(w, {kSam, kLee});
  ui().Expect(Box::Question("Do you want to mark this \"Booklet 2\" section for both of the selected members as "
                            "\"Done\"?\r\rNote: Only those selected members that have the Test Booklet assigned "
                            "will have this section updated."))
      .Answer(mrYes);
  // One message for each member whose booklet is finished. No question about a handbook or a
  // uniform is expected, and the empty list of calls confirms that no dialog was opened.
  ui().Expect(Box::Information(done));
  ui().Expect(Box::Information(done));
  ASSERT_TRUE(Tick(w, 102));
  EXPECT_EQ(Section(kLee, 2, kBooklet), "Yes,11/18/2026");
  EXPECT_TRUE(AssignmentCalls().empty());
}

// The wording grows stronger with the number of members: "both" for 2, the number itself for 3,
// and "Wait!" for 13. After No, neither the sections nor the weekly counts may have changed.
TEST_F(CheckInSectionsTest, SeveralMembersAreAskedByCountAndNoChangesNothing) {
  struct TCase {
    int Members;
    const char* Question;
  };
  const char* note = "\r\rNote: Only those selected members that have the Test Handbook assigned will have this section updated.";
  const std::vector<TCase> cases = {
      {2, "Do you want to mark this \"Section 1\" section for both of the selected members as \"Done\"?"},
      {3, "Are you sure you want to mark this \"Section 1\" section for all 3 members to \"Done\"?"},
      {13, "Wait! Are you SURE you want to mark this \"Section 1\" section for all 13 members to \"Done\"?"}};
  // The members are 9101 to 9113, the range used in the count below. The first has Sam's number,
  // which Open() needs for its focus.
  for (int i = 0; i < 13; ++i) Clubber(9101 + i, "M" + std::to_string(i));
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Members);
    std::vector<int32_t> members;
    for (int i = 0; i < c.Members; ++i) members.push_back(9101 + i);
    SelectMembers(w, members);
    ui().Expect(Box::Question(std::string(c.Question) + note)).Answer(mrNo);
    ASSERT_TRUE(Tick(w, 1));
    EXPECT_EQ(Count("Section where Completed = 'Yes' and Book_ID = 9801"), 0);
    EXPECT_EQ(Count("Person_Session where Req_Section_Num > 0 and Person_ID between 9101 and 9113"), 0);
    // The run was refused, so the test clears the selection itself before the next case selects
    // its own members.
    w->cxGridBandedTV->ClearSelection();
  }
}

// Four members meet three outcomes. Sam and Lee are marked, Amy has no handbook and is passed over
// without a message, and Max is checked out and gets a warning. The question still speaks of 4, as
// it counts the members selected and not those who have the book.
TEST_F(CheckInSectionsTest, YesMarksTheMembersWithTheBookAndWarnsOfALockedOne) {
  Clubber(kSam, "Sam");
  Clubber(kLee, "Lee");
  Clubber(kAmy, "Amy", 0);
  Clubber(9104, "Max");
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 9104");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  SelectMembers(w, {kLee, kAmy, 9104, kSam});
  ui().Expect(Box::Question("Are you sure you want to mark this \"Section 1\" section for all 4 members to "
                            "\"Done\"?\r\rNote: Only those selected members that have the Test Handbook assigned "
                            "will have this section updated."))
      .Answer(mrYes);
  ui().Expect(Box::Warning("Max Tester is currently checked out, so you cannot change the handbook Section at this time."));
  ASSERT_TRUE(Tick(w, 1));
  for (int32_t p : {kSam, kLee}) {
    EXPECT_EQ(Section(p, 1), "Yes,11/18/2026");
    EXPECT_EQ(Counts(p), "1,10,0,0");
    EXPECT_EQ(Percent(p), "20");
    EXPECT_EQ(Awards(p), 1);
  }
  EXPECT_EQ(Counts(kAmy), "0,0,0,0");
  EXPECT_EQ(Section(9104, 1), "No,");
  EXPECT_EQ(Counts(9104), "0,0,0,0");
  // After the run the selection is gone, so a further click does not reach the same group by
  // accident.
  EXPECT_EQ(w->cxGridBandedTV->SelectedRowCount(), 0);
  EXPECT_FALSE(FormMain()->UpdatingASectionCompletedValue);
}

// One member's failure must not stop the others: Lee is in the middle of the selection, yet Amy
// after him is marked too. For Lee the section, counts and award all stay untouched, and the
// closing error gives his name.
TEST_F(CheckInSectionsTest, ASectionRowHeldByAnotherCopyLeavesThatMemberUnmarkedAndNamesHim) {
  Clubber(kSam, "Sam");
  Clubber(kLee, "Lee");
  Clubber(kAmy, "Amy");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  kstest::foundation::TOtherCopy other(DataFolder(), "Section");
  ASSERT_TRUE(other.Table.Locate("Person_ID;Book_ID;Section_Order", VarArrayOf({kLee, kBook, 1}), {}));
  // Going into edit holds Lee's section row for the other copy while the run tries to write it.
  // Cancel() lets it go again after the click.
  other.Table.Edit();
  SelectMembers(w, {kSam, kLee, kAmy});
  ui().Expect(Box::Question("Are you sure you want to mark this \"Section 1\" section for all 3 members to "
                            "\"Done\"?\r\rNote: Only those selected members that have the Test Handbook assigned "
                            "will have this section updated."))
      .Answer(mrYes);
  ui().Expect(Box::Error("The section could not be updated for:\rLee Tester"));
  ASSERT_TRUE(Tick(w, 1));
  other.Table.Cancel();
  for (int32_t p : {kSam, kAmy}) {
    EXPECT_EQ(Section(p, 1), "Yes,11/18/2026");
    EXPECT_EQ(Counts(p), "1,10,0,0");
  }
  EXPECT_EQ(Section(kLee, 1), "No,");
  EXPECT_EQ(Counts(kLee), "0,0,0,0");
  EXPECT_EQ(Awards(kLee), 0);
}

TEST_F(CheckInSectionsTest, ASectionRowAnotherCopyChangedIsReportedAndMarkedOnItsNewValues) {
  Clubber(kSam, "Sam");
  Clubber(kLee, "Lee");
  Clubber(kAmy, "Amy");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // Another copy writes Lee's row after the list read it, before it edits it.
  ksdb::TKSDBTable& shared = *DM1()->tblSection;
  bool changed = false;
  shared.BeforeEdit = [&](TDataSet* d) {
    if (changed || d->FieldByName("Person_ID")->AsInteger() != kLee) return;
    changed = true;
    kstest::foundation::TOtherCopy other(DataFolder(), "Section");
    ASSERT_TRUE(other.Table.Locate("Person_ID;Book_ID;Section_Order", VarArrayOf({kLee, kBook, 1}), {}));
    other.Table.Edit();
    other.Table.FieldByName("Section_Name")->SetAsString("Section One");
    other.Table.Post();
  };
  SelectMembers(w, {kSam, kLee, kAmy});
  ui().Expect(Box::Question("Are you sure you want to mark this \"Section 1\" section for all 3 members to "
                            "\"Done\"?\r\rNote: Only those selected members that have the Test Handbook assigned "
                            "will have this section updated."))
      .Answer(mrYes);
  ui().Expect(Box::Information("This member's handbook section records were recently changed by another user or by "
                               "you while using a different screen. This new data will be posted and the grid's "
                               "data will be refreshed."));
  ASSERT_TRUE(Tick(w, 1));
  shared.BeforeEdit = nullptr;
  EXPECT_TRUE(changed);
  for (int32_t p : {kSam, kLee, kAmy}) {
    EXPECT_EQ(Section(p, 1), "Yes,11/18/2026") << p;
    EXPECT_EQ(Counts(p), "1,10,0,0") << p;
  }
  EXPECT_EQ(Value("select Section_Name from Section where Person_ID = 9102 and Book_ID = 9801 and Section_Order = 1"),
            "Section One");
  EXPECT_TRUE(w->NeedsRefreshing());
}

// The main window's minute timer as the list switches it.
class TTimerServices : public kstest::foundation::TRecordingMainWindow {
 public:
  // Notes the switches in order, so one comparison shows both that the timer was turned off first
  // and that it was turned on again once.
  void SetMinuteTimerEnabled(bool aValue) override { Switches += aValue ? "on;" : "off;"; }
  std::string Switches;
};

// Here the run itself breaks off, unlike the single held row in the test before. What it changed
// for its own duration has to be put back even so: the timer, the update flag, the selection and
// the enabled grid.
TEST_F(CheckInSectionsTest, AFailureInTheRunIsLoggedAndTheTimerAndSelectionComeBack) {
  Clubber(kSam, "Sam");
  Clubber(kLee, "Lee");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  TTimerServices timer;
  RegisterMainWindowServices(&timer);
  // Another copy holds the weekly rows: the run's counts cannot be written.
  kstest::foundation::TOtherCopy other(DataFolder(), "Person_Session");
  // The whole table is locked, and only after the list has opened and loaded its rows. The
  // sections themselves are in another table and are not held.
  ASSERT_TRUE(other.Table.LockTable());
  SelectMembers(w, {kLee, kSam});
  ui().Expect(Box::Question("Do you want to mark this \"Section 1\" section for both of the selected members as "
                            "\"Done\"?\r\rNote: Only those selected members that have the Test Handbook assigned "
                            "will have this section updated."))
      .Answer(mrYes);
  // Prefix() compares the start of the message alone. No declines the offer made about the locked
  // record, after which the failure is reported.
  ui().Expect(Box::Question("The record you are trying to edit is currently locked.").Prefix()).Answer(mrNo);
  ui().Expect(Box::Error("").Prefix());
  ASSERT_TRUE(Tick(w, 1));
  other.Table.UnlockTable();
  // The timer object is local to this test, so the services must point to the main window again
  // before it goes out of scope.
  RegisterMainWindowServices(FormMain());
  EXPECT_EQ(timer.Switches, "off;on;");
  EXPECT_FALSE(FormMain()->UpdatingASectionCompletedValue);
  EXPECT_EQ(w->cxGridBandedTV->SelectedRowCount(), 0);
  EXPECT_TRUE(w->cxGrid->Enabled());
  bool logged = false;
  // The entry must begin with the name of the handler in which the failure was caught; the text
  // after the colon is left open.
  for (const std::string& l : kstest::foundation::ErrorLogDescriptions())
    logged = logged || l.rfind("CheckInList.cxGridReqSectionsTV1CompletedPropertiesEditValueChanged: ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(CheckInSectionsTest, MovingACompletedSectionToAnotherDateRecountsBothDates) {
  Clubber(kSam, "Sam");
  ASSERT_TRUE(Main().AssignHandbookToMember(kBooklet, kSam, 1, 0, "KS9802"));
  Complete(kSam, "1", "2026-11-11");
  Complete(kSam, "6", "2026-11-11");
  FormMain()->RecalculateMemberPoints(kSam);
  const TDateTime nov11 = Day(2026, 11, 11);
  ASSERT_EQ(Counts(kSam, nov11), "1,10,1,10");
  Exec("update Club_Session set NeedsToBeUpdated = False");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  TGridView* tv = w->cxGridReqSectionsTV1;
  ASSERT_TRUE(Grid().EditCell(tv, SectionRow(tv, 1), "colReqDate", DateToStr(kNov18)));
  EXPECT_EQ(Section(kSam, 1), "Yes,11/18/2026");
  EXPECT_EQ(Counts(kSam, nov11), "0,0,1,10");
  EXPECT_EQ(Counts(kSam), "1,10,0,0");
  EXPECT_EQ(Count("Club_Session where NeedsToBeUpdated = True and Club_Name = 'Sparks' and Session_Date in "
                  "('2026-11-11', '2026-11-18')"),
            2);
  EXPECT_EQ(w->qrySectionReq->FieldByName("Section_Order")->AsInteger(), 1);
  EXPECT_EQ(w->tblBook->FieldByName("Book_ID")->AsInteger(), kBook);
  // The same for an extra section.
  w->cxPageControlHandbookSections->SetActivePage(w->cxTabSheetExtra);
  TGridView* extra = w->cxGridExtraSectionsTV1;
  ASSERT_TRUE(Grid().EditCell(extra, SectionRow(extra, 6), "colExtraDate", DateToStr(kNov18)));
  EXPECT_EQ(Counts(kSam, nov11), "0,0,0,0");
  EXPECT_EQ(Counts(kSam), "1,10,1,10");
}

TEST_F(CheckInSectionsTest, ThePanelsWidthBookGridNotesAndDateRules) {
  Clubber(kSam, "Sam");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // Show/Hide Sections.
  w->ActionShowHideSections->Execute();
  EXPECT_EQ(w->panelClientRight->Width(), 0);
  EXPECT_FALSE(w->qrySectionReq->Active());
  w->ActionShowHideSections->Execute();
  EXPECT_EQ(w->panelClientRight->Width(), 285);
  EXPECT_TRUE(w->qrySectionReq->Active());
  // The 130-pixel rule, a pending section edit posted first.
  w->qrySectionReq->Edit();
  w->qrySectionReq->FieldByName("Group_Name")->SetAsString("X77");
  w->panelClientRight->SetWidth(130);
  EXPECT_FALSE(w->qrySectionReq->Active());
  EXPECT_EQ(Count("Section where Group_Name = 'X77'"), 1);
  w->panelClientRight->SetWidth(131);
  EXPECT_TRUE(w->qrySectionReq->Active());
  // One, two and three current books.
  struct TCase {
    int Books;
    int Height;
  };
  Clubber(kLee, "Lee");
  ASSERT_TRUE(Main().AssignHandbookToMember(kBooklet, kLee, 1, 0, "KS9802"));
  Clubber(kAmy, "Amy");
  ASSERT_TRUE(Main().AssignHandbookToMember(kBooklet, kAmy, 1, 0, "KS9802"));
  Exec("insert into Book (Person_ID, Book_ID, Book_Name, Person_Status, IsPrimary, IsCurrent, Completed) values "
       "(9103, 9803, 'Third', 'Active', False, True, 'No')");
  w->ActionRefresh->Execute();
  for (const auto& [person, height] : std::vector<std::pair<int32_t, int>>{{kSam, 41}, {kLee, 59}, {kAmy, 79}}) {
    Focus(w, person);
    EXPECT_EQ(w->cxGridBook->Height(), height) << person;
    // On the primary book, though another comes first.
    EXPECT_EQ(w->tblBook->FieldByName("Book_ID")->AsInteger(), kBook) << person;
    EXPECT_EQ(w->qrySectionReq->FieldByName("Book_ID")->AsInteger(), kBook) << person;
  }
  // The Notes icon follows the memo's text.
  Focus(w, kSam);
  EXPECT_EQ(w->cxTabSheetNotes->ImageIndex, -1);
  Exec("update Book set Notes = 'Keeps losing it' where Person_ID = 9101");
  w->tblBook->Refresh();
  Focus(w, kLee);
  Focus(w, kSam);
  EXPECT_EQ(w->cxTabSheetNotes->ImageIndex, 0);
  // "Date" is read-only while "Done" is "No".
  Grid().ExpectRefusals = true;
  TGridView* tv = w->cxGridReqSectionsTV1;
  EXPECT_FALSE(Grid().EditCell(tv, SectionRow(tv, 2), "colReqDate", DateToStr(kNov18)));
  Grid().ExpectRefusals = false;
}

TEST_F(CheckInSectionsTest, TheSplitterClosesAndOpensThePanelWithTheToggleAndAMemberWithoutBooksShowsNone) {
  Clubber(kSam, "Sam");
  Clubber(kLee, "Lee", 0);
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  TSplitter* bar = w->cxSplitter3;
  ASSERT_EQ(bar->ResizeControl(), w->panelClientRight);
  // A drag of the splitter (the pointer at the same place of the screen).
  const auto drag = [&](int aBy) {
    const int from = bar->Left() + 2;
    ASSERT_TRUE(ui().MouseDown(bar, TMouseButton::mbLeft, 2, 10));
    ASSERT_TRUE(ui().MouseMove(bar, from + aBy - bar->Left(), 10, ssLeft));
    ASSERT_TRUE(ui().MouseUp(bar, TMouseButton::mbLeft, from + aBy - bar->Left(), 10));
  };
  drag(155);
  EXPECT_EQ(w->panelClientRight->Width(), 130);
  EXPECT_FALSE(w->qrySectionReq->Active());
  EXPECT_TRUE(w->ActionShowHideSections->Checked());
  drag(-1);
  EXPECT_TRUE(w->qrySectionReq->Active());
  // Narrower than the splitter's least size: the panel closes, the toggle goes up.
  drag(110);
  EXPECT_EQ(w->panelClientRight->Width(), 0);
  EXPECT_FALSE(w->ActionShowHideSections->Checked());
  EXPECT_FALSE(w->qrySectionReq->Active());
  // A double click opens it again at its width, the toggle down.
  ASSERT_TRUE(ui().DblClickAt(bar, 2, 10));
  EXPECT_EQ(w->panelClientRight->Width(), 131);
  EXPECT_TRUE(w->ActionShowHideSections->Checked());
  EXPECT_TRUE(w->qrySectionReq->Active());
  ASSERT_TRUE(ui().DblClickAt(bar, 2, 10));
  EXPECT_EQ(w->panelClientRight->Width(), 0);
  EXPECT_FALSE(w->ActionShowHideSections->Checked());
  ASSERT_TRUE(ui().Click(w->dxBarButtonShowHideSections));
  EXPECT_EQ(w->panelClientRight->Width(), 285);
  EXPECT_TRUE(w->qrySectionReq->Active());
  // Ctrl+E and Alt+E in the required grid go to the search.
  for (TShiftState shift : {TShiftState(ssCtrl), TShiftState(ssAlt)}) {
    ASSERT_TRUE(ui().Focus(w->cxGridReqSections));
    ASSERT_TRUE(ui().Key(w->cxGridReqSections, 'E', shift));
    EXPECT_TRUE(w->cxTextEditSearch->Focused()) << int(shift);
  }
  // A member without a current book.
  EXPECT_EQ(w->cxGridBookTV->Dump().find("<No book to display>"), std::string::npos);
  Focus(w, kLee);
  EXPECT_NE(w->cxGridBookTV->Dump().find("<No book to display>"), std::string::npos);
  EXPECT_EQ(w->cxGridReqSectionsTV1->RowCount(), 0);
}

// With 1, 2 and 5 done the first open section, 3, gets the focus. With 1 and 2 done it is 2, the
// last one done, and with nothing done it is the first.
TEST_F(CheckInSectionsTest, AClickOnTheBookFocusesAUsefulSection) {
  Clubber(kSam, "Sam");
  struct TCase {
    const char* Done;
    int Focused;  // the section order focused
  };
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  for (const TCase& c : std::vector<TCase>{{"1,2,5", 3}, {"1,2", 2}, {"", 1}}) {
    SCOPED_TRACE(c.Done);
    Exec("update Section set Completed = 'No', Completed_Date = NULL where Person_ID = 9101");
    // Skipped when no section is to be done, since an empty list of orders would not be valid SQL.
    if (*c.Done) Complete(kSam, c.Done, "2026-11-11");
    w->ActionRefresh->Execute();
    // Moves to the last section first, which none of the cases expects, so a click that leaves the
    // position alone cannot pass.
    w->qrySectionReq->Last();
    w->cxGridBookTV->ClearSelection();
    ASSERT_TRUE(Grid().ClickCell(w->cxGridBookTV, 0, "colBookName"));
    EXPECT_EQ(w->qrySectionReq->FieldByName("Section_Order")->AsInteger(), c.Focused);
  }
}

}  // namespace checkin_sections_test
}  // namespace ks
