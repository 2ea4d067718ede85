// Column widths: the geometry paint and hit testing share, auto width and
// best fit.
#include <gtest/gtest.h>

#include "platform/grid/gridcustomize.h"
#include "platform/grid/griddriver.h"
#include "platform/grid/gridlayout.h"
#include "platform/ui/canvas.h"
#include "platform/ui/fontmetrics.h"
#include "tests/platform/grid/grid_fixture.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

class GridColumns : public TGridTest {
 protected:
  void SetUp() override {
    TGridTest::SetUp();
    f = OpenCheckIn(40);
    tv = f->tv;
    tv->FullExpand();
  }
  std::vector<std::string> Shown(TGridView* v) {
    std::vector<std::string> out;
    for (TGridColumn* c : v->VisibleColumns()) out.push_back(c->Caption);
    return out;
  }
  static std::vector<std::string> Items(const TStrings& items) {
    std::vector<std::string> out;
    for (int i = 0; i < items.Count(); ++i) out.push_back(items.Get(i));
    return out;
  }
  TFormCheckInGrid* f = nullptr;
  TGridBandedTableView* tv = nullptr;
};

TEST_F(GridColumns, TheCustomizationFormShowsHiddenColumnsAndBandsAgain) {
  Col(tv, "colNote")->SetVisible(false);
  ui().ExpectModal<TGridCustomizeDialog>([](TGridCustomizeDialog& d, TUiDriver& drv) {
    EXPECT_EQ(Items(d.ListColumns->Items),
              (std::vector<std::string>{"Name: Filing Name", "Name: Person ID", "Total: Note"}));
    EXPECT_EQ(Items(d.ListBands->Items), (std::vector<std::string>{"Properties"}));
    EXPECT_EQ(d.ComboPlace->Text(), "at the end of Total");
    drv.Select(d.ListColumns, "Total: Note");
    drv.Select(d.ComboPlace, "before Name: First");
    drv.Click(d.ButtonShowColumn);
    drv.Select(d.ListColumns, "Name: Filing Name");
    drv.Select(d.ComboPlace, "at the end of Team");
    drv.Click(d.ButtonShowColumn);
    drv.Select(d.ListBands, "Properties");
    drv.DblClick(d.ListBands);
    EXPECT_EQ(Items(d.ListColumns->Items), (std::vector<std::string>{"Name: Person ID"}));
    EXPECT_EQ(d.ListBands->Items.Count(), 0);
    drv.Click(d.ButtonClose);
  });
  ASSERT_TRUE(tv->ShowCustomizationForm());
  const std::vector<std::string> shown = {"Last", "Note", "First", "Club", "Color", "Name", "Filing Name",
                                          "Club", "Church", "Paid", "Amount", "Offering", "Points", "Modified",
                                          "Modified By"};
  EXPECT_EQ(Shown(tv), shown);
  EXPECT_EQ(Col(tv, "colNote")->BandIndex(), 0);
  EXPECT_NE(tv->Dump().find("bands: Name: Last Note First Club | Team: Color Name Filing Name |"), std::string::npos);
  // A saved layout keeps them where they were put (and the auto width).
  TempDir dir;
  tv->ColumnAutoWidth = true;
  SaveGridLayout(*tv, dir.path() + "/layout.ini");
  tv->ColumnAutoWidth = false;
  Col(tv, "colNote")->SetVisible(false);
  Col(tv, "colFiling")->SetBandIndex(0);
  Col(tv, "colFiling")->SetVisible(false);
  tv->Bands(6)->Visible = false;
  ASSERT_TRUE(RestoreGridLayout(*tv, dir.path() + "/layout.ini"));
  EXPECT_EQ(Shown(tv), shown);
  EXPECT_TRUE(tv->ColumnAutoWidth);
  // Closed with nothing shown: no change.
  ui().ExpectModal<TGridCustomizeDialog>([](TGridCustomizeDialog& d, TUiDriver& drv) { drv.Click(d.ButtonClose); });
  EXPECT_FALSE(tv->ShowCustomizationForm());
  EXPECT_EQ(Shown(tv), shown);
}

