// The member window's visitor grids, the Leadership tab and the printed
// reports: captions, the deletions with the bringer's credit, the missing
// members, the locked commands, the assigned clubbers and the report names.
#include <tuple>

#include "app/foundation/dialog_ancestor.h"
#include "platform/grid/gridprint.h"
#include "platform/report/pagemodel.h"
#include "tests/app/members/member_window_fixture.h"
#include "app/reports/registration_form_report.h"
#include "app/reports/reports_registration.h"

namespace ks {
namespace {

// The helpers write and read the tables directly and share the date 2026-11-11, so a row from
// Visit and a count set by Credit belong to the same meeting. The tests put their rows in place
// first and open the member window afterwards.
class MemberVisitorsTest : public MemberWindowTest {
 protected:
  // A visit of aVisitor on the club date, brought by aBringer.
  int Visit(int aVisitor, int aBringer, const std::string& aBringerName = "Tester, Ann") {
    // The names are stored in the visit row itself, and Visitor_Name is "Tester, Vic" whatever
    // aVisitor is. A visit can therefore still name people who have no Person row.
    Exec("insert into Visitor (Person_ID, Date_Visited, Brought_By_ID, Visitor_Name, Brought_By_Name, Club_Year, "
         "Club_Visited) values (" + std::to_string(aVisitor) + ", '2026-11-11', " + std::to_string(aBringer) +
         ", 'Tester, Vic', '" + aBringerName + "', '2026-2027', 'Sparks')");
    // The new row is taken to be the one with the highest Visitor_ID, which holds while ids are
    // handed out in rising order.
    return std::stoi(Value("select max(Visitor_ID) from Visitor"));
  }
  // Sets the count and the flag together: 2 guests give 2 and 1, no guests give 0 and 0. It is an
  // update only, so the person must already have a session row on that date.
  void Credit(int aPerson, int aGuests) {
    Exec("update Person_Session set Visitors_Num = " + std::to_string(aGuests) + ", Visitors = " +
         (aGuests > 0 ? "1" : "0") + " where Person_ID = " + std::to_string(aPerson) +
         " and Session_Date = '2026-11-11'");
  }
  // Points comes last so that a caller can compare only the start of the text, such as "0,0,", and
  // leave the points open.
  std::string SessionRow(int aPerson) {
    return Rows("select Visitors_Num, Visitors, Points from Person_Session where Person_ID = " +
                std::to_string(aPerson) + " and Session_Date = '2026-11-11'");
  }
  // A null from Open is passed on, so callers assert the result before they use it.
  TFormMember* OpenMisc(int aID) {
    TFormMember* w = Open(aID);
    if (w != nullptr) w->cxPageControlMember->SetActivePage(w->cxTabSheetMisc);
    return w;
  }
};

TEST_F(MemberVisitorsTest, TheCaptionsNameTheMemberAndAnEmptyJoinDateShowsNothing) {
  SavableClubber(9101, "Ann", "Sparks");
  Member(9102, "Vic", "Sparks");
  // The join date is cleared before the window opens, so the grid has to show a null as empty text
  // and not as some default date.
  Exec("update Person set Date_Joined = NULL where Person_ID = 9102");
  Visit(9102, 9101);
  TFormMember* w = OpenMisc(9101);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->lblGuests->Caption(), "The following Visitors were Guests of Ann");
  EXPECT_EQ(w->lblVisits->Caption(), "Ann visited our club on the following dates");
  ASSERT_TRUE(w->tblVisitor->Active());
  // An assertion and not an expectation, because the cells of row 0 are read next.
  ASSERT_EQ(w->cxGridGuestsTV1->DataController().RecordCount(), 1);
  EXPECT_EQ(w->cxGridGuestsTV1->CellText(0, w->cxGridGuestsTV1vDateJoined), "");
  EXPECT_EQ(w->cxGridGuestsTV1->CellText(0, w->cxGridGuestsTV1Visitor_Name), "Tester, Vic");
}

// Each deletion takes one guest back from the bringer's row of that date;
// a row that credits none stays as it was.
TEST_F(MemberVisitorsTest, DeletingAVisitTakesTheBringersCreditBack) {
  // RowAfter is the expected start of SessionRow's text after the deletion. It stays empty for the
  // case without credit, where the whole row is compared instead.
  struct Case {
    bool FromGuests;
    int GuestsBefore;
    std::string RowAfter;
  };
  // One guest goes to none and the flag falls with it, "0,0,"; two go to one and the flag stays
  // set, "1,1,". With no guests the count must stay at 0 and not drop to -1.
  for (const Case& c : {Case{false, 1, "0,0,"}, Case{false, 0, ""}, Case{true, 1, "0,0,"}, Case{true, 2, "1,1,"}}) {
    SCOPED_TRACE(std::string(c.FromGuests ? "guest" : "visit") + " " + std::to_string(c.GuestsBefore));
    // Every pass uses the same two ids, so the visits, persons and session rows of the pass before
    // must go first.
    Exec("delete from Visitor");
    Exec("delete from Person where Person_ID in (9101, 9102)");
    Exec("delete from Person_Session where Person_ID in (9101, 9102)");
    SavableClubber(9101, "Ann", "Sparks");
    SavableClubber(9102, "Vic", "Sparks");
    const int id = Visit(9102, 9101);
    // Credit comes after the clubbers are set up, since the session rows were deleted above, and
    // before the row is remembered for comparison.
    Credit(9101, c.GuestsBefore);
    const std::string before = SessionRow(9101);
    // The log is not emptied between passes, so only its growth is checked.
    const int journal = Count("Deletion_Log");
    // The same visit is reached from both sides: as a guest in the bringer's window, 9101, and as
    // a visit in the visitor's own, 9102.
    TFormMember* w = OpenMisc(c.FromGuests ? 9101 : 9102);
    ASSERT_NE(w, nullptr);
    if (c.FromGuests) {
      ui().Expect(Box::Question("Delete this Guest Relationship between Ann Tester and Vic Tester?")).Answer(mrYes);
      w->ActionDeleteGuest->Execute();
    } else {
      // The date goes through DateToStr, so the expected question follows the date format in
      // force.
      ui().Expect(Box::Question("Delete the " + DateToStr(EncodeDate(2026, 11, 11)) + " visit?")).Answer(mrYes);
      w->ActionDeleteVisit->Execute();
    }
    EXPECT_EQ(Count("Visitor where Visitor_ID = " + std::to_string(id)), 0);
    EXPECT_EQ(Count("Deletion_Log") - journal, 1);
    // Only the visit goes; the visitor's own member record has to stay.
    EXPECT_EQ(Count("Person where Person_ID = 9102"), 1);
    const std::string after = SessionRow(9101);
    // Without credit the whole row must be unchanged, points included. Otherwise only the count
    // and the flag are pinned, as RowAfter ends before the points.
    if (c.GuestsBefore == 0)
      EXPECT_EQ(after, before);
    else
      EXPECT_EQ(after.substr(0, c.RowAfter.size()), c.RowAfter);
    // The window goes at the end of each pass, because the next one deletes and recreates the rows
    // it shows.
    w->CancelAllChanges();
    delete w;
  }
}

TEST_F(MemberVisitorsTest, AGoneVisitorOrBringerIsNamedAndNothingOpens) {
  SavableClubber(9101, "Ann", "Sparks");
  Visit(9555, 9101);               // the guest's Person row is gone
  Visit(9101, 9666, "Gone, Bob");  // so is this visit's bringer
  TFormMember* w = OpenMisc(9101);
  ASSERT_NE(w, nullptr);
  // Counted with the member window already open, so an equal count at the end means neither
  // command opened another.
  const size_t windows = Manager->Windows().size();
  // The name in the message can only come from the visit row, as 9555 has no Person row to read it
  // from.
  ui().Expect(Box::Error("The member record for visitor \"Tester, Vic\" is no longer in the database."));
  w->ActionOpenVisitor->Execute();
  ui().Expect(Box::Error("The member record for \"Gone, Bob\" is no longer in the database."));
  w->ActionOpenBroughtBy->Execute();
  EXPECT_EQ(Manager->Windows().size(), windows);
}

TEST_F(MemberVisitorsTest, ANewUnsavedMemberMustBeCompletedFirst) {
  TFormMember* w = OpenNew();
  ASSERT_NE(w, nullptr);
  // Each command brings two boxes in this order: first the missing field, then the reason the
  // command stops. The second texts differ in their ending, as only the one for a new visit closes
  // with a full stop.
  for (auto [action, text] :
       {std::pair{w->ActionAddVisitor, "Please fill in the member's required fields (First Name, Last Name, and "
                                       "Gender) before adding a visitor"},
        std::pair{w->ActionNewVisit, "Please fill in the member's required fields (First Name, Last Name, and "
                                     "Gender) before adding a visit."}}) {
    ui().Expect(Box::Information("A First Name is required"));
    ui().Expect(Box::Error(text));
    action->Execute();
  }
  w->CancelAllChanges();
}

TEST_F(MemberVisitorsTest, ALockedMembersVisitCommandsAreDisabledAndAFocusedGridDisablesDelete) {
  SavableClubber(9101, "Ann", "Sparks");
  SavableClubber(9102, "Vic", "Sparks");
  // Each member brings the other once, so both grids have a row in either window. The commands
  // disabled further down are then off because of the lock and not because a grid is empty.
  Visit(9102, 9101);
  Visit(9101, 9102);
  TFormMember* w = OpenMisc(9101);
  ASSERT_NE(w, nullptr);
  for (TAction* a : {w->ActionOpenVisitor, w->ActionDeleteGuest, w->ActionOpenVisit, w->ActionDeleteVisit,
                     w->ActionOpenBroughtBy})
    EXPECT_TRUE(a->Enabled()) << a->Caption();
  // The grid's enter and exit handlers are called directly, so the test does not depend on where
  // the focus really is.
  w->cxGridGuests->OnEnter(w->cxGridGuests);
  EXPECT_FALSE(w->ActionDeleteMember->Enabled());
  EXPECT_TRUE(w->panelGuestsFrame->Visible());
  w->cxGridGuests->OnExit(w->cxGridGuests);
  EXPECT_TRUE(w->ActionDeleteMember->Enabled());
  EXPECT_FALSE(w->panelGuestsFrame->Visible());
  delete w;

  // The lock is written to the table before the window opens, and IsLocked is asserted so that the
  // loop below really looks at a locked window.
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 77 where Person_ID = 9102");
  TFormMember* locked = OpenMisc(9102);
  ASSERT_NE(locked, nullptr);
  ASSERT_TRUE(locked->IsLocked());
  for (TAction* a : {locked->ActionAddVisitor, locked->ActionNewVisit, locked->ActionOpenVisitor,
                     locked->ActionDeleteGuest, locked->ActionOpenVisit, locked->ActionDeleteVisit,
                     locked->ActionOpenBroughtBy})
    EXPECT_FALSE(a->Enabled()) << a->Caption();
}

TEST_F(MemberVisitorsTest, AssignedClubbersAreTheLeadersOfThisYearByFilingName) {
  Member(9201, "Lee", "Sparks", "Leader");
  // All three are assigned to leader 9201, but 9204 has a role of the year before and must be left
  // out, which leaves two rows. Zed has the lower id, so Amy comes first only if the rows are
  // sorted by name.
  for (auto [id, first, year] : {std::tuple{9202, "Zed", "2026-2027"}, std::tuple{9203, "Amy", "2026-2027"},
                                 std::tuple{9204, "Old", "2025-2026"}}) {
    Member(id, first, "Sparks");
    Exec(std::string("update Role set Club_Year = '") + year + "' where Person_ID = " + std::to_string(id));
    Exec("update Person set Leader_ID = 9201 where Person_ID = " + std::to_string(id));
  }
  TFormMember* w = Open(9201);
  ASSERT_NE(w, nullptr);
  // The clubbers' page is nested, so the outer page is selected before the inner one.
  w->cxPageControlMember->SetActivePage(w->cxTabSheetLeadership);
  w->cxPageControlLeadership->SetActivePage(w->cxTabSheetAssignedClubbers);
  ASSERT_TRUE(w->qryClubbers->Active());
  EXPECT_EQ(w->cxGridClubbersTV1->DataController().RecordCount(), 2);
  EXPECT_EQ(w->cxGridClubbersTV1->CellText(0, w->cxGridClubbersTV1Filing_Name), "Tester, Amy");
  EXPECT_TRUE(w->ActionOpenClubber->Enabled());
  TGridPrintLink link(nullptr);
  w->SetupClubbersPrintLink(link);
  const TPageModel pages = link.BuildPages(EncodeDate(2026, 12, 16));
  bool titled = false;
  // The title may be any item of the first page; at(0) throws if no page was built, which fails
  // the test as well.
  for (const TPageItem& i : pages.Pages.at(0).Items) titled |= i.Text == "Assigned Clubbers for Lee Tester";
  EXPECT_TRUE(titled);
  w->ActionOpenClubber->Execute();
  bool opened = false;
  // The command returns no window, so the open ones are searched for Amy's, 9203, the first row of
  // the grid.
  for (TForm* f : Manager->Windows())
    if (auto* m = dynamic_cast<TFormMember*>(f)) opened |= m->PersonID() == 9203;
  EXPECT_TRUE(opened);

  // Nothing is saved explicitly here: the click and the pump alone must bring the value into the
  // member's record.
  ui().Click(w->cxDBCheckBoxTrainingCompleted);
  ui().Pump();
  EXPECT_EQ(PersonValue(9201, "Training_Completed"), "Yes");
}

// Without the report windows each command says so; with them, the one name
// each report preselects.
TEST_F(MemberVisitorsTest, ThePrintCommandsPassTheNameEachReportPreselects) {
  Member(9301, "Lee", "Sparks", "Leader");
  SavableClubber(9302, "Sam", "Sparks");
  TFormMember* leader = Open(9301);
  ASSERT_NE(leader, nullptr);
  ui().Expect(Box::Information("The report \"Member Profile\" is not available in this version."));
  leader->ActionPrintProfile->Execute();
  ui().Expect(Box::Information("The report \"Registration Form\" is not available in this version."));
  leader->ActionPrintRegistrationForm->Execute();

  std::vector<std::string> shown;
  // Each creator keeps its own copy of the report name but shares the one list, so the list shows
  // the order of the calls. A "?" in an entry means that not exactly one name was passed.
  for (const char* report : {"TReportMemberProfile", "TReportRegistrationForm"})
    TFormManager::RegisterReportClass(report, [&shown, report](TComponent* Owner, const std::vector<std::string>& aNames,
                                                               const std::string& aType) -> TForm* {
      shown.push_back(std::string(report) + ":" + (aNames.size() == 1 ? aNames[0] : "?") + ":" + aType);
      return MakeForm<TDialogAncestor>(Owner);
    });
  // One answer for each of the three commands below; cancelling lets each modal call return.
  for (int i = 0; i < 3; ++i) ui().ExpectModal<TDialogAncestor>([](TDialogAncestor& f, TUiDriver&) { f.SetModalResult(mrCancel); });
  leader->ActionPrintProfile->Execute();
  leader->ActionPrintRegistrationForm->Execute();
  TFormMember* clubber = Open(9302);
  ASSERT_NE(clubber, nullptr);
  clubber->ActionPrintRegistrationForm->Execute();
  // The registration is static and would outlast the test, leaving creators that refer to the
  // local list after it is gone.
  for (const char* report : {"TReportMemberProfile", "TReportRegistrationForm"})
    TFormManager::UnregisterReportClass(report);
  // The registration form gets the filing name for a leader, "Tester, Lee", but the household's
  // name for a clubber, "Tester". The profile gets the leader's filing name.
  EXPECT_EQ(shown, (std::vector<std::string>{"TReportMemberProfile:Tester, Lee:Leader",
                                             "TReportRegistrationForm:Tester, Lee:Leader",
                                             "TReportRegistrationForm:Tester:Clubber"}));
}

// With the report window there, the command opens it on the household.
TEST_F(MemberVisitorsTest, PrintRegistrationFormOpensTheReportWindowOnTheHousehold) {
  SavableClubber(9302, "Sam", "Sparks");
  TFormMember* clubber = Open(9302);
  ASSERT_NE(clubber, nullptr);
  TFormManager::RegisterReportClass("TReportRegistrationForm", ReportWindowCreator<TReportRegistrationForm>());
  // The checks run while the report window is open. The click on its close button ends the modal
  // call, so that Execute can return.
  ui().ExpectModal<TReportRegistrationForm>([](TReportRegistrationForm& f, TUiDriver& d) {
    EXPECT_TRUE(f.cxRadioButtonPrefilledForm->Checked());
    EXPECT_EQ(f.cxCheckComboBoxHouseholds->CheckedItems(), (std::vector<std::string>{"Tester"}));
    d.Click(f.btnClose);
  });
  clubber->ActionPrintRegistrationForm->Execute();
  TFormManager::UnregisterReportClass("TReportRegistrationForm");
}

}  // namespace
}  // namespace ks
