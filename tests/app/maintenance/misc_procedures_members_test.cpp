// The procedures over every member: the fields cleared, the clubbers and
// leaders set inactive, a failure part-way, and the clubbers' roles made
// again.
#include "app/foundation/general_helpers.h"
#include "app/foundation/messages.h"
#include "tests/app/maintenance/misc_procedures_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

TEST_F(MiscProceduresTest, EachMemberProcedureAsksChangesItsRowsAndSaysSo) {
  struct Case {
    const char* name;
    TButton* TFormDBMiscUtils::*button;
    std::string question;
    std::string closing;
    std::function<void()> before;
    std::function<void()> after;
  };
  const std::string year = "'2026-2027'";
  const int32_t clubber = std::stoi(Value("select Min(Person_ID) from Person where Member_Type = 'Clubber'"));
  // A clubber row of the fixture year 2025-2026, which no procedure of
  // 2026-2027 may touch.
  const auto earlierYearRow = [&] {
    Exec(
        "insert into Person_Session (Person_ID, Session_ID, Club_Year, Session_Date, Club_Name, Team_Name, "
        "Team_Color, Member_Type, Person_Status, Attend, Points, Points_Spent) values (" +
        std::to_string(clubber) +
        ", 99001, '2025-2026', '2025-11-12', 'Sparks', 'Red', 'Red', 'Clubber', 'Active', "
        "1, 10, 0)");
  };
  const std::vector<Case> cases = {
      {"leaders", &TFormDBMiscUtils::cxButtonClearLeaderName,
       "Are you sure you want to clear the Leader assignments for All Members?\r\rThis will set each "
       "Person.Leader_Name and Person.Leader_ID to null. Be advised that there is no undo feature for this so you "
       "should run a backup first.",
       "All Leader assignments have been cleared.",
       [&] { Exec("update Person set Leader_ID = 7, Leader_Name = 'Leader, Sample'"); },
       [&] {
         EXPECT_EQ(Count("Person where Leader_ID is not null"), 0);
         EXPECT_EQ(Count("Person where Leader_Name is not null"), 0);
       }},
      {"codes", &TFormDBMiscUtils::cxButtonClearMemberCode,
       "Are you sure you want to clear the Code field for All Members? \r\rThis will update each Member record and "
       "set the Code to null. Be advised that there is no undo feature for this so you should run a backup first.",
       "All Member Code values have been cleared.", [&] { Exec("update Person set Code = 'AB'"); },
       [&] { EXPECT_EQ(Count("Person where Code is not null"), 0); }},
      {"team names", &TFormDBMiscUtils::cxButtonClearTeamName,
       YearQuestion("Are you sure you want to clear the Team Name for All Members? \r\rThis will update each "
                    "Clubber's Member record and ALL Person Session records for the "),
       "All Team Name have been cleared.",
       [&] {
         Exec("update Person_Session set Team_Name = 'Red' where Club_Year = " + year);
         earlierYearRow();
       },
       [&] {
         EXPECT_EQ(Count("Role where Club_Year = " + year + " and IsPrimary = True and Team_Name <> ''"), 0);
         EXPECT_EQ(Count("Person_Session where Club_Year = " + year + " and Team_Name is not null"), 0);
         EXPECT_EQ(Value("select Team_Name from Person_Session where Club_Year = '2025-2026'"), "Red");
       }},
      {"team colours", &TFormDBMiscUtils::cxButtonResetTeamColors,
       YearQuestion("Are you sure you want to clear the Team Color for All Members? \r\rThis will affect each Member "
                    "record and ALL Club Session records for the "),
       "All Team Colors have been cleared.",
       [&] {
         Exec("update Person_Session set Team_Color = 'Red' where Club_Year = " + year);
         earlierYearRow();
       },
       [&] {
         EXPECT_EQ(Count("Role where Club_Year = " + year + " and IsPrimary = True and Team_Color <> 'None'"), 0);
         EXPECT_EQ(Count("Person_Session where Club_Year = " + year + " and Team_Color <> 'None'"), 0);
         EXPECT_EQ(Value("select Team_Color from Person_Session where Club_Year = '2025-2026'"), "Red");
       }},
      {"clubbers inactive", &TFormDBMiscUtils::cxButtonSetActiveClubbersToInactive,
       YearQuestion(
           "Are you sure you want to set All Active and Visitor Clubbers to Inactive? \r\rThis will affect "
           "each Active and Visitor Clubber record, their Book records, and ALL Club Session records for the "),
       "All Active and Visitor Clubbers have been set to Inactive.",
       [&] {
         earlierYearRow();
         Exec("update Person set Status = 'Prospect' where Person_ID = " + std::to_string(clubber));
         Exec("update Book set Person_Status = 'Active'");
         ASSERT_GT(Count("Person where Member_Type = 'Clubber' and Status in ('Active', 'Visitor')"), 0);
       },
       [&] {
         EXPECT_EQ(Count("Person where Member_Type = 'Clubber' and Status in ('Active', 'Visitor')"), 0);
         EXPECT_EQ(Value("select Status from Person where Person_ID = " + std::to_string(clubber)), "Prospect");
         EXPECT_EQ(Count("Person_Session where Club_Year = " + year +
                         " and Member_Type = 'Clubber' and Person_Status <> 'Inactive'"),
                   0);
         EXPECT_EQ(Value("select Person_Status from Person_Session where Club_Year = '2025-2026'"), "Active");
         EXPECT_EQ(Count("Book B, Person P where B.Person_ID = P.Person_ID and P.Member_Type = 'Clubber' and "
                         "B.Person_Status <> P.Status"),
                   0);
         EXPECT_GT(Count("Book B, Person P where B.Person_ID = P.Person_ID and P.Member_Type = 'Clubber'"), 0);
       }},
      {"leaders inactive", &TFormDBMiscUtils::cxButtonSetActiveLeadersToInactive,
       YearQuestion("Are you sure you want to set All Active Leaders to Inactive? \r\rThis will affect each Active "
                    "Leader record, their Book records, and ALL Club Session records for the "),
       "All Active Leaders have been set to Inactive.",
       [&] {
         ASSERT_GT(Count("Person where Member_Type = 'Leader' and Status = 'Active'"), 0);
         Exec("update Household set Status = 'Unknown'");
       },
       [&] {
         EXPECT_EQ(Count("Person where Member_Type = 'Leader' and Status = 'Active'"), 0);
         EXPECT_EQ(Count("Person_Session where Club_Year = " + year +
                         " and Member_Type = 'Leader' and Person_Status = 'Active'"),
                   0);
         // Every household's status derived again from its members.
         EXPECT_EQ(Count("Household where Status = 'Unknown' and Household_ID in (select Household_ID from Person)"),
                   0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.before();
    std::vector<int> stages;
    RunMisc([&](Misc& d, TUiDriver& drv) {
      Answer(drv, d.*c.button, c.question, {Box::Information(c.closing)});
      stages = d.Stages;
      EXPECT_EQ(d.cxProgressBar1->Position(), 0);
      EXPECT_TRUE((d.*c.button)->Enabled());
    });
    EXPECT_EQ(stages, (std::vector<int>{1, 2, 3}));
    c.after();
    Exec("delete from Person_Session where Club_Year = '2025-2026'");
  }
  EXPECT_TRUE(ErrorLogDescriptions().empty());
}

TEST_F(MiscProceduresTest, AMemberWithoutARoleGetsOneWarningAndTheOthersChange) {
  Exec(
      "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Mailing_Name, Filing_Name, Member_Type, "
      "Status) values (9101, 9001, 'Nora', 'Tester', 'Nora Tester', 'Tester, Nora', 'Clubber', 'Active')");
  Exec("update Role set Team_Color = 'Red', Team_Name = 'Red' where Club_Year = '2026-2027'");
  struct Case {
    TButton* TFormDBMiscUtils::*button;
    std::string question, warning, closing, changedRoles;
  };
  const Case cases[] = {
      {&TFormDBMiscUtils::cxButtonResetTeamColors,
       YearQuestion("Are you sure you want to clear the Team Color for All Members? \r\rThis will affect each Member "
                    "record and ALL Club Session records for the "),
       "SetPersonTeamColor: Could not locate a Role record for Nora Tester and therefore cannot complete the Team "
       "Color assignment.  If this is unexpected, open the Member record and select a valid Club Name and Team Color.",
       "All Team Colors have been cleared.", "Team_Color <> 'None'"},
      {&TFormDBMiscUtils::cxButtonClearTeamName,
       YearQuestion("Are you sure you want to clear the Team Name for All Members? \r\rThis will update each "
                    "Clubber's Member record and ALL Person Session records for the "),
       "UnitQueryUtils.SetPersonSessionTeamName: Could not locate Role record for Nora Tester" + std::string(LineBreak) +
           " and therefore cannot complete the Team Name assignment. Open this member's individual record and select "
           "a valid Club Name and Team Name.",
       "All Team Name have been cleared.", "Team_Name <> ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closing);
    RunMisc([&](Misc& d, TUiDriver& drv) {
      Answer(drv, d.*c.button, c.question, {Box::Warning(c.warning), Box::Information(c.closing)});
    });
    EXPECT_EQ(Count("Role where Club_Year = '2026-2027' and IsPrimary = True and " + c.changedRoles), 0);
  }
}

TEST_F(MiscProceduresTest, AFailureAfterTheFirstStageIsLoggedShownAndKeepsWhatWasDone) {
  Exec("update Person set Leader_ID = 7, Leader_Name = 'Leader, Sample'");
  const size_t logged = ErrorLogDescriptions().size();
  RunMisc(
      [&](Misc& d, TUiDriver& drv) {
        Answer(drv, d.cxButtonClearLeaderName,
               "Are you sure you want to clear the Leader assignments for All Members?"
               "\r\rThis will set each Person.Leader_Name and Person.Leader_ID to "
               "null. Be advised that there is no undo feature for this so you should "
               "run a backup first.",
               {Box::Error(std::string("An error occurred during this Procedure \rError: ") + Misc::kFailure)});
      },
      [](Misc& d) { d.FailAfterStage = 1; });
  ExpectFailureLogged("cxButtonClearLeaderName", logged);
  EXPECT_EQ(Count("Person where Leader_ID is not null"), 0);
  EXPECT_EQ(Count("Person where Leader_Name is null"), 0);
}

class RecreateRolesTest : public MiscProceduresTest {
 protected:
  static constexpr const char* kQuestion =
      "This procedure will delete all Role records for Clubbers for the Current Club Year and then recreate them. "
      "This will fix any instances where Club Names are blank, which may have resulted from a problem ocurring during "
      "the New Year Setup.\r\rNote: Leader records will not be affected.\r\rDo you want to run this procedure?";
  void SetUp() override {
    MiscProceduresTest::SetUp();
    FLit = std::stoi(Value("select Min(Person_ID) from Person where Member_Type = 'Clubber' and Status = 'Active'"));
    // An LIT role, a second role and a blank club: what the procedure mends.
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (" + std::to_string(FLit) +
         ", '2026-2027', 'Cubbies', 'Leader-in-Training', False)");
    Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (" + std::to_string(FLit) +
         ", '2026-2027', 'Sparks', 'Helper', False)");
    Exec("update Role set Club_Name = '' where IsPrimary = True and Person_ID = " + std::to_string(FLit));
    // A clubber without session rows, whose primary club stays.
    Exec(
        "insert into Person (Person_ID, Household_ID, First_Name, Last_Name, Mailing_Name, Filing_Name, "
        "Member_Type, Status, Grade, Gender) values (9102, 9001, 'Otto', 'Tester', 'Otto Tester', 'Tester, Otto', "
        "'Clubber', 'Inactive', '3', 'Male')");
    Exec(
        "insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, IsPrimary) values (9102, '2026-2027', "
        "'Journey', 'Clubber', True)");
  }
  std::string LeaderRoles() {
    return Rows(
        "select R.Role_ID, R.Club_Name, R.Role_Name, R.IsPrimary from Role R, Person P where R.Person_ID = "
        "P.Person_ID and P.Member_Type = 'Leader' order by R.Role_ID");
  }
  int32_t FLit = 0;
};

TEST_F(RecreateRolesTest, EveryClubberGetsOnePrimaryRoleOfTheChartAndKeepsHisLITRole) {
  const std::string leaders = LeaderRoles();
  RunMisc([&](Misc& d, TUiDriver& drv) {
    Answer(drv, d.cxButtonDeleteAndRecreateRoles, kQuestion,
           {Box::Information("All 2026-2027 Role records for Clubbers have been deleted and recreated.")});
    EXPECT_TRUE(d.cxButtonDeleteAndRecreateRoles->Enabled());
    EXPECT_EQ(d.cxLabelMessage->Caption(), "");
  });
  EXPECT_EQ(LeaderRoles(), leaders);
  // Exactly one role of the year per clubber but the LIT role, primary.
  EXPECT_EQ(Count("Person P where P.Member_Type = 'Clubber' and P.Person_ID not in (select Person_ID from Role "
                  "where Club_Year = '2026-2027' and Role_Name = 'Clubber' and IsPrimary = True)"),
            0);
  EXPECT_EQ(Count("Role R, Person P where R.Person_ID = P.Person_ID and P.Member_Type = 'Clubber' and R.Club_Year "
                  "= '2026-2027' and R.Role_Name <> 'Leader-in-Training'"),
            Count("Person where Member_Type = 'Clubber'"));
  EXPECT_EQ(Count("Role where Person_ID = " + std::to_string(FLit) +
                  " and Role_Name = 'Leader-in-Training' and Club_Name = 'Cubbies'"),
            1);
  EXPECT_EQ(Count("Role where Person_ID = " + std::to_string(FLit) + " and Role_Name = 'Helper'"), 0);
  EXPECT_EQ(Value("select Club_Name from Role where Person_ID = 9102"), "Journey");
  EXPECT_EQ(Value("select Team_Color from Role where Person_ID = 9102"), "None");
  // The club of the chart for each clubber's grade, gender and first
  // session weekday.
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(RavirDatabaseName);
  q.SetSQL(
      "select P.Person_ID, P.Grade, P.Gender, R.Club_Name from Person P, Role R where P.Person_ID = R.Person_ID "
      "and R.Club_Year = '2026-2027' and R.IsPrimary = True and P.Member_Type = 'Clubber' and P.Person_ID <> "
      "9102");
  q.Open();
  int checked = 0;
  for (q.First(); !q.Eof(); q.Next()) {
    const std::string id = q.FieldByName("Person_ID")->AsString();
    const std::string first = Value(
        "select Min(Session_Date) from Person_Session where Club_Year = '2026-2027' and "
        "Person_ID = " +
        id);
    if (first.empty()) continue;
    const std::string day = GetDayOfWeekName(StrToDate(first));
    const std::string chart =
        Value("select Club_Name from Gen_Club_Assignment where Club_Year = '2026-2027' and Grade = '" +
              q.FieldByName("Grade")->AsString() + "' and Gender = '" + q.FieldByName("Gender")->AsString() +
              "' and Meeting_Day = '" + day + "'");
    EXPECT_EQ(q.FieldByName("Club_Name")->AsString(), chart) << id;
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST_F(RecreateRolesTest, AFailureBeforeTheCommitLeavesEveryRoleAsItWas) {
  const std::string roles =
      Rows("select Role_ID, Person_ID, Club_Name, Role_Name, IsPrimary from Role order by Role_ID");
  const size_t logged = ErrorLogDescriptions().size();
  RunMisc(
      [&](Misc& d, TUiDriver& drv) {
        Answer(drv, d.cxButtonDeleteAndRecreateRoles, kQuestion,
               {Box::Error(std::string("An error occurred during this Procedure \rError: ") + Misc::kFailure)});
        EXPECT_TRUE(d.cxButtonDeleteAndRecreateRoles->Enabled());
        EXPECT_EQ(d.cxButtonClose->Caption(), "&Close");
      },
      [](Misc& d) { d.FailBeforeCommit = true; });
  EXPECT_EQ(Rows("select Role_ID, Person_ID, Club_Name, Role_Name, IsPrimary from Role order by Role_ID"), roles);
  ExpectFailureLogged("cxButtonDeleteAndRecreateRoles", logged);
}

}  // namespace
}  // namespace kstest::foundation
