// The engine's exception and the engine-wide last-error record.
//
// Every failure of the engine reaches its callers as one exception class,
// EKSDBEngineError, carrying the error code, the code's message filled with
// the context, and the context names themselves.  Errors are raised through
// KSDBRaiseError (or the engine manager's RaiseError, which forwards here):
// it stores the context in the last-error record under the record's lock,
// builds the exception from that record while still holding the lock, and
// throws it.  So the message and the context of one error always belong
// together, even when two threads raise at the same time.
//
// The record is process-wide and usable from the first moment of the
// process, before any engine manager is initialised, so every layer of the
// engine can raise from the start.
//
// Pending numbers: the operating-system and socket error numbers are set
// just before a raise (KSDBSetPendingOSError / ...SocketError); the next
// raised error takes them over and clears them, so a later error never
// inherits them.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

#include "engine/storage/ksdbcn/errors.h"
#include "platform/runtime/sysutils.h"

namespace ksdb {

// The last error recorded by the engine.
struct TKSDBLastError {
  uint16_t ErrorNumber = 0;
  int32_t OSErrorNumber = 0;
  int32_t SocketErrorNumber = 0;
  TKSDBErrorContext Context;
};

class EKSDBEngineError : public ks::EDatabaseError {
 public:
  // Takes the message and the context from the last-error record; the text is
  // "KSDB Engine Error # <code> <message>".
  explicit EKSDBEngineError(uint16_t errorCode);

  uint16_t ErrorCode() const { return FErrorCode; }
  int32_t OSErrorCode() const { return FOSErrorCode; }
  int32_t SocketErrorCode() const { return FSocketErrorCode; }
  const std::string& ErrorRemoteName() const { return FErrorRemoteName; }
  const std::string& ErrorUserName() const { return FErrorUserName; }
  const std::string& ErrorDatabaseName() const { return FErrorDatabaseName; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  const std::string& ErrorFieldName() const { return FErrorFieldName; }
  const std::string& ErrorIndexName() const { return FErrorIndexName; }
  const std::string& ErrorMessage() const { return FErrorMessage; }
  const std::string& ErrorProcedureName() const { return FErrorProcedureName; }
  const std::string& ErrorEventName() const { return FErrorEventName; }
  int32_t ErrorLine() const { return FErrorLine; }
  int32_t ErrorColumn() const { return FErrorColumn; }

 private:
  uint16_t FErrorCode;
  int32_t FOSErrorCode = 0;
  int32_t FSocketErrorCode = 0;
  std::string FErrorRemoteName;
  std::string FErrorUserName;
  std::string FErrorDatabaseName;
  std::string FErrorTableName;
  std::string FErrorFieldName;
  std::string FErrorIndexName;
  std::string FErrorMessage;
  std::string FErrorProcedureName;
  std::string FErrorEventName;
  int32_t FErrorLine = 0;
  int32_t FErrorColumn = 0;
};

// Builds the exception for ErrorCode from the current last-error record and
// throws it.  The only place that creates EKSDBEngineError.
[[noreturn]] void RaiseEngineError(uint16_t errorCode);

// Records Context (and the pending numbers) as the last error and raises
// ErrorCode.  Callers fill only the names their message uses:
//   KSDBRaiseError(KSDB_OSENOENT, {.TableName = name});
[[noreturn]] void KSDBRaiseError(uint16_t errorCode, const TKSDBErrorContext& context = {});

// The pending numbers the next raised error takes over.
void KSDBSetPendingOSError(int32_t engineCode);
void KSDBSetPendingSocketError(int32_t socketErrorNumber);
int32_t KSDBPendingOSError();
int32_t KSDBPendingSocketError();

// A copy of the last-error record, taken under its lock.
TKSDBLastError KSDBLastError();

// The message of ErrorCode filled from the last-error record (at most 254
// characters).
std::string KSDBGetErrorString(uint16_t errorCode);

// The code of E when it is an engine error, else 11047 (KSDB_OSUNKNOWN).
uint16_t KSDBConvertExceptionToCode(const std::exception& e);

// The lock that guards the last-error record.  Recursive: the exception's
// constructor takes it again inside a raise.
std::recursive_mutex& KSDBErrorSection();

}  // namespace ksdb
