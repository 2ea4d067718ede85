#include "app/foundation/app_settings.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace fs = std::filesystem;

namespace {

// Raises when no settings file is open, so callers use the reference without a null test.
TRegistryIniFile& Settings() {
  TRegistryIniFile* settings = SettingsIniFile();
  if (settings == nullptr) throw Exception("The settings file is not open");
  return *settings;
}

bool FolderExists(const std::string& Folder) {
  // The error_code overload makes a folder that cannot be examined count as missing instead of
  // raising.
  std::error_code ec;
  return !Folder.empty() && fs::is_directory(Folder, ec);
}

// The row count of a SELECT on database "Ravir".
int32_t CountRows(const std::string& Sql) {
  ksdb::TKSDBQuery query(nullptr);
  query.SetDatabaseName(RavirDatabaseName);
  query.SetSQL(Sql);
  query.Open();
  // Counts result rows, so the SQL must select the rows themselves; a "select count(*)" would give
  // 1 here.
  const int32_t count = query.RecordCount();
  query.Close();
  return count;
}

// The private folder of the session of database "Ravir".
void SetSessionPrivateDir(const std::string& Folder) {
  ksdb::TKSDBSession* session = nullptr;
  if (DM0() != nullptr) session = DM0()->KSDBDatabase1->Session();
  // Used both before DM0 exists and while its database has no session.
  if (session == nullptr) session = ksdb::GetDefaultSession();
  session->SetPrivateDir(Folder);
}

}  // namespace

std::string RunningProgramFolder() {
  if (Application == nullptr || Application->ExeName.empty()) return std::string();
  return fs::path(Application->ExeName).parent_path().string();
}

