// The check-in run's frame: the choice of the Secondary on a drive, the
// refusals before anything is written, the member list, the order of the
// steps and the ends of a run (completed, failed, stopped).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/foundation/drives.h"
#include "tests/app/maintenance/checkin_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

class CheckinRunTest : public CheckinTest {
 protected:
  // The wizard with Check-In chosen, before any drive.
  TCheckinDlg& CheckInWindow() {
    FWindow.reset();
    FWindow.reset(MakeForm<TCheckinDlg>(Application));
    FWindow->FInterfaceMode = "CheckOutIn";
    FWindow->Show();
    // Check-In can be chosen whatever keys are out.
    FWindow->cxRadioButtonCheckIn->SetEnabled(true);
    ui().Click(FWindow->cxRadioButtonCheckIn);
    FWindow->FillDriveList();
    return *FWindow;
  }
  void TearDown() override {
    FWindow.reset();
    CheckinTest::TearDown();
  }
  std::vector<std::string> Log(TCheckinDlg& d) { return Lines(d.LogLines()); }
  void ExpectSameSums(const std::map<std::string, size_t>& aBefore) {
    const auto after = TableFileSums();
    for (const auto& [name, sum] : aBefore) {
      const auto now = after.find(name);
      EXPECT_TRUE(now != after.end() && now->second == sum) << name << " changed";
    }
    EXPECT_EQ(after.size(), aBefore.size());
  }

  std::unique_ptr<TCheckinDlg> FWindow;
};

