// The check-in's closing steps: IDs the copied rows still carry become the
// Primary's, the copy's stock changes are applied, the users' settings
// and grid layout files come back.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/general_helpers.h"
#include "app/foundation/shared_routines_inventory.h"
#include "app/maintenance/checkin_steps.h"
#include "tests/app/maintenance/checkin_steps_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

class CheckinFixupsTest : public CheckinStepsTest {
 protected:
  void CopyExec(const std::string& aSql) {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Import");
    q.SetSQL(aSql);
    if (aSql.find(":vMoment") != std::string::npos) q.ParamByName("vMoment")->SetAsDateTime(UiNow());
    q.ExecSQL();
  }
};

// Cy and Dee are new members of the copy, Cy's new ID being Dee's old one;
// the donations likewise.  The rows the member step copied still name the
// copy's IDs.
TEST_F(CheckinFixupsTest, CopiedRowsNameThePrimarysIDsEachChangedOnce) {
  Dlg& d = CheckOut();
  const int32_t cy = LastAutoInc("Person") + 1, dee = cy + 1;
  const int32_t donation = LastAutoInc("Donation") + 1, later = donation + 1;
  d.AddIdMapEntry(TCheckinIdMap::Person, 9101, 9101);
  d.AddIdMapEntry(TCheckinIdMap::Person, cy, dee);
  d.AddIdMapEntry(TCheckinIdMap::Person, dee, dee + 1);
  d.AddIdMapEntry(TCheckinIdMap::Donation, donation, later);
  d.AddIdMapEntry(TCheckinIdMap::Donation, later, later + 1);
  for (int32_t id : {donation, later}) {
    CopyExec("insert into Donation (Donation_ID, Person_ID, Amount) values (" + std::to_string(id) + ", 9101, 5)");
  }
  CopyExec("update Person set Leader_ID = " + std::to_string(cy) + " where Person_ID = 9101");
  Exec("update Person set Leader_ID = " + std::to_string(cy) + " where Person_ID = 9101");
  const std::string c = std::to_string(cy), e = std::to_string(dee);
  const int32_t a1 = Insert("Award", "insert into Award (Person_ID, Award_Name, Donation_ID) values (9101, 'A', " +
                                         std::to_string(donation) + ")");
  const int32_t a2 = Insert("Award", "insert into Award (Person_ID, Award_Name, Donation_ID) values (9101, 'B', " +
                                         std::to_string(later) + ")");
  // Zed's award at home names the same donation ID and stays.
  const int32_t zedAward = Insert("Award", "insert into Award (Person_ID, Award_Name, Donation_ID) values (9201, 'Z', " +
                                               std::to_string(donation) + ")");
  const int32_t v1 = Insert("Visitor", "insert into Visitor (Person_ID, Brought_By_ID) values (9101, " + c + ")");
  const int32_t v2 = Insert("Visitor", "insert into Visitor (Person_ID, Brought_By_ID) values (9101, " + e + ")");
  const int32_t zedVisit = Insert("Visitor", "insert into Visitor (Person_ID, Brought_By_ID) values (9201, " + c + ")");
  const int32_t k1 = Insert("Contact", "insert into Contact (Person_ID, Contact_By_ID) values (9101, " + c + ")");
  const int32_t k2 = Insert("Contact", "insert into Contact (Person_ID, Contact_By_ID) values (9101, " + e + ")");
  const int32_t k3 = Insert("Contact", "insert into Contact (Person_ID, Contact_By_ID) values (9101, 9201)");

  d.SetDonationIDsOnImportedAwards();
  d.SetLeaderIDsOnImportedPersons();
  d.SetBroughtByIDsOnImportedVisitors();
  d.SetContactByIDsOnImportedContacts();

  const auto pair = [](int32_t aID, int32_t aValue) { return std::to_string(aID) + "," + std::to_string(aValue); };
  EXPECT_EQ(Rows("select Award_ID, Donation_ID from Award order by Award_ID"),
            pair(a1, later) + "|" + pair(a2, later + 1) + "|" + pair(zedAward, donation));
  EXPECT_EQ(Value("select Leader_ID from Person where Person_ID = 9101"), e);
  EXPECT_EQ(Rows("select Visitor_ID, Brought_By_ID from Visitor order by Visitor_ID"),
            pair(v1, dee) + "|" + pair(v2, dee + 1) + "|" + pair(zedVisit, cy));
  EXPECT_EQ(Rows("select Contact_ID, Contact_By_ID from Contact order by Contact_ID"),
            pair(k1, dee) + "|" + pair(k2, dee + 1) + "|" + pair(k3, 9201));
}

