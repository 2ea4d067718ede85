// The leader list and the service, training and role lists.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_routines_members.h"
#include "app/members/leader_list.h"
#include "app/members/leader_record_lists.h"
#include "app/members/contact_household_lists.h"
#include "app/members/member_small_dialogs.h"
#include "platform/report/preview.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/members/people_lists_fixture.h"
#include "app/reports/registration_form_report.h"
#include "app/reports/reports_registration.h"

namespace kstest::members {
namespace {

using ks::Box;

// This fixture adds helpers for choosing leaders from the sample data. The tests change those
// leaders' rows by SQL or through the lists, then read the result back from the database.
class LeaderListsTest : public PeopleListTest {
 protected:
  // This returns the IDs of the first n active leaders by filing name. The fixed order makes
  // repeated calls give the same people while their status is unchanged. The result is shorter if
  // there are fewer, and callers index it directly, so the sample data must hold enough.
  std::vector<int32_t> ActiveLeaders(int n) {
    std::vector<int32_t> out;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Person_ID, Filing_Name from Person where Member_Type = 'Leader' and Status = 'Active' order by "
             "Filing_Name");
    q.Open();
    // The size is tested before a row is taken, so n = 0 gives an empty list and no row beyond the
    // n-th is read.
    for (; !q.Eof() && static_cast<int>(out.size()) < n; q.Next()) out.push_back(q.FieldByName("Person_ID")->AsInteger());
    return out;
  }
  std::string Id(int32_t aID) { return std::to_string(aID); }
};

// This follows the leader list through a change to several rows, the menu items that need a single
// row, and a dialog that stays open beside the list.
TEST_F(LeaderListsTest, LeaderListSetsTrainingAndOffersItsOneRowActions) {
  auto* l = Dock<ks::TFormLeaderList>(9, "TabSheetLeadersLeaders");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->View()->RowCount(), Count("Person where Member_Type = 'Leader' and Status = 'Active'"));
  EXPECT_EQ(l->cxGridBandedTV->BandCount(), 12);
  const std::vector<int32_t> ids = ActiveLeaders(3);
  // All three start at "Yes", so the "No" read back afterwards can come only from the action.
  Exec("update Person set Training_Completed = 'Yes' where Person_ID in (" + Id(ids[0]) + ", " + Id(ids[1]) + ", " +
       Id(ids[2]) + ")");
  SelectPersons(l->View(), ids);
  ui().Expect(Box::Question(
      "Are you sure you want to set the \"Training Completed\" value for all 3 members to Not Completed?"));
  l->ActionTrainingNotCompleted->Execute();
  for (int32_t id : ids)
    EXPECT_EQ(Value("select Training_Completed from Person where Person_ID = " + Id(id)), "No") << id;

  // One row only, in the "Action" menu as in the pop-up menu.
  SelectPersons(l->View(), {ids[0], ids[1]});
  // Messages are processed between selecting and reading the menus, so a menu update that was
  // queued has run by then.
  ks::Application->ProcessMessages();
  EXPECT_FALSE(l->mnuSetClubAndRole->Enabled);
  EXPECT_FALSE(l->mnuPopupSetClubAndRole->Enabled);
  SelectPersons(l->View(), {ids[0]});
  ks::Application->ProcessMessages();
  EXPECT_TRUE(l->mnuSetClubAndRole->Enabled);
  EXPECT_TRUE(l->mnuPopupSetClubAndRole->Enabled);

  // The LIT dialog opens without waiting; the list goes on working.
  ks::RegisterMemberSmallDialogs();
  // The dialog classes are registered just before this action, which opens one of them by its
  // class. Both are unregistered at the end so that later tests start without them.
  l->ActionConvertToLIT->Execute();
  ks::TFormLeaderToLITClubberDlg* lit = nullptr;
  // The action hands back no window, so the dialog is looked for among the application's
  // components.
  for (int i = 0; i < ks::Application->ComponentCount(); ++i)
    if (auto* d = dynamic_cast<ks::TFormLeaderToLITClubberDlg*>(ks::Application->Components(i))) lit = d;
  ASSERT_NE(lit, nullptr);
  EXPECT_TRUE(lit->Visible());
  EXPECT_FALSE(lit->IsModal());
  // The dialog must have taken over the one selected leader.
  EXPECT_EQ(lit->FLeader_ID, ids[0]);
  // The refresh runs while the dialog is still open, which would not be possible if it were modal.
  l->ActionRefresh->Execute();
  EXPECT_GT(l->View()->RowCount(), 0);
  // The dialog is released and the messages are processed before its class is taken out of the
  // form manager.
  lit->Release();
  ks::Application->ProcessMessages();
  ks::TFormManager::UnregisterDialogClass(ks::VisitDialogClass);
  ks::TFormManager::UnregisterDialogClass(ks::LeaderToLITClubberDialogClass);
}

