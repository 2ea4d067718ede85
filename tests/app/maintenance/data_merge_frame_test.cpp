// The wizard's frame: the waiting state, the gates of the club year and
// the program file, the texts of the steps, the Run handler, closing and
// the log.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "app/foundation/app_settings.h"
#include "app/foundation/form_manager.h"
#include "app/main/main_routines.h"
#include "app/maintenance/maintenance_registration.h"
#include "platform/report/preview.h"
#include "tests/app/maintenance/data_merge_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;
namespace fs = std::filesystem;

// A wizard whose check-out run is the test's.
class TRunDlg : public TTestDataMergeDlg {
 public:
  using TTestDataMergeDlg::TTestDataMergeDlg;
  std::function<void(TRunDlg&)> Run;
  int Runs = 0;
  void RunCheckOut() override {
    ++Runs;
    if (Run) Run(*this);
  }
};

// A wizard whose check-in run is the test's.
class TCancelDlg : public TTestDataMergeDlg {
 public:
  using TTestDataMergeDlg::TTestDataMergeDlg;
  std::function<void(TCancelDlg&)> CheckinRun;
  void RunCheckin() override {
    if (CheckinRun) CheckinRun(*this);
  }
};

class FrameTest : public DataMergeTest {
 protected:
  TRunDlg& Wizard() {
    if (FWizard == nullptr) {
      FWizard = MakeForm<TRunDlg>(Application);
      FWizard->SetInterfaceMode("CheckOutIn");
      FWizard->Show();
    }
    return *FWizard;
  }
  void TearDown() override {
    delete FWizard;
    FWizard = nullptr;
    DataMergeTest::TearDown();
  }
  void GroupOut(int32_t aKey) {
    Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, Checkout_Key, IsCheckedOut, IsSelected) "
         "values ('Sparks', '\"Sparks\"', " + std::to_string(aKey) + ", True, False)");
  }
  TRunDlg* FWizard = nullptr;
};

TEST_F(FrameTest, TheWizardWaitsForTheFirstChoice) {
  TRunDlg& d = Wizard();
  EXPECT_EQ(d.cxLabelMessage->Caption(), "Go to Step 1 and select the procedure you want to run");
  EXPECT_EQ(d.cxLabelMessage->Color(), clYellow);
  EXPECT_EQ(d.cxLabelStep1->Caption(),
            "Step 1. If the computer's date of December 16, 2026, 07:00 PM is accurate, select a procedure:");
  EXPECT_TRUE(d.cxRadioButtonCheckOut->Enabled());
  EXPECT_FALSE(d.cxRadioButtonCheckIn->Enabled()) << "no key in use";
  for (TControl* c : std::initializer_list<TControl*>{d.PanelStep2, d.PanelStep3, d.PanelStep4, d.cxButtonBackup,
                                                      d.cxButtonRun, d.cxButtonPrint, d.cxButtonRefresh,
                                                      d.cxDBShellComboBoxDrive, d.cxMemoStatus, d.PanelLegend,
                                                      d.cxCheckBoxExcludeArchived, d.cxCheckBoxExcludeLIT,
                                                      d.cxLabelMemberCount}) {
    SCOPED_TRACE(c->Name());
    EXPECT_FALSE(c->Enabled());
  }
  EXPECT_FALSE(d.cxGrid1->Visible());
  EXPECT_FALSE(d.cxLabelReqSpace->Visible());

  ui().Click(d.cxRadioButtonCheckOut);
  EXPECT_EQ(d.cxLabelMessage->Color(), clBtnFace);
  EXPECT_TRUE(d.PanelStep2->Enabled());
  EXPECT_FALSE(d.cxButtonBackup->Font().Bold());
  EXPECT_FALSE(d.cxCheckBoxShowDetails->Visible());
}

TEST_F(FrameTest, CheckInIsOfferedOnlyWhileAKeyIsInUse) {
  GroupOut(7);
  TRunDlg& d = Wizard();
  EXPECT_TRUE(d.cxRadioButtonCheckIn->Enabled());
  ui().Click(d.cxRadioButtonCheckIn);
  EXPECT_TRUE(d.cxButtonBackup->Font().Bold());
  EXPECT_TRUE(d.cxCheckBoxShowDetails->Visible());
  EXPECT_FALSE(d.cxRadioButtonClubNames->Visible());
}

