// The contact list and the household list.
#include "app/members/contact_household_lists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/foundation/shared_routines_members.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/members/people_lists_fixture.h"
#include "app/reports/registration_form_report.h"
#include "app/reports/reports_registration.h"

namespace kstest::members {
namespace {

using ks::Box;

// Drives two list forms through their grids, actions and dialogs, then checks the result in the
// form, in the database or in the recorded report calls. Tests write rows straight to the tables
// with SQL, so a list that is already docked shows such a change after it is refreshed through
// Manager. Dialog answers are set up before the action that raises the dialog, because the action
// runs them while it executes. The helpers here pick members by position and add contacts with a
// chosen club year.
class ContactHouseholdTest : public PeopleListTest {
 protected:
  std::string Id(int32_t aID) { return std::to_string(aID); }
  // Takes the lowest active clubber whose ID is above three times the index: 1 looks above 3, 5
  // above 15, 9 above 27. Different indexes give different members as long as the test data has an
  // active clubber within each gap. With no match, std::stoi throws on the empty text and the test
  // fails there.
  int32_t Member(int aIndex) {
    return std::stoi(Value("select Person_ID from Person where Status = 'Active' and Member_Type = 'Clubber' and "
                           "Person_ID > " + std::to_string(aIndex * 3) + " order by Person_ID"));
  }
  // An empty year is written as SQL NULL, not as an empty string, which gives a contact that
  // belongs to no club year. The year goes into the statement unescaped, so it must not contain a
  // quote.
  void Contact(int32_t aPerson, const std::string& aYear) {
    Exec("insert into Contact (Person_ID, Contact_By_ID, Contact_Date, Contact_Type, Club_Year) values (" + Id(aPerson) +
         ", 0, '2026-10-01', 'Phone', " + (aYear.empty() ? std::string("NULL") : "'" + aYear + "'") + ")");
  }
};

TEST_F(ContactHouseholdTest, ContactListFollowsTheClubYearAndTheMember) {
  const int32_t a = Member(1), b = Member(5);
  // Four contacts: two in 2026-2027, one in 2025-2026 and one with no year. The row counts 2, 4
  // and 1 below follow from this.
  Contact(a, "2026-2027");
  Contact(b, "2026-2027");
  Contact(a, "2025-2026");
  Contact(b, "");
  // A second club year of the calendar.
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values ('2025-2026', 'T&T', "
       "'2025-10-01', True)");
  auto* l = Dock<ks::TFormContactList>(2, "TabSheetContacts");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->cbClubYear->Text(), "2026-2027");
  EXPECT_EQ(l->View()->RowCount(), 2);
  // The contact with a NULL year matches no single year, so the count of 4 shows that this choice
  // drops the year condition altogether.
  ASSERT_TRUE(ui().Select(l->cbClubYear, "(All)"));
  EXPECT_EQ(l->View()->RowCount(), 4);
  // Setting the current year does not by itself stand for a change on the form; the Manager call
  // after it carries the year to the open list, which then refilters to the single 2025-2026 row.
  ks::SetCurrentClubYear("2025-2026");
  Manager->SetClubYearOnForms();
  EXPECT_EQ(l->cbClubYear->Text(), "2025-2026");
  EXPECT_EQ(l->View()->RowCount(), 1);

