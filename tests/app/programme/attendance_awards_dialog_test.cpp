// The attendance award dialog: its criteria at opening and as they change,
// the checked-out notes, the checks before a run, a run that fills the two
// lists, cancelling during the walk, closing and the award list report.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/main/attendance_counts.h"
#include "app/main/club_calendar_routines.h"
#include "app/programme/attendance_awards_dialog.h"
#include "app/programme/programme_registration.h"
#include "app/reports/award_list_report.h"
#include "app/reports/reports_registration.h"
#include "platform/ui/application.h"
#include "tests/app/main/window_recorder.h"
#include "tests/app/programme/attendance_awards_fixture.h"
#include "tests/app/programme/checkin_fixture.h"

namespace kstest::foundation {
namespace {

// Drives the attendance award dialog as a user would, on the data prepared by the fixture it
// derives from. Each test hands Open a script; Open queues it and runs the main window's action,
// and the script works on the dialog while that call is still waiting, so a script has to end by
// closing the dialog. Boxes and reports that a click will raise are queued inside the script ahead
// of the click. Values needed after the dialog has closed are carried out in captured variables.
class AttendanceAwardsDialogTest : public AttendanceAwardsTest {
 protected:
  void SetUp() override {
    AttendanceAwardsTest::SetUp();
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    FShell = std::make_unique<TCheckInShell>();
    RegisterProgrammeWindows();
    SetCurrentClubQuarter("2nd");
  }
  void TearDown() override {
    // Taken down in the reverse of SetUp: the shell, then the global pointer, then the manager
    // that FManager owns, so the pointer never refers to a freed manager.
    FShell.reset();
    SetFormManager(nullptr);
    FManager.reset();
    AttendanceAwardsTest::TearDown();
  }
  // Opens the dialog from the main window's action; aScript drives it.
  void Open(std::function<void(TFormAttendanceAwardsDlg&, TUiDriver&)> aScript) {
    ui().ExpectModal<TFormAttendanceAwardsDlg>(std::move(aScript));
    Main().ActionRunAttendanceAwardsExecute();
    ui().VerifyAllUsed();
  }
  static std::string Items(TListBox* aList) {
    std::string out;
    // The bar goes before each item but the first, so two names give "Tester, Al|Tester, Bea" and
    // an empty list gives an empty string.
    for (int i = 0; i < aList->Items.Count(); ++i) out += (i ? "|" : "") + aList->Items[i];
    return out;
  }
  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TCheckInShell> FShell;
};

TEST_F(AttendanceAwardsDialogTest, TheCriteriaOpenOnTheCurrentDateAndFollowTheChoices) {
  Open([&](TFormAttendanceAwardsDlg& d, TUiDriver& u) {
    EXPECT_EQ(d.Caption(), "Attendance Award Procedure");
    EXPECT_EQ(d.edtClubYear->Text(), "2026-2027");
    EXPECT_EQ(d.cbQuarter->Text(), "2nd");
    EXPECT_EQ(d.lblSemester->Caption(), "(1st Semester)");
    EXPECT_EQ(d.cbMemberType->Text(), "Clubber");
    EXPECT_EQ(d.deDateEarned->Date(), CurrentClubDate());
    EXPECT_FALSE(d.ProgressBar1->Visible());
    EXPECT_FALSE(d.deDateReceived->Enabled());
    EXPECT_EQ(d.lblNote->Caption(), "");
    EXPECT_EQ(d.lblHeader->Caption(),
              "This procedure will create Club and Church Attendance Award records according to your Attendance "
              "Award Preferences*, and the selection criteria below.  If you have a club set to use a Semester "
              "term, that club will only be evaluated if the selected Club Quarter is for the 2nd or 4th Quarter.  "
              "  (Note: The Current Club Date of " +
                  DateToStr(CurrentClubDate()) + " falls within the 2nd Quarter.)");
    EXPECT_TRUE(u.Select(d.cbQuarter, "3rd"));
    EXPECT_EQ(d.lblSemester->Caption(), "(2nd Semester)");
    EXPECT_EQ(d.deDateEarned->Date(), TClubCalendarRoutines::GetLastDateInQuarter("2026-2027", "3rd"));
    // The fixture reads the same date straight from the Sparks sessions, so the check does not
    // rest on the calendar routine alone.
    EXPECT_EQ(d.deDateEarned->Date(), Dates("Sparks", "3rd").back());
    EXPECT_TRUE(u.Retype(d.deDateEarned, ""));
    EXPECT_FALSE(d.btnGenerate->Enabled());
    // Not without a date earned; a quarter gives one again.
    EXPECT_TRUE(u.Select(d.cbMemberType, "Leader"));
    EXPECT_FALSE(d.btnGenerate->Enabled());
    EXPECT_TRUE(u.Select(d.cbQuarter, "4th"));
    EXPECT_EQ(d.deDateEarned->Date(), Dates("Sparks", "4th").back());
    EXPECT_TRUE(d.btnGenerate->Enabled());
    // A quarter without club dates has no date earned.
    Exec("update Club_Session set IsClubDate = False where Quarter = '1st'");
    // Dates() in the fixture does not look at IsClubDate and would still return these sessions, so
    // the empty date cannot be checked against it as the other quarters are.
    EXPECT_TRUE(u.Select(d.cbQuarter, "1st"));
    EXPECT_EQ(d.deDateEarned->Text(), "");
    EXPECT_FALSE(d.btnGenerate->Enabled());
    EXPECT_TRUE(u.Select(d.cbMemberType, "All Members"));
    EXPECT_TRUE(u.Select(d.cbQuarter, "2nd"));
    EXPECT_TRUE(d.btnGenerate->Enabled());
    EXPECT_TRUE(u.Check(d.cbAwardReceived, true));
    EXPECT_TRUE(d.deDateReceived->Enabled());
    EXPECT_EQ(d.deDateReceived->Date(), CurrentClubDate());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
}

TEST_F(AttendanceAwardsDialogTest, TheNoteSaysWhichCheckedOutMembersAreLeftOut) {
  // With no checkout there is nothing to warn of. With a club checked out, the primary database
  // leaves its clubbers out and the copy reviews only them, so the same row gives opposite notes.
  struct TCase {
    bool Primary;
    bool KeyInUse;
    const char* Note;
  } cases[] = {
      {true, false, ""},
      {true, true, "Note: Clubbers in any of the checked-out club(s) will NOT be reviewed for award eligibility."},
      {false, true,
       "Note: Only the clubbers in the checked-out club(s) of this Secondary DB will be reviewed for award "
       "eligibility."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Note);
    Exec("delete from Club_Checkout");
    if (c.KeyInUse)
      Exec("insert into Club_Checkout (Checkout_Key, Club_Names, SecondaryDb_Name, IsSelected, IsCheckedOut) values "
           "(7, 'T&T', 'Copy', True, True)");
    SetIsPrimaryDatabase(c.Primary);
    Open([&](TFormAttendanceAwardsDlg& d, TUiDriver& u) {
      EXPECT_EQ(d.lblNote->Caption(), c.Note);
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    SetIsPrimaryDatabase(true);
  }
}

TEST_F(AttendanceAwardsDialogTest, AMissingDateReceivedOrAnIncompleteRuleStopsTheClick) {
  // Ann would earn awards under the fixture's rules, so the final count of 0 shows that the clicks
  // were stopped, not that nobody was eligible.
  Attending(9301, "Ann", "Sparks");
  Open([&](TFormAttendanceAwardsDlg& d, TUiDriver& u) {
    EXPECT_TRUE(u.Check(d.cbAwardReceived, true));
    EXPECT_TRUE(u.Retype(d.deDateReceived, ""));
    ui().Expect(Box::Error("A Date Received must be entered"));
    EXPECT_TRUE(u.Click(d.btnGenerate));
    EXPECT_TRUE(u.Check(d.cbAwardReceived, false));
    Rule("Sparks", "SS", "Quarter", 0, "");
    // Called after Rule has stored the blank item number; before that the rules were complete and
    // the text would be empty.
    ui().Expect(Box::Warning(TAttendanceAwardsRun::IncompleteCriteriaMessage()));
    EXPECT_TRUE(u.Click(d.btnGenerate));
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(Count("Award"), 0);
}

TEST_F(AttendanceAwardsDialogTest, ARunFillsTheListsSaysWhatItMadeAndWaitsForANewCriterion) {
  Attending(9311, "Bea", "T&T");
  Attending(9312, "Al", "Sparks");
  // One unexcused absence from church exceeds the 0 the Sparks rule allows, so Al loses the church
  // award but keeps the club one: 2 club and 1 church, 3 rows in all.
  Absent(9312, "Sparks", "2nd", false, true);
  Open([&](TFormAttendanceAwardsDlg& d, TUiDriver& u) {
    ui().Expect(Box::Information(
        "2 members were eligible for a Club Attendance Award, and 2 Award records were created."));
    ui().Expect(Box::Information(
        "1 members were eligible for a Church Attendance Award, and 1 Award records were created."));
    EXPECT_TRUE(u.Click(d.btnGenerate));
    EXPECT_EQ(Items(d.lbClubAttendance), "Tester, Al|Tester, Bea");
    EXPECT_EQ(Items(d.lbChurchAttendance), "Tester, Bea");
    EXPECT_FALSE(d.ProgressBar1->Visible());
    EXPECT_EQ(d.btnClose->Caption(), "Close");
    EXPECT_FALSE(d.btnGenerate->Enabled());
    // After a run the button stays off until a criterion changes; the date earned is still filled,
    // so a new member type is enough.
    EXPECT_TRUE(u.Select(d.cbMemberType, "All Members"));
    EXPECT_TRUE(d.btnGenerate->Enabled());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(Count("Award where Date_Earned is not null"), 3);
}

TEST_F(AttendanceAwardsDialogTest, CancelAsksBetweenMembersAndYesKeepsTheAwardsSoFar) {
  // The id gives the first name: 9321 makes A, 9322 B and 9323 C, which is also the filing order
  // the walk follows.
  for (int32_t id : {9321, 9322, 9323}) Attending(id, std::string(1, static_cast<char>('A' + id - 9321)), "Sparks");
  // Include is off for church, so each member can earn just one award and the church summary reads
  // 0.
  Rule("Sparks", "SS", "Quarter", 0, "KA3021", false);
  struct TCase {
    TModalResult Answer;
    std::string Listed;
    const char* Made;
  } cases[] = {{mrNo, "Tester, A|Tester, B|Tester, C", "3"}, {mrYes, "Tester, A", "1"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Answer);
    // Awards left by the first case would count as already existing in the second and bring its
    // created count down.
    Exec("delete from Award");
    std::string duringRun;
    Open([&](TFormAttendanceAwardsDlg& d, TUiDriver& u) {
      // Runs inside the click on Generate, when the walk next lets messages through. The Yes case
      // ends with one name listed, so that is after the first member.
      ui().AtNextPump([&] {
        duringRun = d.btnClose->Caption();
        EXPECT_TRUE(d.ProgressBar1->Visible());
        EXPECT_TRUE(u.Click(d.btnClose));
      });
      ui().Expect(Box::Question("Do you want to cancel the procedure?")).Answer(c.Answer);
      // The summaries count what was made until the walk ended.
      ui().Expect(Box::Information(std::string(c.Made) + " members were eligible for a Club Attendance Award, and " +
                                   c.Made + " Award records were created."));
      ui().Expect(Box::Information(
          "0 members were eligible for a Church Attendance Award, and 0 Award records were created."));
      EXPECT_TRUE(u.Click(d.btnGenerate));
      EXPECT_EQ(Items(d.lbClubAttendance), c.Listed);
      EXPECT_FALSE(d.ProgressBar1->Visible());
      EXPECT_EQ(d.btnClose->Caption(), "Close");
      EXPECT_FALSE(d.btnGenerate->Enabled());
      // Even a Yes ends only the walk; the dialog stays open until the click below, when the
      // button reads Close again.
      EXPECT_TRUE(d.Visible());
      EXPECT_TRUE(u.Click(d.btnClose));
    });
    EXPECT_EQ(duringRun, "Cancel");
    EXPECT_EQ(Count("Award"), c.Answer == mrNo ? 3 : 1);
  }
}

TEST_F(AttendanceAwardsDialogTest, TheReportOpensOnTheDateEarnedAndClosingRefreshesTheAwardList) {
  RegisterReportWindows();
  std::string opened;
  TComponent* owner = nullptr;
  // Only the award list, list 0, is docked.
  TFormManager::UnregisterListClass(11);
  TWindowRecorder recorder({0});
  Open([&](TFormAttendanceAwardsDlg& d, TUiDriver& u) {
    // Moves the date earned off the current club date, so a report that opened on the current date
    // would fail the comparison.
    EXPECT_TRUE(u.Select(d.cbQuarter, "3rd"));
    ui().ExpectModal<TReportAwardList>([&](TReportAwardList& r, TUiDriver&) {
      opened = r.DateString();
      owner = r.Owner();
      r.Close();
    });
    EXPECT_TRUE(u.Click(d.btnReport));
    EXPECT_EQ(owner, &d);
    EXPECT_EQ(opened, d.deDateEarned->Text());
    // Opening and closing the report must not refresh anything; the one entry, L0, comes from
    // closing the dialog.
    EXPECT_TRUE(recorder.Log.empty());
    EXPECT_TRUE(u.Click(d.btnClose));
  });
  EXPECT_EQ(recorder.Log, std::vector<std::string>{"L0"});
}

}  // namespace
}  // namespace kstest::foundation
