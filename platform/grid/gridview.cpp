// The view: columns, sorting, grouping, the shown rows, focus, selection
// and summaries.
#include <unicode/coll.h>
#include <unicode/sortkey.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "platform/data/dataset.h"
#include "platform/grid/grid.h"
#include "platform/grid/grid_lists.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/formatfloat.h"

namespace ks {

namespace {

using gridlists::EraseComponent;
using gridlists::EraseValue;

// Dates and booleans count as numbers here, which lets them sort and add up by value; SummaryText
// has to pick dates out again. A text such as "10" is not a number, so it sorts after every real
// number.
bool IsNumberVariant(const Variant& v) {
  switch (v.VarType()) {
    case varSmallint:
    case varInteger:
    case varDouble:
    case varCurrency:
    case varDate:
    case varBoolean:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}

// The collator texts sort with: case ignored, accents after letters.
const icu::Collator& SortCollator() {
  static std::unique_ptr<icu::Collator> collator;
  static std::once_flag once;
  // The collator is built on the first call and then shared. call_once makes threads that arrive
  // together wait for a single build.
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) collator->setStrength(icu::Collator::SECONDARY);
  });
  return *collator;
}

}  // namespace

// A value prepared for sorting: Null first, then numbers by value, then
// texts by collation key.
struct SortKey {
  // The kind is compared before anything else, and it tells which of the two fields below holds
  // the value. A default key is therefore a valid key for Null.
  int kind = 0;  // 0 null, 1 number, 2 text
  double number = 0;
  std::string text;
};

// Does the costly part of comparing once per value: code page conversion and collation happen
// here, so the many comparisons of a sort only touch doubles or bytes.
static SortKey MakeSortKey(const Variant& v) {
  SortKey k;
  if (v.IsClear()) return k;
  if (IsNumberVariant(v)) {
    k.kind = 1;
    k.number = v.AsDouble();
    return k;
  }
  k.kind = 2;
  const std::string utf8 = Win1252ToUtf8(VarToStr(v));
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(utf8);
  const icu::Collator& c = SortCollator();
  // The first call has no buffer and returns the length the key needs; the second fills the string
  // once it has that size.
  int32_t n = c.getSortKey(u, nullptr, 0);
  k.text.resize(static_cast<size_t>(std::max(0, n)));
  if (n > 0) c.getSortKey(u, reinterpret_cast<uint8_t*>(k.text.data()), n);
  return k;
}

// Returns -1, 0 or 1. Kinds decide first, so Null precedes -5 and 7 precedes the text "3"; two
// Nulls are equal.
static int CompareSortKeys(const SortKey& a, const SortKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == 1) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
  if (a.kind == 2) {
    // std::string compares its chars as unsigned bytes, which is the order collation keys are made
    // for. No locale rule may be applied again here.
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return 0;
}

// Sort values by column slot and record, kept until the record changes.
struct TGridSortKeys {
  // Both vectors are indexed by record number, not by shown row. A key may be read only while its
  // valid flag is 1; a cleared flag makes the next Sort compute that key again.
  struct Slot {
    std::vector<SortKey> keys;
    std::vector<char> valid;
  };
  std::map<int, Slot> bySlot;
};

// A negative record drops the keys of every column, as a reload needs because record numbers may
// then mean other records. Otherwise one record loses its flag in each slot, and the rest of the
// cached keys stay usable.
void TGridView::InvalidateSortKeys(int record) {
  if (!sortKeys_) return;
  if (record < 0) {
    sortKeys_->bySlot.clear();
    return;
  }
  // The size check skips slots whose cache does not reach this record; Sort resizes such a slot
  // before it uses it.
  for (auto& [slot, s] : sortKeys_->bySlot)
    if (static_cast<size_t>(record) < s.valid.size()) s.valid[static_cast<size_t>(record)] = 0;
}

// ---- structure ----

TGridView::TGridView(TComponent* owner) : TComponent(owner), controller_(std::make_unique<TGridDataController>(*this)) {}

// Destroying comes first so that IsDestroying holds while the controller is torn down, which turns
// AfterReload and Rebuild into no-ops. The columns outlive this call, so each must lose its
// pointer back to the view.
TGridView::~TGridView() {
  Destroying();
  controller_.reset();
  for (TGridColumn* c : columns_) c->view_ = nullptr;
  columns_.clear();
  if (level_ != nullptr) level_->SetGridView(nullptr);
}

// Columns added while loading skip their refresh in ColumnsChanged, so the whole view is brought
// up to date here in one go. A bound view reloads its values; an unbound one only needs its rows
// built.
void TGridView::Loaded() {
  TComponent::Loaded();
  if (controller_->Bound()) controller_->Refresh();
  else Rebuild();
}

// Clears the pointers this view holds to a component that is being removed, so none is left
// dangling. Columns leave the columns_ list through RemoveColumn instead.
void TGridView::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  EraseComponent(bands_, component);
  EraseComponent(summaries_, component);
  if (component == IncSearchItem) IncSearchItem = nullptr;
  if (component == PreviewColumn) PreviewColumn = nullptr;
  if (component == focusedColumn_) focusedColumn_ = nullptr;
  if (component == level_) level_ = nullptr;
  if (component == grid_) grid_ = nullptr;
}

