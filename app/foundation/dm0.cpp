/*
 * Builds and configures the database engine and the database object, and relays their events to
 * the screen. The constructor makes both components, publishes the module through DM0() and only
 * then runs the set-up, which hooks up the events but doesn't open the database. Backup and
 * restore events pass through thin handlers into two shared helpers that write to the utilities
 * window, while connecting and disconnecting refresh the main status bar. Connecting also gives
 * the session a password from the settings.
 */
#include "app/foundation/dm0.h"

#include "app/foundation/app_settings.h"
#include "app/foundation/main_window_services.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/session.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"

namespace ks {

namespace {

TDM0* GDM0 = nullptr;

// The window is looked up by name among the existing forms, so this module needs no knowledge of
// its class. Without the window or its bar the percentage is dropped. The search ends at the first
// form of that name.
void ShowProgress(uint16_t PercentDone) {
  for (TForm* form : Screen.Forms()) {
    if (form->Name() != DatabaseUtilitiesWindowName) continue;
    if (auto* bar = dynamic_cast<TProgressBar*>(form->FindComponent("cxProgressBar1"))) {
      bar->SetPosition(PercentDone);
    }
    return;
  }
}

void ShowLogLine(const std::string& LogMessage) {
  for (TForm* form : Screen.Forms()) {
    if (form->Name() != DatabaseUtilitiesWindowName) continue;
    if (auto* memo = dynamic_cast<TMemo*>(form->FindComponent("cxMemo1"))) {
      // Appended to the text: the memo's line list would drop an empty last
      // line that the window wrote before.
      const std::string text = memo->Text();
      // The first message goes in alone; a later one follows a line break, so "A" and then "B"
      // read as two lines with no blank line on top.
      memo->SetText(text.empty() ? LogMessage : text + "\r\n" + LogMessage);
    }
  }
}

void RefreshMainStatusBar() {
  // The connection can open or close while there is no main window or while it is hidden, and then
  // there is no status bar to refresh.
  IMainWindowServices* main = MainWindowServices();
  if (main != nullptr && main->MainWindowVisible()) main->SetStatusBar();
}

}  // namespace

TDM0::TDM0(TComponent* Owner) : TDataModule(Owner) {
  SetName("DM0");
  KSDBEngine1 = new ksdb::TKSDBEngine(this);
  KSDBEngine1->SetName("KSDBEngine1");
  KSDBDatabase1 = new ksdb::TKSDBDatabase(this);
  KSDBDatabase1->SetName("KSDBDatabase1");
  // Set before DataModuleCreate, so code reached from the set-up already gets this module from
  // DM0().
  GDM0 = this;
  DataModuleCreate(this);
}

TDM0::~TDM0() {
  // The comparison keeps the pointer of a newer module intact when an older one is destroyed.
  if (GDM0 == this) GDM0 = nullptr;
}

void TDM0::DataModuleCreate(TPersistent*) {
  ksdb::TKSDBEngine& engine = *KSDBEngine1;
  // Closing the database and stopping the engine come first, so the settings below also apply
  // cleanly when this method is called again on a live connection.
  if (KSDBDatabase1->Connected()) KSDBDatabase1->Close();
  engine.SetActive(false);
  engine.SetEngineType(ksdb::etClient);
  engine.SetLockFileName("ksdb.lck");
  engine.SetTableDataExtension(".dat");
  engine.SetTableIndexExtension(".idx");
  engine.SetTableBlobExtension(".blb");
  engine.SetTableDataBackupExtension(".dbk");
  engine.SetTableIndexBackupExtension(".ibk");
  engine.SetTableBlobBackupExtension(".bbk");
  engine.SetTableDataUpgradeExtension(".dup");
  engine.SetTableIndexUpgradeExtension(".iup");
  engine.SetTableBlobUpgradeExtension(".bup");
  engine.SetTableDataTempExtension(".tmpd");
  engine.SetTableIndexTempExtension(".tmpi");
  engine.SetTableBlobTempExtension(".tmpb");
  engine.SetCreateTempTablesInDatabase(true);
  engine.SetMaxTableDataBufferCount(16384);
  engine.SetMaxTableDataBufferSize(65536);
  engine.SetMaxTableIndexBufferCount(16384);
  engine.SetMaxTableIndexBufferSize(65536);
  engine.SetMaxTableBlobBufferCount(16384);
  engine.SetMaxTableBlobBufferSize(65536);

  KSDBDatabase1->SetDatabaseName(RavirDatabaseName);
  KSDBDatabase1->SetSessionName("Default");
  KSDBDatabase1->AfterConnect = [this](TPersistent* s) { KSDBDatabase1AfterConnect(s); };
  KSDBDatabase1->AfterDisconnect = [this](TPersistent* s) { KSDBDatabase1AfterDisconnect(s); };
  KSDBDatabase1->OnBackupProgress = [this](TPersistent* s, const std::string& step, uint16_t pct) {
    KSDBDatabase1BackupProgress(s, step, pct);
  };
  KSDBDatabase1->OnRestoreProgress = [this](TPersistent* s, const std::string& step, uint16_t pct) {
    KSDBDatabase1RestoreProgress(s, step, pct);
  };
  KSDBDatabase1->OnBackupLog = [this](TPersistent* s, const std::string& m) { KSDBDatabase1BackupLog(s, m); };
  KSDBDatabase1->OnRestoreLog = [this](TPersistent* s, const std::string& m) { KSDBDatabase1RestoreLog(s, m); };

  IMainWindowServices* main = MainWindowServices();
  // The session's private folder comes from the main window when there is one, otherwise from the
  // environment.
  ksdb::GetDefaultSession()->SetPrivateDir(main != nullptr ? main->fsGetTempPath() : EnvironmentTempFolder());
  FBackupProgressCounter = 0;
}

void TDM0::KSDBDatabase1AfterConnect(TPersistent*) {
  if (TRegistryIniFile* settings = SettingsIniFile()) {
    // A missing entry reads as an empty string and counts as no password, so nothing is added to
    // the session.
    const std::string password = settings->ReadString(SettingsSection, "DatabasePassword", "");
    if (!password.empty() && KSDBDatabase1->Session() != nullptr) KSDBDatabase1->Session()->AddPassword(password);
  }
  RefreshMainStatusBar();
}

void TDM0::KSDBDatabase1AfterDisconnect(TPersistent*) { RefreshMainStatusBar(); }

void TDM0::KSDBDatabase1BackupProgress(TPersistent*, const std::string&, uint16_t PercentDone) {
  ShowProgress(PercentDone);
}

void TDM0::KSDBDatabase1RestoreProgress(TPersistent*, const std::string&, uint16_t PercentDone) {
  ShowProgress(PercentDone);
}

void TDM0::KSDBDatabase1BackupLog(TPersistent*, const std::string& LogMessage) { ShowLogLine(LogMessage); }

void TDM0::KSDBDatabase1RestoreLog(TPersistent*, const std::string& LogMessage) { ShowLogLine(LogMessage); }

TDM0* DM0() { return GDM0; }

}  // namespace ks