TEST_F(GridColumns, WithoutBandsTheFormListsColumnsOnly) {
  TFormPayments* p = OpenPayments();
  TGridTableView* v = p->tvPayments;
  Col(v, "colPaymentID")->SetVisible(false);
  ui().ExpectModal<TGridCustomizeDialog>([](TGridCustomizeDialog& d, TUiDriver& drv) {
    EXPECT_FALSE(d.ListBands->Visible());
    EXPECT_FALSE(d.ButtonShowBand->Visible());
    EXPECT_EQ(Items(d.ComboPlace->Items), (std::vector<std::string>{"before Date", "before Amount", "at the end"}));
    drv.Select(d.ListColumns, "Pymt ID");
    drv.DblClick(d.ListColumns);
    drv.Click(d.ButtonClose);
  });
  ASSERT_TRUE(v->ShowCustomizationForm());
  EXPECT_EQ(Shown(v), (std::vector<std::string>{"Date", "Amount", "Pymt ID"}));
}

TEST_F(GridColumns, AutoWidthFillsTheViewInProportion) {
  const std::vector<TGridColumn*> cols = tv->VisibleColumns();
  ASSERT_GT(cols.size(), 5u);
  int natural = 0;
  for (TGridColumn* c : cols) natural += c->Width();
  // Without auto width the columns keep their own widths, whatever the view.
  for (const auto& p : tv->ColumnGeometry(300)) EXPECT_EQ(p.width, p.column->Width()) << p.column->Name();
  tv->ColumnAutoWidth = true;
  for (int viewWidth : {natural / 2, natural - 7, natural, natural + 13, natural * 3}) {
    const auto places = tv->ColumnGeometry(viewWidth);
    ASSERT_EQ(places.size(), cols.size());
    int x = 0;
    for (const auto& p : places) {
      EXPECT_EQ(p.left, x) << viewWidth;
      x += p.width;
      // Each width is its exact share, rounded up or down.
      const double share = double(p.column->Width()) * viewWidth / natural;
      EXPECT_LT(std::abs(p.width - share), 1.0) << p.column->Name() << " at " << viewWidth;
    }
    EXPECT_EQ(x, viewWidth);
  }
  // A column whose share falls below its minimum is held there; the others
  // share the rest and the view is still filled.
  TGridColumn* narrow = cols[1];
  narrow->SetWidth(2);
  narrow->MinWidth = 40;
  const auto held = tv->ColumnGeometry(natural / 2);
  int sum = 0;
  for (const auto& p : held) {
    sum += p.width;
    EXPECT_GE(p.width, p.column->MinWidth) << p.column->Name();
  }
  EXPECT_EQ(held[1].width, 40);
  EXPECT_EQ(sum, natural / 2);
  // Minimums wider than the view: every column at its minimum, overflowing.
  const auto overflow = tv->ColumnGeometry(50);
  for (const auto& p : overflow) EXPECT_EQ(p.width, p.column->MinWidth) << p.column->Name();
}

