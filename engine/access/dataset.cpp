// The dataset over an engine cursor: record buffers, opening, navigation,
// counts, bookmarks, field values, BLOBs and editing.
#include "engine/access/dataset.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "engine/access/blob_stream.h"
#include "engine/access/fielddefs.h"
#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/table_manager.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

using namespace ks;

namespace {

constexpr const char* kNotEditing = "Dataset is not in edit or insert mode";
constexpr const char* kNotInIndex = "Field '%s' is not in the current index";
constexpr const char* kCannotModify = "Field '%s' cannot be modified";
// Record number (4 bytes) and bookmark flag (1 byte).
constexpr uint16_t kRecInfoSize = 5;

// Tells fields that can be backed by a cursor column from calculated and lookup ones. Callers also
// test that FieldNo is at least 1 before asking the cursor for a definition.
bool IsDataKind(const TField* f) {
  return f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc || f->FieldKind() == fkAggregate;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKSDBBaseDataSet

void TKSDBBaseDataSet::AddFieldDefFromEngine(const TKSDBFieldDef& Definition) {
  const TFieldType type = Definition.DataType();
  if (type == ftUnknown) return;
  FieldDefs().BeginUpdate();
  try {
    // An autoincrement column is not marked as required, because its value is generated and a post
    // without one must pass.
    TFieldDef* d = FieldDefs().Add(Definition.Name(), type, static_cast<int>(Definition.Size()),
                                   Definition.Required() && type != ftAutoInc);
    d->SetFieldNo(Definition.FieldNo());
  } catch (...) {
    // BeginUpdate has to be matched on the failing path too, or the collection would stay locked
    // for updates.
    FieldDefs().EndUpdate();
    throw;
  }
  FieldDefs().EndUpdate();
}

void TKSDBBaseDataSet::DataConvert(TField* Field, const void* Source, void* Dest, bool ToNative) {
  if (Field->DataType() == ftBCD && ToNative) {
    // The copy below covers only the smaller of the two BCD sizes, so the destination is zeroed
    // first to leave no undefined bytes behind.
    std::memset(Dest, 0, KSDB_BCD_SIZE);
    Currency c;
    std::memcpy(&c.Value, Source, 8);
    TBcd bcd;
    // The field's Size gives the number of decimals; a value that does not fit raises instead of
    // being stored cut off.
    if (!CurrToBCD(c, bcd, 32, Field->Size())) {
      DatabaseError(Format(dbconsts::SFieldOutOfRange, Field->DisplayName().c_str()));
    }
    std::memcpy(Dest, &bcd, std::min<size_t>(sizeof bcd, KSDB_BCD_SIZE));
    return;
  }
  TDataSet::DataConvert(Field, Source, Dest, ToNative);
}

// ---------------------------------------------------------------------------
// Life cycle

TKSDBDataSet::TKSDBDataSet(TComponent* Owner) : TKSDBBaseDataSet(Owner) {}

TKSDBDataSet::~TKSDBDataSet() {
  SetUpdateObject(nullptr);
  // Set before Close, because InternalCancel swallows its errors only while this flag is set.
  FDestroying = true;
  Destroying();
  try {
    Close();
  } catch (...) {
    // A dataset being destroyed has nobody left to report a failed close to.
  }
  // Covers a close that failed before it released the cursor; after a normal close FHandle is
  // already null and little happens here.
  DestroyCursor();
}

void TKSDBDataSet::OpenCursor(bool InfoQuery) {
  // The cursor must exist before the inherited call, which leads to InternalOpen and reads its
  // sizes and fields from FHandle.
  FHandle = CreateCursor();
  if (FHandle == nullptr) DatabaseError("Error creating table handle");
  try {
    TDataSet::OpenCursor(InfoQuery);
  } catch (...) {
    DestroyCursor();
    throw;
  }
}

void TKSDBDataSet::CloseCursor() {
  try {
    TDataSet::CloseCursor();
  } catch (...) {
    // The cursor is released even when the inherited close raises, so a failed close does not
    // leave one behind.
    DestroyCursor();
    throw;
  }
  DestroyCursor();
}

void TKSDBDataSet::DestroyCursor() {
  EndCachingMode();
  TKSDBCursor* cursor = FHandle;
  // Cleared before the cursor is closed, so code that runs during the close sees no handle and a
  // second call finds nothing to destroy.
  FHandle = nullptr;
  // A walk cut short by the close gives its read back with the cursor.
  if (FWalkHandle != nullptr && FWalkHandle == cursor) cursor->EndReadOperation();
  FWalkHandle = nullptr;
  // A result set cursor is only detached; it is neither closed nor destroyed here.
  if (cursor == nullptr || cursor->ResultSet()) return;
  try {
    cursor->CloseCursor(true);
  } catch (...) {
    // A failing close still destroys the cursor before the error goes on to the caller.
    cursor->Destroy();
    throw;
  }
  cursor->Destroy();
}

uint64_t TKSDBDataSet::ContentStamp() const {
  // The inherited stamp fills the upper 32 bits and the table's update stamp the lower 32: 3 and 7
  // give 3 * 4294967296 + 7 = 12884901895. The cast to unsigned keeps the table's part from
  // spilling into the upper half, so a change in either changes the result.
  uint64_t stamp = TDataSet::ContentStamp() << 32;
  if (FHandle != nullptr && FHandle->TableManager() != nullptr)
    stamp |= static_cast<uint32_t>(FHandle->TableManager()->LastDataUpdateStamp());
  return stamp;
}

void TKSDBDataSet::BeginReadWalk() {
  // Walks may nest, and only the outermost one takes a read on the cursor. The depth counts even
  // when no cursor is open, so that each EndReadWalk still has its partner.
  if (FWalkDepth++ > 0) return;
  if (FHandle == nullptr || !FHandle->IsOpen()) return;
  try {
    FHandle->BeginReadOperation();
  } catch (...) {
    // A walk that failed to start must not count, or the next one would look nested and take no
    // read.
    --FWalkDepth;
    throw;
  }
  FWalkHandle = FHandle;
}

void TKSDBDataSet::EndReadWalk() noexcept {
  // With a depth of 2 the inner call returns at 1 and the outer one releases at 0; a surplus call
  // at 0 does nothing.
  if (FWalkDepth == 0 || --FWalkDepth > 0) return;
  TKSDBCursor* cursor = std::exchange(FWalkHandle, nullptr);
  // A cursor that is no longer FHandle is left alone, since DestroyCursor has already given its
  // read back.
  if (cursor != nullptr && cursor == FHandle) cursor->EndReadOperation();
}

void TKSDBDataSet::RecomputeGeometry() {
  // A buffer holds the engine record, the calculated fields, 5 bytes of record info and the
  // bookmark, in that order. A record of 100, calculated fields of 20 and a bookmark of 12 give
  // offsets 120 and 125 and a size of 137. The sums are kept in 16 bits, so a whole buffer has to
  // stay within 65535 bytes.
  FRecInfoOfs = static_cast<uint16_t>(FRecordSize + CalcFieldsSize());
  FBookmarkOfs = static_cast<uint16_t>(FRecInfoOfs + kRecInfoSize);
  FRecBufSize = static_cast<uint16_t>(FBookmarkOfs + FBookmarkSize);
}

void TKSDBDataSet::InternalOpen() {
  if (FHandle == nullptr) return;
  // A cursor that is already open is used as it stands.
  if (!FHandle->IsOpen()) FHandle->OpenCursor();
  FRecordSize = FHandle->RecordSize();
  FBookmarkSize = static_cast<uint16_t>(FHandle->BookmarkSize());
  FCanModify = !FHandle->ReadOnly();
  // Marks the definitions as outdated, so that Update reads them again from this cursor rather
  // than keeping those of an earlier open.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  GetIndexInfo();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  ApplyDisplayLabels();
  ApplyFieldOrigins();
  // Has to follow the creation and binding of the fields, because the size of the calculated part
  // depends on them. Everything allocated from FRecBufSize comes after it.
  RecomputeGeometry();
  FOldRecordBuffer.assign(FRecBufSize, 0);
  AllocateKeyBuffers();
  // Read sizes chosen while the dataset was closed reach the cursor here.
  FHandle->SetRecordsToRead(FRemoteReadSize);
  FHandle->SetReadAheadRecords(FLocalReadSize);
  AfterCursorOpened();
  if (Filtered()) InstallFilters();
  // Leaves the cursor before the first record, so the first read forward delivers that record.
  FHandle->SetToBegin();
}

void TKSDBDataSet::InternalClose() {
  FExprFilter = 0;
  FFuncFilter = 0;
  ReleaseKeyBuffers();
  FOldRecordBuffer.clear();
  // Fields are unbound before the automatically created ones are destroyed; persistent fields stay
  // for the next open.
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FIndexFieldCount = 0;
  FKeySize = 0;
  FCaseInsIndex = false;
  FCanModify = false;
}

void TKSDBDataSet::InternalInitFieldDefs() {
  if (FHandle != nullptr) InitFieldDefsFrom(*FHandle);
  else ClearFieldDefs();
}

void TKSDBDataSet::InitFieldDefsFrom(TKSDBCursor& Cursor) {
  ClearFieldDefs();
  TKSDBFieldDefs converted(nullptr);
  // Column numbers start at 1. Hidden columns are skipped, so there can be fewer definitions than
  // the cursor has columns.
  for (int32_t n = 1; n <= Cursor.FieldCount(); ++n) {
    const TKSDBFieldDefinition* d = Cursor.GetFieldDefinition(n);
    if (d == nullptr || d->Hidden) continue;
    TKSDBFieldDef* f = converted.AddFieldDef();
    KSDBDefinitionToFieldDef(*d, *f);
    AddFieldDefFromEngine(*f);
  }
}

void TKSDBDataSet::ClearFieldDefs() { FieldDefs().Clear(); }

void TKSDBDataSet::DoBeforeClose() {
  TDataSet::DoBeforeClose();
  // The inherited call fires the before-close event first, so a handler can still post the edit;
  // what is pending after that is cancelled.
  if (State() == dsEdit || State() == dsInsert || State() == dsSetKey) Cancel();
}

// ---------------------------------------------------------------------------
// Record buffers

TRecordBuffer TKSDBDataSet::AllocRecordBuffer() {
  auto* b = new uint8_t[FRecBufSize];
  // Zeroed so that the calculated fields start out null: a 0 in the first byte of each one marks
  // it as having no value.
  std::memset(b, 0, FRecBufSize);
  return b;
}

void TKSDBDataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
  delete[] Buffer;
  Buffer = nullptr;
}

int32_t TKSDBDataSet::RecordNumberOf(TRecordBuffer Buffer) const { return KSDBGetInt32(Buffer + FRecInfoOfs); }

void TKSDBDataSet::PutRecordNumber(TRecordBuffer Buffer, int32_t Value) const {
  KSDBPutInt32(Buffer + FRecInfoOfs, Value);
}

void TKSDBDataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
  Data.assign(Buffer + FBookmarkOfs, Buffer + FBookmarkOfs + FBookmarkSize);
}

void TKSDBDataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
  // A bookmark that is too short is ignored, since copying it would read past its end.
  if (Data.size() >= FBookmarkSize) std::memcpy(Buffer + FBookmarkOfs, Data.data(), FBookmarkSize);
}

TBookmarkFlag TKSDBDataSet::GetBookmarkFlag(TRecordBuffer Buffer) {
  // The flag is the fifth byte of the record info, right after the four bytes of the record
  // number.
  return static_cast<TBookmarkFlag>(Buffer[FRecInfoOfs + 4]);
}

void TKSDBDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) { Buffer[FRecInfoOfs + 4] = Flag; }

void TKSDBDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  // Clears the null marker of each calculated field along with its value, so all of them read as
  // null until they are computed again.
  std::memset(Buffer + FRecordSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TKSDBDataSet::InitRecord(TRecordBuffer Buffer) {
  TDataSet::InitRecord(Buffer);
  // A new record has number 0 and the flag bfInserted. GetCurrentRecord refuses a buffer whose
  // flag is not bfCurrent, so it does not fetch a record for this one.
  PutRecordNumber(Buffer, 0);
  SetBookmarkFlag(Buffer, bfInserted);
}

void TKSDBDataSet::InternalInitRecord(TRecordBuffer Buffer) {
  if (FHandle != nullptr) FHandle->InitRecord(Buffer);
}

// ---------------------------------------------------------------------------
// Reading

void TKSDBDataSet::StoreRecordNumber(TRecordBuffer Buffer) { PutRecordNumber(Buffer, FHandle->RecordNumber()); }

TGetResult TKSDBDataSet::GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) {
  if (FHandle == nullptr) return grError;
  uint16_t code = 0;
  std::string message;
  try {
    switch (Mode) {
      case gmCurrent: code = FHandle->GetCurrentRecord(Buffer, false); break;
      case gmNext: code = FHandle->GetNextRecord(Buffer); break;
      case gmPrior: code = FHandle->GetPriorRecord(Buffer); break;
    }
  } catch (const std::exception& e) {
    // Engine exceptions are turned into their codes, so an end of the table that arrives as an
    // exception is handled like a returned one. A result of 0 means that this is no engine error,
    // and the exception goes on unchanged.
    code = KSDBConvertExceptionToCode(e);
    message = e.what();
    if (code == 0) throw;
  }
  switch (code) {
    case 0:
      SetBookmarkFlag(Buffer, bfCurrent);
      // Stored before the calculated fields are computed, because a handler that reads RecNo in
      // that state gets the number out of this buffer.
      StoreRecordNumber(Buffer);
      GetCalcFields(Buffer);
      FHandle->GetBookmark(Buffer + FBookmarkOfs);
      return grOK;
    case KSDB_BOF:
      StoreRecordNumber(Buffer);
      return grBOF;
    case KSDB_EOF:
      StoreRecordNumber(Buffer);
      return grEOF;
    default:
      if (code == KSDB_NOCURRREC) StoreRecordNumber(Buffer);
      // With DoCheck false the failure shows only as grError; with it true, the engine's code and
      // message go to CheckError.
      if (DoCheck) FHandle->CheckError(code, message);
      return grError;
  }
}

