// The runner of the numbered content updates, its failure summary and the
// notice about checked-out Secondary copies.
#include <string>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/updates/form_updates.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// This text is stored in history rows and recognised there by its exact ending. If the wording
// changes, rows carrying the old one get the new suffix added behind it.
const char* const kUpdateRetrySuffix = " ... the update will be re-applied at next restart";
const char* const kUpdateNotNeeded = "Not needed: this database already holds the content of update 348.";

// Reopens the shared table when it is closed, so callers fetch it afresh after running code that
// may have closed it.
ksdb::TKSDBTable& UpdateHistoryTable() {
  ksdb::TKSDBTable& history = *DM1()->tblUpdate_History;
  if (!history.Active()) history.Open();
  return history;
}

// A hit also moves the table's cursor to the row, and the Edit calls that follow depend on that
// position.
bool FindUpdateHistoryRow(ksdb::TKSDBTable& History, int Number) { return History.FindKey({Variant(Number)}); }

void LetRunnerMessagesThrough() {
  if (Application != nullptr) Application->ProcessMessages();
}

void RunnerPause(uint32_t Ms) {
  if (Application != nullptr) Application->Sleep(Ms);
}

// The length test comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool EndsWithText(const std::string& Text, const std::string& End) {
  return Text.size() >= End.size() && Text.compare(Text.size() - End.size(), End.size(), End) == 0;
}

}  // namespace

bool TFormUpdates::NoOtherUsersLoggedIn() {
  // Maintenance mode keeps new logins out but not the copies already in,
  // and the bodies change tables those copies hold open.
  if (TRavirQuery("select Count(User_ID) from DB_User where Is_Logged_In = True").IntScalar() <= 1) return true;
  // One login is taken as the user's own, so the list is built only from two upwards, and it
  // leaves out the current user: with three logged in, the message names the other two.
  TRavirQuery names("select Screen_Name from DB_User where Is_Logged_In = True and User_ID <> :vUser order by "
                    "Screen_Name");
  names.Int("vUser", CurrentUserID());
  ksdb::TKSDBQuery& q = names.Open();
  std::string list;
  for (; !q.Eof(); q.Next()) {
    if (!list.empty()) list += ", ";
    list += q.FieldByName("Screen_Name")->AsString();
  }
  q.Close();
  FRefusedForOtherUsers = true;
  ShowInformationMessage("Updates are waiting to be applied, but other users are logged in: " + list +
                         ". Ask them to exit the program, then restart it so that the updates can run. (An "
                         "administrator can log off users under Admin > Users > Logout User.)");
  return false;
}

void TFormUpdates::MendUpdateErrorColumn() {
  ksdb::TKSDBTable& history = UpdateHistoryTable();
  // A column that is already a memo needs nothing, so the table is altered at most once. This runs
  // before the series because a failing update writes its message, of whatever length, to this
  // column.
  if (history.FieldByName("Update_Error")->DataType() == ftMemo) return;
  // Closed around the ALTER so that this program's own open table does not stand in the way of the
  // restructuring, then opened again for the steps that follow.
  history.Close();
  TRavirQuery("ALTER TABLE \"Update_History\" REDEFINE \"Update_Error\" MEMO").Exec();
  history.Open();
}

void TFormUpdates::RecordContentAlreadyPresent() {
  // A folder made by this program before the series was recorded: its
  // history is empty while its catalogue already has the column that
  // update 337 adds.
  const int rows = TRavirQuery("select Count(Update_ID) from Update_History where Update_ID >= :vFirst and "
                               "Update_ID <= :vLast")
                       .Int("vFirst", kFirstUpdateNumber)
                       .Int("vLast", kLastUpdateNumber)
                       .IntScalar();
  // A single row in the range is enough to show that the series has been recorded here, and the
  // normal run then decides number by number. For the same reason this must come before the loop
  // in RunUpdates, which adds rows itself.
  if (rows > 0) return;
  bool current = false;
  {
    ksdb::TKSDBTable inventory(nullptr);
    inventory.SetDatabaseName(RavirDatabaseName);
    inventory.SetTableName("Inventory");
    if (!inventory.Exists()) return;
    inventory.Open();
    // FindField returns null for an unknown column, where FieldByName would raise, so a missing
    // column simply means that the updates still have to run.
    current = inventory.FindField("Update_Required") != nullptr;
    inventory.Close();
  }
  if (!current) return;
  ksdb::TKSDBTable& history = UpdateHistoryTable();
  // All 28 numbers from 321 to 348 are written as succeeded, so RunOneUpdate returns early for
  // each of them and no body runs.
  for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n) {
    history.Append();
    history.FieldByName("Update_ID")->SetAsInteger(n);
    history.FieldByName("Update_Applied")->SetAsBoolean(true);
    history.FieldByName("Update_Success")->SetAsBoolean(true);
    history.FieldByName("Update_Description")->SetAsString(kUpdateNotNeeded);
    history.FieldByName("Update_Applied_To_Version")->SetAsString(Version());
    history.FieldByName("Update_Applied_Timestamp")->SetAsDateTime(UiNow());
    history.Post();
  }
}

