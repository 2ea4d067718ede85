// The check-out and check-in wizard shown for real (Qt, offscreen) over the
// sample data:
//
// data-merge-checkout.png: the page "Main" in check-out mode: the drive box
// with the drives of this computer, the space labels, the clubs page with
// Sparks ticked and its member count, and the status box listing a group
// that is out; Run enabled.
//
// A check-out from start to end, to a USB stick of a mount table of the
// test:
// data-merge-waiting.png: the window as it opens, waiting for step 1 on
// the yellow message line, steps 2 to 4 disabled.
// data-merge-clubs.png: check-out mode, the stick chosen, Sparks and T&T
// ticked with the colours Red and Blue, the proposed name and the member
// count; Run enabled.
// data-merge-log.png: the page "Log" after the run: the recommendations,
// the stamping, the copy and the members checked out.
// data-merge-saved-groups.png: the saved groups page after the run: the
// group out with its lock icon beside a free saved group.
// data-merge-letters.png: the household letters page with B and C ticked
// and the footer's counts.
// data-merge-checkin.png: check-in mode with the stick's copy found: the
// key label and the group out.
// data-merge-blocked.png: the window opened under another program file
// name: everything disabled and the yellow message line.
//
// The run from start to end is also made once on a real X display with a
// window manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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
#include "tests/support/xvfb.h"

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
  // The pictures show the step-1 date of a fixed moment.
  TDateTime ClockStart() const override { return EncodeDate(2026, 12, 5) + EncodeTime(17, 0, 0, 0); }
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


// The wizard whose check-in finds the copy on the drive as the database
// "Import".
class TPictureDataMergeDlg : public TFormDataMergeDlg {
 public:
  using TFormDataMergeDlg::TFormDataMergeDlg;
  void CheckSecondaryDrive(const std::string& aPath) override {
    dbImport->Close();
    FSecondaryFound = std::filesystem::exists(aPath + "Keystead/Data/Administration.dat");
    if (FSecondaryFound) {
      dbImport->SetDirectory(aPath + "Keystead/Data");
      dbImport->Open();
    }
  }
};

