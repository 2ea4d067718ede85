// What the storage torture tests share: the club tables they hammer, a
// model of what was committed, and reading a table back into that model.
//
// Short by default; KS_TORTURE_LONG=1 in the environment runs the long mode
// (many more operations and rounds).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"
#include "engine/storage/ksdben/table_repair.h"
#include "tests/support/ksdb_tables.h"

namespace kstest::torture {

inline bool LongMode() {
  const char* v = std::getenv("KS_TORTURE_LONG");
  return v != nullptr && *v != '\0' && *v != '0';
}

// Code -> points: the contents of one club table.
using TContents = std::map<int32_t, int32_t>;

// The record with Code through the unique ByCode index, into Record.
inline bool FindCode(ksdb::TKSDBCursor& Cursor, int32_t Code, std::vector<uint8_t>& Record) {
  std::vector<uint8_t> key(Cursor.RecordSize(), 0);
  Cursor.InitRecord(key.data());
  Cursor.PutField(2, key.data(), &Code);
  Cursor.SetIndexName("ByCode");
  Record.assign(Cursor.RecordSize(), 0);
  return Cursor.Find(false, key.data(), 1, false, 0, Record.data());
}

// Every record of the table, walked in ByCode order.
inline TContents ReadContents(ksdb::TKSDBCursor& Cursor) {
  TContents contents;
  std::vector<uint8_t> r(Cursor.RecordSize());
  Cursor.SetIndexName("ByCode");
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(r.data()) == 0) {
    tables::TClubber c = tables::ReadClubber(Cursor, r.data());
    contents[c.Code] = c.Points;
  }
  return contents;
}

// Verifies Table; when that fails, repairs it and verifies again.  Returns
// the log lines of every run for the failure message; Clean tells whether the
// first verification passed, Valid whether the table verifies at the end.
struct TRecovery {
  bool Clean = false;
  bool Valid = false;
  std::string Log;
};

inline TRecovery VerifyOrRepair(ksdb::TKSDBDatabaseManager& Db, const std::string& Table) {
  struct Lines : ksdb::TKSDBRepairLog {
    std::string Text;
    void LogMessage(const std::string& line) override { Text += line + "\n"; }
  };
  TRecovery r;
  Lines log;
  r.Clean = ksdb::KSDBRepairTable(Db, Table, {.VerifyOnly = true}, &log);
  r.Valid = r.Clean;
  if (!r.Clean) {
    ksdb::KSDBRepairTable(Db, Table, {}, &log);
    r.Valid = ksdb::KSDBRepairTable(Db, Table, {.VerifyOnly = true}, &log);
  }
  r.Log = log.Text;
  return r;
}

}  // namespace kstest::torture
