// Making the entries of a folder durable.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

using namespace osimpl;

bool KSDBSyncFolder(const std::string& Folder) {
  if (FaultHit(fkFolderSync)) return false;
  const std::string native = Folder.empty() ? std::string(".") : ResolveName(Folder);
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(errno);
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems keep no folder buffers to sync and say so.
  if (result != 0 && error != EINVAL && error != ENOTSUP) return Fail(error);
  return true;
}

}  // namespace ksdb
