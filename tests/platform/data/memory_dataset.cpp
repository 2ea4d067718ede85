/*
 * Serves an in-memory table to the TDataSet machinery: rows live in records_, sorted when the
 * first column is an integer type, and are copied into flat buffers from which the fields read.
 * The id in a buffer, not the position, ties it to its stored row, because positions shift on
 * insert and delete. pos_ is the cursor, with -1 before the first row and records_.size() after
 * the last. Columns are set while closed, opening computes the buffer layout, and GetRecord then
 * walks the rows that Accept lets through. Edits collect in the active buffer and, for blobs, in
 * editBlobs_ until a post writes them back.
 */
#include "tests/platform/data/memory_dataset.h"

#include <algorithm>
#include <cstring>

namespace kstest {

using namespace ks;

namespace {

// These types can act as the sort key when they come first; InsertPosition decodes them by width.
bool IsIntegerType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint;
}

// Blob values live in the record's blobs map under the field number; in the flat data such a
// column takes only its flag byte.
bool IsBlobType(TFieldType t) {
  return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftTypedBinary;
}

// Bytes of the value part of a slot, without the null flag in front. Strings get one byte more for
// the terminator, so size 10 takes 11, and ftVarBytes gets two more for its length prefix.
int NativeSize(const MemoryColumn& c) {
  switch (c.type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: return c.size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean: return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime: return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftDateTime: return 8;
    case ftBCD: return 34;
    case ftBytes: return c.size;
    case ftVarBytes: return c.size + 2;
    default: return 0;
  }
}

}  // namespace

// A BLOB of the current record: reads the current value; writes go to the
// dataset's edit copy at once and are reported as a field change when the
// stream goes.
class TMemoryDataSet::BlobStream : public TMemoryStream {
 public:
  // Both checks come before any data is touched, so a refused stream leaves the edit copy as it
  // was.
  BlobStream(TMemoryDataSet* ds, TField* field, TBlobStreamMode mode) : ds_(ds), field_(field), mode_(mode) {
    if (mode != bmRead) {
      if (!IsEditMode(ds->State())) DatabaseError(dbconsts::SNotEditing, ds->Name());
      if (field->ReadOnly) DatabaseError(Format(dbconsts::SFieldReadOnly, field->DisplayName().c_str()));
    }
    // The base class Write is named outright, since the override below would Sync and count the
    // loading as a change.
    if (mode != bmWrite) {
      std::string* s = ds->BlobFor(field, false);
      if (s && !s->empty()) TMemoryStream::Write(s->data(), static_cast<int64_t>(s->size()));
      Seek(0, soBeginning);
    }
    // Opening for write alone replaces the value, so an empty blob goes to the edit copy even if
    // nothing is written afterwards.
    if (mode == bmWrite) Sync();
  }
  // Dataset and field must still exist here if something changed. An exception may not leave a
  // destructor, so one raised by the event ends here.
  ~BlobStream() override {
    if (mode_ == bmRead || !changed_) return;
    try {
      ds_->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
    } catch (...) {
    }
  }
  int64_t Write(const void* buffer, int64_t count) override {
    if (mode_ == bmRead) return 0;
    int64_t n = TMemoryStream::Write(buffer, count);
    Sync();
    return n;
  }
  void SetSize(int64_t size) override {
    TMemoryStream::SetSize(size);
    if (mode_ != bmRead) Sync();
  }

 private:
  // Copies the whole stream each time, so the edit copy is complete after every write or resize
  // and a post need not wait for the stream to go.
  void Sync() {
    ds_->editBlobs_[field_->FieldNo()] = std::string(reinterpret_cast<const char*>(Memory()), Bytes().size());
    changed_ = true;
  }
  TMemoryDataSet* ds_;
  TField* field_;
  TBlobStreamMode mode_;
  bool changed_ = false;
};

// A new master record sets a new range. When the master is disabled, the range is dropped before
// FirstAfterChange, so that the rows it reads are no longer limited.
TMemoryDataSet::TMemoryDataSet(TComponent* owner) : TDataSet(owner), masterLink_(this) {
  masterLink_.OnMasterChange = [this](TMasterDataLink*) { MasterChanged(); };
  masterLink_.OnMasterDisable = [this](TMasterDataLink*) {
    ranged_ = false;
    if (Active()) FirstAfterChange();
  };
}

// Close runs here while this class's overrides still apply; from the base destructor, virtual
// calls would no longer reach them.
TMemoryDataSet::~TMemoryDataSet() {
  Destroying();
  Close();
}

// Lays the slots out back to back, each a null flag byte followed by the value. An ftInteger and
// then an ftString of size 10 get offsets 0 and 5 and a record size of 17.
void TMemoryDataSet::SetColumns(std::vector<MemoryColumn> columns) {
  CheckInactive();
  columns_ = std::move(columns);
  slots_.clear();
  int offset = 0;
  for (const MemoryColumn& c : columns_) {
    slots_.push_back(Slot{offset, NativeSize(c)});
    offset += 1 + NativeSize(c);
  }
  recordSize_ = offset;
  // Stored rows follow the old offsets, so they can't outlive a change of columns.
  records_.clear();
  FieldDefs().SetUpdated(false);
}

