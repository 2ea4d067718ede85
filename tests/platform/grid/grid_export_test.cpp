// Export of what a view shows in the five types; workbooks read back with
// FreeXL.
#include <freexl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/data/dataset.h"
#include "platform/grid/gridexport.h"
#include "platform/runtime/encoding.h"
#include "tests/platform/grid/grid_fixture.h"
#include "tests/support/temp_dir.h"

namespace kstest {
namespace {

using namespace ks;

// Exports a filtered, sorted and partly collapsed view and reads the files back: text through
// ReadFile, Lines and Split, workbooks through ReadXls and FreeXL. SetUp decides what is shown;
// Expected works out from the generated data which filing names must appear, and ShownRecords
// gives the order they appear in. Tests pair the two by position: in an export with a caption row,
// file row i + 1 belongs to shown[i]. SheetForm supplies views without a dataset, whose exports
// have no caption row. A cell read back keeps its FreeXL type plus either a text or a number.
struct XCell {
  int type = FREEXL_CELL_NULL;
  std::string text;
  double number = 0;
};

// The first sheet of a workbook, cell for cell; empty when FreeXL refuses it.
std::vector<std::vector<XCell>> ReadXls(const std::string& path) {
  std::vector<std::vector<XCell>> out;
  const void* h = nullptr;
  if (freexl_open(path.c_str(), &h) != FREEXL_OK) return out;
  unsigned int rows = 0;
  unsigned short cols = 0;
  // The sheet has to be selected before its size or cells can be asked for, and && keeps that
  // order. If either call fails, the result stays empty and the workbook is still closed.
  if (freexl_select_active_worksheet(h, 0) == FREEXL_OK && freexl_worksheet_dimensions(h, &rows, &cols) == FREEXL_OK) {
    for (unsigned r = 0; r < rows; ++r) {
      out.emplace_back();
      for (unsigned short c = 0; c < cols; ++c) {
        FreeXL_CellValue v;
        XCell x;
        // A cell that cannot be read stays a null cell, so the row keeps its full number of
        // columns.
        if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK) {
          x.type = v.type;
          // The type tells which member of the union holds the value. Dates and times arrive as
          // text, which is why the tests compare them as strings.
          if (v.type == FREEXL_CELL_INT) x.number = v.value.int_value;
          else if (v.type == FREEXL_CELL_DOUBLE) x.number = v.value.double_value;
          else if (v.type != FREEXL_CELL_NULL) x.text = v.value.text_value;
        }
        out.back().push_back(x);
      }
    }
  }
  // By now the texts have been copied into std::string; FreeXL's own pointers are not valid after
  // the close.
  freexl_close(h);
  return out;
}

// Binary mode keeps the line ends as written, and Lines needs the exact "\r\n" pairs.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The ending of the last line adds no empty line: "a\r\nb\r\n" gives two lines, while an empty
// line in the middle is kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(pos, e - pos));
    // After a last line without an ending this lies beyond the text, which simply ends the loop.
    pos = e + 2;
  }
  return out;
}

