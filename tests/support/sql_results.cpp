/*
 * Turns result cursors into text that tests can compare, and probes what SELECT cannot do yet.
 * ResultRows walks a cursor and passes each visible field through ValueText, which hands numbers
 * to NumberText and BLOBs to BlobText. ResultNames applies the same Hidden filter, so its names
 * line up with the columns of those rows. SelectGaps counts rows through ResultRows as well, and
 * NeedsGap matches its findings against a statement's text.
 */
#include "tests/support/sql_results.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "engine/sql/ksdbexpr/tree.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobops.h"
#include "tests/support/program_fixture.h"

namespace kstest::sql {

using namespace ksdb;

std::string NumberText(double Value) {
  // The bound keeps the cast to int64_t in range; infinities and NaN fail the test and go to
  // snprintf. 3.0 gives "3", and 0.1 + 0.2 gives "0.3".
  if (std::floor(Value) == Value && std::fabs(Value) < 1e15) return std::to_string(static_cast<int64_t>(Value));
  char text[40];
  std::snprintf(text, sizeof text, "%.12g", Value);
  return text;
}

namespace {

std::string BlobText(TKSDBCursor& c, int32_t pos, uint8_t* record) {
  int32_t size = 0;
  c.OpenBlob(pos, record, KSDB_BLOB_READ, false, false, size);
  std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
  int32_t got = 0;
  if (size > 0) c.GetBlob(pos, record, 0, text.data(), size, got);
  c.FreeBlob(pos, record, false, false);
  // GetBlob may deliver fewer bytes than the size announced, so the text is cut to what arrived.
  text.resize(static_cast<size_t>(std::max(got, 0)));
  // A memo may end in its terminating zero.
  if (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::string ValueText(TKSDBCursor& c, int32_t pos, uint8_t* record) {
  const TKSDBFieldDefinition& f = *c.GetFieldDefinitionByPos(pos);
  // The spare zero byte ends a string that fills its field: a DataSize of 20 gives 21 bytes. The
  // minimum of 8 leaves room for the widest number read below.
  std::vector<uint8_t> value(std::max<size_t>(f.DataSize, 8) + 1, 0);
  bool blank = false;
  c.GetField(pos, record, value.data(), blank);
  if (blank) return "NULL";
  switch (f.DataType) {
    case KSDB_TYPE_STRING:
      return std::string(reinterpret_cast<const char*>(value.data()));
    case KSDB_TYPE_BLOB:
      return BlobText(c, pos, record);
    case KSDB_TYPE_SMALLINT:
      return NumberText(KSDBReadValue<int16_t>(value.data()));
    case KSDB_TYPE_WORD:
      return NumberText(KSDBReadValue<uint16_t>(value.data()));
    case KSDB_TYPE_INTEGER:
      return NumberText(KSDBReadValue<int32_t>(value.data()));
    case KSDB_TYPE_LARGEINT:
      return NumberText(static_cast<double>(KSDBReadValue<int64_t>(value.data())));
    case KSDB_TYPE_FLOAT:
      return NumberText(KSDBReadValue<double>(value.data()));
    case KSDB_TYPE_BOOLEAN:
      return KSDBReadValue<uint16_t>(value.data()) != 0 ? "1" : "0";
    default:
      return "type " + std::to_string(f.DataType);
  }
}

}  // namespace

// One row holding 1 and NULL gives " (1,NULL,)"; no rows give an empty string.
std::string RowsText(const TResultRows& Rows) {
  std::string text;
  for (const auto& row : Rows) {
    text += " (";
    for (const std::string& v : row) text += v + ",";
    text += ")";
  }
  return text;
}

// A value that does not start with a number gives seed 0, as strtoul does.
uint32_t RandomSeed(const char* EnvName) {
  const char* fixed = std::getenv(EnvName);
  if (fixed != nullptr) return static_cast<uint32_t>(std::strtoul(fixed, nullptr, 10));
  return static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

TResultRows ResultRows(TKSDBCursor& Result) {
  TResultRows rows;
  std::vector<uint8_t> record(Result.RecordSize());
  Result.SetToBegin();
  // Any nonzero return ends the loop, not only the end of the rows. Field positions count from 1.
  while (Result.GetNextRecord(record.data()) == 0) {
    std::vector<std::string> row;
    for (int32_t pos = 1; pos <= Result.FieldCount(); ++pos) {
      if (!Result.GetFieldDefinitionByPos(pos)->Hidden) row.push_back(ValueText(Result, pos, record.data()));
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> ResultNames(TKSDBCursor& Result) {
  std::vector<std::string> names;
  for (int32_t pos = 1; pos <= Result.FieldCount(); ++pos) {
    const TKSDBFieldDefinition* f = Result.GetFieldDefinitionByPos(pos);
    if (!f->Hidden) names.push_back(f->FieldName);
  }
  return names;
}

// The error number alone does not decide: an 11949 with another message still counts as a real
// failure.
bool NotAvailableYet(const EKSDBEngineError& Error) {
  return Error.ErrorCode() == 11949 && std::string(Error.what()).find("not available yet") != std::string::npos;
}

// The answer is kept for the whole process, so later calls ignore Db. It is stored only after the
// scratch table is dropped; an error that escapes earlier leaves the next call to probe again.
std::vector<std::string> SelectGaps(TKSDBDatabaseManager& Db) {
  static std::optional<std::vector<std::string>> known;
  if (known) return *known;
  program::RunSql(Db, "DROP TABLE IF EXISTS ks_gap_probe");
  program::RunSql(Db, "CREATE TABLE ks_gap_probe (k INTEGER NOT NULL, a INTEGER, PRIMARY KEY (k))");
  TKSDBCursor* c = TKSDBCursor::Create(&Db);
  c->SetTableName("ks_gap_probe");
  c->OpenCursor();
  std::vector<uint8_t> record(c->RecordSize());
  for (int32_t k = 1; k <= 3; ++k) {
    c->InitRecord(record.data());
    // Only k is written, so a stays as InitRecord left it, which the NULL probe relies on.
    c->PutField(1, record.data(), &k);
    c->AppendRecord(record.data());
  }
  c->Destroy();
  // Gives the row count, or -1 when the statement fails or has no result; -1 matches no expected
  // count, so a refusal counts as a gap. The rows are read before Destroy because a result belongs
  // to its statement.
  auto rows = [&](const std::string& text, const std::vector<program::TParameterValue>& values) -> int64_t {
    TKSDBStatementManager* s = TKSDBStatementManager::Create(&Db);
    int64_t n = -1;
    try {
      s->PrepareStatement(text);
      const program::TParameterBlock params(values);
      TKSDBCursor* result = nullptr;
      s->ExecuteStatement(result, params.Count(), params.Definitions(), params.Buffer());
      if (result != nullptr) n = static_cast<int64_t>(ResultRows(*result).size());
    } catch (const EKSDBEngineError&) {
    }
    s->Destroy();
    return n;
  };
  std::vector<std::string> gaps;
  if (rows("SELECT k FROM ks_gap_probe WHERE k = ?", {{"int", "2"}}) != 1) gaps.push_back("?");
  if (rows("SELECT k FROM ks_gap_probe WHERE a IS NULL", {}) != 3) gaps.push_back("NULL");
  if (rows("SELECT k, a FROM ks_gap_probe ORDER BY a DESC, k TOP 2", {}) != 2) gaps.push_back("TOP");
  program::RunSql(Db, "DROP TABLE ks_gap_probe");
  known = gaps;
  return gaps;
}

// Only Sql is folded to upper case, so the entries of Gaps must already be in upper case.
bool NeedsGap(const std::string& Sql, const std::vector<std::string>& Gaps) {
  std::string upper = Sql;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return std::any_of(Gaps.begin(), Gaps.end(), [&](const std::string& gap) { return upper.find(gap) != std::string::npos; });
}

}  // namespace kstest::sql
