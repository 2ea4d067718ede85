/*
 * Implements the part of a dataset that does not depend on the database: its states, a sliding
 * window of record buffers over a cursor, editing, and the notices to attached data sources.
 * Descendants supply the cursor through GetRecord and the Internal methods. While open, buffers_
 * holds bufferCount_ + 1 entries, of which the first recordCount_ are filled; activeRecord_ is the
 * record shown to the user and currentRecord_ the one the cursor stands on. An edit checks the
 * state, fires its Before event, positions the cursor, calls the descendant, and then refills the
 * window and notifies the sources.
 */
#include "platform/data/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/data/datasource.h"
#include "platform/data/params.h"

namespace ks {

using namespace dbconsts;

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), fields_(this) {
  fieldDefs_ = std::make_unique<TFieldDefs>(this);
}

// Destroying comes before the loop because RemoveDataSource skips its buffer recount on a
// component that is being destroyed. Each removal shortens dataSources_, which is what ends the
// loop.
TDataSet::~TDataSet() {
  // Descendants close in their own destructors (the cursor operations are
  // theirs and are gone by now); what is left here is the platform's part.
  Destroying();
  while (!dataSources_.empty()) RemoveDataSource(dataSources_.back());
  // Fields owned elsewhere (persistent fields of a form) forget this dataset;
  // default fields are owned by this component and go with it.
  for (int i = fields_.Count() - 1; i >= 0; --i) fields_.Fields(i)->dataSet_ = nullptr;
  fields_.Clear();
}

// ---- state ----

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, Name());
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SDataSetOpen, Name());
}

// A real change of state clears modified_ and then tells the sources, which already see the new
// state. Asking for the present state does nothing, so modified_ survives it.
void TDataSet::SetState(TDataSetState state) {
  if (state_ != state) {
    state_ = state;
    modified_ = false;
    DataEvent(deUpdateState, 0);
  }
}

// Switches state silently: raising disableCount_ keeps DataEvent from forwarding to the sources,
// and no deUpdateState is sent. Pair each call with RestoreState, passing the returned state, or
// the sources stay cut off.
TDataSetState TDataSet::SetTempState(TDataSetState state) {
  TDataSetState old = state_;
  state_ = state;
  ++disableCount_;
  modified_ = false;
  return old;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  --disableCount_;
  modified_ = false;
}

void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, Name());
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // UpdateRecord lets the sources write pending input first. That can set modified_ through
      // deFieldChange, so the flag is read only afterwards. An edit or insert that changed nothing
      // is cancelled, not posted.
      UpdateRecord();
      if (modified_) Post();
      else Cancel();
      break;
    case dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::SetActive(bool value) {
  if (IsReading()) {
    streamedActive_ = value;
    return;
  }
  if (Active() == value) return;
  if (value) {
    DoBeforeOpen();
    try {
      OpenCursor(false);
    } catch (...) {
      // If InternalOpen threw, internalOpenComplete_ is still false and OpenCursorComplete closes
      // the half-open cursor. A second exception from that cleanup is dropped so that the caller
      // gets the first one.
      if (state_ != dsOpening) {
        try {
          OpenCursorComplete();
        } catch (...) {
        }
      }
      throw;
    }
    if (state_ != dsOpening) OpenCursorComplete();
  } else {
    if (!IsDestroying()) DoBeforeClose();
    // The sources hear of dsInactive while the buffers still exist; CloseCursor frees them
    // afterwards. A component being destroyed closes without firing the two close events.
    SetState(dsInactive);
    CloseCursor();
    if (!IsDestroying()) DoAfterClose();
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) InternalInitFieldDefs();
  else if (state_ != dsOpening) DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // This must be read before InternalOpen, which may create fields; afterwards the count would no
  // longer show that none were defined beforehand.
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  internalOpenComplete_ = true;
  UpdateBufferCount();
  // UpdateBufferCount may have fetched records, and ActivateBuffers clears bof_ on the first one.
  // The window does start at the first record, so the flag is set again. With no records eof_ is
  // still true as well, and IsEmpty holds.
  bof_ = true;
}

void TDataSet::OpenCursorComplete() {
  if (internalOpenComplete_) {
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    SetState(dsInactive);
    CloseCursor();
  }
}

void TDataSet::CloseCursor() {
  if (blockReadSize_ > 0) SetBlockReadSize(0);
  internalOpenComplete_ = false;
  // Record buffers are released while the descendant's cursor is still open, since InternalClose
  // comes only after SetBufListSize(0).
  FreeFieldBuffers();
  ClearBuffers();
  SetBufListSize(0);
  InternalClose();
  // SetBufferCount returns early when the count is unchanged, so without this reset the next open
  // would allocate no buffers and read no records.
  bufferCount_ = 0;
  defaultFields_ = false;
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) {
    // The flag is cleared before the attempt, so a failed open is not repeated by a later Loaded.
    // In the designer the error goes to InternalHandleException and loading continues; otherwise
    // it propagates.
    streamedActive_ = false;
    try {
      SetActive(true);
    } catch (const std::exception& e) {
      if (IsDesigning()) InternalHandleException(e);
      else throw;
    }
  }
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
}

void TDataSet::InternalHandleException(const std::exception& e) { HandleApplicationException(e); }

void TDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
}

