// The Data Purge window shown for real (Qt, offscreen) over the sample data:
//
// data-purge-opened.png: the window as opened: the introduction, the
// built-in checklist in its read-only box, the unticked check box and Purge
// disabled; the tip is hidden while no forum address is set.
// data-purge-file-checklist.png: the church's own checklist file read from
// the program folder, with the document line added under it.
// data-purge-running.png: a purge started by real clicks and a Yes, taken
// while it deletes the fifth table: the bold status line and the progress
// bar (the run is then failed on purpose, so the folder is rolled back).
// data-purge-instructions-page1.png: the first page of "Print Instructions":
// the bold centred header, the checklist and the print date in the footer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_purge_dialog.h"
#include "platform/qt/qtapp.h"
#include "platform/qt/qtreport.h"
#include "platform/report/engine.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

// Takes its picture while the fifth table is deleted, then fails the run.
class TPicturedPurgeDlg : public TFormDataPurgeDlg {
 public:
  using TFormDataPurgeDlg::TFormDataPurgeDlg;
  std::string Folder;
  bool Pictured = false;

 protected:
  void BeforeDelete(int aPosition, const std::string&) override {
    if (aPosition == 5) {
      kstest::qtpictures::SaveWindowPng(*this, Folder, "data-purge-running.png");
      Pictured = true;
    }
    if (aPosition == 6) throw std::runtime_error("stopped for the picture");
  }
};

class DataPurgeQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    StartOnTheClubDate();
    FMain = std::make_unique<TMainWindowRoutines>();
    SetExePath(FDir.path());
  }
  void TearDown() override {
    FMain.reset();
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir FDir;
  std::unique_ptr<TMainWindowRoutines> FMain;
};

TEST_F(DataPurgeQtTest, PicturesOfTheWindowItsChecklistsARunningPurgeAndTheInstructions) {
  auto* d = MakeForm<TFormDataPurgeDlg>(Application);
  EXPECT_TRUE(d->Visible());
  EXPECT_FALSE(d->btnRun->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-purge-opened.png");

  const TPageModel model = RunReport(d->InstructionsLayout(), [] {
    TReportRunOptions o;
    o.PrintDateTime = EncodeDate(2026, 11, 12);
    return o;
  }());
  EXPECT_GE(model.Pages.size(), 2u);
  const std::string pdf = FDir.path() + "/data-purge-instructions.pdf";
  qt::WriteReportPdf(model, pdf);
  const std::string png = kstest::ScreenshotPath(FDir.path(), "data-purge-instructions-page1.png");
  const std::string prefix = png.substr(0, png.size() - 4);
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + prefix + "'").c_str()), 0);
  delete d;

  std::ofstream(FDir.path() + "/GettingStartedChecklist.rtf", std::ios::binary)
      << "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b Our checklist for going live\\b0\\par Call the office first.\\par "
         "Then follow the steps the pastor handed out.\\par }";
  d = MakeForm<TFormDataPurgeDlg>(Application);
  EXPECT_EQ(d->memoChecklist->Text().rfind("Our checklist for going live", 0), 0u);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-purge-file-checklist.png");
  delete d;

  auto* p = MakeForm<TPicturedPurgeDlg>(Application);
  p->Folder = FDir.path();
  qt::ClickControl(*p->cbReady, 6, 6);
  qt::TurnEventLoop();
  ASSERT_TRUE(p->btnRun->Enabled());
  // The stop reaches the application's handler instead of a box.
  std::string stopped;
  Application->OnException = [&stopped](TPersistent*, const Exception& e) { stopped = e.Message(); };
  qt::AnswerNextMessageBoxYes();
  qt::ClickControl(*p->btnRun, 20, 10);
  qt::TurnEventLoop();
  EXPECT_TRUE(p->Pictured);
  EXPECT_EQ(stopped, "stopped for the picture");
  EXPECT_GT(std::stoi(Value("select count(*) from Person")), 0) << "the failed run was rolled back";
  delete p;
}

}  // namespace
}  // namespace ks
