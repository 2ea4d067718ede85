// The main window's routines that other windows call, without a window:
// the log-out with the maintenance-mode release, the engine's leftover
// files, the recent DATA folders and the checked-out clubs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "tests/app/foundation/login_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

using RoutinesTest = LoginTest;

TEST_F(RoutinesTest, LogoutStampsTheUserAndTheSystemAccountsAndReleasesItsMaintenanceMode) {
  Exec("insert into DB_User (User_ID, Login_ID, Active_Ind, Deleted, Is_Logged_In) values (5, 'sys', 'Yes', 'No', True)");
  Exec("update DB_User set Is_Logged_In = True where User_ID in (100, 101)");
  Exec("update Administration set InMaintenanceMode = True");
  SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  Main().FMaintenanceModeInvokedBy = 100;
  ui().Expect(Box::Information("IMPORTANT: The database is currently in Maintenance Mode").Prefix());
  Main().LogoutUser();
  const std::string now = DateTimeToStr(Application->Now());
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "False");
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 100"), now);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 5"), "False");
  EXPECT_EQ(Value("select Last_Logout from DB_User where User_ID = 5"), now);
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 101"), "True") << "another user stays";
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");

  // Someone else's maintenance mode is left alone, without the note.
  Exec("update Administration set InMaintenanceMode = True");
  Main().FMaintenanceModeInvokedBy = 101;
  Main().LogoutUser();
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "True");
}

TEST_F(RoutinesTest, DeleteDatabaseEngineTempFilesKeepsTheTables) {
  for (const char* name : {"1234.dat", "55.idx", "x.tmp1", "Person.TMPD", "12a.dat", "Notes.tmp"}) {
    std::ofstream(DataFolder() + "/" + name) << "x";
  }
  Main().DeleteDatabaseEngineTempFiles();
  for (const char* gone : {"1234.dat", "55.idx", "x.tmp1", "Person.TMPD"}) {
    EXPECT_FALSE(fs::exists(DataFolder() + "/" + gone)) << gone;
  }
  for (const char* kept : {"12a.dat", "Notes.tmp", "Person.dat"}) EXPECT_TRUE(fs::exists(DataFolder() + "/" + kept)) << kept;
  fs::remove(DataFolder() + "/12a.dat");  // no table the folder's check could read
}

TEST_F(RoutinesTest, RecentFolders) {
  Main().AddPathToMRU("/Club/Data", "Data");
  Main().AddPathToMRU("/Club/Data", "Data");
  Main().AddPathToMRU("", "Data");
  EXPECT_EQ(Value("select count(*) from MRU_Path"), "1");
  EXPECT_EQ(Value("select Type from MRU_Path"), "Data");
  Main().RemovePathToMRU("/CLUB/data", "Data");
  EXPECT_EQ(Value("select count(*) from MRU_Path"), "0");
  EXPECT_FALSE(Dm1().tblMRU_Path->Active());
}

TEST_F(RoutinesTest, CheckedOutClubsAndHouseholds) {
  EXPECT_EQ(Main().GetStringOfCheckedOutClubs(RavirDatabaseName), "");
  Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Laptop', 'Sparks, T&T', True, True, 10001)");
  Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Returned', 'Cubbies', False, False, 0)");
  Exec("insert into Household_Checkout (Letter, Checkout_Key) values ('M', 10002)");
  Exec("insert into Household_Checkout (Letter, Checkout_Key) values ('N', 0)");
  EXPECT_EQ(Main().GetStringOfCheckedOutClubs(RavirDatabaseName), "Sparks, T&T, M");
}

TEST_F(RoutinesTest, RoutinesOfLaterWindowsSayTheyAreNotAvailable) {
  EXPECT_THROW(Main().UpdateLeaderServiceRecord(1), ENotAvailableInThisVersion);
  EXPECT_THROW(Main().AddItemToAnOrder("12345", "FormInventory", false), ENotAvailableInThisVersion);
  EXPECT_EQ(Main().fsGetTempPath().back(), '/');
}

}  // namespace
}  // namespace kstest::foundation
