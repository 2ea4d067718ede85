// An in-memory SQLite database for the differential SQL tests: statements
// run with integer parameters, rows read back as texts the way
// sql::ResultRows reads the engine's (numbers through NumberText, NULL as
// "NULL").  LIKE is case-sensitive, as the engine's is.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/sql_results.h"

namespace kstest::sql {

class TSqliteDb {
 public:
  TSqliteDb() {
    sqlite3_open(":memory:", &FDb);
    Exec("PRAGMA case_sensitive_like = ON");
  }
  ~TSqliteDb() { sqlite3_close(FDb); }
  TSqliteDb(const TSqliteDb&) = delete;
  TSqliteDb& operator=(const TSqliteDb&) = delete;

  void Exec(const std::string& Sql) {
    if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb) + " in " + Sql);
    }
  }

  TResultRows Select(const std::string& Sql, const std::vector<int32_t>& Params) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(FDb) + " in " + Sql);
    }
    for (size_t i = 0; i < Params.size(); ++i) sqlite3_bind_int(s, static_cast<int>(i) + 1, Params[i]);
    TResultRows rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_NULL:
            row.push_back("NULL");
            break;
          case SQLITE_INTEGER:
          case SQLITE_FLOAT:
            row.push_back(NumberText(sqlite3_column_double(s, c)));
            break;
          default:
            row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        }
      }
      rows.push_back(row);
    }
    sqlite3_finalize(s);
    return rows;
  }

 private:
  sqlite3* FDb = nullptr;
};

}  // namespace kstest::sql
