// In-cell editing through the driver, with the dataset logging its calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/grid/griddriver.h"
#include "platform/runtime/formatfloat.h"
#include "platform/ui/canvas.h"
#include "platform/ui/imglist.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;

// Drives edits through TGridDriver as a user would make them and checks both ends: what the view
// shows and which calls reached the dataset. SetUp opens 30 generated rows, expands the groups and
// empties the dataset's call log. A test then finds its row with RowOf, clicks or types, and
// compares the current field, the stored value and the number of logged calls. Field and stored
// value can differ while a row is in edit, and many of the checks rest on that difference. Views,
// dataset and log belong to the fixture, so settings made early in a test stay in force for its
// later steps.
class GridEdit : public TGridTest {
 protected:
  void SetUp() override {
    TGridTest::SetUp();
    f = OpenCheckIn(30);
    tv = f->tv;
    ds = f->tblCheckIn;
    // Rows inside a collapsed group are not shown, so RowOf could not find them.
    tv->FullExpand();
    // The check-in list's rule: the amount is editable only while paid.
    tv->OnFocusedRecordChanged = [this](TGridView*, int, int) {
      // Runs on a change of the focused record, so ReadOnly follows the row in focus although it
      // is set on the column. A test must therefore focus the row before it types: row 1 is unpaid
      // and refuses, row 5 is paid and accepts.
      Col(tv, "colDuesAmt")->ReadOnly = ds->FieldByName("Dues_Pd")->AsInteger() == 0;
    };
    // Counts in the tests start from zero here, whatever opening the form has logged.
    ds->Calls().clear();
  }
  // The shown row of generated row i.
  int RowOf(int i) { return RowWhere(tv, "colFiling", rows[static_cast<size_t>(i)].filing); }
  int Count(const std::string& call) {
    const auto& c = ds->Calls();
    return static_cast<int>(std::count(c.begin(), c.end(), call));
  }
  // Records are numbered from 1 and generated rows from 0, so rows[3] is record 4. Returns the
  // posted value, not the one still held in a row being edited.
  Variant Stored(int i, const std::string& column) { return ds->StoredValue(i + 1, column); }
  TFormCheckInGrid* f = nullptr;
  TGridBandedTableView* tv = nullptr;
  TMemoryDataSet* ds = nullptr;
};

// Two cells of one row share a single dataset edit, and the post waits until the focus goes to
// another row.
TEST_F(GridEdit, TypingEditsOnceAndPostsWhenTheRowIsLeft) {
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(3), "colOffering"));
  ASSERT_TRUE(drv.Type(tv, "4.5"));
  EXPECT_TRUE(tv->IsEditing());
  ASSERT_TRUE(drv.Key(tv, VK_RETURN));  // writes the cell, moves to the next
  EXPECT_EQ(tv->FocusedColumn()->Name(), "colPoints");
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(3), "colNote"));
  ASSERT_TRUE(drv.Type(tv, "late"));
  // The second cell was typed into while the dataset was already in dsEdit, so no second edit was
  // started.
  EXPECT_EQ(Count("InternalEdit"), 1);
  EXPECT_EQ(Count("InternalPost"), 0);
  EXPECT_EQ(ds->State(), dsEdit);
  // Moving between cells did not post; the change of row does, and it also writes the open "late"
  // editor first.
  ASSERT_TRUE(drv.FocusRow(tv, RowOf(4)));
  EXPECT_EQ(Count("InternalPost"), 1);
  EXPECT_EQ(Stored(3, "Offering").AsDouble(), 4.5);
  EXPECT_EQ(Stored(3, "Note").AsString(), "late");
  EXPECT_EQ(tv->CellText(tv->Row(RowOf(3)).record, Col(tv, "colOffering")), "$4.50");
}

TEST_F(GridEdit, AnImmediateCheckBoxWritesAtTheClickWithoutPosting) {
  TGridDriver drv(ui());
  ASSERT_EQ(rows[1].attend, 0);
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(1), "colAttend"));
  // The current record already reads 1 while the stored value below is still 0, since nothing was
  // posted. The footer counts the pending tick too.
  EXPECT_EQ(ds->FieldByName("Attend")->AsInteger(), 1);
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(Count("InternalPost"), 0);
  EXPECT_EQ(Stored(1, "Attend").AsInteger(), 0);
  EXPECT_EQ(tv->FooterText(Col(tv, "colAttend")), "21");  // 20 generated, one more ticked
}

