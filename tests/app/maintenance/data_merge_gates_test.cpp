// The wizard's drive checks and gates: the target drive and its space, the
// sole-user and version gates, the rule that enables Run, the status box
// and the search for a Secondary's check-out key.
#include "tests/app/maintenance/data_merge_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

const char* const kSameDrive =
    "The drive letter representing your USB flash drive (where the Secondary database will be created) must be "
    "different from this Primary Database drive letter.\r\n\r\nTry again and select a different drive for the data "
    "you want to check out.";
const char* const kPicker = "Select the drive where the Secondary database will be created.";

class GatesTest : public DataMergeTest {
 protected:
  // The DATA folder as the Keystead/Data folder of its own drive.
  void DataFolderOnItsDrive() {
    fs::create_directory_symlink(DataDrive(), DataDrive() + "Keystead");
    SetDataPath(DataDrive() + "Keystead/Data");
  }
  void CheckOut(Dlg& d) { ui().Click(d.cxRadioButtonCheckOut); }
  void CheckIn(Dlg& d) { ui().Click(d.cxRadioButtonCheckIn); }
  // Chooses the drive in the box without its events.
  void Drive(Dlg& d, const std::string& aRoot) {
    d.FSuppressEvents = true;
    d.FillDriveList();
    ui().Select(d.cxDBShellComboBoxDrive, aRoot);
    d.FSuppressEvents = false;
  }
  std::string CheckoutPath() { return Value("select Checkout_Path from Administration"); }
  std::vector<std::string> Status(Dlg& d) { return Lines(d.StatusLines()); }
};

TEST_F(GatesTest, TheLiveDataFolderIsNeverTheTarget) {
  DataFolderOnItsDrive();
  fs::create_directory_symlink(DataDrive(), Root("usb2") + "Keystead");
  // A drive mounted inside the DATA folder: its target lies in the live data.
  fs::create_directories(DataDrive() + "Data/inner");
  std::ofstream(Dir().File("mountinfo"), std::ios::app) << "26 21 8:49 / " << DataDrive() << "Data/inner rw - ext4 /dev/sdd1 rw\n";
  Dlg& d = Window();
  CheckOut(d);
  Drive(d, Root("usb1"));
  d.CheckTargetDrive(Root("usb1"));
  EXPECT_TRUE(d.FTargetDriveAccepted);
  EXPECT_EQ(CheckoutPath(), Root("usb1") + "Keystead/Data");
  for (const std::string& root : {DataDrive(), Root("usb2"), DataDrive() + "Data/inner/"}) {
    SCOPED_TRACE(root);
    Drive(d, Root("usb1"));
    d.CheckTargetDrive(Root("usb1"));
    ui().Expect(Box::Error(kSameDrive));
    ui().Expect(Folder(kPicker)).Cancel();
    ui().Expect(Box::Error(kSameDrive));
    ui().Select(d.cxDBShellComboBoxDrive, root);
    EXPECT_FALSE(d.cxButtonRun->Enabled());
    EXPECT_EQ(d.DrivePath(), Root("usb1"));
    EXPECT_EQ(CheckoutPath(), Root("usb1") + "Keystead/Data");
  }
  // A folder picked after the refusal is kept, the drive stays refused.
  ui().Expect(Box::Error(kSameDrive));
  ui().Expect(Folder(kPicker)).Answer(Root("usb2") + "elsewhere");
  d.CheckTargetDrive(DataDrive());
  EXPECT_FALSE(d.FTargetDriveAccepted);
  EXPECT_EQ(CheckoutPath(), Root("usb2") + "elsewhere");
}

TEST_F(GatesTest, EnteringAGridOnTheDataFoldersDriveWarnsAndEmptiesTheBox) {
  Dlg& d = Window();
  CheckOut(d);
  Drive(d, DataDrive());
  d.FTargetDriveAccepted = true;
  ui().Expect(Box::Error(
      "                           * * * IMPORTANT! * * * \r\n\r\n                           * * * Read This! * * * "
      "\r\n\r\nThe Secondary database drive letter MUST be different from this Primary Database, otherwise you would "
      "end up overwriting your live Primary Database!\r\n\r\nTry again and select a different drive letter "
      "representing the USB flash drive where the Secondary DB should be created."));
  ui().Click(d.cxRadioButtonExistingGroups);
  ui().Focus(d.cxGrid1);
  EXPECT_EQ(d.DrivePath(), "");
  EXPECT_FALSE(d.FTargetDriveAccepted);
  EXPECT_FALSE(d.cxButtonRun->Enabled());
  Drive(d, Root("usb1"));
  ui().Focus(d.cxDBShellComboBoxDrive);
  ui().Focus(d.cxGrid1);  // another drive: no box
  EXPECT_EQ(d.DrivePath(), Root("usb1"));
}