TEST_F(FrameTest, TheProgramFileNameGate) {
  struct Case {
    const char* name;
    bool blocked;
  } cases[] = {{"keystead-old", true}, {"KeyStead", false}, {"keystead", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Application->ExeName = Dir().File(c.name);
    if (c.blocked)
      ui().Expect(Box::Information(std::string("The executable file you are running is named \"") + c.name +
                                   "\". This file may not be used to create a Secondary database. The correct "
                                   "application file is named \"keystead\". "));
    TRunDlg& d = Wizard();
    EXPECT_EQ(d.FInvalidExecutableFileName, c.blocked);
    EXPECT_EQ(d.cxRadioButtonCheckOut->Enabled(), !c.blocked);
    if (c.blocked) {
      EXPECT_EQ(d.cxLabelMessage->Caption(), "A valid executable file name is required to use this feature.");
      EXPECT_EQ(d.cxLabelMessage->Color(), clYellow);
    }
    delete FWizard;
    FWizard = nullptr;
  }
}

TEST_F(FrameTest, TheTextsOfTheStepsFollowTheModeAndTheBasis) {
  struct Case {
    bool checkIn;
    const char* basis;
    TTabSheet* TFormDataMergeDlg::*page;
    const char* step2;
    const char* step4;
    bool cellSelect;
  } cases[] = {
      {false, "", &TFormDataMergeDlg::cxTabSheetClubs,
       "Step 2. Select the USB drive where the Secondary Database will be created:",
       "Step 4. Click \"Run\" to begin the check-out procedure", true},
      {false, "Club Names", &TFormDataMergeDlg::cxTabSheetExistingGroups,
       "Step 2. Select the USB drive where the Secondary Database will be created:",
       "Step 4. Click \"Run\" to begin the check-out procedure", true},
      {false, "Household Names", &TFormDataMergeDlg::cxTabSheetHouseholds,
       "Step 2. Select the USB drive where the Secondary Database will be created:",
       "Step 4. Click \"Run\" to begin the check-out procedure", true},
      {true, "Club Names", &TFormDataMergeDlg::cxTabSheetExistingGroups,
       "Step 2. Select the USB drive containing the Secondary database to be checked in:",
       "Step 4. Click \"Run\" to begin the check-in procedure", false},
  };
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.checkIn ? "in " : "out ") + c.basis);
    d.FCheckoutBasis = c.basis;
    d.FSuppressEvents = true;
    (c.checkIn ? d.cxRadioButtonCheckIn : d.cxRadioButtonCheckOut)->SetChecked(true);
    d.FSuppressEvents = false;
    d.ShowStepTexts();
    EXPECT_EQ(d.cxLabelStep2->Caption(), c.step2);
    EXPECT_EQ(d.cxLabelStep4->Caption(), c.step4);
    EXPECT_EQ(d.cxPageControlStep3->ActivePage(), d.*c.page);
    EXPECT_EQ(d.cxGrid1DBTV1->CellSelect, c.cellSelect);
    EXPECT_EQ(d.cxCheckBoxExcludeArchived->Visible(), !c.checkIn);
    if (!c.checkIn) EXPECT_EQ(d.cxRadioButtonExistingGroups->Enabled(), std::string(c.basis) != "Household Names");
  }
}