// Stores a row directly, past the dataset's states and events. Values go to columns by position;
// surplus ones are ignored, and missing or clear ones stay null because the zeroed data already
// has their flag at 0.
void TMemoryDataSet::AddRow(const std::vector<Variant>& values) {
  Record r;
  r.id = nextId_++;
  r.data.assign(static_cast<size_t>(recordSize_), 0);
  for (size_t i = 0; i < columns_.size() && i < values.size(); ++i) {
    const MemoryColumn& c = columns_[i];
    const Variant& v = values[i];
    if (v.IsClear()) continue;
    if (IsBlobType(c.type)) {
      // The key is the field number, column index plus 1, as InternalInitFieldDefs assigns it.
      r.blobs[static_cast<int>(i) + 1] = v.AsString();
      continue;
    }
    uint8_t* p = r.data.data() + slots_[i].offset;
    p[0] = 1;
    uint8_t* d = p + 1;
    switch (c.type) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftGuid: {
        // Cut to the column size, so the extra zero byte of the slot remains as terminator.
        std::string s = v.AsString().substr(0, static_cast<size_t>(c.size));
        std::memcpy(d, s.data(), s.size());
        break;
      }
      case ftSmallint: {
        int16_t x = static_cast<int16_t>(v.AsInteger());
        std::memcpy(d, &x, 2);
        break;
      }
      case ftWord: {
        uint16_t x = static_cast<uint16_t>(v.AsInteger());
        std::memcpy(d, &x, 2);
        break;
      }
      case ftBoolean: {
        int16_t x = v.AsBoolean() ? 1 : 0;
        std::memcpy(d, &x, 2);
        break;
      }
      case ftInteger:
      case ftAutoInc: {
        int32_t x = v.AsInteger();
        std::memcpy(d, &x, 4);
        break;
      }
      case ftLargeint: {
        int64_t x = v.AsInt64();
        std::memcpy(d, &x, 8);
        break;
      }
      case ftFloat:
      case ftCurrency: {
        double x = v.AsDouble();
        std::memcpy(d, &x, 8);
        break;
      }
      case ftBCD: {
        TBcd b;
        // For a BCD column the size counts decimals, not bytes.
        CurrToBCD(v.AsCurrency(), b, 32, c.size);
        std::memcpy(d, &b, 34);
        break;
      }
      case ftDate: {
        // Dates are kept as a day number, times as milliseconds since midnight, and ftDateTime as
        // the milliseconds of both in a double.
        int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Date;
        std::memcpy(d, &x, 4);
        break;
      }
      case ftTime: {
        int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Time;
        std::memcpy(d, &x, 4);
        break;
      }
      case ftDateTime: {
        double x = TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime()));
        std::memcpy(d, &x, 8);
        break;
      }
      case ftBytes:
      case ftVarBytes: {
        std::string s = v.AsString().substr(0, static_cast<size_t>(c.size));
        // The length takes the first two bytes and the data follows, within the two extra bytes
        // NativeSize grants.
        if (c.type == ftVarBytes) {
          uint16_t n = static_cast<uint16_t>(s.size());
          std::memcpy(d, &n, 2);
          d += 2;
        }
        std::memcpy(d, s.data(), s.size());
        break;
      }
      // A type without a case has no storage here, so the flag set above is taken back and the
      // value reads as null.
      default: p[0] = 0; break;
    }
  }
  // Must be found before the move below, which empties r.data.
  size_t at = InsertPosition(r.data);
  records_.insert(records_.begin() + static_cast<long>(at), std::move(r));
}

// Reads records_ directly, so it shows what was stored and not what is being edited, even while
// the dataset is closed. Null stands alike for an unknown id, an unknown column, a null value and
// an empty blob.
Variant TMemoryDataSet::StoredValue(int id, const std::string& column) const {
  int index = IndexOfId(id);
  if (index < 0) return Variant::Null();
  const Record& r = records_[static_cast<size_t>(index)];
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!SameText(columns_[i].name, column)) continue;
    const MemoryColumn& c = columns_[i];
    if (IsBlobType(c.type)) {
      auto it = r.blobs.find(static_cast<int>(i) + 1);
      return it == r.blobs.end() || it->second.empty() ? Variant::Null() : Variant(it->second);
    }
    const uint8_t* p = r.data.data() + slots_[i].offset;
    if (!p[0]) return Variant::Null();
    const uint8_t* d = p + 1;
    switch (c.type) {
      case ftString:
      case ftFixedChar:
      case ftWideString:
      case ftGuid: return Variant(std::string(reinterpret_cast<const char*>(d)));
      case ftSmallint: {
        int16_t x;
        std::memcpy(&x, d, 2);
        return Variant(static_cast<int32_t>(x));
      }
      case ftInteger:
      case ftAutoInc: {
        int32_t x;
        std::memcpy(&x, d, 4);
        return Variant(x);
      }
      case ftFloat:
      case ftCurrency: {
        double x;
        std::memcpy(&x, d, 8);
        return Variant(x);
      }
      case ftDate: {
        int32_t x;
        std::memcpy(&x, d, 4);
        return Variant(x);  // the day number itself
      }
      // Tells only that a value is present; the remaining types aren't decoded.
      default: return Variant("(stored)");
    }
  }
  return Variant::Null();
}

// Removes a row without events, logging or a state check. If a row before the cursor goes, pos_
// follows its record: 5 becomes 4 when index 2 is removed. Buffers may still hold the id, and
// InternalEdit, InternalPost and InternalDelete then report the record as deleted.
void TMemoryDataSet::DeleteStoredRecord(int id) {
  int index = IndexOfId(id);
  if (index < 0) return;
  records_.erase(records_.begin() + index);
  if (pos_ > index) --pos_;
}

