// The grid's components: columns, bands, summary items, levels and the grid
// control itself.
#include "platform/grid/grid.h"
#include "platform/grid/grid_lists.h"

#include <algorithm>
#include <iostream>

#include "platform/data/dataset.h"

namespace ks {

namespace {

using gridlists::EraseComponent;
using gridlists::EraseValue;

// The handler sits in a function-local static, constructed on the first call, so a line logged
// while other globals are still being initialized finds an empty handler instead of an
// unconstructed one.
std::function<void(const std::string&)>& LogHandler() {
  static std::function<void(const std::string&)> handler;
  return handler;
}

}  // namespace

void SetGridLogHandler(std::function<void(const std::string& line)> handler) { LogHandler() = std::move(handler); }

// The "grid: " prefix is added only on standard error; a handler gets the bare line. Setting an
// empty handler brings the standard error output back.
void GridLog(const std::string& line) {
  if (LogHandler()) LogHandler()(line);
  else std::cerr << "grid: " << line << "\n";
}

// ---- TGridColumn ----

TGridColumn::TGridColumn(TComponent* owner) : TComponent(owner) {}

TGridColumn::~TGridColumn() {
  if (view_ != nullptr) view_->RemoveColumn(this);
}

// view_ is not written here: RemoveColumn and AddColumn keep it in step with the view's column
// list, so a change to one side must go through them.
void TGridColumn::SetView(TGridView* view) {
  if (view == view_) return;
  if (view_ != nullptr) view_->RemoveColumn(this);
  if (view != nullptr) view->AddColumn(this);
}

void TGridColumn::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  if (view_ != nullptr) view_->ColumnsChanged();
}

// The field is looked up by name on each call and not kept, so the result follows a change of data
// source or dataset.
TField* TGridColumn::Field() const {
  if (view_ == nullptr || fieldName_.empty()) return nullptr;
  TDataSet* ds = view_->DataController().DataSet();
  return ds != nullptr ? ds->FindField(fieldName_) : nullptr;
}

void TGridColumn::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  if (view_ != nullptr) view_->Invalidate();
}

// A negative width becomes 0. MinWidth is not applied here, so the stored width may be below it.
void TGridColumn::SetWidth(int w) {
  width_ = std::max(0, w);
  if (view_ != nullptr) view_->Invalidate();
}

// There is no early return for an equal value: setting left alignment on a new column changes no
// value, but alignmentSet_ must still turn on to override the right alignment that numbers and
// dates get by default.
void TGridColumn::SetAlignment(TAlignment a) {
  alignment_ = a;
  alignmentSet_ = true;
  if (view_ != nullptr) view_->Invalidate();
}

void TGridColumn::SetBandIndex(int b) {
  bandIndex_ = b;
  if (view_ != nullptr) view_->Invalidate();
}

int TGridColumn::Index() const {
  if (view_ == nullptr) return -1;
  const auto& cols = view_->columns_;
  return static_cast<int>(std::find(cols.begin(), cols.end(), this) - cols.begin());
}

// The index is the column's final position, hidden columns counted. With A B C D, moving A to 2
// erases it (B C D) and inserts it at 2, giving B C A D. The clamp to size - 1 is also the end of
// the shortened list, so the insert stays in range.
void TGridColumn::SetIndex(int index) {
  if (view_ == nullptr) return;
  auto& cols = view_->columns_;
  index = std::clamp(index, 0, static_cast<int>(cols.size()) - 1);
  cols.erase(cols.begin() + Index());
  cols.insert(cols.begin() + index, this);
  view_->Invalidate();
}

void TGridColumn::SetSortOrder(TGridSortOrder o) {
  if (o == sortOrder_) return;
  sortOrder_ = o;
  if (o == TGridSortOrder::soNone) {
    sortIndex_ = -1;
  } else if (sortIndex_ < 0 && view_ != nullptr) {
    // sortOrder_ is already set, so this column is expected in the count: with two others sorted,
    // a size of 3 gives index 2, after theirs. An empty list would give -1, the mark of an
    // unsorted column, so that is raised to 0. A column that is already sorted keeps its index
    // when only its direction changes.
    sortIndex_ = static_cast<int>(view_->SortingColumns().size()) - 1;
    if (sortIndex_ < 0) sortIndex_ = 0;
  }
  if (view_ != nullptr) view_->Rebuild();
}

