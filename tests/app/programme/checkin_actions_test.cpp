// The check-in list's actions on 18 November 2026: attendance and excused
// absences of the selected rows, the delegated status and colour actions,
// the week's team colours, handbook assignment, the actions on the focused
// member and the save of the panel's datasets.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/main/main_routines.h"
#include "app/foundation/dialog_ancestor.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/register_and_pay_dialog.h"
#include "app/members/people_list_seams.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/programme/checkin_fixture.h"

namespace ks {
namespace checkin_actions_test {

using kstest::foundation::CheckInTest;
using kstest::foundation::Day;
using kstest::foundation::kDateReminder;

// Runs the check-in list's actions on the docked window and reads the results back mainly from the
// database tables. The fixture gives three members of the Sparks club, 9101 to 9103, their session
// rows and replaces the handbook and uniform dialogs by forms that note their calls in one shared
// list. A test opens the list, focuses or selects rows and queues the expected message boxes and
// modal windows before it executes the action, because these come up while Execute is still
// running. Changes written by SQL behind an open list are followed by a refresh where the next
// action has to see them.
constexpr int32_t kSam = 9101, kLee = 9102, kAmy = 9103;
const TDateTime kNov18 = Day(2026, 11, 18);

// The test forms and the tests share this one list. It outlives a single test, so TearDown empties
// it; otherwise the exact comparisons of a later test would also meet the entries of an earlier
// one.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// Takes the place of both assignment dialogs. The action reaches it through IAssignmentDialog, and
// the caption, set to the registered class name, tells which of the two was opened.
class TNotingAssignment : public TForm, public IAssignmentDialog {
 public:
  using TForm::TForm;
  // One entry holds caption, club and person, so a single member gives the class name followed by
  // " Sparks 9101". Person 0 is what the tests expect when several members follow through
  // AddPersonID.
  void SetupAssignment(const std::string& aClub, int32_t aPerson) override {
    Calls().push_back(Caption() + " " + aClub + " " + std::to_string(aPerson));
  }
  // The plus sign keeps the added members apart from the setup entry, so the order of the calls
  // can be checked as well as their content.
  void AddPersonID(const std::string& aPerson) override { Calls().push_back("+" + aPerson); }
};

class CheckInActionsTest : public CheckInTest {
 protected:
  // The base SetUp comes first because the club date, the shell's date box and the members all
  // rest on what it builds. The date box gets 18 November as its one entry, so it agrees with the
  // club date.
  void SetUp() override {
    CheckInTest::SetUp();
    SetClubDate(kNov18);
    Shell().DateCombo->Items.Clear();
    Shell().DateCombo->Items.Add(DateToStr(kNov18));
    Shell().DateCombo->SetItemIndex(0);
    for (const auto& [id, name] : std::vector<std::pair<int32_t, const char*>>{{kSam, "Sam"}, {kLee, "Lee"}, {kAmy, "Amy"}}) {
      Member(id, name, "Sparks");
      Sessions(id, "Sparks");
    }
    // The factory runs later, when an action opens the dialog, so it captures the class name by
    // value. Setting caFree lets the form destroy itself on closing instead of only being hidden.
    for (const char* d : {HandbookAssignmentDialogClass, UniformAssignmentDialogClass})
      TFormManager::RegisterDialogClass(d, [d](TComponent* Owner) -> TForm* {
        auto* f = new TNotingAssignment(Owner);
        f->SetCaption(d);
        f->OnClose = [](TPersistent*, TCloseAction& a) { a = TCloseAction::caFree; };
        return f;
      });
  }
  void TearDown() override {
    // Registrations belong to the form manager, not to the fixture object, so they are taken back
    // here before the base class tears down the rest.
    for (const char* d : {HandbookAssignmentDialogClass, UniformAssignmentDialogClass})
      TFormManager::UnregisterDialogClass(d);
    Calls().clear();
    CheckInTest::TearDown();
  }
  // Leaves the focus on Sam's row, the row an action works on when nothing is selected. ASSERT
  // macros cannot be used in a function that returns a value, so each caller checks the pointer
  // itself.
  TFormCheckInList* Open() {
    TFormCheckInList* w = Dock();
    EXPECT_NE(w, nullptr);
    if (w != nullptr) EXPECT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kSam)));
    return w;
  }
  // Turns member IDs into row numbers at the moment of the call, so it must run after any refresh
  // that could move rows. The order of the IDs is kept, which the handbook test relies on. An
  // empty list only clears the selection. A failed ASSERT leaves this helper, not the calling
  // test.
  void SelectMembers(TFormCheckInList* w, const std::vector<int32_t>& aPersons) {
    std::vector<int> rows;
    for (int32_t p : aPersons) rows.push_back(RowOf(w, p));
    w->cxGridBandedTV->ClearSelection();
    if (!rows.empty()) ASSERT_TRUE(Grid().Select(w->cxGridBandedTV, rows));
    ASSERT_EQ(w->cxGridBandedTV->SelectedRowCount(), static_cast<int>(aPersons.size()));
  }
  std::string Of(int32_t aPerson, const std::string& aColumns) { return SessionValue(aPerson, kNov18, aColumns); }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }

 private:
  std::unique_ptr<TGridDriver> FGrid;
};

