// The administration window's General, Options, Users and Database
// Utilities tabs shown for real (Qt, offscreen) over the starting folder as
// the sample administrator in the Primary (pictures under $KS_SCREENSHOTS
// when set):
//
// admin-general-<n>.png: the four General sub-tabs: the church and club
// details of the sample with the State list and the meeting-day box; the
// local missionary; the supply-order defaults with the Ravir contact data;
// the notes.
// admin-options-<n>.png: the eight Options sub-tabs: the member options with
// the greeting word; the check-in options and the nine SpeedCheck boxes
// under their custom names; the registration form's permission defaults
// with the "Form Type:" choice; inventory and ordering; the Misc defaults
// with the default translation "KJV"; fees and dues with the pro-rating
// formula; the system reminders; the seven folder paths, the Data and
// Executable ones read-only.
// admin-users.png: the user list of the sample accounts (IDs 100 and up)
// under the four user buttons.
// admin-utilities-administrator.png and admin-utilities-read-only.png: the
// utility buttons enabled for the administrator; for a read-only user the
// administrator's utilities and the workbench disabled and the note shown.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/programme/admin_window.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class AdminSettingsQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir Dir;
};

TEST_F(AdminSettingsQtTest, PicturesOfTheSettingsTabs) {
  StartOnTheClubDate();
  TFormManager manager;
  SetFormManager(&manager);
  auto* w = MakeForm<TFormAdmin>(Application);
  qt::TurnEventLoop();
  const auto pages = [&](TPageControl* aPages, const std::string& aPrefix) {
    for (int i = 0; i < aPages->PageCount(); ++i) {
      aPages->SetActivePage(aPages->Pages(i));
      qt::TurnEventLoop();
      kstest::qtpictures::SaveWindowPng(*w, Dir.path(), aPrefix + std::to_string(i + 1) + ".png");
    }
  };
  w->cxPageControlAdmin->SetActivePage(w->TabSheetGeneral);
  EXPECT_EQ(w->cxDBTextEditChurchName->Text(), Value("select Church_Name from Administration"));
  pages(w->cxPageControlGeneral, "admin-general-");
  w->cxPageControlAdmin->SetActivePage(w->TabSheetOptions);
  pages(w->cxPageControlOptions, "admin-options-");
  EXPECT_EQ(w->cxTextEditDataPath->Text(), DataPath());
  w->cxPageControlAdmin->SetActivePage(w->TabSheetUsers);
  qt::TurnEventLoop();
  EXPECT_GT(w->cxGridUsersTV1->DataController().RecordCount(), 0);
  EXPECT_TRUE(w->btnNewUser->Enabled());
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "admin-users.png");
  w->cxPageControlAdmin->SetActivePage(w->TabSheetUtilities);
  qt::TurnEventLoop();
  EXPECT_TRUE(w->btnSQLWorkbench->Enabled());
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "admin-utilities-administrator.png");

  SetCurrentUser(101, "leader", "The Leader", "User", 1);
  w->ApplySecuritySettings();
  w->cxPageControlAdmin->SetActivePage(w->TabSheetUtilities);
  qt::TurnEventLoop();
  EXPECT_FALSE(w->btnSQLWorkbench->Enabled());
  EXPECT_FALSE(w->btnNewYearSetup->Enabled());
  EXPECT_TRUE(w->lblUtilitiesNote->Visible());
  kstest::qtpictures::SaveWindowPng(*w, Dir.path(), "admin-utilities-read-only.png");
  delete w;
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace ks
