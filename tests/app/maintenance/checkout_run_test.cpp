// The check-out run: the Primary stamped with a new key, the files copied
// to the drive and the copy prepared as a Secondary; the failures that
// leave the Primary as it was; and the block copy of one file.
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <iterator>

#include "app/foundation/file_copy.h"
#include "app/foundation/shared_routines_lists.h"
#include "engine/access/session.h"
#include "platform/ui/application.h"
#include "tests/app/maintenance/data_merge_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

std::string FileBytes(const std::string& aPath) {
  std::ifstream f(aPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string Completion(int aCount) {
  return "The Check-out procedure completed with " + std::to_string(aCount) +
         " member records being checked out and locked in the Primary database. \r\n\r\nRemember, click the \"Safely "
         "Remove Hardware\" icon in the System Tray to shut down the USB drive BEFORE removing it from your PC.";
}

class CheckoutRunTest : public DataMergeTest {
 protected:
  void SetUp() override {
    DataMergeTest::SetUp();
    FExeName = Application->ExeName;
    fs::create_directories(Dir().File("prog"));
    std::ofstream(Dir().File("prog/keystead")) << "#!/bin/sh\necho keystead\n";
    fs::permissions(Dir().File("prog/keystead"), fs::perms(0750), fs::perm_options::replace);
    Application->ExeName = Dir().File("prog/keystead");
    for (const char* row : {"9002, 'Baker', 'The Bakers', 'Active'", "9003, 'Smith', 'The Smiths', 'Active'",
                            "9004, 'de Vries', 'The de Vries', 'Active'", "9005, 'Stone', 'The Stones', 'Archived'"}) {
      Exec(std::string("insert into Household (Household_ID, Filing_Name, Mailing_Name, Status) values (") + row + ")");
    }
    Person(9101, 9001, "Ann", "Sparks", "Active");
    Person(9102, 9001, "Bob", "T&T", "Active");
    Person(9103, 9001, "Cal", "Sparks", "Archived");
    Person(9104, 9002, "Dee", "Trek", "Active");
    Person(9105, 9002, "Eve", "Trek", "Graduated");
    Person(9106, 9003, "Fay", "Trek", "Active");
    Person(9107, 9004, "Gus", "Trek", "Active");
    Person(9108, 9003, "Hal", "Trek", "Active");
    // Nobody is out at the start.
    Exec("update Person set Checkout_Key = null where IsCheckedOut = False");
    Exec("update Person set IsCheckedOut = True, Checkout_Key = 77 where Person_ID = 9108");
    // An LIT of Sparks, a clubber of T&T.
    Exec("update Person set LIT = 'Yes' where Person_ID = 9102");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values "
         "(9102, '2026-2027', 'Sparks', 'Leader-in-Training', 'None', False)");
  }
  void TearDown() override {
    Application->ExeName = FExeName;
    DataMergeTest::TearDown();
  }
  void Person(int32_t aID, int32_t aHousehold, const std::string& aFirst, const std::string& aClub,
              const std::string& aStatus) {
    Exec("insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Filing_Name, Member_Type, Status, "
         "IsCheckedOut) values (" + std::to_string(aID) + ", " + std::to_string(aHousehold) + ", '" + aFirst +
         "', 'Tester', 'Tester, " + aFirst + "', 'Clubber', '" + aStatus + "', False)");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (" +
         std::to_string(aID) + ", '2026-2027', " + QuotedSqlText(aClub) + ", 'Clubber', 'Red', True)");
  }

  Dlg& Prepared(const char* aDrive = "usb1") {
    Dlg& d = Window();
    ui().Click(d.cxRadioButtonCheckOut);
    d.FSuppressEvents = true;
    d.FillDriveList();
    ui().Select(d.cxDBShellComboBoxDrive, Root(aDrive));
    d.FSuppressEvents = false;
    return d;
  }
  Dlg& Clubs(const char* aDrive = "usb1") {
    Dlg& d = Prepared(aDrive);
    ui().Click(d.cxRadioButtonClubNames);
    d.cxPageControlStep3->SetActivePage(d.cxTabSheetClubs);
    ui().Check(d.cxCheckListBoxClubNames, "Sparks", true);
    ui().Check(d.cxCheckListBoxClubNames, "T&T", true);
    d.cxTextEditSecondaryDbName->SetText("Sparks, T&T");
    d.CountSelectedMembers();
    return d;
  }
  Dlg& Letters(const std::vector<std::string>& aLetters) {
    Dlg& d = Prepared();
    ui().Click(d.cxRadioButtonHouseholdNames);
    for (const std::string& l : aLetters) Exec("update Household_Checkout set IsSelected = True where Letter = '" + l + "'");
    d.tblHousehold_Checkout->Refresh();
    return d;
  }
  // The rows a failed run must leave as they were.
  std::string Snapshot() {
    return Rows("select Person_ID, IsCheckedOut, Checkout_Key from Person order by Person_ID") + "|" +
           Rows("select SecondaryDb_Name, IsCheckedOut, Checkout_Key from Club_Checkout where IsCheckedOut = True or "
                "Checkout_Key > 0 order by SecondaryDb_Name") +
           "|" + Rows("select Letter, Checkout_Key, Checked_Out from Household_Checkout order by Letter");
  }
  std::string Copy(const char* aDrive = "usb1") { return Root(aDrive) + "Keystead/Data"; }
  int CopyCount(const std::string& aSql) {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("CopyCheck");
    db.SetDirectory(Copy());
    db.Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("CopyCheck");
    q.SetSQL("select count(*) from " + aSql);
    q.Open();
    const int n = q.Fields().Fields(0)->AsInteger();
    q.Close();
    db.Close();
    return n;
  }
  std::string CopyRows(const std::string& aSql) {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("CopyCheck");
    db.SetDirectory(Copy());
    db.Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("CopyCheck");
    q.SetSQL(aSql);
    q.Open();
    std::string text;
    for (; !q.Eof(); q.Next()) {
      if (!text.empty()) text += ";";
      for (int i = 0; i < q.Fields().Count(); ++i) text += (i > 0 ? "," : "") + q.Fields().Fields(i)->AsString();
    }
    q.Close();
    db.Close();
    return text;
  }
  static int32_t LastAutoInc(const std::string& aTable) {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName(aTable);
    t.Open();
    return t.LastAutoIncValue();
  }

 private:
  std::string FExeName;
};

TEST_F(CheckoutRunTest, AClubCheckOutStampsThePrimaryAndWritesAPreparedCopy) {
  Exec("insert into Deletion_Log (TableName, Description) values ('Fee', 'a fee')");
  Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
  Dlg& d = Clubs();
  // Bob, an LIT of Sparks, comes as one.
  ui().Check(d.cxCheckBoxExcludeLIT, false);
  d.CountSelectedMembers();
  const int n = d.FNumberOfMembersSelected;
  ASSERT_GT(n, 2);
  ui().Expect(Box::Information(Completion(n)));
  d.RunCheckOut();
  const int32_t key = d.FCheckoutKey;
  ASSERT_GT(key, 0);
  const std::string k = std::to_string(key);
  EXPECT_EQ(Rows("select IsSelected, IsCheckedOut, Checkout_Key, Member_Count, Club_Names, Team_Colors, Team_Names, "
                 "ExcludeArchived from Club_Checkout where SecondaryDb_Name = 'Sparks, T&T'"),
            "False,True," + k + "," + std::to_string(n) + ",'Sparks', 'T&T',,,True");
  EXPECT_EQ(Count("Club_Checkout where SecondaryDb_Name = 'Sparks, T&T' and Checked_Out is not null"), 1);
  EXPECT_NE(Value("select SQL_Statement from Club_Checkout where SecondaryDb_Name = 'Sparks, T&T'").find("'Archived'"),
            std::string::npos);
  EXPECT_EQ(Rows("select Highest_HHID_At_Checkout, Highest_PersonID_At_Checkout, Highest_PaymentID_At_Checkout, "
                 "Highest_FeeID_At_Checkout, Checkout_Basis from Administration"),
            std::to_string(LastAutoInc("Household")) + "," + std::to_string(LastAutoInc("Person")) + "," +
                std::to_string(LastAutoInc("Payment")) + "," + std::to_string(LastAutoInc("Fee")) + ",Club Names");
  EXPECT_EQ(Count("Person where Checkout_Key = " + k + " and IsCheckedOut = True and LockChanged = False"), n);
  EXPECT_EQ(Count("Person where Checkout_Key = " + k), n);
  EXPECT_EQ(Count("Person where Checkout_Key = " + k + " and Person_ID in (9101, 9102)"), 2);
  EXPECT_EQ(Count("Person where Checkout_Key = " + k + " and Status in ('Archived', 'Graduated')"), 0);

  const std::vector<std::string> log = Lines(d.LogLines());
  const std::vector<std::string> inOrder = {
      "To maximize the performance of the Check-out/Check-in procedures: ",
      " 2) Run the Optimize procedure at least once a month",
      "Checking out members for Sparks, T&T using key " + k,
      "- Archived member records will be excluded.",
      std::to_string(n) + " member records have been checked out and locked in the Primary database.",
      "   Members checked out:",
      "   - Tester, Ann    Active Clubber",
      "   - Tester, Bob    Active Leader-in-Training",
      "*************************************************************************** "};
  size_t at = 0;
  for (const std::string& line : inOrder) {
    while (at < log.size() && log[at] != line) ++at;
    EXPECT_LT(at, log.size()) << "missing or out of order: " << line;
  }
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Check-out procedure started: ", 0) == 0; }));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Elapsed time in seconds: ", 0) == 0; }));
  EXPECT_EQ(d.cxLabelMessage->Caption(), "Done.");
  EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");

  // The copy.
  const std::string program = Root("usb1") + "Keystead/keystead";
  ASSERT_TRUE(fs::exists(program));
  EXPECT_EQ(fs::status(program).permissions() & fs::perms::mask, fs::perms(0750));
  EXPECT_EQ(FileBytes(program), FileBytes(Dir().File("prog/keystead")));
  int files = 0;
  for (const auto& e : fs::directory_iterator(DataFolder())) {
    const std::string ext = e.path().extension().string();
    if (ext != ".dat" && ext != ".idx" && ext != ".blb" && ext != ".ini") continue;
    ++files;
    EXPECT_TRUE(fs::exists(Copy() + "/" + e.path().filename().string())) << e.path();
  }
  EXPECT_GT(files, 10);
  for (const std::string& lock : {Copy() + "/ksdb.lck", Root("usb1") + "Keystead/ksdb.lck", Root("usb1") + "ksdb.lck"}) {
    EXPECT_FALSE(fs::exists(lock)) << lock;
  }
  EXPECT_EQ(CopyRows("select IsPrimary, InMaintenanceMode, Highest_PersonID_At_Checkout from Administration"),
            "False,False," + std::to_string(LastAutoInc("Person")));
  EXPECT_EQ(CopyCount("Deletion_Log"), 0);
  EXPECT_EQ(CopyCount("Person where IsCheckedOut = True"), n);
  EXPECT_EQ(CopyCount("Person where IsCheckedOut = True and Checkout_Key = " + k), n);
  EXPECT_EQ(CopyCount("Person where Checkout_Key is not null and Checkout_Key <> " + k), 0);
  EXPECT_EQ(CopyCount("Club_Checkout where Checkout_Key is not null and Checkout_Key <> " + k), 0);
  EXPECT_EQ(CopyCount("Household_Checkout where Checkout_Key is not null"), 0);
  EXPECT_EQ(CopyCount("DB_User where Is_Logged_In = True"), 0);
}

