// Filters (custom dialog, value drop-down, filter files) and layouts saved
// and restored.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/data/dataset.h"
#include "platform/grid/gridfilterdlg.h"
#include "platform/grid/griddriver.h"
#include "platform/grid/gridlayout.h"
#include "platform/runtime/inifile.h"
#include "tests/platform/grid/grid_fixture.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

// Fixture for tests on a check-in window of 90 generated rows with the groups expanded. Expected
// figures come from those rows through Count, so a test compares the grid with the data that
// filled it and not with fixed numbers.
class GridFilterLayout : public TGridTest {
 protected:
  void SetUp() override {
    // The base SetUp goes first: it registers the grid classes and the form folder that opening
    // the window relies on, and starts collecting the grid's log lines in log.
    TGridTest::SetUp();
    f = OpenCheckIn(90);
    tv = f->tv;
    tv->FullExpand();
  }
  // Walks the rows that OpenCheckIn stored, not the view, so the result does not depend on the
  // filter under test.
  int Count(const std::function<bool(const CheckInRow&)>& pred) {
    int n = 0;
    for (const CheckInRow& r : rows) n += pred(r) ? 1 : 0;
    return n;
  }
  TFormCheckInGrid* f = nullptr;
  TGridBandedTableView* tv = nullptr;
  TempDir dir;
};

TEST_F(GridFilterLayout, TheCustomFilterDialogNarrowsRowsAndFooters) {
  ui().ExpectModal<TGridFilterDialog>([](TGridFilterDialog& d, TUiDriver& drv) {
    drv.Select(d.ComboColumn1, "Club");
    drv.Select(d.ComboOperator1, "equals");
    drv.Type(d.EditValue1, "Sparks");
    drv.Select(d.RadioJoin, "AND");
    drv.Select(d.ComboColumn2, "Points");
    // The comparison is strict: generated row 4 is in Sparks with exactly 4 points and must drop
    // out.
    drv.Select(d.ComboOperator2, "is greater than");
    drv.Type(d.EditValue2, "4");
    drv.Click(d.ButtonOK);
  });
  ASSERT_TRUE(tv->ShowCustomFilterDialog());
  // With 90 rows this gives 19: the Sparks rows come in blocks of seven (0-6, 21-27, 42-48, 63-69,
  // 84-89), and their rows with more than 4 points number 2, 3, 4, 5 and 5.
  const int n = Count([](const CheckInRow& r) { return r.club == "Sparks" && r.points > 4; });
  // Guards against an empty match, where a view showing no rows would pass the size check.
  ASSERT_GT(n, 0);
  EXPECT_EQ(static_cast<int>(tv->SortedRecords().size()), n);
  EXPECT_EQ(tv->FooterText(Col(tv, "colLast")), IntToStr(n) + " mbrs");
  EXPECT_NE(tv->Dump().find("filter: (Club = Sparks) AND (Points > 4)"), std::string::npos);
  // Cancel leaves the filter as it was.
  ui().ExpectModal<TGridFilterDialog>([](TGridFilterDialog& d, TUiDriver& drv) { drv.Click(d.ButtonCancel); });
  EXPECT_FALSE(tv->ShowCustomFilterDialog());
  EXPECT_EQ(static_cast<int>(tv->SortedRecords().size()), n);
}

TEST_F(GridFilterLayout, FilterFilesAndTheValueDropDown) {
  TGridFilter stored;
  // The two conditions sit side by side in the root and must both hold. The lower-case pattern has
  // to find "Smith" as well as "smith".
  stored.Add("colAttend", TGridFilterOperator::foEqual, {Variant(1)});
  stored.Add("colLast", TGridFilterOperator::foLike, {Variant("s%")});
  const std::string path = dir.path() + "/present.flt";
  WriteFileReplacing(path, stored.SaveToText());
  tv->FilterPath = dir.path();
  ui().Expect(FileOpen("Open")).Answer(path);
  ASSERT_TRUE(tv->LoadFilterFromDialog());
  EXPECT_EQ(ui().LastFileDialog().initialDir, dir.path());
  // Gives 10: of the 18 last names, Smith, smith and Stone begin with S, but Stone falls on rows
  // 16, 34 and so on, where i % 3 is 1 and attend is 0. That leaves two rows in each of the five
  // rounds of names.
  const int n = Count([](const CheckInRow& r) { return r.attend == 1 && (r.last[0] == 'S' || r.last[0] == 's'); });
  EXPECT_EQ(static_cast<int>(tv->SortedRecords().size()), n);
  // The rows kept have attend 1, so their sum equals their number.
  EXPECT_EQ(tv->FooterText(Col(tv, "colAttend")), IntToStr(n));
  // Saved back through the save dialog: the extension is added.
  ui().Expect(FileSave("Save As")).Answer(dir.path() + "/again");
  ASSERT_TRUE(tv->SaveFilterToDialog());
  std::ifstream in(dir.path() + "/again.flt");
  EXPECT_TRUE(in.good());
  // The value drop-down lists a column's distinct texts; a pick filters.
  tv->Filter().Clear();
  // Filter() was edited in place, so the view is told afterwards. Without the clearing, the T&T
  // pick below would be counted against the earlier filter too.
  tv->FilterChanged();
  EXPECT_EQ(tv->ColumnFilterValues(Col(tv, "colClub")), (std::vector<std::string>{"Cubbies", "Sparks", "T&T"}));
  tv->SetColumnFilterValue(Col(tv, "colClub"), "T&T");
  // Rows 14-20, 35-41, 56-62 and 77-83, so 28 of the 90.
  EXPECT_EQ(static_cast<int>(tv->SortedRecords().size()), Count([](const CheckInRow& r) { return r.club == "T&T"; }));
}