TEST_F(FrameTest, TheRunHoldsMaintenanceModeAndEndsItsFrameOnEveryPath) {
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  d.FCheckoutBasis = "Club Names";
  struct Case {
    bool raises;
    int32_t keyOut;
    const char* basis;
  } cases[] = {{false, 3, "Club Names"}, {false, 0, ""}, {true, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raises);
    bool seen = false;
    d.Run = [&](TRunDlg& w) {
      seen = true;
      EXPECT_TRUE(Main().RunningMergeOrCheckin);
      EXPECT_TRUE(Main().FInMaintenanceMode);
      EXPECT_EQ(w.cxButtonCancel->Caption(), "Cancel");
      if (c.keyOut > 0) GroupOut(c.keyOut);
      w.FCheckoutBasis = "Club Names";
      if (c.raises) throw std::runtime_error("the copy failed");
    };
    d.cxButtonRun->SetEnabled(true);
    if (c.raises) {
      EXPECT_THROW(d.cxButtonRunClick(d.cxButtonRun), std::runtime_error);
    } else {
      ui().Click(d.cxButtonRun);
    }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(Main().RunningMergeOrCheckin);
    EXPECT_FALSE(Main().FInMaintenanceMode);
    EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
    EXPECT_EQ(Value("select Checkout_Basis from Administration"), c.basis);
    EXPECT_FALSE(d.cxButtonRun->Enabled());
    EXPECT_EQ(d.cxButtonCancel->Caption(), "&Close");
    Exec("delete from Club_Checkout");
  }
}

TEST_F(FrameTest, ASecondUserLoggedInBeforeRunStopsIt) {
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  Exec("update DB_User set Is_Logged_In = True where User_ID <> 100");
  d.cxButtonRun->SetEnabled(true);
  ui().Click(d.cxButtonRun);
  EXPECT_EQ(d.Runs, 0);
  EXPECT_FALSE(d.cxButtonRun->Enabled());
  EXPECT_EQ(d.cxLabelStep4->Caption(), "Step 4. [ Unable to run Check-out because more than one user is logged in ]");
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
}

TEST_F(FrameTest, ClosingClearsErrantKeysOnlyWithNoGroupOutInThePrimary) {
  struct Case {
    const char* name;
    int32_t groupKey;
    bool primary;
    bool cleared;
  } cases[] = {{"no group out", 0, true, true}, {"a group out", 5, true, false}, {"a Secondary", 0, false, false}};
  int32_t next = 90001;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("update Person set IsCheckedOut = False, Checkout_Key = null");
    Exec("delete from Club_Checkout");
    const std::vector<int32_t> ids = {Member(next, "Ann", "Sparks"), Member(next + 1, "Bea", "Sparks"),
                                      Member(next + 2, "Cal", "Sparks")};
    next += 3;
    Exec("update Person set IsCheckedOut = True, Checkout_Key = 11 where Person_ID in (" + std::to_string(ids[0]) +
         ", " + std::to_string(ids[1]) + ")");
    Exec("update Person set IsCheckedOut = True, Checkout_Key = 12 where Person_ID = " + std::to_string(ids[2]));
    if (c.groupKey > 0) GroupOut(c.groupKey);
    Exec("update Club_Checkout set IsSelected = True");
    SetIsPrimaryDatabase(c.primary);
    Wizard().FCheckoutBasis = "Club Names";
    if (c.cleared)
      ui().Expect(Box::Information(
          "2 errant Checkout_Key value(s) were cleared from the Person table, 3 records were updated.\r\nThe issue "
          "has been resolved, but if this happens again, please contact tech support."));
    Wizard().Close();
    delete FWizard;
    FWizard = nullptr;
    EXPECT_EQ(Count("Person where Checkout_Key > 0"), c.cleared ? 0 : 3);
    EXPECT_EQ(Count("Club_Checkout where IsSelected = True"), 0);
    EXPECT_EQ(Value("select Checkout_Basis from Administration"), c.groupKey > 0 ? "Club Names" : "");
    EXPECT_EQ(SettingsIniFile()->ReadString(SettingsSection, "NumberOfCheckoutKeysInUse", ""),
              std::to_string(GetNumberOfCheckoutKeysInUse()));
    EXPECT_TRUE(Main().NeedToRefreshHomePageAttendance);
    Main().NeedToRefreshHomePageAttendance = false;
    SetIsPrimaryDatabase(true);
  }
}