std::unique_ptr<TIndexDefs> TDataSet::PSGetIndexDefs(TIndexOptions indexTypes) {
  (void)indexTypes;
  return nullptr;
}

// Copies the definitions that share at least one option with indexTypes; an empty set copies them
// all. The target is cleared before the source is read, so the two must be different objects.
// EndUpdate runs on both paths to balance BeginUpdate.
void GetIndexDefs(const TIndexDefs& source, TIndexDefs& dest, TIndexOptions indexTypes) {
  dest.BeginUpdate();
  try {
    dest.Clear();
    for (int i = 0; i < source.Count(); ++i) {
      TIndexDef* d = source.Items(i);
      if (indexTypes.Empty() || !(TIndexOptions::FromBits(d->Options.Bits() & indexTypes.Bits())).Empty())
        dest.AddIndexDef()->Assign(*d);
    }
  } catch (...) {
    dest.EndUpdate();
    throw;
  }
  dest.EndUpdate();
}

// ---- fields and definitions ----

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    try {
      // On a closed dataset the cursor is opened for its definitions only, without changing
      // state_, and closed again whether or not that succeeds.
      OpenCursor(true);
    } catch (...) {
      CloseCursor();
      throw;
    }
    CloseCursor();
  }
}

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_->Count(); ++i) {
    TFieldDef* def = fieldDefs_->Items(i);
    if (def->DataType() != ftUnknown && !def->Attributes().Contains(faHiddenCol)) def->CreateField(this);
  }
}

// Tells whether a field may be bound to a column of another type. Types of one family are
// interchangeable: ftString and ftWideString are both in family 1. Family 0 means no family, so
// ftDate against ftDateTime fails although both give 0.
static bool CompatibleTypes(TFieldType fieldType, TFieldType defType) {
  if (fieldType == defType) return true;
  auto family = [](TFieldType t) {
    switch (t) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftGuid: return 1;
      case ftMemo:
      case ftFmtMemo:
      case ftOraClob: return 2;
      case ftBlob:
      case ftGraphic:
      case ftTypedBinary:
      case ftParadoxOle:
      case ftDBaseOle:
      case ftOraBlob: return 3;
      default: return 0;
    }
  };
  return family(fieldType) != 0 && family(fieldType) == family(defType);
}

void TDataSet::BindFields(bool binding) {
  // Both totals are rebuilt from zero on binding. After unbinding they stay at zero and false,
  // which turns GetCalcFields into a no-op.
  calcFieldsSize_ = 0;
  internalCalcFields_ = false;
  for (int i = 0; i < fields_.Count(); ++i) {
    TField* f = fields_.Fields(i);
    if (binding) {
      if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
        if (f->FieldKind() == fkLookup &&
            (!f->LookupDataSet() || f->KeyFields.empty() || f->LookupKeyFields.empty() ||
             f->LookupResultField.empty()))
          DatabaseError(Format(SCalcFieldsLookup, f->DisplayName().c_str()), Name());
        f->SetFieldNo(-1);
        // Calculated and lookup fields are laid out one after another, each taking its data size
        // plus one byte. Fields of 4 and 8 bytes get offsets 0 and 5, and calcFieldsSize_ ends at
        // 14.
        f->SetOffset(calcFieldsSize_);
        calcFieldsSize_ += f->DataSize() + 1;
      } else {
        // Other fields are matched to their column by name, so the order of the fields need not
        // follow that of the definitions. A missing column or a type of another family raises an
        // error.
        int index = fieldDefs_->IndexOf(f->FieldName());
        if (index < 0) DatabaseError(Format(SFieldNotFound, f->DisplayName().c_str()), Name());
        TFieldDef* def = fieldDefs_->Items(index);
        if (!CompatibleTypes(f->DataType(), def->DataType()))
          DatabaseError(Format(SFieldTypeMismatch, f->DisplayName().c_str(), FieldTypeName(f->DataType()),
                               FieldTypeName(def->DataType())),
                        Name());
        f->SetFieldNo(def->FieldNo());
        if (f->FieldKind() == fkInternalCalc) internalCalcFields_ = true;
      }
      f->Bind(true);
    } else {
      f->Bind(false);
      f->SetFieldNo(0);
    }
  }
}

void TDataSet::DestroyFields() {
  // The pointers are copied because Clear empties the list they come from. Each field loses its
  // link to this dataset before it is deleted, so its destructor cannot reach back into it.
  std::vector<TField*> list;
  for (int i = 0; i < fields_.Count(); ++i) list.push_back(fields_.Fields(i));
  fields_.Clear();
  for (TField* f : list) {
    f->dataSet_ = nullptr;
    delete f;
  }
}

void TDataSet::GetFieldList(std::vector<TField*>& list, const std::string& fieldNames) const {
  size_t pos = 0;
  while (pos < fieldNames.size()) {
    std::string name = ExtractFieldName(fieldNames, pos);
    if (!name.empty()) list.push_back(FieldByName(name));
  }
}

void TDataSet::GetFieldNames(TStrings& list) {
  list.BeginUpdate();
  list.Clear();
  if (fields_.Count() > 0) {
    for (int i = 0; i < fields_.Count(); ++i) list.Add(fields_.Fields(i)->FieldName());
  } else {
    // With no fields the names come from the definitions, which are brought up to date first.
    fieldDefs_->Update();
    fieldDefs_->GetItemNames(list);
  }
  list.EndUpdate();
}