TEST_F(LeaderListsTest, ServiceHistoryOfAMemberShowsHisTotalsAndNoStatusBox) {
  const int32_t leader = ActiveLeaders(1)[0];
  // The leader's existing rows would add to the totals, so they are removed and the three below
  // are his whole history.
  Exec("delete from Leader_Service where Person_ID = " + Id(leader));
  // Each text completes the insert's value list: year, club, role, Yr_Count and Service_Pin.
  for (const char* row : {"'2024-2025', 'T&T', 'Director', 2, 1", "'2025-2026', 'T&T', 'Leader', 3, 1",
                          "'2026-2027', 'Sparks', 'Leader', 2, 0"})
    Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) values (" +
         Id(leader) + ", " + row + ")");
  // Made with no tab sheet and with a person's ID, the list shows that one member. The name, the
  // status column and the status box would tell nothing new there and are hidden. This form isn't
  // docked, so the test deletes it itself.
  auto* l = ks::MakeForm<ks::TFormLeaderServiceList>(ks::Application, static_cast<ks::TTabSheet*>(nullptr), leader);
  EXPECT_EQ(l->View()->RowCount(), 3);
  EXPECT_FALSE(l->View()->ColumnByFieldName("Filing_Name")->Visible());
  EXPECT_FALSE(l->View()->ColumnByFieldName("Status")->Visible());
  EXPECT_FALSE(l->cbStatus->Visible());
  // The total is 2 + 3 + 2 = 7 years. The pin years leave out the last row, whose Service_Pin is
  // 0, and give 2 + 3 = 5.
  EXPECT_EQ(l->lblTotalYears->Caption(), "Total Years of Service: 7");
  EXPECT_EQ(l->lblPinYears->Caption(), "Service Pin Years: 5");
  EXPECT_EQ(l->View()->FooterText(l->View()->ColumnByFieldName("Leadership_Role")), "3 records");
  EXPECT_EQ(l->View()->FooterText(l->View()->ColumnByFieldName("Yr_Count")), "7");
  // This footer adds the pin marks themselves, 1 + 1 + 0, and not the years they stand for.
  EXPECT_EQ(l->View()->FooterText(l->View()->ColumnByFieldName("Service_Pin")), "2");
  delete l;
}

// Printed for one member, each record list names him in its title; the
// main list's title (expected "") is its caption.
TEST_F(LeaderListsTest, PrintTitlesNameTheMember) {
  const int32_t leader = ActiveLeaders(1)[0];
  const std::string name = ks::GetPersonMailingName(leader);
  auto* none = static_cast<ks::TTabSheet*>(nullptr);
  // Each case holds a function and not a finished form, so a list is made only when its turn in
  // the loop comes.
  const std::pair<std::string, std::function<ks::TFormListAncestor*()>> cases[] = {
      {"Leadership Service History for " + name,
       [&] { return ks::MakeForm<ks::TFormLeaderServiceList>(ks::Application, none, leader); }},
      {"Leadership Training History for " + name,
       [&] { return ks::MakeForm<ks::TFormLeaderTrainingList>(ks::Application, none, leader); }},
      {"Contacts made with " + name, [&] { return ks::MakeForm<ks::TFormContactList>(ks::Application, none, leader); }},
      {"", [&] { return Dock<ks::TFormLeaderServiceList>(5, "TabSheetLeadersService"); }},
  };
  for (const auto& [title, make] : cases) {
    SCOPED_TRACE(title);
    ks::TFormListAncestor* l = make();
    ASSERT_NE(l, nullptr);
    std::string page;
    ui().ExpectModal<ks::TFormReportPreview>([l, &page](ks::TFormReportPreview& p, ks::TUiDriver& d) {
      EXPECT_EQ(p.Caption(), l->Caption() + " - Grid View");
      // The page must be copied here, while the preview is still open. The check after the action
      // needs the text when the window is gone.
      page = p.Model().Dump();
      d.Click(p.btnClose);
    });
    l->ActionPrint->Execute();
    // An empty expected title stands for the docked main list, where the caption is looked for
    // instead. A failure prints just the start of the page.
    EXPECT_NE(page.find(title.empty() ? l->Caption() : title), std::string::npos) << page.substr(0, 400);
    // The docked list is still held by the manager and must not be deleted here. The three lists
    // made for one member belong to the test.
    if (l != Manager->FormsWithList(5)) delete l;
  }
}

