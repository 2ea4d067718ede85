// The roles dialog shown for real (Qt, offscreen) over the sample data, on
// the primary role of the first active sample leader:
//
// role-dialog.png: "Roles for: <leader>", the heading "Leadership Roles and
// Club Assignments for the 2026-2027 Club Year **", the grid with the
// "Leadership Role", "Club Name", "Team Color", "Team Name", "Primary*" and
// "Meeting Day" columns (the primary box ticked, the club's meeting day),
// the toolbar, and the help panel below with its six texts.
// role-dialog-no-info.png: the same after "Info", 218 pixels high, the help
// panel hidden.
#include <gtest/gtest.h>

#include <string>

#include "app/foundation/session_state.h"
#include "app/members/role_dialog.h"
#include "platform/qt/qtapp.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class RoleDialogQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  kstest::TempDir FDir;
};

TEST_F(RoleDialogQtTest, PicturesWithAndWithoutTheHelpPanel) {
  SetIsPrimaryDatabase(true);
  SetCurrentClubYear("2026-2027");
  SetCurrentClubDate(EncodeDate(2026, 12, 16));
  Exec("update \"Option\" set RoleEdit_BtnInfo_Down = True");
  const std::string leader = Value(
      "select min(P.Person_ID) from Person P, Role R where P.Person_ID = R.Person_ID and P.Member_Type = 'Leader' and "
      "P.Status = 'Active' and R.Club_Year = '2026-2027' and R.IsPrimary = True");
  ASSERT_FALSE(leader.empty());
  const std::string role = Value("select min(Role_ID) from Role where Person_ID = " + leader +
                                 " and Club_Year = '2026-2027' and IsPrimary = True");
  auto* d = MakeForm<TFormRoleDlg>(Application);
  d->SetupRecord(std::stoi(role), std::stoi(leader));
  ASSERT_TRUE(d->RecordLoaded());
  d->Show();
  EXPECT_EQ(d->Height(), RoleDialogHeightWithInfo);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "role-dialog.png");
  d->ActionInfo->Execute();
  EXPECT_EQ(d->Height(), RoleDialogHeightWithoutInfo);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "role-dialog-no-info.png");
  delete d;
}

}  // namespace
}  // namespace ks