// Runs the same action for no, one, two and three selected rows. No question is asked for up to
// one row, two are called "both" and three "all 3".
TEST_F(CheckInActionsTest, PresentAsksByCountAndMarksTheSelectedRowsWithTheirPoints) {
  struct TCase {
    std::vector<int32_t> Selected;
    const char* Question;  // null: none asked
  };
  const std::vector<TCase> cases = {
      {{}, nullptr},
      {{kLee}, nullptr},
      {{kSam, kLee}, "Are you sure you want to set the Attendance of both Members  to \"Present\"?\r\rSpeedCheck is "
                     "OFF, no other checkboxes will be affected."},
      {{kSam, kLee, kAmy}, "Are you sure you want to set the Attendance of all 3 Members  to \"Present\"?\r\r"
                           "SpeedCheck is OFF, no other checkboxes will be affected."}};
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected.size());
    // Each case starts from unmarked rows; without this the marks of the case before would still
    // be there. The update goes past the list, so the refresh has to follow before the action
    // runs.
    Exec("update Person_Session set Attend = 0, Points = 0 where Person_ID between 9101 and 9103");
    w->ActionRefresh->Execute();
    // Sam is focused again for the case without a selection, where the action falls back to the
    // focused row.
    ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kSam)));
    SelectMembers(w, c.Selected);
    if (c.Question != nullptr) ui().Expect(Box::Question(c.Question)).Answer(mrYes);
    w->ActionPresent->Execute();
    // With nothing selected the expected set is Sam alone. All three members are then checked, so
    // a mark on a row that was not selected fails too.
    const std::vector<int32_t> marked = c.Selected.empty() ? std::vector<int32_t>{kSam} : c.Selected;
    for (int32_t p : {kSam, kLee, kAmy}) {
      const bool on = std::find(marked.begin(), marked.end(), p) != marked.end();
      EXPECT_EQ(Of(p, "Attend"), on ? "1" : "0") << p;
      EXPECT_EQ(Of(p, "Points") != "0", on) << p;
    }
    // A cleared selection is demanded only after a run over two or three rows.
    EXPECT_EQ(w->cxGridBandedTV->SelectedRowCount(), c.Selected.size() > 1 ? 0 : w->cxGridBandedTV->SelectedRowCount());
  }
  // No answers no.
  Exec("update Person_Session set Attend = 0 where Person_ID between 9101 and 9103");
  w->ActionRefresh->Execute();
  SelectMembers(w, {kSam, kLee});
  ui().Expect(Box::Question("Are you sure you want to set the Attendance of both Members  to \"Present\"?\r\r"
                            "SpeedCheck is OFF, no other checkboxes will be affected."))
      .Answer(mrNo);
  w->ActionPresent->Execute();
  EXPECT_EQ(Count("Person_Session where Attend = 1 and Person_ID between 9101 and 9103 and Session_Date = '2026-11-18'"), 0);
}