bool TKSDBDataSet::GetCurrentRecord(uint8_t* Buffer) {
  if (!Active() || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  // Filling the buffers may have left the cursor on another record, so it is moved back to the
  // active one before the read.
  UpdateCursorPos();
  return FHandle->GetCurrentRecord(Buffer, false) == 0;
}

int TKSDBDataSet::GetNextRecords() {
  const int32_t saved = FHandle != nullptr ? FHandle->RecordsToRead() : 0;
  // For one fill the read size is raised to at least the number of buffers, so that the records
  // can come in one batch. With a size of 1 and 20 buffers it becomes 20 and returns to 1
  // afterwards, also when the fill raises.
  if (FHandle != nullptr) FHandle->SetRecordsToRead(std::max(saved, BufferCount()));
  try {
    const int n = TDataSet::GetNextRecords();
    if (FHandle != nullptr) FHandle->SetRecordsToRead(saved);
    return n;
  } catch (...) {
    if (FHandle != nullptr) FHandle->SetRecordsToRead(saved);
    throw;
  }
}

int TKSDBDataSet::GetPriorRecords() {
  const int32_t saved = FHandle != nullptr ? FHandle->RecordsToRead() : 0;
  // The same temporary read size as in GetNextRecords, here for filling backwards.
  if (FHandle != nullptr) FHandle->SetRecordsToRead(std::max(saved, BufferCount()));
  try {
    const int n = TDataSet::GetPriorRecords();
    if (FHandle != nullptr) FHandle->SetRecordsToRead(saved);
    return n;
  } catch (...) {
    if (FHandle != nullptr) FHandle->SetRecordsToRead(saved);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Navigation, counts and numbers

void TKSDBDataSet::InternalFirst() { FHandle->SetToBegin(); }

void TKSDBDataSet::InternalLast() { FHandle->SetToEnd(); }

void TKSDBDataSet::InternalSetToRecord(TRecordBuffer Buffer) {
  // The position comes from the bookmark GetRecord stored in the buffer, so the record number
  // plays no part in it.
  FHandle->SetToBookmark(Buffer + FBookmarkOfs, false, false);
}

void TKSDBDataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
  if (FHandle != nullptr && Bookmark.size() >= FBookmarkSize) FHandle->SetToBookmark(Bookmark.data(), false, false);
}

int TKSDBDataSet::GetRecordCount() {
  CheckActive();
  if (FHandle == nullptr) return 0;
  // With FilterRecordCounts off, a filter or a live result makes this the total count; in the
  // other cases the cursor's own RecordCount is used.
  if (!FilterRecordCounts() && (FHandle->FiltersInEffect() || IsLiveResult())) return FHandle->TotalRecordCount();
  return FHandle->RecordCount();
}

int TKSDBDataSet::GetFilterRecordCount() {
  CheckActive();
  // Does not depend on FilterRecordCounts, so the filtered count can be had even when
  // GetRecordCount reports the total.
  return FHandle == nullptr ? 0 : FHandle->RecordCount();
}

bool TKSDBDataSet::IsSequenced() {
  if (!FilterRecordCounts()) return FHandle != nullptr;
  // While counts follow the filter, a filter in effect or a live result means that record numbers
  // cannot serve as positions.
  return FHandle != nullptr && !FHandle->FiltersInEffect() && !IsLiveResult();
}

int TKSDBDataSet::GetRecNo() {
  CheckActive();
  TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  // This is the number stored when the buffer was read, so asking for it does not move the cursor.
  return b == nullptr ? 0 : RecordNumberOf(b);
}

void TKSDBDataSet::SetRecNoValue(int Value) {
  // CheckBrowseMode settles a pending edit first; asking for the present number then ends without
  // scroll events.
  CheckBrowseMode();
  if (Value == RecNo()) return;
  DoBeforeScroll();
  FHandle->SetToRecordNumber(Value);
  // The buffers are filled again around the new cursor position, before the after-scroll event
  // shows them.
  Resync(TResyncMode{rmCenter}, dcPosition);
  DoAfterScroll();
}

int32_t TKSDBDataSet::RecordID() {
  CheckActive();
  TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return b == nullptr ? 0 : TKSDBCursor::GetRecordID(b);
}

void TKSDBDataSet::SetRecordID(int32_t Value) {
  CheckActive();
  TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  // Changes only the buffer; nothing is written to the table here.
  if (b != nullptr) TKSDBCursor::PutRecordID(b, Value);
}

std::string TKSDBDataSet::RecordHash() {
  CheckActive();
  TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  if (b == nullptr) return std::string();
  const TKSDBDigestBytes hash = TKSDBCursor::GetRecordHash(b);
  std::string text;
  char digits[3];
  for (uint8_t byte : hash) {
    // Each byte becomes two upper-case digits, so 10 gives "0A"; the third character of digits
    // holds the terminating zero.
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

// ---------------------------------------------------------------------------
// Bookmarks

bool TKSDBDataSet::BookmarkValid(const TBookmark& Bookmark) {
  if (FHandle == nullptr || Bookmark.size() < FBookmarkSize || Bookmark.empty()) return false;
  // The test really moves the cursor, so the dataset is told first that its position no longer
  // matches the active record.
  CursorPosChanged();
  return FHandle->SetToBookmark(Bookmark.data(), false, false);
}

int TKSDBDataSet::CompareBookmarks(const TBookmark& First, const TBookmark& Second) {
  if (First.empty() && Second.empty()) return 0;
  // An empty bookmark sorts after a filled one, and two empty ones are equal.
  if (First.empty()) return 1;
  if (Second.empty()) return -1;
  if (FHandle == nullptr) return 0;
  const int result = FHandle->CompareBookmarks(First.data(), Second.data());
  // The cursor can answer 2, which counts as equal here, so callers get that case as 0.
  return result == 2 ? 0 : result;
}

// ---------------------------------------------------------------------------
// Field values

bool TKSDBDataSet::GetActiveRecordBuffer(TRecordBuffer& Buffer) {
  switch (State()) {
    // Picks the buffer that field access works on in the current state: key values, calculated
    // fields, the record under a filter, the old values or the active record. False tells the
    // caller that there is none.
    case dsSetKey: Buffer = FKeyBuffer != nullptr ? FKeyBuffer->Record.data() : nullptr; break;
    case dsCalcFields: Buffer = CalcBuffer(); break;
    case dsFilter: Buffer = FFilterBuffer; break;
    case dsOldValue: Buffer = FOldRecordBuffer.empty() ? nullptr : FOldRecordBuffer.data(); break;
    case dsEdit:
    case dsInsert:
    case dsNewValue: Buffer = ActiveBuffer(); break;
    case dsInactive:
    case dsBrowse:
    // An empty dataset has no record to show while browsing, whereas edit and insert use the
    // active buffer without this test, as an insert can start in an empty dataset.
    case dsBlockRead: Buffer = IsEmpty() ? nullptr : ActiveBuffer(); break;
    default: Buffer = nullptr; break;
  }
  return Buffer != nullptr;
}

bool TKSDBDataSet::GetFieldData(int FieldNo, void* Buffer) {
  TRecordBuffer record;
  if (FHandle == nullptr || !GetActiveRecordBuffer(record)) return false;
  bool blank = true;
  FHandle->GetField(FieldNo, record, Buffer, blank);
  return !blank;
}

bool TKSDBDataSet::GetFieldData(TField* Field, void* Buffer) {
  // Numbered fields are read through the cursor. The others live in the buffer behind the engine
  // record, as a marker byte followed by the value.
  if (Field->FieldNo() > 0) return GetFieldData(Field->FieldNo(), Buffer);
  const TDataSetState s = State();
  if (s != dsBrowse && s != dsEdit && s != dsInsert && s != dsCalcFields && s != dsBlockRead) return false;
  TRecordBuffer record;
  if (!GetActiveRecordBuffer(record)) return false;
  const uint8_t* p = record + FRecordSize + Field->Offset();
  // With a record size of 100 and an offset of 9 the marker is byte 109 and the value starts at
  // 110. A null Buffer only asks whether there is a value.
  if (p[0] != 0 && Buffer != nullptr) std::memcpy(Buffer, p + 1, static_cast<size_t>(Field->DataSize()));
  return p[0] != 0;
}

void TKSDBDataSet::SetFieldData(TField* Field, const void* Buffer) {
  const TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter && s != dsNewValue &&
      s != dsInternalCalc) {
    DatabaseError(kNotEditing, Name());
  }
  // Key values may be given only for fields of the active index; an index field count of 0 lifts
  // that limit.
  if (s == dsSetKey && (Field->FieldNo() < 0 || (FIndexFieldCount > 0 && !GetIsIndexField(Field)))) {
    DatabaseError(Format(kNotInIndex, Field->DisplayName().c_str()), Name());
  }
  TRecordBuffer record;
  if (!GetActiveRecordBuffer(record)) DatabaseError(kNotEditing, Name());
  if (Field->FieldNo() < 1) {
    uint8_t* p = record + FRecordSize + Field->Offset();
    // A null Buffer stores null: the marker becomes 0 and the old value bytes stay behind it
    // unread.
    p[0] = Buffer != nullptr ? 1 : 0;
    if (Buffer != nullptr) std::memcpy(p + 1, Buffer, static_cast<size_t>(Field->DataSize()));
  } else {
    // While calculated fields are being computed, stored columns must not change.
    if (s == dsCalcFields) DatabaseError(kNotEditing, Name());
    // A read-only field still takes values for a key or a filter, because these do not alter a
    // record of the table.
    if (Field->ReadOnly && s != dsSetKey && s != dsFilter) {
      DatabaseError(Format(kCannotModify, Field->DisplayName().c_str()), Name());
    }
    // Validation comes before the store, so a rejected value leaves the record unchanged.
    Field->Validate(Buffer);
    if (Field->FieldKind() != fkInternalCalc) FHandle->PutField(Field->FieldNo(), record, Buffer, false, false);
  }
  // Values set in these three states belong to a computation in progress and raise no change
  // event.
  if (s == dsCalcFields || s == dsFilter || s == dsNewValue) return;
  // A change handler may close or reopen the dataset, which frees fields
  // made at open: Field is not touched once the event has run.
  const bool dataField = Field->FieldKind() == fkData;
  const int fieldNo = Field->FieldNo();
  DataEvent(deFieldChange, reinterpret_cast<intptr_t>(Field));
  if (!dataField || FHandle == nullptr || !FHandle->HasExpressionFields()) return;
  // Computed columns follow the field at once.
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Fields()[i];
    // Skips the field that has just been reported and those without a column, then reports each
    // column the engine computes from an expression, so that what displays it reads it again.
    if (f->FieldNo() == fieldNo || !IsDataKind(f) || f->FieldNo() < 1) continue;
    const TKSDBFieldDefinition* d = FHandle->GetFieldDefinition(f->FieldNo());
    if (d != nullptr && d->ExpressionField) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(f));
  }
}

void TKSDBDataSet::SetStateFieldValue(TDataSetState State, TField* Field, const Variant& Value) {
  // Old values are a snapshot taken at the start of the edit and cannot be assigned.
  if (State == dsOldValue) DatabaseError(Format(kCannotModify, Field->DisplayName().c_str()), Name());
  TDataSet::SetStateFieldValue(State, Field, Value);
}

bool TKSDBDataSet::GetIsIndexField(TField* Field) {
  // Fields without a column number are refused first, so the zeros that fill unused places of the
  // map cannot match.
  if (Field->FieldNo() <= 0) return false;
  for (int32_t k = 0; k < FIndexFieldCount; ++k) {
    if (FIndexFieldMap[static_cast<size_t>(k)] == Field->FieldNo()) return true;
  }
  return false;
}

int TKSDBBaseDataSet::ReadBlobField(TKSDBCursor& Cursor, int FieldNo, TRecordBuffer Record, bool PhysicalFields,
                                    TBytes& Buffer) {
  int32_t size = 0;
  // Fills in size, which decides whether there is anything to read; the BLOB is freed again on
  // each way out.
  Cursor.OpenBlob(FieldNo, Record, 1, PhysicalFields, false, size, false);
  try {
    if (size > 0) {
      // The buffer grows but does not shrink: a BLOB of 120 bytes read into a buffer of 500 leaves
      // it at 500 and returns 120. Callers must use the result as the length, not the size of the
      // buffer.
      if (Buffer.size() < static_cast<size_t>(size)) Buffer.resize(static_cast<size_t>(size));
      int32_t read = 0;
      Cursor.GetBlob(FieldNo, Record, 0, Buffer.data(), size, read, PhysicalFields);
    }
  } catch (...) {
    Cursor.FreeBlob(FieldNo, Record, PhysicalFields, false);
    throw;
  }
  Cursor.FreeBlob(FieldNo, Record, PhysicalFields, false);
  return size;
}

int TKSDBBaseDataSet::GetBlobFieldData(int FieldNo, TBytes& Buffer) {
  TRecordBuffer record;
  if (FHandle == nullptr || !GetActiveRecordBuffer(record)) return 0;
  return ReadBlobField(*FHandle, FieldNo, record, UsesPhysicalFields(), Buffer);
}

std::unique_ptr<TStream> TKSDBBaseDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  return std::make_unique<TKSDBBlobStream>(Field, Mode);
}

