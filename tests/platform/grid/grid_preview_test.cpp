// The preview row: a column's text on a line of its own under each data
// row, in the dump, in the painted rows and their geometry.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "tests/platform/grid/grid_fixture.h"

namespace kstest {
namespace {

using namespace ks;
using Item = TRecordingCanvas::Item;

class GridPreview : public TGridTest {};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(GridPreview, EachDataRowShowsItsPreviewLineUnderItsCells) {
  TFormCheckInGrid* f = OpenCheckIn(6);
  TGridView* v = f->tv;
  v->FullExpand();
  TGridColumn* note = Col(v, "colNote");
  note->OnGetDisplayText = [](TGridColumn*, int record, std::string& text) { text = "Note of " + IntToStr(record); };
  const int before = v->RowsInView(TRect{0, 0, 1200, 600});
  v->Preview = true;
  v->PreviewColumn = note;
  v->PreviewHeight = 30;
  ASSERT_TRUE(v->ShowsPreview());
  EXPECT_EQ(v->DataRowHeight(), v->RowHeight + 30);

  // The dump: the line under each data row, none under group rows.
  const std::vector<std::string> dump = Lines(v->Dump());
  int previews = 0;
  for (size_t i = 0; i < dump.size(); ++i) {
    const size_t at = dump[i].find("preview: ");
    if (at == std::string::npos) continue;
    ++previews;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(dump[i - 1].find("[-]"), std::string::npos) << "a preview under a group row";
  }
  EXPECT_EQ(previews, 6);
  const int row = RowWhere(v, "colLast", rows[2].last);
  ASSERT_GE(row, 0);
  const std::string expected = "preview: Note of " + IntToStr(v->Row(row).record);
  EXPECT_NE(v->Dump().find(expected), std::string::npos);

  // Painted: the text under the row's cells, the next row below the line.
  const TRect rect{0, 0, 1200, 600};
  TRecordingCanvas canvas;
  v->Paint(canvas, rect, 0);
  const TRect cell = v->CellRect(rect, 0, row, Col(v, "colLast"));
  const Item* text = nullptr;
  for (const Item& i : canvas.Items())
    if (i.kind == Item::Text && i.text == "Note of " + IntToStr(v->Row(row).record)) text = &i;
  ASSERT_NE(text, nullptr);
  EXPECT_GE(text->rect.Top, cell.Bottom);
  EXPECT_LT(text->rect.Top, cell.Bottom + 30);
  if (row + 1 < v->RowCount() && v->Row(row + 1).kind == TGridRow::Data) {
    EXPECT_EQ(v->CellRect(rect, 0, row + 1, Col(v, "colLast")).Top, cell.Top + v->DataRowHeight());
  }
  // A click on the preview line is a click on its row.
  const TGridView::THit hit = v->HitTest(rect, 0, cell.Left + 2, cell.Bottom + 10);
  EXPECT_EQ(hit.area, TGridView::THit::Row);
  EXPECT_EQ(hit.row, row);
  EXPECT_LT(v->RowsInView(rect), before);

  // The preview's column freed: no preview line any more.
  delete note;
  EXPECT_EQ(v->PreviewColumn, nullptr);
  EXPECT_EQ(v->Dump().find("preview: "), std::string::npos);
  EXPECT_EQ(v->DataRowHeight(), v->RowHeight);
}

}  // namespace
}  // namespace kstest
