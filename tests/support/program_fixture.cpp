/*
 * Creates the tables the SQL tests run against and turns text data files into statements and
 * parameters the engine can take. CreateProgramTables sends every statement of two scripts, then
 * one IMPORT per CSV file, through RunSql. ReadProgramStatements parses the statement file into
 * entries, and the typed texts in an entry's Params are what TParameterBlock converts and lays out
 * as one record buffer with matching field definitions. A line without a key, an unknown key or an
 * unknown parameter type raises std::runtime_error, so a mistyped data file stops the test.
 */
#include "tests/support/program_fixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/sql/ksdbsql.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/expressions.h"
#include "tests/support/sql_script.h"
#include "tests/support/temp_dir.h"

namespace kstest::program {

using namespace ksdb;

std::string DataDir() {
  return (std::filesystem::path(FixturesDir()).parent_path() / "data" / "sql").string();
}

// The local guard destroys the statement on every way out, including an exception from preparing
// or executing. The returned count is read before the guard's destructor runs, so it comes from a
// statement that still exists.
int32_t RunSql(TKSDBDatabaseManager& Db, const std::string& Sql) {
  TKSDBStatementManager* s = TKSDBStatementManager::Create(&Db);
  struct TFree {
    TKSDBStatementManager* S;
    ~TFree() { S->Destroy(); }
  } free{s};
  s->PrepareStatement(Sql);
  TKSDBCursor* result = nullptr;
  s->ExecuteStatement(result);
  return s->RowsAffected();
}

void CreateProgramTables(TKSDBDatabaseManager& Db, bool Populated) {
  const std::string fixture = DataDir() + "/fixture";
  for (const std::string& script : {sql::SchemaScriptPath(), fixture + "/memory_tables.sql"}) {
    for (const sql::TScriptStatement& s : sql::SplitScript(sql::ReadFile(script))) RunSql(Db, s.Text);
  }
  if (!Populated) return;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(fixture)) {
    if (e.path().extension() == ".csv") files.push_back(e.path());
  }
  // directory_iterator gives the files in no fixed order; sorting makes each run import them in
  // the same one.
  std::sort(files.begin(), files.end());
  // An import holds its file exclusively, and test processes that run side by
  // side load the same fixture: each imports its own copies, made in the
  // database's folder (a folder of the test's own).
  const std::filesystem::path copies = std::filesystem::path(Db.Directory()) / "fixture-import";
  std::filesystem::create_directories(copies);
  for (const std::filesystem::path& file : files) {
    const std::string table = file.stem().string();
    // A file whose name starts with memTable is imported into the session's Memory database, any
    // other into Db itself: memTableX.csv goes to \Memory\memTableX.
    const std::string target = table.rfind("memTable", 0) == 0 ? "\\Memory\\" + table : table;
    const std::filesystem::path copy = copies / file.filename();
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    RunSql(Db, "IMPORT TABLE \"" + target + "\" FROM \"" + copy.string() +
                   "\" WITH HEADERS DATE 'yyyy-mm-dd' TIME 'hh:mm:ss'");
  }
  std::filesystem::remove_all(copies);
}

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Splits at " | ", then each item at its first colon. In "int:5 | timestamp:2001-02-03 04:05:06"
// the second text therefore keeps its own colons. Only the type is trimmed; the value keeps its
// blanks, so "str: x" means a blank and an x. An empty text throws, since its one item has no
// colon.
std::vector<TParameterValue> ParseParams(const std::string& text) {
  std::vector<TParameterValue> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(" | ", start);
    const std::string item = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const size_t colon = item.find(':');
    if (colon == std::string::npos) throw std::runtime_error("parameter without a type: " + item);
    out.push_back({Trim(item.substr(0, colon)), item.substr(colon + 1)});
    if (bar == std::string::npos) break;
    start = bar + 3;
  }
  return out;
}

}  // namespace

