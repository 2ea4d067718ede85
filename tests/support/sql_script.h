// SQL scripts for the tests: reading a file, splitting a script into its
// statements, and the path of the program's schema script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kstest::sql {

// One statement of a script with the line and column it starts at.
struct TScriptStatement {
  std::string Text;
  int32_t Line = 1;
  int32_t Column = 1;
};

// Splits a script at the ";" that stand outside quotes, brackets and
// comments; statements holding only blanks and comments are left out.
std::vector<TScriptStatement> SplitScript(const std::string& Script);
std::string ReadFile(const std::string& Path);
// resources/schema/tables.sql of the source tree.
std::string SchemaScriptPath();

}  // namespace kstest::sql
