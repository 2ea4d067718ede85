/*
 * Turns typed text values into the engine's parameter buffer and runs statements with it. The
 * Sql... makers only record a type and a text; TParameters converts them and lays them out when a
 * statement runs. Execute then prepares, runs and destroys one statement. ExecuteSql and InsertRow
 * reach it with values, ExecuteScript with none but with each statement's position.
 */
#include "app/foundation/sql_values.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/sql/ksdbsql/script.h"
#include "engine/sql/ksdbsql/statement.h"
#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/expressions.h"

namespace ks {

using namespace ksdb;

namespace {

TSqlValue Make(uint8_t Type, uint8_t SubType, std::string Text) { return {Type, SubType, std::move(Text), false}; }

// The statement's parameter block: one definition per value, each value
// after its null-flag byte; a BLOB's slot holds its length and the
// 1-based handle of its bytes.
class TParameters {
 public:
  // Works in two passes: the first converts each value and adds up the offsets, the second copies
  // the results into one buffer of the final size. A BLOB placed first takes bytes 0 to 8, one
  // flag byte and eight of data, so the next value starts at offset 9.
  explicit TParameters(const std::vector<TSqlValue>& Values) {
    size_t offset = 0;
    std::vector<std::vector<uint8_t>> stored;
    for (const TSqlValue& v : Values) {
      auto d = std::make_unique<TKSDBFieldDefinition>();
      d->FieldNum = static_cast<uint16_t>(FDefinitions.size() + 1);
      d->FieldName = "Param" + std::to_string(d->FieldNum);
      d->DataType = v.Type;
      d->SubType = v.SubType;
      // An empty string is still declared with length 1; types other than strings pass 0.
      d->Length = v.Type == KSDB_TYPE_STRING ? static_cast<uint16_t>(std::max<size_t>(v.Text.size(), 1)) : 0;
      KSDBSetDataSize(*d);
      // The offset is that of the null flag; the data begins one byte later.
      d->Offset = static_cast<uint16_t>(offset);
      std::vector<uint8_t> value;
      if (v.Type == KSDB_TYPE_BLOB) {
        value.assign(8, 0);
        if (!v.IsNull) {
          // The bytes are stored first, so the new size is the 1-based handle. A null BLOB stores
          // nothing and takes no handle: null, "a", "b" give handles 1 and 2 to the last two.
          FBlobs.push_back(v.Text);
          KSDBPutInt32(value.data(), static_cast<int32_t>(v.Text.size()));
          KSDBPutInt32(value.data() + 4, static_cast<int32_t>(FBlobs.size()));
        }
      } else {
        // The text is converted in place, so the buffer must hold both the text and the result.
        // The zero fill also ends the text: "42" is passed to the conversion as 3 bytes.
        value.assign(std::max<size_t>(d->DataSize, v.Text.size()) + 64, 0);
        std::memcpy(value.data(), v.Text.data(), v.Text.size());
        if (!v.IsNull && v.Type != KSDB_TYPE_STRING &&
            !KSDBGetExpressionServices().ConvertFieldValue(KSDB_TYPE_STRING, static_cast<int32_t>(v.Text.size()) + 1, 0,
                                                           d->DataType, d->DataSize, 0, value.data())) {
          throw std::invalid_argument("the value \"" + v.Text + "\" does not convert to its column's type");
        }
        value.resize(d->DataSize);
      }
      offset += value.size() + 1;
      FNull.push_back(v.IsNull);
      stored.push_back(std::move(value));
      FDefinitions.push_back(std::move(d));
    }
    // Sized once, since FBlock takes the address of this memory and a later resize could move it.
    FBuffer.assign(offset, 0);
    for (size_t i = 0; i < FDefinitions.size(); ++i) {
      FBuffer[FDefinitions[i]->Offset] = FNull[i] ? 0 : 1;
      std::memcpy(FBuffer.data() + FDefinitions[i]->Offset + 1, stored[i].data(), stored[i].size());
      FPointers.push_back(FDefinitions[i].get());
    }
    FBlock.RecordBuffer = FBuffer.data();
    FBlock.RecordSize = FBuffer.size();
    for (const std::string& b : FBlobs) FBlock.Blobs.emplace_back(b);
  }
  uint16_t Count() const { return static_cast<uint16_t>(FDefinitions.size()); }
  const TKSDBFieldDefinition* const* Definitions() const { return FPointers.data(); }
  const TKSDBParameterBlock* Block() const { return &FBlock; }