TEST_F(CheckoutRunTest, TheCopyHoldsTheDataFilesByteForByteAsStampedWithoutTheLockFile) {
  Dlg& d = Clubs();
  ui().Expect(Box::Information(Completion(d.FNumberOfMembersSelected)));
  d.RunCheckOut();
  // Copied files other than the prepared tables' are the Primary's bytes.
  Dm0().KSDBDatabase1->CloseDataSets();
  for (const char* name : {"Role.dat", "Role.idx", "Household.dat", "Fee.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FileBytes(Copy() + "/" + name), FileBytes(DataFolder() + "/" + name));
  }
  EXPECT_FALSE(fs::exists(Copy() + "/ksdb.lck"));
}

TEST_F(CheckoutRunTest, ASecondCheckOutSkipsTheVerificationAndAsksBeforeOverwriting) {
  Dlg& d = Clubs();
  ui().Expect(Box::Information(Completion(d.FNumberOfMembersSelected)));
  d.RunCheckOut();
  const std::string program = Root("usb1") + "Keystead/keystead";
  struct stat first{};
  ASSERT_EQ(::stat(program.c_str(), &first), 0);
  const std::string before = Snapshot();
  const std::string out =
      "CAUTION!     * * * * * * * * * * * * \r\n\r\nThere is a Secondary Database on " + Root("usb1") +
      "  and it has 'Sparks', 'T&T' STILL CHECKED OUT.\r\n\r\nRunning this Check-out procedure will overwrite that "
      "database and you will NOT be able to check it back in.\r\n\r\nAre you SURE you want to do this? ";
  const std::string checkedIn =
      "There is an existing Secondary Database on " + Root("usb1") +
      "\r\nbut all of its records are locked since it has been checked in.\r\n\r\nRunning this Check-out procedure "
      "will overwrite that database. \r\n\r\nDo you want to continue?";
  d.cxPageControl1->SetActivePage(d.cxTabSheetMain);
  ui().Click(d.cxRadioButtonClubNames);
  ui().Check(d.cxCheckListBoxClubNames, "Trek", true);
  d.cxTextEditSecondaryDbName->SetText("Trek");
  d.CountSelectedMembers();
  ui().Expect(Box::Question(out)).Answer(mrNo);
  d.RunCheckOut();
  EXPECT_EQ(Snapshot(), before);
  {
    ksdb::TKSDBDatabase db(nullptr);
    db.SetDatabaseName("CopyCheck");
    db.SetDirectory(Copy());
    db.Open();
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("CopyCheck");
    q.SetSQL("update Club_Checkout set Checkout_Key = 0");
    q.ExecSQL();
  }
  ui().Expect(Box::Question(checkedIn)).Answer(mrNo);
  d.RunCheckOut();
  EXPECT_EQ(Snapshot(), before);
  // Yes: the new check-out runs without verifying the tables again.
  d.cxMemo1->SetText("");
  ui().Expect(Box::Question(checkedIn)).Answer(mrYes);
  ui().Expect(Box::Information(Completion(d.FNumberOfMembersSelected)));
  d.RunCheckOut();
  const std::vector<std::string> log = Lines(d.LogLines());
  EXPECT_FALSE(Has(log, "Verifying the tables in the Primary DB..."));
  EXPECT_TRUE(Has(log, "Deleting all files in the old Data folder..."));
  // The program file of the same version is left as it was.
  struct stat second{};
  ASSERT_EQ(::stat(program.c_str(), &second), 0);
  EXPECT_EQ(second.st_ino, first.st_ino);
  EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
  EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
}

TEST_F(CheckoutRunTest, AHouseholdCheckOutLocksTheMembersOfItsLettersByTheFirstCharacterUpperCased) {
  Dlg& d = Letters({"B", "D", "S"});
  const int n = Count("Person P where P.IsCheckedOut = False and P.Status <> 'Archived' and P.Status <> 'Graduated' "
                      "and P.Household_ID in (select Household_ID from Household where "
                      "UPPER(SUBSTRING(Filing_Name FROM 1 FOR 1)) in ('B', 'D', 'S'))");
  ui().Expect(Box::Information(Completion(n)));
  d.RunCheckOut();
  const std::string k = std::to_string(d.FCheckoutKey);
  EXPECT_EQ(Rows("select Letter from Household_Checkout where Checkout_Key = " + k +
                 " and Checked_Out is not null order by Letter"),
            "B|D|S");
  EXPECT_TRUE(Has(Lines(d.LogLines()),
                  "Checking out members whose Household Filing Names start with: 'B','D','S', using key " + k));
  // Eve is Graduated; Hal stays out under his own key.
  EXPECT_EQ(Count("Person where Checkout_Key = " + k), n);
  EXPECT_EQ(Count("Person where Checkout_Key = " + k + " and Person_ID in (9104, 9106, 9107)"), 3);
  EXPECT_EQ(Count("Person where Checkout_Key = " + k + " and Person_ID in (9105, 9108)"), 0);
  EXPECT_EQ(Rows("select Checkout_Key from Person where Person_ID = 9108"), "77");
  EXPECT_EQ(Value("select Checkout_Basis from Administration"), "Household Names");
  EXPECT_EQ(CopyRows("select Letter from Household_Checkout where Checkout_Key = " + k + " order by Letter"), "B;D;S");
}

TEST_F(CheckoutRunTest, TheRecountCountsTheActiveHouseholdsOfEachLetterUpperCased) {
  Dlg& d = Window();
  d.RecountHouseholdCheckout();
  const int d0 = Count("Household where UPPER(SUBSTRING(Filing_Name FROM 1 FOR 1)) = 'D' and Status <> 'Archived'");
  EXPECT_EQ(Value("select Hh_Count from Household_Checkout where Letter = 'D'"), std::to_string(d0));
  EXPECT_GE(d0, 1);
  // Stone is Archived.
  EXPECT_EQ(Value("select Hh_Count from Household_Checkout where Letter = 'S'"),
            std::to_string(Count("Household where Filing_Name like 'S%' and Status <> 'Archived'")));
  EXPECT_EQ(Count("Household_Checkout"), Count("Household_Checkout where Modified_By = 100 and Modified is not null"));
}

TEST_F(CheckoutRunTest, AFailedRunLeavesThePrimaryAsItWas) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TOtherCopy>()> hold;
    std::function<void()> expect;
    bool copyEmptied;
  };
  const std::vector<Case> cases = {
      {"a member's row locked during phase B",
       [this] {
         auto other = std::make_unique<TOtherCopy>(DataFolder(), "Person");
         EXPECT_TRUE(other->Table.Locate("Person_ID", Variant(9101), {}));
         other->Table.Edit();
         ui().Expect(Box::Error("The Check-out procedure encountered an error: \r\n").Prefix());
         return other;
       },
       [] {
         EXPECT_EQ(ErrorLogDescriptions().back().rfind("RunCheckout procedure error: ", 0), 0u);
       },
       false},
      {"Next_ID held by another copy",
       [this] {
         Dm1().tblNext_ID->Close();
         auto other = std::make_unique<TOtherCopy>(DataFolder(), "Next_ID");
         other->Table.Close();
         other->Table.SetExclusive(true);
         other->Table.Open();
         ui().Expect(Box::Error("An error occurred while attempting to get the Next_ID number. ").Prefix());
         return other;
       },
       [this] {
         EXPECT_TRUE(Has(Lines(Window().LogLines()),
                         "The Check-out procedure was stopped because no Checkout_Key could be read."));
       },
       false},
      {"a data file that cannot be written on the drive",
       [this] {
         // A folder where the copy of Role.dat must go.
         fs::create_directories(Copy() + "/Role.dat/Role.dat");
         ui().Expect(Box::Question("There is an existing Secondary Database on ").Prefix()).Answer(mrYes);
         ui().Expect(Box::Error(
                          "The Check-out procedure encountered an error: \r\n- ERROR: Cannot copy the Data files to " +
                          Copy() + " Due to: \r\nCannot create file " + Copy() + "/Role.dat/Role.dat")
                           .Prefix());
         return std::unique_ptr<TOtherCopy>();
       },
       [this] {
         EXPECT_EQ(ErrorLogDescriptions().back().rfind("RunCheckout procedure error: - ERROR: Cannot copy the Data", 0),
                   0u);
         EXPECT_FALSE(Has(Lines(Window().LogLines()), "*************************************************************************** "));
         // The status box keeps the copy's error line.
         const std::vector<std::string> status = Lines(Window().StatusLines());
         EXPECT_TRUE(std::any_of(status.begin(), status.end(), [this](const std::string& l) {
           return l.rfind(" - - ERROR: Cannot copy the Data files to " + Copy() + " Due to: ", 0) == 0;
         })) << Window().cxMemoStatus->Text();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Root("usb1") + "Keystead");
    Dlg& d = Clubs();
    // The tables passed their verification earlier in this opening.
    d.FPrimaryVerified = true;
    const std::string before = Snapshot();
    const std::string marks = Rows("select Highest_PersonID_At_Checkout, Last_Checkout from Administration");
    // The user moves on from the drive box before the run.
    d.cxCheckListBoxClubNames->SetFocus();
    {
      std::unique_ptr<TOtherCopy> other = c.hold();
      d.RunCheckOut();
    }
    EXPECT_EQ(Snapshot(), before);
    if (c.copyEmptied) {
      int left = 0;
      for (const auto& e : fs::directory_iterator(Copy())) left += e.is_directory() ? 0 : 1;
      EXPECT_EQ(left, 0);
    } else {
      EXPECT_EQ(Rows("select Highest_PersonID_At_Checkout, Last_Checkout from Administration"), marks);
    }
    EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");
    c.expect();
    CloseWindow();
  }
}

