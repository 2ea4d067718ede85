// Looking at a file the way an open would, without opening it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"

namespace ksdb {

using namespace osimpl;

int32_t KSDBFileProbeOpen(const std::string& Name, bool ReadOnly) {
  std::string native;
  struct stat st;
  if (!ResolveAndStat(Name, native, st)) {
    // An open for reading reports a file it cannot find as missing.
    Fail(ReadOnly ? ENOENT : errno);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
    return -1;
  }
  if (ReadOnly) {
    // As an open for reading asks first whether the file is marked.
    const bool marked = !UserMayWrite(native, st);
    if (::faccessat(AT_FDCWD, native.c_str(), R_OK, AT_EACCESS) != 0) {
      Fail(errno);
      return -1;
    }
    return marked ? 2 : 1;
  }
  if (::faccessat(AT_FDCWD, native.c_str(), R_OK | W_OK, AT_EACCESS) == 0 && !ModeForbidsWrite(st)) return 0;
  // Refused writing, the open tries reading; only a refusal of access
  // marks the file.
  int writeError = 0;
  if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0) {
    writeError = errno;
  } else if (ModeForbidsWrite(st)) {
    writeError = EACCES;
  }
  if (::faccessat(AT_FDCWD, native.c_str(), R_OK, AT_EACCESS) != 0) {
    Fail(errno);
    return -1;
  }
  if (writeError == 0) return 0;
  return writeError == EACCES ? 2 : 1;
}

}  // namespace ksdb
