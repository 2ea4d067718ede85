// The last operating-system error and its mapping to engine codes.

#include <string.h>
#include <unistd.h>

#include <cerrno>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"
#include "platform/runtime/encoding.h"

namespace ksdb {

namespace {

// Kept apart from errno, which any later library call may change.
thread_local int32_t t_last_error = 0;

}  // namespace

int32_t KSDBGetLastOSError() { return t_last_error; }

void KSDBSetLastOSError(int32_t Error) {
  t_last_error = Error;
  errno = Error;
}

uint16_t KSDBOSErrorToEngineCode(int32_t Error) {
  switch (Error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return KSDB_OSENOENT;
    case EMFILE:
    case ENFILE:
      return KSDB_OSEMFILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case EBUSY:  // the sharing violation
    case ETXTBSY:
      return KSDB_OSEACCES;
    case EBADF:
      return KSDB_OSEBADF;
    case ENOMEM:
      return KSDB_OSENOMEM;
    case ENODEV:
    case ENXIO:
      return KSDB_OSENODEV;
    case EXDEV:
      return KSDB_OSENOTSAM;
    default:
      return KSDB_OSUNKNOWN;
  }
}

uint16_t KSDBOSErrorToEngineCode() { return KSDBOSErrorToEngineCode(t_last_error); }

std::string KSDBSysErrorMessage(int32_t Code) {
  char buffer[257];
  // The GNU strerror_r may return a static text instead of filling buffer.
  const char* text = strerror_r(Code, buffer, sizeof buffer);
  std::string message = ks::Utf8ToWin1252Lossy(text ? text : "");
  if (message.size() > 256) message.resize(256);
  return message;
}

namespace osimpl {

bool Fail(int Error) {
  KSDBSetLastOSError(Error);
  return false;
}

void CloseKeepError(int Fd) {
  int saved = errno;
  ::close(Fd);
  errno = saved;
}

}  // namespace osimpl

}  // namespace ksdb
