// Field access, new records with their defaults, validity checks, record
// IDs, auto-increment values and the record hash.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdbcr/md5.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/expressions.h"
#include "engine/storage/ksdben/filters.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdben/table_manager.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"
#include "engine/storage/ksdblb/text_strings.h"
#include "platform/runtime/currency.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

namespace {

// Negative numbers keep the pseudo-fields apart from stored fields, whose positions start at 1 and
// would make these fail the range check.
constexpr int32_t kRecordIDField = -1;
constexpr int32_t kRecordHashField = -2;

bool IsPseudoField(int32_t FieldNum) { return FieldNum == kRecordIDField || FieldNum == kRecordHashField; }

bool IsAutoInc(const TKSDBFieldDefinition& f) {
  return f.DataType == KSDB_TYPE_INTEGER && f.SubType == KSDB_SUBTYPE_AUTOINC;
}

// The pseudo-fields reached through field access: the record ID (4 bytes at
// byte 5) and the record hash (16 bytes at byte 9).
const TKSDBFieldDefinition& PseudoField(int32_t FieldNum) {
  // Each definition is built on first use and lives until the program ends, so callers may keep
  // the returned pointer. Unlike a stored field, Offset here points at the data itself, with no
  // not-null byte before it.
  static const TKSDBFieldDefinition id = [] {
    TKSDBFieldDefinition d;
    d.FieldName = "RecordID";
    d.DataType = KSDB_TYPE_INTEGER;
    d.DataSize = 4;
    d.Offset = 5;
    return d;
  }();
  static const TKSDBFieldDefinition hash = [] {
    TKSDBFieldDefinition d;
    d.FieldName = "RecordHash";
    d.DataType = KSDB_TYPE_BYTES;
    d.SubType = KSDB_SUBTYPE_RECORDHASH;
    d.DataSize = 16;
    d.Offset = 9;
    return d;
  }();
  // Whatever is not the record ID number yields the hash definition, so callers test IsPseudoField
  // first.
  return FieldNum == kRecordIDField ? id : hash;
}

// The first value byte of a field; the not-null byte sits just before it.
// Stored offsets point at the not-null byte.
inline uint8_t* ValueOf(const TKSDBFieldDefinition& f, uint8_t* record) { return record + f.Offset + 1; }
inline const uint8_t* ValueOf(const TKSDBFieldDefinition& f, const uint8_t* record) { return record + f.Offset + 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Definitions

TKSDBFieldDefinition* TKSDBCursor::FieldDefinitionAt(int32_t FieldNum, bool Physical) const {
  // The physical branch looks in the table's data file, the other in the cursor's own field list.
  // Both raise KSDB_OUTOFRANGE for an unknown field, so the result is never null.
  if (Physical) {
    TKSDBDataFile& data = FTableManager->DataFile();
    // While the structure is being altered, FieldNum means the field's own number and not its
    // position, as the two can differ then.
    TKSDBFieldDefinition* f = FAlteringStructure ? data.GetFieldDefinitionByNumber(static_cast<uint16_t>(FieldNum))
                                                 : data.GetFieldDefinitionByPos(FieldNum);
    if (f == nullptr) RaiseError(KSDB_OUTOFRANGE, std::to_string(FieldNum));
    return f;
  }
  if (FAlteringStructure) {
    for (const auto& f : FFieldDefinitions) {
      if (f->FieldNum == FieldNum) return f.get();
    }
  } else if (FieldNum >= 1 && FieldNum <= static_cast<int32_t>(FFieldDefinitions.size())) {
    return FFieldDefinitions[static_cast<size_t>(FieldNum - 1)].get();
  }
  RaiseError(KSDB_OUTOFRANGE, std::to_string(FieldNum));
}

const TKSDBFieldDefinition* TKSDBCursor::GetFieldDefinition(int32_t FieldNum) const {
  // This must come before the lookup, which would refuse -1 and -2 as out of range.
  if (IsPseudoField(FieldNum)) return &PseudoField(FieldNum);
  return FieldDefinitionAt(FieldNum, false);
}

const TKSDBFieldDefinition* TKSDBCursor::GetPhysicalFieldDefinition(int32_t FieldNum) const {
  if (IsPseudoField(FieldNum)) return &PseudoField(FieldNum);
  return FieldDefinitionAt(FieldNum, true);
}

const TKSDBFieldDefinition* TKSDBCursor::GetFieldDefinitionByPos(int32_t Position) const {
  if (Position < 1 || Position > static_cast<int32_t>(FFieldDefinitions.size())) {
    RaiseError(KSDB_OUTOFRANGE, std::to_string(Position));
  }
  return FFieldDefinitions[static_cast<size_t>(Position - 1)].get();
}

const TKSDBFieldDefinition* TKSDBCursor::GetPhysicalFieldDefinitionByPos(int32_t Position) const {
  const TKSDBFieldDefinition* f = FTableManager->DataFile().GetFieldDefinitionByPos(Position);
  if (f == nullptr || Position < 1) RaiseError(KSDB_OUTOFRANGE, std::to_string(Position));
  return f;
}

const TKSDBFieldDefinition* TKSDBCursor::GetFieldDefinitionByNumber(int32_t Number) const {
  for (const auto& f : FFieldDefinitions) {
    if (f->FieldNum == Number) return f.get();
  }
  RaiseError(KSDB_OUTOFRANGE, std::to_string(Number));
}

const TKSDBFieldDefinition* TKSDBCursor::GetPhysicalFieldDefinitionByNumber(int32_t Number) const {
  const TKSDBFieldDefinition* f = FTableManager->DataFile().GetFieldDefinitionByNumber(static_cast<uint16_t>(Number));
  if (f == nullptr) RaiseError(KSDB_OUTOFRANGE, std::to_string(Number));
  return f;
}

const TKSDBFieldDefinition* TKSDBCursor::GetFieldDefinitionByName(const std::string& NameOfField) const {
  for (const auto& f : FFieldDefinitions) {
    // Names compare without regard to case, and the first match in field order wins.
    if (ks::SameText(f->FieldName, NameOfField)) return f.get();
  }
  RaiseError(KSDB_OUTOFRANGE, NameOfField);
}

const TKSDBFieldDefinition* TKSDBCursor::GetPhysicalFieldDefinitionByName(const std::string& NameOfField) const {
  const TKSDBFieldDefinition* f = FTableManager->DataFile().GetFieldDefinitionByName(NameOfField);
  if (f == nullptr) RaiseError(KSDB_OUTOFRANGE, NameOfField);
  return f;
}

const TKSDBFieldDefinition* TKSDBCursor::GetPhysicalFieldDefinitionForFieldName(const std::string& NameOfField) const {
  const TKSDBFieldDefinition* f = GetFieldDefinitionByName(NameOfField);
  // A field with no origin in the table gives null here instead of an error, so callers have to
  // test the result. An unknown name still raises, from the lookup above.
  if (f->OriginFieldNum == 0) return nullptr;
  return FTableManager->DataFile().GetFieldDefinitionByNumber(f->OriginFieldNum);
}

uint16_t TKSDBCursor::GetPhysicalFieldNumber(const std::string& NameOfField) const {
  return FTableManager->DataFile().GetFieldNumber(NameOfField);
}

bool TKSDBCursor::FieldExists(const std::string& NameOfField) const {
  return std::any_of(FFieldDefinitions.begin(), FFieldDefinitions.end(),
                     [&](const auto& f) { return ks::SameText(f->FieldName, NameOfField); });
}

void TKSDBCursor::UpdateFieldDefinitionByPos(int32_t Position, const TKSDBFieldDefinition& Definition) {
  if (Position < 1 || Position > static_cast<int32_t>(FFieldDefinitions.size())) {
    RaiseError(KSDB_OUTOFRANGE, std::to_string(Position));
  }
  *FFieldDefinitions[static_cast<size_t>(Position - 1)] = Definition;
}

void TKSDBCursor::UpdatePhysicalFieldDefinitionByPos(int32_t Position, const TKSDBFieldDefinition& Definition) {
  if (FTableManager->DataFile().GetFieldDefinitionByPos(Position) == nullptr || Position < 1) {
    RaiseError(KSDB_OUTOFRANGE, std::to_string(Position));
  }
  FTableManager->DataFile().UpdateFieldDefinitionByPos(Position, Definition);
}

const TKSDBIndexDefinition& TKSDBCursor::GetIndexDefinition(int32_t CurIndexPos) const {
  return FTableManager->IndexFile().GetIndexDefinition(CurIndexPos);
}

// ---------------------------------------------------------------------------
// Field access

void TKSDBCursor::GetField(int32_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer, bool& IsBlank) const {
  const TKSDBFieldDefinition* f = GetFieldDefinition(FieldNum);
  if (IsPseudoField(FieldNum)) {
    IsBlank = false;
    // The pseudo-field's bytes start right at Offset, so ValueOf, which skips a not-null byte,
    // would read one byte too far.
    if (FieldBuffer != nullptr) std::memcpy(FieldBuffer, RecordBuffer + f->Offset, f->DataSize);
    return;
  }
  IsBlank = RecordBuffer[f->Offset] == 0;
  // Passing no FieldBuffer is a cheap way to ask just whether the field is blank.
  if (FieldBuffer == nullptr) return;
  // A BLOB field hands out its 4-byte reference and not its contents. For a blank field the stored
  // bytes are copied too, so callers must go by IsBlank and not by the buffer.
  std::memcpy(FieldBuffer, ValueOf(*f, RecordBuffer), f->DataType == KSDB_TYPE_BLOB ? 4 : f->DataSize);
}

void TKSDBCursor::GetPhysicalField(int32_t FieldNum, const uint8_t* RecordBuffer, void* FieldBuffer,
                                   bool& IsBlank) const {
  // This follows the same steps as GetField but finds the field in the table's own layout, so
  // RecordBuffer must be laid out that way.
  const TKSDBFieldDefinition* f = GetPhysicalFieldDefinition(FieldNum);
  if (IsPseudoField(FieldNum)) {
    IsBlank = false;
    if (FieldBuffer != nullptr) std::memcpy(FieldBuffer, RecordBuffer + f->Offset, f->DataSize);
    return;
  }
  IsBlank = RecordBuffer[f->Offset] == 0;
  if (FieldBuffer == nullptr) return;
  std::memcpy(FieldBuffer, ValueOf(*f, RecordBuffer), f->DataType == KSDB_TYPE_BLOB ? 4 : f->DataSize);
}

// Both the cursor and the physical writers end here, as do calculated values, so the value bytes
// and the not-null byte are kept in step in one place. The callers decide whether the field may be
// written and when expressions are recalculated.
void TKSDBCursor::PutFieldValue(const TKSDBFieldDefinition& f, uint8_t* RecordBuffer, const void* FieldBuffer,
                                bool BlobEmpty) {
  uint8_t* value = ValueOf(f, RecordBuffer);
  uint8_t& notNull = RecordBuffer[f.Offset];
  if (FieldBuffer == nullptr) {
    // A null clears the value bytes so that no old data lingers behind the not-null byte. A BLOB
    // keeps its reference, and just its not-null byte is cleared.
    if (f.DataType != KSDB_TYPE_BLOB) std::memset(value, 0, f.DataSize);
    notNull = 0;
    return;
  }
  switch (f.DataType) {
    case KSDB_TYPE_STRING: {
      // Clearing the whole field first gives a shorter text its terminating 0 and removes the tail
      // of the previous one, which would otherwise show up in the record hash.
      std::memset(value, 0, f.DataSize);
      const auto* text = static_cast<const char*>(FieldBuffer);
      // The last byte is kept for the terminating 0: a DataSize of 21 holds at most 20 bytes of
      // text, and longer text is cut there.
      const size_t limit = f.DataSize > 0 ? f.DataSize - 1u : 0u;
      size_t length = strnlen(text, limit);
      // Trailing spaces go unless the field is of the fixed subtype or the cursor suppresses
      // trimming. "ab  " becomes "ab", and a text of spaces alone becomes empty and so null.
      if (f.SubType != KSDB_SUBTYPE_FIXED && !FSuppressFieldTrimming) {
        while (length > 0 && text[length - 1] == ' ') --length;
      }
      if (f.CharCase == 0) {
        // Straight into the record: a text without a case rule needs no copy.
        std::memcpy(value, text, length);
        // An empty string and a null are the same thing in storage: length 0 leaves the field
        // blank.
        notNull = length == 0 ? 0 : 1;
        break;
      }
      std::string s(text, length);
      if (f.CharCase == 1) KSDBStrLower(FLocaleID, s);
      if (f.CharCase == 2) KSDBStrUpper(FLocaleID, s);
      // Changing case can change the number of bytes, so the limit is applied again before copying
      // into the record.
      if (s.size() > limit) s.resize(limit);
      std::memcpy(value, s.data(), s.size());
      notNull = s.empty() ? 0 : 1;
      break;
    }
    case KSDB_TYPE_BLOB: {
      const int32_t reference = KSDBGetInt32(static_cast<const uint8_t*>(FieldBuffer));
      KSDBPutInt32(value, reference);
      // A negative reference sets the null state from BlobEmpty. With zero or a positive reference
      // the not-null byte stays as the record had it.
      if (reference < 0) notNull = BlobEmpty ? 0 : 1;
      break;
    }
    case KSDB_TYPE_BOOLEAN: {
      const uint16_t b = KSDBGetUInt16(static_cast<const uint8_t*>(FieldBuffer));
      // Any nonzero 16-bit input is stored as 1, so equal truth values have equal bytes.
      KSDBPutUInt16(value, b != 0 ? 1 : 0);
      notNull = 1;
      break;
    }
    default:
      // The value is copied as it is, so the caller's buffer must hold at least DataSize bytes in
      // the stored format.
      std::memcpy(value, FieldBuffer, f.DataSize);
      notNull = 1;
      break;
  }
}

void TKSDBCursor::PutField(int32_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer,
                           bool WriteToExpressions, bool BlobEmpty) {
  if (IsPseudoField(FieldNum)) return;
  const TKSDBFieldDefinition* f = GetFieldDefinition(FieldNum);
  // Ordinary writes to a calculated field are ignored without an error. A caller that really means
  // to fill one passes WriteToExpressions.
  if (f->ExpressionField && !WriteToExpressions) return;
  PutFieldValue(*f, RecordBuffer, FieldBuffer, BlobEmpty);
  // A change to a stored field may alter what depends on it, so the expressions are worked out
  // again. After a direct write to an expression field this is skipped, as it would overwrite the
  // value just put there.
  if (!f->ExpressionField) CalculateExpressionFields(RecordBuffer);
}

void TKSDBCursor::PutPhysicalField(int32_t FieldNum, uint8_t* RecordBuffer, const void* FieldBuffer,
                                   bool BlobEmpty) {
  if (IsPseudoField(FieldNum)) return;
  const TKSDBFieldDefinition* f = GetPhysicalFieldDefinition(FieldNum);
  if (f->ExpressionField) return;
  PutFieldValue(*f, RecordBuffer, FieldBuffer, BlobEmpty);
  CalculateExpressionFields(RecordBuffer);
}

void TKSDBCursor::ResetBlobNull(int32_t FieldNum, uint8_t* RecordBuffer, bool UsePhysicalFields) {
  const TKSDBFieldDefinition* f =
      UsePhysicalFields ? GetPhysicalFieldDefinition(FieldNum) : GetFieldDefinition(FieldNum);
  // Despite the name, this marks the BLOB as not null and leaves its reference alone. FieldNum
  // must be a stored field, since a pseudo-field has no not-null byte at its offset.
  RecordBuffer[f->Offset] = 1;
}

void TKSDBCursor::CalculateExpressionFields(uint8_t* RecordBuffer) {
  // Expression fields come only from the field mapping of query results,
  // which the SQL layer builds; their trees read the stored fields of the
  // same record, never another expression field, so one pass in field order
  // computes them all.
  if (!FHasExpressionFields || FCalculatingFields || RecordBuffer == nullptr) return;
  // The destructor clears the flag on every way out, including an exception from the evaluation. A
  // flag left set would stop all later calculations on this cursor.
  struct TCalculating {
    bool& Flag;
    ~TCalculating() { Flag = false; }
  } calculating{FCalculatingFields};
  // While this is set, a nested call returns at once, so evaluating a tree cannot start the
  // calculation again.
  FCalculatingFields = true;
  TKSDBExpressionServices& services = KSDBGetExpressionServices();
  TKSDBCursorFilters& filters = CursorFilters();
  // The stored fields are read as a filter reads them: strings with their
  // terminating 0, BLOBs whole, blank fields as null.
  const TKSDBFieldValueCallback value = [&filters](const void* record, TKSDBExprToken* node, void*) {
    // The callback fills a tree node from the record under evaluation, using the cursor's filter
    // code.
    filters.GetFilterFieldValue(static_cast<const uint8_t*>(record), node);
  };
  for (int32_t pos = 1; pos <= static_cast<int32_t>(FFieldDefinitions.size()); ++pos) {
    const TKSDBFieldDefinition& f = *FFieldDefinitions[static_cast<size_t>(pos - 1)];
    if (!f.ExpressionField || f.ExpressionTokens == nullptr) continue;
    auto* tree = static_cast<TKSDBExprToken*>(f.ExpressionTokens);
    services.EvaluateExpressionTree(tree, RecordBuffer, FLocaleID, value, this);
    if (tree->FIsNull || tree->Value() == nullptr) {
      // An expression without a result clears the field, so a value from an earlier calculation
      // does not stay behind.
      PutFieldValue(f, RecordBuffer, nullptr, false);
      continue;
    }
    // The tree's type is the column's as a rule; a value of another type is
    // converted in a buffer large enough for either, and one the column
    // cannot hold leaves it blank rather than holding foreign bytes.
    const size_t size = std::max<size_t>({static_cast<size_t>(std::max(tree->FDataSize, 0)), f.DataSize, 16u}) + 1;
    // The buffer holds the larger of the tree's size, the column's size and 16, plus one byte. A
    // 10-byte result for a 31-byte column gets 32 bytes; the zero fill leaves a terminator after
    // the copied text.
    std::vector<uint8_t> buffer(size, 0);
    // The copy is bounded by the tree's value buffer as well as by its declared size, as the two
    // need not agree.
    std::memcpy(buffer.data(), tree->Value(),
                std::min<size_t>(static_cast<size_t>(std::max(tree->FDataSize, 0)),
                                 static_cast<size_t>(tree->ValueBufferSize())));
    if (tree->FDataType != f.DataType &&
        !services.ConvertFieldValue(tree->FDataType, tree->FDataSize, tree->FDataDecimals, f.DataType, f.DataSize,
                                    f.DataDecimals, buffer.data())) {
      PutFieldValue(f, RecordBuffer, nullptr, false);
      continue;
    }
    // Calculated strings get the same trimming, case rule and empty-to-null treatment as stored
    // ones.
    PutFieldValue(f, RecordBuffer, buffer.data(), false);
  }
}

// ---------------------------------------------------------------------------
// Records

void TKSDBCursor::ClearRecord(uint8_t* RecordBuffer) const { std::memset(RecordBuffer, 0, FRecordSize); }

TKSDBDigestBytes TKSDBCursor::GetRecordHash(const uint8_t* RecordBuffer) {
  TKSDBDigestBytes hash;
  // The 16 hash bytes sit at offset 9, the same place the RecordHash pseudo-field describes.
  std::memcpy(hash.data(), RecordBuffer + 9, hash.size());
  return hash;
}

void TKSDBCursor::PutRecordHash(uint8_t* RecordBuffer, const TKSDBDigestBytes& Value) {
  std::memcpy(RecordBuffer + 9, Value.data(), Value.size());
}

void TKSDBCursor::InitRecord(uint8_t* RecordBuffer) {
  // A zeroed record has all its not-null bytes at 0, so each field without a default starts out
  // blank.
  ClearRecord(RecordBuffer);
  if (!FHasDefaultValues) return;
  TKSDBDataFile& data = FTableManager->DataFile();
  for (int32_t pos = 1; pos <= data.FieldCount(); ++pos) {
    const TKSDBFieldDefinition& f = *data.GetFieldDefinitionByPos(pos);
    if (f.Default.empty() || f.DataType == KSDB_TYPE_BLOB) continue;
    // A table being restructured addresses its fields by number.
    const int32_t number = FAlteringStructure ? f.FieldNum : pos;
    const std::string& text = f.Default;
    // Fixed-size values are built here in their stored format, then go through PutPhysicalField in
    // one place after the switch.
    alignas(8) uint8_t value[KSDB_MAX_KEY_SIZE] = {};
    bool put = true;
    switch (f.DataType) {
      case KSDB_TYPE_STRING: {
        const std::string s = ks::SameText(text, "CURRENT_GUID") ? KSDBCreateGUIDStr() : text;
        // The string gets its own terminated copy because PutFieldValue looks for the end of the
        // text. It is put directly, so its length is not bound by the value buffer.
        std::vector<char> z(s.begin(), s.end());
        z.push_back(0);
        PutPhysicalField(number, RecordBuffer, z.data());
        put = false;
        break;
      }
      case KSDB_TYPE_DATE: {
        const ks::TDateTime d = ks::SameText(text, "CURRENT_DATE") ? ks::Date() : KSDBAnsiStrToDate(text);
        KSDBPutInt32(value, KSDBDateTimeToStoredDate(d));
        break;
      }
      case KSDB_TYPE_TIME: {
        const ks::TDateTime t = ks::SameText(text, "CURRENT_TIME") ? ks::Time() : KSDBAnsiStrToTime(text);
        KSDBPutInt32(value, KSDBDateTimeToStoredTime(t));
        break;
      }
      case KSDB_TYPE_TIMESTAMP: {
        ks::TDateTime t;
        // A timestamp also accepts the date and time keywords; CURRENT_DATE gives today with no
        // time part. Any other text is parsed as a date and time.
        if (ks::SameText(text, "CURRENT_TIMESTAMP")) t = ks::Now();
        else if (ks::SameText(text, "CURRENT_DATE")) t = ks::Date();
        else if (ks::SameText(text, "CURRENT_TIME")) t = ks::Time();
        else t = KSDBAnsiStrToDateTime(text);
        const double stamp = KSDBDateTimeToStoredTimeStamp(t);
        std::memcpy(value, &stamp, sizeof stamp);
        break;
      }
      case KSDB_TYPE_BOOLEAN:
        KSDBPutUInt16(value, KSDBAnsiStrToBoolean(text) ? 1 : 0);
        break;
      case KSDB_TYPE_SMALLINT:
      case KSDB_TYPE_WORD: {
        // The signed and unsigned 16-bit types share this path since just the low 16 bits are
        // stored: -1 and 65535 give the same bytes, and the type decides how they read back.
        const auto v = static_cast<uint16_t>(KSDBStrToInt(text));
        KSDBPutUInt16(value, v);
        break;
      }
      case KSDB_TYPE_INTEGER:
        KSDBPutInt32(value, KSDBStrToInt(text));
        break;
      case KSDB_TYPE_LARGEINT: {
        const int64_t v = ks::StrToInt64(ks::Trim(text));
        std::memcpy(value, &v, sizeof v);
        break;
      }
      case KSDB_TYPE_FLOAT: {
        const double v = KSDBAnsiStrToFloat(text);
        std::memcpy(value, &v, sizeof v);
        break;
      }
      case KSDB_TYPE_BCD: {
        ks::TBcd bcd{};
        // The text passes through a currency value and takes the column's number of decimals.
        KSDBCurrToBCD(f.DataDecimals, KSDBAnsiStrToCurr(text), bcd);
        std::memcpy(value, &bcd, sizeof bcd);
        break;
      }
      default:
        // Bytes and varbytes defaults are not converted.
        put = false;
        break;
    }
    if (put) PutPhysicalField(number, RecordBuffer, value);
  }
}

namespace {

// -1, 0 or 1: the stored value against the bound's text, by data type.
// Unordered floats answer 2, which fails both checks.
int CompareToBound(const TKSDBFieldDefinition& f, const uint8_t* value, bool blank, const std::string& bound,
                   int32_t localeID) {
  // Comparing instead of subtracting avoids overflow with values far apart. Two operands that are
  // neither smaller nor larger give 0.
  auto sign = [](auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); };
  switch (f.DataType) {
    case KSDB_TYPE_STRING: {
      // A blank string is compared as an empty one, whatever its value bytes hold.
      const std::string text = blank ? std::string() : std::string(reinterpret_cast<const char*>(value),
                                                                   strnlen(reinterpret_cast<const char*>(value),
                                                                           f.DataSize));
      return KSDBLocaleCompareStr(localeID, text, bound, false, 0);
    }
    case KSDB_TYPE_DATE:
      return sign(KSDBGetInt32(value), KSDBDateTimeToStoredDate(KSDBAnsiStrToDate(bound)));
    case KSDB_TYPE_TIME:
      return sign(KSDBGetInt32(value), KSDBDateTimeToStoredTime(KSDBAnsiStrToTime(bound)));
    case KSDB_TYPE_TIMESTAMP: {
      double v;
      std::memcpy(&v, value, sizeof v);
      return sign(v, KSDBDateTimeToStoredTimeStamp(KSDBAnsiStrToDateTime(bound)));
    }
    case KSDB_TYPE_SMALLINT:
      // The stored 16 bits are read as signed here, so 0xFFFF is -1, while the WORD case below
      // reads the same bytes as 65535.
      return sign(static_cast<int16_t>(KSDBGetUInt16(value)), KSDBStrToInt(bound));
    case KSDB_TYPE_INTEGER:
      return sign(KSDBGetInt32(value), KSDBStrToInt(bound));
    case KSDB_TYPE_WORD:
      // Both sides are widened to 64 bits, so a negative bound sorts below any stored word.
      return sign(static_cast<int64_t>(KSDBGetUInt16(value)), static_cast<int64_t>(KSDBStrToInt(bound)));
    case KSDB_TYPE_LARGEINT: {
      int64_t v;
      std::memcpy(&v, value, sizeof v);
      return sign(v, ks::StrToInt64(ks::Trim(bound)));
    }
    case KSDB_TYPE_FLOAT: {
      double v;
      std::memcpy(&v, value, sizeof v);
      const double b = KSDBAnsiStrToFloat(bound);
      // Without this test a NaN would come out of sign as 0, equal to the bound, and would pass
      // the checks.
      if (std::isnan(v) || std::isnan(b)) return 2;
      return sign(v, b);
    }
    case KSDB_TYPE_BCD: {
      ks::TBcd bcd;
      std::memcpy(&bcd, value, sizeof bcd);
      // Both sides are brought to currency and compared by their integer Value, with no
      // floating-point rounding.
      return sign(KSDBBCDToCurr(bcd).Value, KSDBAnsiStrToCurr(bound).Value);
    }
    case KSDB_TYPE_BOOLEAN: {
      // TRUE counts as the smaller value.
      const int v = KSDBGetUInt16(value) != 0 ? 0 : 1;
      const int b = KSDBAnsiStrToBoolean(bound) ? 0 : 1;
      return sign(v, b);
    }
    default:
      // Types without an order count as equal to the bound, so neither limit refuses them.
      return 0;
  }
}

}  // namespace

void TKSDBCursor::CheckRecordValidity(const uint8_t* RecordBuffer) const {
  TKSDBDataFile& data = FTableManager->DataFile();
  for (int32_t pos = 1; pos <= data.FieldCount(); ++pos) {
    const TKSDBFieldDefinition& f = *data.GetFieldDefinitionByPos(pos);
    // Fields with no rule are passed over before the record is touched.
    if (!f.Required && f.Minimum.empty() && f.Maximum.empty()) continue;
    const bool blank = RecordBuffer[f.Offset] == 0;
    if (f.Required && blank) RaiseError(KSDB_REQDERR, f.FieldName);
    // A limit alone does not make a field required, so blank numbers and dates pass. A blank
    // string goes on as empty text, and a minimum such as "A" can refuse it.
    if (blank && f.DataType != KSDB_TYPE_STRING) continue;
    const uint8_t* value = ValueOf(f, RecordBuffer);
    if (!f.Minimum.empty()) {
      const int c = CompareToBound(f, value, blank, f.Minimum, FLocaleID);
      // The unordered result 2 has to be named here; the maximum check below catches it with c >
      // 0.
      if (c < 0 || c == 2) RaiseError(KSDB_MINVALERR, f.FieldName);
    }
    if (!f.Maximum.empty()) {
      const int c = CompareToBound(f, value, blank, f.Maximum, FLocaleID);
      if (c > 0) RaiseError(KSDB_MAXVALERR, f.FieldName);
    }
  }
}

// This works in two phases. With Increment false it proposes values for blank fields without
// moving the table's counter; with Increment true it moves the counter to match the values in the
// record.
void TKSDBCursor::SetAutoIncFields(uint8_t* RecordBuffer, bool Increment) {
  TKSDBDataFile& data = FTableManager->DataFile();
  for (int32_t pos = 1; pos <= data.FieldCount(); ++pos) {
    const TKSDBFieldDefinition& f = *data.GetFieldDefinitionByPos(pos);
    if (!IsAutoInc(f)) continue;
    const int32_t last = data.GetLastAutoIncID();
    if (!Increment) {
      // A value the caller supplied is kept.
      if (RecordBuffer[f.Offset] != 0) continue;
      // At the top of the 32-bit range numbering starts again at 1, since adding 1 would overflow.
      const int32_t value = last == INT32_MAX ? 1 : last + 1;
      KSDBPutInt32(ValueOf(f, RecordBuffer), value);
      RecordBuffer[f.Offset] = 1;
    } else {
      const int32_t value = KSDBGetInt32(ValueOf(f, RecordBuffer));
      // The counter normally just rises: from 10, a record with 11 moves it to 11, and one with 5
      // leaves it at 10. At INT32_MAX it takes the record's value as it is, so that numbering can
      // go on from 1.
      data.SetLastAutoIncID(last == INT32_MAX ? value : std::max(last, value));
      // The session is given the table's counter after the update, which can be higher than the
      // value in this record.
      SessionManager()->SetSessionLastAutoInc(static_cast<uint32_t>(data.GetLastAutoIncID()));
    }
  }
}

// Called with Increment false to assign an ID and with true once the record is stored.
// FPendingRecordID links the two calls.
void TKSDBCursor::SetRecordID(uint8_t* RecordBuffer, bool Increment) {
  TKSDBDataFile& data = FTableManager->DataFile();
  if (!Increment) {
    if (FSuppressRecordIDs) return;
    // The navigator passes over IDs that live records still hold once the
    // 32-bit counter has wrapped, so IDs stay unique.  The counter moves
    // only when the record is stored (below), so a refused record uses up
    // no ID.
    const int32_t saved = data.GetLastRecordID();
    FPendingRecordID = FIndexNavigator->NextRecordID();
    data.SetLastRecordID(saved);
    PutRecordID(RecordBuffer, FPendingRecordID);
    return;
  }
  const int32_t id = GetRecordID(RecordBuffer);
  const int32_t last = data.GetLastRecordID();
  // An ID the counter handed out becomes the last one, also after the wrap
  // (where it is smaller); an ID the caller brought only raises it.
  if (!FSuppressRecordIDs && id == FPendingRecordID) {
    data.SetLastRecordID(id);
  } else if (id > last) {
    data.SetLastRecordID(id);
  }
  // The pending ID is used up, so a later record that happens to carry the same number is not
  // taken for the assigned one.
  FPendingRecordID = 0;
}

TKSDBDigestBytes TKSDBCursor::CalcRecordHash(const uint8_t* RecordBuffer) {
  const int32_t physical = PhysicalRecordSize();
  // The header is left out of the hash, which covers the field area alone. The clamp keeps the
  // length from going negative before it is cast to size_t.
  const int32_t length = std::max(physical - KSDB_RECORD_HEADER_SIZE, 0);
  TMD5Digest digest;
  // With no BLOBs and no result set, the record's bytes can be hashed in place without a copy.
  if (!FTableManager->HasBlobs() && !FResultSet) {
    digest = KSDBMD5OfBuffer(RecordBuffer + KSDB_RECORD_HEADER_SIZE, static_cast<size_t>(length));
  } else {
    // This scratch record is reused between calls. Zeroing it makes skipped fields count as zeros
    // and keeps bytes of an earlier record out of the digest.
    std::fill(FHashRecord.begin(), FHashRecord.end(), 0);
    TKSDBDataFile& data = FTableManager->DataFile();
    for (int32_t pos = 1; pos <= data.FieldCount(); ++pos) {
      const TKSDBFieldDefinition& f = *data.GetFieldDefinitionByPos(pos);
      // A BLOB's reference and hidden fields do not enter the hash on this path, so a change in
      // them alone leaves it the same.
      if (f.DataType == KSDB_TYPE_BLOB || f.Hidden) continue;
      // The extra byte is the not-null byte in front of the value: a 4-byte integer copies 5
      // bytes. It makes a null and a stored 0 hash differently.
      std::memcpy(FHashRecord.data() + f.Offset, RecordBuffer + f.Offset, f.DataSize + 1u);
    }
    // Fields keep their original offsets and the length is the same as above, so the gaps left by
    // skipped fields are hashed as zeros.
    digest = KSDBMD5OfBuffer(FHashRecord.data() + KSDB_RECORD_HEADER_SIZE, static_cast<size_t>(length));
  }
  TKSDBDigestBytes hash;
  std::memcpy(hash.data(), &digest, hash.size());
  return hash;
}

}  // namespace ksdb
