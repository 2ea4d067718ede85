// The report list's cards and the payments grid's applied-fees details.
#include <gtest/gtest.h>

#include <functional>

#include "platform/data/dataset.h"
#include "platform/grid/griddriver.h"
#include "platform/ui/canvas.h"
#include "platform/ui/fontmetrics.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;

class GridCards : public TGridTest {};

TEST_F(GridCards, OneCardPerRowWithBoldTitleAndMemoRows) {
  TFormReportCards* f = OpenReports();
  TGridCardView* cv = f->cards;
  const std::string dump = cv->Dump();
  EXPECT_EQ(dump,
            "TGridCardView cxGridCardView: 3 cards, width 260\n"
            "   card 0\n"
            "    **Attendance Summary**\n"
            "    Category: Attendance\n"
            "    (memo, 4 lines)\n"
            "      | Weekly counts\n"
            "      | \n"
            "      | \n"
            "      | \n"
            "   card 1\n"
            "    **Dues Owed**\n"
            "    Category: Ledger\n"
            "    (memo, 4 lines)\n"
            "      | \n"
            "      | \n"
            "      | \n"
            "      | \n"
            ">  card 2\n"
            "    **Member Roster**\n"
            "    Category: Members\n"
            "    (memo, 4 lines, scroll bar)\n"
            "      | All members\n"
            "      | by club\n"
            "      | with phones\n"
            "      | and e-mail\n")
      << dump;
  // The focus starts on the dataset's record; typing a title's first letters
  // focuses its card; the memo is read-only.
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.Type(cv, "du"));
  EXPECT_EQ(cv->FocusedRow(), 1);
  EXPECT_EQ(cv->IncSearchText(), "du");
  EXPECT_EQ(f->qryReports->FieldByName("Report_ID")->AsInteger(), 3);
  EXPECT_EQ(cv->EditRefusal(2, Col(cv, "rowDescription")), "view cxGridCardView is not editable");
  // A hidden row is not shown.
  Col(cv, "rowCategory")->SetVisible(false);
  EXPECT_EQ(cv->Dump().find("Category:"), std::string::npos);
}

TEST_F(GridCards, AMemoRowWrapsItsWordsToTheCardAndScrollsWithTheWheel) {
  TFormReportCards* f = OpenReports();
  TGridCardView* cv = f->cards;
  TGridColumn* memo = Col(cv, "rowDescription");
  const std::string text =
      "A report that includes some member details and contact information followed by a list of all assigned "
      "books and awards earned.  Supercalifragilisticexpialidociousandthensomemoreletters end.";
  ASSERT_TRUE(f->qryReports->Locate("Report_ID", Variant(3), {}));
  f->qryReports->Edit();
  f->qryReports->FieldByName("Description")->SetAsString(text);
  f->qryReports->Post();
  const int row = 1;  // "Dues Owed", second by title
  const int record = cv->Row(row).record;
  const std::vector<std::string> lines = cv->MemoTextLines(record, memo);
  ASSERT_GT(lines.size(), 4u);
  // Every line fits the card's text width; the words run on in order, the
  // over-wide word cut in pieces.
  std::string joined;
  for (const std::string& l : lines) {
    EXPECT_LE(TextWidth(cv->PaintFont(), l), cv->CardWidth - 8) << l;
    EXPECT_FALSE(l.empty());
    joined += l;
  }
  std::string squeezed;
  for (char c : text)
    if (c != ' ') squeezed += c;
  std::string joinedSqueezed;
  for (char c : joined)
    if (c != ' ') joinedSqueezed += c;
  EXPECT_EQ(joinedSqueezed, squeezed);
  const std::string dump = cv->Dump();
  EXPECT_NE(dump.find("(memo, 4 lines, scroll bar)\n      | " + lines[0] + "\n      | " + lines[1] + "\n      | " +
                      lines[2] + "\n      | " + lines[3] + "\n"),
            std::string::npos)
      << dump;
  // The wheel moves the text a line a notch, within its ends.
  EXPECT_TRUE(cv->MemoWheel(row, memo, 1));
  EXPECT_NE(cv->Dump().find("(memo, 4 lines, scroll bar, from line 2)\n      | " + lines[1] + "\n"), std::string::npos);
  EXPECT_TRUE(cv->MemoWheel(row, memo, 100));
  EXPECT_EQ(cv->MemoTopLine(record, memo), static_cast<int>(lines.size()) - 4);
  EXPECT_TRUE(cv->MemoWheel(row, memo, -100));
  EXPECT_EQ(cv->MemoTopLine(record, memo), 0);
  // A memo that fits has nothing to scroll.
  EXPECT_FALSE(cv->MemoWheel(0, memo, 1));
  // Painted as shown: the lines from the scroll position, each on its own line.
  cv->MemoWheel(row, memo, 1);
  const size_t top = static_cast<size_t>(cv->MemoTopLine(record, memo));
  ASSERT_EQ(top, 1u);
  TRecordingCanvas canvas;
  const TRect rect{0, 0, 900, 600};
  cv->Paint(canvas, rect, 0);
  const TRect cell = cv->CellRect(rect, 0, row, memo);
  int painted = 0;
  for (const auto& item : canvas.Items()) {
    if (item.kind != TRecordingCanvas::Item::Text) continue;
    for (int l = 0; l < 4; ++l)
      if (item.text == lines[top + static_cast<size_t>(l)] && item.rect.Top == cell.Top + l * cv->RowHeight) ++painted;
    EXPECT_NE(item.text, lines[0]);
  }
  EXPECT_EQ(painted, 4);
}

