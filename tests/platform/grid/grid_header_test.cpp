// Header gestures through the driver (resize, move, band move, group-by box)
// and the view's hit test that the Qt peer places them with.
#include <gtest/gtest.h>

#include <functional>

#include "platform/grid/griddriver.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;

// Adds nothing to TGridTest; it only gives these tests a suite name.
class GridHeader : public TGridTest {};

TEST_F(GridHeader, DriverGesturesChangeTheModel) {
  // A case pairs a gesture, which reports whether the driver could make it, with a check of the
  // view afterwards.
  struct Case {
    const char* name;
    std::function<bool(TGridDriver&, TGridBandedTableView*)> act;
    std::function<void(TGridBandedTableView*)> check;
  } cases[] = {
      {"border dragged wider", [](TGridDriver& d, TGridBandedTableView* v) { return d.ResizeColumn(v, "colNote", 150); },
       [](TGridBandedTableView* v) { EXPECT_EQ(Col(v, "colNote")->Width(), 150); }},
      {"border dragged past the left edge",
       [](TGridDriver& d, TGridBandedTableView* v) { return d.ResizeColumn(v, "colNote", -30); },
       [](TGridBandedTableView* v) { EXPECT_EQ(Col(v, "colNote")->Width(), Col(v, "colNote")->MinWidth); }},
      {"header before another", [](TGridDriver& d, TGridBandedTableView* v) { return d.MoveColumn(v, "colFirst", "colLast"); },
       [](TGridBandedTableView* v) { EXPECT_EQ(Names(v->VisibleColumns()).substr(0, 17), "colFirst colLast "); }},
      // A header dropped into another band joins it, between its columns.
      {"header into another band",
       [](TGridDriver& d, TGridBandedTableView* v) { return d.MoveColumn(v, "colNote", "colLast", true); },
       [](TGridBandedTableView* v) {
         // Band 0 is the one holding colLast, and the final true in the gesture drops the header
         // after the target instead of before it.
         EXPECT_EQ(Col(v, "colNote")->BandIndex(), 0);
         // The 33 characters take in the space after colClub, so a longer name starting the same
         // way would not match.
         EXPECT_EQ(Names(v->VisibleColumns()).substr(0, 33), "colLast colNote colFirst colClub ");
         // colNote used to follow colPoints in the last visible band; with it gone, colPoints ends
         // the list.
         EXPECT_EQ(Names(v->VisibleColumns()).substr(Names(v->VisibleColumns()).size() - 9), "colPoints");
       }},
      // The band's columns follow it; the others keep theirs by band.
      {"band before the first", [](TGridDriver& d, TGridBandedTableView* v) { return d.MoveBand(v, 5, 0); },
       [](TGridBandedTableView* v) {
         EXPECT_EQ(v->Bands(0)->Caption, "Total");
         EXPECT_EQ(v->Bands(1)->Caption, "Name");
         EXPECT_EQ(Col(v, "colPoints")->BandIndex(), 0);
         EXPECT_EQ(Col(v, "colLast")->BandIndex(), 1);
         // Moving band 5 to the front shifts bands 0 to 4 up by one, while band 6 lies behind the
         // gap and keeps its index.
         EXPECT_EQ(Col(v, "colModified")->BandIndex(), 6);
         EXPECT_EQ(Names(v->VisibleColumns()).substr(0, 25), "colPoints colNote colLast");
       }},
      {"header to the box after the grouped one",
       [](TGridDriver& d, TGridBandedTableView* v) { return d.GroupBy(v, "colTeamName", 1); },
       [](TGridBandedTableView* v) {
         // The window starts grouped by colClub, so slot 0 is before its button and slot 1 after
         // it.
         EXPECT_EQ(Names(v->GroupingColumns()), "colClub colTeamName");
         EXPECT_NE(v->Dump().find("group: Club Name\n"), std::string::npos) << v->Dump();
       }},
      {"header to the box before it",
       [](TGridDriver& d, TGridBandedTableView* v) { return d.GroupBy(v, "colTeamName", 0); },
       [](TGridBandedTableView* v) { EXPECT_EQ(Names(v->GroupingColumns()), "colTeamName colClub"); }},
      // Slots count the buttons shown before the drop, the dragged one too.
      {"grouped button dragged past the next",
       [](TGridDriver& d, TGridBandedTableView* v) {
         // The first drag gives Club, Team. Slot 2 then counts both buttons, colClub's own
         // included, so it means behind Team and the result is Team, Club. The second drag is not
         // tried if the first is refused.
         return d.GroupBy(v, "colTeamName", 1) && d.GroupBy(v, "colClub", 2);
       },
       [](TGridBandedTableView* v) { EXPECT_EQ(Names(v->GroupingColumns()), "colTeamName colClub"); }},
      {"button dragged out of the box", [](TGridDriver& d, TGridBandedTableView* v) { return d.GroupBy(v, "colClub", -1); },
       [](TGridBandedTableView* v) {
         EXPECT_TRUE(v->GroupingColumns().empty());
         EXPECT_EQ(v->Row(0).kind, TGridRow::Data);
         // With no grouping left there are no group rows, so the shown rows are exactly the 20
         // records.
         EXPECT_EQ(v->RowCount(), 20);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case opens its own window, so one gesture's changes do not carry over into the next.
    TFormCheckInGrid* f = OpenCheckIn(20);
    TGridDriver drv(ui());
    // A refused gesture ends the test here, since the check would only report the unchanged view.
    ASSERT_TRUE(c.act(drv, f->tv));
    c.check(f->tv);
  }
}

TEST_F(GridHeader, GesturesAUserCannotMakeAreRefused) {
  struct Case {
    const char* name;
    std::function<bool(TGridDriver&, TGridBandedTableView*)> act;
    // Part of the refusal text, enough to tell that the gesture was refused for this reason and
    // not another.
    const char* why;
  } cases[] = {
      {"hidden header moved", [](TGridDriver& d, TGridBandedTableView* v) { return d.MoveColumn(v, "colFiling", "colLast"); },
       "the column is not shown"},
      {"onto a hidden header", [](TGridDriver& d, TGridBandedTableView* v) { return d.MoveColumn(v, "colLast", "colModified"); },
       "the target column is not shown"},
      {"hidden band moved", [](TGridDriver& d, TGridBandedTableView* v) { return d.MoveBand(v, 6, 0); },
       "the band is not shown"},
      {"hidden header resized", [](TGridDriver& d, TGridBandedTableView* v) { return d.ResizeColumn(v, "colFiling", 90); },
       "the column is not shown"},
      {"ungrouped button dragged out", [](TGridDriver& d, TGridBandedTableView* v) { return d.GroupBy(v, "colLast", -1); },
       "column colLast is not grouped"},
      {"hidden header grouped", [](TGridDriver& d, TGridBandedTableView* v) { return d.GroupBy(v, "colFiling", 0); },
       "column colFiling is hidden"},
      {"no group-by box",
       [](TGridDriver& d, TGridBandedTableView* v) {
         // This case has to change the view before the gesture, which is why the dump comparison
         // below leaves it out.
         v->GroupByBox = false;
         return d.GroupBy(v, "colTeamName", 0);
       },
       "shows no group-by box"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFormCheckInGrid* f = OpenCheckIn(20);
    const std::string before = f->tv->Dump();
    TGridDriver drv(ui());
    // Set before the gesture, because a refusal is the wanted outcome here; the reason is then
    // read from LastRefusal.
    drv.ExpectRefusals = true;
    EXPECT_FALSE(c.act(drv, f->tv));
    EXPECT_NE(drv.LastRefusal().find(c.why), std::string::npos) << drv.LastRefusal();
    // Checked for all cases, including the one whose dump differs: the starting group by colClub
    // must survive.
    EXPECT_EQ(Names(f->tv->GroupingColumns()), "colClub");
    if (std::string(c.name) != "no group-by box") {
      EXPECT_EQ(f->tv->Dump(), before);
    }
  }
}

TEST_F(GridHeader, HitTestFindsBordersBandsButtonsAndCells) {
  TFormCheckInGrid* f = OpenCheckIn(20);
  TGridBandedTableView* v = f->tv;
  v->FullExpand();
  ASSERT_TRUE(TGridDriver(ui()).GroupBy(v, "colTeamName", 1));
  // Adding a second grouping column builds new groups, so they are expanded again to put data rows
  // in view.
  v->FullExpand();
  const TRect rect{0, 0, 1200, 400};
  // Heights that lead down the view: the group-by box takes HeaderHeight + 8, then comes a band
  // row of one HeaderHeight, then the headers. The band point is in the middle of its row and the
  // header point 5 pixels into its own.
  const int box = v->HeaderHeight + 8, band = box + v->HeaderHeight / 2, header = box + v->HeaderHeight + 5;
  // colLast starts at x = 0, so its width is also the first pixel of the next header.
  const int last = Col(v, "colLast")->Width();
  const std::vector<TRect> buttons = v->GroupByButtons(rect);
  // Stops the test if a button is missing, because the cases below read both rectangles.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_LT(buttons[0].Right, buttons[1].Left);
  using H = TGridView::THit;
  struct Case {
    const char* name;
    int x, y;
    H::Area area;
    const char* column;
    // Whether the point grabs a column's right edge for resizing. Two pixels inside the edge
    // counts, the edge's far side does not, and a data row has no such border.
    bool border;
    // The slot where a drop would land, or -1 outside the box. The left half of the first button
    // gives 0, and the right half of the second gives 2, as does the space past it.
    int groupPosition;
  } cases[] = {
      {"first button", buttons[0].Left + 2, 12, H::GroupByBox, "colClub", false, 0},
      {"second button's right half", buttons[1].Right - 2, 12, H::GroupByBox, "colTeamName", false, 2},
      {"box past the buttons", buttons[1].Right + 30, 12, H::GroupByBox, nullptr, false, 2},
      {"band row", 5, band, H::Band, "colLast", false, -1},
      {"inside a header", last / 2, header, H::Header, "colLast", false, -1},
      {"left of a right border", last - 2, header, H::Header, "colLast", true, -1},
      {"the next header's first pixel", last, header, H::Header, "colFirst", false, -1},
      {"a border is no border in a row", last - 1, v->RowHeight * 6, H::Row, "colLast", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const H hit = v->HitTest(rect, 0, c.x, c.y);
    EXPECT_EQ(hit.area, c.area);
    // A missing column is compared as empty text, so a null result matches a null expectation and
    // a mismatch prints names.
    EXPECT_EQ(hit.column != nullptr ? hit.column->Name() : "", c.column != nullptr ? c.column : "");
    EXPECT_EQ(hit.border, c.border);
    EXPECT_EQ(hit.groupPosition, c.groupPosition);
  }
  EXPECT_EQ(v->HitTest(rect, 0, 5, band).band, v->Bands(0));
  // A cell's rectangle hits that cell, scrolled or not; rows scrolled out
  // or under the footer have none.
  for (int first : {0, 3}) {
    // Takes the fifth row in view, so row 4 unscrolled and row 7 when row 3 is the first one
    // shown.
    const TRect cell = v->CellRect(rect, first, first + 4, Col(v, "colNote"));
    // An empty rectangle stands for a cell that is not in view, and a hit test inside it would
    // mean nothing.
    ASSERT_GT(cell.Width(), 0);
    EXPECT_EQ(cell.Width(), Col(v, "colNote")->Width());
    const H hit = v->HitTest(rect, first, cell.Left + 1, cell.Top + 1);
    // The hit reports the row's index in the whole view, not its distance from the first row
    // shown.
    EXPECT_EQ(hit.row, first + 4);
    EXPECT_EQ(hit.column, Col(v, "colNote"));
  }
  // Row 2 lies just above the first shown row 3.
  EXPECT_EQ(v->CellRect(rect, 3, 2, Col(v, "colNote")).Width(), 0);
  // Rows are counted from 0, so the number of rows in view is the index of the first row that no
  // longer fits.
  EXPECT_EQ(v->CellRect(rect, 0, v->RowsInView(rect), Col(v, "colNote")).Width(), 0);
  // colFiling is hidden, so it has no cell rectangle even in a row that is in view.
  EXPECT_EQ(v->CellRect(rect, 0, 0, Col(v, "colFiling")).Width(), 0);
}

}  // namespace
}  // namespace kstest
