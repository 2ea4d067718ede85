// The update check: when the reminder comes and what it says, the offer,
// the global message and the news read from the maker's server, the
// conditions that keep an update from being applied, the failures, the two
// timers and the connection-log row.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "app/foundation/shared_routines_clubs.h"
#include "app/foundation/shared_tables.h"
#include "app/main/main_routines.h"
#include "platform/ui/application.h"
#include "tests/app/updates/update_check_fixture.h"
#include "tests/support/remote/remote_server.h"

KS_CHILD(remote_server) { return kstest::remote::RunRemoteServer(std::cin, std::cout); }

namespace kstest::foundation {
namespace {

using namespace ks;

const std::string kHeadingFailed =
    "The database was unable to connect to the server at Quorvel Systems. See comments below.";
const std::string kLine3 =
    "If you still get this message after checking both of the above issues, the server at Quorvel Systems may be "
    "offline. Please try again later. If this problem persists, please contact Tech Support at Quorvel Systems.";

std::string Line2() {
  return "Note: You must have an Internet connection to use this feature. If you are confident that you have a "
         "working connection, make sure your firewall is not blocking the " +
         TFormAccountAndUpdateInfo::ProgramFileName() + ".";
}

// ---- the reminder

TEST_F(UpdateCheckTest, TheReminderComesToAnAdministratorOfThePrimaryOnceTheIntervalHasPassed) {
  // The clock stands at 16 December 2026, 19:00.
  struct Case {
    const char* Name;
    const char* Account;
    bool Primary;
    bool Remind;
    const char* LastCheck;
    bool Due;
  };
  const Case cases[] = {
      {"exactly 7 days ago", "Administrator", true, true, "2026-12-09 19:00:00", true},
      {"6 days and 23 hours ago", "Administrator", true, true, "2026-12-09 20:00:00", false},
      {"7 days ahead", "Administrator", true, true, "2026-12-23 19:00:00", true},
      {"6 days ahead", "Administrator", true, true, "2026-12-22 19:00:00", false},
      {"never checked", "Administrator", true, true, nullptr, true},
      {"a user", "User", true, true, "2026-11-01 19:00:00", false},
      {"a Secondary copy", "Administrator", false, true, "2026-11-01 19:00:00", false},
      {"reminders off", "Administrator", true, false, "2026-11-01 19:00:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetCurrentUser(100, "Demo", "Demonstration Administrator", c.Account, 2);
    SetIsPrimaryDatabase(c.Primary);
    Exec(std::string("update \"Option\" set CheckForUpdatesInterval = 7, CheckForUpdates = ") +
         (c.Remind ? "True" : "False"));
    Exec(c.LastCheck == nullptr ? std::string("update Administration set Last_CheckForUpdates = null")
                                : std::string("update Administration set Last_CheckForUpdates = '") + c.LastCheck + "'");
    RefreshedShared(DM1()->tblOption);
    RefreshedShared(DM1()->tblAdministration);
    EXPECT_EQ(UpdateCheckReminderDue(), c.Due);
  }
}

TEST_F(UpdateCheckTest, TheReminderTellsHowOftenItComesAndCancelConnectsToNothing) {
  struct Case {
    bool Remind;
    std::string Ending;
  };
  for (const Case& c : {Case{true, "  Your current settings will show this reminder every 30 days."},
                        Case{false, "  Currently your preferences are set to never show this reminder."}}) {
    SCOPED_TRACE(c.Remind);
    Exec(std::string("update \"Option\" set CheckForUpdatesInterval = 30, CheckForUpdates = ") +
         (c.Remind ? "True" : "False"));
    RefreshedShared(DM1()->tblOption);
    TForm* reminder = TFormManager::CreateDialog("TFormCheckForUpdates", Application);
    ASSERT_NE(reminder, nullptr);
    auto* r = dynamic_cast<TFormCheckForUpdates*>(reminder);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Caption(), "Check for Updates");
    EXPECT_EQ(r->LabelTip->Caption(),
              "You can adjust the frequency of this reminder under Admin > Options > Misc. " + c.Ending);
    EXPECT_TRUE(r->cxButton1->Default);
    ui().ExpectModal<TFormCheckForUpdates>([](TFormCheckForUpdates& d, TUiDriver& drv) { drv.Click(d.cxButton2); });
    EXPECT_EQ(ShowModalAndFree(reminder), mrCancel);
    ui().Pump();
  }
  // Nothing was made that could talk to the server.
  EXPECT_EQ(DM2(), nullptr);
  EXPECT_TRUE(InfoWindows().empty());
}

TEST_F(UpdateCheckTest, CheckForUpdatesNowOpensTheInformationWindowAndClosesTheReminder) {
  TMakerServer server({true, false, OfferRows()});
  PointAt(server.Port());
  TForm* reminder = TFormManager::CreateDialog("TFormCheckForUpdates", Application);
  ui().ExpectModal<TFormCheckForUpdates>([](TFormCheckForUpdates& d, TUiDriver& drv) { drv.Click(d.cxButton1); });
  EXPECT_EQ(ShowModalAndFree(reminder), mrOk);
  ui().Pump();
  ASSERT_EQ(InfoWindows().size(), 1u);
  TFormAccountAndUpdateInfo* w = InfoWindows().front();
  EXPECT_TRUE(w->Visible());
  EXPECT_EQ(w->FormStyle(), TFormStyle::fsStayOnTop);
  EXPECT_EQ(w->Width(), 836);
  EXPECT_EQ(w->Height(), 568);
  EXPECT_TRUE(w->Connected());
  CloseWith(w);
}

// ---- the offer, the news and the global message

TEST_F(UpdateCheckTest, TheLowestOfferCoveringTheVersionIsShownWithTheNewsAndTheMessage) {
  TMakerServer server({true, false, OfferRows()});
  PointAt(server.Port());
  TFormAccountAndUpdateInfo* w = OpenInfo();
  ASSERT_TRUE(w->Connected()) << ErrorLog();
  EXPECT_EQ(w->cxPageControl1->ActivePage(), w->tsUpdateInfo);
  EXPECT_EQ(w->lblUpdate->Caption(), "Updates are available! The next update will install version 5.8.0.9");
  EXPECT_TRUE(w->lblUpdate->Font().Bold());
  EXPECT_TRUE(w->memoInstructions->Visible());
  EXPECT_EQ(w->memoInstructions->Text(), "Back up the DATA folder first.");
  EXPECT_TRUE(w->cxButtonApplyUpdate->Visible());
  EXPECT_TRUE(w->cxButtonApplyUpdate->Enabled());
  EXPECT_EQ(w->NewVersion(), "5.8.0.9");
  EXPECT_EQ(w->UpdateFilename(), "Keystead5809.exe");
  EXPECT_EQ(w->DownloadLink(), "https://updates.example.org/Keystead5809.exe");
  EXPECT_EQ(w->gbNews->Caption(), " News from Quorvel Systems ");
  EXPECT_EQ(w->memoNews->Text(), "Spring workshops are open.");
  EXPECT_TRUE(w->memoNews->ReadOnly.Get());
  EXPECT_EQ(w->memoComments->MaxLength.Get(), 200);
  EXPECT_TRUE(w->lblGlobalMessage->Visible());
  EXPECT_EQ(w->lblGlobalMessage->Caption(), "Thank you for using Keystead!");
  EXPECT_NEAR(LastCheck(), Application->Now(), 1.0 / 86400);
  EXPECT_TRUE(w->Timer2->Enabled());
  EXPECT_FALSE(w->Timer1->Enabled());
  EXPECT_EQ(w->cxProgressBarConnection->Position(), 0);
  CloseWith(w);
}

TEST_F(UpdateCheckTest, NoOfferAndEachKindOfGlobalMessage) {
  struct Case {
    const char* Name;
    std::string MessageRow;
    bool Shown;
    uint8_t Style;
    TColor Color;
  };
  const std::string markup = "<b>x</b><img src=\"https://example.org/a.png\">";
  const Case cases[] = {
      {"empty", "('', True, True)", false, 0, clBtnFace},
      {"bold", "('Bold news', True, False)", true, fsBold | fsItalic, clBtnFace},
      {"yellow", "('Yellow news', False, True)", true, 0, clYellow},
      {"markup", "('" + markup + "', False, False)", true, 0, clBtnFace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The only offer is for other versions.
    TMakerServer server({true, false,
                         {"INSERT INTO \"Version\" VALUES (5806, 5899, 1, '5.8.1.0', 'x', 'k.exe', 'https://x')",
                          "INSERT INTO \"News\" VALUES ('n')",
                          "INSERT INTO \"GlobalMessage\" VALUES " + c.MessageRow}});
    PointAt(server.Port());
    TFormAccountAndUpdateInfo* w = OpenInfo();
    ASSERT_TRUE(w->Connected()) << ErrorLog();
    EXPECT_EQ(w->lblUpdate->Caption(), "There are no updates available. You have the latest version at: 5.8.0.5.");
    EXPECT_FALSE(w->memoInstructions->Visible());
    EXPECT_FALSE(w->cxButtonApplyUpdate->Visible());
    EXPECT_FALSE(w->cxButtonApplyUpdate->Enabled());
    EXPECT_EQ(w->lblGlobalMessage->Visible(), c.Shown);
    if (c.Shown) {
      EXPECT_EQ(w->lblGlobalMessage->Font().Style, c.Style);
      EXPECT_EQ(w->lblGlobalMessage->Color(), c.Color);
    }
    if (std::string(c.Name) == "markup") EXPECT_EQ(w->lblGlobalMessage->Caption(), markup);
    CloseWith(w);
  }
}

// ---- the conditions of applying an update

TEST_F(UpdateCheckTest, CopiesOtherUsersAndFailedUpdatesDisableTheApply) {
  TMakerServer server({true, false, OfferRows()});
  PointAt(server.Port());
  struct Case {
    int Copies, Users, Failed;
    std::vector<std::string> Lines;
  };
  const std::string solutionCopies = "   Solution: Check in all Secondary databases, then you may apply the update.";
  const std::string solutionFailed = "   Solution: Email support@keystead.example and request assistance.";
  const Case cases[] = {
      {0, 1, 0, {}},
      {0, 2, 0,
       {"* There are 2 users currently logged in. ",
        "   Solution: Check for updates again when there are no other users logged in. ",
        "   Note: You can manually log users off under Admin > Users."}},
      {1, 1, 0, {"* There is a Secondary database currently checked out. ", solutionCopies}},
      {3, 1, 0, {"* There are 3 Secondary databases currently checked out. ", solutionCopies}},
      {0, 1, 1, {"* There is a failed update. ", solutionFailed}},
      {0, 1, 2, {"* There are 2 failed updates. ", solutionFailed}},
  };
  int logRows = 0, disabledRows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Copies) + ", " + std::to_string(c.Users) + ", " + std::to_string(c.Failed));
    Exec("delete from Household_Checkout");
    for (int i = 0; i < c.Copies; ++i)
      Exec("insert into Household_Checkout (Letter, IsSelected, Checkout_Key) values ('" +
           std::string(1, static_cast<char>('A' + i)) + "', True, " + std::to_string(11 + i) + ")");
    Exec("update DB_User set Is_Logged_In = (User_ID >= 100 and User_ID < " + std::to_string(100 + c.Users) + ")");
    Exec("update Update_History set Update_Success = (Update_ID > " + std::to_string(320 + c.Failed) + ")");
    TFormAccountAndUpdateInfo* w = OpenInfo();
    ASSERT_TRUE(w->Connected()) << ErrorLog();
    const bool disabled = !c.Lines.empty();
    EXPECT_EQ(w->cxButtonApplyUpdate->Enabled(), !disabled);
    EXPECT_EQ(w->UpdateWasDisabled(), disabled);
    EXPECT_EQ(w->lblConditions->Visible(), disabled);
    EXPECT_EQ(w->memoConditions->Visible(), disabled);
    TStringList lines;
    for (const std::string& line : c.Lines) lines.Add(line);
    EXPECT_EQ(w->memoConditions->Lines().Text(), lines.Text());
    CloseWith(w);
    ++logRows;
    if (disabled) ++disabledRows;
    EXPECT_EQ(server.LogRows(), logRows);
    EXPECT_EQ(server.Rows("select count(*) from Connection_Log where UpdateDisabled = True"),
              std::to_string(disabledRows));
  }
}

