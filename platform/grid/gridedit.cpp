// In-cell editing and the view's keys.
//
// The protocol: the first key typed into an editable cell opens its editor
// and puts the dataset into edit (once per row); the editor's value is
// written to the field on leaving the cell, by Enter or PostEditValue, and
// at once for editors with ImmediatePost; leaving the row posts it.
// Escape closes the editor without writing, a second Escape cancels the
// row.  The dataset's error events answer as they do everywhere: abort
// leaves the row in edit and focused.
#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/grid/grid.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/formatfloat.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/editors.h"

namespace ks {

std::string TGridView::EditRefusal(int row, const TGridColumn* column) const {
  if (row < 0 || row >= RowCount()) return "there is no row " + IntToStr(row);
  const TGridRow& r = rows_[static_cast<size_t>(row)];
  if (r.kind != TGridRow::Data) return "row " + IntToStr(row) + " is a group row";
  if (!CellSelect) return "view " + Name() + " selects whole rows only";
  if (!Editing) return "view " + Name() + " is not editable";
  if (column == nullptr) return "no cell is focused";
  if (column->ReadOnly || !column->Editing) return "column " + column->Name() + " is read-only";
  if (TField* f = column->Field()) {
    if (!f->CanModify()) return "field " + f->FieldName() + " cannot be modified";
  } else if (controller_->Bound() && !column->FieldName().empty()) {
    return "column " + column->Name() + " has no field";
  }
  bool allow = true;
  if (OnEditing) OnEditing(const_cast<TGridView*>(this), r.record, const_cast<TGridColumn*>(column), allow);
  if (!allow) return "OnEditing refused row " + IntToStr(row);
  return "";
}

bool TGridView::StartEdit(const std::string& initialText, bool replace) {
  const int rec = FocusedRecord();
  TGridColumn* col = focusedColumn_;
  TField* f = col != nullptr ? col->Field() : nullptr;
  if (f != nullptr) {
    MoveDataSetToFocus();
    TDataSet* ds = controller_->DataSet();
    if (ds->State() == dsBrowse) ds->Edit();
    rowEdited_ = true;
  } else if (OnEditStart) {
    OnEditStart(this, rec, col);
  }
  editing_ = true;
  editText_ = replace ? initialText : CellText(rec, col) + initialText;
  Invalidate();
  return true;
}

std::string TGridView::ShowEditor() {
  if (editing_) return "";
  const std::string why = EditRefusal(focusedRow_, focusedColumn_);
  if (!why.empty()) return why;
  const int rec = FocusedRecord();
  TField* f = focusedColumn_->Field();
  StartEdit(f != nullptr ? f->Text() : VarToStr(controller_->Value(rec, focusedColumn_)), true);
  return "";
}

namespace {

// The value an editor's text stands for, in the field's terms.
Variant EditorValue(const TGridColumn* col, const std::string& text) {
  const TGridEditorProperties& p = col->Properties();
  if (p.Kind == TGridEditorKind::ekImageComboBox) {
    for (const auto& item : p.ImageItems)
      if (SameText(item.Description, text) || item.Value == text) return Variant(item.Value);
  }
  if (LookupShowsOtherField(p)) return LookupKeyOfText(p, text);
  return Variant(text);
}

bool IsDateOrAmountColumn(const TGridColumn* col) {
  const TGridEditorKind kind = col->Properties().Kind;
  return kind == TGridEditorKind::ekDate || kind == TGridEditorKind::ekCurrency;
}

// False, after telling the user in words, when a date or amount cell's text
// does not read as one.
bool MistypedCellTold(const TGridColumn* col, const TField* f, const std::string& text) {
  const std::string trimmed = Trim(text);
  if (!IsDateOrAmountColumn(col) || trimmed.empty()) return true;
  const std::string caption = col->Caption.empty() ? f->Caption() : col->Caption;
  if (col->Properties().Kind == TGridEditorKind::ekDate) {
    TDateTime d = 0;
    if (TryStrToDate(trimmed, d, DefaultFormatSettings()) || TryStrToDateTime(trimmed, d, DefaultFormatSettings()))
      return true;
    ShowErrorMessage(MistypedDateMessage(caption));
    return false;
  }
  std::string number;
  const TFormatSettings& fs = DefaultFormatSettings();
  for (char c : trimmed)
    if (c != fs.ThousandSeparator && fs.CurrencyString.find(c) == std::string::npos) number += c;
  Currency c;
  if (TryStrToCurr(number, c, fs)) return true;
  ShowErrorMessage(MistypedAmountMessage(caption));
  return false;
}

}  // namespace

bool TGridView::PostEditValue() {
  if (!editing_) return true;
  TGridColumn* col = focusedColumn_;
  const int rec = FocusedRecord();
  if (col == nullptr || rec < 0) {
    editing_ = false;
    return true;
  }
  Variant value = EditorValue(col, editText_);
  const TGridEditorProperties& props = col->Properties();
  if (props.OnValidate) {
    const Variant before = value;
    std::string errorText;
    bool error = false;
    props.OnValidate(col, value, errorText, error);
    if (error) {
      ShowErrorMessage(errorText.empty() ? std::string("Invalid input value") : errorText);
      if (VarSameValue(before, value)) return false;  // refused: the focus stays in the cell
      editText_ = VarToStr(value);
    }
  }
  TField* f = col->Field();
  if (f != nullptr && !MistypedCellTold(col, f, VarToStr(value))) return false;  // the focus stays in the cell
  if (f != nullptr) {
    const std::string text = VarToStr(value);
    // A text that does not convert raises before anything is stored; the
    // editor stays open with what was typed.
    if (text.empty()) f->Clear();
    else f->SetText(text);
  } else {
    // Unbound cells keep the kind of value they hold when the text reads so.
    const Variant old = controller_->Value(rec, col);
    Variant stored(VarToStr(value));
    double d;
    if ((old.VarType() == varDouble || old.VarType() == varInteger) && TryStrToFloat(VarToStr(value), d))
      stored = Variant(d);
    if (VarToStr(value).empty()) stored = Variant();
    controller_->SetValue(rec, col, stored);
  }
  editing_ = false;
  editText_.clear();
  Invalidate();
  return true;
}

bool TGridView::SetEditText(const std::string& text, bool chosen) {
  if (!editing_) return false;
  if (text != editText_) {
    editText_ = text;
    Invalidate();
  }
  if (chosen && focusedColumn_ != nullptr && focusedColumn_->Properties().ImmediatePost) return PostEditValue();
  return true;
}

// A real editor over the cell (the grid's peer) types at its caret and
// hands its text back through SetEditText; without one the text grows at
// its end.
static bool PeerTypes(TGrid* grid, char key) { return grid != nullptr && grid->Peer && grid->Peer->TypeKey(key); }

void TGridView::HideEditor(bool post) {
  if (!editing_) return;
  if (post) {
    PostEditValue();
    return;
  }
  editing_ = false;
  editText_.clear();
  Invalidate();
}

void TGridView::PostRow() {
  if (editing_ && !PostEditValue()) return;
  TDataSet* ds = controller_->DataSet();
  if (ds != nullptr && (ds->State() == dsEdit || ds->State() == dsInsert)) ds->Post();
  rowEdited_ = false;
}

bool TGridView::LeaveRow() {
  if (editing_) {
    try {
      if (!PostEditValue()) return false;
    } catch (const EAbort&) {
      return false;
    }
  }
  TDataSet* ds = controller_->DataSet();
  if (ds == nullptr || !(ds->State() == dsEdit || ds->State() == dsInsert)) {
    rowEdited_ = false;
    return true;
  }
  try {
    ds->Post();
  } catch (const EAbort&) {
    // An abort answer keeps the row in edit and focused.
    return false;
  }
  rowEdited_ = false;
  return true;
}

bool TGridView::ToggleCheck() {
  TGridColumn* col = focusedColumn_;
  const TGridEditorProperties& p = col->Properties();
  const int rec = FocusedRecord();
  const std::string current = editing_ ? editText_ : VarToStr(controller_->Value(rec, col));
  const bool checked = SameText(current, p.ValueChecked) || (current == "True" && p.ValueChecked == "1");
  const std::string next = checked ? p.ValueUnchecked : p.ValueChecked;
  if (!editing_) StartEdit(next, true);
  else editText_ = next;
  if (p.ImmediatePost) return PostEditValue();
  return true;
}

std::vector<std::string> TGridView::EditorListItems(TGridColumn* column) {
  std::vector<std::string> out;
  TGridEditorProperties& p = column->Properties();
  switch (p.Kind) {
    case TGridEditorKind::ekComboBox: return p.Items;
    case TGridEditorKind::ekImageComboBox:
      for (const auto& i : p.ImageItems) out.push_back(i.Description);
      return out;
    case TGridEditorKind::ekLookupComboBox:
      for (const std::vector<std::string>& row : EditorListRows(column)) out.push_back(row.front());
      return out;
    default: return out;
  }
}

namespace {

std::vector<std::string> ListFieldNamesOf(const TGridEditorProperties& p) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= p.ListFieldNames.size()) {
    const size_t semi = p.ListFieldNames.find(';', start);
    const std::string name = Trim(p.ListFieldNames.substr(start, semi == std::string::npos ? std::string::npos
                                                                                            : semi - start));
    if (!name.empty()) names.push_back(name);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return names;
}

}  // namespace