Variant TDataSet::FieldValues(const std::string& fieldNames) const {
  std::vector<TField*> list;
  GetFieldList(list, fieldNames);
  // One name returns the bare value. Several names return an array in the order of the names, the
  // form CalcLookupValue passes on as a compound key.
  if (list.size() == 1) return list[0]->Value();
  std::vector<Variant> values;
  for (TField* f : list) values.push_back(f->Value());
  return Variant::Array(std::move(values));
}

void TDataSet::SetFieldValues(const std::string& fieldNames, const Variant& value) {
  std::vector<TField*> list;
  GetFieldList(list, fieldNames);
  // A plain value is accepted for a single field only. In the other cases value must be an array
  // with one element per named field; a one-element array for one field also takes this route.
  if (list.size() == 1 && !value.IsArray()) {
    list[0]->SetValue(value);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetValue(value[static_cast<int>(i)]);
}

// Releases no memory: it only clears the modified mark of the blob fields, once their changes have
// been posted, cancelled or discarded.
void TDataSet::FreeFieldBuffers() {
  for (int i = 0; i < fields_.Count(); ++i)
    if (auto* b = dynamic_cast<TBlobField*>(fields_.Fields(i))) b->SetModified(false);
}

// ---- buffers ----

TRecordBuffer TDataSet::ActiveBuffer() const {
  if (buffers_.empty() || activeRecord_ >= static_cast<int>(buffers_.size())) return nullptr;
  return buffers_[static_cast<size_t>(activeRecord_)];
}

// Keeps value + 1 buffers; the extra one takes the next record when the window is full. Zero frees
// them all and leaves a single null entry, which the next call recognises as nothing allocated.
// Growing from there to 10 drops the null and allocates 11 buffers; going down to 3 then frees
// from the back until 4 remain.
void TDataSet::SetBufListSize(int value) {
  int current = static_cast<int>(buffers_.size()) - 1;
  if (value == 0) {
    for (TRecordBuffer& b : buffers_)
      if (b) FreeRecordBuffer(b);
    buffers_.assign(1, nullptr);
    return;
  }
  if (current < 0) current = 0;
  if (buffers_.size() == 1 && buffers_[0] == nullptr) {
    buffers_.clear();
    current = -1;
  }
  if (static_cast<int>(buffers_.size()) < value + 1) {
    while (static_cast<int>(buffers_.size()) < value + 1) buffers_.push_back(AllocRecordBuffer());
  } else {
    while (static_cast<int>(buffers_.size()) > value + 1) {
      FreeRecordBuffer(buffers_.back());
      buffers_.pop_back();
    }
  }
}

// Rotates the pointers between the two positions and copies no record data. From A B C D, moving 0
// to 3 gives B C D A, and moving 3 to 0 gives D A B C.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  TRecordBuffer b = buffers_[static_cast<size_t>(curIndex)];
  if (curIndex < newIndex) {
    for (int i = curIndex; i < newIndex; ++i) buffers_[static_cast<size_t>(i)] = buffers_[static_cast<size_t>(i + 1)];
  } else {
    for (int i = curIndex; i > newIndex; --i) buffers_[static_cast<size_t>(i)] = buffers_[static_cast<size_t>(i - 1)];
  }
  buffers_[static_cast<size_t>(newIndex)] = b;
}

// Makes the window as large as the most demanding link needs, and at least one record. Links
// asking for 1 and 10 records share a window of 10.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  int max = 1;
  for (TDataSource* s : dataSources_)
    for (TDataLink* l : s->links_) max = std::max(max, l->bufferCount_);
  SetBufferCount(max);
}

void TDataSet::SetBufferCount(int value) {
  if (bufferCount_ == value) return;
  auto adjustFirstRecord = [this](int delta) {
    if (delta == 0) return;
    for (TDataSource* s : dataSources_)
      for (TDataLink* l : s->links_)
        if (l->active_) l->firstRecord_ += delta;
  };
  if (bufferCount_ > value && recordCount_ > 0) {
    // Keep the active record inside the smaller window: drop records
    // before it first, then after it.
    int drop = std::max(0, recordCount_ - value);
    // Example: 10 records, active index 6, new size 4. Then drop is 6 and front is min(6, 6 - 3) =
    // 3. Three buffers rotate to the back, the active index becomes 3, the last in the new window,
    // and recordCount_ becomes 4. SetBufListSize then frees buffers from the back.
    int front = std::min(drop, std::max(0, activeRecord_ - (value - 1)));
    for (int i = 0; i < front; ++i) MoveBuffer(0, static_cast<int>(buffers_.size()) - 1);
    activeRecord_ -= front;
    if (currentRecord_ >= 0) currentRecord_ -= front;
    recordCount_ = std::min(recordCount_ - front, value);
    // The cursor's record may have left the window; -1 matches no index, so the next
    // SetCurrentRecord has to reposition the cursor.
    if (currentRecord_ < 0 || currentRecord_ >= recordCount_) currentRecord_ = -1;
    adjustFirstRecord(-front);
  }
  int old = bufferCount_;
  SetBufListSize(value);
  bufferCount_ = value;
  GetNextRecords();
  // A window that grows on an open dataset also fills backwards; at open
  // the cursor starts before the first record and there is nothing before.
  if (old > 0 && recordCount_ < bufferCount_ && recordCount_ > 0) {
    {
      int before = activeRecord_;
      GetPriorRecords();
      // Each record added in front raised activeRecord_ by one. The active links shift
      // firstRecord_ by the same amount and so keep showing the same records.
      adjustFirstRecord(activeRecord_ - before);
    }
  }
}