// A linear search, since ids follow the order of creation and not the sort order. -1 means the row
// is gone.
int TMemoryDataSet::IndexOfId(int id) const {
  for (size_t i = 0; i < records_.size(); ++i)
    if (records_[i].id == id) return static_cast<int>(i);
  return -1;
}

// FillBuffer puts the id at the bookmark offset. It is copied out with memcpy because that offset
// need not be aligned; a null buffer gives 0.
int32_t TMemoryDataSet::IdOf(TRecordBuffer buffer) const {
  int32_t id = 0;
  if (buffer) std::memcpy(&id, buffer + bookmarkOfs_, 4);
  return id;
}

int TMemoryDataSet::CurrentId() { return IdOf(ActiveBuffer()); }

// Without an integer first column, rows simply append. Equal keys go after those already there:
// with keys 1, 3, 3, 5 another 3 gets position 3.
size_t TMemoryDataSet::InsertPosition(const std::vector<uint8_t>& data) const {
  if (columns_.empty() || !IsIntegerType(columns_[0].type)) return records_.size();
  auto key = [this](const std::vector<uint8_t>& d) -> int64_t {
    // Null keys sort to the front.
    if (!d[0]) return INT64_MIN;
    int64_t v = 0;
    if (columns_[0].type == ftLargeint) std::memcpy(&v, d.data() + 1, 8);
    else if (columns_[0].type == ftSmallint) {
      int16_t s;
      std::memcpy(&s, d.data() + 1, 2);
      v = s;
    } else if (columns_[0].type == ftWord) {
      uint16_t w;
      std::memcpy(&w, d.data() + 1, 2);
      v = w;
    } else {
      int32_t i;
      std::memcpy(&i, d.data() + 1, 4);
      v = i;
    }
    return v;
  };
  int64_t k = key(data);
  // Records are kept in key order: the first with a greater key, found by
  // halving (rows added in order append without a walk).
  size_t lo = 0, hi = records_.size();
  // Rows before lo have keys up to k, and rows from hi on have greater ones; the loop ends when
  // the two meet.
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (key(records_[mid].data) <= k) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// A source that depends on this dataset is refused, as the two would drive each other in a circle.
// The check comes first, so the old link stays when it fails.
void TMemoryDataSet::SetMasterSource(TDataSource* source) {
  if (source && IsLinkedTo(source)) DatabaseError(dbconsts::SCircularDataLink);
  masterLink_.SetDataSource(source);
}

// Copies the master's key values, which Accept compares with the detail fields. The range must be
// complete before FirstAfterChange reads rows through it.
void TMemoryDataSet::MasterChanged() {
  if (!Active()) return;
  range_.clear();
  for (TField* f : masterLink_.Fields()) range_.push_back(f->Value());
  ranged_ = true;
  FirstAfterChange();
}

// ---- buffers ----

void TMemoryDataSet::ComputeLayout() {
  // Column slots come first, then calculated fields, record number, flag and id. With 17 bytes of
  // columns and 10 of calculated fields, the number is at 27, the flag at 31, the id at 32, and
  // the buffer is 36 long.
  recInfoOfs_ = recordSize_ + CalcFieldsSize();
  bookmarkOfs_ = recInfoOfs_ + 5;  // record number (4) and bookmark flag (1)
  recBufSize_ = bookmarkOfs_ + 4;
}

// Needs recBufSize_, so ComputeLayout must have run. Zeroing makes every column null from the
// start.
TRecordBuffer TMemoryDataSet::AllocRecordBuffer() {
  Log("AllocRecordBuffer");
  auto* b = new uint8_t[static_cast<size_t>(recBufSize_)];
  std::memset(b, 0, static_cast<size_t>(recBufSize_));
  return b;
}

void TMemoryDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

// A bookmark is the 4 bytes of the row's id, so it still finds the row after others are inserted
// or a new key moves it.
void TMemoryDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) {
  data.assign(buffer + bookmarkOfs_, buffer + bookmarkOfs_ + 4);
}

void TMemoryDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) {
  // Data of another length is ignored and the id in the buffer stays.
  if (data.size() == 4) std::memcpy(buffer + bookmarkOfs_, data.data(), 4);
}

TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[recInfoOfs_ + 4]);
}

void TMemoryDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { buffer[recInfoOfs_ + 4] = flag; }

// Clears the flag bytes along with the values, so calculated fields are null until computed again.
void TMemoryDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + recordSize_, 0, static_cast<size_t>(CalcFieldsSize()));
}

// A new record has no place among the rows yet, so its record number is 0.
void TMemoryDataSet::InitRecord(TRecordBuffer buffer) {
  Log("InitRecord");
  TDataSet::InitRecord(buffer);
  int32_t zero = 0;
  std::memcpy(buffer + recInfoOfs_, &zero, 4);
}

void TMemoryDataSet::InternalInitRecord(TRecordBuffer buffer) {
  Log("InternalInitRecord");
  // Only the column slots are cleared; a zero flag makes each of them null.
  std::memset(buffer, 0, static_cast<size_t>(recordSize_));
}

// ---- opening and closing ----

void TMemoryDataSet::OpenCursor(bool infoQuery) {
  Log(infoQuery ? "OpenCursor(info)" : "OpenCursor");
  // BookmarkValid relies on this flag, and InternalClose resets it.
  open_ = true;
  TDataSet::OpenCursor(infoQuery);
}