TEST_F(CheckinFixupsTest, TheCopysStockChangeIsAppliedOnceAndItsJournalEmptied) {
  const std::string item = Value("select Item_Number from Inventory where (For_Dues = False or For_Dues is null) and "
                                 "Item_Number > '' order by Item_Number");
  ASSERT_FALSE(item.empty());
  Exec("update Inventory set qty_in_stock = 50, Order_Level = 0 where Item_Number = '" + item + "'");
  Dlg& d = CheckOut();
  InCopy([&] { ASSERT_TRUE(UpdateInventoryCount(item, -3)); });
  Exec("insert into Inventory_Adjustment (Item_Number, Quantity) values ('" + item + "', 7)");

  d.ApplyInventoryAdjustments();

  EXPECT_EQ(Value("select qty_in_stock from Inventory where Item_Number = '" + item + "'"), "47");
  EXPECT_EQ(Count("Inventory_Adjustment"), 0);
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(Has(log, "  1 updates are necessary..."));
  EXPECT_TRUE(Has(log, "  - Item # " + item + " " + GetInventoryDescription(item) + "   Qty -3"));
  EXPECT_TRUE(Has(log, "  Inventory Adjustments have been completed."));
}

TEST_F(CheckinFixupsTest, AUserWhoLoggedOutOfTheCopyLaterTakesItsSettingsButNotItsCredentials) {
  ExecAt("update DB_User set Last_Logout = :vMoment, Screen_Name = 'Lee', Style = 'Blue', FormMain_Top = 10 where "
         "User_ID in (101, 102)",
         UiNow());
  const std::string credentials = Rows("select Login_ID, Password from DB_User where User_ID = 101");
  Dlg& d = CheckOut();
  CopyExec("update DB_User set Last_Logout = :vMoment, Screen_Name = 'Leader Lee', Style = 'Green', FormMain_Top = 40, "
           "FormMain_Width = 900, Email_Separator = ';', Main_Tab_Position = 'Left', Login_ID = 'mallory', Password = "
           "'x' where User_ID = 101");
  CopyExec("update DB_User set Screen_Name = 'Kiosk copy' where User_ID = 102");
  CopyExec("insert into DB_User (User_ID, Login_ID, User_Full_Name) values (150, 'new', 'Nora New')");

  d.ImportUserCustomizations();

  EXPECT_EQ(Rows("select Screen_Name, Style, FormMain_Top, FormMain_Width, Email_Separator, Main_Tab_Position from "
                 "DB_User where User_ID = 101"),
            "Leader Lee,Green,40,900,;,Left");
  EXPECT_EQ(Rows("select Login_ID, Password from DB_User where User_ID = 101"), credentials);
  EXPECT_EQ(Value("select Screen_Name from DB_User where User_ID = 102"), "Lee");
  EXPECT_EQ(Count("DB_User where User_ID = 150"), 0);
  const std::vector<std::string> log = Log();
  EXPECT_TRUE(Has(log, "   Warning: The login name or password of " +
                           Value("select User_Full_Name from DB_User where User_ID = 101") +
                           " was changed in the Secondary Database and was not copied; change it in the Primary "
                           "Database."));
  EXPECT_TRUE(Has(log, "Warning: A User Account was not found in the Primary Database for Nora New."));
}

TEST_F(CheckinFixupsTest, GridFilesComeBackOnlyForUsersWhoLoggedInToTheCopy) {
  Dlg& d = CheckOut();
  CopyExec("update DB_User set Last_Login = :vMoment where User_ID = 101");
  const std::string source = FCopy + "/";
  for (const char* name : {"101Clubber List.ini", "1010Clubber List.ini", "102Members.ini"})
    std::ofstream(source + name) << "[Grid]\nWidth=" << name << "\n";
  std::ofstream(Dir().File("secret.txt")) << "not a layout";
  ASSERT_EQ(symlink(Dir().File("secret.txt").c_str(), (source + "101x.ini").c_str()), 0);
  const std::string when = GetFileDateTimeString(source + "101Clubber List.ini");

  d.CopyBackUserIniFiles();

  const std::string target = DataFolder() + "/";
  EXPECT_TRUE(fs::exists(target + "101Clubber List.ini"));
  for (const char* name : {"1010Clubber List.ini", "102Members.ini", "101x.ini"}) EXPECT_FALSE(fs::exists(target + name)) << name;
  EXPECT_EQ(Log(), std::vector<std::string>{"101Clubber List.ini " + when + " is being copied back into the Primary Db."});
}

TEST(GridFileNames, BelongToTheUserWhoseIDTheyStartWith) {
  struct TCase {
    const char* Name;
    int32_t User;
    bool Belongs;
  };
  for (const TCase& c : std::vector<TCase>{{"101Clubber List.ini", 101, true},
                                           {"1010Clubber List.ini", 101, false},
                                           {"1010Clubber List.ini", 1010, true},
                                           {"101.ini", 101, true},
                                           {"10Clubber.ini", 101, false},
                                           {"101", 101, false}}) {
    EXPECT_EQ(GridFileBelongsToUser(c.Name, c.User), c.Belongs) << c.Name << " " << c.User;
  }
}

}  // namespace
}  // namespace kstest::foundation
