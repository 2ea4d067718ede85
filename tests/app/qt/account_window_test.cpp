// The account window shown for real (Qt, offscreen): a picture of each tab
// of the administrator account of the starting folder.
//
// account-window-main.png shows the tool bar (&Close, &Save and Close, Save,
// Refresh, Delete, Print Preview, Stay On Top), the "Main" tab with User ID 100,
// the user, screen and full names, the password and its confirmation as
// bullets with the note on the case-sensitive five characters, Account Type
// "Administrator", Active "Yes", the inactive date disabled, the e-mail
// separator and the note.  account-window-security.png shows the
// "Security" tab: "Administration Module:" with "Full editing", disabled
// for an administrator, and the note on the security features.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_user.h"
#include "app/foundation/session_state.h"
#include "tests/app/foundation/foundation_fixture.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class AccountWindowQtTest : public kstest::qtpictures::TDataModulesQtTest {};

TEST_F(AccountWindowQtTest, PicturesOfBothTabs) {
  auto* f = MakeForm<TFormUser>(Application);
  f->SetupRecord(100, 255);
  kstest::TempDir dir;
  for (TTabSheet* tab : {f->cxTabSheetMain, f->cxTabSheetSecurity}) {
    f->cxPageControl1->SetActivePage(tab);
    kstest::qtpictures::SaveWindowPng(
        *f, dir.path(), tab == f->cxTabSheetMain ? "account-window-main.png" : "account-window-security.png");
  }
  EXPECT_EQ(f->cxDBLabelUserID->Caption(), "100");
  EXPECT_FALSE(f->cxComboBoxAdminAccess->Enabled());
  EXPECT_EQ(f->cxComboBoxAdminAccess->Text(), "Full editing");
  EXPECT_TRUE(f->lblSecurityNote->Visible());
  f->CancelAllChanges();
  delete f;
}

}  // namespace
}  // namespace ks