TEST_F(CheckInActionsTest, PresentWithSpeedCheckOnSaysSoAndMarksTheSpeedCheckedColumns) {
  TMainWindowRoutines& main = *FormMain();
  main.SpeedCheck_Church = main.SpeedCheck_Uniform = true;
  main.SpeedCheck_Dues = main.SpeedCheck_Bible = main.SpeedCheck_Book = main.SpeedCheck_Bonus = false;
  main.SpeedCheck_CustomChkbox1 = main.SpeedCheck_CustomChkbox2 = false;
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(ui().Click(w->dxBarButtonSpeedCheck));
  ASSERT_TRUE(main.CheckInListSpeedCheck);
  struct TCase {
    int Attend;
    const char* Word;
    const char* Marks;  // Attend, SS_Attend, Uniform, Bible of both rows
  };
  for (const TCase& c : {TCase{1, "Present", "1,1,1,0"}, TCase{0, "Not Present", "0,0,0,0"}}) {
    SCOPED_TRACE(c.Word);
    SelectMembers(w, {kSam, kLee});
    ui().Expect(Box::Question(std::string("Are you sure you want to set the Attendance of both Members  to \"") +
                              c.Word + "\"?\r\rSpeedCheck is ON, other checkboxes will be affected."))
        .Answer(mrYes);
    (c.Attend == 1 ? w->ActionPresent : w->ActionNotPresent)->Execute();
    for (int32_t p : {kSam, kLee}) EXPECT_EQ(Of(p, "Attend, SS_Attend, Uniform, Bible"), c.Marks) << p;
    EXPECT_EQ(Of(kAmy, "Attend, SS_Attend, Uniform, Bible"), "0,0,0,0");
  }
}

TEST_F(CheckInActionsTest, ExcusesKeepTheRowsOwnRulesAndSkipALockedMember) {
  Exec("update Person_Session set Attend = 1 where Person_ID = 9102 and Session_Date = '2026-11-18'");
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 9103");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  SelectMembers(w, {kSam, kLee, kAmy});
  ui().Expect(Box::Question("Are you sure you want to Excuse the Club absence of all 3 Members ")).Answer(mrYes);
  ui().Expect(Box::Warning("Tester, Amy is currently checked out, so you cannot edit this record at this time."));
  ui().Expect(Box::Information("These members were left unchanged because their marks do not allow it:\rTester, Lee"));
  ASSERT_TRUE(ui().Menu(w->dxBarPopupMenu1, "Excuse|Club absence of selected member(s) for this week"));
  EXPECT_EQ(Of(kSam, "Attend_Excused"), "1");
  EXPECT_EQ(Of(kLee, "Attend, Attend_Excused"), "1,0");
  EXPECT_EQ(Of(kAmy, "Attend_Excused"), "0");
  // Present leaves the excused row unmarked.
  SelectMembers(w, {kSam, kLee});
  ui().Expect(Box::Question("Are you sure you want to set the Attendance of both Members  to \"Present\"?\r\r"
                            "SpeedCheck is OFF, no other checkboxes will be affected."))
      .Answer(mrYes);
  ui().Expect(Box::Information("These members were left unchanged because their marks do not allow it:\rTester, Sam"));
  ASSERT_TRUE(ui().Menu(w->dxBarPopupMenu1, "Set Attendance|Present"));
  EXPECT_EQ(Of(kSam, "Attend, Attend_Excused"), "0,1");
  // The church absence of both, then its clearing.
  Exec("update Person_Session set SS_Attend = 1 where Person_ID = 9102 and Session_Date = '2026-11-18'");
  w->ActionRefresh->Execute();
  SelectMembers(w, {kSam, kLee});
  ui().Expect(Box::Question("Are you sure you want to Excuse the Church/SS absence of both Members ")).Answer(mrYes);
  ui().Expect(Box::Information("These members were left unchanged because their marks do not allow it:\rTester, Lee"));
  w->ActionExcuseSS->Execute();
  EXPECT_EQ(Of(kSam, "SS_Attend_Excused"), "1");
  EXPECT_EQ(Of(kLee, "SS_Attend, SS_Attend_Excused"), "1,0");
  SelectMembers(w, {kSam, kLee});
  ui().Expect(Box::Question("Are you sure you want to Clear the Excused the Club and Church/SS absence of both Members "))
      .Answer(mrYes);
  ASSERT_TRUE(ui().Menu(w->dxBarPopupMenu1, "Clear Excused|Club and Church/SS absences of selected member(s) for this week"));
  EXPECT_EQ(Of(kSam, "Attend_Excused, SS_Attend_Excused"), "0,0");
}