// Sets bof_ and eof_ together, the pair that IsEmpty reads as no records. The buffers stay
// allocated, and the first record fetched clears both flags through ActivateBuffers.
void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Brings the descendant's cursor to the record held in a buffer. A buffer flagged bfBOF or bfEOF,
// as Insert on an empty dataset and Append leave it, has no stored position, so the cursor goes to
// that end instead.
void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer b = buffers_[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(b)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(b); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  // In an insert whose new record is the last one buffered and is flagged bfCurrent, the cursor's
  // own record is read with gmCurrent; gmNext would step past it.
  TGetMode mode = gmNext;
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    if (state_ == dsInsert && currentRecord_ == activeRecord_ && GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // The record is read into the first unfilled slot, which is the spare one when the window is
  // full. A failed read therefore leaves the visible records untouched.
  bool ok = GetRecord(buffers_[static_cast<size_t>(recordCount_)], mode, true) == grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
      ++recordCount_;
    } else {
      // With a full window the oldest buffer becomes the new spare. R1 R2 R3 with R4 read into the
      // spare turns into R2 R3 R4, and R1's buffer is free for reuse.
      MoveBuffer(0, recordCount_);
    }
    currentRecord_ = recordCount_ - 1;
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  bool ok = GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmPrior, true) == grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else {
      MoveBuffer(recordCount_, 0);
      if (recordCount_ < bufferCount_) {
        ++recordCount_;
        // The new record went in at index 0 and pushed the others down, so the active index
        // follows its record. In a full window the index stays, and therefore names the record
        // before.
        ++activeRecord_;
      }
    }
    currentRecord_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

// Adds records until the window is full or the cursor runs out, and returns how many were added. A
// full window reads nothing.
int TDataSet::GetNextRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  return n;
}

bool TDataSet::IsEmpty() const { return bof_ && eof_; }

// ---- navigation ----

void TDataSet::First() { GoFirst(dcPosition); }

void TDataSet::GoFirst(TDataSetChangeKind change) {
  CheckBrowseMode();
  DoBeforeScroll();
  // With recordCount_ at zero GetNextRecord does not reposition the cursor, so it reads from where
  // InternalFirst left it.
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    // The old window is already gone when a read fails, so the sources are told to reload before
    // the exception goes on.
    DataEvent(deDataSetChange, dcRecords);
    throw;
  }
  bof_ = true;
  DataEvent(deDataSetChange, change);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange, dcRecords);
    throw;
  }
  // Fetching the last record cleared both flags, so the end is marked again here. On an empty
  // dataset bof_ is still true too, which keeps IsEmpty true.
  eof_ = true;
  DataEvent(deDataSetChange, dcPosition);
  DoAfterScroll();
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

// Inside the window a step only changes activeRecord_; at its edge a record is fetched. A failed
// fetch sets eof_ or bof_ and ends the loop, so the result can be smaller than asked. Moving down
// is positive, moving up negative.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int result = 0;
  DoBeforeScroll();
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    int scrollCount = 0;
    try {
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          int i = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetNextRecord()) {
            // In a full window the records slide while the active index stays put. With 5 buffers,
            // index 4 and MoveBy(3), three fetches give a scrollCount of -3, which tells the links
            // how far the rows moved.
            scrollCount -= i;
          } else {
            eof_ = true;
            break;
          }
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          int i = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetPriorRecord()) {
            scrollCount += i;
          } else {
            bof_ = true;
            break;
          }
        }
        ++distance;
        --result;
      }
    } catch (...) {
      DataEvent(deDataSetScroll, scrollCount);
      throw;
    }
    DataEvent(deDataSetScroll, scrollCount);
    DoAfterScroll();
  }
  return result;
}

// Rebuilds the window around the cursor's position, so callers must place the cursor first. With
// rmExact the current record has to exist. Otherwise the next one and then the prior one will do,
// as after a delete; if none can be read the dataset is shown as empty.
void TDataSet::Resync(TResyncMode mode, TDataSetChangeKind change) {
  TRecordBuffer spare = buffers_[static_cast<size_t>(recordCount_)];
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, Name());
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // This is how many records should stand above the found one: the present active index, so that
  // the row keeps its height, or the middle with rmCenter, which is 4 for 10 buffers.
  int count = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Near the end of the data too few records follow, so the rest of the window is filled from
    // above. With 10 buffers, 3 records above and 2 below, up to 4 more are read here.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, dcRecords);
    throw;
  }
  DataEvent(deDataSetChange, change);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoBeforeRefresh();
  // Filling the window can leave the cursor on another buffered record. It must be back on the
  // active one, or Resync would build the window around the wrong place.
  UpdateCursorPos();
  InternalRefresh();
  Resync(TResyncMode{});
  DoAfterRefresh();
}

// ---- editing ----

