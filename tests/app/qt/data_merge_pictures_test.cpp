// The check-out and check-in wizard shown for real (Qt, offscreen) over the
// sample data:
//
// data-merge-checkout.png: the page "Main" in check-out mode: the drive box
// with the drives of this computer, the space labels, the clubs page with
// Sparks ticked and its member count, and the status box listing a group
// that is out; Run enabled.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/foundation/dm0.h"
#include "app/foundation/drives.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/application.h"
#include "tests/app/qt/qt_pictures.h"
#include "tests/support/temp_dir.h"

namespace ks {
namespace {

class DataMergeQtTest : public kstest::qtpictures::TDataModulesQtTest {
 protected:
  void SetUp() override {
    TDataModulesQtTest::SetUp();
    SetVersion("5.8.0.5", 5080005);
    SetIsPrimaryDatabase(true);
    SetCurrentClubYear("2026-2027");
    SetDataPath(DM0()->KSDBDatabase1->Directory());
    FMain = std::make_unique<TMainWindowRoutines>();
    FExeName = Application->ExeName;
    Application->ExeName = FDir.File("keystead");
  }
  void TearDown() override {
    FMain.reset();
    Application->ExeName = FExeName;
    TDataModulesQtTest::TearDown();
  }
  kstest::TempDir FDir;
  std::unique_ptr<TMainWindowRoutines> FMain;
  std::string FExeName;
};

TEST_F(DataMergeQtTest, PictureOfTheCheckOutPage) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key, "
           "Member_Count) values ('Sparks Red', '''Sparks''', False, True, 12, 8)");
  q.ExecSQL();
  q.SetSQL("update Administration set Checkout_Basis = 'Club Names'");
  q.ExecSQL();
  // The administrator, the only user logged in.
  q.SetSQL("update DB_User set Is_Logged_In = False");
  q.ExecSQL();
  q.SetSQL("update DB_User set Is_Logged_In = True where User_ID = 100");
  q.ExecSQL();
  auto* d = MakeForm<TFormDataMergeDlg>(Application);
  d->FSuppressEvents = false;
  d->Show();
  d->cxRadioButtonCheckOut->SetChecked(true);
  d->cxRadioButtonClubNames->SetChecked(true);
  d->cxPageControlStep3->SetActivePage(d->cxTabSheetClubs);
  const int sparks = d->cxCheckListBoxClubNames->Items.IndexOf("Sparks");
  ASSERT_GE(sparks, 0);
  d->cxCheckListBoxClubNames->SetChecked(sparks, true);
  d->CountSelectedMembers();
  EXPECT_NE(d->cxLabelMemberCount->Caption(), "Members Selected: 0");
  const std::vector<std::string> drives = ListDrives();
  for (const std::string& drive : drives) std::printf("drive listed: %s\n", drive.c_str());
  EXPECT_EQ(d->cxDBShellComboBoxDrive->Items.Count(), static_cast<int>(drives.size()));
  ASSERT_FALSE(drives.empty());
  d->tblAdministration->Edit();
  d->tblAdministration->FieldByName("Import_Path")->SetAsString(drives.front());
  d->CheckTargetDriveSpace();
  d->CheckTargetDrive(drives.front());
  d->CheckUsersAndVersion();
  d->UpdateRunButton();
  EXPECT_TRUE(d->cxButtonRun->Enabled());
  EXPECT_TRUE(d->cxLabelMemberCount->Visible());
  EXPECT_EQ(d->cxMemoStatus->Lines()[0], "1 Secondary Db Group is currently checked out.");
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-merge-checkout.png");
  delete d;
}

}  // namespace
}  // namespace ks