TEST_F(CheckInActionsTest, DelegatedStatusAndTeamColourActionsReachTheBulkRoutines) {
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  SelectMembers(w, {kSam, kLee, kAmy});
  // Only the start of the question is compared, and the answer is No. That the question appears is
  // the proof that the action reached the status routine.
  ui().Expect(Box::Question("Are you sure you want to change the Status of all 3 Members to \"Inactive\"?").Prefix())
      .Answer(mrNo);
  w->ActionStatusInactive->Execute();
  // The thirteen colour buttons in their order, each setting its colour.
  const std::vector<std::string> colours = {"None",   "Red",  "Green", "Blue", "Yellow", "Purple", "Silver",
                                            "Aqua",   "Orange", "Pink", "Gold", "Gray",   "Brown"};
  std::vector<std::string> shown;
  // The menu also holds separators and items tied to actions. The colour items are the ones
  // without an action, so those are filtered out by that and compared in menu order.
  for (int i = 0; i < w->mnuTeamColors->Count(); ++i)
    if (w->mnuTeamColors->Items(i)->Action() == nullptr && w->mnuTeamColors->Items(i)->Caption() != "-")
      shown.push_back(w->mnuTeamColors->Items(i)->Caption());
  EXPECT_EQ(shown, colours);
  // Clicks go by position 0 to 12, so the colours have to be the first thirteen items of the menu.
  // One selected row raises no question, and Lee is selected afresh for each click.
  for (int i = 0; i < 13; ++i) {
    SelectMembers(w, {kLee});
    w->mnuTeamColors->Items(i)->Click();
    EXPECT_EQ(Of(kLee, "Team_Color"), colours[static_cast<size_t>(i)]);
  }
}

TEST_F(CheckInActionsTest, TheWeeksTeamColoursFollowTheClubsAndLeaveCheckedOutMembers) {
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 9103");
  Exec("update Role set Team_Color = 'Blue' where Person_ID = 9102");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  const int tt = Count("Person_Session where Session_Date = '2026-11-18' and Club_Name = 'T&T' and Team_Color <> 'None'");
  ASSERT_GT(tt, 0);
  for (int i = 0; i < w->cxCheckComboBoxClubs->Items.Count(); ++i)
    if (w->cxCheckComboBoxClubs->Items[i] == "Sparks") w->cxCheckComboBoxClubs->SetChecked(i, true);
  w->GetPersonSessionPointRecords();
  ui().Expect(Box::Question("Set Team Colors to \"None\" for All Members in the Sparks club(s) for this week?"))
      .Answer(mrYes);
  ui().Expect(Box::Information("1 checked-out members were left unchanged."));
  w->ActionClearTeamColors->Execute();
  EXPECT_EQ(Of(kSam, "Team_Color"), "None");
  EXPECT_EQ(Of(kAmy, "Team_Color"), "Red");
  // The grid shows the colours written.
  TGridBandedTableView* tv = w->cxGridBandedTV;
  EXPECT_EQ(VarToStr(tv->DataController().Value(tv->Row(RowOf(w, kSam)).record, w->colTeam_Color)), "None");
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-11-18' and Club_Name = 'T&T' and Team_Color <> 'None'"), tt);
  ui().Expect(Box::Question("Reset the Team Colors for all members in the Sparks club(s) for this week?\r\rNote: The "
                            "Team Color for each person will be set according to the default value as established "
                            "in each person's Member record."))
      .Answer(mrYes);
  ui().Expect(Box::Information("1 checked-out members were left unchanged."));
  w->ActionResetTeamColors->Execute();
  EXPECT_EQ(Of(kSam, "Team_Color"), "Red");
  EXPECT_EQ(Of(kLee, "Team_Color"), "Blue");
  // No club chosen: every row of the date.
  Exec("update Person set IsCheckedOut = False where Person_ID = 9103");
  for (int i = 0; i < w->cxCheckComboBoxClubs->Items.Count(); ++i) w->cxCheckComboBoxClubs->SetChecked(i, false);
  w->GetPersonSessionPointRecords();
  ui().Expect(Box::Question("Set Team Colors to \"None\" for All Members in the ").Prefix()).Answer(mrYes);
  w->ActionClearTeamColors->Execute();
  EXPECT_EQ(Count("Person_Session where Session_Date = '2026-11-18' and Team_Color <> 'None'"), 0);
}