TEST_F(GridColumns, ADraggedBorderEndsWhereItWasDropped) {
  const int viewWidth = 900;
  auto border = [&](const char* column) {
    for (const auto& p : tv->ColumnGeometry(viewWidth))
      if (p.column->Name() == column) return p.left + p.width;
    return -1;
  };
  struct Case {
    const char* name;
    bool autoWidth;
    const char* column;
    int by;      // the border dragged this far
    int within;  // pixels from the drop point it may end
  } cases[] = {
      {"wider", false, "colNote", 40, 0},
      {"auto width, wider", true, "colPoints", 40, 1},
      {"auto width, narrower", true, "colFirst", -25, 1},
      {"auto width, far right", true, "colLast", 400, 1},
      {"auto width, past the minimum", true, "colFirst", -500, -1},
      {"auto width, the last column", true, nullptr, 60, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFormCheckInGrid* g = OpenCheckIn(10);
    tv = g->tv;
    tv->ColumnAutoWidth = c.autoWidth;
    const std::string column = c.column != nullptr ? c.column : tv->VisibleColumns().back()->Name();
    TGridColumn* col = Col(tv, column);
    const int before = border(column.c_str()), own = col->Width();
    ASSERT_TRUE(TGridDriver(ui()).DragColumnBorder(tv, column, before + c.by, viewWidth));
    if (c.within >= 0) {
      EXPECT_LE(std::abs(border(column.c_str()) - (before + c.by)), c.within) << border(column.c_str());
    } else if (c.column != nullptr) {
      EXPECT_EQ(col->Width(), col->MinWidth);  // held at the minimum
    } else {
      EXPECT_EQ(col->Width(), own);  // at the view's edge, unchanged
      EXPECT_EQ(border(column.c_str()), viewWidth);
    }
  }
  TGridDriver drv(ui());
  drv.ExpectRefusals = true;
  EXPECT_FALSE(drv.DragColumnBorder(tv, "colFiling", 100, viewWidth));
  EXPECT_EQ(drv.LastRefusal(), "the column is not shown");
}

TEST_F(GridColumns, PaintAndHitTestPlaceColumnsByTheGeometry) {
  tv->ColumnAutoWidth = true;
  const TRect rect{10, 0, 910, 400};
  const auto places = tv->ColumnGeometry(rect.Width());
  TRecordingCanvas canvas;
  tv->Paint(canvas, rect, 0);
  const int headerTop = rect.Top + (tv->GroupByBox ? tv->HeaderHeight + 8 : 0) + tv->HeaderHeight;  // under the bands
  for (const auto& p : places) {
    const int left = rect.Left + p.left;
    bool drawn = false;
    for (const auto& item : canvas.Items())
      if (item.kind == TRecordingCanvas::Item::Text && item.text == p.column->Caption &&
          item.rect.Top == headerTop + 2)
        drawn = drawn || (item.rect.Left == left + TGridView::kCellPadding && item.clip.Right == left + p.width);
    EXPECT_TRUE(drawn) << p.column->Name();
    // The first and last pixel of a column hit it, in the header and a row.
    for (int x : {left, left + p.width - 1}) {
      EXPECT_EQ(tv->HitTest(rect, 0, x, headerTop + 1).column, p.column) << p.column->Name() << " x " << x;
      const TGridView::THit row = tv->HitTest(rect, 0, x, headerTop + tv->HeaderHeight + 1);
      EXPECT_EQ(row.area, TGridView::THit::Row);
      EXPECT_EQ(row.column, p.column) << p.column->Name() << " x " << x;
    }
  }
  EXPECT_EQ(tv->HitTest(rect, 0, rect.Right, headerTop + 1).column, nullptr);
}

TEST_F(GridColumns, BestFitMeasuresTheCaptionAndTheShownTexts) {
  const TFont font = tv->PaintFont();
  auto text = [&](const std::string& t) { return TextWidth(font, t) + 2 * TGridView::kCellPadding; };
  TFont bold = font;
  bold.Style = fsBold;
  int widestLast = 0;
  for (const CheckInRow& r : rows) widestLast = std::max(widestLast, TextWidth(font, r.last + " (a longer text)"));
  // The style event makes the widest note bold.
  const std::string boldNote = "comma, \"quoted\"|tilde~";
  ASSERT_EQ(rows[8].note, boldNote);
  ASSERT_GT(TextWidth(bold, boldNote), TextWidth(font, boldNote));
  tv->OnCellStyle = [&](TGridView* v, int record, TGridColumn* c, TColor&, bool& b) {
    if (c->Name() == "colNote" && v->CellText(record, c) == boldNote) b = true;
  };
  Col(tv, "colPoints")->Caption = "Points earned this evening";
  Col(tv, "colDuesPd")->Caption = "";
  Col(tv, "colFirst")->Caption = "A first-name caption wider than any name";
  Col(tv, "colLast")->OnGetDisplayText = [](TGridColumn*, int, std::string& t) { t += " (a longer text)"; };
  struct Case {
    const char* column;
    int width;
  } cases[] = {
      {"colNote", TextWidth(bold, boldNote) + 2 * TGridView::kCellPadding},  // the widest note, bold
      {"colPoints", text("Points earned this evening")},  // the caption is wider than any value
      // Texts as shown (the display-text event's), indented by the group level.
      {"colLast", TGridView::kGroupIndent + widestLast + 2 * TGridView::kCellPadding},
      {"colFirst", text("A first-name caption wider than any name \x5e")},  // with the sort mark
      {"colAttend", text("Club")},  // a check box: the caption is wider than the box
      {"colDuesPd", 20},            // no caption: the box, up to the minimum width
  };
  for (const Case& c : cases) {
    Col(tv, c.column)->SetWidth(5);
    tv->ApplyBestFit(Col(tv, c.column));
    EXPECT_EQ(Col(tv, c.column)->Width(), c.width) << c.column;
  }
  // All visible columns at once, over the rows shown: collapsed groups'
  // texts do not count.
  tv->FullCollapse();
  tv->ApplyBestFit();
  EXPECT_EQ(Col(tv, "colNote")->Width(), text("Note"));
  EXPECT_EQ(Col(tv, "colLast")->Width(), text("Last \x5e"));
  EXPECT_EQ(Col(tv, "colDuesPd")->Width(), 20);
  EXPECT_EQ(Col(tv, "colFiling")->Width(), 64);  // hidden: left as it was
}

}  // namespace
}  // namespace kstest
