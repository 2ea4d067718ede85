// The one way the expression engine raises engine errors.
#pragma once

#include <cstdint>
#include <string>

#include "engine/storage/ksdbcn/errors.h"

namespace ksdb {

// Raises Code with Detail as the message part, at Line and Column, naming
// the table and database.  Never returns.
[[noreturn]] void KSDBExprRaise(uint16_t code, const std::string& detail, int32_t line,
                                int32_t column, const std::string& tableName,
                                const std::string& databaseName);

// Raises 15002 for a packed buffer that lies about its own contents.
[[noreturn]] void KSDBExprRaiseCorruptPack();

}  // namespace ksdb