// Field numbers are the column index plus 1. Slots and blobs are found through them, and a number
// of 0 or less means a field kept in the calculated part of the buffer.
void TMemoryDataSet::InternalInitFieldDefs() {
  Log("InternalInitFieldDefs");
  FieldDefs().Clear();
  for (size_t i = 0; i < columns_.size(); ++i) {
    const MemoryColumn& c = columns_[i];
    TFieldDef* d = FieldDefs().Add(c.name, c.type, c.size, c.required);
    d->SetFieldNo(static_cast<int>(i) + 1);
    if (c.readOnly) d->SetAttributes(d->Attributes() | TFieldAttributes{faReadonly});
  }
}

// The order matters: definitions, then fields, then binding, and the layout last, because it
// includes the size of the calculated fields.
void TMemoryDataSet::InternalOpen() {
  Log("InternalOpen");
  // Update skips definitions marked as current, so the mark is cleared to have them rebuilt from
  // columns_.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  ComputeLayout();
  oldRecord_.assign(static_cast<size_t>(recordSize_), 0);
  ranged_ = false;
  // With a master already active, the range must hold from the first read; MasterChanged can't set
  // it up, as it returns unless the dataset is active.
  if (masterLink_.Active() && !masterLink_.Fields().empty()) {
    range_.clear();
    for (TField* f : masterLink_.Fields()) range_.push_back(f->Value());
    ranged_ = true;
  }
  // Before the first row, so the first gmNext lands on the first accepted one.
  pos_ = -1;
}

// Fields are unbound before those created on opening are destroyed. records_ is kept, so the rows
// are there again on the next open.
void TMemoryDataSet::InternalClose() {
  Log("InternalClose");
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  editBlobs_.clear();
  open_ = false;
}

void TMemoryDataSet::DoBeforeClose() {
  Log("DoBeforeClose");
  TDataSet::DoBeforeClose();
  // A pending edit is dropped, not posted, while the cursor is still open.
  if (IsEditMode(State())) Cancel();
}

// ---- reading ----

bool TMemoryDataSet::Accept(size_t index) {
  if (index >= records_.size()) return false;
  bool filtering = Filtered() || internalFiltered_;
  // With no range and no filter the row is accepted without building a buffer for it.
  if (!ranged_ && !filtering) return true;
  // Fields read through ActiveRecordBuffer, so the row goes into a temporary buffer that the state
  // dsFilter selects. The id is copied too, because BlobFor finds the stored row by it.
  std::vector<uint8_t> buf(static_cast<size_t>(recBufSize_), 0);
  std::memcpy(buf.data(), records_[index].data.data(), static_cast<size_t>(recordSize_));
  std::memcpy(buf.data() + bookmarkOfs_, &records_[index].id, 4);
  // Saved and not just cleared afterwards, so a nested call gives the outer one its buffer back.
  TRecordBuffer savedFilter = filterBuffer_;
  filterBuffer_ = buf.data();
  TDataSetState saved = SetTempState(dsFilter);
  bool accept = true;
  try {
    if (ranged_) {
      std::vector<TField*> detail;
      GetFieldList(detail, DetailFields);
      // Detail fields and range values pair by position; the first difference ends the comparison.
      for (size_t i = 0; i < detail.size() && i < range_.size() && accept; ++i)
        accept = VarSameValue(detail[i]->Value(), range_[i]);
    }
    // Filter text and event must both agree: the event is asked only about rows the text accepted,
    // so it starts with accept as true.
    if (accept && filtering) {
      if (!Filter().empty()) accept = MatchesFilterText(buf.data());
      if (accept && OnFilterRecord()) {
        try {
          OnFilterRecord()(this, accept);
        } catch (const std::exception& e) {
          InternalHandleException(e);  // the record keeps the answer given so far
        }
      }
    }
  } catch (...) {
    // State and buffer must go back before the exception leaves, or the dataset would stay in
    // dsFilter with a pointer into the destroyed buf.
    RestoreState(saved);
    filterBuffer_ = savedFilter;
    throw;
  }
  RestoreState(saved);
  filterBuffer_ = savedFilter;
  return accept;
}

// "Field op literal" with op one of = <> < > <= >=; a string literal in
// single quotes may end with "*" for a partial match (unless
// foNoPartialCompare).
bool TMemoryDataSet::MatchesFilterText(TRecordBuffer) {
  // The text is parsed again for each row. "Price >= 10" gives the name Price, the op >= and the
  // literal 10; the field then reads the row through the buffer that Accept set.
  const std::string& text = Filter();
  size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
  std::string name = text.substr(0, i);
  while (i < text.size() && text[i] == ' ') ++i;
  std::string op;
  while (i < text.size() && (text[i] == '=' || text[i] == '<' || text[i] == '>')) op += text[i++];
  while (i < text.size() && text[i] == ' ') ++i;
  std::string literal = text.substr(i);
  TField* f = FieldByName(name);
  bool caseIns = FilterOptions().Contains(foCaseInsensitive);
  if (!literal.empty() && literal[0] == '\'') {
    // Drops the quote at each end: of the five characters in 'Ab*', the middle three remain.
    std::string want = literal.substr(1, literal.size() >= 2 ? literal.size() - 2 : 0);
    std::string have = f->AsString();
    bool partial = !want.empty() && want.back() == '*' && !FilterOptions().Contains(foNoPartialCompare);
    if (partial) {
      want.pop_back();
      // Cut to the length of the pattern without its star, so for Ab* the value Abel is compared
      // as Ab.
      have = have.substr(0, want.size());
    }
    int c = caseIns ? CompareText(have, want) : have.compare(want);
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    return c >= 0;
  }
  // In a comparison with a number, a null field satisfies only <>.
  if (f->IsNull()) return op == "<>";
  double have = f->AsFloat(), want = StrToFloat(literal);
  if (op == "=") return have == want;
  if (op == "<>") return have != want;
  if (op == "<") return have < want;
  if (op == ">") return have > want;
  if (op == "<=") return have <= want;
  return have >= want;
}

