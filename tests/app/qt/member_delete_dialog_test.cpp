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
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/foundation/member_delete_dialog.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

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
    Application->ProcessMessages();
    qt::TurnEventLoop();
    const std::string file = kstest::qtpictures::ScreenshotPath(
        dir.path(), bulk ? "member-delete-dialog-bulk.png" : "member-delete-dialog.png");
    std::string error;
    EXPECT_TRUE(qt::SaveControlPng(*d, file, error)) << error;
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    EXPECT_EQ(d->lblHeading->Visible(), !bulk);
    EXPECT_FALSE(d->btnDelete->Enabled());
    delete d;
  }
}

}  // namespace
}  // namespace ks