TEST_F(CheckinRunTest, TheDriveCheckOpensOnlyAReadableCopyOnAnotherDrive) {
  struct Case {
    const char* Name;
    std::function<std::string()> Drive;  // the root chosen
    std::string Box;                     // the error box, if any
    bool Found;
    std::string StatusLine;  // a line of the status box, if any
  };
  const std::string otherDrive =
      "There are no data files in the selected path. To proceed with a Check-in procedure you must select a drive "
      "containing an Keystead folder with a DATA subfolder.";
  const Case cases[] = {
      {"the Primary's own drive", [&] { return DataDrive(); },
       "To check in a Secondary database, it must be located on a drive letter that is different than the drive letter "
       "of the Primary database.",
       false, ""},
      {"no Administration.dat", [&] { return Root("usb2"); }, otherDrive, false, ""},
      {"an Administration.dat the engine cannot read",
       [&] {
         // A copy whose Administration table lacks its blob file.
         CopyToDrive("usb2");
         fs::remove(Root("usb2") + "Keystead/Data/Administration.blb");
         return Root("usb2");
       },
       "", false, "- There are no data files in the selected folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCheckinDlg& d = CheckInWindow();
    const std::string root = c.Drive();
    d.FillDriveList();
    if (!c.Box.empty()) ui().Expect(Box::Error(c.Box));
    d.CheckSecondaryDrive(root);
    EXPECT_EQ(d.FSecondaryFound, c.Found);
    EXPECT_FALSE(d.cxButtonRun->Enabled());
    if (!c.StatusLine.empty()) EXPECT_TRUE(Has(Lines(d.StatusLines()), c.StatusLine)) << d.cxMemoStatus->Text();
    if (!c.Found && c.Name != std::string("the Primary's own drive"))
      EXPECT_EQ(d.ActiveControl(), d.cxDBShellComboBoxDrive);
    fs::remove_all(Root("usb2") + "Keystead");
  }
}

TEST_F(CheckinRunTest, AReadableCopyIsStoredAsTheImportPathAndItsVersionRead) {
  CopyToDrive("usb2");
  TCheckinDlg& d = CheckInWindow();
  d.FSuppressEvents = true;
  d.CheckSecondaryDrive(Root("usb2"));
  d.FSuppressEvents = false;
  ASSERT_TRUE(d.FSecondaryFound);
  EXPECT_EQ(Value("select Import_Path from Administration"), Root("usb2"));
  struct Case {
    const char* Name;
    std::string Sql;  // run on the copy first
    std::string Version;
    bool Mismatch;
  };
  const Case cases[] = {
      {"the same version", "", "5.8.0.5", false},
      {"an empty version", "update Administration set Version = null", "unknown", true},
      {"a read that fails", "drop table Administration", "<no data found>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!c.Sql.empty()) ExecImport(c.Sql);
    d.CheckSecondaryVersion();
    EXPECT_EQ(d.FSecondaryVersion, c.Version);
    EXPECT_EQ(d.FVersionMismatch, c.Mismatch);
  }
}

TEST_F(CheckinRunTest, ARefusedRunWritesNothingToThePrimary) {
  struct Case {
    const char* Name;
    std::function<void(TCheckinDlg&)> Prepare;  // after the drive is chosen
    std::vector<Box> Boxes;
    std::string LogLine;    // in the log, if any
    std::string ErrorLog;   // the last error log row, if any
  };
  const std::string clockText =
      "The Check-in procedure cannot be run due to an invalid Timestamp. \rReview the message shown in yellow and "
      "contact Tech Support if you require assistance. Do NOT try to solve this problem by simply adjusting the "
      "date/time on this PC to accomodate the import. Timestamps are crucial to the check-in process and you should "
      "never adjust the clock to anything other than the correct time.";
  CheckOut();
  const std::vector<Case> cases = {
      {"no key", [](TCheckinDlg& d) { d.FCheckoutKey = 0; }, {Box::Error("RunCheckin: Error: The Checkout_Key is missing.")},
       "", ""},
      {"a Person_Session row changed after the clock",
       [&](TCheckinDlg&) {
         ExecCopy("insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Person_Status, "
                  "Modified) values (9101, 1, '2026-2027', '2026-12-30', 'Clubber', '2027-01-05 10:00:00')");
       },
       {Box::Error(clockText)}, "", "Check-in procedure could not run due to an invalid Import Timestamp."},
      {"a second Administration row",
       [&](TCheckinDlg&) { ExecCopy("insert into Administration (Version) values ('5.8.0.5')"); },
       {Box::Error("FormDataMergeDlg.GetHighest_HHID_At_Checkout: Admin RecordCount <> 1")},
       "The Check-in procedure was stopped because the high-water marks of the Secondary database could not be read.",
       "FormDataMergeDlg.GetHighest_HHID_At_Checkout: Admin RecordCount <> 1"},
      {"a key the reset released in the Primary", [&](TCheckinDlg& d) { d.ReleaseCheckoutKey(CheckoutKey()); },
       {Box::Error("RunCheckin: Error: The Checkout_Key " + std::to_string(CheckoutKey()) +
                   " is not checked out in the Primary database.")},
       "", ""},
      {"a column dropped from the copy's Visitor", [&](TCheckinDlg&) { ExecCopy("alter table Visitor drop Notes"); },
       {Box::Error("The tables of the Secondary database do not match those of the Primary database (Visitor). Update "
                   "the Secondary database to the latest version.")},
       "The tables of the Secondary database do not match those of the Primary database (Visitor). Update the "
       "Secondary database to the latest version.",
       ""},
  };
  const std::string key = std::to_string(CheckoutKey());
  const std::string copy = Dir().File("copy-at-checkout");
  fs::copy(CopyFolder(), copy);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove_all(CopyFolder());
    fs::copy(copy, CopyFolder());
    TCheckinDlg& d = StartCheckin();
    ASSERT_EQ(d.FCheckoutKey, CheckoutKey());
    d.dbImport->Close();
    c.Prepare(d);
    const std::string people = Rows("select Person_ID, IsCheckedOut, Checkout_Key from Person where Person_ID > 9100");
    const auto sums = TableFileSums();
    for (const Box& b : c.Boxes) ui().Expect(b);
    d.RunCheckin();
    ExpectSameSums(sums);
    EXPECT_EQ(Rows("select Person_ID, IsCheckedOut, Checkout_Key from Person where Person_ID > 9100"), people);
    if (!c.LogLine.empty()) EXPECT_TRUE(Has(Log(d), c.LogLine)) << d.cxMemo1->Text();
    if (!c.ErrorLog.empty()) EXPECT_EQ(ErrorLogDescriptions().back(), c.ErrorLog);
    EXPECT_EQ(CopyValue("select count(*) from Club_Checkout where Checkout_Key = " + key), "1");
    // Put back what the case changed in the Primary.
    if (std::string(c.Name) == "a key the reset released in the Primary") break;
  }
}

TEST_F(CheckinRunTest, AWrongClockShowsTheYellowWarningInOneLine) {
  InCopy([&] {
    Sessions(Sam, "Sparks");
  });
  ExecCopy("update Person_Session set Modified = '2027-02-01 08:30:00' where Person_ID = 9101");
  TCheckinDlg& d = StartCheckin();
  ui().Expect(Box::Error("The Check-in procedure cannot be run due to an invalid Timestamp. ").Prefix());
  d.RunCheckin();
  const std::vector<std::string> status = Lines(d.StatusLines());
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(),
            "WARNING! Check the computer's Date and Time.   The current Date/Time of this computer is: " +
                DateTimeToStr(UiNow()) + "  which is less than the (" +
                DateTimeToStr(EncodeDate(2027, 2, 1) + EncodeTime(8, 30, 0, 0)) +
                ") timestamp of records modified in the Secondary database. The Check-in procedure cannot be run.  The "
                "date and time must be accurate to ensure data integrity.");
  EXPECT_EQ(d.cxMemoStatus->Color(), clYellow);
  EXPECT_FALSE(d.cxButtonRun->Enabled());
}

