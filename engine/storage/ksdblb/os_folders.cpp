// Making the entries of a folder durable.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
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
  const int result = HookBeforeSync() ? 0 : ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems keep no folder buffers to sync and say so.
  if (result != 0 && error != EINVAL && error != ENOTSUP) return Fail(error);
  HookFolderSynced();
  return true;
}

int64_t KSDBFolderModified(const std::string& Folder) {
  // Asked at every table open: one call when the folder is there as named.
  std::string native;
  struct stat info {};
  KSDBCountFileCall(false);
  if (!ResolveAndStat(Folder.empty() ? std::string(".") : Folder, native, info)) return -1;
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

int64_t KSDBNowNanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace ksdb
