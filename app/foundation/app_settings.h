// The per-user settings of the program (section "Keystead" of the settings
// file, SettingsIniFile) and the routines on the folders the program works
// with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/stringlist.h"

namespace ks {

inline constexpr const char* SettingsSection = "Keystead";

// The folder of the running program file, without a trailing delimiter.
std::string RunningProgramFolder();
// The TEMP folder of the environment: $TMPDIR, else "/tmp".
std::string EnvironmentTempFolder();
// The user's home folder ($HOME), which stands for the root of a drive.
std::string HomeFolder();

// Reads the folders and the version from the settings into the session
// values and writes the version back; nothing when the section is missing.
void ReadPathSettings();
// Applies the stored buffer limits to the engine, or records the engine's
// when the section is missing.  A stored value that is not a whole number
// leaves the engine's own for that limit and is logged.
void LoadEngineBufferSettings();
// Stores the engine's six buffer limits as they stand, when the settings
// file has the program's section (otherwise nothing is written).
void SaveEngineBufferSettings();
// Writes the folders, the version and the two counts.
void WritePathSettings();
// Changes one folder setting: "TempPath", "ReportPath", "BackupPath",
// "FilterPath" and "HelpPath" change the session value too; every name is
// stored.  A failure is logged and shown, not raised.
void UpdateACurrentPath(const std::string& Name, const std::string& Value);
// Chooses the engine's private folder for the session of database "Ravir"
// (TempPath, else Temp_Path of Administration, else the environment's
// TEMP), then writes the path settings.  Nothing before TDM1 exists.
void SetPrivateDirectoryPath();

// DataPath + "/" + the user's number + Name + ".ini".
std::string GetUserGridIniFileName(const std::string& Name);
// Distinct check-out keys above 0 of Club_Checkout plus those of
// Household_Checkout (0 is a row that is not checked out).
int32_t GetNumberOfCheckoutKeysInUse();
// Rows of Update_History with Update_Success false.
int32_t GetNumberOfFailedUpdates();
// Adds the names of the regular files of Folder that match Mask (letter
// case ignored), sorted by name.  A failure is logged and shown, not raised;
// the list keeps what was added before it.
void GetFileList(TStrings& List, const std::string& Folder, const std::string& Mask);
// Warns, in the Primary and for full administration access, when the
// church's address in Administration has a blank field.
void CheckChurchAddressComplete();

}  // namespace ks
