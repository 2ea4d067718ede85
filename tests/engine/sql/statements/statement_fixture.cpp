/*
 * Runs SQL against a database in a temporary folder and reads the outcome back as strings that
 * tests can compare. SetUp opens the session the other helpers share. NewStatement records each
 * statement it creates, and Run, RunScript and Fails build on it, so their statements live until
 * TearDown. Append, Rows and Layout bypass SQL and use table cursors, which they free themselves.
 */
#include "tests/engine/sql/statements/statement_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/cursor.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdblb/text_names.h"

namespace kstest::sql {

using namespace ksdb;

// An action that throws no engine error fails the test without stopping it, and the caller gets a
// default TSqlError with Code 0. Exceptions of other types pass through.
TSqlError ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EKSDBEngineError& e) {
    std::string text = e.what();
    std::string prefix = "KSDB Engine Error # " + std::to_string(e.ErrorCode()) + " ";
    // The search from position 0 matches at the very start or not at all. For code 11949 it cuts
    // "KSDB Engine Error # 11949 "; a text without the prefix is kept whole.
    if (text.rfind(prefix, 0) == 0) text = text.substr(prefix.size());
    return {e.ErrorCode(), text, e.ErrorLine()};
  }
  ADD_FAILURE() << "no engine error";
  return {};
}

void StatementTest::SetUp() {
  session = std::make_unique<tables::TSession>(dir.path());
}

void StatementTest::TearDown() {
  // The statements were created on the session's database, so they are destroyed before the
  // session.
  for (TKSDBStatementManager* s : statements) s->Destroy();
  statements.clear();
  session.reset();
}

TKSDBStatementManager& StatementTest::NewStatement() {
  statements.push_back(TKSDBStatementManager::Create(&Db()));
  // The reference is to the statement itself and not to the vector's slot, so it stays valid while
  // later calls grow the vector.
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
    // The lock file and the open database's commit journal beside it.
    if (name != "ksdb.lck" && std::filesystem::path(name).extension() != ".jnl") names.push_back(name);
  }
  // The directory iterator promises no order, and tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void StatementTest::Append(const std::string& Table, const std::vector<TRow>& Rows) {
  TKSDBCursor* c = session->Open(Table);
  // The loop below throws on an unknown column or an unsupported type; this destructor frees the
  // cursor on those paths too.
  struct TFree {
    TKSDBCursor* C;
    ~TFree() { C->Destroy(); }
  } free{c};
  std::vector<uint8_t> record(c->RecordSize());
  for (const TRow& row : Rows) {
    c->InitRecord(record.data());
    for (const auto& [name, value] : row) {
      const TKSDBFieldDefinition* d = c->GetFieldDefinitionByName(name);
      if (d == nullptr) throw std::runtime_error("no column " + name);
      // PutField takes a pointer to raw storage, so each branch builds a variable of the column's
      // own width. Text and bool come first because std::get<int32_t> would throw for them.
      if (const auto* text = std::get_if<std::string>(&value)) {
        c->PutField(d->FieldNum, record.data(), text->c_str());
      } else if (const auto* flag = std::get_if<bool>(&value)) {
        uint16_t v = *flag ? 1 : 0;
        c->PutField(d->FieldNum, record.data(), &v);
      } else if (d->DataType == KSDB_TYPE_SMALLINT) {
        int16_t v = static_cast<int16_t>(std::get<int32_t>(value));
        c->PutField(d->FieldNum, record.data(), &v);
      } else if (d->DataType == KSDB_TYPE_FLOAT) {
        double v = std::get<int32_t>(value);
        c->PutField(d->FieldNum, record.data(), &v);
      } else if (d->DataType == KSDB_TYPE_LARGEINT) {
        int64_t v = std::get<int32_t>(value);
        c->PutField(d->FieldNum, record.data(), &v);
      } else if (d->DataType != KSDB_TYPE_INTEGER) {
        throw std::runtime_error("no number fixture for column " + name);
      } else {
        int32_t v = std::get<int32_t>(value);
        c->PutField(d->FieldNum, record.data(), &v);
      }
    }
    c->AppendRecord(record.data());
  }
}

std::vector<std::map<std::string, std::string>> StatementTest::Rows(const std::string& Table) {
  TKSDBCursor* c = session->Open(Table);
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<uint8_t> record(c->RecordSize());
  std::vector<uint8_t> value(4096);
  c->SetIndexPos(KSDB_PHYSICAL_ORDER_POS);
  c->SetToBegin();
  while (c->GetNextRecord(record.data()) == 0) {
    std::map<std::string, std::string> row;
    for (int32_t pos = 1; pos <= c->FieldCount(); ++pos) {
      const TKSDBFieldDefinition& d = *c->GetFieldDefinitionByPos(pos);
      // A BLOB column gets no entry in the row, whereas a blank column gets an empty string.
      if (d.DataType == KSDB_TYPE_BLOB) continue;
      bool blank = false;
      // One buffer serves the columns in turn; clearing it keeps the tail of a longer earlier
      // value out of the next.
      std::fill(value.begin(), value.end(), 0);
      c->GetField(d.FieldNum, record.data(), value.data(), blank);
      std::string text;
      if (!blank) {
        switch (d.DataType) {
          case KSDB_TYPE_STRING: text = reinterpret_cast<const char*>(value.data()); break;
          case KSDB_TYPE_BOOLEAN: text = value[0] != 0 ? "T" : "F"; break;
          case KSDB_TYPE_SMALLINT: text = std::to_string(*reinterpret_cast<const int16_t*>(value.data())); break;
          case KSDB_TYPE_INTEGER: text = std::to_string(*reinterpret_cast<const int32_t*>(value.data())); break;
          // FLOAT and LARGEINT end up here, though Append can fill them: "?" tells that a value is
          // present, not what it is.
          default: text = "?"; break;
        }
      }
      row[d.FieldName] = text;
    }
    rows.push_back(row);
  }
  c->Destroy();
  return rows;
}

std::vector<std::string> StatementTest::Layout(const std::string& Table) {
  TKSDBCursor* c = session->Open(Table);
  std::vector<std::string> out;
  for (int32_t pos = 1; pos <= c->FieldCount(); ++pos) {
    const TKSDBFieldDefinition& d = *c->GetFieldDefinitionByPos(pos);
    std::string type = KSDBDataTypeToSQLStr(d.DataType, d.SubType, d.DataSize, d.Decimals);
    std::string line = d.FieldName + " " + type;
    // NOT NULL goes before DEFAULT, the order in which CREATE TABLE accepts them.
    if (d.Required) line += " NOT NULL";
    if (!d.Default.empty()) line += " DEFAULT " + d.Default;
    out.push_back(line);
  }
  c->Destroy();
  return out;
}

}  // namespace kstest::sql