void TKSDBBaseDataSet::CloseBlob(TField* Field) {
  TRecordBuffer record;
  if (FHandle != nullptr && GetActiveRecordBuffer(record)) {
    FHandle->FreeBlob(Field->FieldNo(), record, UsesPhysicalFields(), false);
  }
}

// ---------------------------------------------------------------------------
// Editing

void TKSDBDataSet::InternalEdit() {
  // The record is read again into the active buffer, so that the edit starts from what the table
  // holds now. The engine part is then kept as the old values, and a failure code is raised last.
  const uint16_t code = FHandle->GetCurrentRecord(ActiveBuffer(), true);
  std::memcpy(FOldRecordBuffer.data(), ActiveBuffer(), FRecordSize);
  FHandle->CheckError(code);
}

void TKSDBDataSet::InternalPost() {
  // The inherited part checks the record and may run handlers, so the state is looked at only
  // afterwards.
  TDataSet::InternalPost();
  // A handler that cancelled the edit before asking for a retry leaves
  // nothing to write: neither the stale buffer nor a blank record.
  if (State() == dsEdit) {
    FHandle->ModifyRecord(ActiveBuffer(), true, true, false);
  } else if (State() == dsInsert) {
    FHandle->AppendRecord(ActiveBuffer(), true, true, false, false, false);
  } else {
    return;
  }
  // The BLOBs this record opened are written now; left open, the cursor
  // would write them again into the next record it stores, over the blocks
  // this one owns.
  FreePostedBlobs(ActiveBuffer());
}

