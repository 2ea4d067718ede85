// Sideways scrolling of a wide grid with fixed bands, and how cells show
// their texts: alignment, ellipsis, sort arrows and printed check marks.
#include <gtest/gtest.h>

#include "platform/grid/gridprint.h"
#include "platform/ui/canvas.h"
#include "platform/ui/fontmetrics.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;
using Item = TRecordingCanvas::Item;

// Checks how a grid far wider than its window scrolls between pinned bands, and how cells, headers
// and printed check boxes are drawn. The first tests use the wide grid built in SetUp and compare
// three views of one layout: the column places, the painted items and the hit test. The later ones
// open the check-in form instead and read what was painted or printed. Expected positions are
// worked out from a view 600 pixels wide, with 180 pinned on the left and 60 on the right.
class GridScroll : public TGridTest {
 protected:
  void SetUp() override {
    TGridTest::SetUp();
    form = new TForm(Application);
    form->SetClientWidth(700);
    form->SetClientHeight(400);
    wide = MakeWideGrid(form);
    form->Show();
  }
  // The result points into the caller's vector, so that vector must outlive it. Null means the
  // column is not among the places, as when it is scrolled out.
  const TGridView::TColumnPlace* Shown(const std::vector<TGridView::TColumnPlace>& places, const std::string& name) {
    for (const auto& p : places)
      if (p.column->Name() == name) return &p;
    return nullptr;
  }
  // The left edge of a column when nothing is scrolled.
  int LogicalLeft(const std::string& name) {
    // ColumnGeometry ignores the scroll position, while ShownColumns applies it. Subtracting
    // LeftPos from this value therefore gives the place where a scrolling column should be shown.
    for (const auto& p : wide.view->ColumnGeometry(600))
      if (p.column->Name() == name) return p.left;
    return -1;
  }
  TForm* form = nullptr;
  TWideGrid wide;
};

TEST_F(GridScroll, FixedBandsStayPinnedWhileTheRestScrollsByPixels) {
  TGridBandedTableView* v = wide.view;
  EXPECT_EQ(v->VisibleColumns().size(), 93u);
  // 180 for the left band, 90 scrolling columns of 80 and 60 for the right band make 7440. The
  // furthest scroll is 7440 - 600 = 6840, and positions outside 0 to 6840 are clamped.
  const int total = 180 + 90 * 80 + 60;
  EXPECT_EQ(v->MaxLeftPos(600), total - 600);
  v->SetLeftPos(100000);
  EXPECT_EQ(v->LeftPos(), total - 600);
  v->SetLeftPos(-5);
  EXPECT_EQ(v->LeftPos(), 0);

  // Halfway is 3420, which falls inside a column on purpose. The 43rd scrolling column starts at
  // 180 + 42 * 80 - 3420 = 120 and ends at 200, so only 180 to 200 of it shows; the next one runs
  // whole from 200 to 280.
  v->SetLeftPos((total - 600) / 2);
  const int pos = v->LeftPos();
  const auto places = v->ShownColumns(600);
  ASSERT_NE(Shown(places, "colLast"), nullptr);
  EXPECT_EQ(Shown(places, "colLast")->left, 0);
  EXPECT_EQ(Shown(places, "colFirst")->left, 90);
  EXPECT_EQ(Shown(places, "colFlag")->left, 540);
  EXPECT_EQ(Shown(places, "colB1C1"), nullptr);  // scrolled out
  int scrolling = 0;
  for (const auto& p : places) {
    // Pinned columns keep their places, so the shift by pos holds only for the others.
    if (p.band == 0 || p.column->Name() == "colFlag") continue;
    ++scrolling;
    EXPECT_EQ(p.left, LogicalLeft(p.column->Name()) - pos) << p.column->Name();
    // Cut to the room between the fixed bands.
    EXPECT_GE(p.clipLeft, 180) << p.column->Name();
    EXPECT_LE(p.clipRight, 540) << p.column->Name();
    EXPECT_LT(p.clipLeft, p.clipRight);
  }
  EXPECT_GE(scrolling, 4);

  // The painted headers and the hit test agree with the places.
  TRecordingCanvas canvas;
  wide.grid->Paint(canvas);
  const int headerTop = v->HeaderHeight;  // under the band row
  // The top edge is part of the match because the same text may also be painted in a band or a
  // cell. Header text starts 2 pixels below the top of its row.
  auto headerAt = [&](const std::string& caption) {
    for (const Item& i : canvas.Items())
      if (i.kind == Item::Text && i.text == caption && i.rect.Top == headerTop + 2) return i.rect.Left;
    return -1;
  };
  EXPECT_EQ(headerAt("Last"), TGridView::kCellPadding);
  EXPECT_EQ(headerAt("Flag"), 540 + TGridView::kCellPadding);
  const TGridView::TColumnPlace& whole = places[3];  // the first scrolling column shown whole
  EXPECT_EQ(headerAt(whole.column->Caption), whole.left + TGridView::kCellPadding);
  const TRect rect{0, 0, 600, 300};
  // Skips the band row and the header row, then goes 3 pixels into the first data row.
  const int rowY = v->HeaderHeight * 2 + 3;
  EXPECT_EQ(v->HitTest(rect, 0, 5, rowY).column->Name(), "colLast");
  EXPECT_EQ(v->HitTest(rect, 0, 545, rowY).column->Name(), "colFlag");
  EXPECT_EQ(v->HitTest(rect, 0, whole.left + 1, rowY).column, whole.column);
  // Under the fixed band the scrolled column is not hit.
  EXPECT_EQ(v->HitTest(rect, 0, 179, rowY).column->Name(), "colFirst");
}