// Splits a line at `sep` outside double quotes; quotes removed, doubled
// quotes read as one.
std::vector<std::string> Split(const std::string& line, char sep) {
  // Starts with one field, so an empty line gives one empty field and n separators give n + 1
  // fields.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Must be tested before the closing quote, or the first of two quotes would end the field.
      // "a""b" in quotes reads as a"b.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        out.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

class GridExport : public TGridTest {
 protected:
  void SetUp() override {
    TGridTest::SetUp();
    f = OpenCheckIn(120);
    tv = f->tv;
    // A filter, the designed sort, two hidden columns, the properties band
    // shown (dates) and one collapsed group.
    tv->Filter().Add("colPoints", TGridFilterOperator::foGreaterEqual, {Variant(2)});
    tv->FilterChanged();
    Col(tv, "colColor")->SetVisible(false);
    Col(tv, "colTeamName")->SetVisible(false);
    tv->Bands(6)->Visible = true;
    tv->FullExpand();
    // Comes last because the filter and the expansion both move rows, and the group is addressed
    // by its row index at this moment.
    tv->Expand(RowWhereGroup("T&T"), false);
  }
  // Looks through the shown rows, so the result holds only until rows are filtered, expanded or
  // collapsed again. Gives -1 when no group has that text.
  int RowWhereGroup(const std::string& value) {
    for (int i = 0; i < tv->RowCount(); ++i)
      if (tv->Row(i).kind == TGridRow::Group && tv->Groups()[static_cast<size_t>(tv->Row(i).group)].text == value)
        return i;
    return -1;
  }
  // The filing names the export must hold, from the data.
  std::set<std::string> Expected() {
    // Repeats the filter and the collapsed group on the raw rows, independently of the view, so an
    // error in the view's filtering cannot hide itself.
    std::set<std::string> out;
    for (const CheckInRow& r : rows)
      if (r.points >= 2 && r.club != "T&T") out.insert(r.filing);
    return out;
  }
  // The records in the order the view shows them.
  std::vector<int> ShownRecords() {
    // Group rows are left out, and a collapsed group's records have no row here.
    std::vector<int> out;
    for (int i = 0; i < tv->RowCount(); ++i)
      if (tv->Row(i).kind == TGridRow::Data) out.push_back(tv->Row(i).record);
    return out;
  }
  // The fixed positions used in the tests index this list. "Club" stands twice: position 0 is the
  // club and position 3 the attendance box, so a caption alone does not identify a column.
  const std::vector<std::string> captions = {"Club", "Last", "First", "Club", "Church", "Paid", "Amount",
                                             "Offering", "Points", "Note", "Modified", "Modified By"};
  TFormCheckInGrid* f = nullptr;
  TGridBandedTableView* tv = nullptr;
  TempDir dir;
};

TEST_F(GridExport, TextTypesHoldWhatIsShownQuotedAsDecided) {
  struct Case {
    TGridExportType type;
    char sep;
    const char* noteWithSep;  // the raw field of a note holding the separator
  } cases[] = {
      {TGridExportType::etTextComma, ',', "\"a~b\""},
      {TGridExportType::etTextTilde, '~', "\"a~b\""},
      {TGridExportType::etTextPipe, '|', "a~b"},
  };
  const std::vector<int> shown = ShownRecords();
  // Equal counts show that the view agrees with the data and that no two expected filing names are
  // the same, since the set would have merged them.
  ASSERT_EQ(shown.size(), Expected().size());
  for (const Case& c : cases) {
    // The separator is part of the name, so each type writes a file of its own.
    const std::string path = ExportGrid(*tv, c.type, dir.File(std::string("checkin") + c.sep));
    EXPECT_EQ(path.substr(path.size() - 4), ".txt");
    const std::string bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    // The text is UTF-8 but must not start with a byte order mark.
    EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::vector<std::string> lines = Lines(bytes);
    // One caption line and one line for each shown record; groups add no lines.
    ASSERT_EQ(lines.size(), shown.size() + 1);
    EXPECT_EQ(Split(lines[0], c.sep), captions);
    std::set<std::string> seen;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> v = Split(lines[i], c.sep);
      ASSERT_EQ(v.size(), captions.size()) << lines[i];
      const int rec = shown[i - 1];
      // The view holds Windows-1252 text and the file UTF-8, so the expected text is converted
      // before comparing.
      EXPECT_EQ(v[1], Win1252ToUtf8(tv->CellText(rec, Col(tv, "colLast"))));
      EXPECT_EQ(v[0], tv->CellText(rec, Col(tv, "colClub")));
      // Goes from the record back to its generated row through the person ID: 1003 is rows[3].
      seen.insert(Win1252ToUtf8(rows[static_cast<size_t>(tv->DataController().Value(rec, Col(tv, "colPersonID")).AsInteger() - 1000)].filing));
      if (c.sep == ',') {
        EXPECT_EQ(lines[i].front(), '"');
      }
    }
    std::set<std::string> expected;
    for (const std::string& s : Expected()) expected.insert(Win1252ToUtf8(s));
    EXPECT_EQ(seen, expected);
    // A separator on both sides makes sure that the match is a whole field with exactly this
    // quoting, not part of a longer one.
    EXPECT_NE(bytes.find(std::string(1, c.sep) + c.noteWithSep + std::string(1, c.sep)), std::string::npos) << bytes;
    // The quoted note with the doubled quotes, in every type.
    EXPECT_NE(bytes.find("\"comma, \"\"quoted\"\"|tilde~\""), std::string::npos);
    EXPECT_NE(bytes.find("\xC3\x81vila"), std::string::npos);  // UTF-8
  }
}

