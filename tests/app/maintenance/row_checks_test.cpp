// The optimize procedure's row checks over a copy of the starting folder:
// each planted fault gives its lines and its change, a clean folder keeps
// its rows, a checked-out member keeps his, the loops cancel, and the
// checks' failures end or do not end the procedure.
#include <algorithm>
#include <map>

#include "tests/app/maintenance/row_faults.h"
#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace rf = kstest::rowfaults;

const char* const kNoGeneralClub = "... ATTENTION: A general Base_Club name of \"Ravir\" was not found in your Club";

class RowChecksTest : public UtilitiesTest {
 protected:
  std::string SourceDataFolder() override { return StartingDataFolder(); }

  rf::TFaultDb Db() {
    return {[this](const std::string& s) { Exec(s); }, [this](const std::string& s) { return Value(s); }};
  }

  // One optimize run; without aAllOptions the index rebuild (which changes
  // no row) is left out, with aFees the fee option alone runs.  aDuring
  // drives the window once Start is clicked.
  std::vector<std::string> Optimize(bool aFees = false, bool aAllYears = false, bool aAllOptions = false,
                                    const Script& aBeforeStart = nullptr) {
    std::vector<std::string> log;
    Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
      if (aFees) {
        drv.Click(d.cxCheckBoxRecalcFeeBalances);
        if (aAllYears) drv.Click(d.cxRadioButtonAllClubYears);
      } else if (!aAllOptions) {
        drv.Click(d.cxCheckBoxRebuildIndexes);
      }
      if (aBeforeStart) aBeforeStart(d, drv);
      drv.Click(d.cxButtonStart);
      log = LogLines(d);
    });
    return log;
  }

  static bool Has(const std::vector<std::string>& aLog, const std::string& aLine) {
    return std::find(aLog.begin(), aLog.end(), aLine) != aLog.end();
  }
  static bool HasStart(const std::vector<std::string>& aLog, const std::string& aStart) {
    return std::any_of(aLog.begin(), aLog.end(), [&](const std::string& l) { return l.rfind(aStart, 0) == 0; });
  }
  // The lines that report a finding or a change.
  static std::vector<std::string> Findings(const std::vector<std::string>& aLog) {
    std::vector<std::string> out;
    for (const std::string& l : aLog)
      if (l.rfind("... ", 0) == 0 || l.rfind("...", 0) == 0 || l.rfind("_ ", 0) == 0 || l.rfind(" - ", 0) == 0 ||
          l.rfind("   CAUTION", 0) == 0 || l.find(" were deleted.") != std::string::npos ||
          l.find(" was deleted.") != std::string::npos)
        out.push_back(l);
    return out;
  }

  // The rows of the tables the checks may change, each table in key order.
  std::map<std::string, std::string> Snapshot() {
    static const char* const tables[] = {"Person", "Role", "Person_Session", "Book", "Section",
                                         "Leader_Service", "Fee", "Payment"};
    std::map<std::string, std::string> rows;
    for (const char* t : tables) rows[t] = Rows(std::string("select * from ") + t);
    return rows;
  }
};

TEST_F(RowChecksTest, ACleanFolderKeepsEveryRowAndOnlyReports) {
  const auto before = Snapshot();
  const std::vector<std::string> first = Optimize(false, false, true);
  EXPECT_TRUE(Has(first, "Optimization completed successfully"));
  EXPECT_TRUE(HasStart(first, kNoGeneralClub));
  const auto after = Snapshot();
  for (const auto& [table, rows] : before) EXPECT_TRUE(rows == after.at(table)) << table << " changed";
  // The starting folder's two automatic trainings were never given to its
  // leaders: the one change, a row of each for each active leader.
  const int trainings = Count("Leader_Training");
  EXPECT_EQ(trainings, 2 * std::stoi(Value("select count(*) from Role R, Person P where P.Person_ID = R.Person_ID and "
                                           "R.Club_Year = '2026-2027' and R.IsPrimary = True and R.Role_Name <> "
                                           "'Clubber' and P.Status = 'Active'")));
  EXPECT_EQ(Count("Leader_Training where not Description in (select Description from Gen_Training where AutoAdd = "
                  "True)"),
            0);
  // What the starting folder itself reports.
  const std::vector<std::string> findings = Findings(first);
  std::vector<std::string> reports;
  for (const std::string& l : findings)
    if (l.rfind(" - \"", 0) != 0) reports.push_back(l);
  EXPECT_EQ(Findings(Optimize()), reports);
  EXPECT_EQ(Count("Leader_Training"), trainings);
}

