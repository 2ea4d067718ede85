// The club store window over the business fixture's folder (club year
// 2026-2027, club date 2026-11-11), driven by real input events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/finances/club_store.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "platform/grid/griddriver.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using ks::Box;
using ks::Variant;

// Opens the club store window through a form manager and works it with simulated clicks and keys.
// SetUp installs the manager, registers the windows and seeds two members before a test calls
// Open. RowOf then selects a member by clicking, which sets whose points the sale and void buttons
// change. Checks compare what the window shows with the points stored in Person_Session, read by
// SQL.
class ClubStoreWindowTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    ks::SetIsPrimaryDatabase(true);
    FManager = std::make_unique<ks::TFormManager>();
    ks::SetFormManager(FManager.get());
    ks::RegisterFinanceWindows();
    for (auto [id, name] : {std::pair{9101, "Ann"}, std::pair{9102, "Ben"}}) {
      Member(id, name, "T&T");
      Sessions(id, "T&T");
      Exec("update Person_Session set Points = 0, Points_Spent = 0 where Person_ID = " + std::to_string(id));
    }
    // Ann: 100, 60 and 40 earned, 160 spent before the store night; 40 left.
    Exec("update Person_Session set Points = 100, Points_Spent = 160 where Person_ID = 9101 and Session_Date = '2026-09-16'");
    Exec("update Person_Session set Points = 60 where Person_ID = 9101 and Session_Date = '2026-09-23'");
    Exec("update Person_Session set Points = 40 where Person_ID = 9101 and Session_Date = '2026-09-30'");
  }
  void TearDown() override {
    // The windows go first, while their manager is still installed. The global pointer is cleared
    // before the manager is destroyed, so it never points to a dead object.
    for (ks::TForm* f : FManager->Windows()) delete f;
    ks::SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  ks::TFormClubStore* Open() {
    FManager->OpenForm(ks::ClubStoreFormClass, 1);
    // The window is looked up by type among the manager's windows; null means that none was
    // opened.
    for (ks::TForm* f : FManager->Windows())
      if (auto* s = dynamic_cast<ks::TFormClubStore*>(f)) return s;
    return nullptr;
  }
  int RowOf(ks::TFormClubStore& w, int32_t aPerson) {
    ks::TGridView* v = w.cxGridStoreTV1;
    for (int row = 0; row < v->RowCount(); ++row) {
      // The order of the rows is not assumed: each is clicked until the window reports the wanted
      // person. The match stays selected, and the tests rely on that to choose a member. -1 means
      // no row matched.
      ks::TGridDriver grid(ui());
      if (grid.ClickCell(v, row, "cxGridStoreTV1Points_Spent") && w.CurrentPerson() == aPerson) return row;
    }
    return -1;
  }
  int Spent(int32_t aPerson) {
    return std::stoi(Value("select Points_Spent from Person_Session where Person_ID = " + std::to_string(aPerson) +
                           " and Session_Date = '2026-11-11'"));
  }
  std::vector<std::string> Items(ks::TFormClubStore& w) {
    std::vector<std::string> items;
    for (int i = 0; i < w.cxListBoxItemsSold->Items.Count(); ++i) items.push_back(w.cxListBoxItemsSold->Items[i]);
    return items;
  }

  std::unique_ptr<ks::TFormManager> FManager;
};

TEST_F(ClubStoreWindowTest, OpensOnTheCurrentClubDateOnce) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Width(), 760);
  EXPECT_EQ(w->Height(), 570);
  EXPECT_EQ(w->Caption(), "Club Store: " + ks::DateToStr(ks::EncodeDate(2026, 11, 11)));
  EXPECT_EQ(w->lblWeek->Caption(),
            "Week " + std::to_string(ks::TClubCalendarRoutines::GetWeekNumberFromClubDate(ks::EncodeDate(2026, 11, 11))));
  EXPECT_EQ(w->cxComboBoxClub->Text(), "(All Clubs)");
  EXPECT_EQ(w->cxComboBoxStatus->Text(), "Active & Visiting");
  EXPECT_EQ(w->cxGridStoreTV1->RowCount(), 2);
  // A second open must hand back the same window, not add another.
  EXPECT_EQ(Open(), w);
  EXPECT_EQ(FManager->Windows().size(), 1u);
}

TEST_F(ClubStoreWindowTest, SalesByEnterAndButtonAndAVoidWithRealInput) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(RowOf(*w, 9101), 0);
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "40");
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "15"));
  // Enter makes the first sale at once, so 15 is already charged when the 10 is typed.
  ASSERT_TRUE(ui().Key(w->cxSpinEditItemPointCost, ks::VK_RETURN));
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "10"));
  ui().Click(w->btnSale);
  EXPECT_EQ(Spent(9101), 25);
  EXPECT_EQ(Items(*w), (std::vector<std::string>{"Item 1:  15", "Item 2:  10"}));
  // 40 - 15 - 10 = 15.
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "15");
  EXPECT_EQ(w->cxSpinEditItemPointCost->Value(), 0);
  ui().Click(w->btnVoid);
  // Both sales are undone together. The 160 of the earlier date stay spent, so the label returns
  // to 40 and not to 200.
  EXPECT_EQ(Spent(9101), 0);
  EXPECT_TRUE(Items(*w).empty());
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "40");
}

TEST_F(ClubStoreWindowTest, AFailedSaleShowsTheBoxAndKeepsTheStoredPoints) {
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(RowOf(*w, 9101), 0);
  TOtherCopy other(DataFolder(), "Person_Session");
  ASSERT_TRUE(other.Table.Locate("Person_ID;Session_Date",
                                 ks::VarArrayOf({9101, Variant::FromDateTime(ks::EncodeDate(2026, 11, 11))}), {}));
  // The other copy keeps the record in edit, which makes the window's sale fail.
  other.Table.Edit();
  ASSERT_TRUE(ui().Retype(w->cxSpinEditItemPointCost, "10"));
  // The expected box is announced before the click, because it appears while the click is being
  // handled.
  ui().Expect(Box::Error(ks::ClubStoreSaleFailedText).Prefix());
  ui().Click(w->btnSale);
  EXPECT_EQ(Spent(9101), 0);
  // The label and the list must still match the table: no points are taken off and no item is
  // listed for the failed sale.
  EXPECT_EQ(w->lblAvailablePoints->Caption(), "40");
  EXPECT_TRUE(Items(*w).empty());
  other.Table.Cancel();
}

TEST_F(ClubStoreWindowTest, ALockedMemberCannotBeSoldTo) {
  // The mark is on the member's Person record, not on the session row, and is set before the
  // window opens.
  Exec("update Person set IsCheckedOut = True where Person_ID = 9101");
  ks::TFormClubStore* w = Open();
  ASSERT_NE(w, nullptr);
  ASSERT_GE(RowOf(*w, 9101), 0);
  EXPECT_FALSE(w->ActionSale->Enabled());
  EXPECT_FALSE(w->ActionVoid->Enabled());
  EXPECT_TRUE(w->cxSpinEditItemPointCost->ReadOnly);
  // The block follows the selected row: moving to Ben, who is not checked out, enables the sale
  // and the cost field again.
  ASSERT_GE(RowOf(*w, 9102), 0);
  EXPECT_TRUE(w->ActionSale->Enabled());
  EXPECT_FALSE(w->cxSpinEditItemPointCost->ReadOnly);
}

}  // namespace
}  // namespace kstest::foundation