void TDataSet::CheckOperation(TDataOperation operation, const TDataSetErrorEvent& errorEvent) {
  // The serial rises once per operation, not once per retry.
  ++operationSerial_;
  for (;;) {
    try {
      // Repositioning is inside the loop because a failed attempt or the error handler may have
      // moved the cursor. The action starts as daFail, so without a handler the error propagates;
      // an action other than daFail and daAbort tries again.
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (errorEvent) errorEvent(this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // An empty dataset has no record to edit, so the call becomes an insert.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  // The state changes only after the descendant has accepted the edit, so a refused one leaves the
  // dataset browsing.
  CheckOperation(&TDataSet::DoInternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // If the new-record handler throws, the insert is undone: the state returns to browsing and
    // Resync replaces the new buffer with stored records.
    UpdateCursorPos();
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(TResyncMode{});
    throw;
  }
  // Values set by the new-record handler do not count as changes. CheckBrowseMode will therefore
  // cancel an insert that nobody touched afterwards.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The bookmark is read from the active buffer, so it must be taken before MoveBuffer puts the
  // new record in that place.
  TBookmark oldCurrent = Bookmark();
  // The unfilled slot moves to the active position and the records from there on shift down. With
  // A B C in a full window of 3 and B active, the result is A, new, B, and C's buffer becomes the
  // spare.
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0) SetBookmarkFlag(buffer, bfBOF);
  else SetBookmarkData(buffer, oldCurrent);
  if (recordCount_ < bufferCount_) ++recordCount_;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  // The flag sends SetCurrentRecord to InternalLast, so GetPriorRecords loads the final records
  // above the new one. Each of them raises activeRecord_, which keeps the new record active; with
  // 3 stored records and 5 buffers it ends at index 3.
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::UpdateRecord() {
  if (!IsEditMode(state_)) DatabaseError(SNotEditing, Name());
  DataEvent(deUpdateRecord, 0);
}

// Stops at the first required data field that is still null and moves the focus there before
// raising the error. Read-only fields are excused.
void TDataSet::InternalPost() {
  for (int i = 0; i < fields_.Count(); ++i) {
    TField* f = fields_.Fields(i);
    if (f->Required && !f->ReadOnly && f->FieldKind() == fkData && f->IsNull()) {
      f->FocusControl();
      DatabaseError(Format(SFieldRequired, f->Caption().c_str()));
    }
  }
}

// Raises an error outside the edit states. In an edit state other than dsEdit and dsInsert, only
// the update of the record takes place here.
void TDataSet::Post() {
  UpdateRecord();
  if (state_ == dsEdit || state_ == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    // A failed post throws from here with the state unchanged, so the user's input remains and can
    // be corrected or cancelled.
    CheckOperation(&TDataSet::DoInternalPost, OnPostError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    Resync(TResyncMode{});
    DoAfterPost();
  }
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeCancel();
  // Noted now because SetState below overwrites state_. Cancelling an insert moves to another
  // record and so counts as a scroll; cancelling an edit stays on the same one.
  bool scrollEvents = state_ == dsInsert;
  if (scrollEvents) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(TResyncMode{});
  DoAfterCancel();
  if (scrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted is not stored yet, so deleting it amounts to cancelling it.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  CheckCanModify();
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty, Name());
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::DoInternalDelete, OnDeleteError);
  FreeFieldBuffers();
  SetState(dsBrowse);
  Resync(TResyncMode{});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::ClearFields() {
  if (!IsEditMode(state_)) DatabaseError(SNotEditing, Name());
  DataEvent(deCheckBrowseMode, 0);
  FreeFieldBuffers();
  // InternalInitRecord is used rather than InitRecord, which would also flag the buffer
  // bfInserted; the record keeps its bookmark flag and thus its place.
  InternalInitRecord(ActiveBuffer());
  if (state_ != dsSetKey) GetCalcFields(ActiveBuffer());
  DataEvent(deRecordChange, 0);
}

void TDataSet::SetFields(const std::vector<Variant>& values) {
  // Values go to fields by position, and the shorter of the two lists sets the limit; surplus
  // values are ignored.
  int n = std::min(static_cast<int>(values.size()), fields_.Count());
  for (int i = 0; i < n; ++i) {
    if (values[static_cast<size_t>(i)].IsEmpty()) continue;  // Empty leaves the field as it is
    fields_.Fields(i)->SetValue(values[static_cast<size_t>(i)]);
  }
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  SetFields(values);
  Post();
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  SetFields(values);
  Post();
}

// ---- bookmarks ----

TBookmark TDataSet::Bookmark() {
  TBookmark b;
  if ((state_ == dsBrowse || state_ == dsEdit || state_ == dsInsert) && !IsEmpty() &&
      GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
    GetBookmarkData(ActiveBuffer(), b);
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark);
  // Raises an error if the record can no longer be read, rather than settling for a neighbour, and
  // places it near the middle of the window.
  Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  (void)bookmark;
  return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  (void)a;
  (void)b;
  return 0;
}

// ---- filters and searching ----

void TDataSet::SetFiltered(bool value) {
  if (Active()) {
    // A pending edit is posted or cancelled first, before the new setting can hide the record
    // being edited. A closed dataset only stores the value.
    CheckBrowseMode();
    if (filtered_ != value) {
      filtered_ = value;
      FirstAfterChange();
    }
  } else {
    filtered_ = value;
  }
}

// The new text is stored even when filtering is off and takes effect once it is switched on; the
// options and the filter event work the same way.
void TDataSet::SetFilterText(const std::string& value) {
  filterText_ = value;
  if (Active() && filtered_) FirstAfterChange();
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
  filterOptions_ = value;
  if (Active() && filtered_) FirstAfterChange();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
  onFilterRecord_ = std::move(value);
  if (Active() && filtered_) FirstAfterChange();
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
  (void)restart;
  (void)goForward;
  return false;
}

bool TDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
  (void)keyFields;
  (void)keyValues;
  (void)options;
  return false;
}

Variant TDataSet::Lookup(const std::string& keyFields, const Variant& keyValues, const std::string& resultFields) {
  (void)keyFields;
  (void)keyValues;
  (void)resultFields;
  return Variant::Null();
}

void TDataSet::SetBlockReadSize(int value) {
  if (value > 0) {
    CheckActive();
    SetState(dsBlockRead);
  } else if (state_ == dsBlockRead) {
    SetState(dsBrowse);
  }
  blockReadSize_ = value;
}

// ---- calculated and lookup fields ----

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ > 0 || internalCalcFields_) {
    TDataSetState saved = state_;
    // state_ is assigned directly because SetState would clear modified_ and notify the sources in
    // the middle of an edit. The old state is restored on an exception too.
    state_ = dsCalcFields;
    try {
      CalculateFields(buffer);
    } catch (...) {
      state_ = saved;
      throw;
    }
    state_ = saved;
  }
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  calcBuffer_ = buffer;
  // Lookup values are filled before the event, so an OnCalcFields handler can use them. In
  // dsInternalCalc the buffer is not cleared and lookups are not repeated.
  if (state_ != dsInternalCalc) {
    ClearCalcFields(calcBuffer_);
    for (int i = 0; i < fields_.Count(); ++i)
      if (fields_.Fields(i)->FieldKind() == fkLookup) CalcLookupValue(fields_.Fields(i));
  }
  DoOnCalcFields();
}

void TDataSet::CalcLookupValue(TField* field) {
  TDataSet* lookup = field->LookupDataSet();
  // Without an open lookup dataset the field keeps the cleared value that ClearCalcFields gave it.
  if (!lookup || !lookup->Active()) return;
  field->SetValue(lookup->Lookup(field->LookupKeyFields, FieldValues(field->KeyFields), field->LookupResultField));
}

void TDataSet::UpdateCalcFields(TField* field) {
  if (state_ == dsSetKey) return;
  // Only a change to a data field starts a recalculation, so values written to calculated fields
  // do not start another.
  if ((calcFieldsSize_ != 0 || internalCalcFields_) && AutoCalcFields && field->FieldKind() == fkData)
    GetCalcFields(ActiveBuffer());
  field->Change();
}

// ---- data events and controls ----

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deFieldChange: {
      // For deFieldChange, info carries the address of the changed field.
      auto* f = reinterpret_cast<TField*>(info);
      if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc) modified_ = true;
      UpdateCalcFields(f);
      break;
    }
    case dePropertyChange: fieldDefs_->SetUpdated(false); break;
    default: break;
  }
  // These events leave the record contents as they were. The others raise contentStamp_, which
  // outdates kept snapshots; with controls disabled they also make EnableControls announce changed
  // records instead of a mere move.
  const bool moveOnly = (event == deDataSetChange && info == dcPosition) || event == deDataSetScroll ||
                        event == deUpdateRecord || event == deCheckBrowseMode || event == deFocusControl ||
                        event == dePropertyChange || event == deParentScroll;
  if (!moveOnly) {
    ++contentStamp_;
    if (disableCount_ != 0) enableChange_ = dcRecords;
  }
  if (disableCount_ == 0) {
    // A handler may attach or detach sources, so the walk uses a copy and skips a source that is
    // no longer attached.
    std::vector<TDataSource*> sources = dataSources_;
    for (TDataSource* s : sources)
      if (std::find(dataSources_.begin(), dataSources_.end(), s) != dataSources_.end()) s->DataEvent(event, info);
  } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
    // Closing or a layout change while controls are disabled is remembered, since the links must
    // rebuild and not just reread.
    enableEvent_ = deLayoutChange;
  }
}