TEST_F(GridEdit, RefusedCellsReachNothingAndTheDriverNamesWhy) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int row;
    const char* column;
    const char* why;
  } cases[] = {
      {"amount while not paid", [] {}, 1, "colDuesAmt", "column colDuesAmt is read-only"},
      {"a locked member",
       [this] {
         // Person IDs are 1000 plus the row index, so this locks only rows[2].
         tv->OnEditing = [](TGridView* v, int rec, TGridColumn*, bool& allow) {
           allow = v->DataController().Value(rec, v->FindColumn("colPersonID")).AsInteger() != 1002;
         };
       },
       2, "colOffering", "OnEditing refused row "},
      {"rows only", [this] { tv->CellSelect = false; tv->IncSearch = false; }, 3, "colOffering", "view cxGridBandedTV selects whole rows only"},
  };
  TGridDriver drv(ui());
  drv.ExpectRefusals = true;
  for (const Case& c : cases) {
    // The arrangements add up: the OnEditing handler of the second case and the rows-only setting
    // of the third stay in place. The order of the cases matters, and row 3 passes the handler
    // because its ID is 1003.
    c.arrange();
    drv.ClickCell(tv, RowOf(c.row), c.column);
    // Cleared after the click, so that only the refused attempts below are counted.
    ds->Calls().clear();
    EXPECT_FALSE(drv.Type(tv, "5")) << c.name;
    // Compared as a prefix, because the OnEditing message goes on after "row " with text that the
    // table leaves out.
    EXPECT_EQ(drv.LastRefusal().substr(0, std::string(c.why).size()), c.why) << c.name;
    EXPECT_EQ(Count("InternalEdit"), 0) << c.name;
    EXPECT_EQ(ds->State(), dsBrowse) << c.name;
    EXPECT_FALSE(tv->IsEditing()) << c.name;
    // F2 and a second click on the cell refuse alike (a rows-only view has
    // no focused cell to click).
    EXPECT_FALSE(drv.Key(tv, VK_F2)) << c.name;
    EXPECT_EQ(drv.LastRefusal().substr(0, std::string(c.why).size()), c.why) << c.name;
    drv.MouseClickCell(tv, RowOf(c.row), c.column);
    // With CellSelect off the expected text is empty, which a prefix of this length equals only
    // when LastRefusal itself is empty.
    EXPECT_EQ(drv.LastRefusal().substr(0, std::string(c.why).size()), tv->CellSelect ? c.why : "") << c.name;
    EXPECT_EQ(Count("InternalEdit"), 0) << c.name;
    EXPECT_FALSE(tv->IsEditing()) << c.name;
  }
  // Paid, the amount may be edited.
  tv->CellSelect = true;
  // Row 5 must be paid, or the focus handler would make the amount read-only again. The OnEditing
  // handler is still set and lets ID 1005 through.
  ASSERT_EQ(rows[5].duesPd, 1);
  drv.ExpectRefusals = false;
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(5), "colDuesAmt"));
  EXPECT_TRUE(drv.Type(tv, "3"));
}