TEST_F(DataMergeQtTest, PicturesOfACheckOutFromStartToEnd) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  for (const char* sql : {"update DB_User set Is_Logged_In = False",
                          "update DB_User set Is_Logged_In = True where User_ID = 100",
                          "update Administration set Checkout_Basis = ''",
                          "insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, "
                          "Member_Count) values ('Trek', '''Trek''', False, False, 12)"}) {
    q.SetSQL(sql);
    q.ExecSQL();
  }
  std::ofstream(FDir.File("keystead")) << "#!/bin/sh\n";
  const std::string top = std::filesystem::canonical(FDir.path()).string();
  std::filesystem::create_directories(top + "/usb1");
  std::ofstream(FDir.File("mountinfo")) << "21 1 8:1 / " << top << " rw,relatime - ext4 /dev/sda1 rw\n"
                                        << "23 21 8:17 / " << top << "/usb1 rw - vfat /dev/sdb1 rw\n";
  SetMountTableFile(FDir.File("mountinfo"));
  SetFreeSpaceProbe([](const std::string&) -> int64_t { return 8000000000; });
  const std::string stick = top + "/usb1/";

  auto* d = MakeForm<TPictureDataMergeDlg>(Application);
  d->SetInterfaceMode("CheckOutIn");
  d->Show();
  // The UI clock started at 17:00 and runs on from there.
  EXPECT_EQ(d->cxLabelStep1->Caption().rfind("Step 1. If the computer's date of December 5, 2026, 05:0", 0), 0u)
      << d->cxLabelStep1->Caption();
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-merge-waiting.png");

  Application->Dispatch(d->cxRadioButtonCheckOut, [d] { d->cxRadioButtonCheckOut->Click(); });
  const int drive = d->cxDBShellComboBoxDrive->Items.IndexOf(stick);
  ASSERT_GE(drive, 0);
  Application->Dispatch(d->cxDBShellComboBoxDrive, [d, drive] { d->cxDBShellComboBoxDrive->UserSelect(drive); });
  for (const char* club : {"Sparks", "T&T"}) {
    const int i = d->cxCheckListBoxClubNames->Items.IndexOf(club);
    ASSERT_GE(i, 0) << club;
    Application->Dispatch(d->cxCheckListBoxClubNames, [d, i] { d->cxCheckListBoxClubNames->SetChecked(i, true); });
  }
  for (const char* colour : {"Red", "Blue"}) {
    const int i = d->cxCheckComboBoxTeamColors->Items.IndexOf(colour);
    if (i >= 0)
      Application->Dispatch(d->cxCheckComboBoxTeamColors, [d, i] { d->cxCheckComboBoxTeamColors->SetChecked(i, true); });
  }
  EXPECT_GT(d->FNumberOfMembersSelected, 0);
  EXPECT_TRUE(d->cxButtonRun->Enabled());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-merge-clubs.png");

  qt::AnswerNextMessageBoxYes();
  d->RunCheckOut();
  EXPECT_EQ(d->cxLabelMessage->Caption(), "Done.");
  EXPECT_EQ(d->cxPageControl1->ActivePage(), d->cxTabSheetLog);
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-merge-log.png");

  d->cxPageControl1->SetActivePage(d->cxTabSheetMain);
  d->FCheckoutBasis = "Club Names";
  d->ShowStepTexts();
  Application->Dispatch(d->cxRadioButtonExistingGroups, [d] { d->cxRadioButtonExistingGroups->Click(); });
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-merge-saved-groups.png");

  Application->Dispatch(d->cxRadioButtonHouseholdNames, [d] { d->cxRadioButtonHouseholdNames->Click(); });
  q.SetSQL("update Household_Checkout set IsSelected = True where Letter in ('B', 'C')");
  q.ExecSQL();
  d->tblHousehold_Checkout->Refresh();
  d->CountTickedLetters();
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-merge-letters.png");
  q.SetSQL("update Household_Checkout set IsSelected = False");
  q.ExecSQL();
  d->tblHousehold_Checkout->Refresh();

  Application->Dispatch(d->cxRadioButtonCheckIn, [d] { d->cxRadioButtonCheckIn->Click(); });
  Application->Dispatch(d->cxDBShellComboBoxDrive, [d, drive] { d->cxDBShellComboBoxDrive->UserSelect(drive); });
  EXPECT_TRUE(d->cxLabelCheckoutKey->Visible());
  kstest::qtpictures::SaveWindowPng(*d, FDir.path(), "data-merge-checkin.png");
  delete d;

  Application->ExeName = FDir.File("keystead-old");
  qt::AnswerNextMessageBoxYes();
  auto* blocked = MakeForm<TFormDataMergeDlg>(Application);
  blocked->SetInterfaceMode("CheckOutIn");
  blocked->Show();
  EXPECT_FALSE(blocked->cxRadioButtonCheckOut->Enabled());
  kstest::qtpictures::SaveWindowPng(*blocked, FDir.path(), "data-merge-blocked.png");
  delete blocked;
  SetMountTableFile("");
  SetFreeSpaceProbe(nullptr);
}

// The check-out's pictures once more on a real X display with a window
// manager.
TEST(DataMergeXvfbTest, TheCheckOutPicturesOnARealDisplay) {
  if (kstest::UnderXvfb()) GTEST_SKIP() << "already on the virtual display";
  if (!kstest::HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  kstest::TempDir dir;
  std::filesystem::create_directories(dir.File("pictures"));
  std::string output;
  EXPECT_EQ(kstest::RunUnderXvfb("DataMergeQtTest.PicturesOfACheckOutFromStartToEnd", dir.File("pictures"), "1",
                                 output, kstest::WindowManager()),
            0)
      << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace ks
