// The clubber list docked on the Clubbers tab: its statuses, searches,
// calculated columns and bulk actions.
#include "app/members/clubber_list.h"

#include <gtest/gtest.h>

#include "app/foundation/form_manager.h"
#include "app/foundation/member_delete_dialog.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/dm_actions_and_images.h"
#include "app/members/select_leader_dlg.h"
#include "app/programme/handbook_assignment_dialog.h"
#include "app/programme/programme_registration.h"
#include "engine/access/engine.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/members/people_lists_fixture.h"
#include <algorithm>

#include "app/reports/registration_form_report.h"
#include "app/reports/reports_registration.h"

namespace kstest::members {
namespace {

using ks::Box;

class ClubberListTest : public PeopleListTest {
 protected:
  // The 8 is the number that RefreshAList takes for the clubber list as well, and the name is that
  // of the tab it is docked on.
  ks::TFormClubberList* List() { return Dock<ks::TFormClubberList>(8, "TabSheetClubbers"); }
  // An empty condition counts the clubbers of every status. The expected row counts come from the
  // table this way and not from fixed numbers.
  int Clubbers(const std::string& aWhere) {
    return Count("Person where Member_Type = 'Clubber'" + (aWhere.empty() ? std::string() : " and " + aWhere));
  }
  // The first n clubbers that are Active, by filing name.
  std::vector<int32_t> ActiveClubbers(int n) {
    // Returns fewer than n if the data holds fewer. The callers index the result without a check,
    // so the data must hold enough active clubbers.
    std::vector<int32_t> out;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Person_ID, Filing_Name from Person where Member_Type = 'Clubber' and Status = 'Active' order by Filing_Name");
    q.Open();
    // Stops at n or at the end of the rows. The cast keeps the comparison between signed numbers.
    for (; !q.Eof() && static_cast<int>(out.size()) < n; q.Next()) out.push_back(q.FieldByName("Person_ID")->AsInteger());
    return out;
  }
};

TEST_F(ClubberListTest, StartsWithActiveClubbersAndFollowsTheStatusBox) {
  ks::TFormClubberList* l = List();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Caption(), "Clubbers");
  EXPECT_EQ(l->View(), l->cxGridBandedTV);
  EXPECT_EQ(l->cxGridBandedTV->BandCount(), 11);
  const int active = Clubbers("Status = 'Active'");
  // Makes sure there is data: with no active clubber the row counts below would prove little.
  ASSERT_GT(active, 10);
  EXPECT_EQ(l->View()->RowCount(), active);
  // Checking no status means all statuses, not an empty list, as the text of the empty box says.
  ASSERT_TRUE(ui().Check(l->cbStatus, {}));
  EXPECT_TRUE(l->cbStatus->CheckedItems().empty());
  EXPECT_EQ(std::string(l->cbStatus->EmptyText), "(All Statuses)");
  EXPECT_EQ(l->View()->RowCount(), Clubbers(""));
  // Changed directly in the table. The list takes it up when the status box is next changed.
  Exec("update Person set Status = 'Visitor' where Person_ID = " + std::to_string(ActiveClubbers(1)[0]));
  ASSERT_TRUE(ui().Check(l->cbStatus, {"Active", "Visitor"}));
  EXPECT_EQ(l->View()->RowCount(), Clubbers("Status in ('Active', 'Visitor')"));
  // The moved clubber leaves the total of both statuses as it was, so a total above the old active
  // count shows that the data holds other visitors too.
  EXPECT_GT(Clubbers("Status in ('Active', 'Visitor')"), active);
  ASSERT_TRUE(ui().Check(l->cbStatus, {"Active"}));
  // One less than at the start, because of the clubber who was turned into a visitor.
  EXPECT_EQ(l->View()->RowCount(), active - 1);
}

TEST_F(ClubberListTest, AnEmptyFirstFillExplainsTheNewYearOnce) {
  // The list opens on active clubbers, so with none left its first fill is empty.
  Exec("update Person set Status = 'Inactive' where Member_Type = 'Clubber'");
  // Expected before the list is made, because the hint appears while it is being docked and
  // filled.
  ui().Expect(Box::Information(ks::NoClubbersAfterNewYearHint));
  ks::TFormClubberList* l = List();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->View()->RowCount(), 0);
  EXPECT_EQ(l->View()->NoDataText, "<No data to display>");
  // This fill is empty again, but no second box is expected: the hint belongs to the first fill
  // alone.
  l->ActionRefresh->Execute();
  EXPECT_EQ(l->View()->RowCount(), 0);
}

}  // namespace
}  // namespace kstest::members