void TDataSet::DisableControls() {
  // Calls nest, and only the outermost one records the state. Its defaults stand for a plain move,
  // which DataEvent upgrades as things happen.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
    enableChange_ = dcPosition;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    // Only the call that balances the outermost DisableControls sends anything. A dataset closed
    // and reopened in between has its old state back, so this test is silent, but the remembered
    // deLayoutChange still goes out below.
    if (disableState_ != state_) DataEvent(deUpdateState, 0);
    // A walk that only moved over the same records tells the links so.
    if (disableState_ != dsInactive && state_ != dsInactive)
      DataEvent(enableEvent_, enableEvent_ == deDataSetChange ? static_cast<intptr_t>(enableChange_) : 0);
  }
}

// A snapshot is valid only for the content stamp it was kept under. Null tells the caller to build
// a new one; shared ownership keeps a returned snapshot alive after KeepSnapshot drops it.
std::shared_ptr<const TDataSet::TRecordsSnapshot> TDataSet::FindSnapshot(const std::string& what) const {
  auto it = snapshots_.find(what);
  if (it == snapshots_.end() || it->second.first != ContentStamp()) return nullptr;
  return it->second.second;
}

void TDataSet::KeepSnapshot(const std::string& what, std::shared_ptr<const TRecordsSnapshot> snapshot) {
  // Those of an earlier stamp are of no further use.
  const uint64_t stamp = ContentStamp();
  std::erase_if(snapshots_, [stamp](const auto& entry) { return entry.second.first != stamp; });
  snapshots_[what] = {stamp, std::move(snapshot)};
}

