// SQL scripts: a text of several statements, each ended by a ";".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksdb {

// One statement of a script with the line and column it starts at, so that
// an error in it can be placed in the whole script.
struct TKSDBScriptStatement {
  std::string Text;
  int32_t Line = 1;
  int32_t Column = 1;
};

// Splits Script at the ";" that stand outside quotes, brackets and "--"
// comments; statements holding only blanks and comments are left out.
std::vector<TKSDBScriptStatement> KSDBSplitScript(const std::string& Script);

}  // namespace ksdb
