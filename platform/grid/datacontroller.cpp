// The data controller: the view's snapshot of its dataset, kept in step
// through a data link.
#include <algorithm>

#include "platform/data/dataset.h"
#include "platform/grid/grid.h"

namespace ks {

namespace {

// Keeps multi-field keys apart: without it the values "a", "bc" and "ab", "c" would both give
// "abc".
constexpr char kKeySeparator = '\x1f';

// Trims each name and drops blank ones, so " ID ; ;Name" gives "ID" and "Name".
std::vector<std::string> SplitNames(const std::string& names) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : names) {
    if (c == ';') {
      if (!Trim(cur).empty()) out.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!Trim(cur).empty()) out.push_back(Trim(cur));
  return out;
}

// Builds the key of the dataset's current record. A null adds "\x01", which keeps it distinct from
// an empty string, and an unknown field adds an empty part. The result must match FieldsKey
// character for character, because KeyOf looks up with this form while ReadRecord stores the
// other.
std::string ValuesKey(TDataSet* ds, const std::string& names) {
  std::string key;
  bool first = true;
  for (const std::string& n : SplitNames(names)) {
    if (!first) key += kKeySeparator;
    first = false;
    if (TField* f = ds->FindField(n)) key += f->IsNull() ? std::string("\x01") : f->AsString();
  }
  return key;
}

// A name without a field stays in the list as nullptr, so FieldsKey still writes its separator and
// the parts line up with ValuesKey.
std::vector<TField*> FieldsNamed(TDataSet* ds, const std::string& names) {
  std::vector<TField*> fields;
  for (const std::string& n : SplitNames(names)) fields.push_back(ds->FindField(n));
  return fields;
}

// ValuesKey over fields found before.
std::string FieldsKey(const std::vector<TField*>& fields) {
  std::string key;
  bool first = true;
  for (TField* f : fields) {
    if (!first) key += kKeySeparator;
    first = false;
    if (f != nullptr) key += f->IsNull() ? std::string("\x01") : f->AsString();
  }
  return key;
}

}  // namespace

// Reports the dataset's data events to the controller.  What counts as
// structural (a reload): open and close, a refresh, a filter change, a
// delete, an insert that was posted, enabling controls.  Posting an edited
// record and field changes update that record only.  A scroll or a move over
// the same records (First, Last, a bookmark, a Locate) moves the focus.
class TGridDataController::Link : public TDataLink {
 public:
  explicit Link(TGridDataController& c) : c_(c) {}

 protected:
  void ActiveChanged() override { c_.StructureChanged(); }
  void LayoutChanged() override { c_.StructureChanged(); }
  void DataSetChanged() override {
    TDataSet* ds = DataSet();
    if (ds != nullptr && (ds->State() == dsInsert)) return;  // a new record is not a row yet
    // Editing has just ended, so one row is reread instead of the whole dataset. A posted insert
    // also comes this way; its key is not in the snapshot, and UpdateCurrentRecord then reloads.
    if (leftEdit_) {
      leftEdit_ = false;
      c_.UpdateCurrentRecord();
      return;
    }
    c_.StructureChanged();
  }
  void DataSetScrolled(int distance) override {
    (void)distance;
    c_.DataSetScrolled();
  }
  void DataSetRepositioned() override {
    TDataSet* ds = DataSet();
    if (ds != nullptr && ds->State() == dsInsert) return;
    // The row just left is settled before the focus moves. Clearing the flag here keeps a later
    // structural change from being taken for the end of an edit.
    if (leftEdit_) {
      leftEdit_ = false;
      c_.UpdateCurrentRecord();
    }
    c_.DataSetScrolled();
  }
  void RecordChanged(TField* field) override {
    (void)field;
    TDataSet* ds = DataSet();
    if (ds != nullptr && ds->State() == dsInsert) return;
    c_.UpdateCurrentRecord();
  }
  void EditingChanged() override {
    if (!Editing()) leftEdit_ = true;
  }

 private:
  TGridDataController& c_;
  // Set when editing ends and consumed by the next DataSetChanged or DataSetRepositioned outside
  // insert state.
  bool leftEdit_ = false;
};

TGridDataController::TGridDataController(TGridView& view) : view_(view), link_(std::make_unique<Link>(*this)) {}

