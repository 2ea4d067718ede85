/*
 * Answers three questions from a type code: how large a value buffer is, how many bytes a field
 * takes in a record, and whether a text may serve as a constant of the type. The functions share
 * no state and treat an unknown code differently: the buffer size is 0, the stored size is the
 * given length, and the constant is accepted.
 */
#include "engine/storage/ksdbcn/types.h"

#include "engine/storage/ksdblb/text_compare.h"
#include "engine/storage/ksdblb/text_dates.h"
#include "engine/storage/ksdblb/text_numbers.h"

namespace ksdb {

int32_t KSDBGetDataTypeSize(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
    case KSDB_TYPE_STRING:
      // The subtype matters for strings only; fixed and plain strings both get 513.
      if (subType == KSDB_SUBTYPE_WIDE) return 256;
      if (subType == KSDB_SUBTYPE_GUID) return 39;
      return 513;
    case KSDB_TYPE_BLOB:
    case KSDB_TYPE_BYTES:
    case KSDB_TYPE_VARBYTES:
      return 513;
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_TIME:
      return 4;
    case KSDB_TYPE_BOOLEAN:
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
      return 2;
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP:
    case KSDB_TYPE_LARGEINT:
      return 8;
    case KSDB_TYPE_BCD:
      return KSDB_BCD_SIZE;
  }
  return 0;
}

int32_t KSDBGetStoredDataSize(uint8_t dataType, uint8_t subType, int32_t length) {
  switch (dataType) {
    case KSDB_TYPE_STRING:
      // Length 10 gives 11 for a narrow string and 21 for a wide one: two bytes a character, but a
      // single extra byte.
      return subType == KSDB_SUBTYPE_WIDE ? 2 * length + 1 : length + 1;
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_TIME:
      return 4;
    // A BLOB field takes 8 bytes in the record whatever its length, against 513 for its value
    // buffer.
    case KSDB_TYPE_BLOB:
    case KSDB_TYPE_FLOAT:
    case KSDB_TYPE_TIMESTAMP:
    case KSDB_TYPE_LARGEINT:
      return 8;
    case KSDB_TYPE_BOOLEAN:
    case KSDB_TYPE_SMALLINT:
    case KSDB_TYPE_WORD:
      return 2;
    case KSDB_TYPE_BCD:
      return KSDB_BCD_SIZE;
  }
  return length;
}

bool KSDBIsValidConstant(const std::string& text, uint8_t dataType) {
  switch (dataType) {
    case KSDB_TYPE_STRING:
    case KSDB_TYPE_BYTES:
    case KSDB_TYPE_VARBYTES:
      return true;
  }
  // Has to precede the second switch, whose BLOB case refuses whatever text reaches it.
  if (text.empty()) return true;
  auto is = [&](const char* keyword) { return KSDBCompareText(text, keyword) == 0; };
  switch (dataType) {
    case KSDB_TYPE_DATE:
      return is("CURRENT_DATE") || KSDBIsValidDate(text);
    case KSDB_TYPE_TIME:
      return is("CURRENT_TIME") || KSDBIsValidTime(text);
    case KSDB_TYPE_TIMESTAMP:
      // A date alone or a time alone is enough for a timestamp.
      return is("CURRENT_TIMESTAMP") || is("CURRENT_DATE") || is("CURRENT_TIME") ||
             KSDBIsValidDate(text) || KSDBIsValidDateTime(text) || KSDBIsValidTime(text);
    case KSDB_TYPE_BLOB:
      return false;
    case KSDB_TYPE_BOOLEAN:
      return KSDBIsValidBoolean(text);
    case KSDB_TYPE_SMALLINT:
      return KSDBIsValidSmallInt(text);
    case KSDB_TYPE_INTEGER:
      return KSDBIsValidInteger(text);
    case KSDB_TYPE_WORD:
      return KSDBIsValidWord(text);
    case KSDB_TYPE_LARGEINT:
      return KSDBIsValidLargeInt(text);
    case KSDB_TYPE_FLOAT:
      return KSDBIsValidFloat(text);
    case KSDB_TYPE_BCD:
      return KSDBIsValidCurr(text);
  }
  return true;
}

}  // namespace ksdb