TEST_F(CheckoutRunTest, ATargetWhoseDataFolderIsTheLiveOneIsRefusedBeforeAnyFileIsTouched) {
  // The window's creation writes its letter counts; the run must write nothing.
  Dlg& d = Clubs();
  std::map<std::string, std::string> before;
  for (const auto& e : fs::directory_iterator(DataFolder())) before[e.path().filename().string()] = FileBytes(e.path().string());
  fs::create_directories(Root("usb1") + "Keystead");
  fs::create_directory_symlink(DataFolder(), Copy());
  ui().Expect(Box::Error(kSameDriveErrorText));
  d.RunCheckOut();
  for (const auto& [name, bytes] : before) {
    if (name != "ksdb.lck") EXPECT_EQ(FileBytes(DataFolder() + "/" + name), bytes) << name;
  }
  EXPECT_EQ(Count("Club_Checkout where SecondaryDb_Name = 'Sparks, T&T'"), 0);
}

TEST_F(CheckoutRunTest, InASecondaryTheRunOnlySaysSo) {
  Dlg& d = Clubs();
  SetIsPrimaryDatabase(false);
  ui().Expect(Box::Information("The Check-out procedure can only be run in the Primary database."));
  d.RunCheckOut();
  EXPECT_FALSE(fs::exists(Root("usb1") + "Keystead"));
  EXPECT_EQ(Count("Person where Checkout_Key is not null and Checkout_Key <> 77"), 0);
}

class FileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::temp_directory_path() / ("ks-copy-" + std::to_string(::getpid()));
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  std::string File(const std::string& aName) { return (FDir / aName).string(); }
  fs::path FDir;
};

TEST_F(FileCopyTest, EverySizeIsCopiedWhole) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{3 * 65536}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + size) & 0xFF);
    std::ofstream(File("source"), std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(File("target"), std::ios::binary | std::ios::trunc) << std::string(70000, 'x');
    CopyFileInBlocks(File("source"), File("target"));
    EXPECT_EQ(FileBytes(File("target")), bytes);
  }
}

TEST_F(FileCopyTest, AFolderGetsTheSourcesNameAndFailuresNameTheirFile) {
  std::ofstream(File("source.dat")) << "rows";
  fs::create_directories(File("folder"));
  CopyFileInBlocks(File("source.dat"), File("folder"));
  EXPECT_EQ(FileBytes(File("folder/source.dat")), "rows");
  EXPECT_TRUE(FileHasAttributes(File("folder"), faDirectory));
  EXPECT_FALSE(FileHasAttributes(File("source.dat"), faDirectory));
  EXPECT_FALSE(FileHasAttributes(File("missing"), faNormal));
  try {
    CopyFileInBlocks(File("missing"), File("target"));
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + File("missing"));
  }
  try {
    CopyFileInBlocks(File("source.dat"), File("nowhere/target"));
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file " + File("nowhere/target"));
  }
}

}  // namespace
}  // namespace kstest::foundation