TEST_F(GridFilterLayout, FilterFilesAreOutsideBytes) {
  // Each case feeds filter text straight to the loader. A wrong Format rejects the whole text,
  // while a bad entry costs just that entry and a log line, so the load still succeeds with 0
  // items.
  struct Case {
    const char* text;
    int items;       // -1: not a filter of ours
    int logLines;
  } cases[] = {
      {"[Filter]\nFormat=KSGridFilter 1\n[Filter.1]\nParent=0\nKind=Condition\nColumn=colClub\nOperator=Equal\nValue0=S:Sparks\n",
       1, 0},
      {"[Filter]\nFormat=Other\n", -1, 0},
      {"[Filter]\nFormat=KSGridFilter 1\n[Filter.1]\nParent=0\nKind=Condition\nColumn=nosuch\nOperator=Equal\n", 0, 1},
      {"[Filter]\nFormat=KSGridFilter 1\n[Filter.1]\nParent=0\nKind=Condition\nColumn=colClub\nOperator=Bogus\n", 0, 1},
      {"[Filter]\nFormat=KSGridFilter 1\n[Filter.1]\nParent=0\nKind=Condition\nColumn=colClub\nOperator=Equal\nValue0=N:x\n",
       0, 1},
      // A group may only hold items written after it: no cycles.
      {"[Filter]\nFormat=KSGridFilter 1\n[Filter.2]\nParent=3\nKind=Group\n[Filter.3]\nParent=2\nKind=Group\n", 0, 2},
      {"[Filter]\nFormat=KSGridFilter 1\n[Filter.1]\nParent=0\nKind=Group\nOperator=Or\n[Filter.2]\nParent=1\nKind=Condition\n"
       "Column=colClub\nOperator=InList\nValue0=S:A\nValue1=S:B\n[Filter.x]\n",
       1, 1},
  };
  for (const Case& c : cases) {
    // The handler set in SetUp keeps appending to log, so it is emptied to count this case's lines
    // alone.
    log.clear();
    TGridFilter flt;
    // The callback tells the loader which column names exist in the view; "nosuch" fails here, not
    // in the parsing.
    const bool ok = flt.LoadFromText(c.text, [this](const std::string& n) { return tv->FindColumn(n) != nullptr; });
    EXPECT_EQ(ok, c.items >= 0) << c.text;
    if (ok) {
      // Counts the root's direct items only. In the last case the condition lies inside the Or
      // group, so the two good entries give 1, and the odd section name gives the log line.
      EXPECT_EQ(static_cast<int>(flt.Root.Items.size()), c.items) << c.text;
    }
    EXPECT_EQ(static_cast<int>(log.size()), c.logLines) << c.text;
  }
}

TEST_F(GridFilterLayout, RestoringALayoutGivesTheSavedStateBack) {
  const std::string path = dir.path() + "/101TFormCheckInList.ini";
  // A filter is set before saving so that the round trip covers it as well as the columns.
  tv->Filter().Add("colClub", TGridFilterOperator::foNotEqual, {Variant("T&T")});
  tv->FilterChanged();
  SaveGridLayout(*tv, path);
  // Two references are kept: the layout text for the stored settings, and the dump for what the
  // view shows.
  const std::string saved = GridLayoutText(*tv);
  const std::string dumpBefore = tv->Dump();
  // Hide, move, resize, regroup, re-sort, drop the filter and a summary.
  Col(tv, "colOffering")->SetVisible(false);
  Col(tv, "colNote")->SetIndex(0);
  Col(tv, "colPoints")->SetWidth(200);
  Col(tv, "colClub")->SetGroupIndex(-1);
  Col(tv, "colColor")->SetGroupIndex(0);
  Col(tv, "colFirst")->SetSortOrder(TGridSortOrder::soDescending);
  tv->Filter().Clear();
  tv->RemoveSummaries();
  tv->FilterChanged();
  // Shows that the changes above reached the layout text; otherwise the comparison after the
  // restore would prove nothing.
  ASSERT_NE(GridLayoutText(*tv), saved);
  ASSERT_TRUE(RestoreGridLayout(*tv, path));
  EXPECT_EQ(GridLayoutText(*tv), saved);
  // The dump was taken with groups expanded in SetUp, so they are expanded again before comparing.
  tv->FullExpand();
  EXPECT_EQ(tv->Dump(), dumpBefore);
  EXPECT_TRUE(log.empty());
}

