#include "tests/engine/sql/statements/statement_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/sql/ksdbexpr/services.h"
#include "engine/storage/ksdben/engine_error.h"

namespace kstest::sql {

using namespace ksdb;

std::vector<TScriptStatement> SplitScript(const std::string& Script) {
  std::vector<TScriptStatement> out;
  int32_t line = 1, column = 1;
  TScriptStatement current{{}, 1, 1};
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
      continue;
    }
    current.Text += c;
    if (quote != 0) {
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

std::string ReadFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string SchemaScriptPath() {
  return (std::filesystem::path(FixturesDir()).parent_path().parent_path() / "resources/schema/tables.sql").string();
}

TSqlError ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKSDBEngineError& e) {
    std::string text = e.what();
    std::string prefix = "KSDB Engine Error # " + std::to_string(e.ErrorCode()) + " ";
    if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
    return {e.ErrorCode(), text};
  }
  ADD_FAILURE() << "no engine error";
  return {};
}

void StatementTest::SetUp() {
  KSDBInstallExpressionServices();
  session = std::make_unique<tables::TSession>(dir.path());
}

void StatementTest::TearDown() {
  for (TKSDBStatementManager* s : statements) s->Destroy();
  statements.clear();
  session.reset();
}

TKSDBStatementManager& StatementTest::NewStatement() {
  statements.push_back(TKSDBStatementManager::Create(&Db()));
  return *statements.back();
}

int32_t StatementTest::Run(const std::string& Sql, int32_t Line, int32_t Column) {
  TKSDBStatementManager& s = NewStatement();
  s.PrepareStatement(Sql, Line, Column);
  TKSDBCursor* result = nullptr;
  s.ExecuteStatement(result);
  return s.RowsAffected();
}

void StatementTest::RunScript(const std::string& Script) {
  for (const TScriptStatement& s : SplitScript(Script)) Run(s.Text, s.Line, s.Column);
}

TSqlError StatementTest::Fails(const std::string& Sql, int32_t Line, int32_t Column) {
  return ErrorOf([&] { Run(Sql, Line, Column); });
}

std::vector<std::string> StatementTest::Files() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    if (name != "ksdb.lck") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kstest::sql