void TGridView::AddColumn(TGridColumn* column) {
  column->view_ = this;
  // The slot identifies the column in the sort key cache. It is given once and does not follow the
  // position in columns_, so MoveColumn leaves the cached keys matched to their columns.
  if (column->slot_ < 0) column->slot_ = nextSlot_++;
  columns_.push_back(column);
  column->FreeNotification(this);
  ColumnsChanged();
}

void TGridView::RemoveColumn(TGridColumn* column) {
  EraseValue(columns_, column);
  column->view_ = nullptr;
  if (focusedColumn_ == column) focusedColumn_ = nullptr;
  if (IncSearchItem == column) IncSearchItem = nullptr;
  if (PreviewColumn == column) PreviewColumn = nullptr;
  // Losing a column needs no new values, so a rebuild is enough, unlike adding one. The column may
  // have been sorting or grouping the rows.
  if (!IsDestroying()) Rebuild();
}

void TGridView::ColumnsChanged() {
  if (IsLoading() || IsDestroying()) return;
  // A new or re-bound column needs its values: a bound view reloads.
  if (controller_->Bound()) controller_->Refresh();
  else Rebuild();
}

TGridColumn* TGridView::FindColumn(const std::string& name) const {
  for (TGridColumn* c : columns_)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

TGridColumn* TGridView::ColumnByFieldName(const std::string& fieldName) const {
  for (TGridColumn* c : columns_)
    if (SameText(c->FieldName(), fieldName)) return c;
  return nullptr;
}

TGridColumn* TGridView::CreateColumn() {
  auto* c = new TGridColumn(Owner() != nullptr ? Owner() : this);
  c->SetView(this);
  return c;
}

std::vector<TGridColumn*> TGridView::VisibleColumns() const {
  std::vector<TGridColumn*> out;
  if (bands_.empty()) {
    for (TGridColumn* c : columns_)
      if (c->Visible()) out.push_back(c);
    return out;
  }
  // Bands in their order with the fixed-left ones first and fixed-right last;
  // a column of a missing band shows in the first.
  std::vector<int> order;
  // One pass per kind keeps the bands of equal kind in their own order. With bands 0 plain, 1
  // right and 2 left, the passes give the order 2, 0, 1.
  for (int pass = 0; pass < 3; ++pass) {
    for (int b = 0; b < BandCount(); ++b) {
      const auto kind = bands_[static_cast<size_t>(b)]->FixedKind;
      const int p = kind == TGridBand::fkLeft ? 0 : kind == TGridBand::fkRight ? 2 : 1;
      if (p == pass) order.push_back(b);
    }
  }
  for (int b : order) {
    if (!bands_[static_cast<size_t>(b)]->Visible) continue;
    for (TGridColumn* c : columns_)
      if (ColumnBand(c) == b && c->Visible()) out.push_back(c);
  }
  return out;
}

// Maps a column to the band it is drawn in: -1 when the view has no bands, and band 0 when the
// index is out of range. VisibleColumns relies on this so that a column with a bad index still
// shows.
int TGridView::ColumnBand(const TGridColumn* column) const {
  if (bands_.empty()) return -1;
  const int b = column->BandIndex();
  return b < 0 || b >= BandCount() ? 0 : b;
}

TGridBand* TGridView::AddBand() {
  auto* b = new TGridBand(this);
  bands_.push_back(b);
  return b;
}

void TGridView::AdoptBand(TGridBand* band) {
  if (std::find(bands_.begin(), bands_.end(), band) == bands_.end()) bands_.push_back(band);
}

void TGridView::AdoptSummary(TGridSummaryItem* item) {
  if (std::find(summaries_.begin(), summaries_.end(), item) == summaries_.end()) summaries_.push_back(item);
}

TGridSummaryItem* TGridView::AddSummary(TGridSummaryKind kind, TGridColumn* column, const std::string& format,
                                        bool group) {
  auto* s = new TGridSummaryItem(this);
  s->Kind = kind;
  s->SetColumn(column);
  s->Format = format;
  s->Group = group;
  summaries_.push_back(s);
  Invalidate();
  return s;
}

void TGridView::RemoveSummaries() {
  // Works on a copy, because deleting an item can come back through Notification, which erases
  // from summaries_ and would upset a loop over it.
  std::vector<TGridSummaryItem*> items = summaries_;
  summaries_.clear();
  for (TGridSummaryItem* s : items) delete s;
  Invalidate();
}

// ---- sorting, grouping, rows ----

std::vector<TGridColumn*> TGridView::GroupingColumns() const {
  std::vector<TGridColumn*> out;
  for (TGridColumn* c : columns_)
    if (c->GroupIndex() >= 0) out.push_back(c);
  // Group indices need not be consecutive or unique; columns with the same index keep their order
  // in columns_.
  std::stable_sort(out.begin(), out.end(),
                   [](TGridColumn* a, TGridColumn* b) { return a->GroupIndex() < b->GroupIndex(); });
  return out;
}

std::vector<TGridColumn*> TGridView::SortingColumns() const {
  std::vector<TGridColumn*> out;
  for (TGridColumn* c : columns_)
    if (c->SortOrder() != TGridSortOrder::soNone && c->GroupIndex() < 0) out.push_back(c);
  std::stable_sort(out.begin(), out.end(),
                   [](TGridColumn* a, TGridColumn* b) { return a->SortIndex() < b->SortIndex(); });
  return out;
}

// The filter asks for values by column name, so only the columns it mentions are fetched. A name
// that matches no column reads as Null.
bool TGridView::RowMatchesFilter(int record) const {
  if (filter_.IsEmpty()) return true;
  return filter_.Matches([&](const std::string& name) {
    const TGridColumn* c = FindColumn(name);
    return c != nullptr ? controller_->Value(record, c) : Variant::Null();
  });
}

// Fills sorted_ with the record numbers that pass the filter, ordered by the grouping columns
// first and the sorting columns after them. BuildGroups depends on that order, since it only joins
// neighbours.
void TGridView::Sort() {
  sorted_.clear();
  const int n = controller_->RecordCount();
  for (int r = 0; r < n; ++r)
    if (RowMatchesFilter(r)) sorted_.push_back(r);
  struct Part {
    TGridColumn* column;
    bool descending;
  };
  std::vector<Part> parts;
  // A grouping column takes part even without a sort order of its own; anything but soDescending
  // means ascending.
  for (TGridColumn* c : GroupingColumns())
    parts.push_back({c, c->SortOrder() == TGridSortOrder::soDescending});
  for (TGridColumn* c : SortingColumns()) parts.push_back({c, c->SortOrder() == TGridSortOrder::soDescending});
  // With nothing to sort by, the records stay in the controller's order.
  if (parts.empty()) return;
  if (!sortKeys_) sortKeys_ = std::make_unique<TGridSortKeys>();
  std::vector<const std::vector<SortKey>*> keys;
  for (Part& p : parts) {
    // The reference stays good while later columns add their slots, because std::map does not move
    // its elements. That is why keys can hold pointers into them.
    TGridSortKeys::Slot& s = sortKeys_->bySlot[p.column->Slot()];
    // A changed record count makes the old positions meaningless, so the whole slot starts again
    // with no valid keys.
    if (s.keys.size() != static_cast<size_t>(n)) {
      s.keys.assign(static_cast<size_t>(n), SortKey{});
      s.valid.assign(static_cast<size_t>(n), 0);
    }
    // Keys are made just for records that pass the filter. The others keep flag 0 and get theirs
    // if a later filter lets them in.
    for (int r : sorted_) {
      if (s.valid[static_cast<size_t>(r)]) continue;
      s.keys[static_cast<size_t>(r)] = MakeSortKey(controller_->Value(r, p.column));
      s.valid[static_cast<size_t>(r)] = 1;
    }
    keys.push_back(&s.keys);
  }
  // The first column that differs decides. Records equal in all parts return false both ways, and
  // the stable sort then leaves them in record order.
  std::stable_sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
    for (size_t i = 0; i < parts.size(); ++i) {
      const Part& p = parts[i];
      int c = CompareSortKeys((*keys[i])[static_cast<size_t>(a)], (*keys[i])[static_cast<size_t>(b)]);
      if (c != 0) return p.descending ? c > 0 : c < 0;
    }
    return false;
  });
}