// The 1-based place of a row among the accepted ones. If rows 0, 2 and 5 pass, index 5 gives 3.
int TMemoryDataSet::VisibleNumber(size_t index) {
  // Unfiltered, every record is visible: no walk (large grids load fast).
  if (!ranged_ && !Filtered() && !internalFiltered_) return static_cast<int>(std::min(index + 1, records_.size()));
  int n = 0;
  for (size_t i = 0; i <= index && i < records_.size(); ++i)
    if (Accept(i)) ++n;
  return n;
}

// The column data, record number and id go in before GetCalcFields, since calculated fields are
// worked out from the record in the buffer.
void TMemoryDataSet::FillBuffer(TRecordBuffer buffer, size_t index) {
  std::memcpy(buffer, records_[index].data.data(), static_cast<size_t>(recordSize_));
  int32_t recNo = VisibleNumber(index);
  std::memcpy(buffer + recInfoOfs_, &recNo, 4);
  buffer[recInfoOfs_ + 4] = bfCurrent;
  std::memcpy(buffer + bookmarkOfs_, &records_[index].id, 4);
  GetCalcFields(buffer);
}

// Moves the cursor as asked and fills the buffer only on grOK. Next and prior skip rows that
// Accept refuses, and come to rest on records_.size() or -1, from where the opposite direction
// finds its way back.
TGetResult TMemoryDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  Log(mode == gmCurrent ? "GetRecord(current)" : mode == gmNext ? "GetRecord(next)" : "GetRecord(prior)");
  long n = static_cast<long>(records_.size());
  if (mode == gmCurrent) {
    if (pos_ < 0) return grBOF;
    if (pos_ >= n) return grEOF;
    // The row under the cursor may not pass the present filter or range. The cursor stays put, and
    // doCheck chooses between an exception and grError.
    if (!Accept(static_cast<size_t>(pos_))) {
      if (doCheck) DatabaseError("No current record", Name());
      return grError;
    }
  } else if (mode == gmNext) {
    long p = pos_ + 1;
    while (p < n && !Accept(static_cast<size_t>(p))) ++p;
    // Clamped because a further gmNext at the end starts from n + 1; pos_ stays n and grEOF comes
    // again.
    pos_ = std::min(p, n);
    if (pos_ >= n) return grEOF;
  } else {
    // The min brings a cursor beyond the end back to n, so the search starts at the last row.
    long p = std::min(pos_, n) - 1;
    while (p >= 0 && !Accept(static_cast<size_t>(p))) --p;
    pos_ = std::max(p, -1L);
    if (pos_ < 0) return grBOF;
  }
  FillBuffer(buffer, static_cast<size_t>(pos_));
  return grOK;
}

int TMemoryDataSet::GetNextRecords() {
  Log("GetNextRecords");
  return TDataSet::GetNextRecords();
}

// The cursor goes before the first row, not onto it; the next gmNext read fetches the row.
void TMemoryDataSet::InternalFirst() {
  Log("InternalFirst");
  pos_ = -1;
}

// One past the last row, so a gmPrior read yields the last accepted one.
void TMemoryDataSet::InternalLast() {
  Log("InternalLast");
  pos_ = static_cast<long>(records_.size());
}

// If the buffer's row is gone, the cursor stays where it was, whereas InternalGotoBookmark raises
// an error.
void TMemoryDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  Log("InternalSetToRecord");
  int index = IndexOfId(IdOf(buffer));
  if (index >= 0) pos_ = index;
}

void TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  Log("InternalGotoBookmark");
  int32_t id = 0;
  if (bookmark.size() == 4) std::memcpy(&id, bookmark.data(), 4);
  int index = IndexOfId(id);
  if (index < 0) DatabaseError(dbconsts::SRecordNotFound, Name());
  pos_ = index;
}

// Asks only whether the row still exists in an open dataset; filter and range play no part.
bool TMemoryDataSet::BookmarkValid(const TBookmark& bookmark) {
  Log("BookmarkValid");
  if (!open_ || bookmark.size() != 4) return false;
  CursorPosChanged();
  int32_t id;
  std::memcpy(&id, bookmark.data(), 4);
  return IndexOfId(id) >= 0;
}

// The order is that of the rows, not of the ids: id 7 at index 0 comes before id 3 at index 4. An
// empty bookmark comes after a set one.
int TMemoryDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  int32_t x, y;
  std::memcpy(&x, a.data(), 4);
  std::memcpy(&y, b.data(), 4);
  int ix = IndexOfId(x), iy = IndexOfId(y);
  return ix < iy ? -1 : ix > iy ? 1 : 0;
}

// Returns the number FillBuffer stored when the row was read, so no walk is needed. While fields
// are calculated, the record in question is in CalcBuffer.
int TMemoryDataSet::GetRecNo() {
  CheckActive();
  TRecordBuffer b = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  int32_t n = 0;
  if (b) std::memcpy(&n, b + recInfoOfs_, 4);
  return n;
}

