// The dataset's filters, searches, index switch, key buffers and ranges.
#include <array>
#include <cstring>

#include "engine/access/dataset.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

// Sizes the fixed array of field numbers in FindRecordForValues, which checks the count before
// filling it: 128 fields pass, 129 raise.
constexpr int32_t kMaxLocateFields = 128;

// Gives Field the value as the engine takes it: a null clears it, a 64-bit
// integer field keeps all its bits.
void AssignKeyValue(TField* Field, const Variant& Value) {
  // Tested before the field type, so a null meant for a 64-bit field clears it and is never
  // converted to a number.
  if (Value.IsClear()) {
    Field->Clear();
  } else if (Field->DataType() == ftLargeint) {
    Field->SetAsLargeInt(Value.AsInt64());
  } else {
    Field->SetValue(Value);
  }
}

// Restores a temporary state (and what was set with it) on every way out.
struct TStateGuard {
  TKSDBDataSet& DataSet;
  // Callers capture their locals by reference, so the saved values must be declared before the
  // guard; they then outlive its destructor.
  std::function<void()> Restore;
  ~TStateGuard() { Restore(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Filters

uint32_t TKSDBDataSet::CreateExpressionFilter(const std::string& Text, TFilterOptions Options) {
  // A handle of 0 means no filter throughout these methods: ReplaceFilter neither drops nor
  // activates it.
  if (FHandle == nullptr) return 0;
  return FHandle->AddFilter(&Text, nullptr, true, TKSDBFilterCallback(), false, true,
                            Options.Contains(foCaseInsensitive), Options.Contains(foNoPartialCompare));
}

// Has the engine ask FilterRecord about records. The function keeps this, so the filter must not
// be used after the dataset is gone.
uint32_t TKSDBDataSet::CreateCallbackFilter() {
  if (FHandle == nullptr) return 0;
  return FHandle->AddFilter(
      nullptr, nullptr, false,
      [this](TKSDBCursor*, uint16_t, const uint8_t* Record, int32_t) { return FilterRecord(Record); }, true, true,
      false, false);
}

// Lets OnFilterRecord judge one engine record. For the length of the call the filter state and
// FFilterBuffer direct field access to Record; both are then put back to what they were, so the
// call may arrive while another temporary state is in force.
bool TKSDBDataSet::FilterRecord(const uint8_t* Record) {
  // Starts as true, so a record passes when no handler is set, or when the handler leaves the flag
  // alone or raises before changing it.
  bool accept = true;
  ks::TRecordBuffer saved = FFilterBuffer;
  const TDataSetState state = SetTempState(dsFilter);
  FFilterBuffer = const_cast<uint8_t*>(Record);
  try {
    if (OnFilterRecord()) OnFilterRecord()(this, accept);
  } catch (const std::exception& e) {
    // Handled here instead of passing through the engine's call, after which the state and buffer
    // below are restored.
    InternalHandleException(e);
  }
  RestoreState(state);
  FFilterBuffer = saved;
  return accept;
}

// Puts a new filter in the place of the one in Handle; either may be 0. The new one is activated
// only while Filtered or the internal switch is on, so callers must set that state before coming
// here.
void TKSDBDataSet::ReplaceFilter(uint32_t& Handle, uint32_t NewHandle) {
  const bool active = Filtered() || FInternalFiltered;
  if (active) CursorPosChanged();
  const uint32_t old = Handle;
  // Zeroed before the drop, so that if DropFilter raises, the member no longer names the filter
  // being removed.
  Handle = 0;
  if (old != 0 && FHandle != nullptr) FHandle->DropFilter(old, false);
  Handle = NewHandle;
  if (active && NewHandle != 0) FHandle->ActivateFilter(NewHandle);
}

void TKSDBDataSet::InstallFilters() {
  FFilterExecutionTime = 0;
  if (FHandle == nullptr) return;
  // The new filter is created while the argument is evaluated, before ReplaceFilter drops the old
  // one. A text that raises therefore leaves the old handle in place.
  ReplaceFilter(FExprFilter, Filter().empty() ? 0 : CreateExpressionFilter(Filter(), FilterOptions()));
  FFilterExecutionTime += FHandle->FilterExecutionTime();
  ReplaceFilter(FFuncFilter, OnFilterRecord() ? CreateCallbackFilter() : 0);
  FFilterExecutionTime += FHandle->FilterExecutionTime();
}

// Only deactivates: both handles stay, and the next InstallFilters drops them when it builds their
// successors.
void TKSDBDataSet::SuspendFilters() {
  if (FHandle == nullptr) return;
  CursorPosChanged();
  if (FExprFilter != 0) FHandle->DeactivateFilter(FExprFilter);
  if (FFuncFilter != 0) FHandle->DeactivateFilter(FFuncFilter);
}

void TKSDBDataSet::SetFiltered(bool Value) {
  // Without an open cursor there is nothing to filter, so the wish is just recorded.
  if (!Active()) {
    StoreFiltered(Value);
    return;
  }
  CheckBrowseMode();
  if (Value != Filtered()) {
    // Stored before InstallFilters, because ReplaceFilter reads Filtered() to decide whether the
    // new filters become active.
    StoreFiltered(Value);
    if (Value) InstallFilters();
    else SuspendFilters();
  }
  FirstAfterChange();
}

// Both the text and the options setter end here, since either change needs the expression compiled
// again. On a closed or unfiltered dataset the values are only stored, so a text that does not
// parse is not noticed until the filters are installed.
void TKSDBDataSet::ChangeFilter(const std::string& Text, TFilterOptions Options) {
  const bool live = Active() && Filtered();
  if (live) {
    CheckBrowseMode();
    if (Text != Filter() || Options != FilterOptions()) {
      // A text that does not parse raises here, before anything changed:
      // the filter in force stays.
      const uint32_t created = Text.empty() ? 0 : CreateExpressionFilter(Text, Options);
      FFilterExecutionTime = 0;
      ReplaceFilter(FExprFilter, created);
      FFilterExecutionTime = FHandle != nullptr ? FHandle->FilterExecutionTime() : 0;
    }
  }
  StoreFilterText(Text);
  StoreFilterOptions(Options);
  if (live) {
    FirstAfterChange();
  }
}

void TKSDBDataSet::SetFilterText(const std::string& Value) { ChangeFilter(Value, FilterOptions()); }

void TKSDBDataSet::SetFilterOptions(TFilterOptions Value) { ChangeFilter(Filter(), Value); }

void TKSDBDataSet::SetOnFilterRecord(TFilterRecordEvent Value) {
  if (!Active() || !Filtered()) {
    StoreOnFilterRecord(std::move(Value));
    return;
  }
  CheckBrowseMode();
  // Stored first because the next lines, and later FilterRecord, read the event back through
  // OnFilterRecord(). An empty event yields handle 0, which just removes the callback filter.
  StoreOnFilterRecord(std::move(Value));
  FFilterExecutionTime = 0;
  ReplaceFilter(FFuncFilter, OnFilterRecord() ? CreateCallbackFilter() : 0);
  FFilterExecutionTime = FHandle->FilterExecutionTime();
  FirstAfterChange();
}

// Turns the filters on for a single search while the Filtered property keeps its value. The flag
// is set before InstallFilters for the same reason as in SetFiltered.
void TKSDBDataSet::SetInternalFiltered(bool Value) {
  if (!Active()) return;
  CheckBrowseMode();
  if (Value == FInternalFiltered) return;
  FInternalFiltered = Value;
  if (Value) InstallFilters();
  else SuspendFilters();
}

// ---------------------------------------------------------------------------
// Searching

void TKSDBDataSet::PositionCursorOnActive() {
  // With no buffered record there is no position to bring the engine cursor to.
  if (BufferedRecordCount() > 0) UpdateCursorPos();
  CursorPosChanged();
}

// Finds a filter match by stepping the engine cursor, even when Filtered is off. Restart with
// GoForward false goes to the end and takes the prior record, which is the last match; without
// Restart the step starts from the active record.
bool TKSDBDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  const bool switched = !Filtered();
  if (switched) SetInternalFiltered(true);
  // After the filters are in: activating them repositions the cursor.
  PositionCursorOnActive();
  uint16_t code;
  {
    // The block ends before Resync, so filters switched on only for this search are off again when
    // the buffers are refilled around the match. Filters that were on before stay on.
    TStateGuard back{*this, [&] {
                       if (switched) SetInternalFiltered(false);
                     }};
    std::vector<uint8_t> record(FRecordSize);
    if (GoForward) {
      if (Restart) FHandle->SetToBegin();
      code = FHandle->GetNextRecord(record.data());
    } else {
      if (Restart) FHandle->SetToEnd();
      code = FHandle->GetPriorRecord(record.data());
    }
  }
  if (code == 0) {
    try {
      Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
      SetFound(true);
    } catch (const EKSDBEngineError& e) {
      // A missing current record during Resync counts as not found; other errors go on to the
      // caller.
      if (e.ErrorCode() != KSDB_NOCURRREC) throw;
    }
  }
  if (Found()) DoAfterScroll();
  return Found();
}

// Writes the key values into a scratch record through the ordinary field objects and lets the
// engine search with it. The match comes back in the same scratch buffer, where Lookup reads it.
// The dataset's own buffers are not moved; Locate does that afterwards.
bool TKSDBDataSet::FindRecordForValues(const std::string& KeyFields, const Variant& KeyValues,
                                       TLocateOptions Options) {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  GetFieldList(fields, KeyFields);
  if (fields.empty()) DatabaseError(dbconsts::SNoFieldsForLocate);
  if (static_cast<int32_t>(fields.size()) > kMaxLocateFields) DatabaseError("Too many fields for locate");
  TRecordBuffer temp = TempBuffer();
  ks::TRecordBuffer savedFilter = FFilterBuffer;
  const TDataSetState state = SetTempState(dsFilter);
  FHandle->SetSuppressFieldTrimming(Options.Contains(loPartialKey));
  // In the filter state this is the buffer the fields work on, so the assignments below fill the
  // scratch record and not the active one.
  FFilterBuffer = temp;
  TStateGuard back{*this, [&] {
                     FHandle->SetSuppressFieldTrimming(false);
                     RestoreState(state);
                     FFilterBuffer = savedFilter;
                   }};
  FHandle->ClearRecord(temp);
  for (size_t i = 0; i < fields.size(); ++i) {
    TField* f = fields[i];
    if (f->IsBlob()) {
      DatabaseError(Format("Blob field '%s' not allowed in locate or lookup", f->FieldName().c_str()), Name());
    }
    // A value that is not an array goes to the first field only. With two fields and the plain
    // value 5, the first is set to 5 and the second stays cleared.
    if (KeyValues.IsArray()) AssignKeyValue(f, KeyValues[static_cast<int>(i)]);
    else if (i == 0) AssignKeyValue(f, KeyValues);
  }
  int32_t partial = 0;
  TField* last = fields.back();
  // Only the last field can match by its beginning, and only if it is a string: "Smi" gives a
  // partial length of 3. A length of 0 is passed in all other cases.
  if (Options.Contains(loPartialKey) && last->DataType() == ftString) {
    partial = static_cast<int32_t>(last->AsString().size());
  }
  std::array<uint16_t, kMaxLocateFields> numbers{};
  for (size_t i = 0; i < fields.size(); ++i) {
    // The engine is given physical field numbers, so a field the cursor has no physical definition
    // for raises here.
    const TKSDBFieldDefinition* d = FHandle->GetPhysicalFieldDefinitionForFieldName(fields[i]->FieldName());
    if (d == nullptr) DatabaseError(Format(dbconsts::SFieldNotFound, fields[i]->FieldName().c_str()), Name());
    numbers[i] = d->FieldNum;
  }
  return FHandle->Locate(static_cast<int32_t>(fields.size()), numbers.data(), temp,
                         Options.Contains(loCaseInsensitive), partial, temp);
}

// The scroll events are not symmetric: the before event fires even when nothing is found, the
// after event only once the buffers stand on the match.
bool TKSDBDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  DoBeforeScroll();
  if (!FindRecordForValues(KeyFields, KeyValues, Options)) return false;
  try {
    Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
  } catch (const EKSDBEngineError& e) {
    if (e.ErrorCode() != KSDB_NOCURRREC) throw;
    return false;
  }
  DoAfterScroll();
  return true;
}

// Answers from the scratch record alone, with no Resync and no scroll events, so the buffered
// records stay as they are.
Variant TKSDBDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues,
                             const std::string& ResultFields) {
  if (!FindRecordForValues(KeyFields, KeyValues, TLocateOptions{})) return Variant::Null();
  TRecordBuffer temp = TempBuffer();
  // Calculated before the values are read, so ResultFields may name calculated fields too.
  GetCalcFields(temp);
  const TDataSetState state = SetTempState(dsCalcFields);
  TRecordBuffer savedCalc = CalcBuffer();
  // In the calculation state fields read from this buffer. The result is built before the guard
  // puts the old buffer back.
  SetCalcBuffer(temp);
  TStateGuard back{*this, [&] {
                     SetCalcBuffer(savedCalc);
                     RestoreState(state);
                   }};
  return FieldValues(ResultFields);
}

