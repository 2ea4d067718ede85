// Locating a record by the values of some of its fields: through an index
// that starts with those fields when one serves; else through the active
// index when it starts with their leading part, the rest compared on each
// record of that part; otherwise through a temporary filter of equality
// comparisons.  Every way the cursor keeps its active index, and a search
// that finds nothing leaves it where it stood.
#include <array>
#include <cstring>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/expressions.h"

namespace ksdb {
namespace {

// Runs its action when the scope ends, also when an error passes through.
template <class Action>
struct TOnExit {
  Action Run;
  ~TOnExit() { Run(); }
};
template <class Action>
TOnExit(Action) -> TOnExit<Action>;

// Frees a tree built here (comparisons joined by AND) that no filter took
// over; needs no expression engine.
void DeleteTree(TKSDBExprToken* Node) {
  if (Node == nullptr) return;
  DeleteTree(Node->FLeftExpToken);
  DeleteTree(Node->FRightExpToken);
  delete Node;
}

TKSDBExprToken* NewNode(TKSDBExprTokenType Type, TKSDBExprOperator Operator) {
  auto* node = new TKSDBExprToken();
  node->FTokenType = Type;
  node->FTokenOperator = Operator;
  return node;
}

// The comparison "Field = the field's value in Record", as the filter
// evaluator and optimizer read a folded filter: the column left, a constant
// of the column's own type right.
TKSDBExprToken* FieldComparison(TKSDBCursor& Cursor, const TKSDBFieldDefinition& Field, const uint8_t* Record,
                                bool CaseInsensitive, int32_t PartialLength) {
  TKSDBExprToken* column = NewNode(etFIELD, eoFIELD);
  column->FFieldName = Field.FieldName;
  column->FFieldNumber = Field.FieldNum;
  TKSDBExprToken* constant = NewNode(etCONST, eoCONST);
  for (TKSDBExprToken* node : {column, constant}) {
    node->FDataType = Field.DataType;
    node->FSubType = Field.SubType;
    node->FDataDecimals = Field.DataDecimals;
  }
  column->SetDataSize(Field.DataSize);
  const bool pseudo = KSDBIsPseudoField(Field.FieldNum);
  const uint8_t* value = Record + Field.Offset + (pseudo ? 0 : 1);
  constant->FIsNull = !pseudo && Record[Field.Offset] == 0;
  const bool text = Field.DataType == KSDB_TYPE_STRING ||
                    (Field.DataType == KSDB_TYPE_BLOB && Field.SubType == KSDB_SUBTYPE_MEMO);
  if (constant->FIsNull) {
    constant->SetDataSize(text ? 1 : Field.DataSize);
  } else if (Field.DataType == KSDB_TYPE_BLOB) {
    const std::vector<uint8_t> bytes = KSDBReadBlobValue(Cursor, Field, Record);
    constant->SetDataSize(static_cast<int32_t>(bytes.size()) + (text ? 1 : 0));
    if (!bytes.empty()) std::memcpy(constant->Value(), bytes.data(), bytes.size());
  } else if (Field.DataType == KSDB_TYPE_STRING) {
    size_t length = strnlen(reinterpret_cast<const char*>(value), Field.DataSize);
    if (PartialLength > 0 && static_cast<size_t>(PartialLength) < length) length = PartialLength;
    constant->SetDataSize(static_cast<int32_t>(length) + 1);
    std::memcpy(constant->Value(), value, length);
    constant->Value()[length] = 0;
  } else {
    constant->SetDataSize(Field.DataSize);
    std::memcpy(constant->Value(), value, Field.DataSize);
  }
  TKSDBExprToken* compare = NewNode(etCOMPARE, eoEQ);
  compare->FCaseInsensitive = CaseInsensitive;
  compare->FPartialLength = text ? PartialLength : 0;
  compare->FDataType = KSDB_TYPE_BOOLEAN;
  compare->SetDataSize(2);
  compare->FLeftExpToken = column;
  compare->FRightExpToken = constant;
  column->FUpperExpToken = compare;
  constant->FUpperExpToken = compare;
  return compare;
}

// The most records of the leading part that a search by a leading index
// walks before it leaves the search to a filter.
constexpr int32_t kLeadingCandidates = 256;

// Whether a field's value compared after the index part can be read from
// the record as the filter would compare it: a fixed-size value of a type
// compared whole, not null in the searched record.  Text (case and partial
// rules, collation), BLOBs, floating values and computed fields are left to
// the filter.
bool ComparedOnRecord(const TKSDBFieldDefinition* Field, const uint8_t* Record) {
  if (Field == nullptr || Field->ExpressionField || KSDBIsPseudoField(Field->FieldNum)) return false;
  switch (Field->DataType) {
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_BOOLEAN:
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
    case KSDB_TYPE_LARGEINT:
      return Record[Field->Offset] != 0;
    default:
      return false;
  }
}

// Whether the candidate record holds the searched record's value of Field
// (one that ComparedOnRecord accepts): a null there never does.
bool SameValue(const TKSDBFieldDefinition& Field, const uint8_t* Searched, const uint8_t* Candidate) {
  if (Candidate[Field.Offset] == 0) return false;
  const uint8_t* a = Searched + Field.Offset + 1;
  const uint8_t* b = Candidate + Field.Offset + 1;
  switch (Field.DataType) {
    case KSDB_TYPE_BOOLEAN:
      return (KSDBGetUInt16(a) != 0) == (KSDBGetUInt16(b) != 0);
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
      return std::memcmp(a, b, 2) == 0;
    case KSDB_TYPE_LARGEINT:
      return std::memcmp(a, b, 8) == 0;
    default:
      return std::memcmp(a, b, 4) == 0;
  }
}

}  // namespace

bool TKSDBCursor::Locate(int32_t NumberOfFields, const uint16_t* Fields, const uint8_t* RecordBuffer,
                         bool IsCaseInsensitive, int32_t LastPartialLength, uint8_t* NewRecordBuffer) {
  if (RecordBuffer == nullptr) return false;
  if (IsRemote()) RaiseRemote();
  TOperationCheck check(*this);
  std::array<uint8_t, KSDB_MAX_KEY_SIZE> bookmark;  // GetBookmark fills what is read
  GetBookmark(bookmark.data());
  const bool bof = IsBOF(), eof = IsEOF();
  int32_t slot = 0;
  const bool byIndex = IndexAvailableForFields(NumberOfFields, Fields, IsCaseInsensitive, false, slot) &&
                       (!RangeInEffect() || slot == IndexPos());
  bool found = false;
  if (byIndex) {
    found = LocateByIndex(slot, NumberOfFields, RecordBuffer, LastPartialLength);
  } else {
    // The longest leading part the active index serves, when every field
    // after it can be compared on the record.  Only the active order's tree
    // is walked: it is the one kept in step with the table as it is read.
    int leading = 0;
    for (int32_t part = NumberOfFields - 1; part >= 1 && leading == 0; --part) {
      if (!ComparedOnRecord(GetPhysicalFieldDefinition(Fields[part]), RecordBuffer)) break;
      if (IndexAvailableForFields(part, Fields, IsCaseInsensitive, false, slot) && slot == IndexPos())
        leading = LocateByLeadingIndex(part, NumberOfFields, Fields, RecordBuffer);
    }
    found = leading > 0 ||
            (leading == 0 && LocateByFilter(NumberOfFields, Fields, RecordBuffer, IsCaseInsensitive, LastPartialLength));
  }
  if (!found) {
    SetToBookmark(bookmark.data(), true);
    SetFlags(bof, eof);
    return false;
  }
  SyncFilterKeyPos();
  if (NewRecordBuffer != nullptr) std::memcpy(NewRecordBuffer, FCurrentRecord.data(), FRecordSize);
  return true;
}

bool TKSDBCursor::LocateByIndex(int32_t Slot, int32_t NumberOfFields, const uint8_t* RecordBuffer,
                                int32_t LastPartialLength) {
  const int32_t previous = IndexPos();
  bool found = false;
  int32_t foundRecord = 0;
  {
    TOnExit back{[&] { SelectIndex(previous); }};
    SelectIndex(Slot);
    const int32_t fields = LastPartialLength > 0 ? NumberOfFields - 1 : NumberOfFields;
    found = FIndexNavigator->Find(false, RecordBuffer, fields, false, LastPartialLength);
    RefreshCurrentRecord(KSDB_DIRECTION_NONE);
    VerifyCurrentRecord(KSDB_DIRECTION_NONE);
    if (found) {
      // The record left after the range and filter checks may have moved
      // past the one the tree found: it must still carry the searched key.
      const TKSDBKeyProperties& p = FIndexNavigator->KeyProperties();
      const TKSDBIndexKeys& keys = FIndexNavigator->Keys();
      int32_t compared = fields;
      const bool prefix = (compared >= 1 && compared <= p.FKeyFieldCount - 1) || !p.FKeyUnique ||
                          (compared == 0 && LastPartialLength != 0);
      if (!p.FKeyUnique && compared == 0 && LastPartialLength == 0) compared = p.FKeyFieldCount;
      const int32_t length = prefix ? keys.CompareLength(compared, LastPartialLength) : p.FKeySize;
      std::array<uint8_t, KSDB_MAX_KEY_SIZE> wanted, current;  // keys fill what is compared
      keys.GetKeyValues(RecordBuffer, wanted.data());
      keys.GetKeyValues(FCurrentRecord.data(), current.data());
      found = RecordCount() > 0 && FCurrentRecord[0] != KSDB_RECORD_FREE &&
              keys.CompareKeyBuffers(current.data(), wanted.data(), length) == 0;
      foundRecord = GetRecordNo(FCurrentRecord.data());
    }
  }
  if (!found || Slot == previous) return found;
  // The order that was active stands on the record found, through its own
  // key of that record (which ends in the record ID when not unique).
  if (TKSDBBTree* tree = ActiveTree()) {
    std::array<uint8_t, KSDB_MAX_KEY_SIZE> key;
    FIndexNavigator->Keys().GetKeyValues(FCurrentRecord.data(), key.data());
    tree->SeekKey(key.data(), true);
  }
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  VerifyCurrentRecord(KSDB_DIRECTION_NONE);
  return RecordCount() > 0 && GetRecordNo(FCurrentRecord.data()) == foundRecord;
}

// Over the active index: 1 when found, -1 when no record matches, 0 when
// the leading part holds too many records and the filter decides.
int TKSDBCursor::LocateByLeadingIndex(int32_t LeadingFields, int32_t NumberOfFields, const uint16_t* Fields,
                                      const uint8_t* RecordBuffer) {
  if (!FIndexNavigator->Find(false, RecordBuffer, LeadingFields, false, 0)) return -1;
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  VerifyCurrentRecord(KSDB_DIRECTION_NONE);
  const TKSDBKeyProperties& p = FIndexNavigator->KeyProperties();
  const TKSDBIndexKeys& keys = FIndexNavigator->Keys();
  const int32_t length =
      LeadingFields <= p.FKeyFieldCount - 1 || !p.FKeyUnique ? keys.CompareLength(LeadingFields, 0) : p.FKeySize;
  std::array<uint8_t, KSDB_MAX_KEY_SIZE> wanted, current;  // keys fill what is compared
  keys.GetKeyValues(RecordBuffer, wanted.data());
  for (int32_t walked = 0;; ++walked) {
    // The records the checks leave, in the active order, while they carry
    // the searched leading part: the first whose other fields match.
    if (IsEOF() || RecordCount() == 0 || FCurrentRecord[0] == KSDB_RECORD_FREE) return -1;
    keys.GetKeyValues(FCurrentRecord.data(), current.data());
    if (keys.CompareKeyBuffers(current.data(), wanted.data(), length) != 0) return -1;
    bool same = true;
    for (int32_t k = LeadingFields; k < NumberOfFields && same; ++k)
      same = SameValue(*GetPhysicalFieldDefinition(Fields[k]), RecordBuffer, FCurrentRecord.data());
    if (same) return 1;
    if (walked >= kLeadingCandidates) return 0;
    MoveBy(1);
    RefreshCurrentRecord(KSDB_DIRECTION_FORWARD);
    VerifyCurrentRecord(KSDB_DIRECTION_FORWARD);
  }
}

bool TKSDBCursor::LocateByFilter(int32_t NumberOfFields, const uint16_t* Fields, const uint8_t* RecordBuffer,
                                 bool IsCaseInsensitive, int32_t LastPartialLength) {
  // The temporary filter takes a slot of its own, which must be free before
  // the tree is built.
  if (CursorFilters().FilterCount() >= KSDB_MAX_FILTERS) CheckError(KSDB_INTERNALLIMIT);
  TKSDBExprToken* tree = nullptr;
  uint32_t handle = 0;
  TOnExit drop{[&] {
    if (handle != 0) DropFilter(handle);
    else DeleteTree(tree);
  }};
  // Fields are the data file's field numbers, as for the index search, and
  // RecordBuffer holds a whole record: a cursor whose fields are mapped (a
  // live result) numbers its own fields otherwise.
  for (int32_t k = 0; k < NumberOfFields; ++k) {
    const TKSDBFieldDefinition* field = GetPhysicalFieldDefinition(Fields[k]);
    if (field == nullptr) RaiseError(KSDB_INVALIDFIELDNAME, std::to_string(Fields[k]));
    const bool last = k == NumberOfFields - 1;
    TKSDBExprToken* comparison =
        FieldComparison(*this, *field, RecordBuffer, IsCaseInsensitive, last ? LastPartialLength : 0);
    if (tree == nullptr) {
      tree = comparison;
      continue;
    }
    TKSDBExprToken* both = NewNode(etBINARY, eoAND);
    both->FDataType = KSDB_TYPE_BOOLEAN;
    both->SetDataSize(2);
    both->FLeftExpToken = tree;
    both->FRightExpToken = comparison;
    tree->FUpperExpToken = both;
    comparison->FUpperExpToken = both;
    tree = both;
  }
  if (tree == nullptr) return false;
  // The filter owns the tree from here on, also when adding it fails.
  TKSDBExprToken* given = tree;
  tree = nullptr;
  handle = AddFilter(nullptr, given, true, TKSDBFilterCallback(), false, false, IsCaseInsensitive, true);
  ActivateFilter(handle);
  if (RecordCount() == 0) return false;
  SetToFirst();
  SetFlags(false, false);
  RefreshCurrentRecord(KSDB_DIRECTION_NONE);
  VerifyCurrentRecord(KSDB_DIRECTION_NONE);
  return RecordCount() > 0 && FCurrentRecord[0] != KSDB_RECORD_FREE;
}

}  // namespace ksdb
