// What the storage torture tests share: the club tables they hammer, a
// model of what was committed, and reading a table back into that model.
//
// Short by default; KS_TORTURE_LONG=1 in the environment runs the long mode
// (many more operations and rounds).
#pragma once

#include <cstdint>
#include <cstdlib>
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

// The contents of a club table and the reads of them are the shared ones.
using tables::FindCode;
using tables::ReadContents;
using tables::TContents;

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
