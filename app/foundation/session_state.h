// The state of one running copy of the program: the logged-in user, the
// program version, the folders it works with, the club year and club date
// being worked in and whether the Primary copy is open.  Each value is one
// process-wide value, empty (zero, false) at start; every part of the
// program reads it, and only the routines named beside its setter change it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/datetime.h"

namespace ks {

class TRegistryIniFile;

// The logged-in user (login, the log-off-all utility, the account window).
const std::string& CurrentAccountType();  // "Administrator", "Kiosk" or "User"
int32_t CurrentAdminAccess();             // 0 none, 1 read only, 2 full editing
int32_t CurrentUserID();
const std::string& CurrentUserScreenName();
const std::string& CurrentUserFullName();
void SetCurrentUser(int32_t UserID, const std::string& ScreenName, const std::string& FullName,
                    const std::string& AccountType, int32_t AdminAccess);

// The program version ("5.8.0.5") and its number (5805): ReadPathSettings
// and the login window.
const std::string& Version();
int32_t VersionNumeric();
void SetVersion(const std::string& Value, int32_t Numeric);

// The settings file: created and freed by the main window's start-up and
// shut-down.  Null until then.
TRegistryIniFile* SettingsIniFile();
void SetSettingsIniFile(TRegistryIniFile* Value);

// Folders, without a trailing delimiter.
const std::string& DataPath();  // ReadPathSettings, the DATA folder rule, the login's switch
void SetDataPath(const std::string& Value);
const std::string& ExePath();  // ReadPathSettings, the login window
void SetExePath(const std::string& Value);
const std::string& TempPath();  // ReadPathSettings, UpdateACurrentPath, SetPrivateDirectoryPath
void SetTempPath(const std::string& Value);
// ReadPathSettings, UpdateACurrentPath, the main window's start-up.
const std::string& BackupPath();
void SetBackupPath(const std::string& Value);
const std::string& ReportPath();
void SetReportPath(const std::string& Value);
const std::string& FilterPath();
void SetFilterPath(const std::string& Value);
const std::string& HelpPath();
void SetHelpPath(const std::string& Value);

// A start that only shows the program can start (`keystead --check-start`,
// the install check): the login window, once shown, says so on standard
// output and closes as cancelled, so the program ends there.
bool StartCheckOnly();
void SetStartCheckOnly(bool Value);

// The club year ("2019-2020") and club date being worked in, with the
// date's week number and quarter ("1st" to "4th"): the main window.
const std::string& CurrentClubYear();
void SetCurrentClubYear(const std::string& Value);
TDateTime CurrentClubDate();
void SetCurrentClubDate(TDateTime Value);
int32_t CurrentWeekNumber();
void SetCurrentWeekNumber(int32_t Value);
const std::string& CurrentClubQuarter();
void SetCurrentClubQuarter(const std::string& Value);
// The registration date last chosen: the start-up and the register-and-pay
// dialog.
TDateTime LastRegistrationDate();
void SetLastRegistrationDate(TDateTime Value);

// True in the Primary copy, false in a checked-out Secondary: the login.
bool IsPrimaryDatabase();
void SetIsPrimaryDatabase(bool Value);

// Every value back to its start (for a fresh start within one process).
void ResetSessionState();

}  // namespace ks