// Detaches the link while the controller's members still exist, since Link calls back through its
// reference to the controller.
TGridDataController::~TGridDataController() { link_->SetDataSource(nullptr); }

TDataSource* TGridDataController::DataSource() const { return link_->DataSource(); }

void TGridDataController::SetDataSource(TDataSource* source) {
  link_->SetDataSource(source);
  StructureChanged();
}

TDataSet* TGridDataController::DataSet() const { return link_->DataSet(); }

Variant TGridDataController::Value(int record, const TGridColumn* column) const {
  if (record < 0 || record >= RecordCount() || column == nullptr) return Variant::Null();
  const auto& vals = records_[static_cast<size_t>(record)].Values;
  // A column added after the record was read can have a slot beyond the stored values; it reads as
  // null.
  const int slot = column->Slot();
  return slot >= 0 && slot < static_cast<int>(vals.size()) ? vals[static_cast<size_t>(slot)] : Variant::Null();
}

std::string TGridDataController::DisplayText(int record, const TGridColumn* column) const {
  return view_.CellText(record, column);
}

void TGridDataController::Refresh() {
  if (!Bound()) {
    view_.Rebuild();
    return;
  }
  const bool old = pendingReload_;
  // Set before ApplyChange so that a refresh inside BeginUpdate is remembered and carried out by
  // EndUpdate.
  pendingReload_ = true;
  ApplyChange(true);
  (void)old;
}

void TGridDataController::BeginUpdate() { ++updateCount_; }

// Only the outermost call does the work, and a call without a matching BeginUpdate is ignored.
void TGridDataController::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ > 0) return;
  // One reload (or one rebuild), and with it one paint.
  const bool follow = pendingFocus_;
  pendingFocus_ = false;
  if (pendingReload_) Load();
  else view_.Rebuild();
  // The focus follows last, because it has to be found among the rows just loaded or rebuilt.
  if (follow) view_.SyncFocusToDataSet();
}

void TGridDataController::StructureChanged() {
  // Load moves the dataset itself; events raised by that walk must not start another load.
  if (syncing_) return;
  pendingReload_ = true;
  ApplyChange(true);
}

// Inside an update this does nothing, so callers must have pendingReload_ set beforehand or the
// change would be lost.
void TGridDataController::ApplyChange(bool structural) {
  if (updateCount_ > 0) return;
  if (structural) Load();
}

// Must form keys the way ReadRecord does, from the key fields or else the bookmark bytes, or
// lookups in byKey_ would miss.
std::string TGridDataController::KeyOf() const {
  TDataSet* ds = DataSet();
  if (ds == nullptr) return "";
  if (!KeyFieldNames.empty()) return ValuesKey(ds, KeyFieldNames);
  const TBookmark b = ds->Bookmark();
  return std::string(b.begin(), b.end());
}

std::string TGridDataController::CurrentKey() const {
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) return "";
  return KeyOf();
}

// Looks the fields up by name once, so the walk in Load does not repeat the search for each
// record. The plan holds plain field pointers and is built afresh for each load or row update.
TGridDataController::TReadPlan TGridDataController::PlanRead() const {
  TReadPlan plan;
  TDataSet* ds = DataSet();
  for (TGridColumn* c : view_.columns_) {
    if (c->FieldName().empty()) continue;
    if (TField* f = ds->FindField(c->FieldName())) plan.Columns.emplace_back(static_cast<size_t>(c->Slot()), f);
  }
  plan.KeyByFields = !KeyFieldNames.empty();
  if (plan.KeyByFields) plan.Key = FieldsNamed(ds, KeyFieldNames);
  if (TGridLevel* level = view_.Level()) {
    // A detail level links by its own detail key fields, a top level by the master key fields of
    // its first child level. Both sides go through FieldsKey, so a master value 7 and a detail
    // value 7 both give "7".
    if (level->ParentLevel() != nullptr) {
      plan.HasLink = true;
      plan.Link = FieldsNamed(ds, level->DetailKeyFieldNames);
    } else if (!level->Levels().empty()) {
      plan.HasLink = true;
      plan.Link = FieldsNamed(ds, level->Levels().front()->MasterKeyFieldNames);
    }
  }
  return plan;
}

