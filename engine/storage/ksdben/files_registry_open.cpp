// Whether this process holds a file open, asked without opening it.
#include <mutex>
#include <shared_mutex>

#include "engine/storage/ksdben/files.h"

namespace ksdb {

bool TKSDBFileRegistry::FileIsOpen(const std::string& Value, bool IsMemory) {
  std::shared_lock<TKSDBReadWriteLock> hold(Section(IsMemory));
  int32_t pos = 0;
  return FindFile(Value, IsMemory, pos) && List(IsMemory)[pos]->UseCount() > 0;
}

}  // namespace ksdb
