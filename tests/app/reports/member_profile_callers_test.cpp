// The member profile's callers: the member window's "Print Member Profile"
// and the clubber list's "Print a Member Profile" open the report window
// with their members checked by name.
#include <gtest/gtest.h>

#include <set>

#include "app/foundation/shared_routines_members.h"
#include "app/members/clubber_list.h"
#include "app/reports/member_profile_report.h"
#include "app/reports/reports_registration.h"
#include "tests/app/members/member_window_fixture.h"
#include "tests/app/members/people_lists_fixture.h"

namespace kstest::members {
namespace {

// Drives two ways into the member profile report, one from an open member window and one from the
// clubber list, and checks what the report window shows on arrival. A test puts its members in
// place, announces the modal window it expects, then executes the caller's action. The checks on
// the report window sit in the callback, which runs while the window is up and ends by closing it.
// The report windows have to be registered during set-up, before an action asks for one.
class MemberProfileFromMemberWindowTest : public ks::MemberWindowTest {
 protected:
  // The base set-up comes first, so the registration is made on top of the environment it
  // prepares.
  void SetUp() override {
    MemberWindowTest::SetUp();
    ks::RegisterReportWindows();
  }
  // Undoes the registration of the member profile class before the base tears down, the reverse of
  // the order in SetUp.
  void TearDown() override {
    ks::TFormManager::UnregisterReportClass(ks::MemberProfileReportClass);
    MemberWindowTest::TearDown();
  }
};

TEST_F(MemberProfileFromMemberWindowTest, PrintMemberProfileOpensTheReportOnTheMember) {
  Member(9301, "Lee", "T&T", "Leader");
  ks::TFormMember* leader = Open(9301);
  ASSERT_NE(leader, nullptr);
  // Set inside the callback and checked at the end: without it, an action that opened no window
  // would skip the checks below unnoticed.
  bool shown = false;
  // Has to be announced before Execute, which opens the window modally and returns once the
  // callback has clicked Close.
  ui().ExpectModal<ks::TReportMemberProfile>([&](ks::TReportMemberProfile& w, ks::TUiDriver& d) {
    shown = true;
    EXPECT_EQ(w.memberTypeComboBox->Text(), "Leader");
    EXPECT_TRUE(w.cxRadioButtonSpecificNames->Checked());
    EXPECT_EQ(w.cxCheckComboBoxMembers->CheckedItems(), std::vector<std::string>{"Tester, Lee"});
    EXPECT_TRUE(w.btnPrint->Enabled());
    d.Click(w.btnClose);
  });
  leader->ActionPrintProfile->Execute();
  EXPECT_TRUE(shown);
}

class MemberProfileFromClubberListTest : public PeopleListTest {
 protected:
  void SetUp() override {
    PeopleListTest::SetUp();
    ks::RegisterReportWindows();
  }
};

TEST_F(MemberProfileFromClubberListTest, PrintAMemberProfileOpensTheReportOnTheSelectedClubbers) {
  std::vector<int32_t> ids;
  {
    // The query lives in a block of its own, so it is gone before the list window is docked.
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Person_ID, Filing_Name from Person where Member_Type = 'Clubber' and Status = 'Active' order by Filing_Name");
    q.Open();
    // Stops at two ids or at the end of the rows, whichever comes first; the assertion below then
    // rejects a database with fewer than two active clubbers.
    for (; !q.Eof() && ids.size() < 2; q.Next()) ids.push_back(q.FieldByName("Person_ID")->AsInteger());
  }
  ASSERT_EQ(ids.size(), 2u);
  auto* l = Dock<ks::TFormClubberList>(8, "TabSheetClubbers");
  ASSERT_NE(l, nullptr);
  // Passes the ids in the reverse of their filing order, so the selection does not simply repeat
  // the list's own order.
  SelectPersons(l->View(), {ids[1], ids[0]});
  bool shown = false;
  ui().ExpectModal<ks::TReportMemberProfile>([&](ks::TReportMemberProfile& w, ks::TUiDriver& d) {
    shown = true;
    EXPECT_EQ(w.memberTypeComboBox->Text(), "Clubber");
    // Every entry of either name (two sample clubbers share one).
    const std::vector<std::string> checked = w.cxCheckComboBoxMembers->CheckedItems();
    // Sets drop order and repeats, so this compares which names are checked; how often they are
    // checked is counted below.
    EXPECT_EQ(std::set<std::string>(checked.begin(), checked.end()),
              (std::set<std::string>{ks::GetPersonFilingName(ids[0]), ks::GetPersonFilingName(ids[1])}));
    // Counts the list entries under either name. The "or" adds 1 per entry even if both ids share
    // a name. With one name listed twice and the other once, three entries have to be checked.
    int entries = 0;
    for (int i = 0; i < w.cxCheckComboBoxMembers->Items.Count(); ++i)
      entries += w.cxCheckComboBoxMembers->Items[i] == ks::GetPersonFilingName(ids[0]) ||
                 w.cxCheckComboBoxMembers->Items[i] == ks::GetPersonFilingName(ids[1]);
    EXPECT_EQ(static_cast<int>(checked.size()), entries);
    d.Click(w.btnClose);
  });
  l->ActionPrintMemberProfile->Execute();
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace kstest::members
