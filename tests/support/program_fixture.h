// The program's tables for the SQL tests: the schema script with the
// scratch tables of the in-memory database, optionally populated from the
// delimited files of tests/data/sql/fixture (a few rows in each table the
// program's statements read), and the program's statements of
// tests/data/sql/program_statements.txt with their parameter values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/ksdbcn/formats.h"
#include "engine/storage/ksdben/database_manager.h"
#include "engine/sql/ksdbsql/statement.h"

namespace kstest::program {

// tests/data/sql of the source tree.
std::string DataDir();

// Prepares and executes Sql on Db; the rows it affected.
int32_t RunSql(ksdb::TKSDBDatabaseManager& Db, const std::string& Sql);

// Creates the program's tables in Db and the scratch tables in the
// session's "Memory" database; Populated loads the fixture's rows.
void CreateProgramTables(ksdb::TKSDBDatabaseManager& Db, bool Populated);

// A statement parameter as the data file writes it: a type (int, str,
// date, timestamp, bool) and the value's text.
struct TParameterValue {
  std::string Type;
  std::string Text;
};

struct TProgramStatement {
  std::string Sql;
  std::vector<TParameterValue> Params;
  std::string Shape;  // single, joined, subselect, setop, other
  bool Memory = false;
  int32_t Rows = -1;  // -1: no count fixed
  std::string Run;    // empty: not one of the checked runs
  int32_t Line = 0;   // of the entry's "sql:" line in the file
};
std::vector<TProgramStatement> ReadProgramStatements();

// The parameter block of ExecuteStatement for a list of values: one
// definition per value, each value after its null-flag byte.
class TParameterBlock {
 public:
  explicit TParameterBlock(const std::vector<TParameterValue>& Values);
  uint16_t Count() const { return static_cast<uint16_t>(FDefinitions.size()); }
  const ksdb::TKSDBFieldDefinition* const* Definitions() const { return FPointers.data(); }
  // The block the statement reads the values from; valid while this lives.
  const ksdb::TKSDBParameterBlock* Buffer() const {
    FBlock.RecordBuffer = FBuffer.data();
    FBlock.RecordSize = FBuffer.size();
    return &FBlock;
  }

 private:
  std::vector<std::unique_ptr<ksdb::TKSDBFieldDefinition>> FDefinitions;
  std::vector<const ksdb::TKSDBFieldDefinition*> FPointers;
  std::vector<uint8_t> FBuffer;
  mutable ksdb::TKSDBParameterBlock FBlock;
};

}  // namespace kstest::program