TEST_F(CheckinRunTest, ADamagedSecondaryTableStopsTheRunBeforeAnyWrite) {
  CheckOut();
  {
    std::fstream f(CopyFolder() + "/Visitor.dat", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(0);
    f << "damaged header";
  }
  TCheckinDlg& d = StartCheckin();
  const auto sums = TableFileSums();
  ui().Expect(Box::Error("[\\s\\S]+").Regex());
  ui().Expect(Box::Error("The Secondary database did not pass the verification process. ").Prefix());
  d.RunCheckin();
  ExpectSameSums(sums);
  EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");
  EXPECT_FALSE(d.cxButtonRun->Enabled());
  EXPECT_TRUE(d.FCancelRequested);
  d.dbImport->Close();
  fs::remove_all(Root("usb1") + "Keystead");
}

TEST_F(CheckinRunTest, TheMemberListLogsTheGroupAndItsCount) {
  TCheckinDlg& d = StartCheckin();
  d.PrepareCheckinMemberList("Check-In");
  const std::vector<std::string> log = Log(d);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"Checking in: 'Sparks', using key " + std::to_string(CheckoutKey()),
                                      "2 members will be imported...", ""}));
  EXPECT_EQ(d.FCheckinMemberCount, 2);

  InCopy([&] { Exec("delete from Person where Person_ID in (9101, 9102)"); });
  TCheckinDlg& empty = StartCheckin();
  ui().Expect(Box::Information("There are no members in the selected Secondary Database Group"));
  empty.PrepareCheckinMemberList("Check-In");
  EXPECT_EQ(empty.FCheckinMemberCount, 0);
  EXPECT_FALSE(empty.cxButtonRun->Enabled());
}