TEST_F(GatesTest, TheSpaceRuleTakesTheDataFolderPlusAHundredMegabytes) {
  const std::string big = Dir().File("big");
  fs::create_directories(big);
  { std::ofstream(big + "/sparse.bin"); }
  fs::resize_file(big + "/sparse.bin", 350000000);
  SetDataPath(big);
  struct Case {
    int64_t free;
    bool enough;
    std::string box, status, freeLabel;
  };
  const std::string drive = Root("usb1").substr(0, Root("usb1").size() - 1);
  const std::vector<Case> cases = {
      {450999999, true, "", "", "Free Space: 450 MB"},
      {449999999, false,
       "There is not enough space available on drive " + drive +
           "\r\n\r\nThe space needed to create a Secondary DB is: 450MB\r\nThe available space on drive " + drive +
           " is only: 449MB\r\n\r\nSolution: Close this Check-out/Check-in dialog and delete some files from drive " +
           drive + " and then try again to perform the Check-out procedure.",
       "", "Free Space: 449 MB"},
      {999999, false, "", "No storage device located for drive " + drive, "Free Space: 0 MB"},
      {0, false, "", "No storage device located for drive " + drive, "Free Space: 0 MB"},
  };
  Dlg& d = Window();
  CheckOut(d);
  Drive(d, Root("usb1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    SetFreeSpaceProbe([&c](const std::string&) { return c.free; });
    d.cxMemoStatus->SetText("");
    d.FTargetDriveAccepted = true;
    d.cxButtonRun->SetEnabled(true);
    if (!c.box.empty()) ui().Expect(Box::Warning(c.box));
    d.CheckTargetDriveSpace();
    EXPECT_EQ(d.FEnoughSpace, c.enough);
    EXPECT_EQ(d.cxButtonRun->Enabled(), c.enough);
    EXPECT_EQ(d.FTargetDriveAccepted, c.free >= 1000000);
    if (!c.status.empty()) EXPECT_EQ(Status(d), std::vector<std::string>{c.status});
    EXPECT_EQ(d.cxLabelReqSpace->Caption(), "Req Space: 450 MB");
    EXPECT_EQ(d.cxLabelFreeSpace->Caption(), c.freeLabel);
  }
  CloseWindow();
  SetIsPrimaryDatabase(false);
  Dlg& secondary = Window();
  Drive(secondary, Root("usb1"));
  secondary.CheckTargetDriveSpace();
  EXPECT_EQ(secondary.cxLabelReqSpace->Caption(), "Req Space: ");
  EXPECT_EQ(secondary.cxLabelFreeSpace->Caption(), "Free Space: ");
}

TEST_F(GatesTest, ASecondUserStopsBothProcedures) {
  Exec("update DB_User set Is_Logged_In = True where User_ID = 101");
  const std::string users =
      "- To run a Check-out or Check-in procedure, you must be the only user logged in. There are currently 2 users "
      "logged in.  Note that you can log users off under Admin > Users.";
  Dlg& d = Window();
  for (bool checkIn : {false, true}) {
    SCOPED_TRACE(checkIn);
    checkIn ? CheckIn(d) : CheckOut(d);
    d.cxButtonRun->SetEnabled(true);
    d.cxLabelMemberCount->SetVisible(true);
    d.CheckUsersAndVersion();
    EXPECT_EQ(d.FUsersLoggedIn, 2);
    EXPECT_FALSE(d.cxButtonRun->Enabled());
    EXPECT_FALSE(d.cxLabelMemberCount->Visible());
    EXPECT_TRUE(Has(Status(d), users));
    EXPECT_EQ(d.cxLabelStep4->Caption(), checkIn
                                             ? "Step 4. [ Unable to run Check-in because more than one user is logged in ]"
                                             : "Step 4. [ Unable to run Check-out because more than one user is logged in ]");
  }
}

TEST_F(GatesTest, AnotherVersionOnTheDriveNeverLetsTheCheckInRun) {
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Sparks', False, True, 41)");
  CopyToDrive("usb1");
  Dlg& d = Window();
  d.SecondaryOnDrive = true;
  d.SecondaryVersion = "5.8.0.4";
  // Choosing Check-In runs the checks: the warning shows once.
  ui().Expect(Box::Warning("Version mismatch! The Import DB version is: 5.8.0.4 and the Primary DB version is: "
                           "5.8.0.5. For this procedure to function accurately, you must update all databases to "
                           "the lastest version."));
  CheckIn(d);
  Drive(d, Root("usb1"));
  const std::string mismatch =
      "- VERSION MISMATCH! The Secondary DB version is: 5.8.0.4 and the Primary DB version is: 5.8.0.5. You must "
      "update the Secondary DB to the lastest version.";
  for (int refresh = 0; refresh < 2; ++refresh) {
    ui().Click(d.cxButtonRefresh);
    EXPECT_TRUE(Has(Status(d), mismatch));
    EXPECT_EQ(d.cxLabelStep4->Caption(), "Step 4. [ Unable to run Check-in due to a version mismatch ]");
    EXPECT_FALSE(d.cxButtonRun->Enabled());
  }
  Exec("update Club_Checkout set IsSelected = True");
  d.UpdateRunButton();
  EXPECT_FALSE(d.cxButtonRun->Enabled());
  d.SecondaryVersion = "5.8.0.5";
  d.FClubYearGatePassed = true;
  d.CheckUsersAndVersion();
  EXPECT_TRUE(d.cxButtonRun->Enabled());
  d.dbImport->Close();
}

TEST_F(GatesTest, RunNeedsEveryConditionOfTheProcedure) {
  struct Case {
    const char* missing;
    std::function<void(Dlg&)> take;
  };
  const std::vector<Case> checkOut = {
      {"nothing", [](Dlg&) {}},
      {"the only user", [](Dlg& d) { d.FUsersLoggedIn = 2; }},
      {"the drive", [](Dlg& d) { d.FTargetDriveAccepted = false; }},
      {"the club year", [](Dlg& d) { d.FClubYearGatePassed = false; }},
      {"a member", [](Dlg& d) { d.FNumberOfMembersSelected = 0; }},
      {"the space", [](Dlg& d) { d.FEnoughSpace = false; }},
  };
  Dlg& d = Window();
  CheckOut(d);
  for (const Case& c : checkOut) {
    SCOPED_TRACE(c.missing);
    d.FUsersLoggedIn = 1;
    d.FTargetDriveAccepted = d.FClubYearGatePassed = d.FEnoughSpace = true;
    d.FNumberOfMembersSelected = 3;
    c.take(d);
    d.UpdateRunButton();
    const bool all = std::string(c.missing) == "nothing";
    EXPECT_EQ(d.cxButtonRun->Enabled(), all);
    EXPECT_EQ(d.cxLabelMemberCount->Visible(), all);
  }
  EXPECT_EQ(d.cxLabelStep4->Caption(),
            "Step 4. [ Unable to proceed with Check-out because there is not enough space on the target drive. ]");
  // Households: a ticked letter instead of a member count.
  d.FEnoughSpace = true;
  d.FNumberOfMembersSelected = 0;
  ui().Click(d.cxRadioButtonHouseholdNames);
  d.UpdateRunButton();
  EXPECT_FALSE(d.cxButtonRun->Enabled());
  Exec("update Household_Checkout set IsSelected = True where Letter = 'B'");
  d.UpdateRunButton();
  EXPECT_TRUE(d.cxButtonRun->Enabled());

  const std::vector<Case> checkIn = {
      {"nothing", [](Dlg&) {}},
      {"the only user", [](Dlg& d) { d.FUsersLoggedIn = 2; }},
      {"the club year", [](Dlg& d) { d.FClubYearGatePassed = false; }},
      {"a ticked group", [this](Dlg&) { Exec("update Household_Checkout set IsSelected = False"); }},
      {"the Secondary", [](Dlg& d) { d.FSecondaryFound = false; }},
      {"its version", [](Dlg& d) { d.FVersionMismatch = true; }},
  };
  CheckIn(d);
  for (const Case& c : checkIn) {
    SCOPED_TRACE(c.missing);
    Exec("update Household_Checkout set IsSelected = True where Letter = 'B'");
    d.FUsersLoggedIn = 1;
    d.FClubYearGatePassed = d.FSecondaryFound = true;
    d.FSecondaryVersion = "5.8.0.5";
    d.FVersionMismatch = false;
    c.take(d);
    d.UpdateRunButton();
    EXPECT_EQ(d.cxButtonRun->Enabled(), std::string(c.missing) == "nothing");
  }
}

TEST_F(GatesTest, TheStatusBoxListsTheGroupsOut) {
  Dlg& d = Window();
  d.FCheckoutBasis = "Club Names";
  const std::vector<std::vector<std::string>> expected = {
      {"There are no Secondary Databases checked out."},
      {"1 Secondary Db Group is currently checked out.", "- Group 1"},
      {"2 Secondary Db Groups are currently checked out.", "- Group 1", "- Group 2"},
  };
  for (size_t out = 0; out < expected.size(); ++out) {
    SCOPED_TRACE(out);
    if (out > 0)
      Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Group " +
           std::to_string(out) + "', False, True, " + std::to_string(40 + out) + ")");
    d.ShowCheckedOutGroups();
    EXPECT_EQ(Status(d), expected[out]);
  }
  Exec("delete from Club_Checkout");
  Exec("update Household_Checkout set Checkout_Key = 51 where Letter in ('B', 'S')");
  d.FCheckoutBasis = "Household Names";
  d.ShowCheckedOutGroups();
  EXPECT_EQ(Status(d), (std::vector<std::string>{"1 Secondary Db Group is currently checked out.",
                                                 "- Households starting with: B, S, "}));
  EXPECT_TRUE(d.PanelLegend->Visible());

  SetIsPrimaryDatabase(false);
  d.ShowCheckedOutGroups();
  EXPECT_EQ(Status(d), std::vector<std::string>{"- Use the Check-out procedure when you are ready to return this "
                                                "Secondary database so its data may be checked back into the Primary "
                                                "Database."});
  EXPECT_FALSE(d.PanelLegend->Visible());
  EXPECT_EQ(d.cxMemoStatus->Top() + d.cxMemoStatus->Height(),
            d.cxPageControlStep3->Top() + d.cxPageControlStep3->Height());
}

