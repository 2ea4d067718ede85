// The member deletion's confirmation shown for real (Qt, offscreen).
//
// member-delete-dialog.png shows the caption "Confirm Member Deletion", the
// bold heading "Are you SURE you want to delete the records for:", the
// member's name "Ann Tester" in bold navy under it, the title "Important
// information to consider before deleting person records:" with its three
// notes, the unchecked "Yes I am sure", "Delete" disabled and "Cancel".
// member-delete-dialog-bulk.png shows the bulk deletion's variant: no
// heading, and the question "Are you sure you want to delete both of the
// selected members?" at the top in the name label's place; the rest alike.
// On a real X display the same pictures go to <pictures>/xvfb-<scale>/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/foundation/member_delete_dialog.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace ks {
namespace {

class MemberDeleteDialogQtTest : public kstest::qtpictures::TDataModulesQtTest {};

TEST_F(MemberDeleteDialogQtTest, PicturesOfBothVariants) {
  kstest::TempDir dir;
  for (bool bulk : {false, true}) {
    auto* d = MakeForm<TFormMemberDeleteDlg>(Application);
    if (bulk) {
      d->ShowQuestionInsteadOfHeading("Are you sure you want to delete both of the selected members?");
    } else {
      d->FMemberName = "Ann Tester";
    }
    d->Show();
    kstest::qtpictures::SaveWindowPng(*d, dir.path(),
                                      bulk ? "member-delete-dialog-bulk.png" : "member-delete-dialog.png");
    EXPECT_EQ(d->lblHeading->Visible(), !bulk);
    EXPECT_FALSE(d->btnDelete->Enabled());
    delete d;
  }
}

TEST_F(MemberDeleteDialogQtTest, PicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  kstest::TempDir dir;
  for (const char* scale : {"1", "2"}) {
    SCOPED_TRACE(scale);
    const std::string pictures = kstest::ScreenshotPath(dir.path(), std::string("xvfb-") + scale);
    std::filesystem::create_directories(pictures);
    std::string output;
    EXPECT_EQ(kstest::RunUnderXvfb("MemberDeleteDialogQtTest.PicturesOfBothVariants", pictures, scale, output), 0)
        << output;
    for (const char* png : {"member-delete-dialog.png", "member-delete-dialog-bulk.png"})
      EXPECT_TRUE(std::filesystem::exists(pictures + "/" + png)) << png;
  }
}

}  // namespace
}  // namespace ks
