// The point recalculation dialog: the members and club years it offers, the
// section counts and points of each week, who is recalculated, invalid
// clubs, cancelling and closing during a run, and a failing run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/main/session_points.h"
#include "app/programme/programme_registration.h"
#include "app/programme/recalculate_points_dialog.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "tests/app/programme/checkin_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The dialog is reached as a user reaches it, through the main window's action, which needs the
// form manager, the shell and the registered windows from SetUp. Open hands the modal dialog to a
// script, and Run builds on it for a complete run, returning the log so that tests can compare it
// with the rows in the database.
class RecalculatePointsTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetClubDate(EncodeDate(2026, 11, 18));
    FManager = std::make_unique<TFormManager>();
    // The manager is installed globally before the shell is built, and TearDown goes the other way
    // round.
    SetFormManager(FManager.get());
    FShell = std::make_unique<TCheckInShell>();
    auto* years = new TComboBox(FShell->Main);
    years->SetName("cxComboBoxCurrentClubYear");
    years->SetParent(FShell->Main);
    // The dialog is expected to offer these two years and to start on 2026-2027, the one that
    // contains the club date.
    for (const char* y : {"2025-2026", "2026-2027"}) years->Items.Add(y);
    RegisterProgrammeWindows();
    Member(9101, "Ann", "T&T");
    Sessions(9101, "T&T");
  }
  void TearDown() override {
    FShell.reset();
    // The global pointer is cleared before the manager is destroyed, so it never points at a dead
    // object.
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }
  // The completion date decides which week the section counts for; 'Yes' puts it with the required
  // sections and 'No' with the extra ones.
  void AddSection(int32_t aPerson, int aSection, const char* aDate, const char* aRequired, int aPoints) {
    Exec("insert into Section (Person_ID, Book_ID, Section_ID, Completed_Date, Required, Section_Points) values (" +
         std::to_string(aPerson) + ", 401, " + std::to_string(aSection) + ", '" + aDate + "', '" + aRequired + "', " +
         std::to_string(aPoints) + ")");
  }
  // Opens the dialog from the main window's action; Script drives it.
  void Open(std::function<void(TFormRecalculateTotalPointsDlg&, TUiDriver&)> aScript) {
    // The script is registered first because the action shows the dialog modally. Each script must
    // end by closing the dialog, or the action would not return.
    ui().ExpectModal<TFormRecalculateTotalPointsDlg>(std::move(aScript));
    Main().ActionRecalcTotalPointsExecute();
  }
  // Runs the dialog for the member item (or "(All Members)") and closes it;
  // the log memo's lines.
  std::vector<std::string> Run(const std::string& aMember, const Box* aBox = nullptr) {
    std::vector<std::string> log;
    Open([&](TFormRecalculateTotalPointsDlg& d, TUiDriver& u) {
      // The box appears during the click on Run, so it has to be expected beforehand.
      if (aBox != nullptr) ui().Expect(*aBox);
      EXPECT_TRUE(u.Select(d.cbMember, aMember));
      EXPECT_TRUE(d.btnRun->Enabled());
      EXPECT_TRUE(u.Click(d.btnRun));
      // The click returns when the run is over, so the log is complete here. It is copied out
      // because the dialog is closed before Run returns.
      const TStringList lines = d.cxMemo1->Lines();
      for (int i = 0; i < lines.Count(); ++i) log.push_back(lines[i]);
      EXPECT_EQ(d.btnClose->Caption(), "Close");
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    return log;
  }
  // Searches from the end and skips blank lines, giving an empty string for a log without text.
  static std::string Last(const std::vector<std::string>& aLog) {
    for (auto i = aLog.rbegin(); i != aLog.rend(); ++i)
      if (!i->empty()) return *i;
    return "";
  }
  // The six values come back joined by commas in the order selected: required count and points,
  // extra count and points, all sections, total points.
  std::string Week(int32_t aPerson, const char* aDate) {
    return Rows("select Req_Section_Num, Req_Section_Points, Extra_Section_Num, Extra_Section_Points, Sections, Points "
                "from Person_Session where Person_ID = " + std::to_string(aPerson) + " and Session_Date = '" + aDate +
                "'");
  }
  std::string NeedsUpdate(const char* aDate) {
    return Value(std::string("select NeedsToBeUpdated from Club_Session where Club_Name = 'T&T' and Session_Date = '") +
                 aDate + "'");
  }
  static constexpr const char* kDone =
      "Done.  Click Refresh on the Clubber List, the Check-in List, and any open Member records after exiting this "
      "dialog.";

  // Declared before the shell, so that the shell is also destroyed first if the members go without
  // TearDown.
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TCheckInShell> FShell;
};

TEST_F(RecalculatePointsTest, EachWeekGetsItsSectionCountsAndPoints) {
  AddSection(9101, 1, "2026-11-18", "Yes", 10);
  AddSection(9101, 2, "2026-11-18", "Yes", 20);
  AddSection(9101, 3, "2026-11-18", "No", 15);
  // The 11th carries stale counts of a section since moved away.
  Exec("update Person_Session set Req_Section_Num = 1, Req_Section_Points = 10, Sections = 1, Points = 10 "
       "where Person_ID = 9101 and Session_Date = '2026-11-11'");
  // Starts each week unflagged, so a True afterwards was set by the run.
  Exec("update Club_Session set NeedsToBeUpdated = False where Club_Name = 'T&T'");
  // With attendance cleared, the 100 points expected on the 18th can only come from the completed
  // sections.
  Exec("update Person_Session set Attend = 0 where Person_ID = 9101");
  const std::vector<std::string> log = Run("Tester, Ann");
  // On the 18th two required sections give 10 + 20 = 30 and one extra gives 15; with 100 for
  // attendance that makes 145. On the 11th the stale counts fall to zero, a change that flags the
  // week. The 4th already held zeros, so its flag stays False.
  struct Case {
    const char* date;
    const char* week;
    const char* flagged;
  } cases[] = {
      // Sections completed mark the week attended: 100 attendance points.
      {"2026-11-18", "2,30,1,15,3,145", "True"},
      {"2026-11-11", "0,0,0,0,0,0", "True"},
      {"2026-11-04", "0,0,0,0,0,0", "False"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Week(9101, c.date), c.week) << c.date;
    EXPECT_EQ(NeedsUpdate(c.date), c.flagged) << c.date;
  }
  // Fatal, because the next check reads log[0].
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0],
            "Now calculating the Total Points earned for each club week based on all attendance categories and "
            "completed handbooks sections.");
  EXPECT_EQ(Last(log), kDone);
}

