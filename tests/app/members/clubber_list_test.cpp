// The clubber list docked on the Clubbers tab: its statuses, searches,
// calculated columns and bulk actions.
#include "app/members/clubber_list.h"

#include <gtest/gtest.h>

#include "app/members/select_leader_dlg.h"
#include "tests/app/members/people_lists_fixture.h"

namespace kstest::members {
namespace {

using ks::Box;

class ClubberListTest : public PeopleListTest {
 protected:
  ks::TFormClubberList* List() { return Dock<ks::TFormClubberList>(8, "TabSheetClubbers"); }
  int Clubbers(const std::string& aWhere) {
    return Count("Person where Member_Type = 'Clubber'" + (aWhere.empty() ? std::string() : " and " + aWhere));
  }
  // The first n clubbers that are Active, by filing name.
  std::vector<int32_t> ActiveClubbers(int n) {
    std::vector<int32_t> out;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Person_ID, Filing_Name from Person where Member_Type = 'Clubber' and Status = 'Active' order by Filing_Name");
    q.Open();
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
  ASSERT_GT(active, 10);
  EXPECT_EQ(l->View()->RowCount(), active);
  ASSERT_TRUE(ui().Check(l->cbStatus, {}));
  EXPECT_TRUE(l->cbStatus->CheckedItems().empty());
  EXPECT_EQ(std::string(l->cbStatus->EmptyText), "(All Statuses)");
  EXPECT_EQ(l->View()->RowCount(), Clubbers(""));
  Exec("update Person set Status = 'Visitor' where Person_ID = " + std::to_string(ActiveClubbers(1)[0]));
  ASSERT_TRUE(ui().Check(l->cbStatus, {"Active", "Visitor"}));
  EXPECT_EQ(l->View()->RowCount(), Clubbers("Status in ('Active', 'Visitor')"));
  EXPECT_GT(Clubbers("Status in ('Active', 'Visitor')"), active);
  ASSERT_TRUE(ui().Check(l->cbStatus, {"Active"}));
  EXPECT_EQ(l->View()->RowCount(), active - 1);
}

TEST_F(ClubberListTest, AnEmptyFirstFillExplainsTheNewYearOnce) {
  Exec("update Person set Status = 'Inactive' where Member_Type = 'Clubber'");
  ui().Expect(Box::Information(ks::NoClubbersAfterNewYearHint));
  ks::TFormClubberList* l = List();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->View()->RowCount(), 0);
  EXPECT_EQ(l->View()->NoDataText, "<No data to display>");
  l->ActionRefresh->Execute();
  EXPECT_EQ(l->View()->RowCount(), 0);
}

}  // namespace
}  // namespace kstest::members