std::vector<std::vector<std::string>> TGridView::EditorListRows(TGridColumn* column) {
  std::vector<std::vector<std::string>> out;
  TGridEditorProperties& p = column->Properties();
  if (p.Kind != TGridEditorKind::ekLookupComboBox) return out;
  if (p.OnInitPopup) p.OnInitPopup(column);
  TDataSet* ds = p.ListSource != nullptr ? p.ListSource->DataSet() : nullptr;
  if (ds == nullptr || !ds->Active()) return out;
  const std::vector<std::string> names = ListFieldNamesOf(p);
  // The shown field must exist; a missing further field shows empty.
  if (names.empty() || ds->FindField(names.front()) == nullptr) return out;
  std::vector<TField*> fields;
  for (const std::string& n : names) fields.push_back(ds->FindField(n));
  ds->DisableControls();
  TBookmark mark = ds->IsEmpty() ? TBookmark{} : ds->Bookmark();
  ds->First();
  while (!ds->Eof()) {
    std::vector<std::string> row;
    row.reserve(fields.size());
    for (TField* f : fields) row.push_back(f != nullptr ? f->DisplayText() : std::string());
    out.push_back(std::move(row));
    ds->Next();
  }
  if (!mark.empty()) ds->GotoBookmark(mark);
  ds->EnableControls();
  return out;
}