void TGridView::BuildGroups() {
  groups_.clear();
  topGroups_.clear();
  const std::vector<TGridColumn*> gcols = GroupingColumns();
  if (gcols.empty()) return;
  // Splits a run of sorted records into groups of equal value, level by level.
  std::function<void(const std::vector<int>&, int, int, const std::string&)> split =
      [&](const std::vector<int>& recs, int level, int parent, const std::string& path) {
        size_t i = 0;
        while (i < recs.size()) {
          // The first record of a run gives the value the others are compared with. For values A,
          // A, B the first group takes positions 0 to 2 exclusive, and the next starts at i = 2.
          const Variant v = controller_->Value(recs[i], gcols[static_cast<size_t>(level)]);
          size_t j = i + 1;
          while (j < recs.size() &&
                 CompareFilterValues(controller_->Value(recs[j], gcols[static_cast<size_t>(level)]), v) == 0)
            ++j;
          TGridGroup g;
          g.column = level;
          g.value = v;
          g.text = CellText(recs[i], gcols[static_cast<size_t>(level)]);
          // The path joins the texts of all levels, so "Open" under "Paris" and "Open" under
          // "Rome" expand separately. It stays the same across rebuilds, while group indices do
          // not.
          g.path = path + "\x1f" + g.text;
          g.parent = parent;
          g.records.assign(recs.begin() + static_cast<long>(i), recs.begin() + static_cast<long>(j));
          auto it = expandedPaths_.find(g.path);
          // A path that was not expanded or collapsed before starts collapsed.
          g.expanded = it != expandedPaths_.end() && it->second;
          const int index = static_cast<int>(groups_.size());
          groups_.push_back(g);
          if (parent < 0) topGroups_.push_back(index);
          else groups_[static_cast<size_t>(parent)].children.push_back(index);
          if (level + 1 < static_cast<int>(gcols.size())) {
            // The records and the path are copied because the recursive call appends to groups_,
            // which may reallocate and leave references into it dangling.
            const std::vector<int> sub = groups_[static_cast<size_t>(index)].records;
            const std::string p = groups_[static_cast<size_t>(index)].path;
            split(sub, level + 1, index, p);
          }
          i = j;
        }
      };
  // Parents are stored before their children, and a group's subtree before the next sibling. The
  // top level starts with an empty path and parent -1.
  split(sorted_, 0, -1, "");
}