TEST_F(RecalculatePointsTest, TheChoiceDecidesWhoseRowsChange) {
  Member(9102, "Bea", "T&T");
  Sessions(9102, "T&T");
  Member(9103, "Bea", "T&T");
  Sessions(9103, "T&T");
  Exec("update Person set Status = 'Inactive' where Person_ID = 9103");
  // 7 marks a row as not recalculated: a run replaces it with a computed total.
  Exec("update Person_Session set Points = 7");
  // The list: "(All Members)", then the Active and Visitor members by name.
  Open([&](TFormRecalculateTotalPointsDlg& d, TUiDriver& u) {
    EXPECT_EQ(d.cbMember->Text(), "(All Members)");
    EXPECT_EQ(d.cbClubYear->Text(), "2026-2027");
    EXPECT_EQ(d.cbClubYear->Items.Count(), 2);
    EXPECT_FALSE(d.btnRun->Enabled());
    const int members = Count("Person where Status = 'Active' or Status = 'Visitor'");
    ASSERT_EQ(d.cbMember->Items.Count(), members + 1);
    // Cuts off the " (#9103)" kind of suffix, so the order is checked on the names alone.
    const auto name = [&](int i) {
      const std::string item = d.cbMember->Items[i];
      return item.substr(0, item.find(" (#"));
    };
    // Item 0 is "(All Members)", which is outside the name order, so the first pair compared is
    // items 1 and 2.
    for (int i = 2; i < d.cbMember->Items.Count(); ++i) EXPECT_LE(name(i - 1), name(i));
    // While the second Bea is Inactive only one is listed, so her item carries no number; the
    // suffix is used once both can be chosen.
    EXPECT_NE(d.cbMember->Items.IndexOf("Tester, Bea"), -1);
    EXPECT_EQ(d.cbMember->Items.IndexOf("Tester, Bea (#9103)"), -1);
    EXPECT_TRUE(u.Click(d.btnClose));
  });

  // All members: the inactive member's rows (an Inactive status on his rows)
  // stay as they were.
  Exec("update Person_Session set Person_Status = 'Inactive' where Person_ID = 9103");
  EXPECT_EQ(Last(Run("(All Members)")), kDone);
  // Ann's row count serves for the others too, as all of them got their sessions for the same
  // club.
  const int rows = Count("Person_Session where Person_ID = 9101");
  EXPECT_EQ(Count("Person_Session where Person_ID in (9101, 9102) and Points = 7"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID = 9103 and Points = 7"), rows);

  // Two members of one filing name: only the one picked changes, whatever
  // the status of his rows.
  Exec("update Person set Status = 'Active' where Person_ID = 9103");
  Exec("update Person_Session set Points = 7");
  // His rows still have Person_Status 'Inactive' from the step above. The run over all members
  // skipped them for that, while picking him by name recalculates them.
  Run("Tester, Bea (#9103)");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9103 and Points = 7"), 0);
  EXPECT_EQ(Count("Person_Session where Person_ID in (9101, 9102) and Points = 7"), 2 * rows);
}

TEST_F(RecalculatePointsTest, AMemberOfAnInvalidClubIsReportedAndLeftAlone) {
  Member(9104, "Dee", "T&T");
  Sessions(9104, "T&T");
  // Eve sorts after Dee, so her recalculated rows show that the run goes on past the invalid club.
  Member(9105, "Eve", "T&T");
  Sessions(9105, "T&T");
  // Would give Dee a required count of 1 if her rows were calculated, which is why the check below
  // also asks for Req_Section_Num = 0.
  AddSection(9104, 1, "2026-11-18", "Yes", 10);
  Exec("update Person_Session set Club_Name = 'Nowhere' where Person_ID = 9104");
  Exec("update Person_Session set Points = 7");
  const Box box(Box::Error(std::string("Dee Tester's Club Name of \"Nowhere\" is not valid for the 2026-2027 club year, "
                                     "therefore the Total Points cannot be calculated. ") +
                         LineBreak + LineBreak +
                         "Note: To resolve this problem, be sure to assign this member to a valid club as defined "
                         "under Admin > Club Setup > Club Names. Also check the Club Assignment grid under Admin > "
                         "Club Setup > Club Assignment to ensure accurate assignments based on Gender and Grade."));
  const std::vector<std::string> log = Run("(All Members)", &box);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      " >> Dee Tester's \"Nowhere\" Club Name is not valid for the 2026-2027 club year. No "
                      "calculations were performed."),
            log.end());
  const int rows = Count("Person_Session where Person_ID = 9104");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9104 and Points = 7 and Req_Section_Num = 0"), rows);
  EXPECT_EQ(Count("Person_Session where Person_ID in (9101, 9105) and Points = 7"), 0);
  EXPECT_EQ(Last(log), kDone);
}

