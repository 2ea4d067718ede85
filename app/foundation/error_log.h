// The error log (table Error_Log), the program's own exception classes and
// the advice for errors raised while a dataset row is edited, posted or
// deleted.
#pragma once

#include <exception>
#include <string>

#include "platform/data/dataset.h"
#include "platform/runtime/sysutils.h"

namespace ks {

// A required value is missing: shown as information, not logged.
class EDBEditError : public Exception {
 public:
  using Exception::Exception;
};
// Nothing to show: shown as information, not logged.
class ENoRecordsToDisplayError : public Exception {
 public:
  using Exception::Exception;
};
// A record a routine needs is missing: logged and shown by the callers.
class ERecordNotFoundError : public Exception {
 public:
  using Exception::Exception;
};
// The deletion of a user account failed.
class EDeleteDBUserError : public Exception {
 public:
  using Exception::Exception;
};

// Appends one row to Error_Log through TDM1's tblError_Log: the moment of
// the UI clock, the current user (0 and an empty screen name before login),
// Text and the program version.  A failure reaches the caller; no insert is
// left pending either way.  Before TDM1 exists the line goes to standard
// error instead, the moment in front of it.
void WriteErrorLog(const std::string& Text);

// Plain words for an engine error that trying again cannot mend: a damaged
// table, named by its file, with what to do (restore a backup, or repair it
// with the database utilities where they exist, else ask the
// administrator); a folder the engine may not write, named; or a journal
// or lock file the account may not read or write, named with the table it
// keeps from opening or changing.  Empty for any other error.
std::string PlainEngineErrorAdvice(const std::exception& E);

// The advice for an error of a dataset operation, and what the dataset
// does next: the shared body of the edit, post and delete error handlers.
// Engine errors are decided by their code; EDBEditError and
// ENoRecordsToDisplayError are shown as information and fail; any other
// failure is shown, logged and raised again as a plain Exception.  The
// screen cursor is the arrow afterwards.
TDataAction HandleDataSetError(TDataSet* DataSet, const std::exception& E);

}  // namespace ks