void TGridDataController::ReadRecord(TGridRecord& rec, const TReadPlan& plan) {
  TDataSet* ds = DataSet();
  // Resets all slots to null, those of unbound columns included, which is why both callers put the
  // unbound values back afterwards.
  rec.Values.assign(static_cast<size_t>(view_.nextSlot_), Variant::Null());
  for (const auto& [slot, f] : plan.Columns) rec.Values[slot] = f->Value();
  rec.Bookmark = ds->Bookmark();
  rec.Key = plan.KeyByFields ? FieldsKey(plan.Key) : std::string(rec.Bookmark.begin(), rec.Bookmark.end());
  rec.LinkKey = plan.HasLink ? FieldsKey(plan.Link) : std::string();
}

void TGridDataController::Load() {
  TDataSet* ds = DataSet();
  if (ds != nullptr && ds->Active() && ds->ControlsDisabled()) return;  // the enable event reloads
  if (ds != nullptr && ds->Active() && (ds->State() == dsEdit || ds->State() == dsInsert)) {
    // Walking would post the edit; the reload waits for the edit to end.
    pendingReload_ = true;
    return;
  }
  pendingReload_ = false;
  // Unbound columns keep their values across a reload of a bound view, by key.
  std::map<std::string, std::vector<std::pair<int, Variant>>> unbound;
  // Example: a row with key "7" holding "x" in unbound slot 2 is saved under "7" as (2, "x"), and
  // the new row with key "7" gets it back wherever it now stands.
  for (const TGridRecord& r : records_) {
    for (TGridColumn* c : view_.columns_) {
      if (!c->FieldName().empty()) continue;
      const size_t s = static_cast<size_t>(c->Slot());
      if (s < r.Values.size() && !r.Values[s].IsClear()) unbound[r.Key].emplace_back(c->Slot(), r.Values[s]);
    }
  }
  records_.clear();
  byKey_.clear();
  std::string focusKey;
  // Without an active dataset the snapshot stays empty, and the view is still told, with an empty
  // focus key.
  if (ds != nullptr && ds->Active()) {
    ++loadCount_;
    syncing_ = true;
    // Taken before First moves the cursor, so it names the record that was current when the reload
    // began.
    focusKey = CurrentKey();
    ds->DisableControls();
    try {
      // One read of the dataset for the whole walk.
      ds->BeginReadWalk();
      try {
        TBookmark mark = ds->IsEmpty() ? TBookmark{} : ds->Bookmark();
        const TReadPlan plan = PlanRead();
        ds->First();
        while (!ds->Eof()) {
          TGridRecord rec;
          ReadRecord(rec, plan);
          records_.push_back(std::move(rec));
          ds->Next();
        }
        // Returns the dataset to the record it was on. If that bookmark is no longer valid, the
        // cursor stays where the walk ended.
        if (!mark.empty() && ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
      } catch (...) {
        ds->EndReadWalk();
        throw;
      }
      ds->EndReadWalk();
    } catch (...) {
      // The two handlers undo the setup in reverse order, so after a failed read the controls are
      // enabled again and later events are not swallowed by syncing_.
      ds->EnableControls();
      syncing_ = false;
      throw;
    }
    ds->EnableControls();
    // Cleared only after EnableControls, because enabling raises an event that would otherwise
    // trigger a second load.
    syncing_ = false;
  }
  for (size_t i = 0; i < records_.size(); ++i) {
    // emplace keeps the first entry for a duplicate key: if rows 2 and 5 share "7", lookups by "7"
    // give row 2.
    byKey_.emplace(records_[i].Key, static_cast<int>(i));
    auto it = unbound.find(records_[i].Key);
    if (it != unbound.end())
      for (const auto& [slot, v] : it->second) records_[i].Values[static_cast<size_t>(slot)] = v;
  }
  view_.AfterReload(focusKey);
}

void TGridDataController::UpdateCurrentRecord() {
  if (syncing_) return;
  TDataSet* ds = DataSet();
  if (ds == nullptr || !ds->Active() || ds->IsEmpty()) return;
  // An owed reload can run only in browse state, since Load puts it off while a record is being
  // edited.
  if (pendingReload_ && ds->State() == dsBrowse) {
    ApplyChange(true);
    return;
  }
  const std::string key = KeyOf();
  auto it = byKey_.find(key);
  // If a key field goes from 7 to 8 during an edit, "8" is not found and nothing happens yet; once
  // the dataset is back in browse state, the same miss causes a reload.
  if (it == byKey_.end()) {
    // Not a row of the snapshot (a posted insert, a changed key): reload.
    if (ds->State() == dsBrowse) StructureChanged();
    return;
  }
  TGridRecord& rec = records_[static_cast<size_t>(it->second)];
  const std::vector<Variant> before = rec.Values;
  // Unbound values exist only in the snapshot, so they are set aside before ReadRecord wipes the
  // row.
  std::vector<std::pair<int, Variant>> keep;
  for (TGridColumn* c : view_.columns_)
    if (c->FieldName().empty() && static_cast<size_t>(c->Slot()) < rec.Values.size())
      keep.emplace_back(c->Slot(), rec.Values[static_cast<size_t>(c->Slot())]);
  ReadRecord(rec, PlanRead());
  for (const auto& [slot, v] : keep) rec.Values[static_cast<size_t>(slot)] = v;
  // Going into edit or posting an unchanged record changes nothing shown.
  bool same = before.size() == rec.Values.size();
  // The Variant type has to match as well as the value, so integer 1 becoming string "1" counts as
  // a change.
  for (size_t i = 0; same && i < before.size(); ++i)
    same = before[i].VarType() == rec.Values[i].VarType() && VarSameValue(before[i], rec.Values[i]);
  if (same) return;
  // Done even inside an update, so that the rebuild at EndUpdate does not sort by the old values.
  view_.InvalidateSortKeys(it->second);
  if (updateCount_ == 0) {
    view_.Rebuild();
  }
}

void TGridDataController::DataSetScrolled() {
  if (syncing_) return;
  if (updateCount_ > 0) {
    pendingFocus_ = true;  // the focus follows at EndUpdate
    return;
  }
  // A reload still owed (it waited for an edit to end) comes first.
  if (pendingReload_) {
    // A reload that runs passes the current key to AfterReload, so the focus is not synchronized
    // separately here.
    StructureChanged();
    return;
  }
  view_.SyncFocusToDataSet();
}

int TGridDataController::FindRecordByKey(const std::string& key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? -1 : it->second;
}

// Existing rows keep their values and new ones get keys from their index: growing from 2 to 4 adds
// "#2" and "#3". A negative count is taken as 0.
void TGridDataController::SetRecordCount(int count) {
  count = std::max(0, count);
  const size_t old = records_.size();
  records_.resize(static_cast<size_t>(count));
  for (size_t i = old; i < records_.size(); ++i) {
    records_[i].Values.assign(static_cast<size_t>(view_.nextSlot_), Variant());
    records_[i].Key = "#" + IntToStr(static_cast<int64_t>(i));
  }
  // Rebuilt from scratch, since shrinking would leave entries that point past the end.
  byKey_.clear();
  for (size_t i = 0; i < records_.size(); ++i) byKey_.emplace(records_[i].Key, static_cast<int>(i));
  view_.InvalidateSortKeys(-1);
  if (updateCount_ == 0) view_.Rebuild();
}

// Writes to the snapshot only, not to the dataset, so a value set on a bound column is replaced
// the next time its record is read. Calls with a bad record or column are ignored.
void TGridDataController::SetValue(int record, TGridColumn* column, const Variant& value) {
  if (record < 0 || record >= RecordCount() || column == nullptr || column->Slot() < 0) return;
  auto& vals = records_[static_cast<size_t>(record)].Values;
  // The row may be older than the column, so it grows to reach the slot.
  if (static_cast<size_t>(column->Slot()) >= vals.size()) vals.resize(static_cast<size_t>(column->Slot()) + 1);
  vals[static_cast<size_t>(column->Slot())] = value;
  view_.InvalidateSortKeys(record);
  if (updateCount_ == 0) view_.Rebuild();
}

// Empties the snapshot but leaves the data link alone, so a later structural event from an active
// dataset fills it again.
void TGridDataController::Clear() {
  records_.clear();
  byKey_.clear();
  view_.InvalidateSortKeys(-1);
  if (updateCount_ == 0) view_.Rebuild();
}

}  // namespace ks