class RowFaultTest : public RowChecksTest, public ::testing::WithParamInterface<rf::TRowFault> {};

TEST_P(RowFaultTest, ThePlantedFaultGivesItsLinesAndItsChange) {
  rf::TFaultDb db = Db();
  rf::TFaultExpect expect;
  GetParam().Plant(db, expect);
  const std::vector<std::string> log = Optimize(expect.Fees, expect.AllYears);
  EXPECT_TRUE(Has(log, "Optimization completed successfully"));
  for (const std::string& l : expect.Lines) EXPECT_TRUE(Has(log, l)) << "missing: " << l;
  for (const std::string& l : expect.Absent) EXPECT_FALSE(HasStart(log, l)) << "unexpected: " << l;
  for (const auto& [sql, value] : expect.After) EXPECT_EQ(Value(sql), value) << sql;
  if (expect.Fees) {
    // The fee option runs none of the four other options' checks.
    EXPECT_FALSE(HasStart(log, "Verifying all Handbook Section records"));
    EXPECT_FALSE(HasStart(log, "Verifying Leader Service History records"));
    EXPECT_FALSE(HasStart(log, "Verifying the auto-add Leadership Training records"));
    EXPECT_TRUE(Has(log, " - Recalculating the Balance Due on all Fees in " +
                             std::string(expect.AllYears ? "all club years..." : "the current club year...")));
  }
}

std::vector<rf::TRowFault> AllFaults() {
  std::vector<rf::TRowFault> all = rf::SetupMemberAndAttendanceFaults();
  for (rf::TRowFault& f : rf::HandbookLeaderAndFeeFaults()) all.push_back(std::move(f));
  return all;
}

INSTANTIATE_TEST_SUITE_P(Faults, RowFaultTest, ::testing::ValuesIn(AllFaults()),
                         [](const ::testing::TestParamInfo<rf::TRowFault>& i) { return i.param.Name; });

TEST_F(RowChecksTest, ASecondRunCorrectsNothingMore) {
  rf::TFaultDb db = Db();
  std::vector<std::string> corrections;
  for (const rf::TRowFault& f : AllFaults()) {
    static const char* const correcting[] = {"TeamColoursBecomeNone",          "TwoMissingWeeks",
                                             "LeaderInTrainingMissingAWeek",   "StatusCopiesFollowTheMember",
                                             "LeaderNameFoundOnce",            "ClubberKeepsNoLeaderRole",
                                             "SessionsOfAClubNoRoleNames",     "LeaderRowsWithoutAClub",
                                             "ACompletedBookLackingTwoSections", "ALeaderWithoutAServiceRow",
                                             "ATrainingForEveryLeader"};
    if (std::find(std::begin(correcting), std::end(correcting), f.Name) == std::end(correcting)) continue;
    rf::TFaultExpect e;
    f.Plant(db, e);
    for (const std::string& l : e.Lines)
      if (l.rfind("... ", 0) == 0 || l.rfind(" - ", 0) == 0 || l.rfind("_ ", 0) == 0 || l.rfind("...", 0) == 0)
        corrections.push_back(l);
  }
  const std::vector<std::string> first = Optimize();
  for (const std::string& l : corrections) EXPECT_TRUE(Has(first, l)) << "first run: " << l;
  const std::vector<std::string> second = Optimize();
  for (const std::string& l : corrections) EXPECT_FALSE(Has(second, l)) << "second run: " << l;
  EXPECT_FALSE(HasStart(second, "... 1 Role.Team_Color"));
  EXPECT_FALSE(HasStart(second, "... 1 Person_Session.Team_Color"));
}

