/*
 * Maps the engine's enum values and data type codes to the words of query plans and SQL text. The
 * functions are independent switches with no shared state. Each answers an empty string for a
 * value it has no name for, so a caller must be ready for a gap in its text and gets no error.
 */
#include "engine/storage/ksdblb/text_names.h"

#include "engine/storage/ksdbcn/types.h"

namespace ksdb {

std::string KSDBOptimizeLevelToStr(TKSDBOptimizeLevel level) {
  switch (level) {
    case olNone: return "UN-OPTIMIZED";
    case olPartial: return "PARTIALLY-OPTIMIZED";
    case olFull: return "OPTIMIZED";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return {};
}

std::string KSDBJoinTypeToStr(TKSDBJoinType joinType) {
  switch (joinType) {
    case jtNone: return "CARTESIAN JOIN";
    case jtInner: return "INNER JOIN";
    case jtLeftOuter: return "LEFT OUTER JOIN";
    default: return {};
  }
}

std::string KSDBMergeTypeToStr(TKSDBMergeType mergeType) {
  switch (mergeType) {
    case mtUnion: return "UNION";
    case mtUnionAll: return "UNION ALL";
    case mtIntersect: return "INTERSECT";
    case mtIntersectAll: return "INTERSECT ALL";
    case mtExcept: return "EXCEPT";
    case mtExceptAll: return "EXCEPT ALL";
    default: return {};
  }
}

std::string KSDBDataTypeToSQLStr(uint8_t dataType, uint8_t subType, uint16_t size, int decimals) {
  // The stored size of a string is one more than the number printed: 21 gives "VARCHAR(20)". BYTES
  // and VARBYTES print the size as it is.
  const std::string n = std::to_string(static_cast<int>(size) - 1);
  switch (dataType) {
    case KSDB_TYPE_STRING:
      if (subType == KSDB_SUBTYPE_FIXED) return "CHAR(" + n + ")";
      if (subType == KSDB_SUBTYPE_WIDE) return "WIDECHAR(" + n + ")";
      if (subType == KSDB_SUBTYPE_GUID) return "GUID";
      // A string with any other subtype takes this general name, as a BLOB does further down.
      return "VARCHAR(" + n + ")";
    case KSDB_TYPE_DATE: return "DATE";
    case KSDB_TYPE_BLOB:
      if (subType == KSDB_SUBTYPE_MEMO) return "MEMO";
      if (subType == KSDB_SUBTYPE_GRAPHIC) return "GRAPHIC";
      return "BLOB";
    case KSDB_TYPE_BOOLEAN: return "BOOLEAN";
    case KSDB_TYPE_SMALLINT: return "SMALLINT";
    case KSDB_TYPE_INTEGER: return subType == KSDB_SUBTYPE_AUTOINC ? "AUTOINC" : "INTEGER";
    case KSDB_TYPE_FLOAT: return subType == KSDB_SUBTYPE_MONEY ? "MONEY" : "FLOAT";
    case KSDB_TYPE_BCD: return "DECIMAL(0," + std::to_string(decimals) + ")";
    case KSDB_TYPE_BYTES: return "BYTES(" + std::to_string(size) + ")";
    case KSDB_TYPE_TIME: return "TIME";
    case KSDB_TYPE_TIMESTAMP: return "TIMESTAMP";
    case KSDB_TYPE_WORD: return "WORD";
    case KSDB_TYPE_VARBYTES: return "VARBYTES(" + std::to_string(size) + ")";
    case KSDB_TYPE_LARGEINT: return "LARGEINT";
    default: return {};
  }
}

}  // namespace ksdb