 private:
  // Held by pointer so that the addresses in FPointers stay good while the vector grows.
  std::vector<std::unique_ptr<TKSDBFieldDefinition>> FDefinitions;
  std::vector<const TKSDBFieldDefinition*> FPointers;
  std::vector<bool> FNull;
  std::vector<uint8_t> FBuffer;
  std::vector<std::string> FBlobs;
  TKSDBParameterBlock FBlock;
};

}  // namespace

TSqlValue SqlInt(int64_t Value) { return Make(KSDB_TYPE_INTEGER, KSDB_SUBTYPE_NONE, std::to_string(Value)); }
TSqlValue SqlSmallInt(int32_t Value) { return Make(KSDB_TYPE_SMALLINT, KSDB_SUBTYPE_NONE, std::to_string(Value)); }
TSqlValue SqlStr(const std::string& Value) { return Make(KSDB_TYPE_STRING, KSDB_SUBTYPE_NONE, Value); }
TSqlValue SqlBool(bool Value) { return Make(KSDB_TYPE_BOOLEAN, KSDB_SUBTYPE_NONE, Value ? "TRUE" : "FALSE"); }
TSqlValue SqlDate(const std::string& IsoDate) { return Make(KSDB_TYPE_DATE, KSDB_SUBTYPE_NONE, IsoDate); }
TSqlValue SqlTimestamp(const std::string& IsoTimestamp) {
  return Make(KSDB_TYPE_TIMESTAMP, KSDB_SUBTYPE_NONE, IsoTimestamp);
}
// Passes the amount as text with four decimals: 12.5 becomes "12.5000".
TSqlValue SqlMoney(double Value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", Value);
  return Make(KSDB_TYPE_FLOAT, KSDB_SUBTYPE_MONEY, text);
}
TSqlValue SqlMemo(const std::string& Value) { return Make(KSDB_TYPE_BLOB, KSDB_SUBTYPE_MEMO, Value); }
TSqlValue SqlGraphic(const std::string& Bytes) { return Make(KSDB_TYPE_BLOB, KSDB_SUBTYPE_GRAPHIC, Bytes); }
TSqlValue SqlNull(uint8_t Type) {
  TSqlValue v = Make(Type, KSDB_SUBTYPE_NONE, {});
  v.IsNull = true;
  return v;
}

namespace {

int32_t Execute(TKSDBDatabaseManager& Db, const std::string& Sql, const std::vector<TSqlValue>& Values, int32_t Line,
                int32_t Column) {
  // Declared before the statement, so the buffers that the block points to outlive it.
  const TParameters params(Values);
  TKSDBStatementManager* s = TKSDBStatementManager::Create(&Db);
  // Destroys the statement on every way out, also when preparing or executing raises.
  struct TFree {
    TKSDBStatementManager* S;
    ~TFree() { S->Destroy(); }
  } free{s};
  s->PrepareStatement(Sql, Line, Column);
  TKSDBCursor* result = nullptr;
  s->ExecuteStatement(result, params.Count(), params.Definitions(), params.Block());
  return s->RowsAffected();
}

}  // namespace

int32_t ExecuteSql(TKSDBDatabaseManager& Db, const std::string& Sql, const std::vector<TSqlValue>& Values) {
  return Execute(Db, Sql, Values, 1, 1);
}

// Builds names, marks and values in one loop, so the nth "?" belongs to the nth column: two
// columns give VALUES (?, ?).
void InsertRow(TKSDBDatabaseManager& Db, const std::string& Table, const TSqlRow& Row) {
  std::string columns, marks;
  std::vector<TSqlValue> values;
  for (const auto& [name, value] : Row) {
    if (!columns.empty()) {
      columns += ", ";
      marks += ", ";
    }
    columns += "\"" + name + "\"";
    marks += "?";
    values.push_back(value);
  }
  ExecuteSql(Db, "INSERT INTO \"" + Table + "\" (" + columns + ") VALUES (" + marks + ")", values);
}

void ExecuteScript(TKSDBDatabaseManager& Db, const std::string& Script, const std::string& ScriptName) {
  for (const TKSDBScriptStatement& s : KSDBSplitScript(Script)) {
    // The statement's place in the script goes to the parser, so an error
    // names the script's own line and column.
    try {
      Execute(Db, s.Text, {}, s.Line, s.Column);
    } catch (const std::exception& x) {
      // The first failure ends the script; the statements before it have already been executed.
      throw std::runtime_error(ScriptName + ": " + x.what());
    }
  }
}

}  // namespace ks
