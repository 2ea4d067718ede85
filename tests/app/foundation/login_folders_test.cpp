// The login window's views of the folder it opened: the clock check against
// the latest logout, the database role and what is checked out, the list of
// recent DATA folders with switching, browsing and removing, and the TEMP
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/foundation/app_settings.h"
#include "app/foundation/browse_folder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/session.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

TEST_F(LoginTest, TheClockCheckComparesWithTheLatestLogout) {
  const TDateTime now = Application->Now();
  const TDateTime later = now + 2.0 / 24;
  ExecAt("update DB_User set Last_Logout = :vMoment where User_ID = 101", later);
  ExecAt("update DB_User set Last_Logout = :vMoment where User_ID = 100", now - 1);
  const std::string designed =
      "The Check-out/Check-in processing uses timestamp values and will not synchronize records imported from a "
      "Secondary Database if their timestamp is less than corresponding records in the Primary Database.";
  const std::string warning1 =
      "WARNING! Check the computer's Date and Time.      (The current Date/Time of this computer is: " +
      DateTimeToStr(now) + "  which is less than the last logout at: " + DateTimeToStr(later) +
      ").   The date and time must be accurate to ensure data integrity.  ";
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    EXPECT_FALSE(d.cxDBImage1->Visible());
    EXPECT_TRUE(d.cxLabelDateTimeWarning1->Visible());
    EXPECT_TRUE(d.cxLabelDateTimeWarning2->Visible());
    EXPECT_EQ(d.cxLabelDateTimeWarning1->Caption(), warning1);
    EXPECT_EQ(d.cxLabelDateTimeWarning2->Caption(), designed) << "no check-out keys in use";
    drv.Click(d.btnCancel);
  });
  Exec("update Household_Checkout set Checkout_Key = 10001 where Letter = 'B'");
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    EXPECT_EQ(d.cxLabelDateTimeWarning2->Caption(),
              "The Check-out/Check-in procedure uses timestamp values and will not synchronize records from a "
              "Secondary Database when their timestamp is less than the timestamp of related records in the Primary "
              "Database.");
    drv.Click(d.btnCancel);
  });
  ExecAt("update DB_User set Last_Logout = :vMoment", now - 1);
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    EXPECT_TRUE(d.cxDBImage1->Visible());
    EXPECT_FALSE(d.cxLabelDateTimeWarning1->Visible());
    EXPECT_FALSE(d.cxLabelDateTimeWarning2->Visible());
    drv.Click(d.btnCancel);
  });
}

TEST_F(LoginTest, TheDatabaseRoleAndWhatIsCheckedOut) {
  struct Case {
    const char* what;
    std::vector<std::string> sql;
    std::string role, checkedOut;
    std::vector<std::string> list;
    bool primary;
  } cases[] = {
      {"the Primary", {}, " Primary Database", "", {}, true},
      {"a Secondary with nothing checked out", {"update Administration set IsPrimary = False"}, " Secondary Database",
       "(All clubs are locked)", {}, false},
      {"clubs checked out to a Secondary",
       {"insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
        "('Sparks laptop', 'Sparks', True, True, 10001)",
        "insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
        "('Old copy', 'T&T', False, False, 0)"},
       " Secondary Database", "For:  ", {"- Sparks laptop"}, false},
      {"the Primary with clubs checked out", {"update Administration set IsPrimary = True"}, " Primary Database",
       "Checked out: ", {"- Sparks laptop"}, true},
      {"the household basis",
       {"update Administration set Checkout_Basis = 'Household Names'",
        "update Household_Checkout set Checkout_Key = 10002 where Letter = 'M'"},
       " Primary Database", "Checked out: ", {"Household names starting with: Sparks, M"}, true},
  };
  Exec("update Administration set Checkout_Basis = 'Club Names'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& sql : c.sql) Exec(sql);
    Dm1().tblAdministration->Close();
    RunLogin([&](TFormLogin& d, TUiDriver& drv) {
      EXPECT_EQ(d.cxLabelIsPrimary->Caption(), c.role);
      EXPECT_EQ(d.cxImagePrimaryDatabase->Visible(), c.primary);
      EXPECT_EQ(d.cxImageSecondaryDatabase->Visible(), !c.primary);
      EXPECT_EQ(d.cxLabelClubsCheckedOut->Caption(), c.checkedOut);
      std::vector<std::string> items;
      for (int i = 0; i < d.cxListBoxSecondaryDbNames->Items.Count(); ++i) items.push_back(d.cxListBoxSecondaryDbNames->Items[i]);
      EXPECT_EQ(items, c.list);
      drv.Click(d.btnCancel);
    });
    EXPECT_EQ(IsPrimaryDatabase(), c.primary);
  }
}

