// The engine's private folder, the grid layout names, the counts of the
// path settings, the file list and the church address check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "engine/access/table.h"
#include "platform/runtime/stringlist.h"
#include "tests/app/foundation/foundation_fixture.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Temp_Path is read and written through the Administration table, and the private folder is read
// back from the session of Dm0's database, so a test can tell a folder that was stored from one
// that was put to use. The test calls OpenDataModules() before any of these helpers.
class FoldersTest : public kstest::foundation::FoundationTest {
 protected:
  std::string StoredTempPath() {
    ksdb::TKSDBTable& admin = *Dm1().tblAdministration;
    // A table that is already open is refreshed first, so that a value stored through another
    // route than this table object is not missed.
    if (admin.Active()) admin.Refresh();
    else admin.Open();
    return admin.FieldByName("Temp_Path")->AsString();
  }
  void SetStoredTempPath(const std::string& Folder) {
    ksdb::TKSDBTable& admin = *Dm1().tblAdministration;
    // Edit needs an open table and changes the current record; nothing here moves the cursor, so
    // the Administration record must be the current one.
    if (!admin.Active()) admin.Open();
    admin.Edit();
    admin.FieldByName("Temp_Path")->SetAsString(Folder);
    admin.Post();
  }
  std::string PrivateDir() { return Dm0().KSDBDatabase1->Session()->PrivateDir(); }
};

