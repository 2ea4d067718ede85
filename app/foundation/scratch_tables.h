// A window's own tables in the in-memory database.
#pragma once

#include <exception>

#include "engine/access/table.h"

namespace ks {

// Closes aTable, drops it from the in-memory database and frees it; aTable
// is null afterwards.  A table that cannot be dropped goes with the session.
inline void FreeScratchTable(ksdb::TKSDBTable*& aTable) {
  if (aTable == nullptr) return;
  try {
    aTable->Close();
    if (aTable->Exists()) aTable->DeleteTable();
  } catch (const std::exception&) {
    // The in-memory database goes with the session.
  }
  delete aTable;
  aTable = nullptr;
}

}  // namespace ks