TEST_F(GridScroll, MovingTheFocusBringsTheFocusedCellIntoSight) {
  TGridBandedTableView* v = wide.view;
  ui().Focus(wide.grid);
  v->ClickCell(0, Col(v, "colLast"));
  // Seven steps from colLast pass colFirst and then colB1C1 to colB1C6. That column's logical left
  // is 180 + 5 * 80 = 580, so its right edge at 660 needs a scroll of 120 to meet 540.
  for (int i = 0; i < 7; ++i) ui().Key(wide.grid, VK_RIGHT);
  ASSERT_EQ(v->FocusedColumn()->Name(), "colB1C6");
  // Its right edge meets the fixed-right band.
  EXPECT_EQ(v->LeftPos(), LogicalLeft("colB1C6") + 80 - 540);
  for (int i = 0; i < 5; ++i) ui().Key(wide.grid, VK_LEFT);
  EXPECT_EQ(v->FocusedColumn()->Name(), "colB1C1");
  EXPECT_EQ(v->LeftPos(), 0);

  // Scrolled away, a move to another row brings the cell back.
  v->SetLeftPos(2000);
  ui().Key(wide.grid, VK_DOWN);
  EXPECT_EQ(v->FocusedRow(), 1);
  EXPECT_EQ(v->LeftPos(), 0);

  // A click on a column cut at the right edge shows it whole, and does not
  // first scroll to the column focused before.
  v->SetLeftPos(2000);
  const auto places = v->ShownColumns(600);
  // At 2000 the column with logical left 2500 is shown from 500 to 580 and cut at 540. Clicking it
  // must scroll just the 40 hidden pixels, to 2040. The test on clipRight leaves out a column cut
  // on the left side.
  const TGridView::TColumnPlace* cut = nullptr;
  for (const auto& p : places)
    if (p.band != 0 && p.column->Name() != "colFlag" && p.clipRight - p.clipLeft < p.width && p.clipRight == 540)
      cut = &p;
  ASSERT_NE(cut, nullptr);
  TGridColumn* target = cut->column;
  v->ClickCell(5, target);
  EXPECT_EQ(v->LeftPos(), LogicalLeft(target->Name()) + 80 - 540);
}