// The order matters: the login check comes before anything is changed, the error column is mended
// before an error can be stored, and existing content is recorded before the loop looks for rows.
// A failing body does not stop the loop, so later updates still run and must not count on an
// earlier one having succeeded.
void TFormUpdates::RunUpdates() {
  FRunning = true;
  if (!NoOtherUsersLoggedIn()) {
    FRunning = false;
    return;
  }
  MendUpdateErrorColumn();
  RecordContentAlreadyPresent();
  for (int n = kFirstUpdateNumber; n <= kLastUpdateNumber; ++n) RunOneUpdate(n);
  ClosingSequence();
}

void TFormUpdates::RunOneUpdate(int Number) {
  ksdb::TKSDBTable& history = UpdateHistoryTable();
  // The row is created before the body runs, with no success value. If the program ends in the
  // middle of the body, the null remains and the update runs again at the next start.
  if (!FindUpdateHistoryRow(history, Number)) {
    history.Append();
    history.FieldByName("Update_ID")->SetAsInteger(Number);
    history.Post();
  }
  // Looked up again, which also puts the cursor on the row just added. This throw is outside the
  // try block, so it ends the whole series, unlike an error in the body.
  if (!FindUpdateHistoryRow(history, Number)) throw Exception("Update " + std::to_string(Number) + " has no history row.");
  TField* success = history.FieldByName("Update_Success");
  if (!success->IsNull() && success->AsBoolean()) return;

  try {
    // Fetched inside the try block so that an update without a body is recorded as failed like any
    // other, and is tried again at the next start.
    const TUpdateBody body = BodyOf(Number);
    if (!body) throw Exception("Update " + std::to_string(Number) + " is not available in this version.");
    body(*this);
  } catch (const std::exception& e) {
    // Copied first, because the message is needed for the dialog, the history row, the error log
    // and the window's log.
    const std::string message = e.what();
    ShowErrorMessage(message);
    // Fetched and sought again, since the body may have closed the table or moved its cursor
    // before it failed.
    ksdb::TKSDBTable& h = UpdateHistoryTable();
    if (!FindUpdateHistoryRow(h, Number)) throw Exception("Update " + std::to_string(Number) + " has no history row.");
    h.Edit();
    h.FieldByName("Update_Applied")->SetAsBoolean(true);
    h.FieldByName("Update_Success")->SetAsBoolean(false);
    // Replaces the text of an earlier attempt together with its retry suffix; ReportFailedUpdates
    // adds the suffix again at the end of the run.
    h.FieldByName("Update_Error")->SetAsString(message);
    h.FieldByName("Update_Applied_To_Version")->SetAsString(Version());
    h.FieldByName("Update_Applied_Timestamp")->SetAsDateTime(UiNow());
    h.Post();
    WriteErrorLog("Update " + std::to_string(Number) + ": Error: " + message);
    AddLogLine("ERROR during processing of Update " + std::to_string(Number) + ": " + message);
    return;
  }

  // A body may have closed every shared dataset.
  ksdb::TKSDBTable& h = UpdateHistoryTable();
  // Rereads the table in case the body changed it by another route, then finds the row again
  // before editing.
  h.Refresh();
  if (!FindUpdateHistoryRow(h, Number)) throw Exception("Update " + std::to_string(Number) + " has no history row.");
  std::string description;
  // Lines are joined with breaks between them and none at the end, so A, B and C become A, break,
  // B, break, C. Nothing here empties the list, so a body must go through RunInUpdateFrame, or the
  // preceding update's lines would be stored for it.
  for (int i = 0; i < FDescriptionList.Count(); ++i) description += (i > 0 ? "\r\n" : "") + FDescriptionList[i];
  h.Edit();
  h.FieldByName("Update_Applied")->SetAsBoolean(true);
  h.FieldByName("Update_Success")->SetAsBoolean(true);
  h.FieldByName("Update_Description")->SetAsString(description);
  // Removes the message a failed earlier run may have left, so a succeeded row carries no error.
  h.FieldByName("Update_Error")->Clear();
  h.FieldByName("Update_Applied_To_Version")->SetAsString(Version());
  h.FieldByName("Update_Applied_Timestamp")->SetAsDateTime(UiNow());
  h.Post();
  LetRunnerMessagesThrough();
}