TEST_F(GridEdit, F2OrAClickOnTheFocusedCellOpensItsEditor) {
  TGridDriver drv(ui());
  tv->MultiSelect = true;
  const int row = RowOf(3);
  struct Case {
    const char* name;
    std::function<void()> act;
    // Separate from the edit count, because a check box starts a dataset edit without ever opening
    // an editor.
    bool opens;
    int edits;  // the dataset's edits
  } cases[] = {
      {"a click on another cell", [&] { drv.MouseClickCell(tv, row, "colNote"); }, false, 0},
      {"a second click", [&] { drv.MouseClickCell(tv, row, "colOffering"); }, true, 1},
      {"a ctrl-click", [&] { drv.MouseClickCell(tv, row, "colOffering", ssCtrl); }, false, 0},
      {"F2", [&] { drv.Key(tv, VK_F2); }, true, 1},
      {"a check box's second click toggles it back", [&] {
         // The cases start on colOffering, so the first click both focuses the box and flips it,
         // and the second flips it back. Both fall within one InternalEdit.
         drv.MouseClickCell(tv, row, "colAttend");
         drv.MouseClickCell(tv, row, "colAttend");
         EXPECT_EQ(ds->FieldByName("Attend")->AsInteger(), rows[3].attend);
       }, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the focus on the same cell before each case; without it "a second click" and F2 would
    // act on whatever the previous case left focused.
    ASSERT_TRUE(drv.ClickCell(tv, row, "colOffering"));
    ds->Calls().clear();
    c.act();
    EXPECT_EQ(tv->IsEditing(), c.opens);
    EXPECT_EQ(Count("InternalEdit"), c.edits);
    if (c.opens) {
      // The editor holds the field's text, caret at its end.
      EXPECT_EQ(tv->EditText(), ds->FieldByName("Offering")->Text());
      ASSERT_TRUE(drv.Type(tv, "5"));
      // The digit is added to the old text rather than replacing it. The field still has its old
      // value, since the editor has not been written yet.
      EXPECT_EQ(tv->EditText(), ds->FieldByName("Offering")->Text() + "5");
    }
    // The first Escape closes an open editor and the second cancels the row, so the next case
    // starts from an unedited row. A case that opened no editor needs just one of them.
    drv.Key(tv, VK_ESCAPE);
    drv.Key(tv, VK_ESCAPE);
  }
}

TEST_F(GridEdit, EscapeCancelsTheCellThenTheRow) {
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(6), "colNote"));
  ASSERT_TRUE(drv.Type(tv, "x"));
  ASSERT_TRUE(drv.Key(tv, VK_ESCAPE));
  EXPECT_FALSE(tv->IsEditing());
  // Typing "x" had put the row in edit. The first Escape drops only the cell's text, so the row
  // stays in edit and the Note field is still null.
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_TRUE(ds->FieldByName("Note")->IsNull());
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(6), "colOffering"));
  ASSERT_TRUE(drv.Type(tv, "9"));
  // Return writes 9 into the field and closes the editor, which leaves the next Escape nothing to
  // cancel but the row itself.
  ASSERT_TRUE(drv.Key(tv, VK_RETURN));
  EXPECT_EQ(ds->FieldByName("Offering")->AsFloat(), 9.0);
  ASSERT_TRUE(drv.Key(tv, VK_ESCAPE));
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(Count("InternalCancel"), 1);
  EXPECT_EQ(Count("InternalPost"), 0);
  EXPECT_EQ(ds->FieldByName("Offering")->AsFloat(), rows[6].offering);
  // The view must go back to the old amount as well, not just the dataset.
  EXPECT_EQ(tv->CellText(tv->Row(RowOf(6)).record, Col(tv, "colOffering")), FormatFloat("$,0.00", rows[6].offering));
}

TEST_F(GridEdit, AnAbortAnswerToAPostErrorKeepsTheRowInEditAndFocused) {
  // Only the post fails; starting the edit and writing the field still work, so "x" gets as far as
  // the current record.
  ds->BeforeCursorWrite = [](const std::string& op) {
    if (op == "Post") throw EDatabaseError("Record locked by another user");
  };
  // daAbort gives up the post without dropping the edit, so the row keeps its pending value and
  // the move to another row is refused.
  ds->OnPostError = [](TDataSet*, EDatabaseError&, TDataAction& action) { action = daAbort; };
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(2), "colNote"));
  ASSERT_TRUE(drv.Type(tv, "x"));
  const int row = tv->FocusedRow();
  drv.ExpectRefusals = true;
  EXPECT_FALSE(drv.FocusRow(tv, RowOf(8)));
  EXPECT_EQ(drv.LastRefusal(), "the row being edited could not be left");
  EXPECT_EQ(tv->FocusedRow(), row);
  EXPECT_EQ(ds->State(), dsEdit);
  EXPECT_EQ(ds->FieldByName("Note")->AsString(), "x");
}

