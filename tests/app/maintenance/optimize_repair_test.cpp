// The table verification, the key check, the optimize procedure with its
// options and cancel questions, and the repair.
#include <algorithm>
#include <map>

#include "engine/access/table.h"
#include "tests/app/maintenance/utilities_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// The same text serves to expect the question and to recognise it in the box hook of the cancel
// test, so the two cannot drift apart.
const char* const kOptimizeQuestion = "Do you want to cancel the Table Optimization procedure?";

class OptimizeTest : public UtilitiesTest {
 protected:
  // The size of every table file but Administration's (which takes the
  // stamp and the maintenance flag).  The rebuild shrinks a table whose
  // rows were deleted.
  std::map<std::string, uintmax_t> TableFileSizes() {
    std::map<std::string, uintmax_t> sizes;
    for (const auto& e : fs::directory_iterator(DataFolder())) {
      const std::string ext = UpperCase(e.path().extension().string());
      // The extension was put in upper case above, so Person.dat and PERSON.DAT count alike. Files
      // such as Person.dbk are left out, because they are not part of a table here and may come
      // and go.
      if (e.path().stem() == "Administration" || (ext != ".DAT" && ext != ".IDX" && ext != ".BLB")) continue;
      sizes[e.path().filename().string()] = fs::file_size(e.path());
    }
    return sizes;
  }
  std::string LastOptimize() { return Value("select Last_Optimize from Administration"); }
  void SetRebuild(Dlg& d, TUiDriver& drv, bool Rebuild) {
    // A click flips the box, so it is clicked only when its state differs from the one wanted.
    // Calling this twice with the same value changes nothing the second time.
    if (d.cxCheckBoxRebuildIndexes->Checked() != Rebuild) drv.Click(d.cxCheckBoxRebuildIndexes);
  }
};

TEST_F(OptimizeTest, TheProcedureVerifiesRebuildsCleansUpAndStampsTheOptimize) {
  // One backup file bears the name of a table in use and the other the name of no current table.
  // Both must be gone after a run with the rebuild, while Person.dat itself must remain.
  Touch(DataFolder() + "/Person.dbk");
  Touch(DataFolder() + "/Retired_Table.dbk");
  Exec("delete from Communication");
  // The size is taken after the rows are deleted, so a smaller file at the end can only come from
  // the rebuild and not from the delete.
  const uintmax_t communication = fs::file_size(DataFolder() + "/Communication.dat");
  // The two updates leave active persons with a null flag and the others with True and no key. The
  // two counts at the end show that the run turned both kinds into False.
  Exec("update Person set IsCheckedOut = null where Person_ID in (select Person_ID from Person where Status = 'Active')");
  Exec("update Person set IsCheckedOut = True, Checkout_Key = null where Status <> 'Active'");
  // The main window's kept queries hold their tables until released.
  Main().GetPrimaryPhone(9001);
  // The rebuild box is not touched here because it starts out ticked; the first step of the
  // options test, which unticks it with one click, relies on the same state.
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.PanelOptimizeHeader->Caption(), "Optimization has not been performed");
    drv.Click(d.cxButtonStart);
    const std::vector<std::string> log = LogLines(d);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "Optimization process started at: " + DateTimeToStr(Day(2026, 12, 16) + EncodeTime(19, 0, 0, 0)) +
                          "   (using version 5.8.0.5)");
    EXPECT_TRUE(HasLine(d, "Verification completed successfully."));
    EXPECT_TRUE(HasLine(d, "... Retired_Table.dbk"));
    EXPECT_TRUE(HasLine(d, "Optimization completed successfully"));
    // No line of this kind means that no table was refused, including those the kept query was
    // holding when the run began.
    EXPECT_FALSE(HasLineStarting(d, "Cannot "));
    EXPECT_FALSE(HasLineStarting(d, "Error trying to optimize"));
    EXPECT_EQ(d.PanelOptimizeHeader->Caption(), "It has been 0 days since the last optimization");
    EXPECT_EQ(d.cxLabelMessage->Caption(), "Done.");
    EXPECT_TRUE(d.cxButtonSaveTheLog->Enabled());
    EXPECT_TRUE(HasLineStarting(d, "Processing Ended: "));
  });
  EXPECT_FALSE(Exists(DataFolder() + "/Person.dbk"));
  EXPECT_FALSE(Exists(DataFolder() + "/Retired_Table.dbk"));
  EXPECT_TRUE(Exists(DataFolder() + "/Person.dat"));
  EXPECT_LT(fs::file_size(DataFolder() + "/Communication.dat"), communication);
  EXPECT_NE(LastOptimize(), "");
  EXPECT_EQ(Count("Person where IsCheckedOut = True"), 0);
  EXPECT_EQ(Count("Person where IsCheckedOut is null"), 0);
  EXPECT_FALSE(Main().FInMaintenanceMode);
  EXPECT_FALSE(Main().FOkToRunUpdates);
}