// ---------------------------------------------------------------------------
// Index and index fields

void TKSDBDataSet::SwitchToIndex(const std::string& IndexName) {
  // The range is expressed in the old index's key, so it goes first. The cursor is then placed on
  // the active record while the old index is still in force.
  ClearCursorRange();
  PositionCursorOnActive();
  FHandle->SetIndexName(IndexName);
  FKeySize = 0;
  FCaseInsIndex = false;
  FIndexFieldCount = 0;
  // The bookmark is the active index's key: its size, and so the buffers',
  // follow the index.
  SetBufListSize(0);
  // The order counts: the sizes are valid only after SetIndexName, RecomputeGeometry works from
  // them, and the buffers are allocated again with the result.
  FRecordSize = FHandle->RecordSize();
  FBookmarkSize = static_cast<uint16_t>(FHandle->BookmarkSize());
  RecomputeGeometry();
  FOldRecordBuffer.assign(FRecBufSize, 0);
  try {
    SetBufListSize(BufferCount());
  } catch (...) {
    // Without its record buffers the dataset cannot stay open, so it is closed before the error
    // goes on.
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
  GetIndexInfo();
}

TField* TKSDBDataSet::IndexFields(int Index) {
  if (Index < 0 || Index >= FIndexFieldCount) DatabaseError(dbconsts::SFieldIndexError, Name());
  // The map turns a position in the key into an engine field number. When no field object has that
  // number, the rest of the method only looks for a name to put in the message.
  const uint16_t number = FIndexFieldMap[static_cast<size_t>(Index)];
  if (TField* f = FieldByNumber(number)) return f;
  std::string name;
  if (number == KSDB_RECORDID_FIELDNUM) {
    name = "RecordID";
  } else if (number == KSDB_RECORDHASH_FIELDNUM) {
    name = "RecordHash";
  } else {
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      if (FieldDefs()[i]->FieldNo() == number) name = FieldDefs()[i]->Name();
    }
  }
  DatabaseError(Format("Cannot access index field '%s'", name.c_str()), Name());
}