void TGridColumn::SetSortIndex(int i) {
  sortIndex_ = i;
  if (view_ != nullptr) view_->Rebuild();
}

// -1 means not grouped. Other columns' group indexes are not renumbered here.
void TGridColumn::SetGroupIndex(int i) {
  if (i == groupIndex_) return;
  groupIndex_ = i;
  if (view_ != nullptr) view_->Rebuild();
}

// With a repository item set, a write through this reference changes every column sharing that
// item. The column's own properties_ stay as they were and apply again once the item is gone.
TGridEditorProperties& TGridColumn::Properties() {
  return repositoryItem_ != nullptr ? repositoryItem_->Properties : properties_;
}

const TGridEditorProperties& TGridColumn::Properties() const {
  return repositoryItem_ != nullptr ? repositoryItem_->Properties : properties_;
}

// The free notification lets Notification clear the pointer when the item is destroyed first.
// Unregistering before registering also covers setting the same item twice.
void TGridColumn::SetRepositoryItem(TGridEditRepositoryItem* item) {
  if (repositoryItem_ != nullptr) repositoryItem_->RemoveFreeNotification(this);
  repositoryItem_ = item;
  if (item != nullptr) item->FreeNotification(this);
}

void TGridColumn::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == repositoryItem_) repositoryItem_ = nullptr;
}

// ---- TGridSummaryItem ----

TGridSummaryItem::~TGridSummaryItem() = default;

void TGridSummaryItem::SetColumn(TGridColumn* c) {
  if (column_ != nullptr) column_->RemoveFreeNotification(this);
  column_ = c;
  if (c != nullptr) c->FreeNotification(this);
}

void TGridSummaryItem::SetDisplayColumn(TGridColumn* c) {
  if (displayColumn_ != nullptr) displayColumn_->RemoveFreeNotification(this);
  displayColumn_ = c;
  if (c != nullptr) c->FreeNotification(this);
}

void TGridSummaryItem::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  // Both pointers are tested because one column may fill both roles. When only the display column
  // goes, DisplayColumn() falls back to the summed one.
  if (component == column_) column_ = nullptr;
  if (component == displayColumn_) displayColumn_ = nullptr;
}

// ---- TGridLevel ----

TGridLevel::TGridLevel(TComponent* owner) : TComponent(owner) {}

TGridLevel::~TGridLevel() {
  Destroying();
  SetParentLevel(nullptr);
  // Child levels are not deleted with their parent; they stay alive without one.
  for (TGridLevel* c : children_) c->parent_ = nullptr;
  if (view_ != nullptr) view_->SetLevel(nullptr);
}

void TGridLevel::SetGridView(TGridView* view) {
  if (view_ != nullptr) {
    view_->SetLevel(nullptr);
    view_->RemoveFreeNotification(this);
  }
  view_ = view;
  if (view != nullptr) {
    view->SetLevel(this);
    view->FreeNotification(this);
    if (grid_ != nullptr) {
      // SetGrid is called separately because AddView returns early for a view already in the
      // grid's list, without touching its grid.
      view->SetGrid(grid_);
      grid_->AddView(view);
    }
  }
}

void TGridLevel::SetParentLevel(TGridLevel* parent) {
  if (parent_ != nullptr) {
    EraseValue(parent_->children_, this);
    parent_->RemoveFreeNotification(this);
  }
  parent_ = parent;
  if (parent != nullptr) {
    parent->children_.push_back(this);
    parent->FreeNotification(this);
    // The grid is inherited only at this moment, so a parent has to be in its grid before its
    // detail levels are attached. Clearing the parent leaves grid_ as it was.
    if (parent->grid_ != nullptr) {
      grid_ = parent->grid_;
      if (view_ != nullptr) {
        view_->SetGrid(grid_);
        grid_->AddView(view_);
      }
    }
  }
}

void TGridLevel::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == view_) view_ = nullptr;
  if (component == parent_) parent_ = nullptr;
  EraseComponent(children_, component);
}

// ---- TGrid ----

TGrid::TGrid(TComponent* owner) : TWindowedControl(owner) {
  SetColor(clWindow);
  SetBounds(0, 0, 400, 250);
}

