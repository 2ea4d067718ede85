// The apply of an update shown for real (Qt, offscreen) over the starting
// folder, the maker's server played by the small test server and the
// installer served by the local HTTPS server (pictures under
// $KS_SCREENSHOTS when set):
//
// apply-update-downloading.png: the information window during the
//   download: the status line "Downloading the "updateKSdb5806"
//   installation file. Please wait..." and the download bar a third of
//   the way or more.
// apply-update-refused.png: the window after the download, whose signature
//   is by another publisher: the status "The download failed.", the bar
//   hidden, and the error box over it with the support address and the
//   reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/update_server_module.h"
#include "app/updates/updates_registration.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/timers.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/app/updates/maker_server.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

using kstest::foundation::kServerKey;
using kstest::foundation::kServerPassword;
using kstest::foundation::kServerUser;
using kstest::foundation::TMakerServer;
namespace https = kstest::https;

// The main window's services, the program's end recorded.
class TEndingRoutines : public TMainWindowRoutines {
 public:
  void EndRunningProgram() override { Ended = true; }
  bool Ended = false;
};

class ApplyUpdateQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    setenv("XDG_CONFIG_HOME", Dir.File("config").c_str(), 1);
    FSettings = std::make_unique<TRegistryIniFile>();
    SetSettingsIniFile(FSettings.get());
    SetVersion("5.8.0.5", 5805);
    Exec("update Administration set Version = '5.8.0.5'");
    Exec("update DB_User set Is_Logged_In = (User_ID = 100)");
    Exec("update Update_History set Update_Success = True");
    SetFormManager(&FManager);
    RegisterUpdatesWindows();
    FProgram = Dir.File("program");
    std::filesystem::create_directories(FProgram);
    FOldExe = Application->ExeName;
    Application->ExeName = FProgram + "/keystead";
    std::ofstream(Application->ExeName) << "program";
    SetExePath(FProgram);
    SetDataPath(DM0()->KSDBDatabase1->Directory());
  }
  void TearDown() override {
    Application->ExeName = FOldExe;
    delete DM2();
    SetFormManager(nullptr);
    SetSettingsIniFile(nullptr);
    FSettings.reset();
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir Dir;
  std::unique_ptr<TRegistryIniFile> FSettings;
  TEndingRoutines FRoutines;
  TFormManager FManager;
  std::string FProgram, FOldExe;
};

TEST_F(ApplyUpdateQtTest, PicturesOfTheDownloadAndOfARefusedSignature) {
  const https::TCertificate ca = https::MakeCertificate({"Keystead Test CA", true});
  ca.WritePem(Dir.File("ca.pem"));
  https::MakeCertificate({"localhost", false, https::TUse::Server, {"localhost"}}, &ca)
      .WritePem(Dir.File("server.pem"), Dir.File("server.key"));
  const https::TCertificate other = https::MakeCertificate({"Another Publisher", false, https::TUse::CodeSigning}, &ca);
  // A large enough file that the window repaints during its download.
  {
    std::ofstream installer(Dir.File("installer"), std::ios::binary);
    installer << "#!/bin/sh\nexit 0\n";
    const std::string block(1 << 16, '#');
    for (int i = 0; i < 320; ++i) installer << block;
  }
  std::ofstream(Dir.File("installer.sig"), std::ios::binary) << https::SignDetached(Dir.File("installer"), other);
  https::THttpsServer web(Dir.File("server.pem"), Dir.File("server.key"));
  web.ServeFile("/dl/updateKSdb5806", Dir.File("installer"));
  web.ServeFile("/dl/updateKSdb5806.sig", Dir.File("installer.sig"));
  web.Start();
  TMakerServer server({true, false,
                       {"INSERT INTO \"Version\" VALUES (5000, 5899, 1, '5.8.0.6', 'Read me first.', "
                        "'updateKSdb5806', '" +
                        web.Url("/dl/updateKSdb5806") + "')"}});
  FSettings->WriteString("Keystead", "UpdateServerHost", "localhost");
  FSettings->WriteInteger("Keystead", "UpdateServerPort", server.Port());
  FSettings->WriteString("Keystead", "UpdateServerUser", kServerUser);
  FSettings->WriteString("Keystead", "UpdateServerPassword", kServerPassword);
  FSettings->WriteString("Keystead", "UpdateServerEncryptionPassword", kServerKey);
  FSettings->WriteString("Keystead", "SupportEmail", "support@keystead.example");
  FSettings->WriteString("Keystead", "UpdateTrustedCAFile", Dir.File("ca.pem"));
  FSettings->WriteString("Keystead", "UpdatePublisherCAFile", Dir.File("ca.pem"));
  FSettings->WriteString("Keystead", "UpdatePublisherName", "Quorvel Systems Test Publisher");

  auto* w = MakeForm<TFormAccountAndUpdateInfo>(Application);
  ASSERT_TRUE(w->Connected());
  // A timer of the test's own ticks while the download lets messages
  // through: the first tick with the bar part-way takes the picture.
  bool downloading = false;
  TTimer pictureTimer(nullptr);
  pictureTimer.SetInterval(1);
  pictureTimer.OnTimer = [&](TPersistent*) {
    if (downloading || w->lblStatus->Caption().rfind("Downloading", 0) != 0) return;
    const int position = w->cxProgressBarDownload->Position();
    if (position < w->cxProgressBarDownload->Max() / 3 || position >= w->cxProgressBarDownload->Max()) return;
    downloading = true;
    kstest::qtpictures::SaveControlPicture(*w, Dir.path(), "apply-update-downloading.png");
  };
  pictureTimer.SetEnabled(true);
  std::string box;
  qt::WhenPopupOrBoxShows([&] {
    pictureTimer.SetEnabled(false);
    const std::string file = kstest::ScreenshotPath(Dir.path(), "apply-update-refused.png");
    std::string error;
    EXPECT_TRUE(qt::SaveFormWithWindowsPng(*w, file, error)) << error;
    box = qt::AnswerMessageBox(mrOk);
  });
  w->cxButtonApplyUpdate->Click();
  pictureTimer.SetEnabled(false);
  EXPECT_TRUE(downloading) << "the window repainted during the download";
  EXPECT_NE(box.find("support@keystead.example"), std::string::npos) << box;
  EXPECT_NE(box.find("it was not made by Quorvel Systems Test Publisher"), std::string::npos) << box;
  EXPECT_EQ(w->lblStatus->Caption(), "The download failed.");
  EXPECT_TRUE(FRoutines.Ended);
  delete w;
}

}  // namespace
}  // namespace ks
