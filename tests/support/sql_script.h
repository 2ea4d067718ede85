// SQL scripts for the tests: reading a file, splitting a script into its
// statements, and the path of the program's schema script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/ksdbsql/script.h"

namespace kstest::sql {

using TScriptStatement = ksdb::TKSDBScriptStatement;
inline std::vector<TScriptStatement> SplitScript(const std::string& Script) { return ksdb::KSDBSplitScript(Script); }
std::string ReadFile(const std::string& Path);
// resources/schema/tables.sql of the source tree.
std::string SchemaScriptPath();

}  // namespace kstest::sql
