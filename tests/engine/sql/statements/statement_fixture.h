// A database over a fresh folder with the expression engine installed, and
// the few ways the statement tests run SQL on it: one statement, a script of
// statements, and a statement that must fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/sql/ksdbsql.h"
#include "tests/support/ksdb_tables.h"
#include "tests/support/sql_script.h"
#include "tests/support/temp_dir.h"

namespace kstest::sql {

// An error as the caller sees it: the code and the message without the
// "KSDB Engine Error # n " prefix.
struct TSqlError {
  uint16_t Code = 0;
  std::string Message;
  int32_t Line = 0;
};

class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  ksdb::TKSDBDatabaseManager& Db() { return session->Db(); }
  ksdb::TKSDBSessionManager& Session() { return session->Session(); }

  // A new prepared statement of the database, freed by TearDown.
  ksdb::TKSDBStatementManager& NewStatement();
  // Prepares and executes Sql; the affected rows.
  int32_t Run(const std::string& Sql, int32_t Line = 1, int32_t Column = 1);
  void RunScript(const std::string& Script);
  // The error of preparing and executing Sql; fails the test when it runs.
  TSqlError Fails(const std::string& Sql, int32_t Line = 1, int32_t Column = 1);
  // The table's files in the folder ("x.dat", "x.idx" ...), sorted.
  std::vector<std::string> Files() const;

  // Rows through a cursor, for the tables the statements then change.
  // Integers, texts and booleans are written to the column of that name.
  using TValue = std::variant<int32_t, std::string, bool>;
  using TRow = std::vector<std::pair<std::string, TValue>>;
  void Append(const std::string& Table, const std::vector<TRow>& Rows);
  // Every record in physical order, each column as text ("" when blank,
  // "T"/"F" for booleans).
  std::vector<std::map<std::string, std::string>> Rows(const std::string& Table);
  // The columns in position order as "name type(length)" plus " NOT NULL"
  // and " DEFAULT x" where set.
  std::vector<std::string> Layout(const std::string& Table);

  TempDir dir;
  std::unique_ptr<tables::TSession> session;
  std::vector<ksdb::TKSDBStatementManager*> statements;
};

TSqlError ErrorOf(const std::function<void()>& Action);

}  // namespace kstest::sql