TEST_F(FrameTest, TheLogIsSavedUnderTheProceduresNameAndPrintedOnLetter) {
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  d.AddLogLine("First line");
  d.AddLogLine("Second line");
  const std::string file = Dir().File("saved.txt");
  ui().Expect(FileSave("Save the log file as")).Answer(file);
  d.cxButtonSaveTheLogClick(d.cxButtonSaveTheLog);
  EXPECT_EQ(ui().LastFileDialog().fileName, "KS Check-out Log 12-16-2026.txt");
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "First line\r\nSecond line\r\n");

  TPageModel pages;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
    pages = preview.Model();
    preview.SetModalResult(mrOk);
  });
  d.cxButtonPrintClick(d.cxButtonPrint);
  ASSERT_EQ(pages.Pages.size(), 1u);
  EXPECT_NEAR(pages.Pages[0].Width, Inches(8.5), 1);
  std::vector<std::string> texts;
  for (const TPageItem& item : pages.Pages[0].Items)
    if (item.Kind == TPageItemKind::Text) texts.push_back(item.Text);
  const auto first = std::find(texts.begin(), texts.end(), "First line");
  ASSERT_NE(first, texts.end());
  EXPECT_EQ(*(first + 1), "Second line");
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("12/16/2026", 0) == 0; }));

  d.FSuppressEvents = true;
  d.cxRadioButtonCheckIn->SetChecked(true);
  ui().Expect(FileSave("Save the log file as")).Cancel();
  d.cxButtonSaveTheLogClick(d.cxButtonSaveTheLog);
  EXPECT_EQ(ui().LastFileDialog().fileName, "KS Check-in Log 12-16-2026.txt");
}

// The utilities window as a stand-in that records its modes.
class TBackupStandIn : public TForm, public IDatabaseUtilitiesDialog {
 public:
  using TForm::TForm;
  std::vector<std::string> Modes;
  void SetIsRestoreOnly(bool) override { Modes.push_back("restore only"); }
  void SetIsRepairOnly(bool) override { Modes.push_back("repair only"); }
  void SetIsBackupOnly(bool aValue) override { Modes.push_back(aValue ? "backup only" : "not backup only"); }
  void SetIsBackupAndRestore(bool) override { Modes.push_back("backup and restore"); }
  void SetIsOptimizeAndRepair(bool) override { Modes.push_back("optimize and repair"); }
  void SetIsOptimizeOnly(bool) override { Modes.push_back("optimize only"); }
};

TEST_F(FrameTest, TheBackupButtonOpensTheBackupOnlyWhileRefreshWaits) {
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  TFormManager::RegisterDialogClass(DatabaseUtilitiesDialogClass,
                                    [](TComponent* aOwner) -> TForm* { return new TBackupStandIn(aOwner); });
  bool shown = false;
  ui().ExpectModal<TBackupStandIn>([&](TBackupStandIn& backup, TUiDriver&) {
    shown = true;
    EXPECT_EQ(backup.Modes, std::vector<std::string>{"backup only"});
    d.cxMemoStatus->SetText("");
    d.cxButtonRefreshClick(d.cxButtonRefresh);
    EXPECT_EQ(d.StatusLines().Count(), 0) << "Refresh did nothing";
    backup.SetModalResult(mrOk);
  });
  ui().Click(d.cxButtonBackup);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(d.FBackupWindowOpen);
  TFormManager::UnregisterDialogClass(DatabaseUtilitiesDialogClass);
}

TEST_F(FrameTest, TheBackupButtonNeedsTheUtilities) {
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  TFormManager::UnregisterDialogClass(DatabaseUtilitiesDialogClass);
  ui().Expect(Box::Information(UtilitiesNotAvailableMessage));
  ui().Click(d.cxButtonBackup);
}

TEST_F(FrameTest, TheAdministrationWindowMakesTheWizardThroughItsClass) {
  RegisterMaintenanceWindows();
  TForm* form = TFormManager::CreateDialog(DataMergeDialogClass, Application);
  ASSERT_NE(form, nullptr);
  auto* merge = dynamic_cast<TFormDataMergeDlg*>(form);
  ASSERT_NE(merge, nullptr);
  merge->SetInterfaceMode("CheckOutIn");
  EXPECT_EQ(merge->FInterfaceMode, "CheckOutIn");
  delete form;
}