// Shared by InternalPost and InternalAddRecord; it is called only after the record has been
// stored.
void TKSDBDataSet::FreePostedBlobs(TRecordBuffer Buffer) {
  // The buffer stays the active record until the post reads it again, and
  // what is told of the end of the edit may show its memos: it must name
  // the stored values, not the handles released here.
  FHandle->SettleRecordBlobs(Buffer, UsesPhysicalFields());
  FHandle->FreeAllBlobs(true, false);
}

void TKSDBDataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
  (void)Append;  // the active index decides where the record goes
  FHandle->AppendRecord(Buffer, true, true, false, false, false);
  FreePostedBlobs(Buffer);
}

void TKSDBDataSet::InternalCancel() {
  try {
    // Only an edit has an existing record to give back; BLOBs opened in the buffer are cancelled
    // for an insert as well.
    if (State() == dsEdit) FHandle->CancelRecord();
    FHandle->CancelAllBlobs(ActiveBuffer());
  } catch (...) {
    // During destruction a failed cancel must not stop the close; at other times the caller sees
    // the error.
    if (!FDestroying) throw;
  }
}

void TKSDBDataSet::InternalDelete() {
  // BLOBs still open on the record are dropped before it is deleted, while the buffer still names
  // them.
  InternalCancel();
  FreeFieldBuffers();
  FHandle->DeleteRecord(ActiveBuffer(), true);
}