// Covers the two ways of handing over members: one row passes its ID in the setup call, several
// rows pass 0 and then add each ID. The dialog is cancelled each time, since only the calls matter
// here.
TEST_F(CheckInActionsTest, AssignHandbookGivesOneMemberOrTheSelectedIDsInOrder) {
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  SelectMembers(w, {kSam});
  ui().ExpectModal<TNotingAssignment>([](TNotingAssignment& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  w->ActionAssignHandbook->Execute();
  EXPECT_EQ(Calls(), std::vector<std::string>{std::string(HandbookAssignmentDialogClass) + " Sparks 9101"});
  Calls().clear();
  const std::string question =
      "Are you sure you want to assign the same handbook to all 3 Members? \r\rIMPORTANT: The choices you make on the "
      "Handbook Assignment dialog will apply to all selected members, including the Translation and the optional "
      "creation of Fees. \r\rNote: If a member already has the handbook assigned, it will not be duplicated.";
  // The order Amy, Sam, Lee follows neither the IDs nor the names, so the expected +9103, +9101,
  // +9102 shows that the order of selection is kept.
  SelectMembers(w, {kAmy, kSam, kLee});
  ui().Expect(Box::Question(question)).Answer(mrNo);
  w->ActionAssignHandbook->Execute();
  EXPECT_TRUE(Calls().empty());
  ui().Expect(Box::Question(question)).Answer(mrYes);
  ui().ExpectModal<TNotingAssignment>([](TNotingAssignment& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  w->ActionAssignHandbook->Execute();
  EXPECT_EQ(Calls(), (std::vector<std::string>{std::string(HandbookAssignmentDialogClass) + " Sparks 0", "+9103",
                                               "+9101", "+9102"}));
  EXPECT_EQ(w->cxGridBandedTV->SelectedRowCount(), 0);
  // Uniform: one row only.
  SelectMembers(w, {kSam, kLee});
  // The popup's handler is called directly to bring the actions up to date. Two rows disable the
  // uniform action, and going back to one row enables it.
  w->dxBarPopupMenu1->OnPopup(w->dxBarPopupMenu1);
  EXPECT_FALSE(w->ActionAssignUniform->Enabled());
  SelectMembers(w, {kSam});
  EXPECT_TRUE(w->ActionAssignUniform->Enabled());
}

TEST_F(CheckInActionsTest, SingleMemberActionsAndTheLockRule) {
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ui().Expect(Box::Information("The inventory item window is not available in this version."));
  Main().AssignHandbookToMember(302, kSam, 1, 1, "");
  w->ActionRefresh->Execute();
  // Open has already focused Sam, so the focus goes to Lee and back to give a real change of row
  // after the refresh. The check on tblBook then confirms that Sam's new book was loaded before
  // the book actions use it.
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kLee)));
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kSam)));
  ASSERT_FALSE(w->tblBook->IsEmpty());
  w->ActionOpenInventoryItem->Execute();
  // "Set book as not Current" takes the book off the list.
  w->ActionSetBookNotCurrent->Execute();
  // The book record stays in the table with IsCurrent False; only the list's book dataset, which
  // holds the current ones, becomes empty.
  EXPECT_EQ(Value("select IsCurrent from Book where Person_ID = 9101 and Book_ID = 302"), "False");
  EXPECT_TRUE(w->tblBook->IsEmpty());
  // The recalculation redoes the member's rows of the year.
  Exec("update Person_Session set Points = 999 where Person_ID = 9101 and Session_Date = '2026-11-18'");
  // The value 999 is written past the list, so any other value afterwards comes from the
  // recalculation.
  w->ActionRecalculatePointTotalsSelectedMember->Execute();
  EXPECT_NE(Of(kSam, "Points"), "999");
  // A checked-out member: the actions changing his data wait.
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID = 9102");
  w->ActionRefresh->Execute();
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kLee)));
  // Every action in this list has to be disabled for the locked member, and so does the notes
  // memo. Photos and the member profile remain available, because they are not held back by the
  // lock.
  for (TAction* a : {w->ActionAddVisitor, w->ActionRegisterAndPay, w->ActionAssignUniform, w->ActionSetBookNotCurrent})
    EXPECT_FALSE(a->Enabled()) << a->Caption();
  EXPECT_FALSE(w->cxMemoNotes->Enabled());
  EXPECT_TRUE(w->ActionPhotos->Enabled());
  EXPECT_TRUE(w->ActionPrintMemberProfile->Enabled());
}

