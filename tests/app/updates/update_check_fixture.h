// The update check's tests: the content updates' folder as the sample
// administrator at version 5.8.0.5, and the maker's server of
// maker_server.h.  The settings point at it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/check_for_updates_dialog.h"
#include "app/updates/update_server_module.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/runtime/registryini.h"
#include "tests/app/updates/maker_server.h"
#include "tests/app/updates/updates_fixture.h"

namespace kstest::foundation {

// The main window's services with a minute timer the test can see.
class TRecordingMain : public ks::TMainWindowRoutines {
 public:
  void SetMinuteTimerEnabled(bool Value) override { MinuteTimer = Value; }
  std::string CurrentSkinName() override { return "Office2010Blue"; }
  bool MinuteTimer = true;
  // The program's end, recorded (the test program goes on).
  void EndRunningProgram() override { Ended = true; }
  bool Ended = false;
};

class UpdateCheckTest : public UpdatesTest {
 protected:
  void SetUp() override {
    UpdatesTest::SetUp();
    main_ = std::make_unique<TRecordingMain>();
    Exec("update Administration set Version = '5.8.0.5', Last_CheckForUpdates = '2026-11-01 08:00:00'");
    // Only this account is logged in, no copy is checked out and no update
    // failed.
    Exec("update DB_User set Is_Logged_In = False");
    Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
    Exec("update Update_History set Update_Success = True");
    ks::ReplaceRemoteReads(nullptr);
  }
  void TearDown() override {
    ks::ReplaceRemoteReads(nullptr);
    for (ks::TFormAccountAndUpdateInfo* w : InfoWindows()) delete w;
    delete ks::DM2();
    main_.reset();
    UpdatesTest::TearDown();
  }

  // The settings of a server at Port of this computer.
  void PointAt(uint16_t Port, const std::string& Password = kServerPassword) {
    ks::TRegistryIniFile& s = SettingsFile();
    s.WriteString("Keystead", "UpdateServerHost", "localhost");
    s.WriteInteger("Keystead", "UpdateServerPort", Port);
    s.WriteString("Keystead", "UpdateServerUser", kServerUser);
    s.WriteString("Keystead", "UpdateServerPassword", Password);
    s.WriteString("Keystead", "UpdateServerEncryptionPassword", kServerKey);
    s.WriteString("Keystead", "SupportEmail", "support@keystead.example");
  }

  // A new information window, as the reminder makes it.
  ks::TFormAccountAndUpdateInfo* OpenInfo() {
    auto* w = ks::MakeForm<ks::TFormAccountAndUpdateInfo>(ks::Application);
    ui().Pump();
    return w;
  }
  static std::vector<ks::TFormAccountAndUpdateInfo*> InfoWindows() {
    std::vector<ks::TFormAccountAndUpdateInfo*> found;
    for (int i = 0; i < ks::Application->ComponentCount(); ++i)
      if (auto* w = dynamic_cast<ks::TFormAccountAndUpdateInfo*>(ks::Application->Components(i))) found.push_back(w);
    return found;
  }
  // Closes the window with "Close"; it is gone afterwards.
  void CloseWith(ks::TFormAccountAndUpdateInfo* w) {
    ui().Click(w->cxButtonClose);
    ui().Pump();
    EXPECT_TRUE(InfoWindows().empty());
  }
  // The error log's descriptions in order, joined by "|".
  std::string ErrorLog() {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Error_Log_ID, Error_Description from Error_Log order by Error_Log_ID");
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) out += (out.empty() ? "" : "|") + q.FieldByName("Error_Description")->AsString();
    return out;
  }
  int ErrorLogCount() { return Count("Error_Log"); }
  ks::TDateTime LastCheck() {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Last_CheckForUpdates from Administration");
    q.Open();
    return q.FieldByName("Last_CheckForUpdates")->AsDateTime();
  }

  std::unique_ptr<TRecordingMain> main_;
};

}  // namespace kstest::foundation