TEST_F(GridExport, HtmlEscapesEveryValue) {
  const std::string path = ExportGrid(*tv, TGridExportType::etHtml, dir.File("checkin"));
  EXPECT_EQ(path, dir.File("checkin.html"));
  const std::string html = ReadFile(path);
  EXPECT_NE(html.find("<meta charset=\"UTF-8\">"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;b&gt;&amp;&quot;</td>"), std::string::npos);
  // The raw note must be found nowhere, not just in escaped form somewhere.
  EXPECT_EQ(html.find("<b>&\""), std::string::npos);
  EXPECT_NE(html.find("<th>Modified By</th>"), std::string::npos);
  size_t rowsWritten = 0;
  // Searching on from p + 1 steps past the match just counted.
  for (size_t p = html.find("<tr>"); p != std::string::npos; p = html.find("<tr>", p + 1)) ++rowsWritten;
  EXPECT_EQ(rowsWritten, Expected().size() + 1);
}

TEST_F(GridExport, FreeXLReadsTheWorkbookBackCellForCell) {
  const std::string path = ExportGrid(*tv, TGridExportType::etExcel, dir.File("checkin"));
  const auto sheet = ReadXls(path);
  const std::vector<int> shown = ShownRecords();
  ASSERT_EQ(sheet.size(), shown.size() + 1);
  // Captions are written as shared strings, also above the number and date columns.
  for (size_t c = 0; c < captions.size(); ++c) {
    EXPECT_EQ(sheet[0][c].type, FREEXL_CELL_SST_TEXT);
    EXPECT_EQ(sheet[0][c].text, captions[c]);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto& x = sheet[i + 1];
    // Cells are compared with the generated row rather than the view's text, because the workbook
    // must hold plain values: an offering as a number, not as "$4.50".
    const CheckInRow& r =
        rows[static_cast<size_t>(tv->DataController().Value(shown[i], Col(tv, "colPersonID")).AsInteger() - 1000)];
    EXPECT_EQ(x[0].text, r.club);
    EXPECT_EQ(x[1].text, Win1252ToUtf8(r.last));
    EXPECT_EQ(x[3].number, r.attend);  // the attendance column, captioned "Club" too
    // FreeXL may report the same number as an integer or a double, so either type passes and the
    // value decides.
    EXPECT_TRUE(x[4].type == FREEXL_CELL_INT || x[4].type == FREEXL_CELL_DOUBLE);
    EXPECT_EQ(x[4].number, r.ssAttend);
    EXPECT_EQ(x[7].number, r.offering);
    EXPECT_EQ(x[8].number, r.points);
    // An empty note must leave an empty cell, not a text cell of no length.
    if (r.note.empty()) EXPECT_EQ(x[9].type, FREEXL_CELL_NULL);
    else EXPECT_EQ(x[9].text, Win1252ToUtf8(r.note));
    EXPECT_EQ(x[10].type, FREEXL_CELL_DATETIME);
    EXPECT_EQ(x[10].text, FormatDateTime("yyyy-mm-dd hh:nn:ss", r.modified));
  }
}

TEST_F(GridExport, CollapsedGroupsAndTheExtension) {
  tv->FullCollapse();
  // The extension is added even when the name already ends in it.
  const std::string path = ExportGrid(*tv, TGridExportType::etTextPipe, dir.File("x.txt"));
  EXPECT_EQ(path, dir.File("x.txt.txt"));
  // With every group collapsed only the captions are left, and the export still succeeds.
  EXPECT_EQ(Lines(ReadFile(path)).size(), 1u);
  const std::string xls = ExportGrid(*tv, TGridExportType::etExcel, dir.File("x.xls"));
  EXPECT_EQ(xls, dir.File("x.xls.xls"));
  EXPECT_EQ(ReadXls(xls).size(), 1u);
}

// An unbound sheet of `rows` by `cols` cells made by `value`.
class SheetForm {
 public:
  SheetForm(int rows, int cols, const std::function<Variant(int, int)>& value) {
    view = new TGridTableView(&owner);
    view->SetName("tvSheet");
    for (int c = 0; c < cols; ++c) {
      TGridColumn* col = view->CreateColumn();
      // The names col0, col1 and so on are what FindColumn looks up later.
      col->SetName("col" + IntToStr(c));
      col->Caption = "C" + IntToStr(c);
    }
    view->DataController().BeginUpdate();
    // The records must exist before SetValue can address them, so the count comes first.
    view->DataController().SetRecordCount(rows);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) view->DataController().SetValue(r, view->Columns(c), value(r, c));
    view->DataController().EndUpdate();
  }
  TComponent owner;
  TGridTableView* view;
};

TEST_F(GridExport, LargeWorkbooksAndTheirLimits) {
  // More than 8,224 bytes of distinct strings: continued shared strings.
  SheetForm strings(400, 3, [](int r, int c) {
    // Lengths run from 0 to 49 extra characters, so the strings do not all break at the same place
    // in a record. Row 7 adds a Windows-1252 euro sign, which must come back as UTF-8.
    return Variant("row " + IntToStr(r) + " col " + IntToStr(c) + std::string(static_cast<size_t>(r % 50), 'x') +
                   (r == 7 ? "\x80 euro" : ""));
  });
  const auto s = ReadXls(ExportGrid(*strings.view, TGridExportType::etExcel, dir.File("strings")));
  ASSERT_EQ(s.size(), 400u);  // an unbound sheet has no caption row
  for (int r : {0, 199, 399}) EXPECT_EQ(s[static_cast<size_t>(r)][2].text, "row " + IntToStr(r) + " col 2" + std::string(static_cast<size_t>(r % 50), 'x'));
  EXPECT_EQ(s[7][0].text, "row 7 col 0xxxxxxx\xE2\x82\xAC euro");
  // More FAT sectors than the header lists: the chain goes on in DIFAT
  // sectors.
  SheetForm big(60000, 8, [](int r, int c) { return Variant(static_cast<double>(r * 8 + c)); });
  const std::string bigPath = ExportGrid(*big.view, TGridExportType::etExcel, dir.File("big"));
  // The header lists 109 FAT sectors of 128 entries, each for a 512-byte sector: 7,143,424 bytes.
  // Only a larger file needs the DIFAT chain.
  EXPECT_GT(std::filesystem::file_size(bigPath), 109u * 128 * 512);
  const auto b = ReadXls(bigPath);
  ASSERT_EQ(b.size(), 60000u);
  // The very last cell, 479999, lies at the far end of the sector chain; the next check, 249875,
  // takes one from the middle.
  EXPECT_EQ(b[59999][7].number, 59999.0 * 8 + 7);
  EXPECT_EQ(b[31234][3].number, 31234.0 * 8 + 3);
}

TEST_F(GridExport, RefusedOrFailedExportsLeaveNoPartialFile) {
  auto* ds = new TMemoryDataSet(f);
  auto* src = new TDataSource(f);
  ds->SetColumns({{"ID", ftInteger}});
  // An .xls sheet has 65,536 rows. These records alone would fill it, and the caption row makes
  // one too many.
  for (int i = 0; i < 65536; ++i) ds->AddRow({Variant(i)});
  ds->Open();
  src->SetDataSet(ds);
  auto* view = new TGridTableView(f);
  view->SetName("tvMany");
  TGridColumn* c = view->CreateColumn();
  c->SetName("colID");
  c->SetFieldName("ID");
  view->DataController().SetDataSource(src);
  ASSERT_EQ(view->RowCount(), 65536);
  {
    // An existing file of the target name shows that a refused export leaves the old contents
    // alone.
    std::ofstream old(dir.File("many.xls"));
    old << "old";
  }
  EXPECT_THROW(ExportGrid(*view, TGridExportType::etExcel, dir.File("many")), Exception);
  EXPECT_EQ(ReadFile(dir.File("many.xls")), "old");
  // The old file is the only entry, so no temporary file was left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  // A target that cannot be replaced (a folder of that name) fails, and
  // nothing is left beside it.
  std::filesystem::create_directory(dir.File("folder.txt"));
  EXPECT_THROW(ExportGrid(*tv, TGridExportType::etTextPipe, dir.File("folder")), Exception);
  // The old workbook and the blocking folder, and nothing else.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
}

TEST_F(GridExport, TheImportSheetHoldsTypedCellsAndWritesThemAsTheyStand) {
  SheetForm sheet(3, 3, [](int r, int c) {
    if (r == 0) return Variant(std::string("Head") + char('A' + c));
    if (c == 0) return Variant("text " + IntToStr(r));
    // The cell in row 2 is left empty so that the test can type into it.
    if (c == 1) return r == 1 ? Variant(12.5) : Variant();
    // The row number is the day, so row 1 holds 2026-12-01.
    return Variant::FromDateTime(EncodeDate(2026, 12, r));
  });
  TGridTableView* v = sheet.view;
  v->Editing = true;
  int starts = 0;
  v->OnEditStart = [&](TGridView*, int rec, TGridColumn* col) {
    ++starts;
    EXPECT_EQ(rec, 2);
    EXPECT_EQ(col->Name(), "col1");
  };
  // The view's own ClickCell returns the reason for a refusal; an empty string means that the
  // click was accepted.
  EXPECT_EQ(v->ClickCell(2, v->FindColumn("col1")), "");
  for (char ch : std::string("7.25")) {
    // KeyPress takes its character by reference, so it gets a copy that it may change.
    char k = ch;
    v->KeyPress(k);
  }
  TKey enter = VK_RETURN;
  v->KeyDown(enter, 0);
  // Four characters were typed into one cell, but the edit starts only once.
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(v->DataController().Value(2, v->FindColumn("col1")).AsString(), "7.25");
  const auto x = ReadXls(ExportGrid(*v, TGridExportType::etExcel, dir.File("sheet")));
  ASSERT_EQ(x.size(), 3u);
  EXPECT_EQ(x[0][0].text, "HeadA");
  EXPECT_EQ(x[1][1].number, 12.5);
  EXPECT_EQ(x[1][2].type, FREEXL_CELL_DATE);
  EXPECT_EQ(x[1][2].text, "2026-12-01");
  // What was typed stays text in an unbound sheet and is exported as text, while the 12.5 set as a
  // number comes back as a number.
  EXPECT_EQ(x[2][1].text, "7.25");
  v->DataController().Clear();
  EXPECT_EQ(v->RowCount(), 0);
  EXPECT_NE(v->Dump().find("<No data to display>"), std::string::npos);
}

}  // namespace
}  // namespace kstest