// The main window's routines, recording the minute timer and the caption.
class TRecordingMain : public TMainWindowRoutines {
 public:
  std::vector<std::string> Calls;
  void SetMinuteTimerEnabled(bool aOn) override { Calls.push_back(aOn ? "timer on" : "timer off"); }
  void SetFormCaption() override { Calls.push_back("caption"); }
};

TEST_F(FrameTest, TheRunStopsTheTimerRefreshesTheCaptionAndSetsTheStepTextsAgainAfterASecond) {
  TRecordingMain main;
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  std::vector<std::string> during;
  TDateTime ended = 0;
  d.Run = [&](TRunDlg& w) {
    during = main.Calls;
    EXPECT_TRUE(main.RunningMergeOrCheckin);
    w.cxLabelStep4->SetCaption("running");
    ended = UiNow();
  };
  d.cxButtonRun->SetEnabled(true);
  ui().Click(d.cxButtonRun);
  // Maintenance mode's start and end refresh the caption too.
  EXPECT_EQ(during, (std::vector<std::string>{"timer off", "caption"}));
  EXPECT_EQ(main.Calls, (std::vector<std::string>{"timer off", "caption", "caption", "caption", "timer on"}));
  EXPECT_FALSE(main.RunningMergeOrCheckin);
  EXPECT_EQ(d.cxLabelStep4->Caption(), "Step 4. Click \"Run\" to begin the check-out procedure");
  EXPECT_GE((UiNow() - ended) * 86400.0, 1.0 - 1e-6) << "the texts are set again a second after the run";
}

TEST_F(FrameTest, ARunThatRaisesShowsOneErrorAndStillEndsItsFrame) {
  TRecordingMain main;
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  d.Run = [](TRunDlg&) { throw std::runtime_error("the copy failed"); };
  d.cxButtonRun->SetEnabled(true);
  ui().Expect(Box::Error("the copy failed."));
  ui().Click(d.cxButtonRun);
  EXPECT_EQ(main.Calls, (std::vector<std::string>{"timer off", "caption", "caption", "caption", "timer on"}));
  EXPECT_FALSE(main.RunningMergeOrCheckin);
  EXPECT_FALSE(main.FInMaintenanceMode);
  EXPECT_EQ(Value("select InMaintenanceMode from Administration"), "False");
  EXPECT_FALSE(d.cxButtonRun->Enabled());
}

TEST_F(FrameTest, CancelDuringACheckInRunAsksItToStopAndClosesTheWindowAfterIt) {
  GroupOut(7);
  auto* w = MakeForm<TCancelDlg>(Application);
  w->SetInterfaceMode("CheckOutIn");
  bool ran = false, visibleAfterCancel = false, cancelSeen = false;
  w->CheckinRun = [&](TCancelDlg& aWindow) {
    ran = true;
    EXPECT_EQ(aWindow.cxButtonCancel->Caption(), "Cancel");
    ui().Click(aWindow.cxButtonCancel);
    cancelSeen = aWindow.FCancelRequested;
    visibleAfterCancel = aWindow.Visible();
  };
  ui().ExpectModal<TCancelDlg>([&](TCancelDlg& aWindow, TUiDriver& drv) {
    drv.Click(aWindow.cxRadioButtonCheckIn);
    aWindow.cxButtonRun->SetEnabled(true);
    drv.Click(aWindow.cxButtonRun);
  });
  EXPECT_EQ(ShowModalAndFree(w), mrCancel);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(cancelSeen) << "the run reads the cancel flag";
  EXPECT_TRUE(visibleAfterCancel) << "the window stays until the run ends";
}

