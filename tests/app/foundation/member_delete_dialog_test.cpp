// The member deletion's confirmation, headless: "Delete" only once "Yes I am
// sure" is checked, the name shown, and the bulk deletion's variant.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/member_delete_dialog.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Runs the deletion confirmation modally, once for a single member and once in its bulk form, and
// checks both what the user sees and what ShowModal returns. The handler is handed to ExpectModal
// before ShowModal is called, because ShowModal returns only after a click inside the handler has
// closed the dialog.
class MemberDeleteDialogTest : public FoundationTest {};

TEST_F(MemberDeleteDialogTest, DeleteWaitsForTheCheckBoxAndCancelCancels) {
  for (bool sure : {true, false}) {
    SCOPED_TRACE(sure);
    auto* d = MakeForm<TFormMemberDeleteDlg>(Application);
    d->FMemberName = "Ann Tester";
    ui().ExpectModal<TFormMemberDeleteDlg>([sure](TFormMemberDeleteDlg& f, TUiDriver& drv) {
      EXPECT_EQ(f.Caption(), "Confirm Member Deletion");
      EXPECT_EQ(f.lblMemberName->Caption(), "Ann Tester");
      EXPECT_TRUE(f.lblHeading->Visible());
      EXPECT_FALSE(f.btnDelete->Enabled());
      drv.Click(f.cbSure);
      EXPECT_TRUE(f.btnDelete->Enabled());
      if (sure) {
        drv.Click(f.btnDelete);
      } else {
        // A second click clears the box again, and the button must go back to disabled instead of
        // staying unlocked after the first check.
        drv.Click(f.cbSure);
        EXPECT_FALSE(f.btnDelete->Enabled());
        drv.Click(f.btnCancel);
      }
    });
    EXPECT_EQ(d->ShowModal(), sure ? mrOk : mrCancel);
    delete d;
  }
}

TEST_F(MemberDeleteDialogTest, TheBulkVariantShowsItsQuestionAtTheTop) {
  auto* d = MakeForm<TFormMemberDeleteDlg>(Application);
  d->ShowQuestionInsteadOfHeading("Are you SURE you want to delete all 3 members?");
  ui().ExpectModal<TFormMemberDeleteDlg>([](TFormMemberDeleteDlg& f, TUiDriver& drv) {
    EXPECT_FALSE(f.lblHeading->Visible());
    // With the heading hidden its place would stay empty, so the label that normally shows the
    // name moves up and carries the question.
    EXPECT_EQ(f.lblMemberName->Top(), 12);
    EXPECT_EQ(f.lblMemberName->Caption(), "Are you SURE you want to delete all 3 members?");
    drv.Click(f.btnCancel);
  });
  EXPECT_EQ(d->ShowModal(), mrCancel);
  delete d;
}

}  // namespace
}  // namespace kstest::foundation
