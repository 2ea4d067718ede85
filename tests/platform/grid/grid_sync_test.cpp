// Grid and dataset stay in step: focus and current record, reloads and
// single-row updates, selection order.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/grid/griddriver.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;

// Drives the dataset and the grid in turn and checks that the other side follows with no more work
// than needed. Person reads the dataset's current record and FocusedPerson the grid's focused one,
// so comparing them shows whether the two agree. Cost is measured with the controller's load
// count, the view's paint count and the dataset's log of calls. Tests clear that log or note the
// counts just before the step they measure, because opening and expanding the grid in SetUp has
// already added to them.
class GridSync : public TGridTest {
 protected:
  void SetUp() override {
    TGridTest::SetUp();
    f = OpenCheckIn(60);
    tv = f->tv;
    ds = f->tblCheckIn;
    tv->FullExpand();
  }
  int Person() { return ds->FieldByName("Person_ID")->AsInteger(); }
  int FocusedPerson() {
    return tv->DataController().Value(tv->FocusedRecord(), Col(tv, "colPersonID")).AsInteger();
  }
  bool Walked() {
    const auto& c = ds->Calls();
    return std::find(c.begin(), c.end(), "InternalFirst") != c.end();
  }
  TFormCheckInGrid* f = nullptr;
  TGridBandedTableView* tv = nullptr;
  TMemoryDataSet* ds = nullptr;
};

TEST_F(GridSync, FocusAndCurrentRecordFollowEachOther) {
  TGridDriver drv(ui());
  // The dataset moves: the focus follows.
  ASSERT_TRUE(ds->Locate("Person_ID;Session_ID", VarArrayOf({Variant(1033), Variant(77)}), {}));
  EXPECT_EQ(FocusedPerson(), 1033);
  // A row is focused: the dataset follows.
  const int row = RowWhere(tv, "colFiling", rows[12].filing);
  ASSERT_TRUE(drv.FocusRow(tv, row));
  // Person ids run from 1000 in the order of the fixture's rows, so rows[12] is person 1012.
  EXPECT_EQ(Person(), 1012);
  // Sorting again keeps the focused record.
  ASSERT_TRUE(drv.ClickHeader(tv, "colFirst"));
  EXPECT_EQ(FocusedPerson(), 1012);
  // The record keeps the focus, not the row number: the new order moves it to another row.
  EXPECT_NE(tv->FocusedRow(), row);
  EXPECT_EQ(Col(tv, "colFirst")->SortOrder(), TGridSortOrder::soDescending);  // it was ascending
  EXPECT_EQ(Col(tv, "colLast")->SortOrder(), TGridSortOrder::soNone);
}

// A reload reads every record within one read walk of the dataset.
TEST_F(GridSync, AReloadReadsTheRecordsInOneReadWalk) {
  const int loads = tv->DataController().LoadCount();
  ds->Calls().clear();
  ds->Refresh();
  EXPECT_EQ(tv->DataController().LoadCount(), loads + 1);
  const auto& c = ds->Calls();
  const auto begin = std::find(c.begin(), c.end(), "BeginReadWalk");
  const auto first = std::find(begin, c.end(), "InternalFirst");
  const auto end = std::find(first, c.end(), "EndReadWalk");
  // Each search starts where the one before ended, and a failed search hands the end on to the
  // next. This single check therefore proves that all three calls were made, and in this order.
  ASSERT_NE(end, c.end());
  EXPECT_EQ(std::count(c.begin(), c.end(), std::string("BeginReadWalk")), 1);
  // A record read after the walk has closed would mean that the load was not done within it.
  EXPECT_EQ(std::count(end, c.end(), std::string("GetRecord(next)")), 0);
}

TEST_F(GridSync, AFieldChangeUpdatesItsRowWithoutAReload) {
  ASSERT_TRUE(ds->Locate("Person_ID", Variant(1004), {}));
  const int loads = tv->DataController().LoadCount();
  ds->Calls().clear();
  const std::string before = tv->FooterText(Col(tv, "colPoints"));
  ds->Edit();
  ds->FieldByName("Points")->SetAsInteger(ds->FieldByName("Points")->AsInteger() + 100);
  // The footer already follows the edit before it is posted. The same check after Post makes sure
  // the 100 points are not added twice.
  EXPECT_EQ(tv->FooterText(Col(tv, "colPoints")), IntToStr(StrToInt(before) + 100));
  ds->Post();
  EXPECT_EQ(tv->FooterText(Col(tv, "colPoints")), IntToStr(StrToInt(before) + 100));
  EXPECT_EQ(tv->DataController().LoadCount(), loads);
  EXPECT_FALSE(Walked());
  EXPECT_EQ(FocusedPerson(), 1004);
}