// Views and levels are not deleted here; only their pointers back to the grid are cleared.
TGrid::~TGrid() {
  Destroying();
  for (TGridView* v : views_) v->SetGrid(nullptr);
  for (TGridLevel* l : levels_) l->SetGrid(nullptr);
}

void TGrid::AddLevel(TGridLevel* level) {
  if (std::find(levels_.begin(), levels_.end(), level) != levels_.end()) return;
  levels_.push_back(level);
  level->FreeNotification(this);
  level->SetGrid(this);
  if (TGridView* v = level->GridView()) {
    v->SetGrid(this);
    AddView(v);
    // The first level added with a view decides the active view. A level that gets its view later
    // does not set active_; ActiveView then finds it by searching the levels.
    if (active_ == nullptr) active_ = v;
  }
}

TGridView* TGrid::ActiveView() const {
  if (active_ != nullptr) return active_;
  for (TGridLevel* l : levels_)
    if (l->GridView() != nullptr) return l->GridView();
  return views_.empty() ? nullptr : views_.front();
}

TGridView* TGrid::FocusedView() const {
  // focused_ is looked up among the listed views and not returned directly, because Notification
  // takes a removed view out of views_ but leaves focused_ alone. No match means the active view
  // has the keys.
  for (TGridView* v : views_)
    if (v == focused_) return v;
  return ActiveView();
}

void TGrid::SetFocusedView(TGridView* view) {
  // Focus on the active view is stored as nullptr, so it has one form: going back from a detail
  // view fires the event once, and repeating the call fires nothing.
  if (view == ActiveView()) view = nullptr;
  if (view == focused_) return;
  focused_ = view;
  if (OnFocusedViewChanged) OnFocusedViewChanged(this);
}

// The view must not be null, since it is used unchecked at the end. Focus returns to it without
// firing OnFocusedViewChanged.
void TGrid::SetActiveView(TGridView* view) {
  AddView(view);
  active_ = view;
  focused_ = nullptr;
  if (!levels_.empty()) levels_.front()->SetGridView(view);
  view->Invalidate();
}

void TGrid::AddView(TGridView* view) {
  if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->SetGrid(this);
  view->FreeNotification(this);
}

void TGrid::Notification(TComponent* component, TOperation operation) {
  TWindowedControl::Notification(component, operation);
  if (operation != opRemove) return;
  EraseComponent(levels_, component);
  EraseComponent(views_, component);
  if (component == active_) active_ = nullptr;
}

// The result holds record numbers of the detail view, in its sorted order and without the records
// its filter drops. Each call walks all of that view's sorted records, comparing link keys as
// text.
std::vector<int> TGrid::DetailRecords(TGridLevel* detail, int masterRecord) const {
  std::vector<int> out;
  TGridView* master = ActiveView();
  TGridView* dv = detail != nullptr ? detail->GridView() : nullptr;
  if (master == nullptr || dv == nullptr || masterRecord < 0 || masterRecord >= master->DataController().RecordCount())
    return out;
  const std::string& link = master->DataController().Record(masterRecord).LinkKey;
  for (int r : dv->SortedRecords())
    if (dv->DataController().Record(r).LinkKey == link) out.push_back(r);
  return out;
}

bool TGrid::DetailExpanded(int masterRecord) const {
  TGridView* master = ActiveView();
  if (master == nullptr || masterRecord < 0 || masterRecord >= master->DataController().RecordCount()) return false;
  // Expansion is stored by record key, not number, so it still finds the right row after a reload
  // or sort renumbers the records.
  return expandedMasters_.count(master->DataController().Record(masterRecord).Key) != 0;
}

void TGrid::SetDetailExpanded(int masterRecord, bool expanded) {
  TGridView* master = ActiveView();
  if (master == nullptr || masterRecord < 0 || masterRecord >= master->DataController().RecordCount()) return;
  // The key is copied because the expanding handler may open or reload data, which could
  // invalidate a reference into the records.
  const std::string key = master->DataController().Record(masterRecord).Key;
  if (!expanded) {
    expandedMasters_.erase(key);
  } else if (expandedMasters_.count(key) == 0) {
    // The handler is asked until it first allows the row. Expand, collapse and expand again asks
    // once; a refusal leaves the key out, so the next attempt asks again.
    if (expandedOnce_.count(key) == 0) {
      bool allow = true;
      if (OnDetailExpanding) OnDetailExpanding(this, masterRecord, allow);
      if (!allow) return;
      expandedOnce_.insert(key);
    }
    expandedMasters_.insert(key);
  }
  master->Invalidate();
}

