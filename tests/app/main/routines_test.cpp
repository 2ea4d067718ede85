// The main window's routines that other windows call, without a window:
// the log-out with the maintenance-mode release, the engine's leftover
// files, the recent DATA folders and the checked-out clubs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

using RoutinesTest = LoginTest;

// User 5 has an ID below 10, like the system accounts that ShowUsersLoggedIn leaves out further
// down. It is stamped together with user 100, who logs out. User 101 is set logged in as the
// control row.
TEST_F(RoutinesTest, LogoutStampsTheUserAndTheSystemAccountsAndReleasesItsMaintenanceMode) {
  Exec("insert into DB_User (User_ID, Login_ID, Active_Ind, Deleted, Is_Logged_In) values (5, 'sys', 'Yes', 'No', True)");
  Exec("update DB_User set Is_Logged_In = True where User_ID in (100, 101)");
  Exec("update Administration set InMaintenanceMode = True");
  SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  Main().FMaintenanceModeInvokedBy = 100;
  // The box is queued before the call because LogoutUser raises it while it runs. It belongs to
  // the release, which happens here because FMaintenanceModeInvokedBy equals the current user's
  // ID, 100.
  ui().Expect(Box::Information("IMPORTANT: The database is currently in Maintenance Mode").Prefix());
  Main().LogoutUser();
  // The stamps are compared as text, so the clock read here must format to the same text as the
  // one LogoutUser stored.
  const std::string now = DateTimeToStr(Application->Now());
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 100"), now);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 5"), "False");
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 5"), now);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 101"), "True") << "another user stays";
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");

  // Someone else's maintenance mode is left alone, without the note.
  Exec("update Administration set InMaintenanceMode = True");
  // 101 is not the user who was set as current, so the flag must survive the call. No box is
  // queued this time, as none should come up.
  Main().FMaintenanceModeInvokedBy = 101;
  Main().LogoutUser();
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "True");
}

TEST_F(RoutinesTest, DeleteDatabaseEngineTempFilesKeepsTheTables) {
  // The names mark the edges of the match. A .dat or .idx file goes when its name is digits only,
  // so 12a.dat stays. An extension that starts with tmp and has something after it goes in either
  // letter case, so x.tmp1 and Person.TMPD are deleted while a plain Notes.tmp is kept.
  for (const char* name : {"1234.dat", "55.idx", "x.tmp1", "Person.TMPD", "12a.dat", "Notes.tmp"}) {
    std::ofstream(DataFolder() + "/" + name) << "x";
  }
  Main().DeleteDatabaseEngineTempFiles();
  for (const char* gone : {"1234.dat", "55.idx", "x.tmp1", "Person.TMPD"}) {
    EXPECT_FALSE(fs::exists(DataFolder() + "/" + gone)) << gone;
  }
  // Person.dat is not written by the loop above. It is a real table of the data folder, and the
  // one whose loss would matter.
  for (const char* kept : {"12a.dat", "Notes.tmp", "Person.dat"}) EXPECT_TRUE(fs::exists(DataFolder() + "/" + kept)) << kept;
  fs::remove(DataFolder() + "/12a.dat");  // no table the folder's check could read
}

TEST_F(RoutinesTest, RecentFolders) {
  // Three calls leave one row: the repeated path is not added twice and the empty path is not
  // added at all.
  Main().AddPathToMRU("/Club/Data", "Data");
  Main().AddPathToMRU("/Club/Data", "Data");
  Main().AddPathToMRU("", "Data");
  EXPECT_EQ(Value("select count(*) from MRU_Path"), "1");
  EXPECT_EQ(Value("select Type from MRU_Path"), "Data");
  // The path is stored as /Club/Data and removed as /CLUB/data, so the removal has to ignore
  // letter case.
  Main().RemovePathToMRU("/CLUB/data", "Data");
  EXPECT_EQ(Value("select count(*) from MRU_Path"), "0");
  // The routines must leave the table closed behind them.
  EXPECT_FALSE(Dm1().tblMRU_Path->Active());
}