TEST_F(CheckinRunTest, ACompletedRunCallsTheStepsInOrderAndReleasesTheGroup) {
  InCopy([&] { EditRow("Person", "Person_ID", Variant(Sam), {{"Preferred_Name", Variant("Sammy")}}); });
  TCheckinDlg& d = StartCheckin();
  const std::string key = std::to_string(CheckoutKey());
  // Each member costs the run ten seconds of the clock's thirty.
  d.OnStep = [&](const std::string& aStep) {
    if (aStep == "SyncFeesAndPayments") ui().Sleep(10000);
  };
  // The maps start empty at each run.
  d.AddIdMapEntry(TCheckinIdMap::Person, 5555, 1);
  EXPECT_EQ(d.GetNewPersonID(5555), 1);
  RunCheckin(d);
  EXPECT_EQ(d.GetNewPersonID(5555), -1);
  EXPECT_EQ(d.GetNewPersonID(Sam), Sam);
  EXPECT_EQ(d.Steps, (std::vector<std::string>{"ReplayDeletionLog", "SyncCheckedOutMembers", "SyncFeesAndPayments",
                                               "SyncClubSessions", "SetDonationIDsOnImportedAwards",
                                               "SetLeaderIDsOnImportedPersons", "SetBroughtByIDsOnImportedVisitors",
                                               "SetContactByIDsOnImportedContacts", "ApplyInventoryAdjustments",
                                               "ImportUserCustomizations", "CopyBackUserIniFiles"}));
  EXPECT_EQ(Value("select Preferred_Name from Person where Person_ID = 9101"), "Sammy");
  // Released in the Primary, locked in the copy.
  EXPECT_EQ(Count("Person where Checkout_Key = " + key), 0);
  EXPECT_EQ(Count("Club_Checkout where Checkout_Key = " + key), 0);
  EXPECT_EQ(CopyValue("select count(*) from Person where IsCheckedOut = True"), "0");
  EXPECT_EQ(CopyValue("select count(*) from Club_Checkout where Checkout_Key > 0"), "0");
  const std::vector<std::string> log = Log(d);
  const auto at = std::find(log.begin(), log.end(), "Check-in procedure completed: " + DateTimeToStr(UiNow() - 1.0 / 86400));
  ASSERT_NE(at, log.end()) << d.cxMemo1->Text();
  // The log ends with the line of asterisks and its empty line.
  ASSERT_EQ(log.end() - at, 4);
  EXPECT_EQ(log.back(), "");
  EXPECT_EQ(*(at + 1), "2 members have been synchronized. Elapsed time in seconds: 10 (avg 5.00 seconds/member)");
  EXPECT_EQ(*(at + 2), std::string(86, '*') + " ");
  EXPECT_EQ(d.LabelAfterRun, "Check-in procedure completed.");
  // The end of the synchronisation; the Run handler waits a second after
  // the run.
  EXPECT_EQ(Value("select Last_Checkin from Administration"), DateTimeToStr(UiNow() - 1.0 / 86400));
  EXPECT_TRUE(d.cxButtonSaveTheLog->Enabled());
  EXPECT_FALSE(d.dbImport->Connected());
}

TEST_F(CheckinRunTest, TheAverageOfThreeMembersInTenSecondsHasTwoDecimals) {
  InCopy([&] { NewMember("Ann", "Newman", 9001); });
  TCheckinDlg& d = StartCheckin();
  d.OnStep = [&](const std::string& aStep) {
    if (aStep == "SyncFeesAndPayments") ui().Sleep(10000);
  };
  RunCheckin(d);
  EXPECT_TRUE(Has(Log(d), "3 members have been synchronized. Elapsed time in seconds: 10 (avg 3.33 seconds/member)"))
      << d.cxMemo1->Text();
}

TEST_F(CheckinRunTest, AFailedStepLeavesTheGroupOutAndTheCopyUnlocked) {
  TCheckinDlg& d = StartCheckin();
  const std::string key = std::to_string(CheckoutKey());
  d.OnStep = [](const std::string& aStep) {
    if (aStep == "SyncFeesAndPayments") throw std::runtime_error("the ledger failed");
  };
  ui().Expect(Box::Error("The Check-In Procedure encountered an error: \rthe ledger failed"));
  RunCheckin(d);
  EXPECT_EQ(ErrorLogDescriptions().back(), "FormDataMergeDlg.CheckInThePersonRecords: the ledger failed");
  EXPECT_EQ(d.Steps, (std::vector<std::string>{"ReplayDeletionLog", "SyncCheckedOutMembers", "SyncFeesAndPayments"}));
  EXPECT_EQ(Count("Club_Checkout where IsCheckedOut = True and Checkout_Key = " + key), 1);
  EXPECT_EQ(Count("Person where Checkout_Key = " + key), 2);
  EXPECT_EQ(CopyValue("select count(*) from Person where IsCheckedOut = True and Checkout_Key = " + key), "2");
  EXPECT_EQ(CopyValue("select count(*) from Club_Checkout where Checkout_Key = " + key), "1");
  const std::vector<std::string> log = Log(d);
  EXPECT_TRUE(Has(log, "Check-in procedure stopped by an error."));
  EXPECT_TRUE(Has(log,
                  "... Restore the database using the backup you created before running this process, then run the "
                  "Check-in again."));
  EXPECT_EQ(d.LabelAfterRun, "Check-in procedure stopped by an error.");
}

