// TGridDriver: the headless driver's grid verbs.
//
// Each verb acts as a user would, through the view's entry points inside the
// application's dispatch (so an exception shows as the platform shows it),
// and writes a transcript line.  What a user could not do is refused: the
// verb returns false, LastRefusal() names the cause, and unless refusals
// are expected it is a failure of the script.
#pragma once

#include <string>
#include <vector>

#include "platform/grid/grid.h"
#include "platform/ui/headless.h"

namespace ks {

class TGridDriver {
 public:
  explicit TGridDriver(THeadlessBackend& ui) : ui_(ui) {}

  bool FocusRow(TGridView* view, int row);
  // Ctrl-clicks the rows in this order.
  bool Select(TGridView* view, const std::vector<int>& rows);
  bool ClickCell(TGridView* view, int row, const std::string& column, TShiftState shift = 0);
  // A click of the pointer on a cell: on the focused cell it opens the
  // editor (a refusal of the editor fails the verb).
  bool MouseClickCell(TGridView* view, int row, const std::string& column, TShiftState shift = 0);
  // Clicks (double-clicks) detail record `detailIndex` of `detail` under
  // master row `row` of `view`, on the detail view's `column` ("" for none).
  bool DetailClick(TGridView* view, int row, TGridLevel* detail, int detailIndex, const std::string& column = "",
                   TShiftState shift = 0);
  bool DetailDoubleClick(TGridView* view, int row, TGridLevel* detail, int detailIndex);
  bool ClickHeader(TGridView* view, const std::string& column, TShiftState shift = 0);
  bool DoubleClick(TGridView* view, int row);
  bool Expand(TGridView* view, int row);
  // Focuses the column and types the text (the view's incremental search).
  bool Find(TGridView* view, const std::string& column, const std::string& text);
  // Types into the focused cell, one key at a time.
  bool Type(TGridView* view, const std::string& text);
  bool Key(TGridView* view, TKey key, TShiftState shift = 0);
  // Clicks the cell, types the text and presses Enter.
  bool EditCell(TGridView* view, int row, const std::string& column, const std::string& text);
  std::string Footer(TGridView* view, const std::string& column);
  // Header gestures: drags a header's right border to `width`; drags a
  // header onto another (before it, after it with `after`); drags band
  // `band`'s header onto band `target`'s; drags a header into the group-by
  // box at button slot `position` (0: before the first button), or, with
  // -1, a grouped column's button out of the box.
  bool ResizeColumn(TGridView* view, const std::string& column, int width);
  // Drags a header's right border to `right` (from the view's left) in a
  // view `viewWidth` wide, as the pointer does (auto width included).
  bool DragColumnBorder(TGridView* view, const std::string& column, int right, int viewWidth);
  bool MoveColumn(TGridView* view, const std::string& column, const std::string& target, bool after = false);
  bool MoveBand(TGridView* view, int band, int target, bool after = false);
  bool GroupBy(TGridView* view, const std::string& column, int position);

  const std::string& LastRefusal() const { return refusal_; }
  bool ExpectRefusals = false;

 private:
  bool Refused(TGridView* view, const std::string& action, const std::string& why);
  TGridColumn* Column(TGridView* view, const std::string& name);
  // The record of master row `row` (-1 and a refusal when it is none).
  int MasterRecord(TGridView* view, int row, TGridLevel* detail, const std::string& action);
  void Dispatch(TGridView* view, const std::function<void()>& fn);
  THeadlessBackend& ui_;
  std::string refusal_;
};

}  // namespace ks