// ---- failures

TEST_F(UpdateCheckTest, EveryFailureShowsTheSameTextsLogsOnceAndSendsNothing) {
  struct Case {
    const char* Name;
    TServerTables Tables;
    bool WrongPassword = false;
    bool NoHost = false;
    bool UnusedPort = false;
    const char* Version = "5.8.0.5";
  };
  const Case cases[] = {
      {"an unused port", {true, false, OfferRows()}, false, false, true},
      {"a refused login", {true, false, OfferRows()}, true},
      {"no News", {false, false, {"INSERT INTO \"GlobalMessage\" VALUES ('m', False, False)"}}},
      {"no host setting", {true, false, OfferRows()}, false, true},
      {"a version that is no number", {true, false, OfferRows()}, false, false, false, "5.x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMakerServer server(c.Tables);
    PointAt(c.UnusedPort ? UnusedPort() : server.Port(), c.WrongPassword ? "not-the-password" : kServerPassword);
    if (c.NoHost) SettingsFile().WriteString("Keystead", "UpdateServerHost", "");
    Exec(std::string("update Administration set Version = '") + c.Version +
         "', Last_CheckForUpdates = '2026-11-01 08:00:00'");
    RefreshedShared(DM1()->tblAdministration);
    const TDateTime before = LastCheck();
    Exec("delete from Error_Log");
    TFormAccountAndUpdateInfo* w = OpenInfo();
    EXPECT_FALSE(w->Connected());
    EXPECT_EQ(w->cxPageControl1->ActivePage(), w->tsConnecting);
    EXPECT_EQ(w->lblHeading->Caption(), kHeadingFailed);
    EXPECT_EQ(w->lblMessage2->Caption(), Line2());
    EXPECT_EQ(w->lblMessage3->Caption(), kLine3);
    EXPECT_FALSE(w->Timer1->Enabled());
    EXPECT_FALSE(w->Timer2->Enabled());
    const std::string log = ErrorLog();
    EXPECT_EQ(ErrorLogCount(), 1) << log;
    EXPECT_EQ(log.rfind("FormAccountAndUpdateInfo.FormCreate: ", 0), 0u) << log;
    EXPECT_EQ(log.find(kServerPassword), std::string::npos) << log;
    EXPECT_EQ(log.find(kServerKey), std::string::npos) << log;
    if (c.NoHost) EXPECT_EQ(log, "FormAccountAndUpdateInfo.FormCreate: The update server is not configured.");
    EXPECT_EQ(LastCheck(), before);
    CloseWith(w);
    EXPECT_EQ(server.LogRows(), 0);
    EXPECT_EQ(ErrorLogCount(), 1);
  }
}

// ---- the timers

TEST_F(UpdateCheckTest, WhileTheReadsHangTheElapsedTimeShowsAndTheWindowGivesUpAndClosesItself) {
  // Reads that never end: the window stays connecting.
  ReplaceRemoteReads([](TFormAccountAndUpdateInfo&) {});
  TFormAccountAndUpdateInfo* w = OpenInfo();
  EXPECT_EQ(w->cxProgressBarConnection->Position(), 5);
  EXPECT_TRUE(w->Timer1->Enabled());
  EXPECT_FALSE(main_->MinuteTimer);
  struct Step {
    int Tick;
    std::string Line;
  };
  int tick = 0;
  for (const Step& s : {Step{5, "Elapsed time: 10 seconds"}, Step{15, "Elapsed time: 20 seconds"},
                        Step{25, "Elapsed time: 30 seconds"},
                        Step{35, "Elapsed time: 40 seconds  (we will give up at 60 seconds)"},
                        Step{45, "Elapsed time: 50 seconds. Bummer, only 10 seconds left."}}) {
    SCOPED_TRACE(s.Tick);
    for (; tick < s.Tick; ++tick) ui().Advance(1000);
    EXPECT_EQ(w->lblMessage1->Caption(), s.Line);
    EXPECT_TRUE(w->Timer1->Enabled());
  }
  for (; tick < 55; ++tick) ui().Advance(1000);
  EXPECT_FALSE(w->Timer1->Enabled());
  EXPECT_TRUE(w->Timer2->Enabled());
  EXPECT_EQ(w->cxProgressBarConnection->Position(), 0);
  EXPECT_EQ(w->lblHeading->Caption(),
            "Unable to connect to the server at Quorvel Systems within 60 seconds. Please try again later. ");
  EXPECT_EQ(w->lblMessage1->Caption(), "Could not connect within 60 seconds.");
  EXPECT_EQ(w->lblMessage2->Caption(), Line2());
  EXPECT_EQ(w->lblMessage3->Caption(), kLine3);
  EXPECT_EQ(w->Caption(), "Account and Update Information");

  // The countdown from 240; the give-up's one-second pause has taken one
  // second of the clock before it starts.
  TComponentRef<TFormAccountAndUpdateInfo> ref(w);
  int ticks = 0;
  for (; ticks < 300 && w->Countdown() > 60; ++ticks) ui().Advance(1000);
  EXPECT_EQ(ticks, 181);
  EXPECT_EQ(w->Caption(), "Account and Update Information" + std::string(21, ' ') +
                              "*** This dialog will close in 60 seconds *** ");
  for (int countdown = 59; countdown >= 1; --countdown) ui().Advance(1000);
  ASSERT_NE(ref.Get(), nullptr);
  EXPECT_EQ(w->Countdown(), 1);
  ui().Advance(1000);
  ui().Pump();
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_TRUE(main_->MinuteTimer);
}

// ---- the connection log

TEST_F(UpdateCheckTest, CloseAfterAConnectionSendsOneRowWithEveryValue) {
  TMakerServer server({true, false, OfferRows()});
  PointAt(server.Port());
  TFormAccountAndUpdateInfo* w = OpenInfo();
  ASSERT_TRUE(w->Connected()) << ErrorLog();
  EXPECT_FALSE(main_->MinuteTimer);
  EXPECT_NE(server.State().find("logged-in=1"), std::string::npos);
  const std::string comments(250, 'c');
  ui().Type(w->memoComments, comments);
  CloseWith(w);
  EXPECT_TRUE(main_->MinuteTimer);
  // The session is closed with the window: nothing more goes out.
  EXPECT_FALSE(DM2()->SessionRemote->Active());
  EXPECT_NE(server.StateWith("logged-in=0").find("logged-in=0"), std::string::npos);
  ASSERT_EQ(server.LogRows(), 1);

  auto count = [&](const char* table) { return std::to_string(Count(std::string("\"") + table + "\"")); };
  const std::string expected =
      count("Person") + "," + count("Person_Session") + "," + count("Household") + "," + count("Communication") +
      "," + count("Order") + "," + count("Photo") + "," + count("Payment") + "," + count("Contact") + "," +
      count("Fee") + "," + count("Event") + "," + count("Donation") + "," + count("Award") + "," +
      count("Leader_Service") + "," + count("Leader_Training") + "," + count("Book") + "," + count("Deletion_Log");
  EXPECT_EQ(server.Rows("select Persons, Person_Sessions, Households, Communications, Orders, Photos, Payments, "
                        "Contacts, Fees, Events, Donations, Awards, Leader_Services, Leader_Trainings, Books, "
                        "Deletions from Connection_Log"),
            expected);
  EXPECT_EQ(server.Rows("select Active_Clubbers, Active_Leaders, ActiveUsers from Connection_Log"),
            Value("select count(*) from Person where Member_Type = 'Clubber' and Status = 'Active'") + "," +
                Value("select count(*) from Person where Member_Type = 'Leader' and Status = 'Active'") + "," +
                Value("select count(*) from DB_User where User_ID > 99 and Active_Ind = 'Yes'"));
  EXPECT_EQ(server.Rows("select Active_Base_Clubs, Active_Club_Names from Connection_Log"),
            GetActiveBaseClubList("2026-2027") + "," + GetActiveClubNameList("2026-2027"));
  EXPECT_EQ(server.Rows("select Customer_Comments from Connection_Log"), comments.substr(0, 200));
  EXPECT_EQ(server.Rows("select Version, LinkWasUsed, UpdateDisabled, FailedUpdates, App_Skin_Style, "
                        "User_Full_Name, User_Screen from Connection_Log"),
            "5.8.0.5,False,False,0,Office2010Blue,Demonstration Administrator,1280x1024");
  EXPECT_EQ(server.Rows("select Exepath, Datapath from Connection_Log"), ExePath() + "," + DataPath());
  EXPECT_EQ(server.Rows("select Church_Name, City, Club_Charter_Number from Connection_Log"),
            Rows("select Church_Name, City, Club_Charter_Number from Administration"));
  EXPECT_EQ(server.Rows("select Last_Backup, Last_Optimize from Connection_Log"),
            Rows("select Last_Backup, Last_Optimize from Administration"));
  // The server's clock, twice.
  EXPECT_EQ(server.Rows("select count(*) from Connection_Log where Date_Connected <> null and Created <> null"), "1");
  EXPECT_EQ(ErrorLogCount(), 0) << ErrorLog();
}

TEST_F(UpdateCheckTest, ALogRowThatCannotBeWrittenIsLoggedAndTheWindowClosesAnyway) {
  TMakerServer server({true, true, OfferRows()});
  PointAt(server.Port());
  Exec("delete from Error_Log");
  TFormAccountAndUpdateInfo* w = OpenInfo();
  ASSERT_TRUE(w->Connected()) << ErrorLog();
  CloseWith(w);
  EXPECT_EQ(server.LogRows(), 0);
  EXPECT_EQ(ErrorLogCount(), 1);
  const std::string log = ErrorLog();
  EXPECT_EQ(log.rfind("AccountAndUpdateInfo: ", 0), 0u) << log;
  EXPECT_EQ(log.find(kServerPassword), std::string::npos) << log;
  EXPECT_TRUE(main_->MinuteTimer);
}

}  // namespace
}  // namespace kstest::foundation