TEST_F(CheckinRunTest, ACancelAsksAndYesStopsTheLoopKeepingTheGroupOut) {
  InCopy([&] {
    EditRow("Person", "Person_ID", Variant(Sam), {{"Preferred_Name", Variant("Sammy")}});
    EditRow("Person", "Person_ID", Variant(Lee), {{"Preferred_Name", Variant("Leo")}});
  });
  const std::string key = std::to_string(CheckoutKey());
  // The wizard as the program shows it (modal: Cancel closes it once the
  // run has ended); Cancel is pressed while the first member, Lee, is
  // handled.
  struct Case {
    TModalResult Answer;
    std::string Sam;
  };
  for (const Case& c : {Case{mrYes, "Sam"}, Case{mrNo, "Sammy"}}) {
    SCOPED_TRACE(c.Answer == mrYes ? "Yes" : "No");
    ui().Sleep(3600 * 1000);
    std::vector<std::string> log, status;
    std::string label;
    auto* w = MakeForm<TCheckinDlg>(Application);
    w->FInterfaceMode = "CheckOutIn";
    ui().ExpectModal<TCheckinDlg>([&](TCheckinDlg& d, TUiDriver&) {
      ui().Click(d.cxRadioButtonCheckIn);
      d.FillDriveList();
      ui().Select(d.cxDBShellComboBoxDrive, Root("usb1"));
      d.OnStep = [&](const std::string& aStep) {
        if (aStep == "SyncCheckedOutMembers") ui().AtNextPump([&] { ui().Click(d.cxButtonCancel); });
      };
      ui().Expect(Box::Question("Do you want to cancel the import procedure?")).Answer(c.Answer);
      ui().Click(d.cxButtonRun);
      log = Lines(d.LogLines());
      status = d.StatusAfterRun;
      label = d.LabelAfterRun;
    });
    w->ShowModal();
    delete w;
    EXPECT_EQ(Value("select Preferred_Name from Person where Person_ID = 9102"), "Leo");
    EXPECT_EQ(Value("select Preferred_Name from Person where Person_ID = 9101"), c.Sam);
    EXPECT_EQ(std::count(log.begin(), log.end(), " - Tester, Lee"), 1);
    if (c.Answer == mrNo) {
      EXPECT_EQ(std::count(log.begin(), log.end(), " - Tester, Sam"), 1);
      EXPECT_EQ(Count("Person where Checkout_Key = " + key), 0);
      continue;
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), " - Tester, Sam"), 0);
    EXPECT_EQ(label, "Check-in procedure cancelled by user.");
    for (const auto* lines : {&log, &status}) {
      EXPECT_TRUE(Has(*lines, "Check-in procedure cancelled by user."));
      EXPECT_TRUE(Has(*lines, "... Since you aborted the Check-in process you should restore the database using the "
                              "backup you created before running this process."));
    }
    EXPECT_EQ(Count("Person where Checkout_Key = " + key + " and IsCheckedOut = False"), 2);
    EXPECT_EQ(Count("Club_Checkout where IsCheckedOut = True and Checkout_Key = " + key), 1);
    EXPECT_EQ(CopyValue("select count(*) from Person where IsCheckedOut = True and Checkout_Key = " + key), "2");
    EXPECT_EQ(CopyValue("select count(*) from Club_Checkout where Checkout_Key = " + key), "1");
  }
}

}  // namespace
}  // namespace kstest::foundation
