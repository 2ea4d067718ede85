/*
 * Carries a dataset's state and events through a data source to its links, and gives each link its
 * own window of rows over the dataset's record buffers. An event enters at the source, goes to the
 * links and then to the source's own handlers. State takes the same path: the source mirrors its
 * dataset, and from that each link derives whether it is active and editing. Links read the
 * dataset's active record directly and keep only an offset to it. A master link also resolves the
 * master fields and signals when its detail must follow them.
 */
#include "platform/data/datasource.h"

#include <algorithm>

#include "platform/data/dataset.h"

namespace ks {

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Marked as going first, so that SetState still informs the links but no longer calls
  // OnStateChange or OnDataChange. Each pass of the loop below detaches the last link, which
  // shortens links_.
  Destroying();
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Checked before anything is detached, so a refused dataset leaves the present one connected.
  if (dataSet && IsLinkedTo(dataSet)) DatabaseError(dbconsts::SCircularDataLink, Name());
  if (dataSet_) {
    RemoveFreeNotification(dataSet_);
    dataSet_->RemoveDataSource(this);
  }
  if (dataSet) {
    FreeNotification(dataSet);
    // dataSet_ is not assigned in this method; that is left to the dataset's AddDataSource and
    // RemoveDataSource.
    dataSet->AddDataSource(this);
  }
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Edit() {
  if (AutoEdit && state_ == dsBrowse && dataSet_) dataSet_->Edit();
}

// Searches depth first. If this source drives detail D and a source on D drives E, both D and E
// count as linked, and SetDataSet refuses either.
bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
  // Downstream: the details of this source, and the details of theirs
  // through the sources that show them.  A detail's own master source is
  // this one, which leads back up, not on.
  for (TDataLink* l : links_) {
    TDataSet* detail = l->GetDetailDataSet();
    if (detail == nullptr) continue;
    if (detail == dataSet) return true;
    for (TDataSource* s : detail->dataSources_) {
      if (s != this && s->IsLinkedTo(dataSet)) return true;
    }
  }
  return false;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == dataSet_) {
    // The dataset removes its sources itself as it goes; nothing left to do.
    dataSet_ = nullptr;
    // dataSet_ is already null, so the state becomes dsInactive and the links switch off without
    // asking the departing dataset.
    UpdateState();
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->dataSource_ = this;
  // The link is already in links_, so its rows can be counted. This comes before UpdateState
  // because activating the link places its window by the dataset's buffer count.
  if (dataSet_) dataSet_->UpdateBufferCount();
  link->UpdateState();
}

// The link must be attached here, since the position found is erased as it is.
void TDataSource::RemoveDataLink(TDataLink* link) {
  link->dataSource_ = nullptr;
  links_.erase(std::find(links_.begin(), links_.end(), link));
  link->UpdateState();
  if (dataSet_ && !dataSet_->IsDestroying()) dataSet_->UpdateBufferCount();
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // Links with several buffers (grids) first, so that single-record controls
  // see the window already moved.
  std::vector<TDataLink*> list = links_;
  // Handlers may detach or destroy links, so the loops walk a copy and look each pointer up in
  // links_ before using it.
  auto alive = [this](TDataLink* l) { return std::find(links_.begin(), links_.end(), l) != links_.end(); };
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (alive(*it) && (*it)->bufferCount_ > 1) (*it)->DataEvent(event, info);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (alive(*it) && (*it)->bufferCount_ <= 1) (*it)->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  // Tested after deUpdateState, the event that can bring an inactive source back to life.
  if (state_ == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

void TDataSource::UpdateState() {
  SetState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState state) {
  if (state_ == state) return;
  TDataSetState prior = state_;
  // Stored before the links are told, because they read the source's State() to work out their
  // editing flag.
  state_ = state;
  NotifyDataLinks(deUpdateState, 0);
  if (!IsDestroying()) {
    if (OnStateChange) OnStateChange(this);
    if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
  }
}

// ---- TDataLink ----

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveDataLink(this);
  if (source) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool value) {
  if (readOnly_ == value) return;
  readOnly_ = value;
  UpdateState();
}

void TDataLink::UpdateState() {
  SetActive(dataSource_ && dataSource_->Enabled() && dataSource_->DataSet() && dataSource_->DataSet()->Active());
  SetEditing(dataSource_ && IsEditMode(dataSource_->State()) && !readOnly_);
}

void TDataLink::SetActive(bool value) {
  if (active_ == value) return;
  active_ = value;
  // The window is placed before ActiveChanged runs, so an override already sees valid rows.
  if (value) UpdateRange();
  else firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (editing_ == value) return;
  editing_ = value;
  EditingChanged();
}

// Fits the window around the active record. With 10 dataset buffers, 5 rows here and active record
// 7, firstRecord_ must lie in 3 to 5: an old 0 becomes 3, showing 3 to 7.
void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  int min = std::max(0, ds->activeRecord_ - bufferCount_ + 1);
  int max = std::max(0, ds->bufferCount_ - bufferCount_);
  max = std::min(max, ds->activeRecord_);
  // std::clamp needs its low bound not above its high one, hence the inner max.
  firstRecord_ = std::clamp(firstRecord_, min, std::max(min, max));
  // Moves the window back one row when the active record is not on the last row. In the example
  // above an old 5 becomes 4; the active record stays visible.
  if (firstRecord_ != 0 && ds->activeRecord_ - firstRecord_ < bufferCount_ - 1) --firstRecord_;
}

