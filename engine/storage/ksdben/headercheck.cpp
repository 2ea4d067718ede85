/*
 * Keeps one callback for the whole process that maps a cursor to its repair log; a mutex guards
 * it, and lookups call a copy after releasing the lock, so the callback may itself use these
 * functions.
 */
#include "engine/storage/ksdben/headercheck.h"

#include <mutex>

namespace ksdb {

namespace {

std::mutex& ProviderSection() {
  static std::mutex section;
  return section;
}

TKSDBCursorRepairLog& Provider() {
  static TKSDBCursorRepairLog provider;
  return provider;
}

}  // namespace

void KSDBSetCursorRepairLog(TKSDBCursorRepairLog provider) {
  std::lock_guard<std::mutex> lock(ProviderSection());
  Provider() = std::move(provider);
}

TKSDBRepairLog* KSDBCursorRepairLog(TKSDBCursor* cursor) {
  TKSDBCursorRepairLog provider;
  {
    std::lock_guard<std::mutex> lock(ProviderSection());
    provider = Provider();
  }
  return provider && cursor ? provider(cursor) : nullptr;
}

}  // namespace ksdb
