// Running the program's own SQL with its values passed as statement
// parameters, never pasted into the text: a value is a type and its text
// (or its bytes, for memos and pictures), turned into the engine's form by
// the expression engine's conversions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/ksdben/database_manager.h"

namespace ks {

struct TSqlValue {
  uint8_t Type = 0;     // KSDB_TYPE_...
  uint8_t SubType = 0;  // KSDB_SUBTYPE_...
  std::string Text;     // the value as text, or the bytes of a BLOB
  bool IsNull = false;
};

TSqlValue SqlInt(int64_t Value);
TSqlValue SqlSmallInt(int32_t Value);
TSqlValue SqlStr(const std::string& Value);
TSqlValue SqlBool(bool Value);
TSqlValue SqlDate(const std::string& IsoDate);            // "yyyy-mm-dd"
TSqlValue SqlTimestamp(const std::string& IsoTimestamp);  // "yyyy-mm-dd hh:mm:ss"
TSqlValue SqlMoney(double Value);
TSqlValue SqlMemo(const std::string& Value);
TSqlValue SqlGraphic(const std::string& Bytes);
TSqlValue SqlNull(uint8_t Type);

// A row to insert: column names (the program's own, never outside text)
// with their values.
using TSqlRow = std::vector<std::pair<std::string, TSqlValue>>;

// Prepares Sql on Db, runs it with Values as its parameters in order of
// appearance (the "?" marks), and returns the rows it affected.  Raises the
// engine's error.
int32_t ExecuteSql(ksdb::TKSDBDatabaseManager& Db, const std::string& Sql, const std::vector<TSqlValue>& Values = {});

// INSERT INTO Table (columns of Row) VALUES (one "?" parameter each).
void InsertRow(ksdb::TKSDBDatabaseManager& Db, const std::string& Table, const TSqlRow& Row);

// Runs each statement of Script; an error names the statement's line.
void ExecuteScript(ksdb::TKSDBDatabaseManager& Db, const std::string& Script, const std::string& ScriptName);

}  // namespace ks