TEST_F(FoldersTest, SetPrivateDirectoryPathFallsBackFolderByFolder) {
  OpenDataModules();
  const std::string temp = Dir().File("temp"), stored = Dir().File("stored"), env = Dir().File("env");
  // These two are named but not created, which is what makes them missing folders for the
  // fallbacks below.
  const std::string gone = Dir().File("gone"), alsoGone = Dir().File("also-gone");
  for (const std::string& f : {temp, stored, env}) fs::create_directories(f);
  const char* oldTmp = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer that getenv returned. The pointer
  // itself is later compared with null only, to tell an unset variable from an empty one.
  const std::string oldTmpText = oldTmp != nullptr ? oldTmp : "";
  setenv("TMPDIR", env.c_str(), 1);
  // The second and third cases share this text. It is compared whole, so the spaces before the
  // line breaks count.
  const std::string missingTemp = std::string("Unable to set the PrivateDirectoryPath (TEMP) to ") + LineBreak +
                                  gone + " " + LineBreak + "because that folder does not exist. " + LineBreak +
                                  LineBreak + "The system will now try to use the default TEMP path";

  // An existing TempPath.
  SetTempPath(temp);
  SetPrivateDirectoryPath();
  EXPECT_EQ(PrivateDir(), temp);

  // A missing one falls back to Temp_Path of Administration.
  SetStoredTempPath(stored);
  SetTempPath(gone);
  ui().Expect(Box::Error(missingTemp));
  // The tip is matched by its beginning only, so the wording after "when setting " is left open.
  Box tip = Box::Information("The TEMP path for this PC has been set to " + stored + " " + LineBreak + LineBreak +
                             "Tip: Try to use a local (non-networked) drive when setting ");
  ui().Expect(tip.Prefix());
  SetPrivateDirectoryPath();
  EXPECT_EQ(TempPath(), stored);
  EXPECT_EQ(PrivateDir(), stored);

  // Both missing: the environment's TEMP, stored in Administration and in
  // the settings.
  SetStoredTempPath(alsoGone);
  // The case before left TempPath() at the stored folder, which exists. Without this line the
  // first check would succeed and neither error would appear.
  SetTempPath(gone);
  ui().Expect(Box::Error(missingTemp));
  // The errors come in the order of the search: first the folder from the settings, then the one
  // from Administration.
  ui().Expect(Box::Error(
      std::string("Unable to set the PrivateDirectoryPath (TEMP) to the DEFAULT TEMP folder specified as ") +
      LineBreak + alsoGone + " " + LineBreak + "because that folder does not exist." + LineBreak + LineBreak +
      "The system will now write temp files in " + LineBreak + env + " " + LineBreak +
      "and update the stored Default Temp Path location."));
  SetPrivateDirectoryPath();
  EXPECT_EQ(TempPath(), env);
  EXPECT_EQ(PrivateDir(), env);
  EXPECT_EQ(StoredTempPath(), env);
  EXPECT_EQ(SettingsFile().ReadString(SettingsSection, "TempPath", ""), env);
  // The checks above are EXPECTs, so a mismatch still reaches this restore. An ASSERT among them
  // would return early and leave TMPDIR changed for the tests that follow.
  if (oldTmp != nullptr) setenv("TMPDIR", oldTmpText.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST_F(FoldersTest, SmallRoutines) {
  SetCurrentUser(105, "pat", "Pat Doe", "User", 0);
  SetDataPath("/club/data");
  EXPECT_EQ(GetUserGridIniFileName("TFormClubberList"), "/club/data/105TFormClubberList.ini");

  OpenDataModules();
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('North', True, True, 7)");
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('South', True, True, 7)");
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Idle', False, False, 0)");
  Exec("update Household_Checkout set Checkout_Key = 7 where Letter = 'A'");
  // A letter that is not checked out counts in neither table.
  Exec("update Household_Checkout set Checkout_Key = 0 where Letter = 'B'");
  EXPECT_EQ(GetNumberOfCheckoutKeysInUse(), 2);
  Exec("insert into Update_History (Update_ID, Update_Success) values (1, False)");
  Exec("insert into Update_History (Update_ID, Update_Success) values (2, True)");
  Exec("insert into Update_History (Update_ID, Update_Success) values (3, False)");
  EXPECT_EQ(GetNumberOfFailedUpdates(), 2);

  const std::string folder = Dir().File("files");
  fs::create_directories(folder + "/sub.txt");
  for (const char* name : {"b.txt", "a.TXT", "c.log"}) std::ofstream(folder + "/" + name) << "x";
  TStringList list;
  list.Add("kept");
  GetFileList(list, folder, "*.txt");
  EXPECT_EQ(list.Text(), "kept\na.TXT\nb.txt\n");
}

TEST_F(FoldersTest, ChurchAddressWarnsOnceForFullAccessInThePrimary) {
  OpenDataModules();
  const std::string warning =
      std::string("The heading on various reports may appear incomplete due to one or more blank values in your "
                  "church's address fields. ") +
      LineBreak + LineBreak +
      "Please go to Admin > General > Club and Church Info, and fill in the Address Line, City, State, and Zip "
      "code fields.";
  // Spaces alone count as blank just as an empty text does, while State and Postal_Code are filled
  // in.
  Exec("update Administration set Address_Line1 = '  ', City = '', State = 'IL', Postal_Code = '62704'");
  struct TCase {
    int Access;
    bool Primary;
    bool Warns;
  };
  // Full access (2) in the Primary warns. Lowering the access to 1, or leaving the Primary, is
  // each enough to silence the warning.
  for (const TCase& c : {TCase{2, true, true}, TCase{1, true, false}, TCase{2, false, false}}) {
    SCOPED_TRACE(c.Access);
    SetCurrentUser(100, "admin", "Admin", "Administrator", c.Access);
    SetIsPrimaryDatabase(c.Primary);
    if (c.Warns) ui().Expect(Box::Warning(warning));
    CheckChurchAddressComplete();
  }
  Exec("update Administration set Address_Line1 = '1 Main St', City = 'Springfield'");
  SetCurrentUser(100, "admin", "Admin", "Administrator", 2);
  SetIsPrimaryDatabase(true);
  // Access and database are those of the case that warned, so the completed address alone explains
  // why no box is expected. State and Postal_Code still hold the values of the first update.
  CheckChurchAddressComplete();
}

}  // namespace
}  // namespace ks
