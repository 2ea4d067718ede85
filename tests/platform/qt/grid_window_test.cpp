// The check-in-like grid under Qt: a picture of bands, group rows and
// footers; clicks, header gestures, typed keys and the cell editors
// through Qt reaching the view and the dataset by the view's entry points.
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTreeView>
#include <QWheelEvent>
#include <functional>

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

// Sends mouse, key and wheel events to grids' Qt widgets and checks what they do to the grid view
// and the dataset behind it. The fixture loads a check-in form with 60 rows, and its helpers turn
// view metrics into viewport points, which Click, DoubleClick and Drag send as events. Data flows
// from the event to the view (focus, editing, grouping, scrolling) and on to the dataset, whose
// field values and state are then read back. Other tests open card, payment or wide grids and take
// their points from the view's own CellRect. Editors are released by deferred deletion, so tests
// send those events before checking that an editor is gone.
class GridWindowTest : public QtUiTest {
 protected:
  void SetUp() override {
    QtUiTest::SetUp();
    RegisterGridClasses(TClassRegistry::Instance());
    // The registry is a shared instance and may already hold the class from an earlier test.
    if (TClassRegistry::Instance().Find("TMemoryDataSet") == nullptr)
      TClassRegistry::Instance().Register<TMemoryDataSet>("TMemoryDataSet", "TDataSet");
    TLayoutStore::Instance().AddFolder(RepoRoot() + "/tests/platform/grid/forms");
    Open();
  }
  // Makes a fresh form with known data and points form at it. It is called from SetUp and again
  // for each header gesture, so one gesture's changes don't carry over to the next.
  void Open() {
    form = MakeForm<TFormCheckInGrid>(Application);
    rows = CheckInRows(60);
    FillCheckIn(*form->tblCheckIn, rows);
    form->qryTeamNames->SetColumns({{"Team_Name", ftString, 20}});
    for (const char* t : {"Bears", "Lions", "Tigers"}) form->qryTeamNames->AddRow({Variant(t)});
    form->qryTeamNames->Open();
    form->tblCheckIn->Open();
    // With the groups expanded, data rows can be found and clicked without opening a group first.
    form->tv->FullExpand();
    form->Show();
  }
  // Where the check-in view paints: the group-by box, then the band row and
  // the column headers, then the rows.
  int BandY() const { return form->tv->HeaderHeight + 8 + form->tv->HeaderHeight / 2; }
  // The group-by box takes HeaderHeight + 8 and the band row another HeaderHeight. With a
  // HeaderHeight of 20 the box ends at 28 and the band row at 48, so the middle of the headers is
  // 58, and BandY gives 38.
  int HeaderY() const { return form->tv->HeaderHeight * 2 + 8 + form->tv->HeaderHeight / 2; }
  // Sums the set widths of the visible columns before the named one. It knows nothing of sideways
  // scrolling or of widths stretched by ColumnAutoWidth; for the latter use AutoBorder. An unknown
  // name gives the total width.
  int ColumnX(const std::string& column) const {
    int x = 0;
    for (TGridColumn* c : form->tv->VisibleColumns()) {
      if (c->Name() == column) break;
      x += c->Width();
    }
    return x;
  }
  int MidX(const std::string& column) { return ColumnX(column) + Col(form->tv, column)->Width() / 2; }
  // The viewport point at the middle of a cell of a shown row.
  QPoint CellPoint(int row, const std::string& column) {
    TGridView* v = form->tv;
    // Row 0 is taken to lie right under the headers, so the point is right only while the view is
    // not scrolled down. With a HeaderHeight of 20, a RowHeight of 18 and the box shown, the rows
    // start at 68 and row 2 has its middle at 68 + 36 + 9 = 113.
    const int top = v->HeaderHeight * 2 + (v->GroupByBox ? v->HeaderHeight + 8 : 0);
    return QPoint(MidX(column), top + row * v->RowHeight + v->RowHeight / 2);
  }
  // Qt tells the button that caused an event from the buttons held during it: a move has no
  // causing button, and a release no longer counts its own button as held. The callers pass the
  // held state in buttons.
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QWidget* viewport = Viewport();
    QMouseEvent e(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(viewport, &e);
  }
  // A press, moves through the points between, and a release at the last.
  void Drag(std::vector<QPoint> path) {
    // The path must hold at least one point, since its first and last are read without a check.
    Mouse(QEvent::MouseButtonPress, path.front(), Qt::LeftButton);
    for (size_t i = 1; i < path.size(); ++i) Mouse(QEvent::MouseMove, path[i], Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
  }
  // Takes the viewport as an argument because some tests click in grids other than the check-in
  // form's.
  void Click(QWidget* viewport, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(viewport, &release);
  }
  // Follows the order in which Qt reports a real double click: press, release, double click,
  // release. The view therefore handles a plain click at the point first.
  void DoubleClick(QWidget* viewport, QPoint at) {
    Click(viewport, at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    QMouseEvent release(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
  }
  // The cast is unchecked and relies on the grid's widget being a scroll area. Cells are painted
  // in its viewport, so events must go there and not to the outer widget.
  static QWidget* ViewportOf(TGrid* grid) { return static_cast<QAbstractScrollArea*>(W(grid))->viewport(); }
  static TRect ViewRect(QWidget* viewport) { return TRect{0, 0, viewport->width(), viewport->height()}; }
  static QPoint Middle(const TRect& r) { return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2); }
  QWidget* Viewport() { return ViewportOf(form->cxGrid); }
  // A column's right border as the geometry places it in the viewport.
  int AutoBorder(const std::string& column) {
    // ColumnGeometry lays the columns out for the given width, so this follows the stretched
    // places under ColumnAutoWidth, where summing Width() would not.
    for (const auto& p : form->tv->ColumnGeometry(Viewport()->width()))
      if (p.column->Name() == column) return p.left + p.width;
    // Returned when the column is not among those laid out.
    return -1;
  }
  // The border's place before a drag, kept between the path and check functions of the auto width
  // case.
  int autoStart = 0;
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
  // A range above zero means that the 60 records and their group rows don't fit in the window.
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}

// A row's text stands out from its row in every skin: dark on the light
// skins, light on the dark ones.
TEST_F(GridWindowTest, RowTextIsReadableInTheLightAndTheDarkSkins) {
  TempDir dir;
  for (const char* skin : {"Native", "DarkSide", "Black"}) {
    SCOPED_TRACE(skin);
    Application->Backend().SkinChanged(skin);
    W(form->cxGrid)->update();
    QApplication::processEvents();
    const QImage shot = W(form->cxGrid)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shot.save(QString::fromStdString(ScreenshotPath(dir.path(), std::string("grid-") + skin + ".png")));
    // The third row (a data row, not the focused one) across its first columns.
    const std::string first = form->tv->VisibleColumns().front()->Name();
    // The picture covers the whole widget, while CellPoint counts from the viewport's corner, so
    // the point is mapped before pixels are read.
    const QPoint mid = Viewport()->mapTo(W(form->cxGrid), CellPoint(2, first));
    // Subtracting MidX brings x back to the viewport's left edge. The strip then stays 2 pixels
    // inside the row on each side, so the row's borders don't count as text, and is at most 300
    // pixels wide.
    const QRect cell(mid.x() - MidX(first) + 2, mid.y() - form->tv->RowHeight / 2 + 2,
                     std::min(300, Viewport()->width() - 4), form->tv->RowHeight - 4);
    const int background = qGray(shot.pixel(cell.topLeft()));
    // Both start at the opposite extreme, so the first pixel read replaces them.
    int lightest = 0, darkest = 255;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
      for (int x = cell.left(); x <= cell.right(); ++x) {
        lightest = std::max(lightest, qGray(shot.pixel(x, y)));
        darkest = std::min(darkest, qGray(shot.pixel(x, y)));
      }
    // The background picks which way the text must differ: a grey of 30 needs some pixel above
    // 130, and a grey of 240 needs one below 140.
    if (background < 128) EXPECT_GT(lightest, background + 100) << "light text on the dark row";
    else EXPECT_LT(darkest, background - 100) << "dark text on the light row";
  }
  // The application outlives the test, so the skin is put back for those that follow.
  Application->Backend().SkinChanged("Native");
}

TEST_F(GridWindowTest, AClickAndTypedKeysReachTheDataset) {
  TGridView* v = form->tv;
  // Grouping and sorting decide where a record appears, so its row is looked up by its filing
  // value instead of being assumed.
  const int row = RowWhere(v, "colFiling", rows[1].filing);
  ASSERT_GE(row, 0);
  // CellPoint does not scroll, so the row must already be in view or the click would miss it.
  ASSERT_LT(row, v->RowsInView(TRect{0, 0, Viewport()->width(), Viewport()->height()}));
  ASSERT_EQ(rows[1].attend, 0);
  // One click on the check box cell both focuses the row and toggles the value from 0 to 1. The
  // record is left in edit state, not yet posted.
  Click(Viewport(), CellPoint(row, "colAttend"));
  EXPECT_EQ(v->FocusedRow(), row);
  EXPECT_EQ(form->tblCheckIn->FieldByName("Attend")->AsInteger(), 1);
  EXPECT_EQ(form->tblCheckIn->State(), dsEdit);
  Click(Viewport(), CellPoint(row, "colNote"));
  // The keys go to the grid's widget, not to an editor; the first one starts the edit.
  Keys(W(form->cxGrid), "Late");
  EXPECT_EQ(v->EditText(), "Late");
  // Enter writes the cell; past the last cell it moves to the next row,
  // which posts this one.
  Key(W(form->cxGrid), Qt::Key_Return);
  EXPECT_EQ(v->FocusedRow(), row + 1);
  EXPECT_EQ(form->tblCheckIn->State(), dsBrowse);
  // StoredValue counts records from 1, so record 2 is rows[1].
  EXPECT_EQ(form->tblCheckIn->StoredValue(2, "Note").AsString(), "Late");
  EXPECT_EQ(form->tblCheckIn->StoredValue(2, "Attend").AsInteger(), 1);
}

TEST_F(GridWindowTest, HeaderGesturesThroughQtChangeTheView) {
  struct Case {
    const char* name;
    // A function rather than a list of points, since the points must be measured on the form that
    // Open makes just before the case runs.
    std::function<std::vector<QPoint>()> path;
    std::function<void(TGridBandedTableView*)> check;
  } cases[] = {
      {"border dragged 40 wider",
       [this] {
         // One pixel inside the column's right border. The last point lies 30 pixels lower, off
         // the press height, yet the width must follow x alone: 64 + 40 = 104.
         const int edge = ColumnX("colNote") + Col(form->tv, "colNote")->Width() - 1;
         return std::vector<QPoint>{{edge, HeaderY()}, {edge + 20, HeaderY()}, {edge + 40, HeaderY() + 30}};
       },
       [](TGridBandedTableView* v) { EXPECT_EQ(Col(v, "colNote")->Width(), 64 + 40); }},
      {"border dragged 40 wider under auto width",
       [this] {
         // Must be set before the border is measured, because stretching moves it. The check
         // allows one pixel for rounding when the width is shared out.
         form->tv->ColumnAutoWidth = true;
         autoStart = AutoBorder("colPoints");
         const int edge = autoStart - 1;
         return std::vector<QPoint>{{edge, HeaderY()}, {edge + 20, HeaderY()}, {edge + 40, HeaderY() + 30}};
       },
       [this](TGridBandedTableView*) { EXPECT_LE(std::abs(AutoBorder("colPoints") - (autoStart + 40)), 1); }},
      {"header onto another's left half",
       [this] {
         // Dropping 5 pixels inside colLast's left edge lands in its left half, which puts
         // colFirst before it.
         return std::vector<QPoint>{{MidX("colFirst"), HeaderY()}, {MidX("colFirst") - 20, HeaderY()},
                                    {ColumnX("colLast") + 5, HeaderY()}};
       },
       [](TGridBandedTableView* v) { EXPECT_EQ(Names(v->VisibleColumns()).substr(0, 17), "colFirst colLast "); }},
      {"header onto the group-by box",
       [this] {
         // Released at y 12, inside the group-by box, and far to the right, so the column joins
         // the grouping after colClub.
         return std::vector<QPoint>{{MidX("colTeamName"), HeaderY()}, {MidX("colTeamName"), HeaderY() - 30},
                                    {900, 12}};
       },
       [](TGridBandedTableView* v) { EXPECT_EQ(Names(v->GroupingColumns()), "colClub colTeamName"); }},
      {"group-by button dragged out",
       [this] { return std::vector<QPoint>{{8, 12}, {20, 40}, CellPoint(4, "colNote")}; },
       [](TGridBandedTableView* v) {
         // With the last grouping column gone there are no group rows left, so the row count
         // equals the 60 records.
         EXPECT_TRUE(v->GroupingColumns().empty());
         EXPECT_EQ(v->RowCount(), 60);
       }},
      {"band header onto the first band",
       [this] { return std::vector<QPoint>{{MidX("colPoints"), BandY()}, {300, BandY()}, {5, BandY()}}; },
       [](TGridBandedTableView* v) {
         // The band takes its columns along: they now lead the visible order.
         EXPECT_EQ(v->Bands(0)->Caption, "Total");
         EXPECT_EQ(Names(v->VisibleColumns()).substr(0, 17), "colPoints colNote");
       }},
      {"header pressed and released in place sorts",
       [this] { return std::vector<QPoint>{{MidX("colFirst"), HeaderY()}, {MidX("colFirst") + 1, HeaderY()}}; },
       [](TGridBandedTableView* v) {
         // A move of one pixel is too short to be a drag, so it counts as a click on the header.
         // The unchanged column order shows that nothing was moved.
         EXPECT_EQ(Col(v, "colFirst")->SortOrder(), TGridSortOrder::soDescending);
         EXPECT_EQ(Col(v, "colLast")->SortOrder(), TGridSortOrder::soNone);
         EXPECT_EQ(Names(v->VisibleColumns()).substr(0, 16), "colLast colFirst");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    // The first case's expected width is built on this 64.
    ASSERT_EQ(Col(form->tv, "colNote")->Width(), 64);
    Drag(c.path());
    c.check(form->tv);
  }
}

TEST_F(GridWindowTest, AnEditorOverTheFocusedCellTypesAtItsCaretAndPostsOnEnter) {
  TGridView* v = form->tv;
  const int row = RowWhere(v, "colFiling", rows[1].filing);
  ASSERT_GE(row, 0);
  Click(Viewport(), CellPoint(row, "colNote"));
  // A first click focuses the cell without opening an editor; the letter typed next opens it and
  // replaces the cell's text.
  EXPECT_EQ(Viewport()->findChild<QLineEdit*>(), nullptr);
  Keys(W(form->cxGrid), "L");
  ASSERT_TRUE(v->IsEditing());
  // A QPointer turns null when its widget is destroyed, which is what the last check of this test
  // reads.
  QPointer<QLineEdit> line = Viewport()->findChild<QLineEdit*>("colNoteEditor");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isVisible());
  EXPECT_TRUE(line->geometry().contains(CellPoint(row, "colNote")));
  EXPECT_EQ(line->geometry().left(), ColumnX("colNote"));
  EXPECT_EQ(line->width(), Col(v, "colNote")->Width());
  EXPECT_EQ(line->text(), "L");
  // Keys into the editor go through the grid's dispatch and type at the
  // caret; what the editor does itself (Delete) comes back as its text.
  Keys(line, "ate");
  // From here the text runs "Late", "XLate" with X typed at the start, "Xate" after Delete takes
  // the L behind the caret, and "ate" after Backspace takes the X. An L at the start and a "!" at
  // the end then make "Late!".
  line->setCursorPosition(0);
  Keys(line, "X");
  EXPECT_EQ(line->text(), "XLate");
  EXPECT_EQ(v->EditText(), "XLate");
  Key(line, Qt::Key_Delete);
  EXPECT_EQ(v->EditText(), "Xate");
  Key(line, Qt::Key_Backspace);
  EXPECT_EQ(line->text(), "ate");
  EXPECT_EQ(v->EditText(), "ate");
  Keys(line, "L");
  Key(line, Qt::Key_End);
  Keys(line, "!");
  EXPECT_EQ(v->EditText(), "Late!");
  EXPECT_EQ(v->FocusedRow(), row);
  // Nothing typed has reached the stored record yet; it still holds its first note until Enter.
  EXPECT_EQ(VarToStr(form->tblCheckIn->StoredValue(2, "Note")), rows[1].note);
  // Enter writes the cell and, past the last cell, posts the row; the
  // editor goes with the edit.
  Key(line, Qt::Key_Return);
  EXPECT_FALSE(v->IsEditing());
  EXPECT_EQ(v->FocusedRow(), row + 1);
  EXPECT_EQ(form->tblCheckIn->State(), dsBrowse);
  EXPECT_EQ(form->tblCheckIn->StoredValue(2, "Note").AsString(), "Late!");
  // A deferred delete waits in Qt's queue, so it is sent here by hand before the pointer is
  // tested.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(line.isNull());
}

TEST_F(GridWindowTest, AClickOnTheFocusedCellOrF2ShowsTheEditorOverTheCell) {
  TGridView* v = form->tv;
  const int row = RowWhere(v, "colFiling", rows[1].filing);
  ASSERT_GE(row, 0);
  Click(Viewport(), CellPoint(row, "colNote"));
  EXPECT_EQ(Viewport()->findChild<QLineEdit*>(), nullptr);
  // Each round starts from a focused cell that is not being edited, so the cancel at the end of
  // the loop is needed for the next one.
  for (const char* how : {"second click", "F2"}) {
    SCOPED_TRACE(how);
    if (std::string(how) == "F2") Key(W(form->cxGrid), Qt::Key_F2);
    else Click(Viewport(), CellPoint(row, "colNote"));
    ASSERT_TRUE(v->IsEditing());
    QPointer<QLineEdit> line = Viewport()->findChild<QLineEdit*>("colNoteEditor");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    const TRect cell = v->CellRect(ViewRect(Viewport()), 0, row, Col(v, "colNote"));
    // QRect takes a width and height where TRect holds right and bottom edges, hence the
    // conversion.
    EXPECT_EQ(line->geometry(), QRect(cell.Left, cell.Top, cell.Width(), cell.Height()));
    // It holds the cell's text, and typing goes on at its end.
    EXPECT_EQ(line->text().toStdString(), rows[1].note);
    Keys(line, "!");
    EXPECT_EQ(v->EditText(), rows[1].note + "!");
    // After Escape in the editor and again in the grid no edit is left, and the record is back in
    // browse state with its note untouched for the next round.
    Key(line, Qt::Key_Escape);
    Key(W(form->cxGrid), Qt::Key_Escape);
    EXPECT_FALSE(v->IsEditing());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(line.isNull());
  }
  EXPECT_EQ(form->tblCheckIn->State(), dsBrowse);
}

TEST_F(GridWindowTest, CtrlClicksSelectRowsInTheOrderClicked) {
  TGridView* v = form->tv;
  v->MultiSelect = true;
  const int a = RowWhere(v, "colFiling", rows[1].filing), b = RowWhere(v, "colFiling", rows[2].filing);
  const int c = RowWhere(v, "colFiling", rows[4].filing);
  Click(Viewport(), CellPoint(a, "colLast"));
  Click(Viewport(), CellPoint(c, "colLast"), Qt::ControlModifier);
  Click(Viewport(), CellPoint(b, "colAttend"), Qt::ControlModifier);  // a check box is not toggled
  // The order is that of the clicks, a, c, b, and the selection holds record numbers, so each row
  // is turned into its record.
  std::vector<int> expected = {v->Row(a).record, v->Row(c).record, v->Row(b).record};
  EXPECT_EQ(v->SelectedRecords(), expected);
  // Browse state proves that the Ctrl-click on the Attend cell did not start an edit.
  EXPECT_EQ(form->tblCheckIn->State(), dsBrowse);
  Click(Viewport(), CellPoint(c, "colLast"), Qt::ControlModifier);  // again: out of the selection
  // Index 1 is c, the second row clicked; a and b keep their order.
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(v->SelectedRecords(), expected);
}

TEST_F(GridWindowTest, ClicksOnCardsFocusAndSelectThem) {
  TGridCardView* cv = OpenReportCards()->cards;
  cv->MultiSelect = true;
  QWidget* vp = ViewportOf(cv->Grid());
  const TRect rect = ViewRect(vp);
  // Cards don't lie in the rows that CellPoint assumes, so the middle is taken from the view's own
  // CellRect.
  auto card = [&](int row) { return Middle(cv->CellRect(rect, 0, row, Col(cv, "rowCategory"))); };
  Click(vp, card(0));
  EXPECT_EQ(cv->FocusedRow(), 0);
  EXPECT_EQ(cv->FocusedColumn(), Col(cv, "rowCategory"));
  // Focusing a card also moves the dataset to its record, so the field read here follows the
  // click.
  EXPECT_EQ(cv->DataController().DataSet()->FieldByName("Title")->AsString(), "Attendance Summary");
  Click(vp, card(2), Qt::ControlModifier);
  EXPECT_EQ(cv->FocusedRow(), 2);
  EXPECT_EQ(cv->DataController().DataSet()->FieldByName("Title")->AsString(), "Member Roster");
  // Shift from the last Ctrl-click: rows 2 and 1, in that order.
  Click(vp, card(1), Qt::ShiftModifier);
  // The range runs from the anchor to the clicked card, and card 0 from the first click is no
  // longer selected.
  const std::vector<int> expected = {cv->Row(2).record, cv->Row(1).record};
  EXPECT_EQ(cv->SelectedRecords(), expected);
}

TEST_F(GridWindowTest, AnExpandButtonShowsTheDetailRowsWhichTakeClicks) {
  TFormPayments* p = OpenPaymentsGrid();
  TGridView* pv = p->tvPayments;
  int expanding = 0;
  p->cxGrid->OnDetailExpanding = [&](TGrid*, int, bool&) { ++expanding; };
  std::string seen;
  p->tvApplied->OnDblClick = [&](TPersistent*) { seen = p->qryApplied->FieldByName("Fee_Name")->AsString(); };
  QWidget* vp = ViewportOf(p->cxGrid);
  const TRect rect = ViewRect(vp);
  // Taken before anything is expanded, as the mark against which the shift of row 1 is measured.
  const TRect row1 = pv->CellRect(rect, 0, 1, Col(pv, "colAmount"));
  Click(vp, Middle(pv->ExpandButtonRect(rect, 0, 0)));
  EXPECT_TRUE(p->cxGrid->DetailExpanded(pv->Row(0).record));
  EXPECT_EQ(expanding, 1);
  // Row 0's two fees, their headers and their footer push row 1 down.
  EXPECT_EQ(pv->CellRect(rect, 0, 1, Col(pv, "colAmount")).Top, row1.Top + 4 * pv->RowHeight);
  // Under the headers where row 1 was: Registration, then Book.
  const QPoint book(TGridView::kGroupIndent + 10, row1.Top + 2 * pv->RowHeight + pv->RowHeight / 2);
  Click(vp, book);
  EXPECT_EQ(p->qryApplied->FieldByName("Fee_Name")->AsString(), "Book");
  // One RowHeight above Book is Registration. The handler reads the field while it runs, so the
  // dataset must already stand on the row that was double-clicked.
  DoubleClick(vp, QPoint(book.x(), book.y() - pv->RowHeight));
  EXPECT_EQ(seen, "Registration");
  Click(vp, Middle(pv->ExpandButtonRect(rect, 0, 0)));
  EXPECT_FALSE(p->cxGrid->DetailExpanded(pv->Row(0).record));
  EXPECT_EQ(pv->CellRect(rect, 0, 1, Col(pv, "colAmount")).Top, row1.Top);
}

TEST_F(GridWindowTest, TheScrollBarReachesTheLastDetailLineOfALongMaster) {
  TFormPayments* p = OpenPaymentsGrid();
  AddAppliedFees(p, 12, 40);
  TGridView* pv = p->tvPayments;
  QWidget* vp = ViewportOf(p->cxGrid);
  QScrollBar* bar = static_cast<QAbstractScrollArea*>(W(p->cxGrid))->verticalScrollBar();
  const TRect rect = ViewRect(vp);
  Click(vp, Middle(pv->ExpandButtonRect(rect, 0, 1)));
  ASSERT_TRUE(p->cxGrid->DetailExpanded(pv->Row(1).record));
  // The bar counts lines, past the master row's own line.
  EXPECT_EQ(bar->maximum(), pv->LastFirstLine(rect));
  // Rows alone would give a smaller range: the expanded detail adds lines that RowCount does not
  // include.
  EXPECT_GT(bar->maximum(), pv->RowCount());
  bar->setValue(bar->maximum());
  // The last row at the bottom; the last fee two lines above it, then the
  // fees' footer.
  const TRect last = pv->CellRect(rect, bar->value(), 2, Col(pv, "colAmount"));
  // An empty rectangle would mean that the row is not in view, and the click below would have no
  // sound position.
  ASSERT_GT(last.Height(), 0);
  // The footer is the line right above the last row and the fee the one above that. With last.Top
  // at 200 and a RowHeight of 18 this gives 200 - 36 + 9 = 173, the middle of the line from 164 to
  // 182.
  Click(vp, QPoint(TGridView::kGroupIndent + 10, last.Top - 2 * pv->RowHeight + pv->RowHeight / 2));
  EXPECT_EQ(p->qryApplied->FieldByName("Fee_Name")->AsString(), "Extra 40");
  // A click on a detail line leaves the view where it is (the focused
  // master row stays scrolled away).
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(GridWindowTest, AComboEditorListsItsItemsAndAPickPostsAtOnce) {
  TGridView* v = form->tv;
  const int row = RowWhere(v, "colFiling", rows[1].filing);
  Click(Viewport(), CellPoint(row, "colTeamName"));
  Keys(W(form->cxGrid), "B");
  QPointer<QComboBox> box = Viewport()->findChild<QComboBox*>("colTeamNameEditor");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->geometry().left(), ColumnX("colTeamName"));
  box->showPopup();
  // The three names match those that Open adds to qryTeamNames, with Tigers at index 2.
  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(2), "Tigers");
  box->hidePopup();
  // Qt sends activated for a user's choice and not for an index set by code, so it is emitted here
  // to stand for the pick. The pick ends the cell's edit and writes the field, while the record
  // itself stays in edit state.
  emit box->activated(2);
  EXPECT_FALSE(v->IsEditing());
  EXPECT_EQ(form->tblCheckIn->FieldByName("Team_Name")->AsString(), "Tigers");
  EXPECT_EQ(form->tblCheckIn->State(), dsEdit);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());
}

// A lookup of several list fields drops down a table with a header row;
// the pick writes the first column's text.
TEST_F(GridWindowTest, ALookupEditorOfSeveralFieldsDropsDownATable) {
  auto* teams = new TMemoryDataSet(form);
  teams->SetColumns({{"Team_Name", ftString, 20}, {"Leader", ftString, 20}});
  teams->AddRow({Variant("Bears"), Variant("Ann")});
  teams->AddRow({Variant("Lions"), Variant("Bob")});
  teams->Open();
  auto* source = new TDataSource(form);
  source->SetDataSet(teams);
  TGridEditorProperties& p = Col(form->tv, "colTeamName")->Properties();
  p.ListSource = source;
  p.ListFieldNames = "Team_Name;Leader";
  p.ListColumnCaptions = "Team;Leader";
  TGridView* v = form->tv;
  const int row = RowWhere(v, "colFiling", rows[1].filing);
  Click(Viewport(), CellPoint(row, "colTeamName"));
  Keys(W(form->cxGrid), "B");
  QPointer<QComboBox> box = Viewport()->findChild<QComboBox*>("colTeamNameEditor");
  ASSERT_NE(box, nullptr);
  box->showPopup();
  ASSERT_NE(qobject_cast<QTreeView*>(box->view()), nullptr);
  ASSERT_EQ(box->model()->columnCount(), 2);
  EXPECT_EQ(box->model()->headerData(1, Qt::Horizontal).toString(), "Leader");
  EXPECT_EQ(box->model()->index(1, 1).data().toString(), "Bob");
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(1), "Lions");
  box->hidePopup();
  emit box->activated(1);
  EXPECT_FALSE(v->IsEditing());
  EXPECT_EQ(form->tblCheckIn->FieldByName("Team_Name")->AsString(), "Lions");
}