namespace kstest::members {
namespace {

// The searches of the clubber and the leader list, as a table of cases.
class MemberSearchTest : public PeopleListTest {
 protected:
  // Both lists come back as their common base, so one test body can run over clubbers and leaders.
  // The leader list has number 9.
  ks::TFormMemberListBase* Open(const std::string& aType) {
    if (aType == "Clubber") return Dock<ks::TFormClubberList>(8, "TabSheetClubbers");
    return Dock<ks::TFormMemberListBase>(9, "TabSheetLeadersLeaders");
  }
  // Counts independently what a search should find: a match in any of three name columns, among
  // active members only. The pattern must come in upper case with its wildcards, as the columns
  // are turned to upper case.
  int Matching(const std::string& aType, const std::string& aLike) {
    return Count("Person where Member_Type = '" + aType + "' and Status = 'Active' and (Upper(Filing_Name) like '" +
                 aLike + "' or Upper(First_Name) like '" + aLike + "' or Upper(Preferred_Name) like '" + aLike + "')");
  }
  void Search(ks::TFormMemberListBase* l, const std::string& aText) {
    // An assertion in a helper leaves only the helper and not the test, so a failure here still
    // lets the caller run on.
    ASSERT_TRUE(ui().Retype(l->editSearch, aText));
    ASSERT_TRUE(ui().Key(l->editSearch, ks::VK_RETURN));
  }
};

TEST_F(MemberSearchTest, SearchesBindTheTextAndKeepTheWildcards) {
  for (const std::string type : {"Clubber", "Leader"}) {
    SCOPED_TRACE(type);
    // Fixture names: an apostrophe and a name for "_".
    const std::string active = "from Person where Member_Type = '" + type + "' and Status = 'Active'";
    // The doubled apostrophe is the SQL way to write O'Brien. This row takes the lowest active ID
    // and the next one the highest, so the two renamed rows are not the same person.
    Exec("update Person set First_Name = 'Kate', Last_Name = 'O''Brien', Filing_Name = 'O''Brien, Kate', "
         "Preferred_Name = 'Kate' where Person_ID = " + Value("select min(Person_ID) " + active));
    Exec("update Person set Last_Name = 'Brown', Filing_Name = 'Brown, Zed', First_Name = 'Zed', Preferred_Name = "
         "'Zed' where Person_ID = " + Value("select max(Person_ID) " + active));
    ks::TFormMemberListBase* l = Open(type);
    ASSERT_NE(l, nullptr);
    const int all = l->View()->RowCount();
    // More than two rows are needed, so that finding one renamed member differs clearly from
    // finding all.
    ASSERT_GT(all, 2);
    // Keys only store the text; Enter runs the query.
    ASSERT_TRUE(ui().Type(l->editSearch, "sm"));
    // The text is kept in upper case while the grid still shows all rows, since Enter has not been
    // pressed.
    EXPECT_EQ(l->SearchString(), "SM");
    EXPECT_EQ(l->View()->RowCount(), all);
    ASSERT_TRUE(ui().Key(l->editSearch, ks::VK_RETURN));
    EXPECT_EQ(l->View()->RowCount(), Matching(type, "%SM%"));
    // While a search is in force the status box cannot be changed. It comes back once the search
    // is cleared.
    EXPECT_FALSE(l->cbStatus->Enabled());
    struct TCase {
      std::string Text;
      int Rows;
    };
    // The apostrophe must not break the statement, "%" alone matches everyone, and in "B_own" the
    // underscore stands for one character, so it finds Brown.
    for (const TCase& c : std::vector<TCase>{{"O'Brien", 1}, {"%", all}, {"B_own", 1}}) {
      SCOPED_TRACE(c.Text);
      Search(l, c.Text);
      EXPECT_EQ(l->View()->RowCount(), c.Rows);
      // The search text must not be part of the statement, as it is passed as a parameter. For the
      // case "%" this means that the statement holds no percent sign at all.
      EXPECT_EQ(l->ListQuery()->SQL().Text().find(ks::UpperCase(c.Text)), std::string::npos);
    }
    // Delete clears the search and shows the chosen statuses again.
    ASSERT_TRUE(ui().Key(l->editSearch, ks::VK_DELETE));
    EXPECT_EQ(l->editSearch->Text(), "");
    EXPECT_EQ(l->View()->RowCount(), all);
    EXPECT_TRUE(l->cbStatus->Enabled());
    // Ctrl+E in the grid goes to the search edit.
    ASSERT_TRUE(ui().Focus(l->cxGrid));
    ASSERT_TRUE(ui().Key(l->cxGrid, 'E', ks::ssCtrl));
    EXPECT_TRUE(l->editSearch->Focused());
  }
}

// The list's statement runs once for its first fill (its fields come from
// the prepared statement), once for each search's Enter, each clearing of
// the search and each refresh.
TEST_F(MemberSearchTest, EachFillSearchAndRefreshRunsTheStatementOnce) {
  for (const std::string type : {"Clubber", "Leader"}) {
    SCOPED_TRACE(type);
    int runs = 0;
    // The hook belongs to the engine and sees the statements of other queries too, so it has to be
    // set before the list is opened.
    ksdb::GetDefaultEngine()->SQLTrigger() = [&runs](ks::TPersistent*, ksdb::TKSDBSession*, ksdb::TKSDBDatabase*,
                                               ksdb::TSQLStatementType, const std::string& aSql, double, int32_t) {
      // Counts only statements that begin like the list's own select and passes over lookups and
      // the like.
      if (aSql.starts_with("select P.*, R.Club_Name")) ++runs;
    };
    ks::TFormMemberListBase* l = Open(type);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(runs, 1);
    Search(l, "a");
    EXPECT_EQ(runs, 2);
    ASSERT_TRUE(ui().Key(l->editSearch, ks::VK_DELETE));
    EXPECT_EQ(runs, 3);
    // Refreshes from outside through the form manager, by the same numbers the lists were docked
    // with.
    ks::FormManager()->RefreshAList(type == "Clubber" ? 8 : 9);
    EXPECT_EQ(runs, 4);
    // The lambda holds a reference to runs, which ends with this pass of the loop, so the hook has
    // to be taken out before that.
    ksdb::GetDefaultEngine()->SQLTrigger() = nullptr;
  }
}

TEST_F(ClubberListTest, CalculationsFillOnlyWhenOnAndKeepTheSelection) {
  const std::vector<int32_t> ids = ActiveClubbers(8);
  // Gives the second clubber a birth date and a leader, so that his age and leader columns have
  // something to show once the calculations are on.
  Exec("update Person set Birth_Date = '2016-03-10', Leader_ID = " + std::to_string(ids[0]) + " where Person_ID = " +
       std::to_string(ids[1]));
  // 30 December 1899 is day zero of the date type. The grid is expected to show it as an empty
  // cell, which is checked below.
  Exec("update Person set Registration_Date = '1899-12-30' where Person_ID = " + std::to_string(ids[1]));
  ks::TFormClubberList* l = List();
  ks::TGridView* v = l->View();
  SelectPersons(v, {ids[1]});
  // The calculated fields as the list's query holds them.
  auto cell = [&](const char* field) {
    // Moves the list's query to the clubber before reading, so each call also changes the query's
    // current record.
    EXPECT_TRUE(l->ListQuery()->Locate("Person_ID", ks::Variant(ids[1]), {}));
    return l->ListQuery()->FieldByName(field)->AsString();
  };
  EXPECT_EQ(cell("vAge"), "");
  EXPECT_EQ(cell("vLeader_Name"), "");
  EXPECT_EQ(cell("vPoints"), "");
  // SelectedRecords gives record numbers, which is what CellText takes. They are not row
  // positions.
  EXPECT_EQ(v->CellText(v->SelectedRecords().at(0), v->ColumnByFieldName("Registration_Date")), "");
  v->ClearSelection();
  // Rows with gaps between them would show a selection that is shifted or joined up by the refill.
  for (int r : {2, 5, 7}) v->SelectRow(r, true);
  const std::vector<int> before = v->SelectedRecords();
  ASSERT_TRUE(ui().Select(l->cbCalculations, "On"));
  std::vector<int> rows;
  // Records are turned back into row positions, because the selection was made by row and a record
  // number need not equal its row.
  for (int rec : v->SelectedRecords()) rows.push_back(v->RowOfRecord(rec));
  EXPECT_EQ(rows, (std::vector<int>{2, 5, 7}));
  SelectPersons(v, {ids[1]});
  EXPECT_EQ(cell("vAge"), std::to_string(ks::TMemberLookups::Age(ks::EncodeDate(2016, 3, 10))));
  EXPECT_EQ(cell("vLeader_Name"), ks::GetPersonFilingName(ids[0]));
  // The points depend on the member's data, so the test asks only that something was filled in.
  EXPECT_NE(cell("vPoints"), "");
}

TEST_F(ClubberListTest, ActionMenuFollowsTheSelection) {
  ks::TFormClubberList* l = List();
  ks::TGridView* v = l->View();
  v->ClearSelection();
  // The action states are read after the messages have run, or they could still be those of the
  // previous selection.
  ks::Application->ProcessMessages();
  EXPECT_FALSE(l->dxBarSubItemAction->Enabled());
  const std::vector<int32_t> ids = ActiveClubbers(2);
  SelectPersons(v, {ids[0]});
  ks::Application->ProcessMessages();
  EXPECT_TRUE(l->dxBarSubItemAction->Enabled());
  EXPECT_TRUE(l->ActionAssignUniform->Enabled());
  SelectPersons(v, ids);
  ks::Application->ProcessMessages();
  // Assigning a uniform is meant for a single member, so a second selected row switches it off.
  EXPECT_FALSE(l->ActionAssignUniform->Enabled());
}

TEST_F(ClubberListTest, SetStatusAsksOnceWarnsForTheLockedAndAsksAboutTheGraduated) {
  const std::vector<int32_t> ids = ActiveClubbers(3);
  // The locked member is in the middle, so the check of the third shows that the run goes on after
  // the warning.
  Exec("update Person set IsCheckedOut = True where Person_ID = " + std::to_string(ids[1]));
  ks::TFormClubberList* l = List();
  SelectPersons(l->View(), ids);
  // One question covers all three members, and the locked one then gets a warning of his own.
  ui().Expect(Box::Question("Are you sure you want to change the Status of all 3 Members to \"Inactive\"?"));
  ui().Expect(Box::Warning(ks::GetPersonMailingName(ids[1]) +
                           " is currently checked out, so you cannot change the Status at this time."));
  l->ActionStatusInactive->Execute();
  EXPECT_EQ(ks::GetPersonStatus(ids[0]), "Inactive");
  EXPECT_EQ(ks::GetPersonStatus(ids[1]), "Active");
  EXPECT_EQ(ks::GetPersonStatus(ids[2]), "Inactive");

  Exec("update Person set Status = 'Graduated' where Person_ID = " + std::to_string(ids[0]));
  // The list showed active members only. With all statuses shown, the graduated clubber can be
  // selected.
  ASSERT_TRUE(ui().Check(l->cbStatus, {}));
  SelectPersons(l->View(), {ids[0]});
  ui().Expect(Box::Question(ks::GetPersonMailingName(ids[0]) +
                            " is currently listed as \"Graduated\".\nAre you sure you want to change the status to "
                            "Active?"))
      .Answer(ks::mrNo);
  // A graduated member has a question of his own in place of the general one, and "No" keeps the
  // status.
  l->ActionStatusActive->Execute();
  EXPECT_EQ(ks::GetPersonStatus(ids[0]), "Graduated");
}

TEST_F(ClubberListTest, AssignHandbookHandsTheDialogTheClubAndTheIDsInSelectionOrder) {
  RegisterStandIn<TStandInAssignment>(ks::HandbookAssignmentDialogClass);
  const std::vector<int32_t> ids = ActiveClubbers(3);
  ks::TFormClubberList* l = List();
  ks::TGridView* v = l->View();
  SelectPersons(v, {ids[1]});
  // For one member the club comes from his own row, his ID goes in with the setup call, and no
  // question is asked.
  const std::string club = ks::SelectedColumnTexts(v, "Club_Name").at(0);
  ui().ExpectModal<TStandInAssignment>([](TStandInAssignment& d, ks::TUiDriver&) { d.SetModalResult(ks::mrOk); });
  l->ActionAssignHandbook->Execute();
  EXPECT_EQ(StandIns().Calls, (std::vector<std::string>{"setup " + club + " " + std::to_string(ids[1])}));

  StandIns().Calls.clear();
  // The order differs from the order by filing name in ids, so the calls below show that the order
  // of selection is kept.
  SelectPersons(v, {ids[2], ids[0], ids[1]});
  // With several members the dialog gets one club, that of the list's current record. It is read
  // before the action runs, as the action may move the record.
  const std::string current = l->ListQuery()->FieldByName("Club_Name")->AsString();
  ui().Expect(Box::Question(
      "Are you sure you want to assign the same handbook to all 3 Members? \r\rIMPORTANT: The choices you make on "
      "the Handbook Assignment dialog will apply to all selected members, including the Translation and the "
      "optional creation of Fees. \r\rNote: If a member already has the handbook assigned, it will not be "
      "duplicated."));
  ui().ExpectModal<TStandInAssignment>([](TStandInAssignment& d, ks::TUiDriver&) { d.SetModalResult(ks::mrOk); });
  l->ActionAssignHandbook->Execute();
  // For several members the setup call gets 0 in place of a person ID, and each ID follows in a
  // call of its own.
  EXPECT_EQ(StandIns().Calls,
            (std::vector<std::string>{"setup " + current + " 0", "add " + std::to_string(ids[2]),
                                      "add " + std::to_string(ids[0]), "add " + std::to_string(ids[1])}));
  // The selection is dropped after the assignment, so the next part has to select again.
  EXPECT_EQ(v->SelectedRowCount(), 0);

  StandIns().Calls.clear();
  SelectPersons(v, ids);
  ui().Expect(Box::Question("Are you sure you want to assign the same handbook to all 3 Members? ").Prefix()).Answer(ks::mrNo);
  l->ActionAssignHandbook->Execute();
  // After "No" the dialog must not even be set up.
  EXPECT_TRUE(StandIns().Calls.empty());
}

TEST_F(ClubberListTest, AssignHandbookOpensTheHandbookDialogForTheSelectedMembers) {
  ks::RegisterProgrammeWindows();
  const std::vector<int32_t> ids = ActiveClubbers(3);
  ks::TFormClubberList* l = List();
  SelectPersons(l->View(), {ids[2], ids[0], ids[1]});
  ui().Expect(Box::Question("Are you sure you want to assign the same handbook to all 3 Members? ").Prefix());
  ui().ExpectModal<ks::TFormHandbookAssignmentDlg>([&](ks::TFormHandbookAssignmentDlg& d, ks::TUiDriver& u) {
    // The same hand-over seen from the real dialog: the IDs arrive as texts in selection order,
    // and PersonID stays 0.
    EXPECT_EQ(d.FListOfPersonIDs, (std::vector<std::string>{std::to_string(ids[2]), std::to_string(ids[0]),
                                                            std::to_string(ids[1])}));
    EXPECT_EQ(d.PersonID, 0);
    EXPECT_EQ(d.lblHeader->Caption(), "The selected book(s) will be assigned to the 3 selected members");
    EXPECT_TRUE(u.Click(d.btnCancel));
  });
  l->ActionAssignHandbook->Execute();
  // The dialog was cancelled, so no member may have a book.
  for (int32_t id : ids) EXPECT_EQ(Count("Book where Person_ID = " + std::to_string(id)), 0);
}

TEST_F(ClubberListTest, AssignALeaderAsksOnceAndSkipsAGraduatedClubberOnNo) {
  // Two active leaders of one filing name: the one picked is stored.
  Exec("update Person set Filing_Name = 'Twin, Leader' where Person_ID in (select Person_ID from Person where "
       "Member_Type = 'Leader' and Status = 'Active')");
  // Reads the leaders with a primary role in the club year, in the order of their names, which are
  // all the same after the update above.
  ksdb::TKSDBQuery leaders(nullptr);
  leaders.SetDatabaseName(ks::RavirDatabaseName);
  leaders.SetSQL("select P.Person_ID, P.Filing_Name from Person P, Role R where P.Person_ID = R.Person_ID and "
                 "R.IsPrimary = True and R.Club_Year = '2026-2027' and P.Member_Type = 'Leader' and P.Status = "
                 "'Active' order by P.Filing_Name");
  leaders.Open();
  // Steps to the second leader of that name. Code that looked the leader up by name could store
  // the first one instead.
  leaders.Next();
  const int32_t leader = leaders.FieldByName("Person_ID")->AsInteger();
  const std::vector<int32_t> ids = ActiveClubbers(3);
  Exec("update Person set Status = 'Graduated' where Person_ID = " + std::to_string(ids[2]));
  ks::TFormClubberList* l = List();
  // One clubber was just made Graduated, so all statuses must be shown before all three can be
  // selected.
  ASSERT_TRUE(ui().Check(l->cbStatus, {}));
  SelectPersons(l->View(), ids);
  ui().ExpectModal<ks::TFormSelectLeaderDlg>([leader](ks::TFormSelectLeaderDlg& d, ks::TUiDriver& drv) {
    // The picker is set by ID, since the name alone could not tell the leaders apart.
    d.cxLookupComboBoxLeader->SetKeyValue(std::to_string(leader));
    drv.Click(d.btnOK);
  });
  // The general question comes first and once. The graduated clubber then brings up a second one,
  // which is answered "No" and leaves him out.
  ui().Expect(Box::Question("Are you sure you want to assign \"" + ks::GetPersonMailingName(leader) +
                            "\"\ras the Leader for all 3 Clubbers?"));
  ui().Expect(Box::Question(ks::GetPersonMailingName(ids[2]) +
                            " is currently listed as \"Graduated\".\rAre you sure you want to assign a Leader?"))
      .Answer(ks::mrNo);
  l->ActionAssignLeader->Execute();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(Value("select Leader_ID from Person where Person_ID = " + std::to_string(ids[i])),
              i < 2 ? std::to_string(leader) : Value("select Leader_ID from Person where Person_ID = 0"))
        << i;
  // The leader's name is stored in the clubber's row next to the ID, so the two have to change
  // together.
  EXPECT_EQ(Value("select Leader_Name from Person where Person_ID = " + std::to_string(ids[0])), "Twin, Leader");

  // An empty picker clears the leader after its question.
  SelectPersons(l->View(), ids);
  // OK is clicked with nothing picked, which means clearing the leader and not giving up.
  ui().ExpectModal<ks::TFormSelectLeaderDlg>([](ks::TFormSelectLeaderDlg& d, ks::TUiDriver& drv) { drv.Click(d.btnOK); });
  ui().Expect(Box::Question("No Leader was selected. Do you want to clear the Leader Name for the selected clubber(s)?"));
  ui().Expect(Box::Question(ks::GetPersonMailingName(ids[2]) + " is currently listed as \"Graduated\".").Prefix());
  l->ActionAssignLeader->Execute();
  // A cleared leader is stored as 0. The graduated clubber is cleared too, since his question is
  // not answered "No" this time.
  for (int32_t id : ids) EXPECT_EQ(Value("select Leader_ID from Person where Person_ID = " + std::to_string(id)), "0");
}

TEST_F(ClubberListTest, ReportsGetTheSelectedNamesOrSayTheyAreMissing) {
  const std::vector<int32_t> ids = ActiveClubbers(2);
  ks::TFormClubberList* l = List();
  SelectPersons(l->View(), {ids[1], ids[0]});
  // The report is not registered yet, so the action can only say that it is missing. Registering
  // it below changes the outcome for the same open list.
  ui().Expect(Box::Information("The report \"Registration Form\" is not available in this version."));
  l->ActionPrintRegistrationForm->Execute();
  RegisterStandInReport(ks::MemberProfileReportClass);
  RegisterStandInReport("TReportRegistrationForm");
  // One handler serves both reports, each of which opens as a modal window.
  ui().OnEveryModal<TStandInReport>([](TStandInReport& d, ks::TUiDriver&) { d.SetModalResult(ks::mrOk); });
  l->ActionPrintMemberProfile->Execute();
  l->ActionPrintRegistrationForm->Execute();
  // The profile report gets the filing names of the persons and the registration form those of
  // their households, both in the order of selection.
  EXPECT_EQ(StandIns().Calls,
            (std::vector<std::string>{
                "report Clubber: [" + ks::GetPersonFilingName(ids[1]) + "] [" + ks::GetPersonFilingName(ids[0]) + "]",
                "report Clubber: [" + ks::GetHouseholdFilingName(ks::GetHouseholdIDOfPerson(ids[1])) + "] [" +
                    ks::GetHouseholdFilingName(ks::GetHouseholdIDOfPerson(ids[0])) + "]"}));
}

}  // namespace
}  // namespace kstest::members

