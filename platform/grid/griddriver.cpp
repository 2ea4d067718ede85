/*
 * Plays a user's gestures on a grid view and reports whether the view accepted them. A gesture
 * typically looks up its column, writes a note, makes the view's call through Dispatch and hands
 * the answer to Refused, where an empty string means success. Type and Key read the view's own
 * LastRefusal instead, because key handlers return nothing. The refusal text is shared by the
 * verbs and overwritten at the next check, so it has to be read before another verb runs.
 */
#include "platform/grid/griddriver.h"

#include "platform/ui/forms.h"

namespace ks {

// Returns true when there is a refusal, so callers return its negation. The reason is stored even
// when empty, which is how a successful verb wipes the refusal of an earlier one.
bool TGridDriver::Refused(TGridView* view, const std::string& action, const std::string& why) {
  refusal_ = why;
  if (why.empty()) return false;
  const std::string text = "cannot " + action + " in " + view->Name() + ": " + why;
  ui_.Note(text);
  // ExpectRefusals silences only the failure callback; the note above is written either way.
  if (!ExpectRefusals && ui_.OnFailure) ui_.OnFailure(text);
  return true;
}

// A null result has already been reported through Refused, so callers just return false and must
// not report it again.
TGridColumn* TGridDriver::Column(TGridView* view, const std::string& name) {
  TGridColumn* c = view->FindColumn(name);
  if (c == nullptr) Refused(view, "find column " + name, "the view has no such column");
  return c;
}

// Callers capture their locals by reference and read the answer straight afterwards, so fn must
// have run by the time this returns. Pumping here means the answer is judged after the UI has
// handled what the gesture set off.
void TGridDriver::Dispatch(TGridView* view, const std::function<void()>& fn) {
  Application->Dispatch(view, fn);
  ui_.Pump();
}

bool TGridDriver::FocusRow(TGridView* view, int row) {
  ui_.Note("focus row " + IntToStr(row) + " of " + view->Name());
  std::string why;
  // Passes the column that is already focused, so only the row changes.
  Dispatch(view, [&] { why = view->FocusCell(row, view->FocusedColumn()); });
  return !Refused(view, "focus row " + IntToStr(row), why);
}

// Stops at the first refusal without undoing earlier clicks: for rows 2, 5, 9 with 5 refused, row
// 2 has been clicked and 9 is not tried. An empty list succeeds and leaves the last refusal as it
// was.
bool TGridDriver::Select(TGridView* view, const std::vector<int>& rows) {
  for (int r : rows) {
    ui_.Note("ctrl-click row " + IntToStr(r) + " of " + view->Name());
    std::string why;
    Dispatch(view, [&] { why = view->ClickCell(r, nullptr, ssCtrl); });
    if (Refused(view, "select row " + IntToStr(r), why)) return false;
  }
  return true;
}

bool TGridDriver::ClickCell(TGridView* view, int row, const std::string& column, TShiftState shift) {
  TGridColumn* c = Column(view, column);
  if (c == nullptr) return false;
  ui_.Note("click " + view->Name() + " row " + IntToStr(row) + " " + column);
  std::string why;
  Dispatch(view, [&] { why = view->ClickCell(row, c, shift); });
  return !Refused(view, "click row " + IntToStr(row) + " " + column, why);
}

bool TGridDriver::MouseClickCell(TGridView* view, int row, const std::string& column, TShiftState shift) {
  TGridColumn* c = Column(view, column);
  if (c == nullptr) return false;
  ui_.Note("mouse click " + view->Name() + " row " + IntToStr(row) + " " + column);
  std::string why;
  Dispatch(view, [&] { why = view->MouseClickCell(row, c, shift); });
  return !Refused(view, "click row " + IntToStr(row) + " " + column, why);
}

// Translates a displayed row into a record index. The two differ once the view is grouped, as
// group rows take up row numbers too: with a group row at 0, the first record sits at row 1.
int TGridDriver::MasterRecord(TGridView* view, int row, TGridLevel* detail, const std::string& action) {
  if (detail == nullptr || detail->GridView() == nullptr) {
    Refused(view, action, "there is no such detail level");
    return -1;
  }
  // The range test must come before Row(row) is read. The grid test belongs here because the
  // detail verbs call view->Grid() without checking it again.
  if (view->Grid() == nullptr || row < 0 || row >= view->RowCount() || view->Row(row).kind != TGridRow::Data) {
    Refused(view, action, "there is no master row " + IntToStr(row));
    return -1;
  }
  return view->Row(row).record;
}

// The detail index is not checked here; the grid judges it and its answer becomes the refusal.
bool TGridDriver::DetailClick(TGridView* view, int row, TGridLevel* detail, int detailIndex,
                              const std::string& column, TShiftState shift) {
  const std::string action = "click detail row " + IntToStr(detailIndex) + " under row " + IntToStr(row);
  const int master = MasterRecord(view, row, detail, action);
  if (master < 0) return false;
  TGridColumn* c = nullptr;
  // The column belongs to the detail view, so a missing one is refused in that view's name, while
  // the other refusals name the master view. An empty name leaves c null, meaning no particular
  // column.
  if (!column.empty() && (c = Column(detail->GridView(), column)) == nullptr) return false;
  ui_.Note("click " + detail->GridView()->Name() + " detail row " + IntToStr(detailIndex) + " under " +
           view->Name() + " row " + IntToStr(row) + (column.empty() ? "" : " " + column));
  std::string why;
  Dispatch(view, [&] { why = view->Grid()->DetailClick(detail, master, detailIndex, c, shift); });
  return !Refused(view, action, why);
}

bool TGridDriver::DetailDoubleClick(TGridView* view, int row, TGridLevel* detail, int detailIndex) {
  const std::string action = "double-click detail row " + IntToStr(detailIndex) + " under row " + IntToStr(row);
  const int master = MasterRecord(view, row, detail, action);
  if (master < 0) return false;
  ui_.Note("double-click " + detail->GridView()->Name() + " detail row " + IntToStr(detailIndex) + " under " +
           view->Name() + " row " + IntToStr(row));
  std::string why;
  Dispatch(view, [&] { why = view->Grid()->DetailDoubleClick(detail, master, detailIndex); });
  return !Refused(view, action, why);
}

bool TGridDriver::ClickHeader(TGridView* view, const std::string& column, TShiftState shift) {
  TGridColumn* c = Column(view, column);
  if (c == nullptr) return false;
  ui_.Note("click header " + view->Name() + "." + column);
  std::string why;
  Dispatch(view, [&] { why = view->ClickHeader(c, shift); });
  return !Refused(view, "click header " + column, why);
}

bool TGridDriver::DoubleClick(TGridView* view, int row) {
  ui_.Note("double-click " + view->Name() + " row " + IntToStr(row));
  std::string why;
  Dispatch(view, [&] { why = view->DoubleClick(row); });
  return !Refused(view, "double-click row " + IntToStr(row), why);
}

bool TGridDriver::Expand(TGridView* view, int row) {
  ui_.Note("expand " + view->Name() + " row " + IntToStr(row));
  std::string why;
  Dispatch(view, [&] { why = view->ToggleExpand(row); });
  return !Refused(view, "expand row " + IntToStr(row), why);
}

bool TGridDriver::Find(TGridView* view, const std::string& column, const std::string& text) {
  TGridColumn* c = Column(view, column);
  if (c == nullptr) return false;
  // In a view that selects whole rows the focused column is left alone; the name then only has to
  // exist.
  if (view->CellSelect && view->FocusedColumn() != c) Dispatch(view, [&] { view->SetFocusedColumn(c); });
  return Type(view, text);
}

// Sends key down, key press and key up for each character. Keys go through the parent form when
// there is one, so its handlers get their turn; otherwise the grid gets down and press directly.
bool TGridDriver::Type(TGridView* view, const std::string& text) {
  ui_.Note("type " + view->Name() + " \"" + text + "\"");
  TGrid* grid = view->Grid();
  if (grid == nullptr) return !Refused(view, "type", "the view is in no grid");
  TForm* form = grid->ParentForm();
  // The form passes keys to its active control, so the grid has to be that control before the
  // first key is sent.
  if (form != nullptr && form->ActiveControl() != grid && grid->CanFocus()) ui_.Focus(grid);
  for (char ch : text) {
    TKey key = 0;
    TShiftState shift = 0;
    CharToKey(ch, key, shift);
    Dispatch(view, [&] {
      TKey down = key;
      if (form != nullptr) form->DispatchKeyDown(down, shift);
      else grid->KeyDown(down, shift);
      // A key-down handler that sets the key to 0 has consumed it, and no press follows.
      if (down != 0) {
        char c = ch;
        // Cleared only when a press follows. Space on a read-only check box is refused in the
        // view's KeyDown, which also zeroes the key, and that refusal has to last until the check
        // after the dispatch.
        view->LastRefusal.clear();
        if (form != nullptr) form->DispatchKeyPress(c);
        else grid->KeyPress(c);
      }
      TKey up = key;
      if (form != nullptr) form->DispatchKeyUp(up, shift);
    });
    // Checked per character, so typing ab into a read-only cell stops at a and b is never sent.
    // Characters accepted before a refusal stay typed.
    if (Refused(view, "type \"" + std::string(1, ch) + "\"", view->LastRefusal)) return false;
  }
  return true;
}

bool TGridDriver::Key(TGridView* view, TKey key, TShiftState shift) {
  TGrid* grid = view->Grid();
  if (grid == nullptr) return !Refused(view, "press a key", "the view is in no grid");
  // Cleared first, since a key that the view accepts need not touch it and an old refusal would
  // then fail this verb.
  view->LastRefusal.clear();
  if (grid->CanFocus()) return ui_.Key(grid, key, shift) && !Refused(view, "press a key", view->LastRefusal);
  // A grid that cannot take the focus gets the key down directly, with no press or key up. The
  // copy is needed because KeyDown may change the key.
  Dispatch(view, [&] {
    TKey k = key;
    grid->KeyDown(k, shift);
  });
  return !Refused(view, "press a key", view->LastRefusal);
}

// Clicking moves the focus, the first character replaces the cell's old content, and Enter writes
// the value to the field. Enter does not itself post the row. With an empty text no key is typed,
// so this does not clear a cell.
bool TGridDriver::EditCell(TGridView* view, int row, const std::string& column, const std::string& text) {
  if (!ClickCell(view, row, column)) return false;
  if (!Type(view, text)) return false;
  return Key(view, VK_RETURN);
}

bool TGridDriver::ResizeColumn(TGridView* view, const std::string& column, int width) {
  TGridColumn* c = Column(view, column);
  if (c == nullptr) return false;
  ui_.Note("drag the border of " + view->Name() + "." + column + " to width " + IntToStr(width));
  std::string why;
  Dispatch(view, [&] { why = view->ResizeColumn(c, width); });
  return !Refused(view, "resize " + column, why);
}

bool TGridDriver::DragColumnBorder(TGridView* view, const std::string& column, int right, int viewWidth) {
  TGridColumn* c = Column(view, column);
  if (c == nullptr) return false;
  ui_.Note("drag the border of " + view->Name() + "." + column + " to " + IntToStr(right) + " in a view " +
           IntToStr(viewWidth) + " wide");
  std::string why;
  Dispatch(view, [&] { why = view->DragColumnBorder(c, right, viewWidth); });
  return !Refused(view, "resize " + column, why);
}

bool TGridDriver::MoveColumn(TGridView* view, const std::string& column, const std::string& target, bool after) {
  TGridColumn* c = Column(view, column);
  // The target is looked up only when the source exists, so one call reports at most one missing
  // column, and testing t covers both.
  TGridColumn* t = c != nullptr ? Column(view, target) : nullptr;
  if (t == nullptr) return false;
  ui_.Note("drag header " + view->Name() + "." + column + (after ? " after " : " before ") + target);
  std::string why;
  Dispatch(view, [&] { why = view->MoveColumn(c, t, after); });
  return !Refused(view, "move " + column, why);
}

bool TGridDriver::MoveBand(TGridView* view, int band, int target, bool after) {
  const std::string what = "band " + IntToStr(band);
  // Both numbers must lie in 0 to BandCount() - 1 before Bands() is called with them. The test
  // precedes the note, so a drag that cannot start is not noted as one.
  if (band < 0 || band >= view->BandCount() || target < 0 || target >= view->BandCount())
    return !Refused(view, "move " + what, "the view has no such band");
  ui_.Note("drag " + what + " of " + view->Name() + (after ? " after band " : " before band ") + IntToStr(target));
  std::string why;
  Dispatch(view, [&] { why = view->MoveBand(view->Bands(band), view->Bands(target), after); });
  return !Refused(view, "move " + what, why);
}

bool TGridDriver::GroupBy(TGridView* view, const std::string& column, int position) {
  TGridColumn* c = Column(view, column);
  if (c == nullptr) return false;
  ui_.Note(position < 0 ? "drag " + view->Name() + "." + column + " out of the group-by box"
                        : "drag header " + view->Name() + "." + column + " to the group-by box at " +
                              IntToStr(position));
  std::string why;
  // A negative position is passed on unchanged; it is what asks the view to ungroup.
  Dispatch(view, [&] { why = view->GroupByColumn(c, position); });
  return !Refused(view, (position < 0 ? "ungroup " : "group by ") + column, why);
}

// Reads the text directly, with no dispatch or note. A missing column is refused and gives an
// empty string, the same result as an empty footer.
std::string TGridDriver::Footer(TGridView* view, const std::string& column) {
  TGridColumn* c = Column(view, column);
  return c != nullptr ? view->FooterText(c) : std::string();
}

}  // namespace ks