// Three leaders are selected and one of them is locked. The other two must lose their rows, with a
// log entry for each, and the locked one must keep his.
TEST_F(LeaderListsTest, DeletingServiceRowsJournalsThemLowersTheYearsAndKeepsALockedLeadersRow) {
  const std::vector<int32_t> ids = ActiveLeaders(3);
  // One service row each, as the sample folder gives its active leaders.
  for (int32_t id : ids) {
    Exec("delete from Leader_Service where Person_ID = " + Id(id));
    Exec("insert into Leader_Service (Person_ID, Club_Year, Club_Name, Leadership_Role, Yr_Count, Service_Pin) values (" +
         Id(id) + ", '2026-2027', 'T&T', 'Leader', 2, 1)");
  }
  auto* l = Dock<ks::TFormLeaderServiceList>(5, "TabSheetLeadersService");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->View()->RowCount(), Count("Leader_Service LS, Person P where P.Person_ID = LS.Person_ID and P.Status "
                                         "= 'Active'"));
  // The stored years are recomputed first so that they agree with the new service rows. Otherwise
  // the subtraction at the end would start from an old figure.
  for (int32_t id : ids) ks::UpdatePersonYearsOfService(id);
  const std::string yearsBefore0 = Value("select Yrs_of_Service from Person where Person_ID = " + Id(ids[0]));
  // This is the number of years the deletion should take off for the first leader; with the one
  // row inserted above it is 2.
  const std::string count0 = Value("select sum(Yr_Count) from Leader_Service where Person_ID = " + Id(ids[0]));
  // Setting IsCheckedOut is what locks the third leader's records.
  Exec("update Person set IsCheckedOut = True where Person_ID = " + Id(ids[2]));
  SelectPersons(l->View(), ids);
  ASSERT_EQ(l->View()->SelectedRowCount(), 3);
  const int logBefore = Count("Deletion_Log");
  ui().Expect(Box::Question("Delete all of the selected Service History records?"));
  // One question covers the whole selection. The refusal then names the locked leader, and the
  // deletion of the others still goes through.
  ui().Expect(Box::Information("The record for " + ks::GetPersonMailingName(ids[2]) + " is locked and cannot be deleted."));
  l->ActionDelete->Execute();
  EXPECT_EQ(Count("Leader_Service where Person_ID in (" + Id(ids[0]) + ", " + Id(ids[1]) + ")"), 0);
  EXPECT_GT(Count("Leader_Service where Person_ID = " + Id(ids[2])), 0);
  EXPECT_EQ(Count("Deletion_Log") - logBefore, 2);
  // The person's total must have been lowered by the deletion itself, since the test doesn't
  // recompute it again.
  EXPECT_EQ(std::stoi(Value("select Yrs_of_Service from Person where Person_ID = " + Id(ids[0]))),
            std::stoi(yearsBefore0) - std::stoi(count0));
}

TEST_F(LeaderListsTest, TrainingDeletionOfOneRowNamesIt) {
  const int32_t leader = ActiveLeaders(1)[0];
  Exec("insert into Leader_Training (Person_ID, Description, Club_Year) values (" + Id(leader) +
       ", 'Child Safety', '2026-2027')");
  auto* l = Dock<ks::TFormLeaderTrainingList>(6, "TabSheetLeadersTraining");
  // The inserted record has to be the only training record, because both the footer and the empty
  // table at the end depend on it.
  ASSERT_EQ(l->View()->RowCount(), 1);
  EXPECT_EQ(l->View()->FooterText(l->View()->ColumnByFieldName("Filing_Name")), "1 records");
  l->View()->SelectRow(0, false);
  // For a single row the question names the training and the member, unlike the general wording
  // used for several rows.
  ui().Expect(Box::Question("Delete the Child Safety Training record for " + ks::GetPersonMailingName(leader) + "?"));
  l->ActionDelete->Execute();
  EXPECT_EQ(Count("Leader_Training"), 0);
  EXPECT_EQ(l->View()->RowCount(), 0);
}