TEST_F(RoutinesTest, CheckedOutClubsAndHouseholds) {
  EXPECT_EQ(Main().GetStringOfCheckedOutClubs(RavirDatabaseName), "");
  Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Laptop', 'Sparks, T&T', True, True, 10001)");
  Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Returned', 'Cubbies', False, False, 0)");
  Exec("update Household_Checkout set Checkout_Key = 10002 where Letter = 'M'");
  Exec("update Household_Checkout set Checkout_Key = 0 where Letter = 'N'");
  EXPECT_EQ(Main().GetStringOfCheckedOutClubs(RavirDatabaseName), "Sparks, T&T, M");
}

TEST_F(RoutinesTest, TheLeaderServiceUpdateIsAnsweredAndTheTempPathEndsWithADelimiter) {
  EXPECT_NO_THROW(Main().UpdateLeaderServiceRecord(1));
  // back() needs a string that is not empty, so the path must hold at least the delimiter.
  EXPECT_EQ(Main().fsGetTempPath().back(), '/');
}

TEST_F(RoutinesTest, SecondaryCheckoutKeyByTheCheckoutBasis) {
  // One run of SetSecondaryDBCheckoutKey: the state it finds, the boxes it raises in order, and
  // what it must leave in the key, the ended flag and the error log.
  struct Case {
    bool primary;
    std::string basis;
    std::vector<int> keys;  // Club_Checkout rows (Household_Checkout for "Household Names")
    std::vector<TAnswer> boxes;
    int32_t key;
    bool ended;
    std::string log;
  };
  const std::string two =
      "FormMain.SetFormMainCheckoutKey: could not identify a distinct Checkout_Key for the Secondary DB.";
  const std::string question =
      "A distinct Checkout_Key for this Secondary Database could not be identified. \n\nDo not use this copy of the "
      "database because without this Checkout_Key, the data cannot be checked back into the Primary "
      "database.\n\nDo you want to exit the database now?";
  const std::string blank = "TFormMain.SetSecondaryDBCheckoutKey: Administration.Checkout_Basis was blank";
  const std::string other = "TFormMain.SetSecondaryDBCheckoutKey: Administration.Checkout_Basis value was = \"Other\"";
  // A primary gets key 0 whatever its keys or basis are. A secondary needs one distinct key: {7,
  // 7} gives 7, no rows give 0, and {7, 8} is ambiguous, so the question comes up and only Yes
  // ends the program. A basis that is blank or unknown is an error even though a single key 7 is
  // there. In the ambiguous and error cases the key is not written.
  const std::vector<Case> cases = {
      {true, "Club Names", {7, 8}, {}, 0, false, ""},
      {true, "Other", {}, {}, 0, false, ""},
      {false, "Club Names", {7, 7}, {}, 7, false, ""},
      {false, "Household Names", {9}, {}, 9, false, ""},
      {false, "Club Names", {}, {}, 0, false, ""},
      {false, "Club Names", {7, 8}, {{Box::Question(question), mrYes}}, -1, true, two},
      {false, "Club Names", {7, 8}, {{Box::Question(question), mrNo}}, -1, false, two},
      {false, "", {7}, {{Box::Error(blank + ". This will cause problems entering new members. Contact Tech Support.")}},
       -1, false, blank},
      {false, "Other", {7}, {{Box::Error(other + ". \nThis will cause problems entering new members. Contact Tech "
                                               "Support.")}},
       -1, false, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basis + (c.primary ? " in the Primary" : " in a Secondary"));
    Exec("delete from Club_Checkout");
    Exec("delete from Household_Checkout");
    Exec("delete from Error_Log");
    Exec("update Administration set Checkout_Basis = '" + c.basis + "'");
    // The basis was changed by SQL behind this table. Closing it keeps a row read earlier from
    // supplying the previous case's basis.
    Dm1().tblAdministration->Close();
    for (int k : c.keys) {
      // The rows go into the table that the basis selects. A blank or unknown basis also gets a
      // club row, so its error comes from the basis and not from a lack of keys.
      if (c.basis == "Household Names")
        Exec("insert into Household_Checkout (Letter, Checkout_Key) values ('M', " + std::to_string(k) + ")");
      else
        Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values ('Laptop', 'Sparks', True, True, " +
             std::to_string(k) + ")");
    }
    SetIsPrimaryDatabase(c.primary);
    // 0 is a genuine result, so the start value has to be something else to tell "set to 0" from
    // "not touched".
    Main().SecondaryDBCheckout_Key = -1;
    // The case answered with Yes sets this flag, and the case after it expects false.
    Main().FProgramEnded = false;
    for (const TAnswer& a : c.boxes) ui().Expect(a.box).Answer(a.answer);
    Main().SetSecondaryDBCheckoutKey();
    EXPECT_EQ(Main().SecondaryDBCheckout_Key, c.key) << "-1: left unchanged";
    EXPECT_EQ(Main().FProgramEnded, c.ended);
    // With no row in Error_Log the value reads as an empty string, which is how the cases without
    // an error are written.
    EXPECT_EQ(Value("select Error_Description from Error_Log"), c.log);
  }
}