TEST_F(GridEdit, ValuesThatDoNotConvertOrValidateStayInTheCell) {
  TGridDriver drv(ui());
  // Letters never reach a money cell; "1.2.3" does not read as money: one
  // box in words with the column's caption, and the focus and the value
  // stay.
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(4), "colOffering"));
  // The click may or may not have opened the editor. Its text, if there is any, is the base to
  // which the single accepted character "1" is added.
  const std::string shown = tv->IsEditing() ? tv->EditText() : std::string();
  ASSERT_TRUE(drv.Type(tv, "a1bc"));
  EXPECT_EQ(tv->EditText(), shown + "1");
  ASSERT_TRUE(drv.Key(tv, VK_ESCAPE));
  // The box has to be announced before the input that raises it; VerifyAllUsed then proves that it
  // appeared.
  ui().Expect(Box::Error("Offering: Enter an amount such as 12.50"));
  // EditCell returns true although the value is refused, so acceptance has to be read from
  // IsEditing and from the field.
  ASSERT_TRUE(drv.EditCell(tv, RowOf(4), "colOffering", "1.2.3"));
  ui().VerifyAllUsed();
  EXPECT_TRUE(tv->IsEditing());
  EXPECT_EQ(tv->FocusedColumn()->Name(), "colOffering");
  EXPECT_EQ(ds->FieldByName("Offering")->AsFloat(), rows[4].offering);
  ASSERT_TRUE(drv.Key(tv, VK_ESCAPE));
  // The dues amount refuses negative amounts and puts 0 in their place.
  Col(tv, "colDuesAmt")->Properties().OnValidate = [](TGridColumn*, Variant& value, std::string& text, bool& error) {
    double d;
    // Text that is not a number passes through untouched; only a number below zero is treated as
    // an error here.
    if (TryStrToFloat(VarToStr(value), d) && d < 0) {
      error = true;
      text = "Negative amounts are not permitted.";
      // Replacing the value along with the error lets the cell close: the box is shown, 0 is
      // written in place of -5 and the editor ends. An amount that does not convert leaves it open
      // instead.
      value = Variant(0.0);
    }
  };
  // The row must be paid, otherwise the amount column would be read-only and the validation would
  // never run.
  ASSERT_EQ(rows[10].duesPd, 1);
  ui().Expect(Box::Error("Negative amounts are not permitted."));
  ASSERT_TRUE(drv.EditCell(tv, RowOf(10), "colDuesAmt", "-5"));
  EXPECT_EQ(ds->FieldByName("Dues_Pd_Amt")->AsFloat(), 0.0);
  EXPECT_FALSE(tv->IsEditing());
}

TEST_F(GridEdit, LeavingARowPostsItAndCancelUndoesOnlyTheCurrentRow) {
  // The column chooser's rule: ticks in two rows, then Cancel.
  TGridDriver drv(ui());
  // Both rows start unticked, so a stored 1 can only come from a post and a stored 0 shows that
  // the tick was dropped.
  ASSERT_EQ(rows[1].attend, 0);
  ASSERT_EQ(rows[4].attend, 0);
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(1), "colAttend"));
  // Clicking in row 4 leaves row 1 and so posts its tick. Only row 4 is still pending when Cancel
  // is called.
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(4), "colAttend"));
  ds->Cancel();
  EXPECT_EQ(Stored(1, "Attend").AsInteger(), 1);
  EXPECT_EQ(Stored(4, "Attend").AsInteger(), 0);
  // Reads the view's own data, which must follow the cancel too.
  EXPECT_EQ(tv->DataController().Value(tv->Row(RowOf(4)).record, Col(tv, "colAttend")).AsInteger(), 0);
}

