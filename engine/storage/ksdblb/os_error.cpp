// The last operating-system error and its mapping to engine codes.

#include <string.h>
#include <unistd.h>

#include <cerrno>

#include "engine/storage/ksdblb/os.h"
#include "engine/storage/ksdblb/os_internal.h"
#include "platform/runtime/encoding.h"

namespace ksdb {

namespace {

// The engine's operating-system error codes.
constexpr uint16_t kOSENOENT = 11010;
constexpr uint16_t kOSEMFILE = 11012;
constexpr uint16_t kOSEACCES = 11013;
constexpr uint16_t kOSEBADF = 11014;
constexpr uint16_t kOSENOMEM = 11016;
constexpr uint16_t kOSENODEV = 11023;
constexpr uint16_t kOSENOTSAM = 11025;
constexpr uint16_t kOSUNKNOWN = 11047;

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
      return kOSENOENT;
    case EMFILE:
    case ENFILE:
      return kOSEMFILE;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case EBUSY:  // the sharing violation
    case ETXTBSY:
      return kOSEACCES;
    case EBADF:
      return kOSEBADF;
    case ENOMEM:
      return kOSENOMEM;
    case ENODEV:
    case ENXIO:
      return kOSENODEV;
    case EXDEV:
      return kOSENOTSAM;
    default:
      return kOSUNKNOWN;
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