int TDataLink::ActiveRecord() const {
  if (!dataSource_ || !DataSet()) return 0;
  if (dataSource_->State() == dsSetKey) return 0;
  return DataSet()->activeRecord_ - firstRecord_;
}

// Takes a row of this window and writes the dataset's own active record, with no event and no
// range check. Other links on that dataset see the change too, until the caller restores the old
// row.
void TDataLink::SetActiveRecord(int value) {
  if (dataSource_ && DataSet() && dataSource_->State() != dsSetKey) DataSet()->activeRecord_ = value + firstRecord_;
}

void TDataLink::SetBufferCount(int value) {
  if (value < 1) value = 1;
  if (bufferCount_ == value) return;
  bufferCount_ = value;
  if (active_) {
    // Fitted twice: once for the new row count, and again because UpdateBufferCount may change the
    // buffers the window lies over.
    UpdateRange();
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::RecordCount() const {
  if (!dataSource_ || !DataSet()) return 0;
  if (dataSource_->State() == dsSetKey) return 1;
  return std::min(DataSet()->recordCount_, bufferCount_);
}

bool TDataLink::Bof() const { return DataSet() && DataSet()->Bof(); }
bool TDataLink::Eof() const { return DataSet() && DataSet()->Eof(); }

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  // The answer is the resulting state, not the request: with AutoEdit off in dsBrowse, the link
  // stays out of editing and this returns false.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes caused by the link's own UpdateData do not come back as
  // RecordChanged. It is cleared on an exception too, or the link would stay deaf to later
  // changes.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int count = 0;
      if (dataSource_->State() != dsSetKey) {
        int active = DataSet()->activeRecord_;
        // Only a scroll's info is a distance.
        int first = firstRecord_ + (event == deDataSetScroll ? static_cast<int>(info) : 0);
        int last = first + bufferCount_ - 1;
        // Shifts the window just enough to hold the active record. With first 2, five rows and
        // active record 8, last is 6, count is 2 and the window becomes 4 to 8.
        if (active > last) count = active - last;
        else if (active < first) count = active - first;
        firstRecord_ = first + count;
      }
      if (event == deDataSetChange && info == dcPosition) DataSetRepositioned();
      else if (event == deDataSetChange) DataSetChanged();
      else if (event == deDataSetScroll) DataSetScrolled(count);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField*>(info)); break;
    default: break;
  }
}

// ---- TMasterDataLink ----

void TMasterDataLink::SetFieldNames(const std::string& names) {
  if (fieldNames_ == names) return;
  fieldNames_ = names;
  ActiveChanged();
}

// Resolves the master fields again, also when only the names changed. An active detail then hears
// OnMasterChange if there are fields, or OnMasterDisable if the master is inactive or no fields
// are named.
void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) {
    try {
      DataSet()->GetFieldList(fields_, fieldNames_);
    } catch (...) {
      // A failed lookup must not leave part of the list, since RecordChanged takes a non-empty
      // list as a working link.
      fields_.clear();
      throw;
    }
  }
  if (detail_->Active() && !detail_->IsDestroying()) {
    if (Active() && !fields_.empty()) {
      if (OnMasterChange) OnMasterChange(this);
    } else if (OnMasterDisable) {
      OnMasterDisable(this);
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

// A null field stands for the whole record. Otherwise only a change to one of the master fields
// moves the detail.
void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() != dsSetKey && detail_->Active() && !fields_.empty() &&
      (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end()) && OnMasterChange)
    OnMasterChange(this);
}

}  // namespace ks