void TKSDBDataSet::SetIndexFields(int Index, TField* Value) { IndexFields(Index)->SetValue(Value->Value()); }

int TKSDBDataSet::KeyFieldCount() {
  if (State() != dsSetKey || FKeyBuffer == nullptr) DatabaseError("Dataset is not in edit or insert mode", Name());
  return FKeyBuffer->FieldCount;
}

void TKSDBDataSet::SetKeyFieldCount(int Value) {
  if (State() != dsSetKey || FKeyBuffer == nullptr) DatabaseError("Dataset is not in edit or insert mode", Name());
  FKeyBuffer->FieldCount = Value;
}

// ---------------------------------------------------------------------------
// Key buffers

void TKSDBDataSet::AllocateKeyBuffers() {
  // Needs a settled FRecBufSize, since each key buffer's record part takes that size.
  for (TKeyBuffer& k : FKeyBuffers) ClearKeyBuffer(k);
}

void TKSDBDataSet::ReleaseKeyBuffers() {
  for (TKeyBuffer& k : FKeyBuffers) k = TKeyBuffer{};
  FKeyBuffer = nullptr;
}

TKSDBDataSet::TKeyBuffer& TKSDBDataSet::ClearKeyBuffer(TKeyBuffer& Buffer) {
  Buffer.Modified = false;
  Buffer.Exclusive = false;
  Buffer.FieldCount = 0;
  // The record part is a whole record buffer: field access in the set-key
  // state works on it like on any other.
  Buffer.Record.assign(FRecBufSize, 0);
  if (FHandle != nullptr) FHandle->ClearRecord(Buffer.Record.data());
  return Buffer;
}

