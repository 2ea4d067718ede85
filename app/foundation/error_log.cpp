/*
 * Turns failures into a message for the user, a row in the error log and an answer for the
 * dataset. HandleDataSetError sorts an exception by its type and passes engine errors to
 * EngineErrorAction, which chooses by code between retry, abort, fail and a new exception.
 * PlainEngineErrorAdvice supplies the text for damaged tables and can be called on its own.
 * WriteErrorLog may throw, and then its error replaces the action that would have been returned.
 * The one state kept here between calls is the count of access denials per dataset.
 */
#include "app/foundation/error_log.h"

#include <filesystem>
#include <iostream>
#include <map>
#include <utility>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "engine/access/engine.h"
#include "engine/access/table.h"
#include "engine/storage/ksdben/engine_error.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Engine error codes with advice of their own.
constexpr uint16_t kAccessDenied = 11013;
constexpr uint16_t kRecordLockFailed = 10258;
constexpr uint16_t kKeyOrRecordDeleted = 8708;
constexpr uint16_t kHeaderCorrupt = 8961;
constexpr uint16_t kFileCorrupt = 8962;
constexpr uint16_t kMemoCorrupt = 8963;
constexpr uint16_t kIndexCorrupt = 8965;
constexpr uint16_t kReadError = 9217;
constexpr uint16_t kWriteError = 9218;
constexpr uint16_t kKeyViolation = 9729;
constexpr uint16_t kFileAccess = 11048;
constexpr uint16_t kFileWriteAccess = 11049;

// An operation denied access this many times in a row fails.
constexpr int kAccessDeniedRetries = 2;

const char* const kAntiVirusAdvice =
    "The anti-virus software may have interfered with the database engine's TEMP files. As a test, please "
    "temporarily disable your AV software and run this procedure again.";
const char* const kAntiVirusExclusions =
    "You may be able to adjust the settings of your anti-virus program to exclude specific folders or file types "
    "from being scanned, or you may be able to change the AV options to scan \"Programs files and documents only\" "
    "instead of scanning \"All Files\". If you can exclude specific file extensions, try excluding \".tmpd\" and "
    "\".tmpi\" and \".tmpb\".  If this problem persists, contact Tech Support.";
const char* const kRecordLockedQuestion =
    "The record you are trying to edit is currently locked. Do you want to try to edit this record again? ";
const char* const kRecordLockedNote =
    "Note:  If you are running the database over a network, you are most likely seeing this message because "
    "another user is currently editing this record.";
const char* const kRecordChanged =
    "The record you are trying to edit has been modified since it was last retrieved, the record will now be "
    "refreshed.";
const char* const kWriteAdvice =
    "Warning! The database is unable to write data. This may be caused by a damaged file, or you may have run out "
    "of storage space on the drive. First check for available drive space and if that is not the problem, run the "
    "REPAIR utility found under Admin > Database Utilities, then exit and restart KSdb. ";
const char* const kDuplicateKeyAdvice =
    "A record with the same key value(s) already exists, please change the record to make the value(s) unique and "
    "re-post the record.";

// These are the same five codes as the shared case group in EngineErrorAction. Keep both in step:
// a code added only there would find no advice in PlainEngineErrorAdvice and show an empty
// message.
bool IsDamagedTable(uint16_t Code) {
  return Code == kHeaderCorrupt || Code == kFileCorrupt || Code == kMemoCorrupt || Code == kIndexCorrupt ||
         Code == kReadError;
}

// The file of E's table the code points at, without its folder ("" when
// the error names no table).
std::string TableFileOf(const ksdb::EKSDBEngineError& E) {
  if (E.ErrorTableName().empty()) return std::string();
  const ksdb::TKSDBEngine* engine = ksdb::GetDefaultEngine();
  // Without an engine to ask for its extensions the data file is assumed, whatever the code: table
  // Person gives "Person.dat".
  if (engine == nullptr) return E.ErrorTableName() + ".dat";
  // Index and memo damage point at files of their own; header, file and read errors fall through
  // to the data file.
  if (E.ErrorCode() == kIndexCorrupt) return E.ErrorTableName() + engine->TableIndexExtension();
  if (E.ErrorCode() == kMemoCorrupt) return E.ErrorTableName() + engine->TableBlobExtension();
  return E.ErrorTableName() + engine->TableDataExtension();
}