// The image combo's picture sits left of its text; a value that is none of
// its items shows the default text and picture; its clear key empties the
// value and, with immediate post, writes it at once.
TEST_F(GridEdit, AnImageComboDrawsItsPicturesAndItsClearKeyEmptiesTheValue) {
  TGridColumn* color = Col(tv, "colColor");
  TGridEditorProperties& p = color->Properties();
  TImageList images(nullptr);
  for (int i = 0; i < 9; ++i) {
    // A one-pixel bitmap of its own grey.
    std::vector<uint8_t> bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0,
                                0,   0,   1,  0, 24, 0, 0, 0, 0, 0, 4,  0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0,   0,   0,  0, 0,  0};
    // The grey goes up to 8 * 20 = 160, which fits in a byte.
    for (int c = 0; c < 3; ++c) bmp.push_back(static_cast<uint8_t>(i * 20));
    // Bitmap rows are padded to a multiple of four bytes, so the three colour bytes need one more.
    bmp.push_back(0);
    TPicture picture;
    picture.SetBytes(std::move(bmp));
    images.Add(picture);
  }
  // The properties keep the address of this local list, so it must outlive its use by the view. It
  // is detached again at the end of the test.
  p.Images = &images;
  p.DefaultDescription = "(no team)";
  p.DefaultImageIndex = 0;
  p.ClearKey = ShortCut(VK_DELETE, 0);
  const int row = RowOf(2);
  const int record = tv->Row(row).record;
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.EditCell(tv, row, "colColor", "Yellow"));
  EXPECT_EQ(tv->CellText(record, color), "Yellow");
  EXPECT_EQ(tv->CellImageIndex(record, color), 2);

  const TRect rect{0, 0, 1600, 800};
  TRecordingCanvas canvas;
  tv->Paint(canvas, rect, 0);
  // Uses the same rectangle and scroll position as Paint, otherwise the cell would not line up
  // with the recorded items.
  const TRect cell = tv->CellRect(rect, 0, row, color);
  const TRecordingCanvas::Item* picture = nullptr;
  const TRecordingCanvas::Item* text = nullptr;
  for (const auto& i : canvas.Items()) {
    // The picture must lie wholly inside the cell, because other rows draw pictures in the same
    // column.
    if (i.kind == TRecordingCanvas::Item::Picture && i.rect.Top >= cell.Top && i.rect.Bottom <= cell.Bottom &&
        i.rect.Left >= cell.Left && i.rect.Right <= cell.Right)
      picture = &i;
    if (i.kind == TRecordingCanvas::Item::Text && i.text == "Yellow" && i.rect.Top >= cell.Top) text = &i;
  }
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_LT(picture->rect.Right, text->rect.Left + 40);

  ASSERT_TRUE(drv.ClickCell(tv, row, "colColor"));
  ASSERT_TRUE(drv.Key(tv, VK_DELETE));
  // Null at once, without Return or a change of row. Null matches no item, so the default text and
  // picture take over.
  EXPECT_TRUE(ds->FieldByName("Team_Color")->IsNull());
  EXPECT_EQ(tv->CellText(record, color), "(no team)");
  EXPECT_EQ(tv->CellImageIndex(record, color), 0);
  // Without pictures the cell draws none.
  p.Images = nullptr;
  // No picture is reported although DefaultImageIndex is still 0: the missing list decides first.
  EXPECT_EQ(tv->CellImageIndex(record, color), -1);
}

// A lookup of several list fields: each row carries every field's text
// (empty for a field the list lacks), the captions fall back on the field
// names, and the first field is what the cell takes.
TEST_F(GridEdit, ALookupOfSeveralListFieldsListsEveryFieldAndTakesTheFirst) {
  auto* teams = new TMemoryDataSet(f);
  teams->SetColumns({{"Team_Name", ftString, 20}, {"Leader", ftString, 20}});
  teams->AddRow({Variant("Bears"), Variant("Ann")});
  teams->AddRow({Variant("Lions"), Variant("Bob")});
  teams->Open();
  auto* source = new TDataSource(f);
  source->SetDataSet(teams);
  TGridColumn* team = Col(tv, "colTeamName");
  TGridEditorProperties& p = team->Properties();
  p.ListSource = source;
  p.ListFieldNames = "Team_Name; Leader;Room";
  p.ListColumnCaptions = "Team;";
  EXPECT_EQ(tv->EditorListRows(team),
            (std::vector<std::vector<std::string>>{{"Bears", "Ann", ""}, {"Lions", "Bob", ""}}));
  EXPECT_EQ(TGridView::EditorListCaptions(team), (std::vector<std::string>{"Team", "Leader", "Room"}));
  EXPECT_EQ(tv->EditorListItems(team), (std::vector<std::string>{"Bears", "Lions"}));
  TGridDriver drv(ui());
  ASSERT_TRUE(drv.ClickCell(tv, RowOf(2), "colTeamName"));
  ASSERT_TRUE(drv.Type(tv, "L"));
  ASSERT_TRUE(tv->SetEditText("Lions", true));
  EXPECT_EQ(ds->FieldByName("Team_Name")->AsString(), "Lions");
  // A shown field the list lacks lists nothing.
  p.ListFieldNames = "Room;Team_Name";
  EXPECT_TRUE(tv->EditorListRows(team).empty());
}

}  // namespace
}  // namespace kstest