// Follows the chain from a source to its dataset and on to that dataset's own source, which
// reveals circular links. The limit ends a walk caught in a loop that does not pass through this
// dataset.
bool TDataSet::IsLinkedTo(TDataSource* source) const {
  int guard = 0;
  while (source && guard++ < 10000) {
    TDataSet* ds = source->DataSet();
    if (!ds) break;
    if (ds == this) return true;
    source = ds->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* source) {
  dataSources_.push_back(source);
  source->dataSet_ = this;
  // The window is resized before the source is notified, so its links find enough records. The
  // notice goes straight to this source and arrives even while controls are disabled.
  UpdateBufferCount();
  source->DataEvent(deUpdateState, 0);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  // The link is cut before the notice, so the source already sees itself detached. It must be in
  // dataSources_, because erasing the end iterator is undefined.
  source->dataSet_ = nullptr;
  dataSources_.erase(std::find(dataSources_.begin(), dataSources_.end(), source));
  source->DataEvent(deUpdateState, 0);
  if (!IsDestroying()) UpdateBufferCount();
}

// ---- field data ----

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  (void)field;
  (void)mode;
  return nullptr;
}

int TDataSet::GetBlobFieldData(int fieldNo, TBytes& buffer) {
  TField* f = FieldByNumber(fieldNo);
  if (!f) return 0;
  auto stream = CreateBlobStream(f, bmRead);
  if (!stream) return 0;
  int64_t size = stream->Size();
  // The buffer grows but never shrinks, so the result is the length to use: a 40-byte blob read
  // into a 100-byte buffer returns 40 and leaves the size at 100.
  if (static_cast<int64_t>(buffer.size()) < size) buffer.resize(static_cast<size_t>(size));
  stream->SetPosition(0);
  if (size > 0) stream->ReadBuffer(buffer.data(), size);
  return static_cast<int>(size);
}

bool TDataSet::GetFieldData(TField* field, void* buffer) {
  (void)field;
  (void)buffer;
  return false;
}

bool TDataSet::GetFieldData(int fieldNo, void* buffer) {
  TField* f = FieldByNumber(fieldNo);
  return f ? GetFieldData(f, buffer) : false;
}

// The field types whose own form differs from the record form.
static bool NeedsConversion(TFieldType t) { return t == ftDate || t == ftTime || t == ftDateTime || t == ftBCD; }

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
  if (nativeFormat || !NeedsConversion(field->DataType())) return GetFieldData(field, buffer);
  std::vector<uint8_t> temp(static_cast<size_t>(std::max(field->DataSize(), 8)), 0);
  bool present = GetFieldData(field, temp.data());
  // A null buffer only asks whether the field has a value, so nothing is converted.
  if (present && buffer) DataConvert(field, temp.data(), buffer, false);
  return present;
}

void TDataSet::SetFieldData(TField* field, const void* buffer) {
  (void)field;
  (void)buffer;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
  // A null buffer is passed on unchanged, as it holds no value to convert.
  if (nativeFormat || !buffer || !NeedsConversion(field->DataType())) {
    SetFieldData(field, buffer);
    return;
  }
  std::vector<uint8_t> temp(static_cast<size_t>(std::max(field->DataSize(), 8)), 0);
  DataConvert(field, buffer, temp.data(), true);
  SetFieldData(field, temp.data());
}