std::string EnvironmentTempFolder() {
  const char* v = std::getenv("TMPDIR");
  std::string folder = v != nullptr ? std::string(v) : std::string();
  // An unset and an empty TMPDIR are treated alike. Trailing slashes then go, but the last
  // character stays: "/var/tmp//" becomes "/var/tmp" and "/" remains "/".
  if (folder.empty()) folder = "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string HomeFolder() {
  const char* v = std::getenv("HOME");
  // With HOME unset the result is empty, not "/".
  std::string folder = v != nullptr ? std::string(v) : std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void ReadPathSettings() {
  TRegistryIniFile& settings = Settings();
  if (!settings.SectionExists(SettingsSection)) return;
  auto text = [&](const char* key) { return settings.ReadString(SettingsSection, key, ""); };
  SetDataPath(text("DataPath"));
  SetExePath(text("ExePath"));
  SetTempPath(text("TempPath"));
  SetBackupPath(text("BackupPath"));
  SetFilterPath(text("FilterPath"));
  SetHelpPath(text("HelpPath"));
  SetReportPath(text("ReportPath"));
  SetVersion(text("Version"), static_cast<int32_t>(settings.ReadInteger(SettingsSection, "VersionNumeric", 0)));
  // Writes back what the session holds after SetVersion, so both version keys exist in the section
  // afterwards.
  settings.WriteString(SettingsSection, "Version", Version());
  settings.WriteInteger(SettingsSection, "VersionNumeric", VersionNumeric());
  settings.UpdateFile();
}

namespace {

// The engine's six buffer limits as the settings name them, in the order
// they are stored.
struct TBufferLimit {
  const char* Name;
  int32_t (ksdb::TKSDBEngine::*Get)() const;
  void (ksdb::TKSDBEngine::*Set)(int32_t);
};
const TBufferLimit kBufferLimits[] = {
    {"MaxTableDataBufferCount", &ksdb::TKSDBEngine::MaxTableDataBufferCount,
     &ksdb::TKSDBEngine::SetMaxTableDataBufferCount},
    {"MaxTableDataBufferSize", &ksdb::TKSDBEngine::MaxTableDataBufferSize, &ksdb::TKSDBEngine::SetMaxTableDataBufferSize},
    {"MaxTableIndexBufferCount", &ksdb::TKSDBEngine::MaxTableIndexBufferCount,
     &ksdb::TKSDBEngine::SetMaxTableIndexBufferCount},
    {"MaxTableIndexBufferSize", &ksdb::TKSDBEngine::MaxTableIndexBufferSize,
     &ksdb::TKSDBEngine::SetMaxTableIndexBufferSize},
    {"MaxTableBLOBBufferCount", &ksdb::TKSDBEngine::MaxTableBlobBufferCount,
     &ksdb::TKSDBEngine::SetMaxTableBlobBufferCount},
    {"MaxTableBLOBBufferSize", &ksdb::TKSDBEngine::MaxTableBlobBufferSize, &ksdb::TKSDBEngine::SetMaxTableBlobBufferSize},
};

void WriteEngineBufferLimits(TRegistryIniFile& aSettings, ksdb::TKSDBEngine& anEngine) {
  for (const TBufferLimit& limit : kBufferLimits)
    aSettings.WriteString(SettingsSection, limit.Name, IntToStr((anEngine.*limit.Get)()));
  aSettings.UpdateFile();
}

}  // namespace

void SaveEngineBufferSettings() {
  TRegistryIniFile& settings = Settings();
  if (settings.SectionExists(SettingsSection)) WriteEngineBufferLimits(settings, *ksdb::GetDefaultEngine());
}

void LoadEngineBufferSettings() {
  TRegistryIniFile& settings = Settings();
  ksdb::TKSDBEngine& engine = *ksdb::GetDefaultEngine();
  engine.SetActive(false);
  if (settings.SectionExists(SettingsSection)) {
    if (settings.ValueExists(SettingsSection, "MaxTableDataBufferCount")) {
      // A value that is not a whole number keeps the engine's own and is
      // logged; the others still apply.
      for (const TBufferLimit& limit : kBufferLimits) {
        const std::string text = settings.ReadString(SettingsSection, limit.Name, "");
        int32_t value = 0;
        if (TryStrToInt(text, value)) {
          (engine.*limit.Set)(value);
        } else {
          WriteErrorLog(std::string("LoadEngineBufferSettings: ") + limit.Name + " '" + text +
                        "' is not a whole number; the engine keeps " + IntToStr((engine.*limit.Get)()));
        }
      }
    }
  } else {
    WriteEngineBufferLimits(settings, engine);
  }
  engine.SetActive(true);
}

void WritePathSettings() {
  TRegistryIniFile& settings = Settings();
  // Both counts query the database before the first write, so a query that raises leaves the
  // settings untouched.
  const int32_t checkoutKeys = GetNumberOfCheckoutKeysInUse();
  const int32_t failedUpdates = GetNumberOfFailedUpdates();
  settings.WriteString(SettingsSection, "DataPath", DataPath());
  // Taken from the running program, not from the session's ExePath, so the next ReadPathSettings
  // loads the folder of the program that wrote last.
  settings.WriteString(SettingsSection, "ExePath", RunningProgramFolder());
  settings.WriteString(SettingsSection, "TempPath", TempPath());
  settings.WriteString(SettingsSection, "BackupPath", BackupPath());
  settings.WriteString(SettingsSection, "HelpPath", HelpPath());
  settings.WriteString(SettingsSection, "ReportPath", ReportPath());
  settings.WriteString(SettingsSection, "FilterPath", FilterPath());
  settings.WriteString(SettingsSection, "Version", Version());
  settings.WriteInteger(SettingsSection, "VersionNumeric", VersionNumeric());
  settings.WriteString(SettingsSection, "NumberOfCheckoutKeysInUse", IntToStr(checkoutKeys));
  settings.WriteString(SettingsSection, "NumberOfFailedUpdates", IntToStr(failedUpdates));
  settings.UpdateFile();
}

void UpdateACurrentPath(const std::string& Name, const std::string& Value) {
  try {
    if (Name == "TempPath") {
      SetTempPath(Value);
      // Reads TempPath(), so the session value must be set first.
      SetPrivateDirectoryPath();
    } else if (Name == "ReportPath") {
      SetReportPath(Value);
    } else if (Name == "BackupPath") {
      SetBackupPath(Value);
    } else if (Name == "FilterPath") {
      SetFilterPath(Value);
    } else if (Name == "HelpPath") {
      SetHelpPath(Value);
    }
    Settings().WriteString(SettingsSection, Name, Value);
    Settings().UpdateFile();
  } catch (const std::exception& e) {
    WriteErrorLog(std::string("UpdateACurrentPath: ") + e.what());
    ShowErrorMessage("The " + Name + " could not be updated due to: " + e.what());
  }
}

// Tries TempPath first, then the stored Temp_Path, then the environment's folder. For example, if
// "/a" is set but missing and "/b" is stored and exists, "/b" becomes both TempPath and the
// private folder.
void SetPrivateDirectoryPath() {
  TDM1* dm1 = DM1();
  if (dm1 == nullptr) return;
  ksdb::TKSDBTable& admin = *dm1->tblAdministration;
  if (!admin.Active()) admin.Open();
  if (!TempPath().empty()) {
    if (FolderExists(TempPath())) {
      SetSessionPrivateDir(TempPath());
    } else {
      ShowErrorMessage(std::string("Unable to set the PrivateDirectoryPath (TEMP) to ") + LineBreak + TempPath() + " " +
                       LineBreak + "because that folder does not exist. " + LineBreak + LineBreak +
                       "The system will now try to use the default TEMP path");
      // Emptying the path is what lets the fallback below run; an accepted path skips it.
      SetTempPath("");
    }
  }
  const std::string stored = admin.FieldByName("Temp_Path")->AsString();
  // When both paths are empty no branch runs, and the session's private folder stays as it was.
  if (TempPath().empty() && !stored.empty()) {
    if (FolderExists(stored)) {
      SetTempPath(stored);
      SetSessionPrivateDir(TempPath());
      ShowInformationMessage("The TEMP path for this PC has been set to " + stored + " " + LineBreak + LineBreak +
                             "Tip: Try to use a local (non-networked) drive when setting "
                             "up the location for the TEMP files. The default Temp folder path for the "
                             "current user may be set using the Utilities button on the login screen.");
    } else {
      SetTempPath(EnvironmentTempFolder());
      SetSessionPrivateDir(TempPath());
      ShowErrorMessage(
          std::string("Unable to set the PrivateDirectoryPath (TEMP) to the DEFAULT TEMP folder specified as ") +
          LineBreak + stored + " " + LineBreak + "because that folder does not exist." + LineBreak + LineBreak +
          "The system will now write temp files in " + LineBreak + TempPath() + " " + LineBreak +
          "and update the stored Default Temp Path location.");
      // Replaces the path that was not found, so a later fallback to Temp_Path reads the folder
      // just chosen.
      admin.Edit();
      admin.FieldByName("Temp_Path")->SetAsString(TempPath());
      admin.Post();
    }
  }
  // Stores the outcome whichever branch ran. It also counts rows, so the database must be usable
  // by now.
  WritePathSettings();
}

std::string GetUserGridIniFileName(const std::string& Name) {
  // The user's number stands directly before Name: user 12 with "Members" gives "12Members.ini",
  // which keeps users' files apart in the shared folder.
  return DataPath() + "/" + IntToStr(CurrentUserID()) + Name + ".ini";
}

int32_t GetNumberOfCheckoutKeysInUse() {
  // Keys are distinct within each table only: key 5 on three club rows and one household row
  // counts 1 + 1 = 2.
  return CountRows("select Distinct Checkout_Key from Club_Checkout where Checkout_Key > 0") +
         CountRows("select Distinct Checkout_Key from Household_Checkout where Checkout_Key > 0");
}

int32_t GetNumberOfFailedUpdates() {
  return CountRows("select Update_ID from Update_History where Update_Success=False");
}

void GetFileList(TStrings& List, const std::string& Folder, const std::string& Mask) {
  try {
    // Names are gathered first, so an error while walking the folder adds nothing to List. The
    // walk has no defined order, hence the sort, which compares bytes: "Zeta.txt" comes before
    // "alpha.txt".
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      // fnmatch returns 0 for a match. With FNM_CASEFOLD, "*.INI" finds "members.ini"; without
      // FNM_PERIOD, "*" also matches names that start with a dot.
      if (fnmatch(Mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) List.Add(name);
  } catch (const std::exception& e) {
    const std::string text = "GetFileList(" + Folder + " ; " + Mask + ") caused: " + e.what();
    WriteErrorLog(text);
    ShowErrorMessage(text + LineBreak + LineBreak + "Please contact Tech Support with this information.");
  }
}

void CheckChurchAddressComplete() {
  TDM1* dm1 = DM1();
  if (dm1 == nullptr) return;
  ksdb::TKSDBTable& admin = *dm1->tblAdministration;
  if (admin.Active()) {
    // Comes before the access test, so the table is open and freshly read even for users who get
    // no warning.
    admin.Refresh();
  } else {
    admin.Open();
  }
  if (CurrentAdminAccess() != 2 || !IsPrimaryDatabase()) return;
  for (const char* field : {"Address_Line1", "City", "State", "Postal_Code"}) {
    // A field holding only spaces counts as blank. The first blank one ends the check, so several
    // still give a single warning.
    if (Trim(admin.FieldByName(field)->AsString()).empty()) {
      ShowWarningMessage(std::string("The heading on various reports may appear incomplete due to one or more blank "
                                     "values in your church's address fields. ") +
                         LineBreak + LineBreak +
                         "Please go to Admin > General > Club and Church Info, and fill in the Address Line, City, "
                         "State, and Zip code fields.");
      return;
    }
  }
}

}  // namespace ks