  // Without a tab sheet and with a person ID, the list is limited to that member. Both contacts of
  // the first member remain under all years, and the columns naming the member are hidden, since
  // each row would repeat them. The test deletes the form itself.
  auto* mine = ks::MakeForm<ks::TFormContactList>(ks::Application, static_cast<ks::TTabSheet*>(nullptr), a);
  ASSERT_TRUE(ui().Select(mine->cbClubYear, "(All)"));
  EXPECT_EQ(Column(mine->View(), "Person_ID"), (std::vector<std::string>{Id(a), Id(a)}));
  EXPECT_FALSE(mine->View()->ColumnByFieldName("Member_Name")->Visible());
  EXPECT_FALSE(mine->View()->ColumnByFieldName("Member_Club")->Visible());
  delete mine;
}

// From the UI clock, as every other row's stamp; a row that names its
// creator keeps it.
TEST_F(ContactHouseholdTest, ARowPostedThroughTheListIsStampedFromTheUiClock) {
  Contact(Member(1), "2026-2027");
  // Gives the row a creator other than the user who edits it below, so a post that overwrote
  // Created_By with 101 would be caught.
  Exec("update Contact set Created_By = 102");
  auto* l = Dock<ks::TFormContactList>(2, "TabSheetContacts");
  ASSERT_NE(l, nullptr);
  ksdb::TKSDBQuery* q = l->ListQuery();
  ASSERT_EQ(q->RecordCount(), 1);
  // Moves the UI clock on by 90 seconds before the edit, so the expected stamp is the advanced
  // time and not the one the test started with.
  ui().Advance(90 * 1000);
  ks::SetCurrentUser(101, "Leader", "Sample Club Leader", "User", 0);
  q->Edit();
  q->FieldByName("Note")->SetAsString("Called back");
  q->Post();
  EXPECT_DOUBLE_EQ(q->FieldByName("Modified")->AsDateTime(), ks::Application->Now());
  EXPECT_EQ(q->FieldByName("Modified_By")->AsInteger(), 101);
  EXPECT_EQ(q->FieldByName("Created_By")->AsInteger(), 102);
}

TEST_F(ContactHouseholdTest, DeletingContactsAsksOnceJournalsEachAndKeepsALockedMembers) {
  const int32_t a = Member(1), b = Member(5), c = Member(9);
  for (int32_t p : {a, b, c}) Contact(p, "2026-2027");
  // Locks the third member. Of the three selected contacts, two are deleted and journalled, and
  // the locked member's contact stays as the one remaining row.
  Exec("update Person set IsCheckedOut = True where Person_ID = " + Id(c));
  auto* l = Dock<ks::TFormContactList>(2, "TabSheetContacts");
  ASSERT_EQ(l->View()->RowCount(), 3);
  for (int r = 0; r < 3; ++r) l->View()->SelectRow(r, true);
  // The journal is compared as a difference, so entries already in it do not affect the result.
  const int logBefore = Count("Deletion_Log");
  // One question covers all three selected rows; the locked row then brings its own message,
  // naming the member.
  ui().Expect(Box::Question("Delete all of the selected Contact records?"));
  ui().Expect(Box::Information("The record for " + ks::GetPersonMailingName(c) + " is locked and cannot be deleted."));
  l->ActionDelete->Execute();
  EXPECT_EQ(Rows("select Person_ID from Contact"), Id(c));
  EXPECT_EQ(Count("Deletion_Log") - logBefore, 2);
  EXPECT_EQ(l->View()->RowCount(), 1);
}

// An empty form that reports the class name it is registered under, so opening a member needs no
// real member window.
class TMemberWindowRecorder : public ks::TForm {
 public:
  using ks::TForm::TForm;
  std::string ClassName() const override { return "TFormMember"; }
};

TEST_F(ContactHouseholdTest, HouseholdListNestsMembersAndOpensTheMemberRowsOnly) {
  std::vector<int> opened;
  // The creator notes each requested record ID in a local vector held by reference, so the
  // registration must not outlive this test; it is removed at the end, after the windows are
  // closed.
  ks::TFormManager::RegisterFormClass("TFormMember", [&opened](ks::TComponent* Owner, const ks::TFormOpenArgs& Args) -> ks::TForm* {
    opened.push_back(Args.RecordID);
    auto* f = new TMemberWindowRecorder(Owner);
    f->Tag = Args.RecordID;
    return f;
  });
  auto* l = Dock<ks::TFormHouseholdList>(10, "TabSheetHouseholds");
  ASSERT_NE(l, nullptr);
  ks::TGridView* v = l->View();
  EXPECT_EQ(v->RowCount(), Count("Household where Status = 'Active'"));
  // Checking no status at all lifts the filter, so the count then matches the whole Household
  // table, inactive ones included.
  ASSERT_TRUE(ui().Check(l->cbStatus, {}));
  EXPECT_EQ(v->RowCount(), Count("Household"));
  ASSERT_TRUE(ui().Check(l->cbStatus, {"Active"}));

  // Detail calls take the record index of the household, not its position in the grid, so the
  // first row is translated here.
  const int master = v->Row(0).record;
  l->cxGrid->SetDetailExpanded(master, true);
  const std::vector<int> members = l->cxGrid->DetailRecords(l->lvlMembers, master);
  ASSERT_FALSE(members.empty());
  const int32_t household = v->DataController().Value(master, v->ColumnByFieldName("Household_ID")).AsInteger();
  EXPECT_EQ(static_cast<int>(members.size()), Count("Person where Household_ID = " + Id(household)));
  // Focus on a household row leaves the open action disabled; a click on a member row beneath it
  // enables it. Messages are processed after each click, before the action's state is read.
  v->ClickCell(0, nullptr);
  ks::Application->ProcessMessages();
  EXPECT_FALSE(l->ActionOpen->Enabled());
  ASSERT_EQ(l->cxGrid->DetailClick(l->lvlMembers, master, 0), "");
  ks::Application->ProcessMessages();
  EXPECT_TRUE(l->ActionOpen->Enabled());
  // Reads the person from the focused record of the members view, so the check holds whatever
  // order the members are listed in.
  const int32_t person = l->tvMembers->DataController().Value(l->tvMembers->FocusedRecord(),
                                                              l->tvMembers->ColumnByFieldName("Person_ID")).AsInteger();
  // Calls the grid's key handler directly. The exact vector comparison would also fail if Return
  // opened the member twice.
  ks::TKey enter = ks::VK_RETURN;
  l->cxGrid->OnKeyDown(l->cxGrid, enter, 0);
  EXPECT_EQ(opened, (std::vector<int>{person}));
  Manager->CloseAllWindows();
  ks::TFormManager::UnregisterFormClass("TFormMember");
}

// The members' club column on the starting folder: on every member row the
// club of the member's primary role of the current year, as the one-member
// rule reads it (none for a member whose primary role is of another year or
// who has no role), and again after a change of club and a refresh.
TEST_F(ContactHouseholdTest, HouseholdListClubNamesFollowTheOneMemberRule) {
  const int32_t moved = Member(1), otherYear = Member(5), noRole = Member(9);
  // Moves all of this member's roles out of the current year, so a primary role still exists but
  // must not supply a club name.
  Exec("update Role set Club_Year = '2025-2026' where Person_ID = " + Id(otherYear));
  Exec("delete from Role where Person_ID = " + Id(noRole));
  auto* l = Dock<ks::TFormHouseholdList>(10, "TabSheetHouseholds");
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(ui().Check(l->cbStatus, {}));
  // Walks the whole member dataset, moving its cursor, and compares each row with the one-member
  // lookup. The map is keyed by person, so comparing its size with the Person table shows that
  // nobody was left out.
  const auto shownClubs = [&] {
    std::map<int32_t, std::string> shown;
    ks::TDataSet* members = l->tblPerson;
    for (members->First(); !members->Eof(); members->Next()) {
      const int32_t person = members->FieldByName("Person_ID")->AsInteger();
      shown[person] = members->FieldByName("vClub_Name")->AsString();
      EXPECT_EQ(shown[person], Main().GetPrimaryClubNameForMember(person)) << "member " << person;
    }
    return shown;
  };
  std::map<int32_t, std::string> shown = shownClubs();
  EXPECT_EQ(static_cast<int>(shown.size()), Count("Person"));
  const std::string club = Value("select Club_Name from Role where Person_ID = " + Id(moved) +
                                 " and Club_Year = '2026-2027' and IsPrimary = True");
  EXPECT_EQ(shown[moved], club);
  // Guards the check before it: two empty names would also be equal.
  EXPECT_FALSE(club.empty());
  EXPECT_EQ(shown[otherYear], "");
  EXPECT_EQ(shown[noRole], "");
  // Picks a club that differs from the present one, T&T becoming Sparks and anything else becoming
  // T&T, so the refreshed value cannot match by chance.
  const std::string other = club == "T&T" ? "Sparks" : "T&T";
  Exec("update Role set Club_Name = '" + other + "' where Person_ID = " + Id(moved) + " and IsPrimary = True");
  Manager->RefreshAList(10);
  ks::Application->ProcessMessages();
  shown = shownClubs();
  EXPECT_EQ(shown[moved], other);
}

TEST_F(ContactHouseholdTest, RederivingTheFilingNameNamesBothLastNamesAndTheManagerMovesToAHousehold) {
  auto* l = Dock<ks::TFormHouseholdList>(10, "TabSheetHouseholds");
  const int32_t household = std::stoi(Value("select Household_ID from Household where Status = 'Active' order by Household_ID"));
  const int32_t later = std::stoi(Value("select max(Household_ID) from Household where Status = 'Active'"));
  const std::string last = Value("select Last_Name from Person where Household_ID = " + Id(household));
  // Adds a second last name to the household, which the rederived filing name has to include
  // beside the existing one.
  Exec("insert into Person (Household_ID, First_Name, Last_Name, Preferred_Name, Filing_Name, Mailing_Name, "
       "Member_Type, Status, Birth_Date) values (" + Id(household) +
       ", 'Quinn', 'Zebedee', 'Quinn', 'Zebedee, Quinn', 'Quinn Zebedee', 'Clubber', 'Active', '2015-01-01')");
  // The action works on the current household, so the dataset is positioned first.
  ASSERT_TRUE(l->tblHousehold->Locate("Household_ID", ks::Variant(household), {}));
  l->ActionRederiveFilingName->Execute();
  const std::string name = Value("select Filing_Name from Household where Household_ID = " + Id(household));
  EXPECT_NE(name.find(last), std::string::npos) << name;
  EXPECT_NE(name.find("Zebedee"), std::string::npos) << name;

  Exec("update Household set Mailing_Name = 'Moved Here' where Household_ID = " + Id(later));
  // Its primary phone, new since the list was filled, shows after the move.
  Exec("delete from Communication where Household_ID = " + Id(later));
  // All of the household's communications were deleted just before, so this phone is its sole
  // entry and the primary email must come out empty.
  Exec("insert into Communication (Household_ID, Category, Type, Display_As, IsPrimary) values (" + Id(later) +
       ", 'Phone', 'Home Phone', '(217) 555-0199', True)");
  // Marked while another tab shows, then reached on its own tab.
  Shell->Pages->SetActivePage(Shell->Tabs.at("TabSheetClubbers"));
  // While its tab is hidden, the list is marked as needing a refresh.
  Manager->RefreshAList(10);
  EXPECT_TRUE(l->NeedsRefreshing());
  Shell->Pages->SetActivePage(Shell->Tabs.at("TabSheetHouseholds"));
  // Puts the cursor on the first household, so that ending up on the later one is the work of the
  // Manager call.
  l->tblHousehold->First();
  Manager->RefreshHouseholdListWithID(later);
  EXPECT_EQ(l->tblHousehold->FieldByName("Household_ID")->AsInteger(), later);
  EXPECT_EQ(l->tblHousehold->FieldByName("Mailing_Name")->AsString(), "Moved Here");
  EXPECT_EQ(l->tblHousehold->FieldByName("vPrimaryPhone")->AsString(), "(217) 555-0199");
  EXPECT_EQ(l->tblHousehold->FieldByName("vPrimaryEmail")->AsString(), "");
}

// The registration form printed from a household row names the household;
// from a leader's row under it, the leader as a leader.
TEST_F(ContactHouseholdTest, HouseholdListPrintsTheHouseholdOrTheLeaderOfTheRow) {
  const int32_t leader = std::stoi(Value(
      "select P.Person_ID from Person P, Household H where P.Household_ID = H.Household_ID and H.Status = 'Active' "
      "and P.Member_Type = 'Leader' order by P.Person_ID"));
  const int32_t household = ks::GetHouseholdIDOfPerson(leader);
  auto* l = Dock<ks::TFormHouseholdList>(10, "TabSheetHouseholds");
  ASSERT_NE(l, nullptr);
  RegisterStandInReport("TReportRegistrationForm");
  ui().OnEveryModal<TStandInReport>([](TStandInReport& d, ks::TUiDriver&) { d.SetModalResult(ks::mrOk); });
  ASSERT_TRUE(l->tblHousehold->Locate("Household_ID", ks::Variant(household), {}));
  ks::TGridView* v = l->View();
  // Taken after the locate, so it is the record of the leader's household and serves to reach its
  // members.
  const int master = v->FocusedRecord();
  l->ActionPrintRegistrationForm->Execute();
  l->cxGrid->SetDetailExpanded(master, true);
  const std::vector<int> members = l->cxGrid->DetailRecords(l->lvlMembers, master);
  const ks::TGridColumn* id = l->tvMembers->ColumnByFieldName("Person_ID");
  // Finds the leader's position among the household's members, since the detail click takes a
  // position and not a record index. It stays -1 if the leader is not listed, and the assertion
  // stops the test before the click.
  int row = -1;
  for (size_t i = 0; i < members.size(); ++i)
    if (l->tvMembers->DataController().Value(members[i], id).AsInteger() == leader) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  ASSERT_EQ(l->cxGrid->DetailClick(l->lvlMembers, master, row), "");
  ks::Application->ProcessMessages();
  l->ActionPrintRegistrationForm->Execute();
  // The calls are compared in order: the household row prints in Clubber mode with the household's
  // filing name, the member row in Leader mode with the leader's own.
  EXPECT_EQ(StandIns().Calls,
            (std::vector<std::string>{"report Clubber: [" + ks::GetHouseholdFilingName(household) + "]",
                                      "report Leader: [" + ks::GetPersonFilingName(leader) + "]"}));
}

// With the report window there, the focused household is checked in it.
TEST_F(ContactHouseholdTest, HouseholdListOpensTheReportWindowOnTheHousehold) {
  // Picks an active household that has at least one active clubber.
  const int32_t household = std::stoi(Value(
      "select H.Household_ID from Person P, Household H where P.Household_ID = H.Household_ID and "
      "H.Status = 'Active' and P.Member_Type = 'Clubber' and P.Status = 'Active' order by H.Household_ID"));
  auto* l = Dock<ks::TFormHouseholdList>(10, "TabSheetHouseholds");
  ASSERT_NE(l, nullptr);
  ASSERT_TRUE(l->tblHousehold->Locate("Household_ID", ks::Variant(household), {}));
  const std::string name = ks::GetHouseholdFilingName(household);
  ks::TFormManager::RegisterReportClass("TReportRegistrationForm",
                                        ks::ReportWindowCreator<ks::TReportRegistrationForm>());
  // These checks run while the report window is modal, inside the action below. The list must hold
  // exactly this one household, and the click on the close button ends the window so that the
  // action can return.
  ui().ExpectModal<ks::TReportRegistrationForm>([&](ks::TReportRegistrationForm& f, ks::TUiDriver& d) {
    EXPECT_TRUE(f.cxRadioButtonPrefilledForm->Checked());
    EXPECT_EQ(f.cxCheckComboBoxHouseholds->CheckedItems(), (std::vector<std::string>{name}));
    d.Click(f.btnClose);
  });
  l->ActionPrintRegistrationForm->Execute();
  ks::TFormManager::UnregisterReportClass("TReportRegistrationForm");
}

}  // namespace
}  // namespace kstest::members
