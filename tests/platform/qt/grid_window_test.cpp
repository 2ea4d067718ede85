// The check-in-like grid under Qt: a picture of bands, group rows and
// footers, and a click and typed keys through Qt reaching the dataset by
// the view's entry points.
#include <QAbstractScrollArea>
#include <QImage>
#include <QScrollBar>

#include "platform/data/dataset.h"
#include "platform/grid/gridprint.h"
#include "platform/qt/qtreport.h"
#include "platform/ui/formloader.h"
#include "tests/platform/grid/grid_fixture.cpp"  // NOLINT: the grid tests' windows and data
#include "tests/platform/qt/qt_test.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

class GridWindowTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    RegisterGridClasses(TClassRegistry::Instance());
    if (TClassRegistry::Instance().Find("TMemoryDataSet") == nullptr)
      TClassRegistry::Instance().Register<TMemoryDataSet>("TMemoryDataSet", "TDataSet");
    TLayoutStore::Instance().AddFolder(RepoRoot() + "/tests/platform/grid/forms");
    form = MakeForm<TFormCheckInGrid>(Application);
    rows = CheckInRows(60);
    FillCheckIn(*form->tblCheckIn, rows);
    form->qryTeamNames->SetColumns({{"Team_Name", ftString, 20}});
    form->qryTeamNames->Open();
    form->tblCheckIn->Open();
    form->tv->FullExpand();
    form->Show();
  }
  // The viewport point at the middle of a cell of a shown row.
  QPoint CellPoint(int row, const std::string& column) {
    TGridView* v = form->tv;
    int x = 0;
    for (TGridColumn* c : v->VisibleColumns()) {
      if (c->Name() == column) break;
      x += c->Width();
    }
    x += Col(v, column)->Width() / 2;
    const int top = v->HeaderHeight * 2 + (v->GroupByBox ? v->HeaderHeight + 8 : 0);
    return QPoint(x, top + row * v->RowHeight + v->RowHeight / 2);
  }
  void Click(QWidget* viewport, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
  }
  QWidget* Viewport() { return static_cast<QAbstractScrollArea*>(W(form->cxGrid))->viewport(); }
  TFormCheckInGrid* form = nullptr;
  std::vector<CheckInRow> rows;
};

TEST_F(GridWindowTest, PictureOfBandsGroupRowsAndFooters) {
  TempDir dir;
  QWidget* w = W(form->cxGrid);
  ASSERT_NE(dynamic_cast<QAbstractScrollArea*>(w), nullptr);
  const QImage shot = w->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(dir.path(), "checkin-grid.png"))));
  // The first group row is painted in the button-face colour under the
  // headers, across the grid.
  const QPoint group = CellPoint(0, "colPoints");
  EXPECT_EQ(shot.pixelColor(group.x(), group.y() - 5), qt::ToQColor(clBtnFace));
  // Only the visible rows are painted: the scroll range covers the rest.
  auto* area = static_cast<QAbstractScrollArea*>(w);
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}

TEST_F(GridWindowTest, AClickAndTypedKeysReachTheDataset) {
  TGridView* v = form->tv;
  const int row = RowWhere(v, "colFiling", rows[1].filing);
  ASSERT_GE(row, 0);
  ASSERT_LT(row, v->RowsInView(TRect{0, 0, Viewport()->width(), Viewport()->height()}));
  ASSERT_EQ(rows[1].attend, 0);
  Click(Viewport(), CellPoint(row, "colAttend"));
  EXPECT_EQ(v->FocusedRow(), row);
  EXPECT_EQ(form->tblCheckIn->FieldByName("Attend")->AsInteger(), 1);
  EXPECT_EQ(form->tblCheckIn->State(), dsEdit);
  Click(Viewport(), CellPoint(row, "colNote"));
  Keys(W(form->cxGrid), "Late");
  EXPECT_EQ(v->EditText(), "Late");
  // Enter writes the cell; past the last cell it moves to the next row,
  // which posts this one.
  Key(W(form->cxGrid), Qt::Key_Return);
  EXPECT_EQ(v->FocusedRow(), row + 1);
  EXPECT_EQ(form->tblCheckIn->State(), dsBrowse);
  EXPECT_EQ(form->tblCheckIn->StoredValue(2, "Note").AsString(), "Late");
  EXPECT_EQ(form->tblCheckIn->StoredValue(2, "Attend").AsInteger(), 1);
}

TEST_F(GridWindowTest, PrintedPagesCarryTheHeadersAndFootersIntoThePdf) {
  TempDir dir;
  TGridPrintLink link(nullptr);
  link.SetView(form->tv);
  link.ReportTitle = "Check-in Listing";
  const TPageModel model = link.BuildPages(EncodeDate(2026, 12, 16) + EncodeTime(19, 5, 0, 0));
  ASSERT_GE(model.Pages.size(), 2u);
  const std::string pdf = dir.File("grid.pdf");
  qt::WriteReportPdf(model, pdf);
  const std::string n = IntToStr(static_cast<int64_t>(model.Pages.size()));
  for (size_t p = 1; p <= model.Pages.size(); ++p) {
    const std::string page = IntToStr(static_cast<int64_t>(p));
    const std::string text = CommandOutput("pdftotext -layout -f " + page + " -l " + page + " '" + pdf + "' -");
    for (const char* h : {"Check-in Listing", "Name", "Attend", "Last", "First", "Offering"})
      EXPECT_NE(text.find(h), std::string::npos) << h << " on page " << p;
    EXPECT_NE(text.find("Page " + page + " of " + n), std::string::npos) << text;
    EXPECT_NE(text.find("12/16/2026 7:05:00 PM"), std::string::npos);
  }
}

}  // namespace
}  // namespace kstest