// Replaces the visitor window and both reports by factories that note what they were given, then
// compares all entries in one list, order included.
TEST_F(CheckInActionsTest, AddVisitorAndThePrintsHandTheirWindowsTheRowsMembers) {
  Exec("update Person set Member_Type = 'Leader' where Person_ID = 9102");
  Exec("update Person_Session set Member_Type = 'Leader' where Person_ID = 9102");
  std::vector<std::string> shown;
  // The factories write into a local vector by reference, so they have to be unregistered before
  // this test ends.
  TFormManager::RegisterFormClass("TFormAddAVisitorDlg", [&shown](TComponent* Owner, const TFormOpenArgs& Args) -> TForm* {
    shown.push_back("visitor of " + std::to_string(Args.RecordID));
    return new TForm(Owner);
  });
  for (const char* report : {"TReportMemberProfile", "TReportRegistrationForm"})
    TFormManager::RegisterReportClass(report, [&shown, report](TComponent* Owner, const std::vector<std::string>& aNames,
                                                               const std::string& aType) -> TForm* {
      std::string names;
      // Names are joined with semicolons because a name such as "Tester, Lee" contains a comma
      // itself.
      for (const std::string& n : aNames) names += (names.empty() ? "" : ";") + n;
      shown.push_back(std::string(report) + ":" + names + ":" + aType);
      return MakeForm<TDialogAncestor>(Owner);
    });
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // The member type filter has to let both a Clubber and a Leader through, since rows of both
  // kinds are used below. Its change handler is called by hand after the index is set.
  w->cxComboBoxMemberType->SetItemIndex(2);
  w->cxComboBoxMemberType->OnChange(w->cxComboBoxMemberType);
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kSam)));
  w->ActionAddVisitor->Execute();
  // Three modal reports follow: one profile print for the selection and two registration forms.
  // The visitor window is a plain form and needs no modal answer.
  for (int i = 0; i < 3; ++i)
    ui().ExpectModal<TDialogAncestor>([](TDialogAncestor& f, TUiDriver&) { f.SetModalResult(mrCancel); });
  SelectMembers(w, {kLee, kSam});
  w->ActionPrintMemberProfile->Execute();
  w->cxGridBandedTV->ClearSelection();
  w->ActionPrintRegistrationForm->Execute();
  // A Leader's registration form receives "Tester" alone and the type Leader, while Sam's was
  // given as "Tester, Sam" with the type Clubber.
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kLee)));
  w->ActionPrintRegistrationForm->Execute();
  for (const char* report : {"TReportMemberProfile", "TReportRegistrationForm"}) TFormManager::UnregisterReportClass(report);
  TFormManager::UnregisterFormClass("TFormAddAVisitorDlg");
  EXPECT_EQ(shown, (std::vector<std::string>{"visitor of 9101", "TReportMemberProfile:Tester, Lee;Tester, Sam:Clubber",
                                             "TReportRegistrationForm:Tester, Sam:Clubber",
                                             "TReportRegistrationForm:Tester:Leader"}));
}