TEST_F(RowChecksTest, ACheckedOutMemberKeepsHisRows) {
  rf::TFaultDb db = Db();
  const auto [book, name] = rf::BookWithSections(db);
  // A clubber with an obsolete role, rows of a club no role names, missing
  // weeks, sections of a book he lacks, a completed book lacking a
  // section, and a leader name to link.
  rf::PlantMember(db, {.ID = 9180, .First = "Lock"});
  rf::PlantMember(db, {.ID = 9181, .First = "Other"});
  Exec("insert into Role (Person_ID, Club_Year, Club_Name, Role_Name, Team_Color, IsPrimary) values (9180, "
       "'2026-2027', 'Sparks', 'Leader', 'Red', False)");
  Exec("update Person_Session set Club_Name = 'Cubbies' where Person_ID = 9180 and Week_Number = 1");
  Exec("delete from Person_Session where Person_ID = 9180 and Week_Number = 2");
  rf::PlantBook(db, 9181, book, name, "Yes", "2026-10-07", 100, false);
  rf::PlantSections(db, 9181, book, "2026-10-07");
  rf::PlantBook(db, 9180, 99990, "Planted Book", "Yes", "2026-10-07", 100, false);
  rf::PlantSections(db, 9180, book, "2026-10-07");
  Exec("update Person set Leader_Name = 'Faulty, Other' where Person_ID = 9180");
  // A leader with blank-club rows and no service row; a training to add.
  rf::PlantMember(db, {.ID = 9182, .First = "Keyed", .Type = "Leader", .Gender = "Male"});
  Exec("update Person_Session set Club_Name = null where Person_ID = 9182 and Week_Number = 1");
  Exec("delete from Leader_Service where Person_ID = 9182");
  Exec("insert into Gen_Training (Description, Base_Club, Required, AutoAdd) values ('Safety', 'Ravir', 'Yes', True)");
  // A blank member, checked out as well.
  rf::PlantBlankMember(db, 9183, true);
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 5 where Person_ID in (9180, 9182)");
  const auto rowsOf = [this] {
    std::string all;
    for (const char* t : {"Role", "Person_Session", "Section", "Leader_Service", "Leader_Training", "Person"})
      all += Rows(std::string("select * from ") + t + " where Person_ID in (9180, 9182, 9183)") + "\n";
    return all;
  };
  const std::string before = rowsOf();
  const std::vector<std::string> log = Optimize(false, false, false, [this](Dlg&, TUiDriver&) {
    ui().Expect(Box::Warning("The member record for <blank> is locked and cannot be deleted."));
  });
  EXPECT_EQ(rowsOf(), before);
  EXPECT_TRUE(Has(log, "... Lock Faulty is checked out, so this record was not changed."));
  EXPECT_TRUE(Has(log, "... Keyed Faulty is checked out, so this record was not changed."));
  EXPECT_TRUE(Has(log, "... The blank member record 9183 is locked and was not deleted."));
  EXPECT_FALSE(HasStart(log, "1 Member record with a blank"));
  // The other member's rows are checked as ever.
  EXPECT_EQ(Count("Section where Person_ID = 9181"), Count("Gen_Section where Book_ID = " + std::to_string(book)));
}