TEST_F(OptimizeTest, WithoutTheRebuildNoTableFileChanges) {
  Touch(DataFolder() + "/Person.dbk");
  Exec("delete from Communication");
  const auto before = TableFileSizes();
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    SetRebuild(d, drv, false);
    drv.Click(d.cxButtonStart);
    EXPECT_TRUE(HasLine(d, "Optimization completed successfully"));
  });
  // The row checks write rows of their own tables; every other table's
  // files keep their size (the emptied Communication table its space).
  auto after = TableFileSizes();
  auto kept = before;
  for (const auto* sizes : {&after, &kept}) {
    auto& m = const_cast<std::map<std::string, uintmax_t>&>(*sizes);
    for (auto it = m.begin(); it != m.end();) {
      const std::string stem = fs::path(it->first).stem().string();
      static const char* const written[] = {"Person_Session", "Role",      "Person",  "Household",
                                            "Leader_Service", "Leader_Training", "Error_Log", "Book",
                                            "Section",        "Photo",     "Fee",     "Payment",
                                            "Fee_Payment",    "Deletion_Log"};
      const bool byChecks = std::find(std::begin(written), std::end(written), stem) != std::end(written);
      it = byChecks ? m.erase(it) : std::next(it);
    }
  }
  EXPECT_TRUE(after == kept);
  EXPECT_TRUE(after.count("Communication.dat"));
  EXPECT_TRUE(Exists(DataFolder() + "/Person.dbk"));
  EXPECT_NE(LastOptimize(), "");
}

TEST_F(OptimizeTest, AFailedVerificationStopsTheProcedureBeforeTheStamp) {
  // The second copy keeps the Person table open for the whole test, which makes the verification
  // fail on that table.
  TOtherCopy other(DataFolder(), "Person");
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    SetRebuild(d, drv, false);
    // The boxes are expected in the order they appear: first the one for the table, then the one
    // by which the procedure refuses to go on.
    ui().Expect(Box::Error("Cannot verify table: Person because it is open or in use by another user.\r\rMake sure "
                           "that all other users have exited the database and try again."));
    ui().Expect(Box::Error("Error(s) encountered during the Table Verification procedure must be resolved before "
                           "the Optimize procedure can be run. \r\rTry this:\r   1. Make sure all users are logged "
                           "out of the database and then run the REPAIR utility. \r      Tip: ")
                    .Prefix());
    drv.Click(d.cxButtonStart);
    EXPECT_FALSE(HasLine(d, "Optimization completed successfully"));
  });
  // The stamp is still empty because the procedure stopped ahead of it, yet the maintenance flag
  // below is cleared all the same.
  EXPECT_EQ(LastOptimize(), "");
  EXPECT_FALSE(Main().FInMaintenanceMode);
}

TEST_F(OptimizeTest, TheLoopPassesOverATableInUseAndGoesOn) {
  TOtherCopy other(DataFolder(), "Role");
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver&) {
    ui().Expect(Box::Error("Cannot optimize table: Role because it is open or in use by another user.\r\nMake sure "
                           "that all other users have exited the database and try again."));
    // The loop is called directly rather than through Start. The verification that Start runs
    // first would stop at the table in use, as the test before this one shows, and the loop would
    // never be reached.
    d.RunOptimize();
    EXPECT_TRUE(HasLine(d, "Cannot optimize table: Role because it is in use."));
    EXPECT_TRUE(HasLine(d, "Checking for and deleting unneeded internal backup files in the Data folder ..."));
    EXPECT_EQ(d.cxLabelMessage->Caption(), "Now deleting internal backup files...");
  });
}

