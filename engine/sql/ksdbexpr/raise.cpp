/*
 * Packs the caller's message text, position and table and database names into the storage engine's
 * error arguments, so that expression errors leave through the same KSDBRaiseError as storage
 * errors.
 */
#include "engine/sql/ksdbexpr/raise.h"

#include "engine/storage/ksdben/engine_error.h"

namespace ksdb {

void KSDBExprRaise(uint16_t code, const std::string& detail, int32_t line, int32_t column,
                   const std::string& tableName, const std::string& databaseName) {
  KSDBRaiseError(code, {.DatabaseName = databaseName,
                        .TableName = tableName,
                        .Message = detail,
                        .Line = line,
                        .Column = column});
}

void KSDBExprRaiseCorruptPack() { KSDBRaiseError(KSDB_UNCOMPRESS); }

}  // namespace ksdb