TEST_F(RowChecksTest, AnApplicationWithoutItsPaymentIsDeletedWithItsLine) {
  // The orphan clean-up of the procedure removes such rows before the
  // ledger steps; the step itself meets them after a failed clean-up.
  rf::TFaultDb db = Db();
  rf::PlantMember(db, {.ID = 9190, .First = "Tara"});
  Exec("insert into Fee (Fee_ID, Household_ID, Person_ID, Fee_Description, Club_Year, Amount, Balance_Due) values "
       "(99010, 9901, 9190, 'Planted', '2026-2027', 60, 0)");
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Amount) values (99010, 99501, 9190, 10)");
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Amount) values (99010, 99502, 9190, 15)");
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver&) {
    d.CleanUpErrantFee_PaymentAmounts();
    for (const char* payment : {"99501", "99502"})
      EXPECT_TRUE(HasLine(d, std::string("CleanUpErrantFee_PaymentAmounts: Could not locate Payment.Payment_ID = ") +
                                 payment +
                                 " so the errant Fee_Payment record has been deleted. This will affect a Fee record "
                                 "for Tara Faulty with Fee_ID = 99010. Please review this Fee record and any "
                                 "associated Payments."))
          << payment;
  });
  EXPECT_EQ(Count("Fee_Payment where Fee_ID = 99010"), 0);
  EXPECT_EQ(Value("select Balance_Due from Fee where Fee_ID = 99010"), "60");
  EXPECT_EQ(Count("Deletion_Log where TableName = 'Fee_Payment'"), 0);

  // In a Secondary copy each deletion is journalled.
  Exec("insert into Fee_Payment (Fee_ID, Payment_ID, Person_ID, Amount) values (99010, 99503, 9190, 5)");
  SetIsPrimaryDatabase(false);
  Exec("update Person set IsCheckedOut = True, Checkout_Key = 0 where Person_ID = 9190");
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver&) { d.CleanUpErrantFee_PaymentAmounts(); });
  SetIsPrimaryDatabase(true);
  EXPECT_EQ(Value("select Primary_Key_Values from Deletion_Log where TableName = 'Fee_Payment'"), "99010;99503");
}

TEST_F(RowChecksTest, EachLoopAsksItsOwnQuestionAndYesEndsOnlyThatLoop) {
  struct TLoop {
    std::string Status;  // the status line while the loop runs (a prefix)
    std::string Question, Cancelled;
  };
  const std::vector<TLoop> loops = {
      {"Role verification process underway...", "Do you want to cancel the Role verification procedure?",
       "Role verification was cancelled."},
      {"Now verifying Club_Name values in Person_Session records for Leaders...",
       "Do you want to cancel the verification of Club_Name values in Person_Session records?",
       "The Club Name verification process was cancelled."},
      {"Verifying Club Session records for each active and inactive member...",
       "Do you want to cancel the Club Session verification procedure?", "Club Session verification was cancelled."},
      {"Now verifying Person_Session and Book.Status values for: ",
       "Do you want to cancel the Person_Session and Book.Status values verification?",
       "Verification of Person_Session and Book.Status values was cancelled."},
      {"Now checking the household of: ", "Do you want to cancel the Household Status check procedure?",
       "Household Status Check was cancelled."},
      {"Running Book and Section integrity check",
       "Do you want to cancel the Book and Section Integrity check procedure?",
       "Book and Section integrity check was cancelled."},
      {"Now checking handbooks and sections for: ",
       "Do you want to cancel the Handbook Section verification procedure?", "Handbook verification was cancelled."},
      {"Verifying Primary Handbook values for each Active member...",
       "Do you want to cancel the Primary Handbook verification procedure?",
       "Primary Handbook verification was cancelled."},
      {"Verifying Leader Service History for: ", "Do you want to cancel the Service History verification procedure?",
       "The Service History verification process was cancelled."},
      {"Verifying Leadership Training records for: ",
       "Do you want to cancel the Leadership Training records verification?",
       "The Leadership Training records verification process was cancelled."},
  };
  rf::TFaultDb db = Db();
  // Every loop has rows: a book, and a training to add.
  rf::PlantMember(db, {.ID = 9195, .First = "Vic"});
  rf::PlantBook(db, 9195, 99990, "Planted Book", "Yes", "2026-10-07", 100, false);
  Exec("insert into Gen_Training (Description, Base_Club, Required, AutoAdd) values ('Safety', 'Ravir', 'Yes', True)");
  size_t next = 0;
  int asked = 0;
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    drv.Click(d.cxCheckBoxRebuildIndexes);
    // Cancel is clicked once a loop has finished a row; the first loop
    // hears No once, then Yes.
    std::function<void()> click = [&] {
      if (next < loops.size() && d.cxLabelMessage->Caption().rfind(loops[next].Status, 0) == 0 &&
          d.cxProgressBar1->Position() > 0) {
        drv.Click(d.cxButtonCancel);
        const bool no = next == 0 && asked == 0;
        ++asked;
        ui().Expect(Box::Question(loops[next].Question)).Answer(no ? mrNo : mrYes);
        if (!no) ++next;
      }
      if (next < loops.size()) drv.AtNextPump(click);
    };
    drv.AtNextPump(click);
    drv.Click(d.cxButtonStart);
    for (const TLoop& l : loops) EXPECT_TRUE(HasLine(d, l.Cancelled)) << l.Cancelled;
    EXPECT_TRUE(HasLine(d, "The Table Optimization procedure was cancelled."));
  });
  EXPECT_EQ(next, loops.size());
  EXPECT_EQ(asked, static_cast<int>(loops.size()) + 1);
  EXPECT_NE(Value("select Last_Optimize from Administration"), "");
}