// Second() only names a path, so a test has to fill it with CopyStartingDataFolder before
// switching to it. Items() reads the list the window shows and MruRows() the table behind it;
// comparing both tells a change on screen from a stored one.
class LoginFolderTest : public LoginTest {
 protected:
  // A second DATA folder, and a folder without tables.
  std::string Second() { return Dir().File("Second"); }
  // Creates the folder on each call, which does nothing once it exists. The folder must be there
  // for the refusal to be about missing tables and not about a missing path.
  std::string Empty() {
    fs::create_directories(Dir().File("Empty"));
    return Dir().File("Empty");
  }
  std::vector<std::string> Items(TFormLogin& d) {
    std::vector<std::string> items;
    for (int i = 0; i < d.cxMRUEdit1->Items.Count(); ++i) items.push_back(d.cxMRUEdit1->Items[i]);
    return items;
  }
  // Reads the table of whichever DATA folder is open at the moment, so after a switch it returns
  // the other folder's list. It leaves the table closed.
  std::vector<std::string> MruRows() {
    std::vector<std::string> rows;
    ksdb::TKSDBTable& mru = *Dm1().tblMRU_Path;
    mru.Open();
    for (mru.First(); !mru.Eof(); mru.Next()) rows.push_back(mru.FieldByName("Path")->AsString());
    mru.Close();
    return rows;
  }
};

TEST_F(LoginFolderTest, TheRecentFoldersListAndSwitching) {
  // Without the table's file the list holds only the open folder.
  fs::path mru;
  // The names are compared in upper case because the letter case of the file on disk is not taken
  // for granted.
  for (const auto& e : fs::directory_iterator(DataFolder())) {
    if (UpperCase(e.path().filename().string()) == "MRU_PATH.DAT") mru = e.path();
  }
  ASSERT_FALSE(mru.empty());
  const fs::path aside = Dir().File("mru.dat");
  // Moved and not deleted, because the same table is needed again for the inserts below.
  fs::rename(mru, aside);
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    EXPECT_EQ(Items(d), std::vector<std::string>{DataFolder()});
    EXPECT_EQ(d.cxMRUEdit1->Text(), DataFolder());
    drv.Click(d.btnCancel);
  });
  fs::rename(aside, mru);

  CopyStartingDataFolder(Second());
  Exec("insert into MRU_Path (Path, Type) values ('" + DataFolder() + "', 'Data')");
  Exec("insert into MRU_Path (Path, Type) values ('" + Empty() + "', 'Data')");
  Exec("insert into MRU_Path (Path, Type) values ('" + Second() + "', 'Data')");
  RunLogin(
      [&](TFormLogin& d, TUiDriver& drv) {
        EXPECT_EQ(Items(d), (std::vector<std::string>{DataFolder(), Empty(), Second()}));
        EXPECT_EQ(d.cxMRUEdit1->Text(), DataFolder());
        // A folder without tables: refused, the previous one stays open.
        d.SwitchDataFolder(Empty());
        EXPECT_EQ(DataPath(), DataFolder());
        EXPECT_EQ(Dm0().KSDBDatabase1->Directory(), DataFolder());
        // The refused folder is also dropped from the stored list, although the window had offered
        // it a moment before.
        EXPECT_EQ(MruRows(), (std::vector<std::string>{DataFolder(), Second()}));
        // A good folder is stored in Data_Path and in the settings.
        d.SwitchDataFolder(Second());
        EXPECT_EQ(DataPath(), Second());
        EXPECT_EQ(Dm1().tblAdministration->FieldByName("Data_Path")->AsString(), Second());
        // A newly made TRegistryIniFile is asked, so the value has to come from the stored
        // settings.
        EXPECT_EQ(TRegistryIniFile().ReadString("Keystead", "DataPath", ""), Second());
        drv.Click(d.btnCancel);
      },
      {Box::Error("No data files were found in the specified folder.")});
}