TEST_F(GridSync, MovesOverTheSameRecordsOnlyMoveTheFocus) {
  auto firsts = [&] {
    const auto& c = ds->Calls();
    return std::count(c.begin(), c.end(), std::string("InternalFirst"));
  };
  TBookmark mark;
  // The moves depend on their order, as each starts where the last one stopped. Prior first stores
  // a bookmark on 1059 and steps to 1058, and GotoBookmark then returns to 1059. SetRecNo counts
  // from 1, so record 10 is person 1009.
  struct Case {
    const char* move;
    std::function<void()> run;
    int person;
    long firsts;  // the move's own InternalFirst calls: any more is a walk
  } moves[] = {
      {"Locate", [&] { ds->Locate("Person_ID;Session_ID", VarArrayOf({Variant(1033), Variant(77)}), {}); }, 1033, 0},
      {"First", [&] { ds->First(); }, 1000, 1},
      {"Next", [&] { ds->Next(); }, 1001, 0},
      {"Last", [&] { ds->Last(); }, 1059, 0},
      {"Prior", [&] { mark = ds->Bookmark(); ds->Prior(); }, 1058, 0},
      {"GotoBookmark", [&] { ds->GotoBookmark(mark); }, 1059, 0},
      {"RecNo", [&] { ds->SetRecNo(10); }, 1009, 0},
  };
  for (const Case& c : moves) {
    const int loads = tv->DataController().LoadCount();
    ds->Calls().clear();
    c.run();
    EXPECT_EQ(Person(), c.person) << c.move;
    EXPECT_EQ(FocusedPerson(), c.person) << c.move;
    EXPECT_EQ(tv->DataController().LoadCount(), loads) << c.move;
    EXPECT_EQ(firsts(), c.firsts) << c.move;
  }
  // What may change the records still reloads, once, and keeps the focus.
  struct Change {
    const char* change;
    std::function<void()> run;
    int records;
  } changes[] = {
      {"Refresh", [&] { ds->Refresh(); }, 60},
      {"Filter", [&] { ds->SetFilter("Club_Name = 'Sparks'"); ds->SetFilteredValue(true); }, 21},
      {"Filter text", [&] { ds->SetFilter("Club_Name = 'Cubbies'"); }, 21},
      {"Unfiltered", [&] { ds->SetFilteredValue(false); }, 60},
  };
  ASSERT_TRUE(ds->Locate("Person_ID", Variant(1000), {}));
  // These steps build on each other too. The filter text is set while filtering is still off, so
  // only switching it on reloads; the next step changes the text with filtering on, which reloads
  // by itself.
  for (const Change& c : changes) {
    const int loads = tv->DataController().LoadCount();
    c.run();
    EXPECT_EQ(tv->DataController().LoadCount(), loads + 1) << c.change;
    EXPECT_EQ(tv->DataController().RecordCount(), c.records) << c.change;
    // Compared with the dataset and not with a fixed id, because a filter may remove the record
    // that had the focus.
    EXPECT_EQ(FocusedPerson(), Person()) << c.change;
  }
  // Inside BeginUpdate a move is held; the focus follows at EndUpdate.
  tv->DataController().BeginUpdate();
  ds->Last();
  // The dataset already stands on its last record here, while the grid keeps the focus it had.
  EXPECT_NE(FocusedPerson(), 1059);
  tv->DataController().EndUpdate();
  EXPECT_EQ(FocusedPerson(), 1059);
}

TEST_F(GridSync, ReloadsWaitForControlsAndUpdates) {
  TDataSet& d = *ds;
  const int loads = tv->DataController().LoadCount();
  d.DisableControls();
  d.Refresh();
  d.SetFilter("Club_Name = 'Sparks'");
  d.SetFilteredValue(true);
  // Three changes are pending at this point, and EnableControls answers them with a single load.
  EXPECT_EQ(tv->DataController().LoadCount(), loads);
  d.EnableControls();
  EXPECT_EQ(tv->DataController().LoadCount(), loads + 1);
  EXPECT_EQ(tv->DataController().RecordCount(), d.RecordCount());
  // BeginUpdate gathers work into one reload and one paint.
  const int paints = tv->PaintCount();
  tv->DataController().BeginUpdate();
  d.Refresh();
  d.SetFilteredValue(false);
  tv->DataController().Refresh();
  // Still the count from before BeginUpdate: the dataset's changes and the controller's own
  // Refresh are all held back.
  EXPECT_EQ(tv->DataController().LoadCount(), loads + 1);
  EXPECT_EQ(tv->PaintCount(), paints);
  tv->DataController().EndUpdate();
  EXPECT_EQ(tv->DataController().LoadCount(), loads + 2);
  EXPECT_EQ(tv->PaintCount(), paints + 1);
  EXPECT_EQ(tv->DataController().RecordCount(), 60);
}

TEST_F(GridSync, RefreshKeepsTheFocusAndClearsTheSelection) {
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.Select(tv, {5, 2, 9}));
  const int person = FocusedPerson();
  tv->DataController().Refresh();
  EXPECT_EQ(FocusedPerson(), person);
  EXPECT_EQ(tv->SelectedRowCount(), 0);
}

TEST_F(GridSync, SelectionReportsRowsInSelectionOrder) {
  TGridDriver drv(ui());
  // Turns row numbers as displayed into record numbers, which differ because the view is sorted
  // and grouped.
  auto recs = [&](std::vector<int> rowsShown) {
    std::vector<int> out;
    for (int r : rowsShown) out.push_back(tv->Row(r).record);
    return out;
  };
  // Every case opens with a plain click, which drops the selection left by the case before. A
  // Shift range runs from the anchor towards the click, so going from 7 up to 4 reports 7, 6, 5,
  // 4.
  struct Case {
    std::vector<std::pair<int, TShiftState>> clicks;
    std::vector<int> selectedRows;
  } cases[] = {
      {{{7, 0}, {3, ssCtrl}, {5, ssCtrl}}, {7, 3, 5}},
      {{{7, 0}, {3, ssCtrl}, {7, ssCtrl}}, {3}},            // Ctrl on a selected row deselects it
      {{{4, 0}, {7, ssShift}}, {4, 5, 6, 7}},               // Shift: from the anchor
      {{{7, 0}, {4, ssShift}}, {7, 6, 5, 4}},
      {{{2, 0}, {5, ssCtrl}, {9, 0}}, {9}},                 // a plain click starts again
  };
  for (const Case& c : cases) {
    for (const auto& [row, shift] : c.clicks) ASSERT_TRUE(drv.ClickCell(tv, row, "colLast", shift));
    EXPECT_EQ(tv->SelectedRecords(), recs(c.selectedRows));
  }
}

}  // namespace
}  // namespace kstest