void TKSDBDataSet::BeginKeyEdit(TKeyIndex Index, bool Clear) {
  CheckBrowseMode();
  FKeyBuffer = &FKeyBuffers[Index];
  // Copied before the optional clearing, so cancelling the edit brings back the key as it was even
  // when Clear was asked for.
  FKeyBuffers[kiSave] = *FKeyBuffer;
  if (Clear) ClearKeyBuffer(*FKeyBuffer);
  SetState(dsSetKey);
  SetModified(FKeyBuffer->Modified);
  DataEvent(deDataSetChange, dcRecords);
}

void TKSDBDataSet::EndKeyEdit(bool Commit) {
  // Sent while the set-key state still holds, so a value a listener writes in response reaches the
  // key buffer before Modified is read.
  DataEvent(deCheckBrowseMode, 0);
  if (Commit) FKeyBuffer->Modified = Modified();
  else *FKeyBuffer = FKeyBuffers[kiSave];
  SetState(dsBrowse);
  DataEvent(deDataSetChange, dcRecords);
}

// Fills a key buffer in one go and leaves the dataset's state as it was. Two values on a
// three-field index set the two leading fields and a FieldCount of 2; a value beyond the index's
// last field makes IndexFields raise.
void TKSDBDataSet::SetKeyValues(TKeyIndex Index, const std::vector<Variant>& Values) {
  if (FIndexFieldCount == 0) DatabaseError("No fields defined for the current index", Name());
  TKeyBuffer* saved = FKeyBuffer;
  const TDataSetState state = SetTempState(dsSetKey);
  TStateGuard back{*this, [&] {
                     RestoreState(state);
                     FKeyBuffer = saved;
                   }};
  FKeyBuffer = &ClearKeyBuffer(FKeyBuffers[Index]);
  for (size_t i = 0; i < Values.size(); ++i) AssignKeyValue(IndexFields(static_cast<int>(i)), Values[i]);
  FKeyBuffer->FieldCount = static_cast<int32_t>(Values.size());
  FKeyBuffer->Modified = Modified();
}

