// Where the header checks of the table files report what they find.
//
// Verifying and repairing a table writes one line per fault to the log of
// the cursor that runs it.  The cursor layer says how a cursor's log is
// reached (KSDBSetCursorRepairLog); the files themselves only see
// TKSDBRepairLog, so their checks can be run and tested on their own.
#pragma once

#include <functional>
#include <string>

namespace ksdb {

class TKSDBCursor;

class TKSDBRepairLog {
 public:
  virtual ~TKSDBRepairLog() = default;
  virtual void LogMessage(const std::string& Message) = 0;
};

// The log of Cursor, or nullptr when it has none (messages are then dropped).
using TKSDBCursorRepairLog = std::function<TKSDBRepairLog*(TKSDBCursor* Cursor)>;
void KSDBSetCursorRepairLog(TKSDBCursorRepairLog Provider);
TKSDBRepairLog* KSDBCursorRepairLog(TKSDBCursor* Cursor);

// Helpers for the wording the checks share: a fault found while verifying
// and the same fault when it was mended or could not be mended.
inline const char* KSDB_ERROR_FIXED = ", error fixed";
inline const char* KSDB_ERROR_NOT_FIXED = ", error cannot be fixed";

}  // namespace ksdb