void TMemoryDataSet::SetRecNoValue(int value) {
  Log("SetRecNo");
  CheckBrowseMode();
  if (value == RecNo()) return;
  DoBeforeScroll();
  int n = 0;
  for (size_t i = 0; i < records_.size(); ++i) {
    // The && keeps n from advancing on refused rows, so the count agrees with VisibleNumber. If no
    // row has the number, pos_ isn't changed.
    if (Accept(i) && ++n == value) {
      pos_ = static_cast<long>(i);
      break;
    }
  }
  Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
  DoAfterScroll();
}

// Counts the accepted rows, not the stored ones, with a full walk on every call.
int TMemoryDataSet::GetRecordCount() {
  CheckActive();
  int n = 0;
  for (size_t i = 0; i < records_.size(); ++i)
    if (Accept(i)) ++n;
  return n;
}

// ---- field data ----

bool TMemoryDataSet::ActiveRecordBuffer(TRecordBuffer& buffer) {
  // The state chooses the buffer that fields work on, which lets filtering, calculation and old
  // values share the same field accessors. A false result means there is no record to read.
  switch (State()) {
    case dsCalcFields: buffer = CalcBuffer(); break;
    case dsFilter: buffer = filterBuffer_; break;
    case dsOldValue: buffer = oldRecord_.data(); break;
    case dsEdit:
    case dsInsert:
    case dsNewValue: buffer = ActiveBuffer(); break;
    // Without a record the buffer is withheld, so fields read as null.
    case dsBrowse:
    case dsInactive:
    case dsBlockRead: buffer = IsEmpty() ? nullptr : ActiveBuffer(); break;
    default: buffer = nullptr; break;
  }
  return buffer != nullptr;
}

std::string* TMemoryDataSet::BlobFor(TField* field, bool forWrite) {
  (void)forWrite;
  // While editing, the edit copy wins. An insert has no stored row to fall back on, but an edit
  // does, for blobs it hasn't touched. The pointer returned holds only until the map or the row
  // behind it changes.
  if (IsEditMode(State())) {
    auto it = editBlobs_.find(field->FieldNo());
    if (it != editBlobs_.end()) return &it->second;
    if (State() == dsInsert) return nullptr;
  }
  TRecordBuffer b;
  // oldRecord_ carries no id, so the row is found through the active buffer; its blobs are still
  // the old ones until the post.
  if (State() == dsOldValue) b = ActiveBuffer();
  else if (!ActiveRecordBuffer(b)) return nullptr;
  int index = IndexOfId(IdOf(b));
  if (index < 0) return nullptr;
  auto& blobs = records_[static_cast<size_t>(index)].blobs;
  auto it = blobs.find(field->FieldNo());
  return it == blobs.end() ? nullptr : &it->second;
}

// The result says whether the field has a value; buffer may be null when only that is asked.
bool TMemoryDataSet::GetFieldData(TField* field, void* buffer) {
  if (LogFieldData) Log("GetFieldData");
  TRecordBuffer rec;
  if (!ActiveRecordBuffer(rec)) return false;
  if (field->FieldNo() <= 0) {
    TDataSetState s = State();
    // The calculated part is readable only in these states. oldRecord_ ends at recordSize_, so
    // reading on there would run past its end, and the dsFilter buffers never get calculated
    // values.
    if (s != dsBrowse && s != dsEdit && s != dsInsert && s != dsCalcFields && s != dsBlockRead) return false;
    const uint8_t* p = rec + recordSize_ + field->Offset();
    if (p[0] && buffer) std::memcpy(buffer, p + 1, static_cast<size_t>(field->DataSize()));
    return p[0] != 0;
  }
  // An empty blob counts as null. Nothing is copied to buffer, since the content is read through a
  // blob stream.
  if (field->IsBlob()) {
    std::string* s = BlobFor(field, false);
    return s && !s->empty();
  }
  const Slot& slot = slots_[static_cast<size_t>(field->FieldNo() - 1)];
  const uint8_t* p = rec + slot.offset;
  if (p[0] && buffer) std::memcpy(buffer, p + 1, static_cast<size_t>(slot.size));
  return p[0] != 0;
}

// Changes the record buffer or editBlobs_ only; records_ is written when the record is posted.
void TMemoryDataSet::SetFieldData(TField* field, const void* buffer) {
  if (LogFieldData) Log("SetFieldData");
  TDataSetState s = State();
  if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsCalcFields && s != dsFilter && s != dsNewValue &&
      s != dsInternalCalc)
    DatabaseError(dbconsts::SNotEditing, Name());
  TRecordBuffer rec;
  if (!ActiveRecordBuffer(rec)) DatabaseError(dbconsts::SNotEditing, Name());
  if (field->FieldNo() <= 0) {
    uint8_t* p = rec + recordSize_ + field->Offset();
    p[0] = buffer ? 1 : 0;
    if (buffer) std::memcpy(p + 1, buffer, static_cast<size_t>(field->DataSize()));
  } else {
    // While fields are being calculated, only those in the calculated part may be set.
    if (s == dsCalcFields) DatabaseError(dbconsts::SNotEditing, Name());
    if (field->ReadOnly && s != dsSetKey && s != dsFilter)
      DatabaseError(Format(dbconsts::SFieldReadOnly, field->DisplayName().c_str()));
    // Runs before the slot is touched, so a value refused with an exception leaves the old one in
    // place.
    field->Validate(buffer);
    if (field->IsBlob()) {
      // Leaves an empty entry, not a missing one, because BlobFor would otherwise fall back to the
      // stored value.
      editBlobs_[field->FieldNo()].clear();
    } else {
      const Slot& slot = slots_[static_cast<size_t>(field->FieldNo() - 1)];
      uint8_t* p = rec + slot.offset;
      // Flag and value are cleared first, so a null buffer leaves the column null and no old bytes
      // linger.
      std::memset(p, 0, static_cast<size_t>(slot.size) + 1);
      if (buffer) {
        p[0] = 1;
        // Copies the full slot, so the caller's buffer must hold slot.size bytes even for a short
        // string.
        std::memcpy(p + 1, buffer, static_cast<size_t>(slot.size));
      }
    }
  }
  if (s != dsCalcFields && s != dsFilter && s != dsNewValue) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