TEST_F(OptimizeTest, TheRegistryIsCheckedByNameAndKeysNearTheirLimitAreReported) {
  Exec("drop table Inventory_Photo");
  Dir().MarkDamaged("Inventory_Photo");
  // Dropping the table leaves its row in the registry. The missing table can only be reported
  // because that row is still there, so the test makes sure of it first.
  ASSERT_EQ(Count("SystemTable where PhysicalTableName = 'Inventory_Photo'"), 1);
  // This registry row is not a valid table name and holds a second statement. It must be logged as
  // invalid and never be put into SQL.
  Exec("insert into SystemTable (PhysicalTableName, DisplayName) values ('Person; drop table Award', 'x')");
  // Two keys are stored so that the warning has to pick the higher one: it names 250000 and not
  // 1200.
  Exec("insert into Deletion_Log (Deletion_Log_ID, TableName) values (1200, 'Person')");
  Exec("insert into Deletion_Log (Deletion_Log_ID, TableName) values (250000, 'Person')");
  const std::string warning =
      "... WARNING: Deletion_Log.Deletion_Log_ID values are at 250000. Contact Tech Support for assistance.";
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver&) {
    d.RunTableVerification();
    EXPECT_TRUE(HasLine(d, "Verification completed successfully."));
    EXPECT_TRUE(HasLine(d, "DatabaseUtilitiesDlg.RunTableVerification: invalid table name Person; drop table Award"));
    d.VerifyPrimaryKeyValues();
    EXPECT_TRUE(HasLine(d, "... The Inventory_Photo table is missing."));
    EXPECT_TRUE(HasLine(d, warning));
    EXPECT_TRUE(HasLine(d, "Done."));
    int warnings = 0;
    for (const std::string& line : LogLines(d)) warnings += line.rfind("... WARNING: ", 0) == 0;
    // Just one warning may appear over all the registered tables, so the keys of the sample data
    // must stay below the limit.
    EXPECT_EQ(warnings, 1);

    Exec("delete from Deletion_Log where Deletion_Log_ID = 250000");
    // With 250000 deleted the highest key is 11199, which must not be reported.
    Exec("insert into Deletion_Log (Deletion_Log_ID, TableName) values (11199, 'Person')");
    // The memo still holds the warning of the first check, which the search below would find, so
    // it is emptied before the second.
    d.cxMemo1->SetText("");
    d.VerifyPrimaryKeyValues();
    EXPECT_FALSE(HasLineStarting(d, "... WARNING: "));
  });
  // The name never reached a statement.
  EXPECT_EQ(Count("Award"), 0);
  Exec("delete from SystemTable where PhysicalTableName = 'Person; drop table Award'");
}

TEST_F(OptimizeTest, TheOptionsFollowTheFeeRecalculation) {
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    TCheckBox* const four[] = {d.cxCheckBoxRebuildIndexes, d.cxCheckBoxHandbookVerify,
                               d.cxCheckBoxVerifyServiceHistory, d.cxCheckBoxVerifyLeaderTraining};
    struct Step {
      TCheckBox* click;
      bool fourChecked, fourEnabled, feeChecked, feeEnabled, radios;
    };
    // The steps build on one another in a single window. Step 3 ticks the recalculation, which
    // unticks and disables the other four boxes and enables the two club year choices. Step 4
    // unticks it again: the four can be clicked once more but stay unticked, and the choices are
    // disabled.
    const std::vector<Step> steps = {
        {d.cxCheckBoxRebuildIndexes, false, true, false, true, false},
        {d.cxCheckBoxRebuildIndexes, true, true, false, false, false},
        {d.cxCheckBoxVerifyLeaderTraining, false, true, false, true, false},
        {d.cxCheckBoxRecalcFeeBalances, false, false, true, true, true},
        {d.cxCheckBoxRecalcFeeBalances, false, true, false, true, false},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = steps[i];
      drv.Click(s.click);
      // Which boxes are compared depends on the one clicked: the rebuild box alone after its own
      // click, all four after a click on the recalculation. The checks below the branches hold for
      // each step.
      if (s.click == d.cxCheckBoxRebuildIndexes) {
        EXPECT_EQ(d.cxCheckBoxRebuildIndexes->Checked(), s.fourChecked);
      } else if (s.click == d.cxCheckBoxRecalcFeeBalances) {
        for (TCheckBox* box : four) {
          EXPECT_FALSE(box->Checked()) << box->Name();
          EXPECT_EQ(box->Enabled(), s.fourEnabled) << box->Name();
        }
      }
      EXPECT_EQ(d.cxCheckBoxRecalcFeeBalances->Checked(), s.feeChecked);
      EXPECT_EQ(d.cxCheckBoxRecalcFeeBalances->Enabled(), s.feeEnabled);
      EXPECT_EQ(d.cxRadioButtonCurrentClubYear->Enabled(), s.radios);
      EXPECT_EQ(d.cxRadioButtonAllClubYears->Enabled(), s.radios);
    }
  });
}