void TGridView::BuildRows() {
  rows_.clear();
  if (groups_.empty()) {
    rows_.reserve(sorted_.size());
    for (int r : sorted_) rows_.push_back(TGridRow{TGridRow::Data, r, -1, 0});
    return;
  }
  // Walks the groups depth first and emits just what is open. A group of three records gives one
  // row when collapsed and four when expanded; an inner group under a collapsed one gives none.
  // The reference into groups_ is safe because only rows_ grows here.
  std::function<void(int, int)> add = [&](int g, int level) {
    const TGridGroup& grp = groups_[static_cast<size_t>(g)];
    rows_.push_back(TGridRow{TGridRow::Group, -1, g, level});
    if (!grp.expanded) return;
    if (!grp.children.empty()) {
      for (int c : grp.children) add(c, level + 1);
    } else {
      for (int r : grp.records) rows_.push_back(TGridRow{TGridRow::Data, r, -1, level + 1});
    }
  };
  for (int g : topGroups_) add(g, 0);
}

// Recomputes everything derived from the records, in a fixed order: Sort feeds BuildGroups, and
// BuildRows reads both. Row and group indices held from before are stale afterwards, so focus is
// carried over by key. It moves the focus without raising the focus events or moving the data set.
void TGridView::Rebuild() {
  if (IsLoading() || IsDestroying() || controller_->Updating()) return;
  const std::string key = focusedKey_;
  Sort();
  BuildGroups();
  BuildRows();
  // Keep the focus on the same record (or group) when it is still shown.
  focusedRow_ = -1;
  if (!key.empty()) {
    for (int i = 0; i < RowCount(); ++i) {
      const TGridRow& row = rows_[static_cast<size_t>(i)];
      // Group rows get the prefix "\x02" before their path, which keeps them apart from record
      // keys. SetFocusedRow builds the key in the same form, and both must agree or the focus is
      // lost on a rebuild.
      const std::string k = row.kind == TGridRow::Data ? controller_->Record(row.record).Key
                                                      : "\x02" + groups_[static_cast<size_t>(row.group)].path;
      if (k == key) {
        focusedRow_ = i;
        break;
      }
    }
  }
  if (focusedRow_ < 0 && RowCount() > 0 && key.empty()) focusedRow_ = 0;
  if (focusedRow_ < 0 && RowCount() > 0 && !key.empty()) {
    // The focused record is filtered out or collapsed: the first row.
    focusedRow_ = 0;
  }
  // The key is taken again from the row that really got the focus, and stays empty when no rows
  // are shown.
  focusedKey_.clear();
  if (focusedRow_ >= 0) {
    const TGridRow& row = rows_[static_cast<size_t>(focusedRow_)];
    focusedKey_ = row.kind == TGridRow::Data ? controller_->Record(row.record).Key
                                             : "\x02" + groups_[static_cast<size_t>(row.group)].path;
  }
  Invalidate();
}