TEST_F(LoginFolderTest, BrowsingAndRemovingRecentFolders) {
  CopyStartingDataFolder(Second());
  // The slash and 100 letters make 101 characters, one more than the limit. The folder need not
  // exist, since the scripted dialog simply returns this text.
  const std::string tooLong = "/" + std::string(100, 'x');
  ASSERT_EQ(tooLong.size(), 101u);
  Exec("insert into MRU_Path (Path, Type) values ('" + DataFolder() + "', 'Data')");
  Exec("insert into MRU_Path (Path, Type) values ('/Old/Club Data', 'Data')");
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    // Both answers are lined up before the click, because the click returns only after the folder
    // dialog and the error box have been dealt with.
    drv.Expect(Folder("Select the location of the data folder you want to use")).Answer(tooLong);
    drv.Expect(Box::Error("The Data Path string cannot exceed 100 characters. \nPlease relocate your data folder to "
                          "a shorter path."));
    drv.ButtonClick(d.cxMRUEdit1);
    EXPECT_EQ(drv.LastFileDialog().initialDir, HomeFolder());
    EXPECT_EQ(d.cxMRUEdit1->Text(), DataFolder());
    EXPECT_EQ(DataPath(), DataFolder());
    // The path that was too long must not have reached the list either.
    EXPECT_EQ(MruRows(), (std::vector<std::string>{DataFolder(), "/Old/Club Data"}));
    // A good folder is added, switched to, and the user name focused.
    drv.Expect(Folder("Select the location of the data folder you want to use")).Answer(Second());
    drv.ButtonClick(d.cxMRUEdit1);
    EXPECT_EQ(DataPath(), Second());
    EXPECT_EQ(d.ActiveControl(), d.editUserName);
    drv.Click(d.btnCancel);
  });
  // The first folder's list got the second folder before the switch.
  EXPECT_EQ(Value("select count(*) from MRU_Path"), "0") << "the second folder's own list is empty";
  // Goes back to the first folder by hand. The database is closed before its directory changes,
  // and the session's path is set along with it so that the next window finds both pointing to the
  // same folder.
  Dm0().KSDBDatabase1->Close();
  Dm0().KSDBDatabase1->SetDirectory(DataFolder());
  SetDataPath(DataFolder());
  Dm0().KSDBDatabase1->Open();
  EXPECT_EQ(MruRows(), (std::vector<std::string>{DataFolder(), "/Old/Club Data", Second()}));
  // Removing matches without regard to letter case.
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    d.cxMRUEdit1->SetText("/OLD/club data");
    drv.Menu(d.PopupMenu2, "Remove selected item from the list");
    EXPECT_EQ(Items(d), (std::vector<std::string>{DataFolder(), Second()}));
    EXPECT_EQ(d.cxMRUEdit1->Text(), DataFolder());
    drv.Click(d.btnCancel);
  });
  // The window was cancelled, yet the removal stays: it is written at once and does not wait for a
  // login.
  EXPECT_EQ(MruRows(), (std::vector<std::string>{DataFolder(), Second()}));
}

TEST_F(LoginTest, TheTempFolderItem) {
  const std::string item = "Select the folder for the local temp files";
  const std::string chosen = Dir().File("LocalTemp");
  fs::create_directories(chosen);
  // A known starting value, so that the cancelled dialog can be seen to leave it alone.
  SetTempPath("/tmp");
  RunLogin([&](TFormLogin& d, TUiDriver& drv) {
    drv.Expect(Folder("Select a LOCAL folder for the TEMP files")).Cancel();
    drv.Menu(d.PopupMenu1, item);
    EXPECT_EQ(d.Height(), 506);
    EXPECT_TRUE(d.cxLabelTempPath->Visible());
    EXPECT_EQ(TempPath(), "/tmp");
    EXPECT_EQ(d.cxLabelTempPath->Caption(), "Temp: /tmp");
    drv.Expect(Folder("Select a LOCAL folder for the TEMP files")).Answer(chosen);
    drv.Menu(d.PopupMenu1, item);
    // An accepted folder has to reach the session's path, the label, the engine's private
    // directory and the settings; the engine would otherwise go on using the former folder.
    EXPECT_EQ(TempPath(), chosen);
    EXPECT_EQ(d.cxLabelTempPath->Caption(), "Temp: " + chosen);
    EXPECT_EQ(Dm0().KSDBDatabase1->Session()->PrivateDir(), chosen);
    EXPECT_EQ(TRegistryIniFile().ReadString("Keystead", "TempPath", ""), chosen);
    drv.Click(d.btnCancel);
  });
}

}  // namespace
}  // namespace kstest::foundation