TEST_F(GridCards, AViewWithoutHeaderOrLinesStartsItsRowsAtTheTop) {
  TFormPayments* f = OpenPayments(false);
  TGridTableView* v = dynamic_cast<TGridTableView*>(f->FindComponent("tvPayments"));
  ASSERT_NE(v, nullptr);
  ASSERT_GT(v->RowCount(), 1);
  const TRect rect{0, 0, 600, 400};
  const auto paint = [&] {
    TRecordingCanvas canvas;
    v->Paint(canvas, rect, 0);
    return canvas.Dump();
  };
  const std::string shown = paint();
  EXPECT_NE(shown.find("\"Pymt ID\""), std::string::npos);
  TGridColumn* id = Col(v, "colPaymentID");
  const int headed = v->CellRect(rect, 0, 0, id).Top;
  v->ShowHeader = false;
  v->GridLines = false;
  const int top = v->CellRect(rect, 0, 0, id).Top;
  EXPECT_EQ(top, headed - v->HeaderHeight);
  const std::string bare = paint();
  EXPECT_EQ(bare.find("\"Pymt ID\""), std::string::npos);
  // The silver line under each row (expand buttons draw black ones).
  EXPECT_NE(shown.find("pen #C0C0C0"), std::string::npos);
  EXPECT_EQ(bare.find("pen #C0C0C0"), std::string::npos) << bare;
  // The top line of the view is the first row, not a header.
  const TGridView::THit hit = v->HitTest(rect, 0, 20, top + 2);
  EXPECT_EQ(hit.area, TGridView::THit::Row);
  EXPECT_EQ(hit.row, 0);
}

// Where a text was painted (its first pixel; the n-th time it was painted),
// failing the test when it was not.
TPoint PaintedAt(const TRecordingCanvas& canvas, const std::string& text, int n = 0) {
  for (const auto& item : canvas.Items())
    if (item.kind == TRecordingCanvas::Item::Text && item.text == text && n-- == 0)
      return TPoint{item.rect.Left, item.rect.Top};
  ADD_FAILURE() << "not painted: " << text;
  return TPoint{-100, -100};
}