// Runs after the series even when every update was already applied. The full bar stays for one and
// a half seconds and is then emptied and hidden.
void TFormUpdates::ClosingSequence() {
  cxProgressBar1->SetMax(2);
  cxProgressBar1->SetPosition(2);
  LetRunnerMessagesThrough();
  RunnerPause(1500);
  cxProgressBar1->SetPosition(0);
  RunnerPause(500);
  cxProgressBar1->SetVisible(false);
  AddLogLine(" ");
  AddLogLine("Done.  Please review the information above before closing this dialog. ");
  AddLogLine("Tip:   You may review this update log information at any time by opening the Update History dialog "
             "under Admin > Database Utilities.");
  SetStatus("Updates have been applied.");
  ReportFailedUpdates();
  ksdb::TKSDBDatabase& db = *DM0()->KSDBDatabase1;
  // Comes after the failure summary so that the suffixes written there are committed too. The test
  // is needed because there may be no open transaction to commit.
  if (db.InTransaction()) db.Commit(true);
  // The window becomes visible through RunInUpdateFrame, so a run in which no body used the frame
  // gives no notice.
  if (Visible()) ShowSecondaryCopiesNotice();
  // Cleared only here, so a close request that arrives during the pauses or the notice is still
  // refused.
  FRunning = false;
  cxButtonPrint->SetEnabled(true);
  cxButtonClose->SetEnabled(true);
  cxButtonSaveTheLog->SetEnabled(true);
}

// Goes through the whole history, not only the current series, so an unsuccessful row with another
// number is counted as well. A null success value counts as a failure.
void TFormUpdates::ReportFailedUpdates() {
  ksdb::TKSDBTable& history = UpdateHistoryTable();
  int failed = 0;
  for (history.First(); !history.Eof(); history.Next()) {
    TField* success = history.FieldByName("Update_Success");
    if (!success->IsNull() && success->AsBoolean()) continue;
    ++failed;
    const std::string error = history.FieldByName("Update_Error")->AsString();
    // A row that is never run again keeps one suffix, however many runs
    // count it.
    if (EndsWithText(error, kUpdateRetrySuffix)) continue;
    history.Edit();
    history.FieldByName("Update_Error")->SetAsString(error + kUpdateRetrySuffix);
    history.Post();
  }
  // With no failures nothing is added to the log; the count includes rows that already had their
  // suffix.
  if (failed == 0) return;
  AddLogLine("");
  AddLogLine(">> " + std::to_string(failed) + " update(s) NOT successful.");
  AddLogLine(">> The update will be re-applied at next restart.");
  AddLogLine(">> Please EXIT and RESTART the database now.");
}

void TFormUpdates::ShowSecondaryCopiesNotice() {
  FNoticeText.clear();
  // Only the primary database gives the notice, and the text was emptied first, so NoticeText
  // stays empty on each early return.
  if (!IsPrimaryDatabase()) return;
  const int32_t copies = GetNumberOfCheckoutKeysInUse();
  if (copies <= 0) return;
  if (copies == 1) {
    FNoticeText = "A Secondary copy of this database currently checked out. You must apply this new update to that "
                  "Secondary database before you can check it's data back in.";
  } else {
    FNoticeText = "There are " + std::to_string(copies) +
                  " Secondary copies of this database currently checked out. You must apply this new update to each "
                  "of those Secondary databases before you can check their data back in.";
  }
  ShowInformationMessage(std::string("Important Notice: ") + LineBreak + LineBreak + FNoticeText);
}

}  // namespace ks