TEST_F(FrameTest, TheResetOfOneClubGroupKeepsCheckInWhileAnotherIsOutAndRefreshesTheCaption) {
  TRecordingMain main;
  GroupOut(7);
  Exec("insert into Club_Checkout (SecondaryDb_Name, Club_Names, Checkout_Key, IsCheckedOut, IsSelected) "
       "values ('Trek', '\"Trek\"', 8, True, False)");
  Exec("update Administration set Checkout_Basis = 'Club Names'");
  TRunDlg& d = Wizard();
  ui().Click(d.cxRadioButtonCheckOut);
  ASSERT_EQ(d.cxPageControlStep3->ActivePage(), d.cxTabSheetExistingGroups);
  ASSERT_TRUE(d.tblClub_Checkout->Locate("SecondaryDb_Name", Variant(std::string("Sparks")), {}));
  main.Calls.clear();
  ui().Expect(Box::Question("Are you sure you want to reset the records in the \r\nSparks group").Prefix());
  ui().Expect(Box::Information("All records in the Sparks group have been reset."));
  d.mnuResetClubAsBeingCheckedInClick(nullptr);
  EXPECT_EQ(Rows("select SecondaryDb_Name from Club_Checkout where Checkout_Key > 0"), "Trek");
  EXPECT_TRUE(d.cxRadioButtonCheckIn->Enabled()) << "Trek is still out";
  EXPECT_EQ(main.Calls, std::vector<std::string>{"caption"});
}

// Opened as the administration window opens it, a check-out of Sparks to a
// drive from the first choice to the completion box, closed; opened again,
// the group is out and Check-In is offered.
TEST_F(FrameTest, ACheckOutOfSparksFromOpeningToReopening) {
  std::ofstream(Dir().File("keystead")) << "#!/bin/sh\n";
  RegisterMaintenanceWindows();
  const auto open = [&](const std::function<void(TFormDataMergeDlg&, TUiDriver&)>& aScript) {
    TForm* form = TFormManager::CreateDialog(DataMergeDialogClass, Application);
    ASSERT_NE(form, nullptr);
    dynamic_cast<IDataMergeDialog&>(*form).SetInterfaceMode("CheckOutIn");
    bool shown = false;
    ui().ExpectModal<TFormDataMergeDlg>([&](TFormDataMergeDlg& w, TUiDriver& drv) {
      shown = true;
      aScript(w, drv);
    });
    EXPECT_EQ(ShowModalAndFree(form), mrCancel);
    EXPECT_TRUE(shown);
  };
  open([&](TFormDataMergeDlg& w, TUiDriver& drv) {
    EXPECT_FALSE(w.cxRadioButtonCheckIn->Enabled());
    drv.Click(w.cxRadioButtonCheckOut);
    ASSERT_TRUE(drv.Select(w.cxDBShellComboBoxDrive, Root("usb1")));
    ASSERT_TRUE(w.cxRadioButtonClubNames->Checked());
    drv.Check(w.cxCheckListBoxClubNames, "Sparks", true);
    EXPECT_EQ(w.cxTextEditSecondaryDbName->Text(), "Sparks");
    ASSERT_GT(w.FNumberOfMembersSelected, 0);
    ASSERT_TRUE(w.cxButtonRun->Enabled());
    EXPECT_EQ(w.cxLabelStep4->Caption(), "Step 4. Click \"Run\" to begin the check-out procedure")
        << "the drive chosen has room";
    drv.Expect(Box::Information("The Check-out procedure completed with " +
                                std::to_string(w.FNumberOfMembersSelected) + " member records")
                   .Prefix());
    drv.Click(w.cxButtonRun);
    const std::vector<std::string> log = Lines(w.LogLines());
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& l) { return l.rfind("Check-out procedure completed: ", 0) == 0; }));
    EXPECT_TRUE(fs::exists(Root("usb1") + "Keystead/Data/Person.dat"));
    drv.Click(w.cxButtonCancel);
  });
  // The closed window is freed when the program's loop turns.
  Application->ProcessMessages();
  EXPECT_EQ(Rows("select SecondaryDb_Name, IsCheckedOut from Club_Checkout where Checkout_Key > 0"), "Sparks,True");
  EXPECT_EQ(Value("select Checkout_Basis from Administration"), "Club Names");
  open([&](TFormDataMergeDlg& w, TUiDriver& drv) {
    EXPECT_TRUE(w.cxRadioButtonCheckIn->Enabled());
    const std::vector<std::string> status = Lines(w.StatusLines());
    EXPECT_TRUE(Has(status, "- Sparks")) << w.cxMemoStatus->Text();
    drv.Click(w.cxButtonCancel);
  });
}

}  // namespace
}  // namespace kstest::foundation