// Translates between the form a field uses and the form in the record. The bytes go through memcpy
// because the raw buffers need not be aligned for the types read from them.
void TDataSet::DataConvert(TField* field, const void* source, void* dest, bool toNative) {
  switch (field->DataType()) {
    case ftDate:
    case ftTime: {
      if (toNative) {
        TDateTime dt;
        std::memcpy(&dt, source, 8);
        TTimeStamp ts = DateTimeToTimeStamp(dt);
        // The record holds a 4-byte day number or time of day in milliseconds, the field an 8-byte
        // TDateTime. A time of 0.25, six in the morning, is stored as 21600000.
        int32_t v = field->DataType() == ftDate ? ts.Date : ts.Time;
        std::memcpy(dest, &v, 4);
      } else {
        int32_t v;
        std::memcpy(&v, source, 4);
        TTimeStamp ts;
        if (field->DataType() == ftDate) {
          ts.Date = v;
        } else {
          // A time has no day of its own; DateDelta makes the date part of the TDateTime zero.
          ts.Date = DateDelta;
          ts.Time = v;
        }
        TDateTime dt = TimeStampToDateTime(ts);
        std::memcpy(dest, &dt, 8);
      }
      break;
    }
    case ftDateTime: {
      if (toNative) {
        TDateTime dt;
        std::memcpy(&dt, source, 8);
        // Both forms take 8 bytes, but the record counts milliseconds where TDateTime counts days,
        // so a plain copy would give a wrong date.
        double ms = TimeStampToMSecs(DateTimeToTimeStamp(dt));
        std::memcpy(dest, &ms, 8);
      } else {
        double ms;
        std::memcpy(&ms, source, 8);
        TDateTime dt = TimeStampToDateTime(MSecsToTimeStamp(ms));
        std::memcpy(dest, &dt, 8);
      }
      break;
    }
    case ftBCD: {
      if (toNative) {
        Currency c;
        std::memcpy(&c.Value, source, 8);
        TBcd bcd;
        // The field side is a Currency, an integer scaled by 10000, so 12.34 travels as 123400. A
        // value that does not fit raises an error in either direction instead of being cut.
        if (!CurrToBCD(c, bcd, 32, field->Size()))
          DatabaseError(Format(SFieldOutOfRange, field->DisplayName().c_str()));
        std::memcpy(dest, &bcd, sizeof bcd);
      } else {
        TBcd bcd;
        std::memcpy(&bcd, source, sizeof bcd);
        Currency c;
        if (!BCDToCurr(bcd, c)) DatabaseError(Format(SFieldOutOfRange, field->DisplayName().c_str()));
        std::memcpy(dest, &c.Value, 8);
      }
      break;
    }
    default: std::memcpy(dest, source, static_cast<size_t>(field->DataSize())); break;
  }
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) return Variant::Null();
  TDataSetState saved = state_;
  // Borrows another state so that the field reads its value as seen in that state, for instance
  // the value before an edit. No event is sent, and the real state returns even if the read
  // throws.
  state_ = state;
  Variant v;
  try {
    v = field->Value();
  } catch (...) {
    state_ = saved;
    throw;
  }
  state_ = saved;
  return v;
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
  // Other kinds of field are ignored without an error; reading, in contrast, also covers
  // fkInternalCalc.
  if (field->FieldKind() != fkData) return;
  TDataSetState saved = state_;
  state_ = state;
  try {
    field->SetValue(value);
  } catch (...) {
    state_ = saved;
    throw;
  }
  state_ = saved;
}

// ---- provider support ----

int TDataSet::PSExecuteStatement(const std::string& sql, TParams* params) {
  (void)sql;
  (void)params;
  DatabaseError("SQL not supported", Name());
}

int TDataSet::PSExecuteStatement(const std::string& sql, TParams* params, TDataSet*& resultSet) {
  // Cleared first, so the caller holds null even when the call below throws.
  resultSet = nullptr;
  return PSExecuteStatement(sql, params);
}

std::unique_ptr<EUpdateError> TDataSet::PSGetUpdateException(const Exception& e, const EUpdateError* prev) {
  // The code of the preceding error is carried along, or 0 when there is none.
  return std::make_unique<EUpdateError>(e.Message(), std::string(), 0, prev ? prev->ErrorCode() : 0);
}

// ---- events ----

void TDataSet::DoBeforeOpen() {
  if (BeforeOpen) BeforeOpen(this);
}

void TDataSet::DoAfterOpen() {
  if (AfterOpen) AfterOpen(this);
}

void TDataSet::DoBeforeClose() {
  if (BeforeClose) BeforeClose(this);
}

void TDataSet::DoAfterClose() {
  if (AfterClose) AfterClose(this);
}

void TDataSet::DoBeforeInsert() {
  if (BeforeInsert) BeforeInsert(this);
}

void TDataSet::DoAfterInsert() {
  if (AfterInsert) AfterInsert(this);
}

void TDataSet::DoBeforeEdit() {
  if (BeforeEdit) BeforeEdit(this);
}

void TDataSet::DoAfterEdit() {
  if (AfterEdit) AfterEdit(this);
}

void TDataSet::DoBeforePost() {
  if (BeforePost) BeforePost(this);
}

// Resync has already run, so if the posted record can no longer be read, for example because of a
// filter, a neighbour is active by now.
void TDataSet::DoAfterPost() {
  if (AfterPost) AfterPost(this);
}

void TDataSet::DoBeforeCancel() {
  if (BeforeCancel) BeforeCancel(this);
}

void TDataSet::DoAfterCancel() {
  if (AfterCancel) AfterCancel(this);
}

void TDataSet::DoBeforeDelete() {
  if (BeforeDelete) BeforeDelete(this);
}

void TDataSet::DoAfterDelete() {
  if (AfterDelete) AfterDelete(this);
}

void TDataSet::DoBeforeScroll() {
  if (BeforeScroll) BeforeScroll(this);
}

// Also fires after opening a dataset with records, after a delete and after a cancelled insert,
// not only after navigation.
void TDataSet::DoAfterScroll() {
  if (AfterScroll) AfterScroll(this);
}

void TDataSet::DoBeforeRefresh() {
  if (BeforeRefresh) BeforeRefresh(this);
}

void TDataSet::DoAfterRefresh() {
  if (AfterRefresh) AfterRefresh(this);
}

// During GetCalcFields this runs in dsCalcFields, with calcBuffer_ already set to the record being
// calculated.
void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(this);
}

// Runs in dsInsert, after the new buffer is in place and before the sources are told of the new
// record.
void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

}  // namespace ks