// The dialog is first cancelled and then confirmed, so the member's unchanged state and the
// missing payment are proven before the same action writes both.
TEST_F(CheckInActionsTest, RegisterAndPostPaymentRegistersTheMemberWithAnUnappliedPayment) {
  Exec("update Person set Registration_Current = 'No' where Person_ID = 9101");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  ui().ExpectModal<TFormRegisterAndPayDlg>([](TFormRegisterAndPayDlg& d, TUiDriver& drv) { drv.Click(d.btnCancel); });
  w->ActionRegisterAndPay->Execute();
  EXPECT_EQ(Value("select Registration_Current from Person where Person_ID = 9101"), "No");
  EXPECT_EQ(Count("Payment where Household_ID = 9001"), 0);
  ui().ExpectModal<TFormRegisterAndPayDlg>([](TFormRegisterAndPayDlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.FHouseholdID, 9001);
    d.edtRegistrationDate->SetDate(kNov18);
    drv.Click(d.cbPostPayment);
    // The amount box is emptied first, so that the typed 20.00 stands alone and is not joined to a
    // proposed amount.
    d.edtAmount->SetText("");
    drv.Type(d.edtAmount, "20.00");
    drv.Click(d.btnOK);
  });
  w->ActionRegisterAndPay->Execute();
  EXPECT_EQ(Rows("select Status, Registration_Current, Registration_Date from Person where Person_ID = 9101"),
            "Active,Yes," + DateToStr(kNov18));
  // Amount and unapplied amount are both 20: the money is booked to the household without being
  // set against a fee.
  EXPECT_EQ(Rows("select Amount, Unapplied_Amt from Payment where Household_ID = 9001"), "20,20");
}

// Notes which member the photo list was asked to show; the action finds it through IPhotoList.
class TNotingPhotoList : public TForm, public IPhotoList {
 public:
  using TForm::TForm;
  void SetupRecord(int aPerson_ID) override { Calls().push_back("photos of " + std::to_string(aPerson_ID)); }
};

TEST_F(CheckInActionsTest, ViewPhotosOpensThePhotoListAtTheRowsMember) {
  TFormManager::RegisterDialogClass(PhotoListDialogClass, [](TComponent* Owner) -> TForm* {
    auto* f = new TNotingPhotoList(Owner);
    f->OnClose = [](TPersistent*, TCloseAction& a) { a = TCloseAction::caFree; };
    return f;
  });
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  // Lee is focused on purpose, because Open leaves the focus on Sam and a call with 9101 would
  // then go unnoticed.
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kLee)));
  ui().ExpectModal<TNotingPhotoList>([](TNotingPhotoList& d, TUiDriver&) { d.SetModalResult(mrCancel); });
  w->ActionPhotos->Execute();
  TFormManager::UnregisterDialogClass(PhotoListDialogClass);
  EXPECT_EQ(Calls(), std::vector<std::string>{"photos of 9102"});
}