// Beside the program, or for an installed copy in the user's own folder of
// the program (its Updates and Backups), where the program writes them.
TEST_F(RoutinesTest, OldUpdateAndBackupFilesAreDeletedWithTheirLines) {
  // ExeName and the environment variable apply to the whole process, so both are put back at the
  // end. The checks in between are EXPECTs, which carry on after a failure, so a failed check does
  // not skip that.
  const std::string oldExe = Application->ExeName;
  const std::string xdg = Dir().File("xdg");
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  struct TCase {
    const char* Name;
    std::string Exe, Updates, Backups;
  };
  const std::string program = Dir().File("program");
  const std::string installed = Dir().File("usr");
  // The installed layout has the program in bin with share/keystead next to it. The first case has
  // neither folder.
  fs::create_directories(installed + "/share/keystead");
  const TCase cases[] = {
      {"beside the program", program + "/keystead", program, program},
      {"an installed copy", installed + "/bin/keystead", xdg + "/keystead/Updates", xdg + "/keystead/Backups"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Application->ExeName = c.Exe;
    // In the first case all three folders are the same one, which is harmless because
    // create_directories accepts a folder that exists.
    for (const std::string& folder : {fs::path(c.Exe).parent_path().string(), c.Updates, c.Backups}) {
      fs::create_directories(folder);
    }
    // Every name that should go is paired with something that should stay. The mixed letter case
    // of the two installer names checks that the match ignores case, and the program file itself
    // is written so that its survival can be checked.
    for (const std::string& f : {DataFolder() + "/updateKSdb5901.exe", DataFolder() + "/KSdb v5.8.zip",
                                 c.Updates + "/UpdateKSDB1.EXE", c.Backups + "/KSdb v1.bak",
                                 c.Backups + "/CopyOf_Keystead2.old", c.Exe, DataFolder() + "/CopyOf_Keystead2.old"}) {
      std::ofstream(f) << "x";
    }
    // The installers are deleted first and checked before the backups, so the zip in the data
    // folder proves that each routine keeps to its own kind: it outlives this call and goes with
    // the next.
    Main().DeleteOldUpdateFiles(false);
    EXPECT_FALSE(fs::exists(DataFolder() + "/updateKSdb5901.exe"));
    EXPECT_FALSE(fs::exists(c.Updates + "/UpdateKSDB1.EXE"));
    EXPECT_TRUE(fs::exists(DataFolder() + "/KSdb v5.8.zip")) << "only the installers";
    Main().DeleteOldSystemBackupFiles(false);
    EXPECT_FALSE(fs::exists(DataFolder() + "/KSdb v5.8.zip"));
    EXPECT_FALSE(fs::exists(c.Backups + "/KSdb v1.bak"));
    EXPECT_FALSE(fs::exists(c.Backups + "/CopyOf_Keystead2.old"));
    EXPECT_TRUE(fs::exists(DataFolder() + "/CopyOf_Keystead2.old")) << "program copies only in the program folder";
    EXPECT_TRUE(fs::exists(c.Exe));
    EXPECT_TRUE(fs::exists(DataFolder() + "/Person.dat"));
    // Neither routine takes this copy out of the data folder, so the test removes it itself.
    fs::remove(DataFolder() + "/CopyOf_Keystead2.old");
  }
  Application->ExeName = oldExe;
  unsetenv("XDG_DATA_HOME");
}

TEST_F(RoutinesTest, CountsOfLoggedInUsersOrdersAndCheckedOutMembers) {
  // Everyone is logged out first so that the counts do not depend on the starting data.
  Exec("update DB_User set Is_Logged_In = False");
  EXPECT_EQ(Main().GetCountOfUsersLoggedIn(), 0);
  Exec("update DB_User set Is_Logged_In = True where User_ID in (100, 101)");
  EXPECT_EQ(Main().GetCountOfUsersLoggedIn(), 2);
  // Order is a reserved word in SQL, hence the quotes around the table name.
  Exec("delete from \"Order\"");
  EXPECT_FALSE(Main().OpenOrderExists());
  // A submitted order is no longer open, so a row in the table is not enough.
  Exec("insert into \"Order\" (Order_ID, Order_Status) values (1, 'Submitted')");
  EXPECT_FALSE(Main().OpenOrderExists());
  Exec("insert into \"Order\" (Order_ID, Order_Status) values (2, 'Open')");
  EXPECT_TRUE(Main().OpenOrderExists());
  Exec("update Person set IsCheckedOut = False");
  EXPECT_EQ(Main().GetNumberOfCheckedOutMembers(), 0);
  // The subquery picks one existing person without the test having to know an ID.
  Exec("update Person set IsCheckedOut = True where Person_ID in (select min(Person_ID) from Person)");
  EXPECT_EQ(Main().GetNumberOfCheckedOutMembers(), 1);

  // The logged-in people, system accounts below 10 left out.
  Exec("insert into DB_User (User_ID, Login_ID, User_Full_Name, Active_Ind, Deleted, Is_Logged_In) values "
       "(5, 'sys', 'System', 'Yes', 'No', True)");
  ui().Expect(Box::Information("Users that are currently logged in:  \n  - Demonstration Administrator\n  - Sample "
                               "Club Leader"));
  Main().ShowUsersLoggedIn();
}

// Each column lands in its own field: alternate values catch a swapped pair.
TEST_F(RoutinesTest, LoadSpeedCheckValuesCopiesTheOptionColumns) {
  Exec("update Option set SpeedCheck_Church = True, SpeedCheck_Dues = False, SpeedCheck_Uniform = True, "
       "SpeedCheck_Bible = False, SpeedCheck_Book = True, SpeedCheck_Bonus = False, SpeedCheck_Visitor = True, "
       "SpeedCheck_CustomChkbox1 = False, SpeedCheck_CustomChkbox2 = True");
  // The table is closed after the update, so the load has to open it itself and read the new
  // values. The Active check below confirms that it did.
  Dm1().tblOption->Close();
  TMainWindowRoutines& m = Main();
  // Both of these are expected to end up false. Starting them at true shows that the load
  // overwrites a field and does not merely switch some on.
  m.SpeedCheck_Dues = m.SpeedCheck_Bible = true;
  m.LoadSpeedCheckValues();
  EXPECT_TRUE(Dm1().tblOption->Active());
  const std::vector<bool> loaded = {m.SpeedCheck_Church, m.SpeedCheck_Dues,          m.SpeedCheck_Uniform,
                                    m.SpeedCheck_Bible,  m.SpeedCheck_Book,          m.SpeedCheck_Bonus,
                                    m.SpeedCheck_Visitor, m.SpeedCheck_CustomChkbox1, m.SpeedCheck_CustomChkbox2};
  EXPECT_EQ(loaded, (std::vector<bool>{true, false, true, false, true, false, true, false, true}));
}

}  // namespace
}  // namespace kstest::foundation