void TKSDBDataSet::DoBeforeDelete() {
  if (ActiveBuffer() != nullptr && !FOldRecordBuffer.empty()) {
    // Old values are taken here because a delete does not pass through InternalEdit; handlers of
    // the before-delete event can then read them.
    std::memcpy(FOldRecordBuffer.data(), ActiveBuffer(), FRecordSize);
  }
  TDataSet::DoBeforeDelete();
}

void TKSDBDataSet::DoOnNewRecord() {
  TRecordBuffer record;
  if (FCopyOnAppend && GetActiveRecordBuffer(record) && !FOldRecordBuffer.empty()) {
    // The cursor still stands on the record the new one was started from.
    if (FHandle->CloneCurrentRecord(record) == 0) std::memcpy(FOldRecordBuffer.data(), record, FRecordSize);
  } else if (!FOldRecordBuffer.empty()) {
    // Without copying, a new record has blank old values instead of those left from the last edit.
    FHandle->ClearRecord(FOldRecordBuffer.data());
  }
  TDataSet::DoOnNewRecord();
}

void TKSDBDataSet::Post() {
  TDataSet::Post();
  // The inherited call deals with edit and insert; a state that is still dsSetKey means key values
  // were being entered, and these are now accepted.
  if (State() == dsSetKey) EndKeyEdit(true);
}