TEST_F(LeaderListsTest, RolesListsOpenMemberButtonIsWhollyShownAtTheDesignedWidth) {
  // The grid actions' bar runs past the designed width; the button lives on
  // the filter bar so it is never the one cut off.
  auto* l = ks::MakeForm<ks::TFormLeaderRoleList>(ks::Application, static_cast<ks::TTabSheet*>(nullptr), 0);
  // The check below means something only at the designed width, so the test stops here if the form
  // has another.
  ASSERT_EQ(l->ClientWidth(), 900);
  const ks::TControl* b = l->dxBarButtonOpenMember;
  ASSERT_TRUE(b->Visible());
  // The button's position is relative to its bar, so the bar's own left edge is added before the
  // right edge is compared with the form.
  EXPECT_LE(b->Parent()->Left() + b->Left() + b->Width(), l->ClientWidth());
  delete l;
}

// The empty grid has two messages, and which one appears depends on whether a status is ticked.
TEST_F(LeaderListsTest, RolesListShowsEveryStatusWithoutATickAndExplainsItsEmptiness) {
  auto* l = Dock<ks::TFormLeaderRoleList>(7, "TabSheetLeadersRoles");
  ASSERT_NE(l, nullptr);
  const std::string leaders = "Role R, Person P where P.Person_ID = R.Person_ID and P.Member_Type = 'Leader'";
  EXPECT_EQ(l->View()->RowCount(), Count(leaders + " and P.Status = 'Active'"));
  // With one leader made inactive, a list of every status can be told from a list of active
  // leaders.
  Exec("update Person set Status = 'Inactive' where Person_ID = " + Id(ActiveLeaders(1)[0]));
  // An empty set of ticks means no status filter. The grid must then reload by itself, since no
  // refresh is called here.
  ASSERT_TRUE(ui().Check(l->cbStatus, {}));
  EXPECT_EQ(l->View()->RowCount(), Count(leaders));
  Exec("delete from Role where Person_ID in (select Person_ID from Person where Member_Type = 'Leader')");
  // The roles were deleted by SQL behind the form's back, so the list has to be refreshed to
  // notice it.
  l->ActionRefresh->Execute();
  EXPECT_EQ(l->View()->RowCount(), 0);
  // With nothing ticked the empty grid shows the hint about statuses. Once "Active" is ticked it
  // shows the ordinary text instead.
  EXPECT_EQ(l->View()->NoDataText, ks::SelectStatusHint);
  ASSERT_TRUE(ui().Check(l->cbStatus, {"Active"}));
  EXPECT_EQ(l->View()->NoDataText, "<No data to display>");
}

// With the report window there, the selected leader is checked in it.
TEST_F(LeaderListsTest, PrintRegistrationFormOpensTheReportWindowOnTheLeader) {
  auto* l = Dock<ks::TFormLeaderList>(9, "TabSheetLeadersLeaders");
  ASSERT_NE(l, nullptr);
  const std::vector<int32_t> ids = ActiveLeaders(1);
  SelectPersons(l->View(), ids);
  // The report's list holds filing names, so this form of the name is used and not the mailing
  // name found in the messages.
  const std::string name = ks::GetPersonFilingName(ids[0]);
  // The report window is created through this registration, which must be in place before the
  // action runs and is taken back at the end.
  ks::TFormManager::RegisterReportClass("TReportRegistrationForm",
                                        ks::ReportWindowCreator<ks::TReportRegistrationForm>());
  ui().ExpectModal<ks::TReportRegistrationForm>([&](ks::TReportRegistrationForm& f, ks::TUiDriver& d) {
    // The window must open with the leaders' form chosen and with exactly the one selected leader
    // ticked.
    EXPECT_TRUE(f.cxRadioButtonPrefilledFormForLeaders->Checked());
    EXPECT_EQ(f.cxCheckComboBoxHouseholds->CheckedItems(), (std::vector<std::string>{name}));
    d.Click(f.btnClose);
  });
  l->ActionPrintRegistrationForm->Execute();
  ks::TFormManager::UnregisterReportClass("TReportRegistrationForm");
}

}  // namespace
}  // namespace kstest::members