std::unique_ptr<TStream> TMemoryDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  Log("CreateBlobStream");
  return std::make_unique<BlobStream>(this, field, mode);
}

// ---- editing ----

void TMemoryDataSet::InternalEdit() {
  Log("InternalEdit");
  // The hook runs before the row is looked up, so if it deletes or changes the row, the lines
  // below see that.
  if (BeforeCursorWrite) BeforeCursorWrite("Edit");
  int index = IndexOfId(IdOf(ActiveBuffer()));
  if (index < 0) DatabaseError("Record has been deleted by another user", Name());
  // The edit starts from the row as stored now, not as it was when read, and oldRecord_ keeps the
  // same state for dsOldValue.
  std::memcpy(ActiveBuffer(), records_[static_cast<size_t>(index)].data.data(), static_cast<size_t>(recordSize_));
  oldRecord_ = records_[static_cast<size_t>(index)].data;
  editBlobs_.clear();
}

void TMemoryDataSet::InternalPost() {
  Log("InternalPost");
  if (BeforeCursorWrite) BeforeCursorWrite("Post");
  // Comes before any change to records_, so an exception here leaves the stored rows as they were.
  TDataSet::InternalPost();
  TRecordBuffer b = ActiveBuffer();
  std::vector<uint8_t> data(b, b + recordSize_);
  if (State() == dsEdit) {
    int index = IndexOfId(IdOf(b));
    if (index < 0) DatabaseError("Record has been deleted by another user", Name());
    // The row is taken out and inserted anew because its key may have changed. Its id goes with
    // it, so bookmarks still find it.
    Record r = std::move(records_[static_cast<size_t>(index)]);
    records_.erase(records_.begin() + index);
    r.data = data;
    // Only blobs touched by this edit are replaced; the others came along with the moved record.
    for (auto& [no, value] : editBlobs_) r.blobs[no] = value;
    size_t at = InsertPosition(r.data);
    records_.insert(records_.begin() + static_cast<long>(at), std::move(r));
    pos_ = static_cast<long>(at);
  } else {
    Record r;
    r.id = nextId_++;
    r.data = data;
    r.blobs = editBlobs_;
    size_t at = InsertPosition(r.data);
    records_.insert(records_.begin() + static_cast<long>(at), std::move(r));
    pos_ = static_cast<long>(at);
  }
  editBlobs_.clear();
}

// The key decides the position, so append has no effect. A buffer carries no blob data, so the new
// row starts without blobs.
void TMemoryDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  Log("InternalAddRecord");
  (void)append;
  Record r;
  r.id = nextId_++;
  r.data.assign(buffer, buffer + recordSize_);
  size_t at = InsertPosition(r.data);
  records_.insert(records_.begin() + static_cast<long>(at), std::move(r));
  pos_ = static_cast<long>(at);
}

// The edit hasn't touched the stored row, so only the collected blobs need dropping.
void TMemoryDataSet::InternalCancel() {
  Log("InternalCancel");
  editBlobs_.clear();
}

void TMemoryDataSet::DoBeforeDelete() {
  // Taken before the base call, so the old values are already in place when its handlers run.
  if (ActiveBuffer()) oldRecord_.assign(ActiveBuffer(), ActiveBuffer() + recordSize_);
  TDataSet::DoBeforeDelete();
}

void TMemoryDataSet::InternalDelete() {
  Log("InternalDelete");
  if (BeforeCursorWrite) BeforeCursorWrite("Delete");
  InternalCancel();
  int index = IndexOfId(IdOf(ActiveBuffer()));
  if (index < 0) DatabaseError("Record has been deleted by another user", Name());
  records_.erase(records_.begin() + index);
  // The erase moved the next row into this index. If the last row went, pos_ now equals the row
  // count, which is the end position.
  pos_ = index;  // on the record that followed
}

void TMemoryDataSet::InternalRefresh() { Log("InternalRefresh"); }

// ---- filters and searching ----

void TMemoryDataSet::SetFiltered(bool value) {
  Log("SetFiltered");
  if (Active()) {
    // Settles a pending edit before the set of visible rows changes.
    CheckBrowseMode();
    if (value != Filtered()) StoreFiltered(value);
    FirstAfterChange();
  } else {
    StoreFiltered(value);
  }
}

// While the filter is off or the dataset closed, the text affects no row, so it is stored without
// reading anything again.
void TMemoryDataSet::SetFilterText(const std::string& value) {
  Log("SetFilterText");
  if (Active() && Filtered()) {
    CheckBrowseMode();
    StoreFilterText(value);
    FirstAfterChange();
  } else {
    StoreFilterText(value);
  }
}

void TMemoryDataSet::SetFilterOptions(TFilterOptions value) {
  Log("SetFilterOptions");
  if (Active() && Filtered()) {
    CheckBrowseMode();
    StoreFilterOptions(value);
    FirstAfterChange();
  } else {
    StoreFilterOptions(value);
  }
}

