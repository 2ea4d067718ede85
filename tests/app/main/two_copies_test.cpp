// Two running copies of the program over one DATA folder, each a process of
// the helper below, advanced one minute at a time: maintenance mode's
// countdown and log-off, the release, the quiet invoke and an account
// reset by someone else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm1.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/version.h"
#include "app/main/formmain.h"
#include "platform/ui/containers.h"
#include "platform/ui/ui.h"
#include "tests/app/main/start_fixture.h"
#include "tests/support/child_process.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// The tests start the program as child processes over one DATA folder and talk to them by lines: a
// command goes in, one report comes back. A copy's clock is moved by "tick", so the test decides
// minute by minute which copy acts first. The copies affect each other through the Administration
// and DB_User tables, which the test also reads and writes through its own session. Escaped keeps
// a report on one line: a line break becomes a backslash and an n, and a tab becomes a blank
// because tabs separate the report's fields.
std::string Escaped(const std::string& Text) {
  std::string out;
  for (char c : Text) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += ' ';
    else out += c;
  }
  return out;
}

// One copy of the program: arguments DATA folder, account, password,
// settings folder, TEMP folder, layouts folder.  It starts the program
// headless with a virtual clock, answers "ready <report>", then obeys one
// command a line, each answered with one line:
//   tick          advance the clock one minute
//   invoke        run the maintenance-mode action, answering Yes
//   quiet         InvokeMaintenanceModeWithoutMessageDlg
//   close-admin   closes its Administration table (another copy may then
//                 hold it exclusively)
//   report        the state only
// A report is "caption=..\tuser=..\tdb=..\tended=0|1\tshown=.." with the
// boxes and the maintenance windows shown since the last command.
KS_CHILD(keystead_copy) {
  const std::string data = args.at(0), account = args.at(1), password = args.at(2);
  // The child gets its environment from the test process, so the folders are redirected before any
  // part of the program starts; otherwise the copies could share settings and temporary files.
  setenv("XDG_CONFIG_HOME", args.at(3).c_str(), 1);
  // The engine's private folder under this copy's own TEMP folder.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", args.at(4).c_str(), 1);
  // Every copy starts its clock at the same fixed moment, so the countdown does not depend on when
  // the test is run.
  auto backend = std::make_unique<THeadlessBackend>(EncodeDate(2026, 12, 16) + EncodeTime(19, 0, 0, 0));
  // The application takes ownership of the backend below. This reference stays good because the
  // object itself does not move and app lives until the helper returns.
  THeadlessBackend& ui = *backend;
  // An unexpected box must not stop the child. It still reaches the transcript, and from there the
  // report, where the test can compare it.
  ui.OnFailure = [](const std::string&) {};
  TApplication app(std::move(backend));
  Application->Title = "Keystead Database";
  Application->Version = ProgramVersion();
  // The program is placed beside the DATA folder: for /x/DATA the name becomes /x/keystead.
  Application->ExeName = fs::path(data).parent_path().string() + "/keystead";
  TLayoutStore::Instance().AddFolder(args.at(5));
  // The component classes are registered before the first form is made, since forms are built from
  // the layouts by class name.
  RegisterProgramComponentClasses();
  // The login is announced before the main form is made, because the login dialog comes up while
  // that form is being created.
  ui.ExpectModal<TFormLogin>([&](TFormLogin& d, TUiDriver& drv) {
    drv.Type(d.editUserName, account);
    drv.Type(d.editPassword, password);
    drv.Click(d.btnOK);
  });
  auto* main = MakeForm<TFormMain>(Application);
  // When the start has already ended the program, the form is not shown, but it still exists and
  // the report below can read its caption and status bar.
  if (!main->ProgramEnded() && !Application->Terminated()) {
    Application->SetMainForm(main);
    main->Show();
    Application->ProcessMessages();
  }
  // The position outlives a single report, so each transcript line is looked at once and a report
  // carries just what was shown since the one before.
  size_t seen = 0;
  const auto report = [&] {
    std::string shown;
    const auto& t = ui.Transcript();
    for (; seen < t.size(); ++seen) {
      const std::string& line = t[seen];
      const size_t at = line.find(": ");
      // Whatever stands before the first ": " is cut off, so that the kind of entry comes first
      // for the test on its beginning below. A line without that mark is kept whole.
      std::string what = at == std::string::npos ? line : line.substr(at + 2);
      const std::string unexpected = " UNEXPECTED";
      // A box reads the same whether or not it was announced: the ending is cut off, so tests
      // compare the text and the answer alone.
      if (what.size() > unexpected.size() && what.compare(what.size() - unexpected.size(), unexpected.size(), unexpected) == 0)
        what.resize(what.size() - unexpected.size());
      if (what.rfind("box ", 0) == 0 || what.rfind("show FormMaintenanceModeMessageDlg", 0) == 0)
        shown += (shown.empty() ? "" : " | ") + what;
    }
    const bool ended = main->ProgramEnded() || Application->Terminated();
    return "caption=" + main->Caption() + "\tuser=" + main->StatusBar1->Panels(TFormMain::UserPanel)->Text() +
           "\tdb=" + main->StatusBar1->Panels(TFormMain::DatabasePanel)->Text() + "\tended=" + (ended ? "1" : "0") +
           "\tshown=" + Escaped(shown);
  };
  // The first report uses up the transcript of the start, so login entries do not turn up in the
  // answer to the first command.
  ChildWriteLine("ready " + report());
  // An empty line ends the loop, so a command must have at least one character.
  for (std::string command = ChildReadLine(); !command.empty(); command = ChildReadLine()) {
    // This is worked out afresh for each command, since a tick can end the program. An ended copy
    // skips the action but still answers, so the test is not left waiting for a line.
    const bool ended = main->ProgramEnded() || Application->Terminated();
    if (command == "tick" && !ended) {
      // The clock counts in milliseconds: 60000 is one minute.
      ui.Advance(60000);
    } else if (command == "invoke" && !ended) {
      // Invoking and releasing are the same action, and both questions begin this way, so one
      // prefix serves both directions.
      ui.Expect(Box::Question("Are you sure you want to").Prefix()).Answer(mrYes);
      main->ActionInvokeMaintenanceMode->Execute();
    } else if (command == "quiet" && !ended) {
      main->InvokeMaintenanceModeWithoutMessageDlg();
    } else if (command == "close-admin" && !ended) {
      DM1()->tblAdministration->Close();
    }
    ChildWriteLine(report());
  }
  return 0;
}

