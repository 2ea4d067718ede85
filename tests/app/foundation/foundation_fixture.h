// The program foundation's tests: the application headless, a settings
// file under a test XDG_CONFIG_HOME, the session values back at their start,
// the process's one engine at its defaults, and on request the two data
// modules over a copy of the starting DATA folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_services.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/runtime/registryini.h"
#include "tests/platform/ui/ui_test.h"
#include "tests/support/temp_dir.h"

namespace kstest::foundation {

// The main window as the foundation sees it: records what is asked of it.
class TRecordingMainWindow : public ks::IMainWindowServices {
 public:
  TRecordingMainWindow() { ks::RegisterMainWindowServices(this); }
  ~TRecordingMainWindow() override { ks::RegisterMainWindowServices(nullptr); }
  bool MainWindowVisible() override { return Visible; }
  void SetStatusBar() override { Calls.push_back("SetStatusBar"); }
  std::string fsGetTempPath() override { return TempPath; }
  std::string LocaleCode() override { return Locale; }
  int DataDialogModalResult() override { return DialogResult; }
  void SetDataDialogModalResult(int Value) override { DialogResult = Value; }
  void SetNeedToUpdateAdminDataPath(bool Value) override { NeedToUpdateAdminDataPath = Value; }
  void RestoreFromBackup() override { Calls.push_back("RestoreFromBackup"); }
  void TerminateProgram() override { Calls.push_back("TerminateProgram"); }
  void UpdateLeaderServiceRecord(int32_t aPersonID) override {
    Calls.push_back("UpdateLeaderServiceRecord " + std::to_string(aPersonID));
  }
  int32_t AddItemToAnOrder(const std::string& aItemNumber, const std::string& aCaller, bool aMultipack) override {
    Calls.push_back("AddItemToAnOrder " + aItemNumber + " " + aCaller + (aMultipack ? " true" : " false"));
    return 0;
  }
  void DeleteUser(int32_t aUserID, bool ask) override {
    Calls.push_back("DeleteUser " + std::to_string(aUserID) + (ask ? " true" : " false"));
  }

  bool Visible = true;
  std::string TempPath = "/tmp/";
  std::string Locale = "0409";
  int DialogResult = 0;
  bool NeedToUpdateAdminDataPath = false;
  std::vector<std::string> Calls;
};

// A second copy of the program over the same folder, with one table of it
// open (to lock its rows).
struct TOtherCopy {
  explicit TOtherCopy(const std::string& Folder, const std::string& TableName = "Administration");
  ksdb::TKSDBSession Session;
  ksdb::TKSDBDatabase Db;
  ksdb::TKSDBTable Table;
};

// What the program says when another copy changed the row being edited.
inline constexpr const char* kChangedElsewhere =
    "The record you are trying to edit has been modified since it was last retrieved, the record will now be "
    "refreshed.";

// A copy of the starting DATA folder (the one the build makes) at Folder.
void CopyStartingDataFolder(const std::string& Folder);
// A copy of the DATA folder From at Folder.
void CopyDataFolder(const std::string& From, const std::string& Folder);
// The starting DATA folder the build makes.
std::string StartingDataFolder();

// The descriptions of the rows of Error_Log on database "Ravir", oldest
// first.
std::vector<std::string> ErrorLogDescriptions();

// The engine inactive at its defaults, the sessions a test made gone.
void ResetEngine();

class FoundationTest : public TUiTest {
 protected:
  FoundationTest() = default;
  // The UI clock starts at Start.
  explicit FoundationTest(ks::TDateTime Start) : TUiTest(Start) {}

  void SetUp() override;
  void TearDown() override;

  // The settings folder's file.
  ks::TRegistryIniFile& SettingsFile() { return *FSettings; }
  kstest::TempDir& Dir() { return FDir; }
  std::string DataFolder() const { return FDir.File("Data"); }

  // TDM0 over a copy of the starting DATA folder (SourceDataFolder), the
  // database open, then TDM1.
  void OpenDataModules();
  // The folder OpenDataModules copies: the starting DATA folder unless a
  // fixture starts from a folder of its own.
  virtual std::string SourceDataFolder() { return StartingDataFolder(); }
  void CloseDataModules();
  ks::TDM0& Dm0() { return *FDm0; }
  ks::TDM1& Dm1() { return *FDm1; }
  // Runs Sql on the database "Ravir" through a query of its own.
  void Exec(const std::string& Sql);

 private:
  kstest::TempDir FDir;
  std::string FOldConfig;
  bool FHadConfig = false;
  // The window classes registered before the case, put back after it.
  ks::TFormManager::TRegistry FRegistry;
  std::unique_ptr<ks::TRegistryIniFile> FSettings;
  ks::TDM0* FDm0 = nullptr;
  ks::TDM1* FDm1 = nullptr;
};

}  // namespace kstest::foundation