TEST_F(GridFilterLayout, RestoreCreatesMissingColumnsAndRemovesNone) {
  const std::string path = dir.path() + "/layout.ini";
  TMemIniFile ini;
  // Starts from the view's own layout text and edits sections, so the differences are two added
  // columns and one that is left out.
  ini.SetText(GridLayoutText(*tv));
  ini.WriteString("Column.colTeamLoc", "FieldName", "Team_Name");
  ini.WriteString("Column.colTeamLoc", "Caption", "Team Name Copy");
  ini.WriteString("Column.colGhost", "FieldName", "No_Such_Field");
  ini.EraseSection("Column.colNote");
  WriteFileReplacing(path, ini.GetText());
  const int before = tv->ColumnCount();
  ASSERT_TRUE(RestoreGridLayout(*tv, path));
  // Both added sections create a column, even the one whose field does not exist, and colNote
  // stays although its section was erased.
  EXPECT_EQ(tv->ColumnCount(), before + 2);
  ASSERT_NE(tv->FindColumn("colNote"), nullptr);
  TGridColumn* copy = Col(tv, "colTeamLoc");
  EXPECT_EQ(copy->Caption, "Team Name Copy");
  EXPECT_EQ(copy->Owner(), f);
  // The filing text ends in the row's index, so it picks out one record even where names repeat.
  const int row = RowWhere(tv, "colFiling", rows[3].filing);
  EXPECT_EQ(tv->CellText(tv->Row(row).record, copy), rows[3].team);
  // No dataset field backs this column, so its cells read as empty text instead of failing.
  EXPECT_EQ(tv->CellText(tv->Row(row).record, Col(tv, "colGhost")), "");
}

TEST_F(GridFilterLayout, CardLayoutsAndFilesThatAreNotOurs) {
  TFormReportCards* r = OpenReports();
  const std::string path = dir.path() + "/cards.ini";
  Col(r->cards, "rowDescription")->SetVisible(false);
  r->cards->CardWidth = 300;
  SaveGridLayout(*r->cards, path);
  // Both settings are moved away from the saved values, so the checks below can pass only through
  // the restore.
  Col(r->cards, "rowDescription")->SetVisible(true);
  r->cards->CardWidth = 260;
  ASSERT_TRUE(RestoreGridLayout(*r->cards, path));
  EXPECT_FALSE(Col(r->cards, "rowDescription")->Visible());
  EXPECT_EQ(r->cards->CardWidth, 300);
  EXPECT_EQ(r->cards->Dump().find("(memo"), std::string::npos);
  // An older installation's file (no Format key) is ignored with one line;
  // a bad value is skipped with a line of its own.
  struct Case {
    const char* text;
    bool applied;
    size_t lines;
  } cases[] = {
      {"[cxGridCardView]\nWidth=300\n[Column.rowTitle]\nVisible=0\n", false, 1},
      {"[Layout]\nFormat=KSGrid 1\n[Column.rowTitle]\nVisible=maybe\nWidth=-4\n", true, 2},
      {"[Layout]\nFormat=KSGrid 1\n[Column.9bad]\nVisible=0\n[Column.cxGrid]\nVisible=0\n", true, 2},
  };
  for (const Case& c : cases) {
    log.clear();
    EXPECT_EQ(ApplyGridLayoutText(*r->cards, c.text, "test.ini"), c.applied) << c.text;
    EXPECT_EQ(log.size(), c.lines) << c.text;
    // Holds in all three cases: the first text hides rowTitle but is not applied, the second gives
    // a value that cannot be read, and the third does not mention it.
    EXPECT_TRUE(Col(r->cards, "rowTitle")->Visible()) << c.text;
  }
  // A failed write leaves the earlier file as it was.
  const std::string before = GridLayoutText(*r->cards);
  EXPECT_THROW(SaveGridLayout(*r->cards, dir.path() + "/no/such/folder/x.ini"), Exception);
  r->cards->CardWidth = 111;
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), before);
}

}  // namespace
}  // namespace kstest