// A screen reader meets the painted grid as a table: its rows and columns,
// and the focused row cell by cell.
TEST_F(GridWindowTest, AScreenReaderReadsTheGridsRowsColumnsAndFocusedRow) {
  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(W(form->cxGrid));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->role(), QAccessible::Table);
  TGridView* v = form->tv;
  const std::string description = table->text(QAccessible::Description).toStdString();
  const std::string counts =
      std::to_string(v->RowCount()) + " rows, " + std::to_string(v->VisibleColumns().size()) + " columns: ";
  // Searching backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(description.rfind(counts, 0), 0u) << description;
  for (const TGridColumn* c : v->VisibleColumns()) EXPECT_NE(description.find(c->Caption), std::string::npos);
  int data = 0;
  while (v->Row(data).kind != TGridRow::Data) ++data;
  // The rows before this one are group rows and have no cells to read out, so the first data row
  // is focused.
  ASSERT_TRUE(v->SetFocusedRow(data));
  const TGridColumn* first = v->VisibleColumns().front();
  const std::string value = table->text(QAccessible::Value).toStdString();
  // The spoken number counts from 1 and includes group rows: index 2 is read as "Row 3". Just the
  // first cell is compared, as a prefix.
  const std::string row =
      "Row " + std::to_string(data + 1) + ": " + first->Caption + ": " + v->CellText(v->Row(data).record, first);
  EXPECT_EQ(value.rfind(row, 0), 0u) << value;
}

