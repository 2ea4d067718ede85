// Small helpers of the shared routines over TDM1's shared tables.
#pragma once

#include "engine/access/table.h"

namespace ks {

// The table, opened when it is closed.
inline ksdb::TKSDBTable& OpenShared(ksdb::TKSDBTable* aTable) {
  if (!aTable->Active()) aTable->Open();
  return *aTable;
}

// The table, refreshed when open and opened when closed.
inline ksdb::TKSDBTable& RefreshedShared(ksdb::TKSDBTable* aTable) {
  if (aTable->Active()) {
    aTable->Refresh();
  } else {
    aTable->Open();
  }
  return *aTable;
}

}  // namespace ks
