// Table filters: text to a checked tree, the way the cursor compiles them.
#pragma once

#include <string>

#include "engine/sql/ksdbexpr/parser.h"
#include "engine/sql/ksdbexpr/typecheck.h"

namespace ksdb {

// Parses Text as a filter (code 10051, context "filter expression",
// extended predicates allowed), refuses tokens left after a complete
// expression, type-checks the tree (booleans transformed, unknown types
// allowed, no parameters) and requires a boolean result.  The tree belongs
// to the caller; on an error nothing is left allocated.
TKSDBExprToken* KSDBCompileFilter(TKSDBExpressionParser& parser, TKSDBExpressionVerifier& verifier,
                                  const std::string& text, const std::string& tableName,
                                  const std::string& databaseName, const TKSDBVerifyFieldEvent& onField,
                                  void* cursor);

}  // namespace ksdb