TEST_F(GridScroll, CellsAlignTheirTextsAndCutLongOnesWithAnEllipsis) {
  TFormCheckInGrid* f = OpenCheckIn(20);
  TGridView* v = f->tv;
  v->FullExpand();
  TGridColumn* note = Col(v, "colNote");
  note->SetWidth(40);
  note->OnGetDisplayText = [](TGridColumn*, int, std::string& text) { text = "Picked up early by grandmother"; };
  Col(v, "colOffering")->SetWidth(90);
  const int row = RowWhere(v, "colLast", rows[0].last);
  ASSERT_GE(row, 0);
  const int record = v->Row(row).record;
  const TRect rect{0, 0, 1200, 600};
  TRecordingCanvas canvas;
  v->Paint(canvas, rect, 0);
  // Finds the text by the cell's clip rectangle, since the text itself may be shortened or aligned
  // to either side. The pointer refers to an item held by canvas, so canvas must not be painted
  // again while it is in use.
  auto textIn = [&](const std::string& column) -> const Item* {
    const TRect cell = v->CellRect(rect, 0, row, Col(v, column));
    for (const Item& i : canvas.Items())
      if (i.kind == Item::Text && i.clip.Top == cell.Top && i.clip.Right == cell.Right) return &i;
    return nullptr;
  };
  struct Case {
    const char* column;
    TAlignment align;
  };
  const Case cases[] = {{"colOffering", TAlignment::taRightJustify},  // money (editor kind)
                        {"colPoints", TAlignment::taRightJustify},    // an integer field
                        {"colDuesAmt", TAlignment::taRightJustify},   // money again, narrower
                        {"colTeamName", TAlignment::taLeftJustify}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(v->CellAlignment(record, Col(v, c.column)), c.align);
    const Item* t = textIn(c.column);
    ASSERT_NE(t, nullptr);
    const TRect cell = v->CellRect(rect, 0, row, Col(v, c.column));
    if (c.align == TAlignment::taRightJustify) EXPECT_EQ(t->rect.Right, cell.Right - TGridView::kCellPadding);
    else EXPECT_EQ(t->rect.Left, cell.Left + TGridView::kCellPadding);
  }
  // A layout's alignment wins.
  Col(v, "colPoints")->SetAlignment(TAlignment::taLeftJustify);
  EXPECT_EQ(v->CellAlignment(record, Col(v, "colPoints")), TAlignment::taLeftJustify);

  // Too long for its cell: cut, ended with "...", inside the padding.
  const Item* cut = textIn("colNote");
  ASSERT_NE(cut, nullptr);
  ASSERT_GT(TextWidth(v->PaintFont(), v->CellText(record, note)), 40 - 2 * TGridView::kCellPadding);
  EXPECT_EQ(cut->text.substr(cut->text.size() - 3), "...");
  // rfind from position 0 is a starts-with test: what stands before the dots must be the beginning
  // of the full text.
  EXPECT_EQ(v->CellText(record, note).rfind(cut->text.substr(0, cut->text.size() - 3), 0), 0u);
  EXPECT_LE(TextWidth(v->PaintFont(), cut->text), 40 - 2 * TGridView::kCellPadding);
  const struct {
    std::string text;
    int width;
    std::string shown;
  } fits[] = {{"Bob", 200, "Bob"}, {"", 10, ""}, {"Wellington", 6, ""}};
  // Text that fits is returned unchanged, and a width of 6 leaves no room even for the dots, so
  // nothing is shown.
  for (const auto& c : fits) EXPECT_EQ(TGridView::FitCellText(v->PaintFont(), c.text, c.width), c.shown) << c.text;

  // The sort column's header shows its caption and a drawn arrow, no mark.
  const TGridView::TColumnPlace* last = nullptr;
  const auto shown = v->ShownColumns(rect.Width());
  for (const auto& p : shown)
    if (p.column->Name() == "colLast") last = &p;
  ASSERT_NE(last, nullptr);
  bool caption = false, arrow = false;
  for (const Item& i : canvas.Items()) {
    if (i.kind == Item::Text && i.text == "Last") caption = true;
    // The arrow is a triangle in the right half of the header. Y grows downwards, so a third point
    // with a smaller Y than the first is a tip at the top.
    if (i.kind == Item::Polygon && i.points.size() == 3 && i.points[2].X > last->left + last->width / 2 &&
        i.points[2].X < last->left + last->width && i.points[2].Y < i.points[0].Y)
      arrow = true;  // pointing up: ascending
  }
  EXPECT_TRUE(caption);
  EXPECT_TRUE(arrow);
}

TEST_F(GridScroll, PrintedCheckBoxesShowTicksAsTheScreenDoes) {
  TFormCheckInGrid* f = OpenCheckIn(6);
  f->tv->FullExpand();
  TGridPrintLink link(nullptr);
  link.SetView(f->tv);
  const TPageModel model = link.BuildPages(EncodeDate(2026, 12, 16));
  ASSERT_FALSE(model.Pages.empty());
  // Only the first page is counted, so all six records have to fit on it. Boxes are recognised as
  // white squares and tick strokes as black lines.
  int boxes = 0, ticks = 0;
  for (const TPageItem& i : model.Pages[0].Items) {
    EXPECT_NE(i.Kind, TPageItemKind::CheckBox);  // no crossed boxes
    if (i.Kind == TPageItemKind::Rectangle && i.Brush.Color == clWhite && i.Box.Width() == i.Box.Height()) ++boxes;
    if (i.Kind == TPageItemKind::Line && i.Pen.Color == clBlack) ++ticks;
  }
  int checked = 0;
  // Each record has three check columns, and only the value 1 counts as checked. Six records give
  // 18 boxes whatever their values, while 5 checked values would give 10 strokes.
  for (const CheckInRow& r : rows) checked += (r.attend == 1) + (r.ssAttend == 1) + (r.duesPd == 1);
  EXPECT_EQ(boxes, 3 * 6);
  EXPECT_EQ(ticks, 2 * checked);  // two strokes a tick
}

TEST_F(GridScroll, OneCallPostsTheOpenCellEditor) {
  TFormCheckInGrid* f = OpenCheckIn(6);
  TGridView* v = f->tv;
  v->FullExpand();
  ui().Focus(f->cxGrid);
  const int row = RowWhere(v, "colLast", rows[0].last);
  v->ClickCell(row, Col(v, "colNote"));
  ASSERT_EQ(v->ShowEditor(), "");
  ASSERT_TRUE(v->SetEditText("left early"));
  // The call is given the form and not the view, so it has to find the open editor by itself.
  PostEditValues(f);
  EXPECT_EQ(f->tblCheckIn->FieldByName("Note")->AsString(), "left early");
}

}  // namespace
}  // namespace kstest