TEST_F(RecalculatePointsTest, CancellingAsksAndYesStopsWhereTheRunWas) {
  Exec("update Person_Session set Points = 7");
  const int rows = Count("Person_Session where Person_ID = 9101");
  const char* question = "Do you want to cancel the recalculation procedure?";
  // The question comes up at the first pump of the run. No lets every row be finished; Yes stops
  // with one row done, whether it was asked by the button or by closing the window.
  struct Case {
    bool closeWindow;
    TModalResult answer;
    const char* last;
    int recalculated;
  } cases[] = {
      {false, mrNo, kDone, rows},
      {false, mrYes, "Recalculation terminated as requested.", 1},
      {true, mrNo, kDone, rows},
      {true, mrYes, "Recalculation terminated as requested.", 1},
  };
  for (const Case& c : cases) {
    // The cases share one database, so the marks are set again before each of them.
    Exec("update Person_Session set Points = 7");
    std::string duringRun;
    Open([&](TFormRecalculateTotalPointsDlg& d, TUiDriver& u) {
      ui().Expect(Box::Question(question)).Answer(c.answer);
      EXPECT_TRUE(u.Select(d.cbMember, "(All Members)"));
      // Queued before the click on Run, which does not return until the run ends; the action fires
      // from inside the run, when the window handles its messages.
      ui().AtNextPump([&] {
        duringRun = d.btnClose->Caption();
        if (c.closeWindow) {
          EXPECT_TRUE(u.CloseWindow(&d));
        } else {
          EXPECT_TRUE(u.Click(d.btnClose));
        }
      });
      EXPECT_TRUE(u.Click(d.btnRun));
      const TStringList lines = d.cxMemo1->Lines();
      EXPECT_EQ(lines[lines.Count() - 1], c.last);
      EXPECT_EQ(d.btnClose->Caption(), "Close");
      // Run is available again only after a cancelled run; a completed one leaves it disabled.
      EXPECT_EQ(d.btnRun->Enabled(), c.answer == mrYes);
      EXPECT_EQ(d.ProgressBar1->Position(), 0);
      // This flag lives outside the dialog, so a request left set would carry over into the next
      // run.
      EXPECT_FALSE(RecalculationCancelRequested);
      // A close during the run was refused: the dialog is still up.
      EXPECT_TRUE(d.Visible());
      EXPECT_EQ(d.ModalResult(), mrNone);
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    EXPECT_EQ(duringRun, "Cancel");
    EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Points <> 7"), c.recalculated) << c.answer;
  }
}

TEST_F(RecalculatePointsTest, AHiddenInstanceEndsWithDoneAndAFailureIsLogged) {
  Exec("update Person_Session set Points = 7");
  auto* d = MakeForm<TFormRecalculateTotalPointsDlg>(Application);
  // With this set, the run is started by code on a form that is not shown: it moves the caller's
  // progress bar and ends its log with the short "Done." and not with the advice to refresh.
  d->FOpenedByAnotherProcess = true;
  d->FFormPerson_ID = 9101;
  TProgressBar* bar = new TProgressBar(FShell->Main);
  d->RunRecalculation(bar);
  EXPECT_EQ(d->cxMemo1->Lines()[d->cxMemo1->Lines().Count() - 1], "Done.");
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Points = 7"), 0);
  EXPECT_EQ(bar->Position(), 0);

  // The walk fails at the second member: the box about his club breaks
  // down; the first member's rows stay recalculated.
  Member(9104, "Dee", "T&T");
  Sessions(9104, "T&T");
  Exec("update Person_Session set Club_Name = 'Nowhere' where Person_ID = 9104");
  Exec("update Person_Session set Points = 7");
  d->FOpenedByAnotherProcess = false;
  // -1 stands for no single member, so the walk takes all of them, Ann before Dee.
  d->FFormPerson_ID = -1;
  bool failed = false;
  // Throws for the first box only, the one about Dee's club. The second box reports the failure
  // itself and must get through, which is why it is the only one expected.
  ui().OnBox = [&](const TMessageBoxRequest&) {
    if (!failed) {
      failed = true;
      throw std::runtime_error("the screen is gone");
    }
  };
  ui().Expect(Box::Error("the screen is gone"));
  d->RunRecalculation(bar);
  ui().OnBox = nullptr;
  EXPECT_EQ(Count("Person_Session where Person_ID = 9101 and Points = 7"), 0);
  // Compared with the count of all her rows, so not one of them may have changed.
  EXPECT_EQ(Count("Person_Session where Person_ID = 9104 and Points = 7"), Count("Person_Session where Person_ID = 9104"));
  const std::vector<std::string> errors = ErrorLogDescriptions();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), "FormRecalculateTotalPointsDlg.RunRecalculation: the screen is gone");
  EXPECT_NE(d->cxMemo1->Lines()[d->cxMemo1->Lines().Count() - 1], "Done.");
  EXPECT_EQ(d->btnClose->Caption(), "Close");
  // The exception must not leave the dialog marked as running.
  EXPECT_FALSE(d->Running());
  // This form was made directly and not through Open, so the test frees it itself.
  delete d;
}

}  // namespace
}  // namespace kstest::foundation