// Collapsing clears every key, including those of rows now filtered out. Expanding covers only
// rows passing the filter, and the handler may refuse each one that has not expanded before.
void TGrid::ExpandAllDetails(bool expanded) {
  TGridView* master = ActiveView();
  if (master == nullptr) return;
  if (!expanded) {
    expandedMasters_.clear();
  } else {
    for (int r : master->SortedRecords()) SetDetailExpanded(r, true);
  }
  master->Invalidate();
}

// Turns a position among one master's details into a row of the detail view: with records 4, 7 and
// 9, index 1 means record 7, whose row is then looked up. A null detail yields no records and
// stops at the range check, before it is dereferenced. `why` is set only on failure.
int TGrid::DetailRow(TGridLevel* detail, int masterRecord, int detailIndex, std::string& why) const {
  if (!DetailExpanded(masterRecord)) {
    why = "the master row is not expanded";
    return -1;
  }
  const std::vector<int> recs = DetailRecords(detail, masterRecord);
  if (detailIndex < 0 || detailIndex >= static_cast<int>(recs.size())) {
    why = "no such detail row";
    return -1;
  }
  const int row = detail->GridView()->RowOfRecord(recs[static_cast<size_t>(detailIndex)]);
  if (row < 0) why = "the detail row is not shown";
  return row;
}

std::string TGrid::DetailClick(TGridLevel* detail, int masterRecord, int detailIndex, TGridColumn* column,
                               TShiftState shift) {
  std::string why;
  const int row = DetailRow(detail, masterRecord, detailIndex, why);
  if (row < 0) return why;
  TGridView* dv = detail->GridView();
  // A column of another view is dropped, and the click goes on for the row alone.
  if (column != nullptr && column->View() != dv) column = nullptr;
  return dv->ClickCell(row, column, shift);
}

std::string TGrid::DetailDoubleClick(TGridLevel* detail, int masterRecord, int detailIndex) {
  std::string why;
  const int row = DetailRow(detail, masterRecord, detailIndex, why);
  if (row < 0) return why;
  return detail->GridView()->DoubleClick(row);
}

void TGrid::SetViewportWidth(int width) {
  if (width == viewportWidth_) return;
  // The width is stored before the loop because SetLeftPos clamps against the grid's current view
  // width. Zero or less makes ViewWidth fall back to the control's own width.
  viewportWidth_ = width;
  // A wider view may leave the sideways scroll past its new end.
  for (TGridView* v : views_) v->SetLeftPos(v->LeftPos());
}

void TGrid::PostEditValue() {
  for (TGridView* v : views_)
    if (v->IsEditing()) v->PostEditValue();
}

void TGrid::KeyDown(TKey& key, TShiftState shift) {
  TWindowedControl::KeyDown(key, shift);
  // The inherited call runs first and may set the key to 0 to consume it. The focused view is
  // looked up afterwards, so a handler that moves the focus also redirects this key.
  if (key != 0)
    if (TGridView* v = FocusedView()) v->KeyDown(key, shift);
}

void TGrid::KeyPress(char& key) {
  TWindowedControl::KeyPress(key);
  if (key != 0)
    if (TGridView* v = FocusedView()) v->KeyPress(key);
}

void TGrid::Paint(TCanvas& canvas) {
  if (TGridView* v = ActiveView()) v->Paint(canvas, TRect{0, 0, ViewWidth(), Height()}, 0);
}

// Rows and focus are those of the active view, even while a detail view has the keys.
std::string TGrid::DescribeState() const {
  std::string s = TWindowedControl::DescribeState();
  if (TGridView* v = ActiveView()) {
    s += " view " + v->Name() + " rows " + IntToStr(v->RowCount()) + " focused " + IntToStr(v->FocusedRow());
  }
  return s;
}

std::string TGrid::Dump() const {
  TGridView* v = ActiveView();
  return v != nullptr ? v->Dump() : std::string("(no view)\n");
}

}  // namespace ks