TEST_F(OptimizeTest, CancelAsksAndYesEndsOnlyTheLoop) {
  int asked = 0;
  Run(OptimizeOnly(), [&](Dlg& d, TUiDriver& drv) {
    // Cancel is clicked while the loop rebuilds its tables: No first, then,
    // once that answer is given, Yes.
    std::function<void()> clickDuringTheLoop = [&] {
      if (d.cxLabelMessage->Caption().rfind("Optimizing and rebuilding", 0) != 0) {
        drv.AtNextPump(clickDuringTheLoop);
        return;
      }
      drv.Click(d.cxButtonCancel);
      // The count goes up before the answer is chosen from it: the first question gets No and the
      // second gets Yes.
      ++asked;
      ui().Expect(Box::Question(kOptimizeQuestion)).Answer(asked == 1 ? mrNo : mrYes);
    };
    // The hook already in place is kept and called first, so that its own check of each box goes
    // on working under the new one.
    const auto checkTransaction = ui().OnBox;
    ui().OnBox = [&](const TMessageBoxRequest& r) {
      if (checkTransaction) checkTransaction(r);
      // The second click is posted only from the first question, when the count is 1. At the
      // second question it is 2, so no third click follows.
      if (r.text == kOptimizeQuestion && asked == 1) drv.AtNextPump(clickDuringTheLoop);
    };
    // This is posted before Start is clicked, because that click returns only when the whole
    // procedure has ended.
    drv.AtNextPump(clickDuringTheLoop);
    drv.Click(d.cxButtonStart);
    EXPECT_EQ(d.cxButtonCancel->Caption(), "Close");
    // Yes ends the rebuilding of tables but not the steps after it: the clean-up still reports its
    // line, and the stamp checked at the end is still written.
    EXPECT_TRUE(HasLine(d, "Checking for and deleting unneeded internal backup files in the Data folder ..."));
    EXPECT_TRUE(HasLine(d, "The Table Optimization procedure was cancelled."));
    EXPECT_FALSE(HasLine(d, "Optimization completed successfully"));
  });
  EXPECT_EQ(asked, 2);
  EXPECT_NE(LastOptimize(), "");
}

TEST_F(OptimizeTest, TheRepairMendsADamagedIndexAndTheProgramThenEnds) {
  Exec("insert into Deletion_Log (Deletion_Log_ID, TableName) values (7, 'Person')");
  // The data sets and then the database are closed before the index file is cut to 100 bytes, so
  // that the file is not in use while it changes. Reopening makes the engine meet the damaged
  // file.
  Dm1().CloseAllDataSets();
  Dm0().KSDBDatabase1->Close();
  fs::resize_file(DataFolder() + "/Deletion_Log.idx", 100);
  Dm0().KSDBDatabase1->Open();
  // Each call uses a table object of its own, which is gone on return and so holds nothing open
  // for the repair. An exception counts as not sound, since a damaged table may fail to open at
  // all.
  const auto sound = [] {
    ksdb::TKSDBTable t(nullptr);
    t.SetDatabaseName(RavirDatabaseName);
    t.SetTableName("Deletion_Log");
    t.SetExclusive(true);
    try {
      return t.VerifyTable();
    } catch (const std::exception&) {
      return false;
    }
  };
  // The damage is proved first; otherwise the same check after the repair would say nothing.
  EXPECT_FALSE(sound());
  // The names are read in a lambda called on the spot, so that the query is destroyed before the
  // repair needs the tables for itself.
  const std::vector<std::string> tables = [&] {
    std::vector<std::string> names;
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(RavirDatabaseName);
    q.SetSQL("select PhysicalTableName from SystemTable");
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) names.push_back(q.Fields().Fields(0)->AsString());
    return names;
  }();
  // The main window opens the dialog itself in this test, so Run is not used and the script has to
  // click Close at its end.
  ui().ExpectModal<Dlg>([&](Dlg& d, TUiDriver& drv) {
    EXPECT_EQ(d.Caption(), "Database Utilities: Repair");
    drv.Click(d.cxButtonStart);
    for (const std::string& name : tables) EXPECT_TRUE(HasLine(d, "Repairing Table: " + name)) << name;
    EXPECT_GT(LogLines(d).size(), tables.size() + 2);
    EXPECT_TRUE(HasLine(d, "Repair process completed. Please EXIT this utility and RESTART THE DATABASE"));
    EXPECT_EQ(d.cxLabelMessage->Caption(), "Repair process completed. EXIT this utility and restart the database.");
    EXPECT_EQ(d.cxLabelMessage->Color(), clYellow);
    EXPECT_FALSE(d.cxLabelMessage->Transparent);
    drv.Click(d.cxButtonCancel);
  });
  ui().Expect(Box::Information("The application will now exit. Please login again."));
  // A kept query of the main window holds its table until the run releases it.
  Main().GetPrimaryPhone(9001);
  Main().RunRepair();
  EXPECT_TRUE(sound());
  // The row added before the damage must still be readable, so the repair may not mend the index
  // by losing data.
  EXPECT_EQ(Value("select TableName from Deletion_Log where Deletion_Log_ID = 7"), "Person");
  EXPECT_TRUE(Main().FProgramEnded);
  EXPECT_EQ(Count("DB_User where Is_Logged_In = True"), 0);
}

}  // namespace
}  // namespace kstest::foundation