void TKSDBDataSet::SetMasterLinkRange(const std::vector<TField*>& MasterFields) {
  {
    TKeyBuffer* saved = FKeyBuffer;
    const TDataSetState state = SetTempState(dsSetKey);
    TStateGuard back{*this, [&] {
                       RestoreState(state);
                       FKeyBuffer = saved;
                     }};
    FKeyBuffer = &ClearKeyBuffer(FKeyBuffers[kiRangeStart]);
    // Set by hand because ApplyCursorRange passes a null bound for an unmodified buffer, and the
    // link would then not limit the records.
    FKeyBuffer->Modified = true;
    for (size_t i = 0; i < MasterFields.size(); ++i) {
      AssignKeyValue(IndexFields(static_cast<int>(i)), MasterFields[i]->Value());
    }
    FKeyBuffer->FieldCount = static_cast<int32_t>(MasterFields.size());
  }
  // The same key at both ends selects the records of one master: a master value of 42 gives the
  // range from 42 to 42.
  FKeyBuffers[kiRangeEnd] = FKeyBuffers[kiRangeStart];
}

bool TKSDBDataSet::ApplyCursorRange() {
  if (FHandle == nullptr) return false;
  // Compares the wanted range with the one last applied, so false tells the caller that the cursor
  // was left alone.
  if (FKeyBuffers[kiRangeStart] == FKeyBuffers[kiCurRangeStart] &&
      FKeyBuffers[kiRangeEnd] == FKeyBuffers[kiCurRangeEnd]) {
    return false;
  }
  const TKeyBuffer& start = FKeyBuffers[kiRangeStart];
  const TKeyBuffer& end = FKeyBuffers[kiRangeEnd];
  FHandle->SetRange(false, start.Modified ? start.Record.data() : nullptr, start.FieldCount,
                    end.Modified ? end.Record.data() : nullptr, end.FieldCount);
  // Recorded only after SetRange has returned; if it raises, the range still counts as not
  // applied.
  FKeyBuffers[kiCurRangeStart] = start;
  FKeyBuffers[kiCurRangeEnd] = end;
  return true;
}

bool TKSDBDataSet::ClearCursorRange() {
  if (FHandle == nullptr || !FHandle->RangeInEffect()) return false;
  FHandle->ResetRange();
  // The wanted and the applied pair are cleared together, so a later ApplyCursorRange does not
  // take the removed range for a new one.
  for (TKeyIndex k : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd}) ClearKeyBuffer(FKeyBuffers[k]);
  return true;
}

bool TKSDBDataSet::KeyBufferRangeInEffect() { return FHandle != nullptr && FHandle->RangeInEffect(); }

}  // namespace ksdb