void TGridView::AfterReload(const std::string& focusKey) {
  // A view that is being freed lets go of its data without rebuilding or
  // telling its window, whose handlers may be gone already.
  if (IsDestroying()) return;
  // A reload clears the selection and keeps the focused record.
  InvalidateSortKeys(-1);
  // The selection holds record numbers, which a reload may give to other records.
  selected_.clear();
  // An empty key means the caller has no wish, and the key from before the reload is used. Rebuild
  // then looks for it among the new rows.
  if (!focusKey.empty()) focusedKey_ = focusKey;
  Rebuild();
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TGridView::FilterChanged() { Rebuild(); }

// Lists each shown text once, ignoring case and keeping the first spelling met. It reads all
// records, not just the filtered ones, so values hidden by the current filter can still be chosen.
std::vector<std::string> TGridView::ColumnFilterValues(const TGridColumn* column) const {
  std::vector<std::pair<SortKey, std::string>> vals;
  std::set<std::string> seen;
  for (int r = 0; r < controller_->RecordCount(); ++r) {
    const std::string t = CellText(r, column);
    if (seen.insert(UpperCase(t)).second) vals.emplace_back(MakeSortKey(controller_->Value(r, column)), t);
  }
  // Sorted by the underlying value and not by the text, so the number 2 comes before 10.
  std::stable_sort(vals.begin(), vals.end(),
                   [](const auto& a, const auto& b) { return CompareSortKeys(a.first, b.first) < 0; });
  std::vector<std::string> out;
  for (auto& v : vals) out.push_back(v.second);
  return out;
}

void TGridView::SetColumnFilterValue(TGridColumn* column, const std::string& text) {
  // Drops the column's earlier condition, so that the new value replaces it and does not narrow it
  // further.
  filter_.RemoveColumn(column->Name());
  // The value the text shows: the first row's value with that text.
  Variant value(text);
  for (int r = 0; r < controller_->RecordCount(); ++r) {
    if (CellText(r, column) == text) {
      value = controller_->Value(r, column);
      break;
    }
  }
  // If no record shows the text, the text itself is the value to compare with. A value that is
  // clear needs the operator for blanks instead of an equality test.
  filter_.Add(column->Name(), value.IsClear() ? TGridFilterOperator::foBlanks : TGridFilterOperator::foEqual,
              {value});
  FilterChanged();
}

// Returns -1 for a record that has no row, either because the filter drops it or because a group
// above it is collapsed.
int TGridView::RowOfRecord(int record) const {
  for (int i = 0; i < RowCount(); ++i)
    if (rows_[static_cast<size_t>(i)].kind == TGridRow::Data && rows_[static_cast<size_t>(i)].record == record)
      return i;
  return -1;
}

void TGridView::Expand(int row, bool expand) {
  if (row < 0 || row >= RowCount() || rows_[static_cast<size_t>(row)].kind != TGridRow::Group) return;
  // The state is stored by path and not in the group, because Rebuild throws groups_ away and
  // reads the state back from this map.
  expandedPaths_[groups_[static_cast<size_t>(rows_[static_cast<size_t>(row)].group)].path] = expand;
  Rebuild();
}

void TGridView::FullExpand() {
  // groups_ holds the groups of every level, also those inside collapsed ones, so a single pass
  // opens the whole tree.
  for (const TGridGroup& g : groups_) expandedPaths_[g.path] = true;
  Rebuild();
}

void TGridView::FullCollapse() {
  for (const TGridGroup& g : groups_) expandedPaths_[g.path] = false;
  Rebuild();
}

// ---- focus and selection ----

int TGridView::FocusedRecord() const {
  if (focusedRow_ < 0 || focusedRow_ >= RowCount()) return -1;
  const TGridRow& r = rows_[static_cast<size_t>(focusedRow_)];
  return r.kind == TGridRow::Data ? r.record : -1;
}

// An open edit must be posted first; if that fails, the focus stays where it is. Nothing is
// returned, so a caller that needs to know compares the focused column afterwards, as FocusCell
// does.
void TGridView::SetFocusedColumn(TGridColumn* column) {
  if (column == focusedColumn_) return;
  if (editing_ && !PostEditValue()) return;
  TGridColumn* previous = focusedColumn_;
  focusedColumn_ = column;
  incSearch_.clear();
  MakeColumnVisible(column);
  Invalidate();
  if (OnFocusedItemChanged) OnFocusedItemChanged(this, previous, column);
}

bool TGridView::SetFocusedRow(int row) {
  if (row < 0 || row >= RowCount()) return false;
  if (row == focusedRow_) return true;
  // Leaving the old row may be refused, so it is asked before any focus state changes.
  if (!LeaveRow()) return false;
  const int before = FocusedRecord();
  focusedRow_ = row;
  const TGridRow& r = rows_[static_cast<size_t>(row)];
  focusedKey_ = r.kind == TGridRow::Data ? controller_->Record(r.record).Key
                                         : "\x02" + groups_[static_cast<size_t>(r.group)].path;
  incSearch_.clear();
  MoveDataSetToFocus();
  const int after = FocusedRecord();
  // Compared by record: going from one group row to another is -1 to -1 and raises no event. The
  // data set has been moved by then, so a handler finds it on the new record.
  if (before != after && OnFocusedRecordChanged) OnFocusedRecordChanged(this, before, after);
  // The focused cell comes into sight on its new row.
  MakeColumnVisible(focusedColumn_);
  Invalidate();
  return true;
}

void TGridView::MoveDataSetToFocus() {
  TDataSet* ds = controller_->DataSet();
  const int rec = FocusedRecord();
  if (ds == nullptr || !ds->Active() || rec < 0) return;
  const TGridRecord& r = controller_->Record(rec);
  // Already on this record: skipping the jump avoids needless data set movement.
  if (controller_->CurrentKey() == r.Key) return;
  // The flag marks the jump as the view's own and must come down on both ways out. Without the
  // catch, an exception from the data set would leave the controller marked as syncing.
  controller_->syncing_ = true;
  try {
    if (ds->BookmarkValid(r.Bookmark)) ds->GotoBookmark(r.Bookmark);
  } catch (...) {
    controller_->syncing_ = false;
    throw;
  }
  controller_->syncing_ = false;
}

// The opposite direction to MoveDataSetToFocus: the data set has moved and the view follows. It
// sets the focus fields directly and so does not ask LeaveRow or move the data set again.
void TGridView::SyncFocusToDataSet() {
  const int rec = controller_->FindRecordByKey(controller_->CurrentKey());
  if (rec < 0) return;
  int row = RowOfRecord(rec);
  if (row < 0 && !groups_.empty()) {
    // Open the groups that hold the record, as a user's grid shows it.
    for (const TGridGroup& g : groups_)
      if (std::find(g.records.begin(), g.records.end(), rec) != g.records.end()) expandedPaths_[g.path] = true;
    // Rebuild restores the focus by key, so the key has to name the new record before the call.
    focusedKey_ = controller_->Record(rec).Key;
    Rebuild();
    row = RowOfRecord(rec);
  }
  if (row < 0 || row == focusedRow_) return;
  const int before = FocusedRecord();
  focusedRow_ = row;
  focusedKey_ = controller_->Record(rec).Key;
  if (OnFocusedRecordChanged) OnFocusedRecordChanged(this, before, rec);
  MakeColumnVisible(focusedColumn_);
  Invalidate();
}

// Without add the selection is replaced. A group row or a row out of range selects nothing, so
// such a call without add just clears the selection.
void TGridView::SelectRow(int row, bool add) {
  if (!add) selected_.clear();
  if (row >= 0 && row < RowCount() && rows_[static_cast<size_t>(row)].kind == TGridRow::Data) {
    const int rec = rows_[static_cast<size_t>(row)].record;
    if (!IsRecordSelected(rec)) selected_.push_back(rec);
  }
  if (OnSelectionChanged) OnSelectionChanged(this);
  Invalidate();
}

void TGridView::ClearSelection() {
  selected_.clear();
  if (OnSelectionChanged) OnSelectionChanged(this);
  Invalidate();
}

bool TGridView::IsRecordSelected(int record) const {
  return std::find(selected_.begin(), selected_.end(), record) != selected_.end();
}

// ---- summaries ----

Variant TGridView::SummaryValue(const TGridSummaryItem* item, const std::vector<int>& records) const {
  const TGridColumn* c = item->Column();
  if (item->Kind == TGridSummaryKind::skCount) {
    if (c == nullptr) return Variant(static_cast<int32_t>(records.size()));
    int32_t n = 0;
    for (int r : records) n += controller_->Value(r, c).IsClear() ? 0 : 1;
    return Variant(n);
  }
  if (c == nullptr) return Variant::Null();
  double sum = 0;
  int count = 0;
  Variant best = Variant::Null();
  for (int r : records) {
    const Variant v = controller_->Value(r, c);
    if (v.IsClear()) continue;
    if (item->Kind == TGridSummaryKind::skMin || item->Kind == TGridSummaryKind::skMax) {
      // The first value that is not clear becomes the best one without a comparison; later ones
      // replace it only when strictly smaller or larger.
      const int cmp = best.IsClear() ? 0 : CompareFilterValues(v, best);
      if (best.IsClear() || (item->Kind == TGridSummaryKind::skMin ? cmp < 0 : cmp > 0)) best = v;
      continue;
    }
    double d = 0;
    if (IsNumberVariant(v)) d = v.AsDouble();
    else if (!TryStrToFloat(v.AsString(), d)) continue;
    sum += d;
    ++count;
  }
  switch (item->Kind) {
    case TGridSummaryKind::skSum: return Variant(sum);
    // No usable numbers gives Null here, which avoids a division by zero, whereas the sum of
    // nothing is 0.
    case TGridSummaryKind::skAverage: return count == 0 ? Variant::Null() : Variant(sum / count);
    case TGridSummaryKind::skMin:
    case TGridSummaryKind::skMax: return best;
    default: return Variant::Null();
  }
}

std::string TGridView::SummaryText(const TGridSummaryItem* item, const std::vector<int>& records) const {
  const Variant v = SummaryValue(item, records);
  std::string text;
  // A clear result is shown as a formatted zero, not as an empty text. Dates are kept out of the
  // next branch because IsNumberVariant accepts them and they would print as plain numbers.
  if (v.IsClear()) text = FormatFloat(item->Format.empty() ? "0" : item->Format, 0);
  else if (IsNumberVariant(v) && v.VarType() != varDate) text = item->Format.empty() ? FloatToStr(v.AsDouble())
                                                                                     : FormatFloat(item->Format, v.AsDouble());
  else if (v.VarType() == varDate) text = DateToStr(v.AsDateTime());
  else text = VarToStr(v);
  if (OnSummaryText) OnSummaryText(const_cast<TGridView*>(this), const_cast<TGridSummaryItem*>(item), v, text);
  return text;
}

// Uses all records that pass the filter, so collapsing a group does not change the footer.
std::string TGridView::FooterText(const TGridColumn* column) const { return FooterText(column, sorted_); }

std::string TGridView::FooterText(const TGridColumn* column, const std::vector<int>& records) const {
  std::string out;
  for (const TGridSummaryItem* s : summaries_)
    if (!s->Group && s->DisplayColumn() == column) out += SummaryText(s, records);
  return out;
}

std::string TGridView::GroupSummaryText(int group, const TGridColumn* column) const {
  std::string out;
  if (group < 0 || group >= static_cast<int>(groups_.size())) return out;
  for (const TGridSummaryItem* s : summaries_)
    if (s->Group && s->DisplayColumn() == column) out += SummaryText(s, groups_[static_cast<size_t>(group)].records);
  return out;
}

std::string TGridView::GroupRowText(int group) const {
  // The index must be a valid group; at() throws otherwise. The group's column is a level number,
  // so it is looked up among the grouping columns in their order.
  const TGridGroup& g = groups_.at(static_cast<size_t>(group));
  const std::vector<TGridColumn*> gcols = GroupingColumns();
  // Gives a text such as "City : Paris  [Amount: 30]", with one bracket for each visible column
  // that has a group summary.
  std::string out = gcols[static_cast<size_t>(g.column)]->Caption + " : " + g.text;
  for (TGridColumn* c : VisibleColumns()) {
    const std::string t = GroupSummaryText(group, c);
    if (!t.empty()) out += "  [" + c->Caption + ": " + t + "]";
  }
  return out;
}

// ---- user's entry points ----

std::string TGridView::ClickCell(int row, TGridColumn* column, TShiftState shift) {
  const std::string why = FocusCell(row, column, shift);
  if (!why.empty()) return why;
  // A click on a check box toggles it (the first click does, as the cell
  // editors of this grid open at once).
  const bool plain = (shift & ssCtrl) == 0 || !MultiSelect;
  const bool extend = (shift & ssShift) != 0 && MultiSelect;
  if (column != nullptr && column->Properties().Kind == TGridEditorKind::ekCheckBox && plain && !extend) {
    const std::string refused = EditRefusal(row, column);
    if (!refused.empty()) return refused;
    if (!ToggleCheck()) return "the value could not be written";
    Invalidate();
  }
  if (OnCellClick && row < RowCount() && Row(row).kind == TGridRow::Data) OnCellClick(this, Row(row).record, column);
  return "";
}

std::string TGridView::FocusCell(int row, TGridColumn* column, TShiftState shift) {
  if (row < 0 || row >= RowCount()) return "there is no row " + IntToStr(row);
  if (column != nullptr && !column->Visible()) return "column " + column->Name() + " is hidden";
  if (grid_ != nullptr) grid_->SetFocusedView(this);
  const bool ctrl = (shift & ssCtrl) != 0 && MultiSelect;
  const bool shiftSel = (shift & ssShift) != 0 && MultiSelect;
  // SetFocusedRow scrolls to the column focused before, so the position is kept here and put back
  // after it.
  const int scrolled = leftPos_;
  if (!SetFocusedRow(row)) return "the row being edited could not be left";
  // A click shows the cell it hit: moving to its row does not scroll to
  // the column focused before.
  if (column != nullptr) SetLeftPos(scrolled);
  if (CellSelect && column != nullptr && column != focusedColumn_) {
    SetFocusedColumn(column);
    if (focusedColumn_ != column) return "the cell being edited could not be left";
  }
  MakeColumnVisible(focusedColumn_);
  if (ctrl) {
    const int rec = FocusedRecord();
    // Ctrl flips one record and leaves the rest of the selection alone.
    if (IsRecordSelected(rec)) {
      selected_.erase(std::remove(selected_.begin(), selected_.end(), rec), selected_.end());
      if (OnSelectionChanged) OnSelectionChanged(this);
    } else {
      SelectRow(row, true);
    }
    anchorRow_ = row;
  } else if (shiftSel && anchorRow_ >= 0) {
    // Selects from the anchor to the clicked row, both included and in either direction: anchor 5
    // and row 2 take rows 5, 4, 3, 2. Group rows are passed over. The anchor is not moved, so
    // another Shift click stretches the range from the same start.
    selected_.clear();
    const int step = row >= anchorRow_ ? 1 : -1;
    for (int r = anchorRow_;; r += step) {
      if (r >= 0 && r < RowCount() && rows_[static_cast<size_t>(r)].kind == TGridRow::Data)
        selected_.push_back(rows_[static_cast<size_t>(r)].record);
      if (r == row) break;
    }
    if (OnSelectionChanged) OnSelectionChanged(this);
  } else {
    SelectRow(row, false);
    anchorRow_ = row;
  }
  Invalidate();
  return "";
}

std::string TGridView::MouseClickCell(int row, TGridColumn* column, TShiftState shift) {
  // Must be worked out before ClickCell, which moves the focus and would make the test true for
  // every click. As it stands, the first click focuses the cell and the next one opens its editor.
  const bool onFocusedCell = !editing_ && CellSelect && column != nullptr && row == focusedRow_ &&
                             column == focusedColumn_ && (shift & (ssCtrl | ssShift)) == 0 &&
                             column->Properties().Kind != TGridEditorKind::ekCheckBox;
  const std::string why = ClickCell(row, column, shift);
  if (!why.empty() || !onFocusedCell) return why;
  LastRefusal = ShowEditor();
  return LastRefusal;
}

std::string TGridView::ClickHeader(TGridColumn* column, TShiftState shift) {
  if (column == nullptr || !column->Visible()) return "the column is not shown";
  const TGridSortOrder next =
      column->SortOrder() == TGridSortOrder::soAscending ? TGridSortOrder::soDescending : TGridSortOrder::soAscending;
  // A plain click makes this the only sorting column but leaves grouped columns alone, since their
  // order belongs to the groups.
  if ((shift & ssShift) == 0) {
    for (TGridColumn* c : columns_)
      if (c != column && c->GroupIndex() < 0) {
        c->sortOrder_ = TGridSortOrder::soNone;
        c->sortIndex_ = -1;
      }
    column->sortIndex_ = 0;
  } else if (column->SortIndex() < 0) {
    // Appends the column after those already sorting: with two of them at 0 and 1 it gets 2. This
    // is read before the new order is set, so an unsorted column does not count itself.
    column->sortIndex_ = static_cast<int>(SortingColumns().size());
  }
  column->sortOrder_ = next;
  Rebuild();
  return "";
}

// A header a user can reach: a visible column of a shown band.
static bool HeaderShown(const TGridView& view, const TGridColumn* column) {
  if (column == nullptr || column->View() != &view || !column->Visible()) return false;
  const std::vector<TGridColumn*> shown = view.VisibleColumns();
  return std::find(shown.begin(), shown.end(), column) != shown.end();
}

std::string TGridView::ResizeColumn(TGridColumn* column, int width) {
  if (!HeaderShown(*this, column)) return "the column is not shown";
  // MinWidth is the lower limit: asking for 5 with a minimum of 20 gives 20.
  column->SetWidth(std::max(column->MinWidth, width));
  return "";
}

std::string TGridView::MoveColumn(TGridColumn* column, TGridColumn* target, bool after) {
  if (!HeaderShown(*this, column)) return "the column is not shown";
  if (!HeaderShown(*this, target)) return "the target column is not shown";
  if (target == column) return "";
  // The column joins the target's band; otherwise it would still be drawn among the columns of its
  // old one.
  if (!bands_.empty()) column->bandIndex_ = target->BandIndex();
  // The place among all columns (hidden ones keep theirs).
  EraseValue(columns_, column);
  // The target is looked up after the erase, since that shifts positions. Moving A after C in A,
  // B, C leaves B, C and then gives B, C, A.
  auto at = std::find(columns_.begin(), columns_.end(), target);
  columns_.insert(after ? at + 1 : at, column);
  Invalidate();
  return "";
}

std::string TGridView::MoveBand(TGridBand* band, TGridBand* target, bool after) {
  const auto from = std::find(bands_.begin(), bands_.end(), band);
  if (band == nullptr || from == bands_.end() || !band->Visible) return "the band is not shown";
  if (target == nullptr || std::find(bands_.begin(), bands_.end(), target) == bands_.end() || !target->Visible)
    return "the target band is not shown";
  if (target == band) return "";
  // Columns name their band by index: remember theirs by band.
  std::vector<std::pair<TGridColumn*, TGridBand*>> owners;
  for (TGridColumn* c : columns_) {
    const int b = c->BandIndex();
    owners.emplace_back(c, b >= 0 && b < BandCount() ? bands_[static_cast<size_t>(b)] : nullptr);
  }
  bands_.erase(from);
  auto at = std::find(bands_.begin(), bands_.end(), target);
  bands_.insert(after ? at + 1 : at, band);
  for (auto& [c, b] : owners)
    if (b != nullptr) c->bandIndex_ = static_cast<int>(std::find(bands_.begin(), bands_.end(), b) - bands_.begin());
  Invalidate();
  return "";
}

// Groups by the column at the given position, moves it there if it is grouped already, or ungroups
// it when the position is negative. A hidden column can be moved or ungrouped but not newly
// grouped.
std::string TGridView::GroupByColumn(TGridColumn* column, int position) {
  if (!GroupByBox) return "view " + Name() + " shows no group-by box";
  if (column == nullptr || column->View() != this) return "the column is not in the view";
  std::vector<TGridColumn*> grouped = GroupingColumns();
  const auto was = std::find(grouped.begin(), grouped.end(), column);
  if (position < 0) {
    if (was == grouped.end()) return "column " + column->Name() + " is not grouped";
  } else if (was == grouped.end() && !HeaderShown(*this, column)) {
    return "column " + column->Name() + " is hidden";
  }
  // `position` is the slot among the buttons shown before the drop.
  if (was != grouped.end()) {
    // Removing the column shifts the later slots down by one. With A, B, C grouped, dropping A at
    // slot 2 becomes slot 1 of B, C and gives B, A, C.
    if (position > was - grouped.begin()) --position;
    grouped.erase(was);
  }
  if (position >= 0) grouped.insert(grouped.begin() + std::min<long>(position, std::ssize(grouped)), column);
  // Cleared first so that an ungrouped column, which is no longer in the list, ends at -1. The
  // others are then numbered from 0 without gaps.
  column->groupIndex_ = -1;
  for (size_t i = 0; i < grouped.size(); ++i) grouped[i]->groupIndex_ = static_cast<int>(i);
  Rebuild();
  return "";
}

std::string TGridView::DoubleClick(int row) {
  if (row < 0 || row >= RowCount()) return "there is no row " + IntToStr(row);
  if (!SetFocusedRow(row)) return "the row being edited could not be left";
  if (rows_[static_cast<size_t>(row)].kind == TGridRow::Group) {
    Expand(row, !groups_[static_cast<size_t>(rows_[static_cast<size_t>(row)].group)].expanded);
    return "";
  }
  if (OnDblClick) OnDblClick(this);
  return "";
}

// A group row opens or closes its group; a data row opens or closes its detail if the level has
// levels below it. Unlike DoubleClick, it does not move the focus.
std::string TGridView::ToggleExpand(int row) {
  if (row < 0 || row >= RowCount()) return "there is no row " + IntToStr(row);
  const TGridRow& r = rows_[static_cast<size_t>(row)];
  if (r.kind == TGridRow::Group) {
    Expand(row, !groups_[static_cast<size_t>(r.group)].expanded);
    return "";
  }
  if (grid_ != nullptr && level_ != nullptr && !level_->Levels().empty()) {
    grid_->SetDetailExpanded(r.record, !grid_->DetailExpanded(r.record));
    return "";
  }
  return "row " + IntToStr(row) + " has nothing to expand";
}

// Looks for a row whose text starts with the given one, ignoring case. Only shown rows are
// searched, so records in collapsed groups are not found.
bool TGridView::IncrementalSearch(const std::string& text) {
  TGridColumn* col = IncSearchItem != nullptr ? IncSearchItem : focusedColumn_;
  if (col == nullptr || text.empty()) return false;
  const int start = std::max(0, focusedRow_);
  for (int k = 0; k < RowCount(); ++k) {
    // Starts at the focused row itself, so typing another letter can stay on the same match, and
    // wraps at the end: from row 3 of 5 the order is 3, 4, 0, 1, 2.
    const int i = (start + k) % RowCount();
    const TGridRow& r = rows_[static_cast<size_t>(i)];
    if (r.kind != TGridRow::Data) continue;
    const std::string t = CellText(r.record, col);
    if (t.size() >= text.size() && SameText(t.substr(0, text.size()), text)) {
      // SetFocusedRow clears incSearch_, and the argument may refer to that very string, so the
      // text is copied first and stored again afterwards.
      const std::string keep = text;
      SetFocusedRow(i);
      SelectRow(i, false);
      incSearch_ = keep;
      return true;
    }
  }
  return false;
}

void TGridView::Invalidate() {
  // The controller is already gone when this is reached late in destruction, hence the null test.
  // During an update the repaint is skipped.
  if (controller_ && controller_->Updating()) return;
  ++paintCount_;
  if (grid_ != nullptr) grid_->Changed("Invalidate");
}

}  // namespace ks
