/*
 * Holds the session's values in one process-wide structure behind plain get and set functions.
 * Every accessor goes through State(), which is why ResetSessionState can restore everything with
 * one assignment. The setters store what they are given without checking it or adjusting related
 * values.
 */
#include "app/foundation/session_state.h"

namespace ks {

namespace {

// The initial values here are also what a reset restores. A new number, flag or pointer needs its
// own initialiser; text starts empty by itself.
struct TSessionState {
  std::string AccountType;
  int32_t AdminAccess = 0;
  int32_t UserID = 0;
  std::string ScreenName;
  std::string FullName;
  std::string Version;
  int32_t VersionNumeric = 0;
  TRegistryIniFile* Settings = nullptr;
  std::string DataPath, ExePath, TempPath, BackupPath, ReportPath, FilterPath, HelpPath;
  bool StartCheckOnly = false;
  std::string ClubYear;
  TDateTime ClubDate = 0;
  int32_t WeekNumber = 0;
  std::string ClubQuarter;
  TDateTime LastRegistration = 0;
  bool Primary = false;
};

// The structure is built on the first call, so it is ready even for code that runs during static
// initialisation.
TSessionState& State() {
  static TSessionState state;
  return state;
}

}  // namespace

// The text getters return a reference to the live value, which changes with the next set or reset.
// Take a copy to keep the old text, as TSessionValues does.
const std::string& CurrentAccountType() { return State().AccountType; }
int32_t CurrentAdminAccess() { return State().AdminAccess; }
int32_t CurrentUserID() { return State().UserID; }
const std::string& CurrentUserScreenName() { return State().ScreenName; }
const std::string& CurrentUserFullName() { return State().FullName; }
// The five values of a user change together, so no caller can leave one user's access level beside
// another's number.
void SetCurrentUser(int32_t UserID, const std::string& ScreenName, const std::string& FullName,
                    const std::string& AccountType, int32_t AdminAccess) {
  TSessionState& s = State();
  s.UserID = UserID;
  s.ScreenName = ScreenName;
  s.FullName = FullName;
  s.AccountType = AccountType;
  s.AdminAccess = AdminAccess;
}

const std::string& Version() { return State().Version; }
int32_t VersionNumeric() { return State().VersionNumeric; }
void SetVersion(const std::string& Value, int32_t Numeric) {
  State().Version = Value;
  State().VersionNumeric = Numeric;
}

TRegistryIniFile* SettingsIniFile() { return State().Settings; }
// Only the pointer is kept; replacing it does not free the earlier object.
void SetSettingsIniFile(TRegistryIniFile* Value) { State().Settings = Value; }

const std::string& DataPath() { return State().DataPath; }
void SetDataPath(const std::string& Value) { State().DataPath = Value; }
const std::string& ExePath() { return State().ExePath; }
void SetExePath(const std::string& Value) { State().ExePath = Value; }
const std::string& TempPath() { return State().TempPath; }
void SetTempPath(const std::string& Value) { State().TempPath = Value; }
const std::string& BackupPath() { return State().BackupPath; }
void SetBackupPath(const std::string& Value) { State().BackupPath = Value; }
const std::string& ReportPath() { return State().ReportPath; }
void SetReportPath(const std::string& Value) { State().ReportPath = Value; }
const std::string& FilterPath() { return State().FilterPath; }
void SetFilterPath(const std::string& Value) { State().FilterPath = Value; }
const std::string& HelpPath() { return State().HelpPath; }
void SetHelpPath(const std::string& Value) { State().HelpPath = Value; }

bool StartCheckOnly() { return State().StartCheckOnly; }
void SetStartCheckOnly(bool Value) { State().StartCheckOnly = Value; }
const std::string& CurrentClubYear() { return State().ClubYear; }
void SetCurrentClubYear(const std::string& Value) { State().ClubYear = Value; }
TDateTime CurrentClubDate() { return State().ClubDate; }
// Setting the date leaves week number and quarter as they were, so a caller that changes the date
// must set those two as well.
void SetCurrentClubDate(TDateTime Value) { State().ClubDate = Value; }
int32_t CurrentWeekNumber() { return State().WeekNumber; }
void SetCurrentWeekNumber(int32_t Value) { State().WeekNumber = Value; }
const std::string& CurrentClubQuarter() { return State().ClubQuarter; }
void SetCurrentClubQuarter(const std::string& Value) { State().ClubQuarter = Value; }
TDateTime LastRegistrationDate() { return State().LastRegistration; }
// The starting value 0 counts as no date in the register-and-pay dialog.
void SetLastRegistrationDate(TDateTime Value) { State().LastRegistration = Value; }

bool IsPrimaryDatabase() { return State().Primary; }
void SetIsPrimaryDatabase(bool Value) { State().Primary = Value; }

// The settings pointer becomes null without being freed, so its owner must still hold it.
void ResetSessionState() { State() = TSessionState(); }

}  // namespace ks