void TKSDBDataSet::Cancel() {
  TDataSet::Cancel();
  // As in Post, but the key values entered are given up.
  if (State() == dsSetKey) EndKeyEdit(false);
}

void TKSDBDataSet::InternalRefresh() {
  if (!FCachingUpdates) {
    FHandle->Refresh();
    return;
  }
  // The cache is a copy of the table: a refresh reads the table again and
  // copies it afresh (changes not yet applied go with the old copy).
  FCachedHandle->Refresh();
  FCachedHandle->PopulateCachedUpdates();
  // The refilled cache no longer stands where the dataset was, so the position is marked as lost
  // and then set again from the active record.
  CursorPosChanged();
  UpdateCursorPos();
}

// ---------------------------------------------------------------------------
// Other operations and properties

void TKSDBDataSet::FlushBuffers() {
  CheckActive();
  // The engine's buffers are flushed only for an exclusive table outside a transaction; the flush
  // of the operating system's buffers follows in either case.
  if (FHandle->Exclusive() && !FHandle->InTransaction()) FHandle->FlushBuffers(true, false, false, false, false);
  FHandle->FlushOSBuffers();
}

void TKSDBDataSet::SetRemoteReadSize(int32_t Value) {
  // Zero and negative values are ignored, so a valid size stays in force. An open cursor takes the
  // new size at once, a closed dataset at its next open.
  if (Value <= 0 || Value == FRemoteReadSize) return;
  if (!Active()) {
    FRemoteReadSize = Value;
  } else if (FHandle != nullptr) {
    FRemoteReadSize = Value;
    FHandle->SetRecordsToRead(Value);
  }
}

