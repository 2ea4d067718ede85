// Layouts bind grids over the test dataset; the check-in view's dump shows
// sorting, grouping and the summaries with their number patterns.
#include <gtest/gtest.h>

#include "platform/runtime/formatfloat.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;

class GridStructure : public TGridTest {};

TEST_F(GridStructure, CheckInViewSortsGroupsAndSums) {
  TFormCheckInGrid* f = OpenCheckIn(300);
  TGridBandedTableView* tv = f->tv;
  ASSERT_EQ(f->cxGrid->ActiveView(), tv);
  EXPECT_EQ(tv->DataController().RecordCount(), 300);
  EXPECT_EQ(tv->BandCount(), 7);
  // The fixed-right band is last and hidden: its columns are not shown.
  EXPECT_EQ(tv->Bands(6)->FixedKind, TGridBand::fkRight);
  for (TGridColumn* c : tv->VisibleColumns()) EXPECT_NE(c->BandIndex(), 6) << c->Name();
  tv->FullExpand();
  const std::string dump = tv->Dump();
  // Grouped by club (groups sorted by value), then last, first, filing name.
  EXPECT_NE(dump.find("sort: Last asc First asc Filing Name asc"), std::string::npos);
  EXPECT_NE(dump.find("group: Club"), std::string::npos);
  int sparksPresent = 0, sparksPoints = 0, sparksCount = 0, attend = 0, paid = 0, points = 0;
  double dues = 0, offering = 0;
  for (const CheckInRow& r : rows) {
    attend += r.attend;
    paid += r.duesPd;
    points += r.points;
    dues += r.duesAmt;
    offering += r.offering;
    if (r.club == "Sparks") {
      sparksPresent += r.attend;
      sparksPoints += r.points;
      ++sparksCount;
    }
  }
  const std::string sparks = "[-] Club : Sparks  [Last: Total Points: " + IntToStr(sparksPoints) + "  Avg: " +
                             FormatFloat("0.0", double(sparksPoints) / sparksCount) + " ]  [Club: " +
                             IntToStr(sparksPresent) + " present]";
  EXPECT_NE(dump.find(sparks), std::string::npos) << sparks;
  EXPECT_EQ(tv->FooterText(Col(tv, "colLast")), "300 mbrs");
  EXPECT_EQ(tv->FooterText(Col(tv, "colAttend")), IntToStr(attend));
  EXPECT_EQ(tv->FooterText(Col(tv, "colDuesPd")), IntToStr(paid));
  EXPECT_EQ(tv->FooterText(Col(tv, "colPoints")), IntToStr(points));
  EXPECT_EQ(tv->FooterText(Col(tv, "colDuesAmt")), FormatFloat("$,0.00", dues));
  EXPECT_EQ(tv->FooterText(Col(tv, "colOffering")), FormatFloat("$,0.00", offering));
  // Within the first group: "smith" beside "Smith", the accented name by its letter.
  std::vector<std::string> lasts;
  for (int i = 0; i < tv->RowCount(); ++i) {
    if (tv->Row(i).kind == TGridRow::Group) {
      if (!lasts.empty()) break;  // the first group only
      continue;
    }
    lasts.push_back(tv->CellText(tv->Row(i).record, Col(tv, "colLast")));
  }
  auto pos = [&](const std::string& name) {
    return std::find(lasts.begin(), lasts.end(), name) - lasts.begin();
  };
  EXPECT_LT(pos("\xC1vila"), pos("Baker"));
  EXPECT_LT(pos("Avery"), pos("\xC1vila"));
  EXPECT_LT(pos("Reyes"), pos("Smith"));
  EXPECT_LT(pos("Smith"), pos("Stone"));
  EXPECT_LT(pos("smith"), pos("Stone"));
  EXPECT_TRUE(std::is_sorted(lasts.begin(), lasts.end(), [](const std::string& a, const std::string& b) {
    return CompareText(a == "\xC1vila" ? "Avila" : a, b == "\xC1vila" ? "Avila" : b) < 0;
  }));
}

TEST_F(GridStructure, SummaryTextEventAddsTheSelectedCount) {
  TFormCheckInGrid* f = OpenCheckIn(300);
  TGridBandedTableView* tv = f->tv;
  tv->OnSummaryText = [](TGridView* v, TGridSummaryItem* item, const Variant&, std::string& text) {
    if (item->Column()->Name() == "colLast" && !item->Group && v->SelectedRowCount() > 1)
      text += "  [" + IntToStr(v->SelectedRowCount()) + "]";
  };
  tv->FullExpand();
  EXPECT_EQ(tv->ClickCell(1, Col(tv, "colLast")), "");
  EXPECT_EQ(tv->FooterText(Col(tv, "colLast")), "300 mbrs");
  EXPECT_EQ(tv->ClickCell(3, Col(tv, "colLast"), ssCtrl), "");
  EXPECT_EQ(tv->ClickCell(5, Col(tv, "colLast"), ssCtrl), "");
  EXPECT_EQ(tv->FooterText(Col(tv, "colLast")), "300 mbrs  [3]");
}

// A view freed with its data still linked lets go of it without telling its
// window: the window's handlers may be gone already (the window frees its
// components after its own members).
TEST_F(GridStructure, AViewBeingFreedCallsNoHandler) {
  TFormCheckInGrid* f = OpenCheckIn(20);
  int calls = 0;
  f->tv->OnSelectionChanged = [&](TGridView*) { ++calls; };
  f->tv->OnFocusedRecordChanged = [&](TGridView*, int, int) { ++calls; };
  delete f->tv;
  EXPECT_EQ(calls, 0);
  f->tv = nullptr;
}

}  // namespace
}  // namespace kstest
