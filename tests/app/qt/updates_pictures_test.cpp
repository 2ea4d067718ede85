// The update window shown for real (Qt, offscreen) over the sample data:
//
// updates-running.png: during a body: the status line, the log with the
// update's heading, change list and work lines, the progress bar part way,
// and Print, Save the Log and Close disabled.
// updates-failed.png: after a run whose second update failed: the error
// line, the closing lines, the summary of one failed update and the three
// buttons enabled, the progress bar gone.
// Under Xvfb with a window manager the same pictures show the title bar
// without buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/foundation/session_state.h"
#include "app/main/content_updates.h"
#include "app/updates/form_updates.h"
#include "app/updates/update_frame.h"
#include "app/updates/updates_registration.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace ks {
namespace {

class UpdatesQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    SetVersion("5.8.0.5", 5080005);
    SetIsPrimaryDatabase(true);
    SetCurrentClubYear("2026-2027");
  }
  void TearDown() override {
    ReplaceUpdateBodies({});
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir FDir;
};

TEST_F(UpdatesQtTest, PicturesDuringABodyAndAfterAFailure) {
  Exec("update Update_History set Update_Success = False where Update_ID in (340, 341)");
  bool pictured = false;
  ReplaceUpdateBodies({{340,
                        [&](TFormUpdates& w) {
                          RunInUpdateFrame(w, 340,
                                           {"", "Fixes:", "[] Corrected the award groups of two books.",
                                            "   (The change applies to every club year.)", "", "Enhancements:",
                                            "[] Added the new catalogue items."},
                                           [&] {
                                             w.AddLogLine("Updating the catalogue items...");
                                             w.cxProgressBar1->SetMax(10);
                                             w.cxProgressBar1->SetPosition(4);
                                             EXPECT_FALSE(w.cxButtonClose->Enabled());
                                             EXPECT_FALSE(qt::HasTitleCloseButton(w));
                                             kstest::qtpictures::SaveWindowPng(w, FDir.path(), "updates-running.png");
                                             pictured = true;
                                           });
                        }},
                       {341, [](TFormUpdates& w) {
                          w.Show();
                          throw Exception("The table Inventory is in use by another user.");
                        }}});
  qt::AnswerNextMessageBoxYes();
  auto* w = MakeForm<TFormUpdates>(Application);
  EXPECT_TRUE(pictured);
  EXPECT_TRUE(w->cxButtonClose->Enabled());
  EXPECT_EQ(w->Log().back(), ">> Please EXIT and RESTART the database now.");
  kstest::qtpictures::SaveWindowPng(*w, FDir.path(), "updates-failed.png");
  delete w;
}

// The same pictures on a real X display with a window manager.
TEST(UpdatesXvfbTest, ThePicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  kstest::TempDir dir;
  std::filesystem::create_directories(dir.File("pictures"));
  std::string output;
  EXPECT_EQ(kstest::RunUnderXvfb("UpdatesQtTest.*", dir.File("pictures"), "1", output, kstest::WindowManager()), 0)
      << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace ks
