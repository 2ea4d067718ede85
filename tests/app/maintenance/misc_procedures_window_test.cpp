// The misc procedures window: its gates, its Backup button, the questions
// that change nothing when answered No, the one procedure at a time, Close
// while a procedure runs, and the list windows it closes.
#include "tests/app/maintenance/misc_procedures_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// Stands in for the database utilities: records the mode it was given.
class TBackupStandIn : public TForm, public IDatabaseUtilitiesDialog {
 public:
  using TForm::TForm;
  void SetIsRestoreOnly(bool) override {}
  void SetIsRepairOnly(bool) override {}
  void SetIsBackupOnly(bool Value) override { BackupOnly = Value; }
  bool BackupOnly = false;
};

// Stands in for an SQL workbench window.
class TWorkbenchStandIn : public TForm, public ISQLWorkbenchWindow {
 public:
  using TForm::TForm;
};

TEST_F(MiscProceduresTest, GatesDisableEveryProcedureButBackupAndTheAwardCheckFollowsTheAccount) {
  const char* const kClubs = "Misc Procedures: ** disabled because there clubs checked out **";
  const char* const kClubsLine = "<<< Functions are disabled because there are clubs checked out. >>>";
  const char* const kUsers = "Misc Procedures: ** disabled because more than 1 user is logged in **";
  const char* const kUsersLine =
      "<<< Functions are disabled because more than one user is logged in. Click Tools > Invoke Maintenance Mode. >>>";
  struct Case {
    const char* name;
    bool checkedOut, secondUser;
    int32_t user;
    const char* caption;
    const char* line;
  };
  const Case cases[] = {
      {"no gate", false, false, 100, "Misc Procedures", ""},
      {"no gate, support account", false, false, 10, "Misc Procedures", ""},
      {"clubs checked out", true, false, 100, kClubs, kClubsLine},
      {"second user", false, true, 100, kUsers, kUsersLine},
      {"both", true, true, 100, kUsers, kUsersLine},
      {"both, support account", true, true, 10, kUsers, kUsersLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("delete from Club_Checkout");
    if (c.checkedOut)
      Exec(
          "insert into Club_Checkout (SecondaryDb_Name, Club_Names, IsSelected, IsCheckedOut, Checkout_Key) values "
          "('Spare', 'Sparks', True, True, 3)");
    Exec("update DB_User set Is_Logged_In = False");
    Exec(std::string("update DB_User set Is_Logged_In = True where User_ID in ") + (c.secondUser ? "(100, 101)" : "(100)"));
    SetCurrentUser(c.user, "Demo", "Demonstration Administrator", "Administrator", 2);
    const bool gated = c.checkedOut || c.secondUser;
    TFormManager::RegisterDialogClass(DatabaseUtilitiesDialogClass,
                                      [](TComponent* Owner) -> TForm* { return new TBackupStandIn(Owner); });
    RunMisc([&](Misc& d, TUiDriver& drv) {
      EXPECT_EQ(d.Caption(), c.caption);
      EXPECT_EQ(d.cxLabelMessage->Caption(), c.line);
      EXPECT_EQ(d.cxPageControl1->ActivePage(), d.cxTabSheetMisc);
      for (TButton* b : d.ProcedureButtons()) {
        const bool expected = b == d.cxButtonCheckAllHandbooksForAwards ? c.user == 10 : !gated;
        EXPECT_EQ(b->Enabled(), expected) << b->Name();
      }
      EXPECT_EQ(d.ProcedureButtons().size(), 24u);
      EXPECT_EQ(d.cxButtonClose->Caption(), "&Close");
      bool backupOnly = false;
      ui().ExpectModal<TBackupStandIn>([&](TBackupStandIn& b, TUiDriver&) {
        backupOnly = b.BackupOnly;
        b.SetModalResult(mrOk);
      });
      EXPECT_TRUE(drv.Click(d.cxButtonBackup));
      EXPECT_TRUE(backupOnly);
      // A procedure run in a gated window leaves its buttons disabled.
      d.DisableAllProcedureButtons();
      EXPECT_EQ(d.cxButtonClose->Caption(), "Cancel");
      d.EnableAllProcedureButtons();
      EXPECT_EQ(d.cxButtonClose->Caption(), "&Close");
      EXPECT_EQ(d.cxButtonClearLeaderName->Enabled(), !gated);
      EXPECT_FALSE(d.cxButtonCheckAllHandbooksForAwards->Enabled());
    });
  }
}

// The starting folder has no runaway IDs: each renumbering says so and
// changes nothing.
TEST_F(MiscProceduresTest, TheRenumberingsFindNothingToCorrectInTheStartingFolder) {
  RunMisc([&](Misc& d, TUiDriver& drv) {
    const auto before = TableFiles();
    const std::vector<std::pair<TButton*, const char*>> buttons = {
        {d.cxButtonFixPersonIDAutoIncValues, "Person_ID"},
        {d.cxButtonFixHouseholdIDAutoIncValues, "Household_ID"},
        {d.cxButtonFixPaymentIDAutoIncValues, "Payment_ID"},
        {d.cxButtonFixAwardIDAutoIncValues, "Award_ID"},
        {d.cxButtonFixSessionIDAutoIncValues, "Session_ID"},
        {d.cxButtonFixItemIDAutoIncValues, "Item_ID"},
        {d.cxButtonFixCommunicationIDAutoIncValues, "Communication_ID"},
        {d.cxButtonFixVisitorIDAutoIncValues, "Visitor_ID"}};
    for (const auto& [button, column] : buttons) {
      SCOPED_TRACE(button->Name());
      ui().Expect(Box::Information(std::string("No ") + column +
                                   " values need to be corrected. It is not necessary to run this procedure."));
      ShowTabOf(drv, button);
      EXPECT_TRUE(drv.Click(button));
    }
    EXPECT_TRUE(TableFiles() == before);
  });
}

TEST_F(MiscProceduresTest, NoToAnyQuestionChangesNoTableFile) {
  RunMisc([&](Misc& d, TUiDriver& drv) {
    const std::vector<TButton*> asking = {d.cxButtonClearLeaderName,
                                          d.cxButtonClearMemberCode,
                                          d.cxButtonClearTeamName,
                                          d.cxButtonResetTeamColors,
                                          d.cxButtonSetActiveClubbersToInactive,
                                          d.cxButtonSetActiveLeadersToInactive,
                                          d.cxButtonDeleteAllHandbooks,
                                          d.cxButtonResetInventory,
                                          d.cxButtonResetInventoryQOO,
                                          d.cxButtonResetMemberPointsToZero,
                                          d.cxButtonRecalcBalanceOnAllFees,
                                          d.cxButtonSetGuidepostsAsCompleted,
                                          d.cxButtonDeleteAndRecreateRoles,
                                          d.cxButtonDeleteDupClub_SessionRecords,
                                          d.cxButtonDeleteDupPerson_SessionRecords};
    const auto before = TableFiles();
    for (TButton* b : asking) {
      SCOPED_TRACE(b->Name());
      ui().Expect(Box::Question("").Prefix()).Answer(mrNo);
      ShowTabOf(drv, b);
      EXPECT_TRUE(drv.Click(b));
      EXPECT_TRUE(b->Enabled());
    }
    EXPECT_TRUE(TableFiles() == before);
    EXPECT_TRUE(d.LogLines().empty());
  });
}

TEST_F(MiscProceduresTest, AClickDuringAProcedurePauseStartsNothing) {
  Exec("update Person set Code = 'AB'");
  const int coded = Count("Person where Code = 'AB'");
  RunMisc([&](Misc& d, TUiDriver& drv) {
    ui().Expect(Box::Question("Are you sure you want to clear the Leader assignments for All Members?").Prefix())
        .Answer(mrYes);
    ui().Expect(Box::Information("All Leader assignments have been cleared."));
    bool clicked = false;
    ui().AtNextPump([&] {
      // Neither another procedure nor the same one asks its question.
      EXPECT_TRUE(d.ProcedureRunning());
      clicked = drv.Click(d.cxButtonClearMemberCode) && drv.Click(d.cxButtonClearLeaderName);
    });
    EXPECT_TRUE(drv.Click(d.cxButtonClearLeaderName));
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(d.ProcedureRunning());
  });
  EXPECT_EQ(Count("Person where Code = 'AB'"), coded);
  EXPECT_EQ(Count("Person where Leader_ID is not null"), 0);
}

TEST_F(MiscProceduresTest, CloseDuringAProcedureClosesTheWindowWhenItReturns) {
  Exec("update Fee set Balance_Due = 999");
  Main().FCheckAllHandbooksForAwardsWasCancelled = false;
  RunMisc([&](Misc& d, TUiDriver& drv) {
    ui().AtNextPump([&] {
      EXPECT_EQ(d.cxButtonClose->Caption(), "Cancel");
      EXPECT_TRUE(drv.Click(d.cxButtonClose));
      EXPECT_EQ(d.ModalResult(), mrNone);
      EXPECT_TRUE(d.Visible());
    });
    ui().Expect(Box::Question("This procedure will recalculate the Balance Due on All Fee records").Prefix());
    EXPECT_TRUE(drv.Click(d.cxButtonRecalcBalanceOnAllFees));
    EXPECT_EQ(d.cxLabelMessage->Caption(), "Done.");
    EXPECT_EQ(d.ModalResult(), mrCancel);
  });
  EXPECT_TRUE(Main().FCheckAllHandbooksForAwardsWasCancelled);
  EXPECT_EQ(Count("Fee where Balance_Due = 999"), 0);
}

TEST_F(MiscProceduresTest, CloseSomeFormsClosesTheWorkbenchOnlyWhenAsked) {
  TFormManager manager;
  SetFormManager(&manager);
  for (const bool closeSQL : {false, true}) {
    SCOPED_TRACE(closeSQL);
    auto* workbench = new TWorkbenchStandIn(Application);
    workbench->Show();
    TComponentRef<TForm> ref(workbench);
    manager.CloseSomeForms(false, closeSQL);
    ui().Pump();
    EXPECT_EQ(ref.Get() != nullptr && ref.Get()->Visible(), !closeSQL);
    delete ref.Get();
  }
  SetFormManager(nullptr);
}

}  // namespace
}  // namespace kstest::foundation