// The folder of E's database, without a trailing slash.
std::string FolderOf(const ksdb::EKSDBEngineError& E) {
  // "/data/ks//" becomes "/data/ks". The size test keeps a lone "/" intact and protects back()
  // from an empty name.
  std::string folder = E.ErrorDatabaseName();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The file an access error's message names ("The journal /x/y cannot be
// opened for writing: ..."), or "" when it names none.
std::string AccessFileOf(const ksdb::EKSDBEngineError& E) {
  const std::string& message = E.ErrorMessage();
  const size_t end = message.find(" cannot be opened for ");
  if (end == std::string::npos) return std::string();
  // For "The journal /x/y cannot be opened for writing" the lead is 12 characters long and the
  // path ends at 16, so substr(12, 4) gives "/x/y".
  for (const char* lead : {"The lock file ", "The journal "}) {
    const std::string prefix = lead;
    // The lead has to stand at the very start, and the path must have at least one character.
    // Without the second test the unsigned subtraction below could wrap round and return the rest
    // of the message.
    if (message.compare(0, prefix.size(), prefix) == 0 && end > prefix.size()) {
      return message.substr(prefix.size(), end - prefix.size());
    }
  }
  return std::string();
}

// The access-denied failures of the operation each dataset is retrying.
struct TDeniedCount {
  uint64_t Operation = 0;
  int Failures = 0;
};
// The map is built at the first call, so it needs no place in the start-up order of global
// objects. The dataset pointer serves only as a key and is not followed.
std::map<const TDataSet*, TDeniedCount>& DeniedCounts() {
  static std::map<const TDataSet*, TDeniedCount> counts;
  return counts;
}

TDataAction EngineErrorAction(TDataSet* DataSet, const ksdb::EKSDBEngineError& E) {
  const std::string message = E.what();
  const std::string twoBreaks = std::string(LineBreak) + LineBreak;
  switch (E.ErrorCode()) {
    case kAccessDenied: {
      TDeniedCount& count = DeniedCounts()[DataSet];
      // Calls without a dataset share one entry, the null key with operation 0.
      const uint64_t operation = DataSet != nullptr ? DataSet->OperationSerial() : 0;
      // A retry keeps the operation number, a new operation brings another. This starts the count
      // afresh even when an earlier operation succeeded after a retry and left its entry behind.
      if (count.Operation != operation) count = TDeniedCount{operation, 0};
      // With a limit of 2, the first and second denial show the advice and retry; the third makes
      // the count 3, drops the entry and fails. The reference count is invalid after the erase.
      if (++count.Failures > kAccessDeniedRetries) {
        // Denied again and again: the engine's error reaches the caller.
        DeniedCounts().erase(DataSet);
        return daFail;
      }
      ShowWarningMessage(kAntiVirusAdvice + twoBreaks + kAntiVirusExclusions);
      return daRetry;
    }
    // The user decides here, so there is no limit on the number of retries, and nothing is logged.
    case kRecordLockFailed:
      return AskYesNo(kRecordLockedQuestion + twoBreaks + kRecordLockedNote, TMsgDlgType::Warning) ? daRetry
                                                                                                  : daAbort;
    case kKeyOrRecordDeleted: {
      ShowInformationMessage(kRecordChanged);
      // In a post the row is no longer edited after the cancel: running the
      // post again would fail, so the change is dropped and the fresh values
      // shown.  An edit or a delete is tried again on the fresh row.
      const bool posting = DataSet != nullptr && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
      if (DataSet != nullptr) {
        DataSet->Cancel();
        DataSet->Refresh();
      }
      return posting ? daAbort : daRetry;
    }
    case kHeaderCorrupt:
    case kFileCorrupt:
    case kMemoCorrupt:
    case kIndexCorrupt:
    case kReadError:
      // The engine's own text is logged before the box opens, so the row is written even if the
      // program ends while the box waits. The user sees the plain advice instead.
      WriteErrorLog(message);
      ShowWarningMessage(PlainEngineErrorAdvice(E));
      return daFail;
    case kWriteError:
      WriteErrorLog(message);
      ShowWarningMessage(kWriteAdvice + twoBreaks + message);
      return daFail;
    case kKeyViolation:
      WriteErrorLog(message);
      ShowWarningMessage(kDuplicateKeyAdvice);
      // The user has been told already, so abort adds no second message. The row stays open for a
      // changed key and another post.
      return daAbort;
    default:
      // Here the box comes before the log, so the user sees the text even if logging fails. The
      // exception thrown afterwards is a plain one: the engine code is lost, and
      // PlainEngineErrorAdvice returns an empty text for it.
      ShowWarningMessage(message);
      WriteErrorLog(message);
      throw Exception(message);
  }
}

}  // namespace