std::vector<TProgramStatement> ReadProgramStatements() {
  const std::string path = DataDir() + "/program_statements.txt";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<TProgramStatement> out;
  std::string line;
  int32_t number = 0;
  bool open = false;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error and in Line is the line's real
    // place in the file.
    ++number;
    // A file with CRLF endings leaves the \r on each line; if it stayed, a blank line would not
    // close its entry but fail as one without a key.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      open = false;
      continue;
    }
    if (line[0] == '#') continue;
    // Only the first ": " separates, so a value may contain further ones.
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) throw std::runtime_error(path + ":" + std::to_string(number) + ": no key");
    const std::string key = line.substr(0, colon), value = line.substr(colon + 2);
    // Each sql line starts a new entry, even with no blank line before it. The other keys fill in
    // the entry at the back of out and are refused once a blank line has closed it.
    if (key == "sql") {
      out.push_back({});
      out.back().Sql = value;
      out.back().Line = number;
      open = true;
      continue;
    }
    if (!open) throw std::runtime_error(path + ":" + std::to_string(number) + ": " + key + " outside an entry");
    TProgramStatement& e = out.back();
    if (key == "params") {
      e.Params = ParseParams(value);
    } else if (key == "shape") {
      e.Shape = value;
    } else if (key == "db") {
      e.Memory = value == "Memory";
    } else if (key == "rows") {
      e.Rows = value == "-" ? -1 : std::stoi(value);
    } else if (key == "run") {
      e.Run = value;
    } else {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": unknown key " + key);
    }
  }
  return out;
}

// Works in two passes: the first converts every value and fixes its offset, the second fills the
// buffer, whose size is known only then. A first value with a DataSize of 4 takes bytes 0 to 4,
// flag included, so the next one starts at offset 5.
TParameterBlock::TParameterBlock(const std::vector<TParameterValue>& Values) {
  struct TKind {
    const char* Name;
    uint8_t Type;
  };
  static const TKind kinds[] = {{"int", KSDB_TYPE_INTEGER},
                                {"str", KSDB_TYPE_STRING},
                                {"date", KSDB_TYPE_DATE},
                                {"timestamp", KSDB_TYPE_TIMESTAMP},
                                {"bool", KSDB_TYPE_BOOLEAN}};
  size_t offset = 0;
  std::vector<std::vector<uint8_t>> values;
  for (const TParameterValue& v : Values) {
    const TKind* kind = std::find_if(std::begin(kinds), std::end(kinds), [&](const TKind& k) { return v.Type == k.Name; });
    if (kind == std::end(kinds)) throw std::runtime_error("unknown parameter type " + v.Type);
    auto d = std::make_unique<TKSDBFieldDefinition>();
    d->FieldNum = static_cast<uint16_t>(FDefinitions.size() + 1);
    d->FieldName = "Param" + std::to_string(d->FieldNum);
    d->DataType = kind->Type;
    // An empty string still gets a length of 1; the other types carry no length.
    d->Length = kind->Type == KSDB_TYPE_STRING ? static_cast<uint16_t>(std::max<size_t>(v.Text.size(), 1)) : 0;
    // Must come before the scratch buffer, the resize and the next offset, which all depend on
    // DataSize.
    KSDBSetDataSize(*d);
    d->Offset = static_cast<uint16_t>(offset);
    // The conversion works in place, so the scratch buffer has room for the text or the converted
    // value, whichever is longer. The spare zero bytes also terminate the text, which the length
    // passed below counts as one more character.
    std::vector<uint8_t> value(std::max<size_t>(d->DataSize, v.Text.size()) + 64, 0);
    std::memcpy(value.data(), v.Text.data(), v.Text.size());
    if (kind->Type != KSDB_TYPE_STRING &&
        !KSDBGetExpressionServices().ConvertFieldValue(KSDB_TYPE_STRING, static_cast<int32_t>(v.Text.size()) + 1, 0,
                                                       d->DataType, d->DataSize, 0, value.data())) {
      throw std::runtime_error("parameter value " + v.Text + " is no " + v.Type);
    }
    // Cut to the field's exact width, so that the copy in the second pass stays inside the field's
    // slot.
    value.resize(d->DataSize);
    offset += d->DataSize + 1u;
    values.push_back(std::move(value));
    FDefinitions.push_back(std::move(d));
  }
  FBuffer.assign(offset, 0);
  for (size_t i = 0; i < FDefinitions.size(); ++i) {
    FBuffer[FDefinitions[i]->Offset] = 1;
    std::memcpy(FBuffer.data() + FDefinitions[i]->Offset + 1, values[i].data(), values[i].size());
    // The pointers go to the heap objects the unique_ptrs own, not into FDefinitions itself.
    FPointers.push_back(FDefinitions[i].get());
  }
}

}  // namespace kstest::program