// The colours a text was painted in: its own and the fill under it.
struct Colours {
  TColor text = clNone, fill = clNone;
};
Colours PaintedIn(const TRecordingCanvas& canvas, const std::string& text) {
  Colours out;
  for (const auto& item : canvas.Items()) {
    if (item.kind == TRecordingCanvas::Item::Text && item.text == text) {
      out.text = item.font.Color;
      return out;
    }
    if (item.kind == TRecordingCanvas::Item::FillRect) out.fill = item.brush.Color;
  }
  ADD_FAILURE() << "not painted: " << text;
  return out;
}

TEST_F(GridCards, HitTestFindsTheCardAndCardRowPaintedThere) {
  TGridCardView* cv = OpenReports()->cards;
  const TRect rect{0, 0, 600, 200};  // one card high: cards side by side
  using H = TGridView::THit;
  struct Case {
    int firstRow;
    const char* text;
    int row;
    const char* column;
  } cases[] = {
      {0, "Attendance Summary", 0, "rowTitle"},
      {0, "Category: Ledger", 1, "rowCategory"},
      {0, "Weekly counts", 0, "rowDescription"},
      {0, "Member Roster", 2, "rowTitle"},
      {1, "Dues Owed", 1, "rowTitle"},  // scrolled: the first card shown
      {1, "Category: Members", 2, "rowCategory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TRecordingCanvas canvas;
    cv->Paint(canvas, rect, c.firstRow);
    const TPoint at = PaintedAt(canvas, c.text);
    const H hit = cv->HitTest(rect, c.firstRow, at.X + 1, at.Y + 1);
    EXPECT_EQ(hit.area, H::Row);
    EXPECT_EQ(hit.row, c.row);
    EXPECT_EQ(hit.column != nullptr ? hit.column->Name() : "", c.column);
    // The cell's rectangle (an editor's place) is where it was hit.
    const TRect cell = cv->CellRect(rect, c.firstRow, c.row, hit.column);
    EXPECT_TRUE(at.X > cell.Left && at.X < cell.Right && at.Y >= cell.Top && at.Y < cell.Bottom);
  }
  // Between cards, and past the last one, nothing is hit; a card cut off at
  // the right edge does not count as shown.
  const TRect first = cv->CellRect(rect, 0, 0, Col(cv, "rowTitle"));
  EXPECT_EQ(cv->HitTest(rect, 0, first.Right + 5, first.Top + 1).area, H::None);
  EXPECT_EQ(cv->HitTest(rect, 1, 560, first.Top + 1).area, H::None);
  EXPECT_EQ(cv->RowsInView(rect), 2);
  EXPECT_EQ(cv->CellRect(rect, 1, 0, Col(cv, "rowTitle")).Width(), 0);
}

TEST_F(GridCards, ExpandButtonsAndDetailLinesInTheHitTest) {
  TFormPayments* f = OpenPayments();
  TGridView* pv = f->tvPayments;
  const TRect rect{0, 0, 800, 400};
  using H = TGridView::THit;
  const TRect button = pv->ExpandButtonRect(rect, 0, 0);
  ASSERT_GT(button.Width(), 0);
  const TRect row0 = pv->CellRect(rect, 0, 0, Col(pv, "colPaymentID"));
  EXPECT_TRUE(button.Left >= row0.Left && button.Right <= row0.Left + TGridView::kGroupIndent);
  EXPECT_EQ(f->tvApplied->ExpandButtonRect(rect, 0, 0).Width(), 0);  // not the active view: no master rows
  H hit = pv->HitTest(rect, 0, (button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
  EXPECT_EQ(hit.area, H::Row);
  EXPECT_EQ(hit.row, 0);
  EXPECT_TRUE(hit.expandButton);
  EXPECT_FALSE(pv->HitTest(rect, 0, row0.Left + TGridView::kGroupIndent + 1, row0.Top + 1).expandButton);
  // The first cell's text moves past the button.
  TRecordingCanvas canvas;
  pv->Paint(canvas, rect, 0);
  EXPECT_EQ(PaintedAt(canvas, "11").X, row0.Left + TGridView::kGroupIndent + TGridView::kCellPadding);

  // Expanded: the detail headers and the two fees are lines under row 0,
  // painted where the hit test finds them; row 1 moves down past them.
  ASSERT_TRUE(TGridDriver(ui()).Expand(pv, 0));
  canvas.Clear();
  pv->Paint(canvas, rect, 0);
  struct Case {
    const char* text;
    int row;
    H::Area area;
    int detailIndex;
    const char* column;
  } cases[] = {
      {"Fee", 0, H::Detail, -1, "colFee"},
      {"Registration", 0, H::Detail, 0, "colFee"},
      {"$10.00", 0, H::Detail, 1, "colApplied"},
      {"12", 1, H::Row, -1, "colPaymentID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TPoint at = PaintedAt(canvas, c.text);
    hit = pv->HitTest(rect, 0, at.X + 1, at.Y + 1);
    EXPECT_EQ(hit.area, c.area);
    EXPECT_EQ(hit.row, c.row);
    EXPECT_EQ(hit.detailIndex, c.detailIndex);
    EXPECT_EQ(hit.detail, c.area == H::Detail ? f->lvlApplied : nullptr);
    EXPECT_EQ(hit.column != nullptr ? hit.column->Name() : "", c.column);
  }
  EXPECT_EQ(pv->CellRect(rect, 0, 1, Col(pv, "colPaymentID")).Top, row0.Top + 5 * pv->RowHeight);
  // Four lines high, the rows below an expanded row are shown only scrolled.
  const TRect fourLines{rect.Left, rect.Top, rect.Right, row0.Top + 4 * pv->RowHeight + pv->RowHeight + 2};
  // Row 1 is line 5 (after row 0, the headers, two fees and the footer).
  EXPECT_TRUE(pv->RowShown(fourLines, 0, 0));
  EXPECT_FALSE(pv->RowShown(fourLines, 0, 1));
  EXPECT_EQ(pv->LineOfRow(1), 5);
  EXPECT_FALSE(pv->RowShown(fourLines, 1, 1));
  EXPECT_TRUE(pv->RowShown(fourLines, 2, 1));
  EXPECT_EQ(pv->RowsInView(fourLines), 4);
  // A click on a detail line focuses the detail view on its record.
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.DetailClick(pv, 0, f->lvlApplied, 1, "colApplied"));
  EXPECT_EQ(f->qryApplied->FieldByName("Fee_Name")->AsString(), "Book");
  EXPECT_EQ(f->tvApplied->FocusedColumn(), Col(f->tvApplied, "colApplied"));
  drv.ExpectRefusals = true;
  struct Refusal {
    int row;
    TGridLevel* detail;
    int detailIndex;
    const char* column;
    const char* why;
  } refusals[] = {
      {0, f->lvlApplied, 2, "", "no such detail row"},
      {1, f->lvlApplied, 0, "", "the master row is not expanded"},
      {5, f->lvlApplied, 0, "", "there is no master row 5"},
      {0, nullptr, 0, "", "there is no such detail level"},
      {0, f->lvlApplied, 0, "colAmount", "the view has no such column"},  // a master column
  };
  for (const Refusal& r : refusals) {
    EXPECT_FALSE(drv.DetailClick(pv, r.row, r.detail, r.detailIndex, r.column)) << r.why;
    EXPECT_EQ(drv.LastRefusal(), r.why);
  }
  EXPECT_EQ(f->qryApplied->FieldByName("Fee_Name")->AsString(), "Book");
}

TEST_F(GridCards, DetailLinesShowTheDetailFocusSelectionAndFooter) {
  TFormPayments* f = OpenPayments();
  TGridView* pv = f->tvPayments;
  TGridView* av = f->tvApplied;
  av->MultiSelect = true;
  f->cxGrid->ExpandAllDetails(true);
  const TRect rect{0, 0, 800, 400};
  TGridDriver drv(ui());
  // Each step, then which fees are painted in the selection colour.
  struct Step {
    const char* name;
    std::function<bool()> act;
    bool registration, book, uniform;
  } steps[] = {
      {"expanded: the detail dataset's record", [] { return true; }, true, false, false},
      {"a click on Book", [&] { return drv.DetailClick(pv, 0, f->lvlApplied, 1); }, false, true, false},
      {"a ctrl-click on Uniform under the next payment",
       [&] { return drv.DetailClick(pv, 1, f->lvlApplied, 0, "colFee", ssCtrl); }, false, true, true},
      {"Uniform ctrl-clicked again: focused, no longer selected; Book still selected",
       [&] { return drv.DetailClick(pv, 1, f->lvlApplied, 0, "colFee", ssCtrl); }, false, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(s.act());
    TRecordingCanvas canvas;
    pv->Paint(canvas, rect, 0);
    for (auto [text, shown] : {std::pair{"Registration", s.registration}, {"Book", s.book}, {"Uniform", s.uniform}}) {
      const Colours c = PaintedIn(canvas, text);
      EXPECT_EQ(c.fill, shown ? clNavy : clWindow) << text;
      EXPECT_EQ(c.text, shown ? clWhite : clWindowText) << text;
    }
  }
  const std::vector<int> selected = {av->Row(RowWhere(av, "colFee", "Book")).record};
  EXPECT_EQ(av->SelectedRecords(), selected);
  // The text picture marks them as the master rows are marked.
  EXPECT_EQ(pv->Dump(),
            "TGridTableView tvPayments: 3 rows\n"
            "header: Pymt ID | Date | Amount\n"
            ">  11 | 9/1/2026 | $30.00\n"
            "    Applied Fees: Fee | Applied\n"
            "      Registration | $20.00\n"
            "     *Book | $10.00\n"
            "      footer: Applied: $30.00\n"
            "   12 | 9/8/2026 | $12.50\n"
            "    Applied Fees: Fee | Applied\n"
            "    > Uniform | $12.50\n"
            "      footer: Applied: $12.50\n"
            "   13 | 9/15/2026 | $5.00\n"
            "    Applied Fees: Fee | Applied\n"
            "      footer: Applied: $0.00\n"
            "footer: Amount: $47.50\n");

  // Each payment's fees are summed on a footer line under them, in the
  // detail's column, painted as the master's footer is; the master's footer
  // sums the payments.
  TRecordingCanvas canvas;
  pv->Paint(canvas, rect, 0);
  using H = TGridView::THit;
  struct Case {
    const char* text;
    int n;  // the n-th time it is painted
    H::Area area;
    int row;
    bool detailFooter;
    const char* column;
  } cases[] = {
      {"$30.00", 0, H::Row, 0, false, "colAmount"},
      {"$30.00", 1, H::Detail, 0, true, "colApplied"},
      {"$12.50", 0, H::Row, 1, false, "colAmount"},
      {"$12.50", 1, H::Detail, 1, false, "colApplied"},  // Uniform
      {"$12.50", 2, H::Detail, 1, true, "colApplied"},
      {"$0.00", 0, H::Detail, 2, true, "colApplied"},
      {"$47.50", 0, H::Footer, -1, false, "colAmount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.n));
    const TPoint at = PaintedAt(canvas, c.text, c.n);
    const H hit = pv->HitTest(rect, 0, at.X + 1, at.Y + 1);
    EXPECT_EQ(hit.area, c.area);
    EXPECT_EQ(hit.row, c.row);
    EXPECT_EQ(hit.detailFooter, c.detailFooter);
    EXPECT_EQ(hit.column != nullptr ? hit.column->Name() : "", c.column);
  }
  EXPECT_EQ(PaintedIn(canvas, "$0.00").fill, clBtnFace);
  // A detail view without its footer has no footer lines.
  av->Footer = false;
  EXPECT_EQ(pv->Dump().find("footer: Applied"), std::string::npos);
  const TRect row1 = pv->CellRect(rect, 0, 1, Col(pv, "colAmount"));
  EXPECT_EQ(row1.Top, pv->CellRect(rect, 0, 0, Col(pv, "colAmount")).Top + 4 * pv->RowHeight);
}

TEST_F(GridCards, AMasterWithMoreDetailsThanFitScrollsByLinesToItsLastDetail) {
  TFormPayments* f = OpenPayments();
  AddAppliedFees(f, 12, 20);  // payment 12: Uniform and 20 more
  TGridView* pv = f->tvPayments;
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.Expand(pv, 1));
  const TRect wide{0, 0, 800, 400};
  const int top = pv->CellRect(wide, 0, 0, Col(pv, "colPaymentID")).Top;
  const int rh = pv->RowHeight;
  const TRect rect{0, 0, 800, top + 6 * rh + rh + 2};  // six lines and the footer
  // Rows 11 and 12, 12's headers, 21 fees and footer, row 13.
  ASSERT_EQ(pv->RowsInView(rect), 6);
  EXPECT_EQ(pv->LineCount(), 26);
  EXPECT_EQ(pv->LastFirstLine(rect), 20);
  EXPECT_EQ(pv->FirstLineShowing(rect, 0, 2), 20);
  EXPECT_EQ(pv->FirstLineShowing(rect, 20, 0), 0);
  EXPECT_EQ(pv->FirstLineShowing(rect, 3, 1), 1);
  using H = TGridView::THit;
  struct Case {
    int firstLine;
    const char* text;
    int line;  // lines below the first
    H::Area area;
    int row, detailIndex;
  } cases[] = {
      {2, "Fee", 0, H::Detail, 1, -1},
      {3, "Uniform", 0, H::Detail, 1, 0},
      {3, "Extra 5", 5, H::Detail, 1, 5},
      {20, "Extra 17", 0, H::Detail, 1, 17},
      {20, "Extra 20", 3, H::Detail, 1, 20},
      {20, "$32.50", 4, H::Detail, 1, -1},
      {20, "13", 5, H::Row, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from line " + std::to_string(c.firstLine));
    TRecordingCanvas canvas;
    pv->Paint(canvas, rect, c.firstLine);
    const TPoint at = PaintedAt(canvas, c.text);
    EXPECT_EQ((at.Y - top) / rh, c.line);
    const H hit = pv->HitTest(rect, c.firstLine, at.X + 1, at.Y + 1);
    EXPECT_EQ(hit.area, c.area);
    EXPECT_EQ(hit.row, c.row);
    EXPECT_EQ(hit.detailIndex, c.detailIndex);
  }
  EXPECT_TRUE(pv->RowShown(rect, 20, 2));
  EXPECT_FALSE(pv->RowShown(rect, 20, 1));  // scrolled past its master row
  EXPECT_EQ(pv->CellRect(rect, 20, 2, Col(pv, "colAmount")).Top, top + 5 * rh);
  // The last fee, clicked where it is painted, is the one focused.
  TRecordingCanvas canvas;
  pv->Paint(canvas, rect, 20);
  const TPoint at = PaintedAt(canvas, "Extra 20");
  const H hit = pv->HitTest(rect, 20, at.X + 1, at.Y + 1);
  ASSERT_TRUE(drv.DetailClick(pv, hit.row, hit.detail, hit.detailIndex));
  EXPECT_EQ(f->qryApplied->FieldByName("Fee_Name")->AsString(), "Extra 20");
}

TEST_F(GridCards, PaymentsShowTheirAppliedFeesWhenExpanded) {
  TFormPayments* f = OpenPayments();
  TGrid* grid = f->cxGrid;
  TGridView* pv = f->tvPayments;
  ASSERT_EQ(grid->ActiveView(), pv);
  ASSERT_EQ(f->lvlApplied->ParentLevel(), pv->Level());
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.Expand(pv, 0));
  EXPECT_EQ(pv->Dump(),
            "TGridTableView tvPayments: 3 rows\n"
            "header: Pymt ID | Date | Amount\n"
            ">  11 | 9/1/2026 | $30.00\n"
            "    Applied Fees: Fee | Applied\n"
            "    > Registration | $20.00\n"
            "      Book | $10.00\n"
            "      footer: Applied: $30.00\n"
            "   12 | 9/8/2026 | $12.50\n"
            "   13 | 9/15/2026 | $5.00\n"
            "footer: Amount: $47.50\n");
  grid->ExpandAllDetails(true);
  EXPECT_TRUE(grid->DetailExpanded(1));
  EXPECT_TRUE(grid->DetailExpanded(2));
  EXPECT_EQ(grid->DetailRecords(f->lvlApplied, 2).size(), 0u);
  grid->ExpandAllDetails(false);
  EXPECT_FALSE(grid->DetailExpanded(0));
  // A double-click on a detail row reaches its handler with that row's values.
  std::string seen;
  f->tvApplied->OnDblClick = [&](TPersistent*) {
    seen = f->qryApplied->FieldByName("Fee_Name")->AsString() + " " + f->qryApplied->FieldByName("Payment_ID")->AsString();
  };
  grid->SetDetailExpanded(0, true);
  EXPECT_TRUE(drv.DetailDoubleClick(pv, 0, f->lvlApplied, 1));
  EXPECT_EQ(seen, "Book 11");
  drv.ExpectRefusals = true;
  EXPECT_FALSE(drv.DetailDoubleClick(pv, 1, f->lvlApplied, 0));
  EXPECT_EQ(drv.LastRefusal(), "the master row is not expanded");
}

TEST_F(GridCards, TheExpandingEventOpensTheDetailDatasetOnce) {
  TFormPayments* f = OpenPayments(false);
  int calls = 0;
  f->cxGrid->OnDetailExpanding = [&](TGrid*, int, bool& allow) {
    ++calls;
    if (!f->qryApplied->Active()) f->qryApplied->Open();
    allow = true;
  };
  f->cxGrid->SetDetailExpanded(1, true);
  EXPECT_EQ(f->cxGrid->DetailRecords(f->lvlApplied, 1).size(), 1u);
  f->cxGrid->SetDetailExpanded(1, false);
  f->cxGrid->SetDetailExpanded(1, true);
  f->cxGrid->SetDetailExpanded(0, true);
  EXPECT_EQ(calls, 2);  // once per master row, before its first expansion
  EXPECT_EQ(f->cxGrid->DetailRecords(f->lvlApplied, 0).size(), 2u);
}

}  // namespace
}  // namespace kstest

namespace kstest {
namespace {

using namespace ks;

class GridFocusedView : public TGridTest {};

TEST_F(GridFocusedView, ADetailClickFocusesTheDetailViewForKeysUntilAMasterClick) {
  TFormPayments* f = OpenPayments();
  TGrid* grid = f->cxGrid;
  TGridView* pv = f->tvPayments;
  int changes = 0;
  grid->OnFocusedViewChanged = [&changes](TPersistent*) { ++changes; };
  EXPECT_EQ(grid->FocusedView(), pv);
  const int master = pv->Row(0).record;
  grid->SetDetailExpanded(master, true);
  ASSERT_EQ(grid->DetailClick(f->lvlApplied, master, 0), "");
  EXPECT_EQ(grid->FocusedView(), f->tvApplied);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(f->qryApplied->FieldByName("Fee_Name")->AsString(), "Registration");
  // Arrow keys move within the detail view; the master stays.
  const int masterFocus = pv->FocusedRow();
  TKey down = VK_DOWN;
  grid->KeyDown(down, 0);
  EXPECT_EQ(f->qryApplied->FieldByName("Fee_Name")->AsString(), "Book");
  EXPECT_EQ(pv->FocusedRow(), masterFocus);
  // A click on a master row gives the focus back.
  ASSERT_EQ(pv->ClickCell(1, nullptr), "");
  EXPECT_EQ(grid->FocusedView(), pv);
  EXPECT_EQ(changes, 2);
  down = VK_DOWN;
  grid->KeyDown(down, 0);
  EXPECT_EQ(pv->FocusedRow(), 2);
}

}  // namespace
}  // namespace kstest
