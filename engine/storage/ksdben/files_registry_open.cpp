// Whether this process holds a file open, asked without opening it.
#include <mutex>
#include <shared_mutex>

#include "engine/storage/ksdben/files.h"

namespace ksdb {

bool TKSDBFileRegistry::FileIsOpen(const std::string& Value, bool IsMemory) {
  std::shared_lock<TKSDBReadWriteLock> hold(Section(IsMemory));
  const TKSDBFile* file = FindFile(Value, IsMemory);
  return file != nullptr && file->UseCount() > 0;
}

}  // namespace ksdb