// Both datasets of the panel are in edit when the save runs. The book's post fails, and the test
// demands that the check-in row is posted all the same and the failure is logged.
TEST_F(CheckInActionsTest, SaveAllChangesLogsABookPostThatFailsAndStillPostsTheRow) {
  Main().AssignHandbookToMember(302, kSam, 1, 1, "");
  Main().AssignHandbookToMember(301, kSam, 1, 0, "");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  w->ActionRefresh->Execute();
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kLee)));
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kSam)));
  // The edit must start from book 302, since changing it to 301 is what collides with the other
  // book Sam already has.
  ASSERT_TRUE(w->tblBook->Locate("Book_ID", Variant(302), {}));
  ui().Expect(Box::Warning(kDateReminder));
  w->tblCheckIn->Edit();
  w->tblCheckIn->FieldByName("Game_Points")->SetAsInteger(7);
  // The pending book edit cannot be written: the member has that book already.
  w->tblBook->Edit();
  w->tblBook->FieldByName("Book_ID")->SetAsInteger(301);
  w->SaveAllChanges();
  EXPECT_EQ(Of(kSam, "Game_Points"), "7");
  bool logged = false;
  // rfind with position 0 tests whether an entry starts with the text. Any entry may match, so
  // other log lines do no harm.
  for (const std::string& l : kstest::foundation::ErrorLogDescriptions())
    logged = logged || l.rfind("CheckInList.SaveAllChanges: ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(CheckInActionsTest, SaveAllChangesGivesUpABookOrSectionPostAnotherCopyHoldsAndStillPostsTheRow) {
  Main().AssignHandbookToMember(302, kSam, 1, 1, "");
  TFormCheckInList* w = Open();
  ASSERT_NE(w, nullptr);
  w->ActionRefresh->Execute();
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kLee)));
  ASSERT_TRUE(Grid().FocusRow(w->cxGridBandedTV, RowOf(w, kSam)));
  ASSERT_TRUE(w->tblBook->Locate("Book_ID", Variant(302), {}));
  ASSERT_TRUE(w->qrySectionReq->Active() && !w->qrySectionReq->IsEmpty());
  struct TCase {
    const char* Table;
    TDataSet* Edited;
    const char* Field;
    int Points;
  };
  // The write waits for the other copy a second, not the usual minute and a half.
  const uint16_t wait = ksdb::KSDBGetEngineManager()->WriteLockTimeout();
  ksdb::KSDBGetEngineManager()->SetWriteLockTimeout(1);
  struct TRestore {
    uint16_t Wait;
    ~TRestore() { ksdb::KSDBGetEngineManager()->SetWriteLockTimeout(Wait); }
  } restore{wait};
  ui().Expect(Box::Warning(kDateReminder));
  for (const TCase& c : {TCase{"Book", w->tblBook, "Notes", 7}, TCase{"Section", w->qrySectionReq, "Group_Name", 8}}) {
    SCOPED_TRACE(c.Table);
    Exec("delete from Error_Log");
    w->tblCheckIn->Edit();
    w->tblCheckIn->FieldByName("Game_Points")->SetAsInteger(c.Points);
    c.Edited->Edit();
    c.Edited->FieldByName(c.Field)->SetAsString("X77");
    // Another copy starts a transaction on the table while the edit is pending.
    kstest::foundation::TOtherCopy other(DataFolder(), c.Table);
    TStringList tables;
    tables.Add(c.Table);
    other.Db.StartTransaction(&tables);
    w->SaveAllChanges();
    other.Db.Rollback();
    EXPECT_EQ(Of(kSam, "Game_Points"), std::to_string(c.Points));
    EXPECT_FALSE(IsEditMode(c.Edited->State()));
    EXPECT_EQ(Count(std::string(c.Table) + " where " + c.Field + " = 'X77'"), 0);
    bool logged = false;
    for (const std::string& l : kstest::foundation::ErrorLogDescriptions())
      logged = logged || l.rfind("CheckInList.SaveAllChanges: ", 0) == 0;
    EXPECT_TRUE(logged);
  }
}

}  // namespace checkin_actions_test
}  // namespace ks
