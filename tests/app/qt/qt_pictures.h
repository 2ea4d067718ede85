// What the program's Qt tests share: the process's one Qt host, the folder
// pictures for people are saved to, and a test over the data modules.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "platform/ui/forms.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace kstest::qtpictures {

// The offscreen platform with a 1280 x 1024 screen, unless a platform was
// chosen: its own 800 x 600 screen would have the main window warn of a
// small screen at every start.
inline void UseOffscreenScreen() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  if (chosen != nullptr && *chosen != 0 && std::string(chosen) != "offscreen") return;
  static const std::string config = [] {
    const std::string path = "/tmp/ks-offscreen-screen-" + std::to_string(getpid()) + ".json";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs("{\"screens\": [{\"name\": \"OffscreenScreen\", \"x\": 0, \"y\": 0, \"width\": 1280, "
                 "\"height\": 1024, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}",
                 f);
      std::fclose(f);
    }
    return path;
  }();
  setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

// The process's Qt host, never destroyed: Qt's own globals are gone by the
// time statics are.
inline void StartQt() {
  static ks::qt::TQtHost* host = [] {
    static int argc = 1;
    UseOffscreenScreen();
    static char name[] = "ks_app_qt_test";
    static char* argv[] = {name, nullptr};
    return new ks::qt::TQtHost(argc, argv);
  }();
  (void)host;
}

using kstest::ScreenshotPath;

// Saves the control's picture as it stands as aName in aFolder (or under
// $KS_SCREENSHOTS) and checks that something was written.  It turns no
// loop: a script that runs inside the program's own loop calls it.
inline void SaveControlPicture(const ks::TControl& aControl, const std::string& aFolder, const std::string& aName) {
  const std::string file = ScreenshotPath(aFolder, aName);
  std::string error;
  EXPECT_TRUE(ks::qt::SaveControlPng(aControl, file, error)) << aName << ": " << error;
  EXPECT_TRUE(std::filesystem::exists(file) && std::filesystem::file_size(file) > 0) << aName;
}

// Lets the window settle, then saves its picture as SaveControlPicture does.
inline void SaveWindowPng(ks::TForm& aForm, const std::string& aFolder, const std::string& aName) {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
  SaveControlPicture(aForm, aFolder, aName);
}

// The pages of a report window's report, printed on 11/12/2026, written as
// aName.pdf in aFolder with its first page as the picture aName-page1.png;
// returns the text of the PDF's pages (of the first only when asked).
template <class W>
std::string SaveReportPages(W* aWindow, const std::string& aFolder, const std::string& aName, bool aFirstPageOnly = false) {
  aWindow->PrepareReport();
  ks::TReportRunOptions options;
  options.PrintDateTime = ks::EncodeDate(2026, 11, 12);
  const ks::TPageModel model = ks::RunReport(aWindow->GetReportToPrint(), options);
  EXPECT_FALSE(model.Pages.empty()) << aName;
  const std::string pdf = aFolder + "/" + aName + ".pdf";
  ks::qt::WriteReportPdf(model, pdf);
  const std::string png = kstest::ScreenshotPath(aFolder, aName + "-page1.png");
  const std::string prefix = png.substr(0, png.size() - 4);
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
  EXPECT_TRUE(std::filesystem::exists(png) && std::filesystem::file_size(png) > 0) << png;
  if (aFirstPageOnly) return kstest::PdfPageText(pdf, 1);
  std::string text;
  for (size_t p = 1; p <= model.Pages.size(); ++p) text += kstest::PdfPageText(pdf, static_cast<int>(p));
  return text;
}

// A report window of the Reports tab on the clubber reports' arguments,
// made and shown; and closed again.
template <class W>
W* ShowReportWindow() {
  auto* w = ks::MakeForm<W>(ks::Application, "Clubber", std::vector<std::string>{});
  w->Show();
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
  return w;
}
template <class W>
void CloseReportWindow(W* aWindow) {
  aWindow->Close();
  ks::Application->ProcessMessages();
}

// A program window under Qt over a copy of the starting folder: both data
// modules open, the administrator (account 100) the current user.
class TDataModulesQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartQt();
    FApp = std::make_unique<ks::TApplication>(ks::qt::MakeQtBackend(ClockStart()));
    FApp->Title = "Keystead Database";
    FApp->OnException = [](ks::TPersistent*, const ks::Exception& e) { ADD_FAILURE() << e.Message(); };
    kstest::AddLayoutFolders();
    ks::RegisterProgramComponentClasses();
    kstest::foundation::ResetEngine();
    ks::ResetSessionState();
    kstest::foundation::CopyStartingDataFolder(FDir.File("Data"));
    FDm0 = new ks::TDM0(ks::Application);
    FDm0->KSDBDatabase1->SetDirectory(FDir.File("Data"));
    FDm0->KSDBDatabase1->Open();
    FDm1 = new ks::TDM1(ks::Application);
    ks::SetCurrentUser(100, "admin", "The Administrator", "Administrator", 2);
  }
  // The moment the UI clock starts from; 0 for the computer's clock.
  virtual ks::TDateTime ClockStart() const { return 0; }
  void TearDown() override {
    delete FDm1;
    FDm0->KSDBDatabase1->Close();
    delete FDm0;
    ks::ResetSessionState();
    kstest::foundation::ResetEngine();
    FApp.reset();
  }
  // The session of most window tests: club year 2026-2027 on its club date
  // 11/11/2026, in the Primary database.
  static void StartOnTheClubDate() {
    ks::SetCurrentClubYear("2026-2027");
    ks::SetCurrentClubDate(ks::EncodeDate(2026, 11, 11));
    ks::SetIsPrimaryDatabase(true);
  }
  // A statement, and the first column of a query's first row ("" when it
  // has none), on the program's database.
  void Exec(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(aSql);
    q.ExecSQL();
  }
  std::string Value(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL(aSql);
    q.Open();
    return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
  }
  ks::TDM1& Dm1() { return *FDm1; }

 private:
  std::unique_ptr<ks::TApplication> FApp;
  kstest::TempDir FDir;
  ks::TDM0* FDm0 = nullptr;
  ks::TDM1* FDm1 = nullptr;
};

}  // namespace kstest::qtpictures
