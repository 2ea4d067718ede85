/*
 * Keeps the one last-error record of the process, with the operating-system and socket numbers
 * waiting for the next raise, behind a single recursive lock. A raise fills the record, and the
 * exception it throws reads code text, names and position back out of it before the lock is let
 * go. The readers return copies, so no caller holds a reference into the shared state.
 */
#include "engine/storage/ksdben/engine_error.h"

namespace ksdb {

namespace {

// The pending numbers sit outside the record, because a raise replaces the record as a whole and
// must still find them.
struct ErrorState {
  std::recursive_mutex section;
  TKSDBLastError last;
  int32_t pendingOSError = 0;
  int32_t pendingSocketError = 0;
};

// Constructed on first use and never destroyed, so errors raised while the
// process shuts down (static destructors) still find it.
ErrorState& State() {
  static ErrorState* state = new ErrorState;
  return *state;
}

}  // namespace

std::recursive_mutex& KSDBErrorSection() { return State().section; }

EKSDBEngineError::EKSDBEngineError(uint16_t errorCode)
    : ks::EDatabaseError(std::string()), FErrorCode(errorCode) {
  // The base class starts with an empty text, since the message can only be composed once the
  // record is locked.
  ErrorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.section);
  const TKSDBErrorContext& c = s.last.Context;
  std::string text = KSDBFormatErrorMessage(errorCode, c, s.last.OSErrorNumber);
  FOSErrorCode = s.last.OSErrorNumber;
  FSocketErrorCode = s.last.SocketErrorNumber;
  FErrorRemoteName = c.RemoteName;
  FErrorUserName = c.UserName;
  FErrorDatabaseName = c.DatabaseName;
  FErrorTableName = c.TableName;
  FErrorFieldName = c.FieldName;
  FErrorIndexName = c.IndexName;
  FErrorMessage = c.Message;
  FErrorProcedureName = c.ProcedureName;
  FErrorEventName = c.EventName;
  FErrorLine = c.Line;
  FErrorColumn = c.Column;
  SetMessage("KSDB Engine Error # " + std::to_string(errorCode) + " " + text);
}

// Called directly, without KSDBRaiseError, this reuses the context of the previous error and
// leaves the pending numbers waiting.
void RaiseEngineError(uint16_t errorCode) { throw EKSDBEngineError(errorCode); }

void KSDBRaiseError(uint16_t errorCode, const TKSDBErrorContext& context) {
  ErrorState& s = State();
  // Held until the exception has been built; the guard is released as the
  // exception leaves this routine.
  std::lock_guard<std::recursive_mutex> lock(s.section);
  s.last = TKSDBLastError();
  s.last.ErrorNumber = errorCode;
  s.last.OSErrorNumber = s.pendingOSError;
  s.last.SocketErrorNumber = s.pendingSocketError;
  s.last.Context = context;
  s.pendingOSError = 0;
  s.pendingSocketError = 0;
  RaiseEngineError(errorCode);
}

void KSDBSetPendingOSError(int32_t engineCode) {
  std::lock_guard<std::recursive_mutex> lock(State().section);
  State().pendingOSError = engineCode;
}

void KSDBSetPendingSocketError(int32_t socketErrorNumber) {
  std::lock_guard<std::recursive_mutex> lock(State().section);
  State().pendingSocketError = socketErrorNumber;
}

int32_t KSDBPendingOSError() {
  std::lock_guard<std::recursive_mutex> lock(State().section);
  return State().pendingOSError;
}

int32_t KSDBPendingSocketError() {
  std::lock_guard<std::recursive_mutex> lock(State().section);
  return State().pendingSocketError;
}

TKSDBLastError KSDBLastError() {
  std::lock_guard<std::recursive_mutex> lock(State().section);
  // The copy is complete before the guard releases the lock, so it never mixes two errors.
  return State().last;
}

std::string KSDBGetErrorString(uint16_t errorCode) {
  ErrorState& s = State();
  std::lock_guard<std::recursive_mutex> lock(s.section);
  // The code need not be the recorded one; the names filled in are still those of the last raise.
  return KSDBFormatErrorMessage(errorCode, s.last.Context, s.last.OSErrorNumber);
}

uint16_t KSDBConvertExceptionToCode(const std::exception& e) {
  // The pointer form of the cast gives nullptr for a foreign exception instead of throwing;
  // classes derived from the engine's exception match too.
  if (auto* engine = dynamic_cast<const EKSDBEngineError*>(&e)) return engine->ErrorCode();
  return KSDB_OSUNKNOWN;
}

}  // namespace ksdb