TEST_F(GridWindowTest, PrintedPagesCarryTheHeadersAndFootersIntoThePdf) {
  TempDir dir;
  TGridPrintLink link(nullptr);
  link.SetView(form->tv);
  link.ReportTitle = "Check-in Listing";
  // A fixed time makes the printed stamp predictable: 19:05 must appear as 7:05:00 PM.
  const TPageModel model = link.BuildPages(EncodeDate(2026, 12, 16) + EncodeTime(19, 5, 0, 0));
  // At least two pages are needed to show that titles and headers repeat after the first.
  ASSERT_GE(model.Pages.size(), 2u);
  const std::string pdf = dir.File("grid.pdf");
  qt::WriteReportPdf(model, pdf);
  const std::string n = IntToStr(static_cast<int64_t>(model.Pages.size()));
  for (size_t p = 1; p <= model.Pages.size(); ++p) {
    const std::string page = IntToStr(static_cast<int64_t>(p));
    // Extracts one page at a time, first and last page being the same, so a header missing from
    // one page can't be covered by another. It needs the pdftotext tool on the machine.
    const std::string text = CommandOutput("pdftotext -layout -f " + page + " -l " + page + " '" + pdf + "' -");
    for (const char* h : {"Check-in Listing", "Name", "Attend", "Last", "First", "Offering"})
      EXPECT_NE(text.find(h), std::string::npos) << h << " on page " << p;
    EXPECT_NE(text.find("Page " + page + " of " + n), std::string::npos) << text;
    EXPECT_NE(text.find("12/16/2026 7:05:00 PM"), std::string::npos);
  }
}