namespace kstest::members {
namespace {

TEST_F(ClubberListTest, NewRunsTheMainWindowsNewMemberAction) {
  // The new-member action runs through this module, so it has to exist before the action is
  // executed.
  auto* actions = new ks::TDMActionsAndImages(ks::Application);
  ks::TFormClubberList* l = List();
  ui().Expect(Box::Information("The member window is not available in this version."));
  l->ActionNew->Execute();
  // Deleted here although the application owns it, so that it does not stay on for later tests.
  // Deleting an owned component also takes it off its owner's list.
  delete actions;
}

TEST_F(ClubberListTest, FlagAndTeamColorAskForTwoRowsAndChangeBoth) {
  const std::vector<int32_t> ids = ActiveClubbers(2);
  ks::TFormClubberList* l = List();
  SelectPersons(l->View(), ids);
  // Two members are asked about as "both", where three are asked about by number.
  ui().Expect(Box::Question("Set the Flag for both of the selected members to Red?"));
  l->ActionFlagRed->Execute();
  for (int32_t id : ids) EXPECT_EQ(Value("select Flag from Person where Person_ID = " + std::to_string(id)), "Red");
  // Selected again, so the second action does not depend on what the first one left selected.
  SelectPersons(l->View(), ids);
  ui().Expect(Box::Question("Set the Team Color for both of the selected members to Purple?").Prefix());
  // This one goes through the popup menu, so the menu path is tested along with the action.
  ASSERT_TRUE(ui().Menu(l->popupAction, "Set Team Color|Purple"));
  // The team color belongs to the primary role of the club year and not to the person, unlike the
  // flag.
  for (int32_t id : ids)
    EXPECT_EQ(Value("select Team_Color from Role where IsPrimary = True and Club_Year = '2026-2027' and Person_ID = " +
                    std::to_string(id)),
              "Purple");
}

TEST_F(ClubberListTest, DeleteRemovesTheFreeMemberWithOneJournalRowAndKeepsTheLockedOne) {
  const std::vector<int32_t> ids = ActiveClubbers(2);
  // One member is free and one is locked, so a single run shows both outcomes.
  Exec("update Person set IsCheckedOut = True where Person_ID = " + std::to_string(ids[1]));
  ks::TFormClubberList* l = List();
  SelectPersons(l->View(), ids);
  // Counted beforehand, as only the growth of the journal matters.
  const int logBefore = Count("Deletion_Log");
  ui().Expect(Box::Question("Are you sure you want to delete both of the selected members?").Prefix());
  // The delete dialog opens for the free member alone. The locked one gets the warning that
  // follows.
  ui().ExpectModal<ks::TFormMemberDeleteDlg>([](ks::TFormMemberDeleteDlg& d, ks::TUiDriver& drv) {
    drv.Check(d.cbSure, true);
    drv.Click(d.btnDelete);
  });
  ui().Expect(Box::Warning("The member record for " + ks::GetPersonMailingName(ids[1]) +
                           " is locked and cannot be deleted."));
  l->ActionDelete->Execute();
  EXPECT_EQ(Count("Person where Person_ID = " + std::to_string(ids[0])), 0);
  EXPECT_EQ(Count("Role where Person_ID = " + std::to_string(ids[0])), 0);
  EXPECT_EQ(Count("Person where Person_ID = " + std::to_string(ids[1])), 1);
  EXPECT_GT(Count("Role where Person_ID = " + std::to_string(ids[1])), 0);
  // One row in the journal for one deleted member, although his roles were deleted with him.
  EXPECT_EQ(Count("Deletion_Log") - logBefore, 1);
  EXPECT_EQ(Count("Deletion_Log where Person_ID = " + std::to_string(ids[1])), 0);
}

// With the report window there, the selected clubbers' households are
// checked in it.
TEST_F(ClubberListTest, PrintRegistrationFormOpensTheReportWindowOnTheHouseholds) {
  const std::vector<int32_t> ids = ActiveClubbers(2);
  ks::TFormClubberList* l = List();
  SelectPersons(l->View(), ids);
  std::vector<std::string> households;
  for (int32_t id : ids) households.push_back(ks::GetHouseholdFilingName(ks::GetHouseholdIDOfPerson(id)));
  // Sorted, and with doubles removed: two clubbers of one household give one checked entry. The
  // order of the entries is not part of the test.
  std::sort(households.begin(), households.end());
  households.erase(std::unique(households.begin(), households.end()), households.end());
  // Registers the real report window under the name that the action asks for.
  ks::TFormManager::RegisterReportClass("TReportRegistrationForm",
                                        ks::ReportWindowCreator<ks::TReportRegistrationForm>());
  ui().ExpectModal<ks::TReportRegistrationForm>([&](ks::TReportRegistrationForm& f, ks::TUiDriver& d) {
    // Coming from selected members, the window must open on the prefilled form.
    EXPECT_TRUE(f.cxRadioButtonPrefilledForm->Checked());
    std::vector<std::string> checked = f.cxCheckComboBoxHouseholds->CheckedItems();
    std::sort(checked.begin(), checked.end());
    EXPECT_EQ(checked, households);
    d.Click(f.btnClose);
  });
  l->ActionPrintRegistrationForm->Execute();
  // The registration belongs to the class and would outlast this test. The test that expects the
  // report to be missing would then fail if it ran later.
  ks::TFormManager::UnregisterReportClass("TReportRegistrationForm");
}

}  // namespace
}  // namespace kstest::members