TEST_F(RowChecksTest, TheFeeLoopsAskTheirOwnQuestions) {
  const std::vector<std::pair<std::string, std::string>> loops = {
      {"Do you want to cancel the recalculation of any Unapplied Payment Amounts?",
       "Recalculation of Unapplied Payment Amounts was cancelled."},
      {"Do you want to cancel the recalculation of Fee Balances?", "Recalculation of Fee Balances was cancelled."}};
  const char* const statuses[] = {"Recalculating the Unapplied Payment Amount", "Recalculating the Balance Due"};
  size_t next = 0;
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    drv.Click(d.cxCheckBoxRecalcFeeBalances);
    drv.Click(d.cxRadioButtonAllClubYears);
    std::function<void()> click = [&] {
      if (next < loops.size() && d.cxLabelMessage->Caption().rfind(statuses[next], 0) == 0 &&
          d.cxProgressBar1->Position() > 0) {
        drv.Click(d.cxButtonCancel);
        ui().Expect(Box::Question(loops[next].first)).Answer(mrYes);
        ++next;
      }
      if (next < loops.size()) drv.AtNextPump(click);
    };
    drv.AtNextPump(click);
    drv.Click(d.cxButtonStart);
    for (const auto& l : loops) EXPECT_TRUE(HasLine(d, l.second)) << l.second;
  });
  EXPECT_EQ(next, loops.size());
}

TEST_F(RowChecksTest, AFailureOfACheckWithItsOwnHandlingIsLoggedAndTheNextCheckRuns) {
  // The role check reads the members' LIT flag, which no earlier check does.
  Exec("alter table Person drop LIT");
  const std::vector<std::string> log = Optimize();
  ASSERT_TRUE(HasStart(log, " > Error: "));
  EXPECT_TRUE(Has(log, "Verifying Club Session records for each active and inactive member..."));
  EXPECT_TRUE(Has(log, "Optimization completed successfully"));
  const std::vector<std::string> logged = ErrorLogDescriptions();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
    return l.rfind("FormDatabaseUtilitiesDlg.RunRoleVerification: ", 0) == 0;
  }));
}

TEST_F(RowChecksTest, AFailureOfAnyOtherCheckEndsTheProcedure) {
  Exec("alter table Gen_Club_Name drop Dues_Amt_Annual");
  const std::string stamp = Value("select Last_Optimize from Administration");
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    drv.Click(d.cxCheckBoxRebuildIndexes);
    ui().Expect(Box::Error("KSDB Engine Error # ").Prefix());
    drv.Click(d.cxButtonStart);
    EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");
    EXPECT_FALSE(HasLine(d, "Optimization completed successfully"));
    EXPECT_FALSE(HasLine(d, "Verifying Club Assignment records..."));
  });
  EXPECT_EQ(Value("select Last_Optimize from Administration"), stamp);
  EXPECT_FALSE(Main().FInMaintenanceMode);
}

}  // namespace
}  // namespace kstest::foundation