std::vector<std::string> TGridView::EditorListCaptions(const TGridColumn* column) {
  const TGridEditorProperties& p = column->Properties();
  std::vector<std::string> captions = ListFieldNamesOf(p);
  size_t start = 0;
  for (size_t i = 0; i < captions.size() && start <= p.ListColumnCaptions.size(); ++i) {
    const size_t semi = p.ListColumnCaptions.find(';', start);
    const std::string caption = Trim(p.ListColumnCaptions.substr(
        start, semi == std::string::npos ? std::string::npos : semi - start));
    if (!caption.empty()) captions[i] = caption;
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return captions;
}

bool TGridView::MoveFocusedCell(int delta) {
  const std::vector<TGridColumn*> cols = VisibleColumns();
  if (cols.empty()) return false;
  auto it = std::find(cols.begin(), cols.end(), focusedColumn_);
  int i = it == cols.end() ? 0 : static_cast<int>(it - cols.begin()) + delta;
  if (i >= 0 && i < static_cast<int>(cols.size())) {
    SetFocusedColumn(cols[static_cast<size_t>(i)]);
    return focusedColumn_ == cols[static_cast<size_t>(i)];
  }
  // Past the last cell: the first cell of the next row (and back).
  const int row = focusedRow_ + (delta > 0 ? 1 : -1);
  if (row < 0 || row >= RowCount()) return false;
  if (editing_ && !PostEditValue()) return false;
  if (!SetFocusedRow(row)) return false;
  SetFocusedColumn(delta > 0 ? cols.front() : cols.back());
  return true;
}

void TGridView::KeyDown(TKey& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (key == 0) return;
  if (focusedColumn_ != nullptr && focusedColumn_->Properties().Kind == TGridEditorKind::ekImageComboBox &&
      focusedColumn_->Properties().ClearKey != 0 && ShortCut(key, shift) == focusedColumn_->Properties().ClearKey) {
    key = 0;
    LastRefusal = EditRefusal(focusedRow_, focusedColumn_);
    if (!LastRefusal.empty()) return;
    if (!editing_) StartEdit("", true);
    else editText_.clear();
    if (focusedColumn_->Properties().ImmediatePost) PostEditValue();
    Invalidate();
    return;
  }
  const TKey k = key;
  switch (k) {
    case VK_ESCAPE:
      if (editing_) {
        HideEditor(false);
        key = 0;
      } else if (TDataSet* ds = controller_->DataSet();
                 ds != nullptr && (ds->State() == dsEdit || ds->State() == dsInsert)) {
        ds->Cancel();
        rowEdited_ = false;
        key = 0;
      }
      break;
    case VK_RETURN:
      if (editing_) {
        if (!PostEditValue()) {
          key = 0;
          break;
        }
      }
      if (GoToNextCellOnEnter && CellSelect) {
        MoveFocusedCell(1);
        key = 0;
      }
      break;
    case VK_TAB:
      if (CellSelect) {
        MoveFocusedCell((shift & ssShift) != 0 ? -1 : 1);
        key = 0;
      }
      break;
    case VK_LEFT:
    case VK_RIGHT:
      if (!editing_ && CellSelect) {
        MoveFocusedCell(k == VK_RIGHT ? 1 : -1);
        key = 0;
      }
      break;
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT: {
      if (RowCount() == 0) break;
      // Home and End move an open editor's caret, not the focus.
      if (editing_ && (k == VK_HOME || k == VK_END)) break;
      // A page is what the grid shows: the rows that fit, less one, so the
      // last row of one page is the first of the next.
      int page = 10;
      if (grid_ != nullptr && grid_->Height() > 0)
        page = std::max(1, RowsInView(TRect{0, 0, grid_->ViewWidth(), grid_->Height()}) - 1);
      int row = focusedRow_;
      if (k == VK_UP) row = std::max(0, row - 1);
      else if (k == VK_DOWN) row = std::min(RowCount() - 1, row + 1);
      else if (k == VK_HOME) row = 0;
      else if (k == VK_END) row = RowCount() - 1;
      else if (k == VK_PRIOR) row = std::max(0, row - page);
      else row = std::min(RowCount() - 1, row + page);
      FocusCell(row, focusedColumn_, (shift & ssShift) != 0 ? ssShift : 0);
      key = 0;
      break;
    }
    case VK_F2:
      // F2 opens the focused cell's editor (a check box has none: Space and
      // a click toggle it).
      if (!editing_ && (shift & (ssCtrl | ssAlt)) == 0 && (focusedColumn_ == nullptr ||
          focusedColumn_->Properties().Kind != TGridEditorKind::ekCheckBox)) {
        LastRefusal = ShowEditor();
        key = 0;
      }
      break;
    case VK_SPACE:
      if (!editing_ && focusedColumn_ != nullptr &&
          focusedColumn_->Properties().Kind == TGridEditorKind::ekCheckBox) {
        LastRefusal = EditRefusal(focusedRow_, focusedColumn_);
        if (LastRefusal.empty()) ToggleCheck();
        key = 0;
      }
      break;
    case VK_BACK:
      if (editing_) {
        if (!PeerTypes(grid_, '\b') && !editText_.empty()) editText_.pop_back();
        key = 0;
        Invalidate();
      } else if (!incSearch_.empty()) {
        incSearch_.pop_back();
        key = 0;
      }
      break;
    default: break;
  }
}

void TGridView::KeyPress(char& key) {
  const char ch = key;
  if (static_cast<unsigned char>(ch) < 32) return;
  LastRefusal.clear();
  // A date or an amount takes no letters, typed into its cell or starting
  // its edit.
  const bool refusedLetter = focusedColumn_ != nullptr && IsDateOrAmountColumn(focusedColumn_) && IsLetter(ch);
  if (editing_ && refusedLetter) {
    key = 0;
    return;
  }
  if (editing_) {
    if (!PeerTypes(grid_, ch)) editText_ += ch;
    key = 0;
    Invalidate();
    return;
  }
  const bool searchHere = IncSearch && (IncSearchItem == nullptr || !CellSelect || !Editing ||
                                        focusedColumn_ == IncSearchItem || focusedColumn_ == nullptr);
  if (searchHere) {
    const std::string text = incSearch_ + ch;
    if (!IncrementalSearch(text)) LastRefusal = "no row starts with \"" + text + "\"";
    key = 0;
    return;
  }
  if (refusedLetter) {
    key = 0;
    return;
  }
  LastRefusal = EditRefusal(focusedRow_, focusedColumn_);
  if (!LastRefusal.empty()) return;
  if (focusedColumn_->Properties().Kind == TGridEditorKind::ekCheckBox) {
    if (ch == ' ') ToggleCheck();
    key = 0;
    return;
  }
  StartEdit(std::string(1, ch), true);
  key = 0;
}

}  // namespace ks