// Derives from the plain Qt fixture, so no check-in form is opened and the test builds its own
// wide grid.
class WideGridWindowTest : public QtUiTest {};

TEST_F(WideGridWindowTest, TheSidewaysBarAndWheelMoveTheColumnsWithTheFixedBandsPinned) {
  TempDir dir;
  auto* f = new TForm(Application);
  f->SetName("FormClubbers");
  f->SetClientWidth(600);
  f->SetClientHeight(300);
  const TWideGrid wide = MakeWideGrid(f);
  f->Show();
  Application->ProcessMessages();
  auto* area = qobject_cast<QAbstractScrollArea*>(W(wide.grid));
  ASSERT_NE(area, nullptr);
  QScrollBar* bar = area->horizontalScrollBar();
  const int viewWidth = area->viewport()->width();
  // The core paints across the viewport, and the bar's range is the core's.
  EXPECT_EQ(wide.grid->ViewWidth(), viewWidth);
  EXPECT_EQ(bar->maximum(), wide.view->MaxLeftPos(viewWidth));
  EXPECT_GT(bar->maximum(), 5000);
  EXPECT_TRUE(bar->isVisible());

  bar->setValue(bar->maximum() / 2);  // as a drag of the bar ends
  EXPECT_EQ(wide.view->LeftPos(), bar->maximum() / 2);
  const QPointF at(300, 100);
  // A sideways wheel turn: the angle is in x and the pixel delta is left empty, as a wheel with
  // notches reports it. The check below asks only that bar and view move together, not how far.
  QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &wheel);
  EXPECT_NE(bar->value(), bar->maximum() / 2);
  EXPECT_EQ(wide.view->LeftPos(), bar->value());
  // Back to a known place in the middle, where neither end of the range could make the pinned
  // columns appear in place by chance.
  bar->setValue(bar->maximum() / 2);
  const std::vector<TGridView::TColumnPlace> shown = wide.view->ShownColumns(viewWidth);
  EXPECT_EQ(shown.front().column->Name(), "colLast");
  EXPECT_EQ(shown.back().column->Name(), "colFlag");
  // The right-hand pinned column is 60 wide, so it must start 60 pixels before the viewport's
  // right edge however far the rest is scrolled.
  EXPECT_EQ(shown.back().left, viewWidth - 60);

  // Core code moving the focus scrolls the bar with it.
  wide.view->ClickCell(0, Col(wide.view, "colB1C1"));
  Application->ProcessMessages();
  EXPECT_EQ(wide.view->LeftPos(), 0);
  EXPECT_EQ(bar->value(), 0);

  bar->setValue(bar->maximum() / 2);
  Application->ProcessMessages();
  const QImage shot = area->grab().toImage();
  EXPECT_TRUE(shot.save(QString::fromStdString(ScreenshotPath(dir.path(), "wide-grid-scrolled.png"))));
  delete f;
}

}  // namespace
}  // namespace kstest