class TwoCopiesTest : public StartTest {
 protected:
  // A copy that did not get past its login fails here, before the test blames a later step for it.
  TCopy Start(const std::string& Name, const std::string& Account, const std::string& Password) {
    TCopy copy = StartCopy("keystead_copy", Name, Account, Password);
    EXPECT_EQ(copy.last["ended"], "0");
    return copy;
  }

  static std::string BeginsIn(int Minutes) {
    return "Keystead Database       * * * ALERT! Maintenance Mode begins in " + std::to_string(Minutes) +
           " minutes * * * ";
  }
  const std::string kNormal = "Keystead Database - Millbrook Community Church";
  const std::string kMessageWindow = "show FormMaintenanceModeMessageDlg";
};

// In each minute B ticks before A. B counts down and logs itself off in its sixth minute, A
// follows one minute later, and the third account without a process shows what A does about a user
// who never reacts.
TEST_F(TwoCopiesTest, MaintenanceModeCountsDownAndLogsTheOtherCopyOff) {
  TCopy a = Start("a", "demo", DemoPassword);
  TCopy b = Start("b", "leader", LeaderPassword);

  const auto& invoked = Command(a, "invoke");
  const std::string shown = invoked.at("shown");
  // The list must hold A's own user as well as B's. The line breaks appear as backslash and n
  // because the report was escaped.
  EXPECT_NE(shown.find("Users currently logged in:  \\n   - Demonstration Administrator\\n   - Sample Club Leader\\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "True");
  // A third account, logged in through this process's own session.
  Run("update DB_User set Is_Logged_In = True, Reset_By = '' where User_ID = 102");

  const std::vector<std::string> bCaptions = {
      BeginsIn(5), BeginsIn(4), BeginsIn(3), BeginsIn(2),
      "Keystead Database       * * * ALERT! YOU WILL BE AUTOMATICALLY LOGGED OFF IN 1 Minute * * * ",
      "Keystead Database       * * * ALERT! YOU ARE NOW BEING LOGGED OFF SO THAT DATABASE MAINTENANCE CAN BEGIN * * *"};
  const std::string others =
      "Keystead Database       * * * ALERT! OTHER USERS WILL BE AUTOMATICALLY LOGGED OFF WITHIN 2 Minutes * * * ";
  // A has one entry more than B: after the shared first four minutes it warns about the others in
  // minutes five and six, and reports everyone logged off in the seventh.
  const std::vector<std::string> aCaptions = {
      BeginsIn(5), BeginsIn(4), BeginsIn(3), BeginsIn(2), others, others,
      "Keystead Database       * * * All users have been logged off, you may begin maintenance operations * * *"};
  for (size_t minute = 0; minute < aCaptions.size(); ++minute) {
    SCOPED_TRACE("minute " + std::to_string(minute + 1));
    // B has ended after its sixth tick, so the seventh minute belongs to A alone.
    if (minute < bCaptions.size()) {
      const auto& r = Command(b, "tick");
      EXPECT_EQ(r.at("caption"), bCaptions[minute]);
      // The minute counts from 0 here, so the message window appears in the first two minutes and
      // afterwards the caption alone gives the warning.
      EXPECT_EQ(r.at("shown").find(kMessageWindow) != std::string::npos, minute < 2) << r.at("shown");
      EXPECT_EQ(r.at("ended"), minute + 1 == bCaptions.size() ? "1" : "0");
    }
    if (minute + 1 == aCaptions.size()) {
      // Checked just before A's last tick: the account is still logged in, so the reset found
      // below was done by that tick and not earlier.
      EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 102"), "True");
    }
    const auto& r = Command(a, "tick");
    EXPECT_EQ(r.at("caption"), aCaptions[minute]);
    EXPECT_EQ(r.at("ended"), "0");
  }
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 101"), "False") << "B logged itself off";
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 102"), "False");
  // Reset_By takes the name of the user who runs maintenance mode. A's own account, checked next,
  // must not be reset along with the others.
  EXPECT_EQ(Value("select Reset_By from DB_User where User_ID = 102"), "Demo");
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 100"), "True");

  // The release restores A's caption.
  const auto& released = Command(a, "invoke");
  EXPECT_EQ(released.at("caption"), kNormal);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

TEST_F(TwoCopiesTest, AReleaseMidwayGivesTheFullCountdownAtTheNextInvoke) {
  TCopy a = Start("a", "demo", DemoPassword);
  TCopy b = Start("b", "leader", LeaderPassword);
  Command(a, "invoke");
  // Three ticks take B through 5 and 4 down to 3, well into the countdown but before any log-off.
  for (int minute = 0; minute < 3; ++minute) Command(b, "tick");
  EXPECT_EQ(b.last.at("caption"), BeginsIn(3));
  EXPECT_EQ(Command(a, "invoke").at("caption"), kNormal);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  // B is told nothing directly; it finds the released flag at its own next tick and puts the
  // normal caption back.
  EXPECT_EQ(Command(b, "tick").at("caption"), kNormal);
  Command(a, "invoke");
  const auto& r = Command(b, "tick");
  // The count begins at 5 again and does not go on with 2, and the message window returns, so the
  // release has cleared B's old count.
  EXPECT_EQ(r.at("caption"), BeginsIn(5));
  EXPECT_NE(r.at("shown").find(kMessageWindow), std::string::npos);
}

TEST_F(TwoCopiesTest, AQuietInvokeResetsTheOthersAtTheNextMinute) {
  TCopy a = Start("a", "demo", DemoPassword);
  TCopy b = Start("b", "leader", LeaderPassword);
  // B gets no tick in this test. Its account can therefore only have been reset by A, at A's first
  // tick and without a countdown.
  Command(a, "quiet");
  const auto& r = Command(a, "tick");
  EXPECT_EQ(r.at("caption"),
            "Keystead Database       * * * All users have been logged off, you may begin maintenance operations * * *");
  EXPECT_EQ(r.at("shown").find(kMessageWindow), std::string::npos) << "no countdown";
  EXPECT_EQ(Value("select Is_Logged_In from DB_User where User_ID = 101"), "False");
  EXPECT_EQ(Value("select Reset_By from DB_User where User_ID = 101"), "Demo");
}

TEST_F(TwoCopiesTest, AnAccountResetElsewhereEndsTheCopy) {
  TCopy b = Start("b", "leader", LeaderPassword);
  // A tick with the account untouched must leave the copy running, so the end below is due to the
  // update and not to the tick.
  EXPECT_EQ(Command(b, "tick").at("ended"), "0");
  // The two columns get the values a reset by another copy leaves. B then names the Reset_By user
  // in its warning and ends.
  Run("update DB_User set Is_Logged_In = False, Reset_By = 'Demo' where User_ID = 101");
  const auto& r = Command(b, "tick");
  EXPECT_EQ(r.at("shown"),
            "box Warning \"All user accounts have been reset by Demo.\\n\\nThe application must now terminate. You may "
            "try logging in again.\" [OK] -> mrOk");
  EXPECT_EQ(r.at("ended"), "1");
}

TEST_F(TwoCopiesTest, ATickWhileAdministrationIsLockedChangesNothing) {
  TCopy b = Start("b", "leader", LeaderPassword);
  // The flag is raised before the table is locked, so a tick that could read it would start the
  // countdown.
  Run("update Administration set InMaintenanceMode = True");
  // An exclusive open fails while another copy has the table open, so B must let go of it first.
  Command(b, "close-admin");
  {
    // A session of its own makes this process count as another user of the table. The session is
    // opened first, as the database and the table find it by its name.
    ksdb::TKSDBSession session(nullptr);
    session.SetSessionName("OtherCopy");
    session.Open();
    ksdb::TKSDBDatabase db(nullptr);
    db.SetSessionName("OtherCopy");
    db.SetDatabaseName("OtherRavir");
    db.SetDirectory(DataFolder());
    ksdb::TKSDBTable admin(nullptr);
    admin.SetSessionName("OtherCopy");
    admin.SetDatabaseName("OtherRavir");
    admin.SetTableName("Administration");
    admin.SetExclusive(true);
    admin.Open();
    // B cannot read the flag now: the tick must leave the caption alone and show no box.
    const auto& r = Command(b, "tick");
    EXPECT_EQ(r.at("caption"), kNormal);
    EXPECT_EQ(r.at("shown"), "");
  }
  // The table went out of scope with the block and gave up its lock. The countdown starts at 5, so
  // the locked minute was not counted.
  EXPECT_EQ(Command(b, "tick").at("caption"), BeginsIn(5));
}

}  // namespace
}  // namespace kstest::foundation