std::string PlainEngineErrorAdvice(const std::exception& E) {
  // The pointer form of the cast gives null for any other exception, so callers may pass whatever
  // they caught and test the result for empty.
  const auto* engineError = dynamic_cast<const ksdb::EKSDBEngineError*>(&E);
  if (engineError == nullptr) return std::string();
  const std::string twoBreaks = std::string(LineBreak) + LineBreak;
  const std::string file = TableFileOf(*engineError), folder = FolderOf(*engineError);
  if (IsDamagedTable(engineError->ErrorCode())) {
    // The repair utility is suggested only where its dialog is registered; otherwise the user is
    // sent to the administrator.
    const bool utilities = TFormManager::DialogClassRegistered(DatabaseUtilitiesDialogClass);
    // The folder is named only together with a file. A damaged data file of Person in /data/ks
    // reads "/data/ks/Person" plus the engine's data extension.
    const std::string what = file.empty()     ? std::string("A table file of the database")
                             : folder.empty() ? "The table file " + file
                                              : "The table file " + folder + "/" + file;
    return what + " is damaged." + twoBreaks +
           (utilities ? "Restore a backup, or repair the database under Admin > Database Utilities."
                      : "Ask your administrator to restore a backup of the database or to repair it.");
  }
  // Without a folder there is nothing useful to name, so the error passes the remaining test as
  // well and ends with the empty text.
  if (engineError->ErrorCode() == kAccessDenied && !folder.empty()) {
    const std::string what = file.empty() ? std::string("in the folder ") : "the file " + file + " in the folder ";
    return "Your account may not write " + what + folder + "." + twoBreaks +
           "Ask your administrator to give your account write access to that folder.";
  }
  if (engineError->ErrorCode() == kFileAccess || engineError->ErrorCode() == kFileWriteAccess) {
    const bool opening = engineError->ErrorCode() == kFileAccess;
    const std::filesystem::path path = AccessFileOf(*engineError);
    const std::string place = path.empty() ? std::string("a file of the database")
                              : path.has_parent_path()
                                  ? "the file " + path.filename().string() + " in the folder " +
                                        path.parent_path().string()
                                  : "the file " + path.string();
    const std::string table = engineError->ErrorTableName().empty() ? std::string("the database's tables")
                                                                    : "the table " + engineError->ErrorTableName();
    const std::string& message = engineError->ErrorMessage();
    // The message decides first. If it names neither reading nor writing, kFileWriteAccess counts
    // as writing and kFileAccess as reading.
    const bool writing = message.find("opened for writing") != std::string::npos ||
                         (!opening && message.find("opened for reading") == std::string::npos);
    // With kFileAccess, table Person and the journal /x/y opened for writing, this says: may not
    // write the file y in the folder /x, so the table Person cannot be opened.
    return "Your account may not " + std::string(writing ? "write " : "read ") + place + ", so " + table +
           (opening ? " cannot be opened." : " cannot be changed.") + twoBreaks +
           "Ask your administrator to give your account read and write access to the files of that folder "
           "(the program's users share a group that may read and write them).";
  }
  return std::string();
}

void WriteErrorLog(const std::string& Text) {
  // Taken before the table is opened, so that a slow open does not shift the logged time.
  const TDateTime moment = UiNow();
  TDM1* dm1 = DM1();
  if (dm1 == nullptr) {
    // No table to write to yet: the line goes to standard error, so that a
    // failure of the early start-up still leaves a trace.
    std::cerr << FormatDateTime("yyyy-mm-dd hh:nn:ss", moment) << " " << Text << std::endl;
    return;
  }
  ksdb::TKSDBTable& log = *dm1->tblError_Log;
  try {
    if (!log.Active()) log.Open();
    log.Insert();
    log.FieldByName("Error_Timestamp")->SetAsDateTime(moment);
    log.FieldByName("User_Id")->SetAsInteger(CurrentUserID());
    log.FieldByName("User_Screen_Name")->SetAsString(CurrentUserScreenName());
    log.FieldByName("Error_Description")->SetAsString(Text);
    log.FieldByName("Version")->SetAsString(Version());
    log.Post();
  } catch (...) {
    // If Open or Insert itself failed there is nothing to cancel. Otherwise the half-filled row
    // would stay pending on the shared table, for the log window and for the next call.
    if (log.Active() && log.State() == dsInsert) log.Cancel();
    // Rethrows the first error with its own type, so callers can still recognise an engine error.
    throw;
  }
}

TDataAction HandleDataSetError(TDataSet* DataSet, const std::exception& E) {
  // Comes before any message box, so that the user does not have to answer under a busy cursor.
  Screen.SetCursor(TCursor::crDefault);
  // Tested first because engine errors need their code for a decision; below this point only the
  // type and the text count.
  if (const auto* engineError = dynamic_cast<const ksdb::EKSDBEngineError*>(&E)) {
    return EngineErrorAction(DataSet, *engineError);
  }
  if (dynamic_cast<const ENoRecordsToDisplayError*>(&E) != nullptr || dynamic_cast<const EDBEditError*>(&E) != nullptr) {
    ShowInformationMessage(E.what());
    return daFail;
  }
  const std::string message = E.what();
  ShowWarningMessage(message);
  WriteErrorLog(message);
  throw Exception(message);
}

}  // namespace ks
