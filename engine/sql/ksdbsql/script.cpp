/*
 * Cuts a script into statements in one pass that tracks the open quote and the current line and
 * column; each text keeps its ";" and leading blanks or comments, and its position is that of its
 * first character.
 */
#include "engine/sql/ksdbsql/script.h"

namespace ksdb {

std::vector<TKSDBScriptStatement> KSDBSplitScript(const std::string& Script) {
  std::vector<TKSDBScriptStatement> out;
  int32_t line = 1, column = 1;
  TKSDBScriptStatement current{{}, 1, 1};
  bool meaningful = false;
  char quote = 0;
  for (size_t i = 0; i < Script.size(); ++i) {
    char c = Script[i];
    if (current.Text.empty()) {
      current.Line = line;
      current.Column = column;
    }
    if (quote == 0 && c == '-' && i + 1 < Script.size() && Script[i + 1] == '-') {
      while (i < Script.size() && Script[i] != '\n') current.Text += Script[i++];
      if (i < Script.size()) {
        current.Text += '\n';
        ++line;
        column = 1;
      }
      // The loop's ++i steps over the line break already copied above.
      continue;
    }
    current.Text += c;
    if (quote != 0) {
      // A doubled quote closes and reopens at once, which leaves the state right.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '[') {
      quote = ']';
    } else if (c == ';') {
      if (meaningful) out.push_back(current);
      current = {{}, line, column + 1};
      meaningful = false;
    }
    if (quote == 0 && c > ' ' && c != ';') meaningful = true;
    if (quote != 0) meaningful = true;
    if (c == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  if (meaningful) out.push_back(current);
  return out;
}

}  // namespace ksdb
