#include "engine/storage/ksdbcn/types.h"

namespace ksdb {

int32_t KSDBGetDataTypeSize(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
    case KSDB_TYPE_STRING:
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
      return subType == KSDB_SUBTYPE_WIDE ? 2 * length + 1 : length + 1;
    case KSDB_TYPE_DATE:
    case KSDB_TYPE_INTEGER:
    case KSDB_TYPE_TIME:
      return 4;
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

}  // namespace ksdb