// Follows the same rule as the filter text: rows are read again only when an active filter
// changes.
void TMemoryDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
  Log("SetOnFilterRecord");
  if (!Active() || !Filtered()) {
    StoreOnFilterRecord(std::move(value));
    return;
  }
  CheckBrowseMode();
  StoreOnFilterRecord(std::move(value));
  FirstAfterChange();
}

// Finds the next or prior row that passes the filter, even while Filtered is off. With restart the
// search begins at an end of the table, otherwise at the active record.
bool TMemoryDataSet::FindRecord(bool restart, bool goForward) {
  Log("FindRecord");
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  // On the active record, and marked as moved: the search moves the cursor,
  // and the next access must put it back when nothing is found.
  UpdateCursorPos();
  CursorPosChanged();
  bool switched = false;
  // Makes Accept apply the filter for this search alone. It must be reset on the exception path as
  // well, or later reads would stay filtered.
  if (!Filtered()) {
    internalFiltered_ = true;
    switched = true;
  }
  TGetResult r;
  try {
    if (goForward) {
      if (restart) InternalFirst();
      // Reads into TempBuffer, so the active record is untouched until the search has succeeded.
      r = GetRecord(TempBuffer(), gmNext, true);
    } else {
      if (restart) InternalLast();
      r = GetRecord(TempBuffer(), gmPrior, true);
    }
  } catch (...) {
    if (switched) internalFiltered_ = false;
    throw;
  }
  if (switched) internalFiltered_ = false;
  if (r == grOK) {
    // Only a hit reloads the buffers around the new cursor position.
    Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
    SetFound(true);
    DoAfterScroll();
  }
  return Found();
}

// The search behind Locate and Lookup: walks the accepted rows in order and stops at the first
// match. It doesn't move pos_, and found is set only when the result is true.
bool TMemoryDataSet::FindRecordForValues(const std::string& keyFields, const Variant& keyValues,
                                         TLocateOptions options, size_t& found) {
  CheckBrowseMode();
  CursorPosChanged();
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  if (fields.empty()) DatabaseError(dbconsts::SNoFieldsForLocate);
  for (TField* f : fields)
    if (f->IsBlob()) DatabaseError(Format("Blob field '%s' not allowed in locate or lookup", f->FieldName().c_str()), Name());
  std::vector<Variant> want;
  // Array values go with the fields by position; a single value is compared with the first field.
  if (keyValues.IsArray()) {
    for (size_t i = 0; i < fields.size(); ++i) want.push_back(keyValues[static_cast<int>(i)]);
  } else {
    want.push_back(keyValues);
  }
  bool caseIns = options.Contains(loCaseInsensitive);
  bool partial = options.Contains(loPartialKey);
  std::vector<uint8_t> buf(static_cast<size_t>(recBufSize_), 0);
  for (size_t index = 0; index < records_.size(); ++index) {
    if (!Accept(index)) continue;
    std::memcpy(buf.data(), records_[index].data.data(), static_cast<size_t>(recordSize_));
    std::memcpy(buf.data() + bookmarkOfs_, &records_[index].id, 4);
    TRecordBuffer savedFilter = filterBuffer_;
    // As in Accept, dsFilter together with this buffer makes the fields read the row being tested.
    filterBuffer_ = buf.data();
    TDataSetState saved = SetTempState(dsFilter);
    bool match = true;
    for (size_t i = 0; i < fields.size() && i < want.size() && match; ++i) {
      TField* f = fields[i];
      const Variant& w = want[i];
      // A null key value matches a null field and nothing else.
      if (w.IsClear() || f->IsNull()) {
        match = w.IsClear() && f->IsNull();
      } else if (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString) {
        std::string have = f->AsString(), key = w.AsString();
        // Only the last field may match by its beginning.
        if (partial && i + 1 == fields.size() && have.size() > key.size()) have.resize(key.size());
        // With loPartialKey, key Ab matches Abel after the cut; a value shorter than the key isn't
        // cut and so can't match.
        match = caseIns ? SameText(have, key) : have == key;
      } else {
        match = VarSameValue(f->Value(), w);
      }
    }
    RestoreState(saved);
    filterBuffer_ = savedFilter;
    if (match) {
      found = index;
      return true;
    }
  }
  return false;
}

// The before-scroll step runs even when nothing is found, the after-scroll step only after a hit.
bool TMemoryDataSet::Locate(const std::string& keyFields, const Variant& keyValues, TLocateOptions options) {
  Log("Locate");
  DoBeforeScroll();
  size_t index;
  if (!FindRecordForValues(keyFields, keyValues, options, index)) return false;
  pos_ = static_cast<long>(index);
  Resync(TResyncMode{rmExact, rmCenter}, dcPosition);
  DoAfterScroll();
  return true;
}

// Leaves cursor and active record alone: the found row goes to TempBuffer, and dsCalcFields makes
// the fields read it from there. FillBuffer has computed the calculated fields by then, so they
// can be asked for too.
Variant TMemoryDataSet::Lookup(const std::string& keyFields, const Variant& keyValues,
                               const std::string& resultFields) {
  Log("Lookup");
  size_t index;
  if (!FindRecordForValues(keyFields, keyValues, TLocateOptions{}, index)) return Variant::Null();
  TRecordBuffer temp = TempBuffer();
  FillBuffer(temp, index);
  TDataSetState saved = SetTempState(dsCalcFields);
  SetCalcBuffer(temp);
  Variant result;
  try {
    result = FieldValues(resultFields);
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return result;
}

}  // namespace kstest
