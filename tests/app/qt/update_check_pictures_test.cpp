// The update check and the update history shown for real (Qt, offscreen)
// over the starting folder, with the maker's server played by the small
// test server (pictures under $KS_SCREENSHOTS when set):
//
// check-for-updates.png: the reminder with the logo, the two lines, the
//   tip with the 30-day interval, "Check for updates now" and "Cancel".
// update-info-connecting.png: the information window on its first page
//   while the reads have not ended: the heading, the elapsed time after 5
//   ticks and the connection bar at 10.
// update-info-offer.png: its second page with the offer of 5.8.0.9 in
//   bold, the instructions, "Apply the Update" disabled with the lines of
//   two users logged in and a failed update, the comments box, the news
//   and the global message in bold italic on yellow.
// update-info-failed.png: the first page after a failed connection: the
//   failure heading and the firewall and offline lines.
// update-history-edit.png: the update history in Edit Mode, highest update
//   first, 330 failed, the description of 348 below.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/check_for_updates_dialog.h"
#include "app/updates/update_history_window.h"
#include "app/updates/update_server_module.h"
#include "app/updates/updates_registration.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/app/updates/maker_server.h"
#include "tests/support/remote/remote_server.h"
#include "tests/support/temp_dir.h"

KS_CHILD(remote_server) { return kstest::remote::RunRemoteServer(std::cin, std::cout); }

namespace ks {
namespace {

using kstest::foundation::kServerKey;
using kstest::foundation::kServerPassword;
using kstest::foundation::kServerUser;
using kstest::foundation::TMakerServer;

class UpdateCheckQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    setenv("XDG_CONFIG_HOME", Dir.File("config").c_str(), 1);
    FSettings = std::make_unique<TRegistryIniFile>();
    SetSettingsIniFile(FSettings.get());
    SetVersion("5.8.0.5", 5805);
    Exec("update Administration set Version = '5.8.0.5'");
    Exec("update \"Option\" set CheckForUpdates = True, CheckForUpdatesInterval = 30");
    SetFormManager(&FManager);
    RegisterUpdatesWindows();
  }
  void TearDown() override {
    ReplaceRemoteReads(nullptr);
    delete DM2();
    SetFormManager(nullptr);
    SetSettingsIniFile(nullptr);
    FSettings.reset();
    TDataModulesQtTest::TearDown();
  }
  void PointAt(uint16_t aPort) {
    FSettings->WriteString("Keystead", "UpdateServerHost", "localhost");
    FSettings->WriteInteger("Keystead", "UpdateServerPort", aPort);
    FSettings->WriteString("Keystead", "UpdateServerUser", kServerUser);
    FSettings->WriteString("Keystead", "UpdateServerPassword", kServerPassword);
    FSettings->WriteString("Keystead", "UpdateServerEncryptionPassword", kServerKey);
    FSettings->WriteString("Keystead", "SupportEmail", "support@keystead.example");
  }
  kstest::TempDir Dir;
  std::unique_ptr<TRegistryIniFile> FSettings;
  TMainWindowRoutines FRoutines;
  TFormManager FManager;
};

TEST_F(UpdateCheckQtTest, PicturesOfTheReminderAndTheInformationWindow) {
  auto* reminder = dynamic_cast<TFormCheckForUpdates*>(TFormManager::CreateDialog("TFormCheckForUpdates", Application));
  ASSERT_NE(reminder, nullptr);
  reminder->Show();
  kstest::qtpictures::SaveWindowPng(*reminder, Dir.path(), "check-for-updates.png");
  delete reminder;

  // Connecting: the reads have not ended.
  ReplaceRemoteReads([](TFormAccountAndUpdateInfo& w) {
    for (int i = 0; i < 5; ++i) w.Timer1->OnTimer(w.Timer1);
  });
  auto* connecting = MakeForm<TFormAccountAndUpdateInfo>(Application);
  EXPECT_EQ(connecting->lblMessage1->Caption(), "Elapsed time: 10 seconds");
  kstest::qtpictures::SaveWindowPng(*connecting, Dir.path(), "update-info-connecting.png");
  delete connecting;
  ReplaceRemoteReads(nullptr);

  // The offer with the conditions, the news and the message.
  TMakerServer server({true, false, kstest::foundation::OfferRows()});
  PointAt(server.Port());
  Exec("update DB_User set Is_Logged_In = (User_ID = 100 or User_ID = 101)");
  Exec("update Update_History set Update_Success = (Update_ID <> 330)");
  auto* offer = MakeForm<TFormAccountAndUpdateInfo>(Application);
  ASSERT_TRUE(offer->Connected());
  EXPECT_FALSE(offer->cxButtonApplyUpdate->Enabled());
  offer->memoComments->SetText("We run four clubs on Wednesdays.");
  kstest::qtpictures::SaveWindowPng(*offer, Dir.path(), "update-info-offer.png");
  delete offer;

  // A failure: no host configured.
  FSettings->WriteString("Keystead", "UpdateServerHost", "");
  auto* failed = MakeForm<TFormAccountAndUpdateInfo>(Application);
  EXPECT_FALSE(failed->Connected());
  kstest::qtpictures::SaveWindowPng(*failed, Dir.path(), "update-info-failed.png");
  delete failed;
}

TEST_F(UpdateCheckQtTest, PictureOfTheUpdateHistoryInEditMode) {
  Exec("update Update_History set Update_Success = False where Update_ID = 330");
  Exec("update Update_History set Update_Description = 'Catalogue and curriculum corrections of the 2026-2027 year.' "
       "where Update_ID = 348");
  auto* w = dynamic_cast<TFormUpdateHistoryDlg*>(TFormManager::CreateDialog("TFormUpdateHistoryDlg", Application));
  ASSERT_NE(w, nullptr);
  w->Show();
  qt::AnswerNextMessageBoxYes();
  w->btnEditMode->Click();
  EXPECT_TRUE(w->EditMode());
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "update-history-edit.png");
  delete w;
}

}  // namespace
}  // namespace ks