void TKSDBDataSet::SetLocalReadSize(int32_t Value) {
  if (Value <= 0 || Value == FLocalReadSize) return;
  if (!Active()) {
    FLocalReadSize = Value;
  } else if (FHandle != nullptr) {
    FLocalReadSize = Value;
    FHandle->SetReadAheadRecords(Value);
  }
}

void TKSDBDataSet::SetBlockReadSize(int Value) {
  TDataSet::SetBlockReadSize(Value);
  // Block reads also set the remote read size. Setting 50 and later 0 leaves that size at 50,
  // because SetRemoteReadSize ignores zero.
  SetRemoteReadSize(Value);
}

void TKSDBDataSet::SetAutoDisplayLabels(bool Value) {
  if (Value == FAutoDisplayLabels) return;
  FAutoDisplayLabels = Value;
  // Switching on labels the present fields at once; switching off leaves the labels already given.
  ApplyDisplayLabels();
}

void TKSDBDataSet::ApplyDisplayLabels() {
  if (FHandle == nullptr || !FAutoDisplayLabels) return;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Fields()[i];
    if (!IsDataKind(f) || f->FieldNo() < 1) continue;
    const TKSDBFieldDefinition* d = FHandle->GetFieldDefinition(f->FieldNo());
    // A column without a description keeps the label it has.
    if (d != nullptr && !d->Description.empty()) f->SetDisplayLabel(d->Description);
  }
}

// Copies the origin of each column into its field. InternalOpen calls this once the fields are
// bound, as their numbers are needed to find the definitions.
void TKSDBDataSet::ApplyFieldOrigins() {
  if (FHandle == nullptr) return;
  for (int i = 0; i < FieldCount(); ++i) {
    TField* f = Fields()[i];
    if (!IsDataKind(f) || f->FieldNo() < 1) continue;
    const TKSDBFieldDefinition* d = FHandle->GetFieldDefinition(f->FieldNo());
    if (d != nullptr) f->Origin = d->FieldOrigin;
  }
}

TFilterOptimizeLevel TKSDBDataSet::FilterOptimizeLevel() {
  CheckActive();
  if (FHandle == nullptr) return foNone;
  switch (FHandle->GetFilterOptimizeLevel()) {
    case olPartial: return foPartial;
    case olFull: return foFull;
    default: return foNone;
  }
}

void TKSDBDataSet::GetIndexInfo() {
  // Places beyond the key's fields stay 0, which is not a column number, so nothing is left over
  // from an index used before.
  FIndexFieldMap.fill(0);
  // A result set or a walk in physical order has no active index; the count of 0 then tells
  // SetFieldData not to limit key values to index fields.
  if (FHandle == nullptr || FHandle->ResultSet() || FHandle->IsPhysicalNavigation()) {
    FCaseInsIndex = false;
    FIndexFieldCount = 0;
    FKeySize = 0;
    return;
  }
  const TKSDBIndexDefinition& d = FHandle->GetIndexDefinition(FHandle->IndexPos());
  FCaseInsIndex = d.KeyCaseInsensitive;
  FIndexFieldCount = d.KeyFieldCount;
  // The loop also stops at the size of the map, so a longer key cannot write past it.
  for (int32_t k = 0; k < FIndexFieldCount && k < static_cast<int32_t>(FIndexFieldMap.size()); ++k) {
    FIndexFieldMap[static_cast<size_t>(k)] = d.KeyFields[static_cast<size_t>(k)];
  }
  FKeySize = static_cast<int16_t>(d.KeySize);
}

// --- Provider support --------------------------------------------------------------

void TKSDBDataSet::PSReset() {
  TKSDBBaseDataSet::PSReset();
  // A reset reads the table again, so that the provider works from current data.
  if (FHandle != nullptr) FHandle->Refresh();
}

bool TKSDBDataSet::PSUpdateRecord(TUpdateKind UpdateKind, TDataSet* Delta) {
  // False tells the provider that the update was not handled here, and it then applies the change
  // itself.
  if (!OnUpdateRecord) return false;
  // Starts as uaFail, so a handler that sets no action counts as not having applied the update.
  TUpdateAction action = uaFail;
  OnUpdateRecord(Delta, UpdateKind, action);
  return action == uaApplied;
}

std::unique_ptr<EUpdateError> TKSDBDataSet::PSGetUpdateException(const Exception& E, const EUpdateError* Prev) {
  // An engine error keeps its own code in the update error, with the code of the previous error or
  // 0 when there is none; other exceptions go to the inherited conversion.
  if (auto* engine = dynamic_cast<const EKSDBEngineError*>(&E)) {
    return std::make_unique<EUpdateError>(engine->Message(), std::string(), engine->ErrorCode(),
                                          Prev != nullptr ? Prev->ErrorCode() : 0);
  }
  return TKSDBBaseDataSet::PSGetUpdateException(E, Prev);
}

}  // namespace ksdb