TEST_F(GatesTest, TheCheckInFindsTheSingleKeyOfTheSecondary) {
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Sparks', False, True, 41)");
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values "
       "('Trek', True, True, 42)");
  CopyToDrive("usb1");
  CopyToDrive("usb2");
  Dlg& d = Window();
  d.SecondaryOnDrive = true;
  d.SecondaryVersion = "5.8.0.5";
  CheckIn(d);
  struct Case {
    const char* name;
    std::string sql, box;
    int32_t key;
  };
  const std::string none =
      "To check in a Secondary Database the system needs to find a matching Checkout_Key in the ..\\Keystead\\DATA "
      "folder on the drive specified in Step 2, but no Checkout_Key was found. You will need to select a different "
      "drive letter that contains the ..\\Keystead\\DATA folder of the Secondary DB you intend to Check-in.";
  const std::vector<Case> cases = {
      {"one key", "update Club_Checkout set Checkout_Key = null where Checkout_Key = 42", "", 41},
      {"no key", "update Club_Checkout set Checkout_Key = null", none, 0},
      {"two keys", "", "The Club Check-in procedure expected to find a single Checkout_Key in the Secondary Database on "
                       "the drive specified in Step 2 but 2 were found. \r\n\r\nThe Club Check-in process cannot "
                       "continue. Please contact Tech Support.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* drive = c.sql.empty() ? "usb2" : "usb1";
    Drive(d, Root(drive));
    d.CheckSecondaryDrive(Root(drive));
    ASSERT_TRUE(d.FSecondaryFound);
    if (!c.sql.empty()) ExecImport(c.sql);
    if (std::string(c.name) == "two keys") d.FCheckoutKey = 99;
    if (!c.box.empty()) ui().Expect(Box::Error(c.box));
    d.FindSecondaryCheckoutKey();
    EXPECT_EQ(d.FCheckoutKey, c.key);
    if (c.key > 0) {
      EXPECT_EQ(d.cxLabelCheckoutKey->Caption(), "Checkout Key: 41");
      EXPECT_EQ(d.FCheckoutTimestamp, 41);
      EXPECT_EQ(Rows("select SecondaryDb_Name from Club_Checkout where IsSelected = True"), "Sparks");
    } else {
      EXPECT_FALSE(d.cxLabelCheckoutKey->Visible());
    }
    if (std::string(c.name) == "two keys")
      EXPECT_TRUE(Has(Status(d), "The Club Check-in procedure found more than one Checkout_Key and therefore cannot "
                                 "continue. Contact Tech Support."));
  }
  d.dbImport->Close();
}

TEST_F(GatesTest, ASecondaryWithTwoMemberKeysSaysSo) {
  Exec("update Person set IsCheckedOut = False, Checkout_Key = null");
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID in (select Person_ID from Role "
       "where Club_Name = 'Sparks')");
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 6 where Person_ID in (select Person_ID from Role "
       "where Club_Name = 'Trek')");
  SetIsPrimaryDatabase(false);
  const std::string text =
      "FormDataMergeDlg.SetCheckoutClubValues: A Secondary DB should have one distinct Checkout_Key, but 2 were found.";
  // Choosing Check-Out says it, and so does each later call.
  ui().Expect(Box::Error(text));
  Dlg& d = Window();
  ui().Expect(Box::Error(text));
  CheckOut(d);
  d.SetCheckoutClubValues();
  EXPECT_EQ(ErrorLogDescriptions().back(), text);
}

}  // namespace
}  // namespace kstest::foundation
