// The new club year set-up wizard over a copy of the starting DATA folder
// with a new club year 2027-2028 (weekly, after 2026-2027): its defaults, the
// backup gate, the year list, the clubs and the club assignment chart of the
// new year, the date checks, the gates of "Begin Processing", the run in its
// transaction and the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/form_manager_windows.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_window.h"
#include "platform/report/preview.h"
#include "platform/ui/application.h"
#include "tests/app/programme/checkin_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

const TDateTime kWed = EncodeDate(2027, 9, 8);      // a Wednesday
const TDateTime kWedEnd = EncodeDate(2028, 5, 24);  // a Wednesday
const TDateTime kSun = EncodeDate(2027, 9, 12);

class NewYearWizardTest : public CheckInTest {
 protected:
  void SetUp() override {
    CheckInTest::SetUp();
    Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', 2, 7)");
    Years = new TComboBox(Shell().Main);
    Years->SetName("cxComboBoxCurrentClubYear");
    Years->SetParent(Shell().Main);
    Years->Items.Add("2026-2027");
    Years->SetItemIndex(0);
    BackupDaysAgo(0.5);
  }
  void TearDown() override {
    if (W != nullptr) delete W;
    Exec("drop table if exists \"\\Memory\\MemTableGenClubForNYS\"");
    CheckInTest::TearDown();
  }
  void BackupDaysAgo(double aDays) { ExecAt("update Administration set Last_Backup = :vMoment", UiNow() - aDays); }
  TFormNewYearSetup* Open() {
    W = MakeForm<TFormNewYearSetup>(Application);
    W->Show();
    Application->ProcessMessages();
    return W;
  }
  void Page(const char* aCaption) { EXPECT_TRUE(ui().Select(W->cxPageControlNewYearSetup, aCaption)); }
  // Step 1 with the year chosen.
  void Choose(const std::string& aYear) {
    Page("Step 1 - Session Dates");
    EXPECT_TRUE(ui().Select(W->cxComboBoxNewClubYear, aYear));
  }
  void Pick(TDateEdit* aEdit, TDateTime aDate) {
    Application->Dispatch(aEdit, [&] { aEdit->UserPickDate(aDate); });
    Application->ProcessMessages();
  }
  // The year chosen, both dates of Step 1a picked from 8 September 2027
  // to 24 May 2028.
  void ChooseWithDates() {
    Choose("2027-2028");
    Pick(W->cxDateEditStartingDate, kWed);
    ui().Focus(W->cxDateEditEndingDate);
    Pick(W->cxDateEditEndingDate, kWedEnd);
    ui().Focus(W->cxDateEditStartingDate);
  }
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    const TStringList l = W->LogLines();
    for (int i = 0; i < l.Count(); ++i) lines.push_back(l[i]);
    return lines;
  }
  TFormNewYearSetup* W = nullptr;
  TComboBox* Years = nullptr;
};

// ---- defaults ------------------------------------------------------------------------------------

TEST_F(NewYearWizardTest, TheChoicesStartAtTheirDefaults) {
  Exec("update \"Option\" set SetMedicalReleaseOnRegister = True, SetActivityPermissionOnRegister = False, "
       "SetPhotoPermissionOnRegister = True, SetTravelPermissionOnRegister = False, SetOtherPermissionOnRegister = "
       "False");
  ASSERT_EQ(Value("select Fund from Gen_Donation_Fund where IsDefault = True"), "General");
  Open();
  for (TComboBox* c : {W->cxComboBoxGradeLevelBump, W->cxComboBoxClubPromotion, W->cxComboBoxClearTeamColor,
                       W->cxComboBoxClearTeamName, W->cxComboBoxClearLeaderAssignment, W->cxComboBoxClearCode,
                       W->cxComboBoxClearLITClubs, W->cxComboBoxWaiveFees, W->cxComboBoxResetActive,
                       W->cxComboBoxResetPoints, W->cxComboBoxResetVisitors, W->cxComboBoxResetUniform})
    EXPECT_EQ(c->Text(), "Yes") << c->Name();
  EXPECT_EQ(W->cxComboBoxClearLeadershipRoles->Text(), "No");
  EXPECT_EQ(W->cxComboBoxOfferingFund->Text(), "General");
  EXPECT_EQ(W->DefaultOfferingFund, "General");
  const std::vector<bool> permissions = {W->cxCheckBoxMedicalRelease->Checked(), W->cxCheckBoxActivity->Checked(),
                                         W->cxCheckBoxPhotoUse->Checked(), W->cxCheckBoxTravel->Checked(),
                                         W->cxCheckBoxOther->Checked()};
  EXPECT_EQ(permissions, (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(W->cxDateEditArchiveClubbers->Date(), EncodeDate(2026, 1, 1));
  EXPECT_EQ(W->cxDateEditArchiveLeaders->Date(), EncodeDate(2026, 1, 1));
  EXPECT_TRUE(W->cxCheckBoxArchiveClubbers->Checked());
  EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
  delete W;
  W = nullptr;

  // Without a default fund "Missions" is made the default.
  Exec("update Gen_Donation_Fund set IsDefault = False");
  Exec("delete from Gen_Donation_Fund where Fund = 'Missions'");
  const int funds = Count("Gen_Donation_Fund");
  ASSERT_EQ(Count("Gen_Donation_Fund where Fund = 'Missions'"), 0);
  Open();
  EXPECT_EQ(W->cxComboBoxOfferingFund->Text(), "Missions");
  EXPECT_EQ(Count("Gen_Donation_Fund"), funds + 1);
  EXPECT_EQ(Rows("select Fund from Gen_Donation_Fund where IsDefault = True"), "Missions");
}

TEST_F(NewYearWizardTest, ShowNewYearSetupKeepsOneWindow) {
  ShowNewYearSetup();
  std::vector<TFormNewYearSetup*> open;
  for (TForm* f : Application->Forms())
    if (auto* w = dynamic_cast<TFormNewYearSetup*>(f)) open.push_back(w);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_TRUE(open.front()->Visible());
  EXPECT_EQ(open.front()->FormStyle(), TFormStyle::fsStayOnTop);
  ShowNewYearSetup();
  int count = 0;
  for (TForm* f : Application->Forms()) count += dynamic_cast<TFormNewYearSetup*>(f) != nullptr;
  EXPECT_EQ(count, 1);
  W = open.front();
}

TEST_F(NewYearWizardTest, AFirstSetUpStartsWithoutPromotionsResetsOrClears) {
  Exec("delete from Club_Session");
  Open();
  EXPECT_TRUE(W->FFirstTimeNewYearSetup);
  for (TComboBox* c : {W->cxComboBoxGradeLevelBump, W->cxComboBoxClubPromotion, W->cxComboBoxResetActive,
                       W->cxComboBoxResetVisitors, W->cxComboBoxResetUniform, W->cxComboBoxClearTeamColor,
                       W->cxComboBoxClearTeamName, W->cxComboBoxClearLeaderAssignment, W->cxComboBoxClearCode,
                       W->cxComboBoxClearLITClubs, W->cxComboBoxClearLeadershipRoles})
    EXPECT_EQ(c->Text(), "No") << c->Name();
  EXPECT_EQ(W->cxComboBoxResetPoints->Text(), "Yes");
  EXPECT_EQ(W->cxComboBoxWaiveFees->Text(), "Yes");
}

// ---- the backup gate --------------------------------------------------------------------------------

TEST_F(NewYearWizardTest, AnOldOrMissingBackupDisablesTheRun) {
  struct Case {
    double days;  // below 0: no backup date
    const char* caption;
    const char* label;
  } cases[] = {
      {1.2, "New Year Setup", ""},
      {2.1, "New Year Setup:  ** disabled because the last backup was created 2 days ago. >>>",
       "This utility is disabled because the last backup was created 2 days ago. "},
      {-1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    if (c.days < 0)
      Exec("update Administration set Last_Backup = NULL");
    else
      BackupDaysAgo(c.days);
    Open();
    const bool old = c.days < 0 || c.days >= 2;
    if (c.days >= 0) {
      EXPECT_EQ(W->Caption(), c.caption);
      EXPECT_EQ(W->cxLabelBackupMessage->Caption(), c.label);
    } else {
      EXPECT_EQ(W->Caption().rfind("New Year Setup:  ** disabled because the last backup was created ", 0), 0u);
    }
    EXPECT_EQ(W->cxLabelBackupMessage->Color() == clYellow, old);
    EXPECT_EQ(W->cxButtonSaveTheNYSLog->Enabled(), !old);
    EXPECT_FALSE(W->cxButtonPrintTheLog->Enabled());
    EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
    Page("Step 1 - Session Dates");
    EXPECT_EQ(W->cxComboBoxNewClubYear->Enabled(), !old);
    if (old)
      EXPECT_EQ(W->cxLabelMeetingInterval->Caption(), "<- You must run the backup utility before you can run NYS");
    delete W;
    W = nullptr;
  }
}

// The utilities dialog as the backup leaves it: Last_Backup written now.
class TBackupStandIn : public TForm, public IDatabaseUtilitiesDialog {
 public:
  explicit TBackupStandIn(TComponent* aOwner) : TForm(aOwner) {}
  void SetIsRestoreOnly(bool) override {}
  void SetIsRepairOnly(bool) override {}
  void SetIsBackupOnly(bool Value) override { BackupOnly = Value; }
  bool BackupOnly = false;
};

TEST_F(NewYearWizardTest, TheBackupButtonRunsTheUtilitiesAndChecksTheBackupAgain) {
  BackupDaysAgo(3);
  Open();
  ui().Expect(Box::Information(UtilitiesNotAvailableMessage));
  EXPECT_TRUE(ui().Click(W->cxButtonBackup));
  EXPECT_NE(W->Caption(), "New Year Setup");

  TFormManager::RegisterDialogClass(DatabaseUtilitiesDialogClass,
                                    [](TComponent* aOwner) -> TForm* { return new TBackupStandIn(aOwner); });
  bool backupOnly = false;
  TFormStyle styleMeanwhile = TFormStyle::fsStayOnTop;
  ui().ExpectModal<TBackupStandIn>([&](TBackupStandIn& d, TUiDriver&) {
    backupOnly = d.BackupOnly;
    styleMeanwhile = W->FormStyle();
    ExecAt("update Administration set Last_Backup = :vMoment", UiNow());
    d.SetModalResult(mrOk);
  });
  EXPECT_TRUE(ui().Click(W->cxButtonBackup));
  TFormManager::UnregisterDialogClass(DatabaseUtilitiesDialogClass);
  EXPECT_TRUE(backupOnly);
  EXPECT_EQ(styleMeanwhile, TFormStyle::fsNormal);
  EXPECT_EQ(W->FormStyle(), TFormStyle::fsStayOnTop);
  EXPECT_EQ(W->Caption(), "New Year Setup");
  EXPECT_EQ(W->cxLabelBackupMessage->Caption(), "");
  EXPECT_TRUE(W->cxButtonSaveTheNYSLog->Enabled());
}

// ---- cautions -----------------------------------------------------------------------------------

TEST_F(NewYearWizardTest, CheckedOutCopiesAndBlankGendersAndGradesAreShown) {
  Exec("insert into Club_Checkout (SecondaryDb_Name, IsSelected, IsCheckedOut, Checkout_Key) values ('Copy', True, "
       "True, 7)");
  const char* clubbers = "Member_Type = 'Clubber' and Status <> 'Graduated' and Status <> 'Archived'";
  Exec(std::string("update Person set Gender = 'Female' where (Gender is null or Gender = '') and ") + clubbers);
  Exec(std::string("update Person set Grade = '3' where (Grade is null or Grade = '') and ") + clubbers);
  const std::string ids = Rows(std::string("select Person_ID from Person where ") + clubbers + " order by Person_ID");
  const size_t bar = ids.find('|');
  ASSERT_NE(bar, std::string::npos);
  const std::string first = ids.substr(0, bar);
  const std::string second = ids.substr(bar + 1, ids.find('|', bar + 1) - bar - 1);
  Exec("update Person set Gender = '' where Person_ID in (" + first + ", " + second + ")");
  Exec("update Person set Grade = NULL where Person_ID = " + first);

  ui().Expect(Box::Warning(kCheckedOutCaution));
  Open();
  EXPECT_FALSE(W->cxComboBoxNewClubYear->Enabled());
  EXPECT_TRUE(W->cxLabelCaution->Visible());
  EXPECT_EQ(W->cxLabelCaution->Caption(),
            "Caution:  There are 2 clubbers with a blank Gender field.  There are 1 clubbers with a blank Grade "
            "field.  The New Year Setup procedure will not be able to assign clubbers to the correct club without "
            "this data. (click here to refresh the count after you have edited records)");
  Page("Step 1 - Session Dates");
  EXPECT_TRUE(W->cxLabelCaution2->Visible());
  EXPECT_EQ(W->cxLabelCaution2->Caption(), kCheckedOutCaution);
  // The counts follow the edits when the label is clicked.
  Exec(std::string("update Person set Gender = 'Male', Grade = '4' where ") + clubbers +
       " and (Gender = '' or Grade is null)");
  Page("Introduction");
  EXPECT_FALSE(W->cxLabelCaution->Visible());
}

// ---- the year list and the year's clubs ---------------------------------------------------------------

TEST_F(NewYearWizardTest, TheYearListOffersOnlyYearsWithoutClubDates) {
  Open();
  Page("Step 1 - Session Dates");
  EXPECT_EQ(W->cxComboBoxNewClubYear->Items.IndexOf("2027-2028"), 0);
  EXPECT_EQ(W->cxComboBoxNewClubYear->Items.IndexOf("2026-2027"), -1);
  // Closing the list without a choice.
  ui().Expect(Box::Information("If the Club Year you need is not in the list, you can add it under Admin > Generic "
                               "Lookups."));
  Application->Dispatch(W->cxComboBoxNewClubYear, [&] {
    W->cxComboBoxNewClubYear->OnDropDown(W->cxComboBoxNewClubYear);
    W->cxComboBoxNewClubYear->OnCloseUp(W->cxComboBoxNewClubYear);
  });
  // Without a new year.
  Exec("delete from Gen_Club_Year where Club_Year = '2027-2028'");
  ui().Expect(Box::Information("No new Club Year values have been entered yet. To add a new generic Club Year value, "
                               "close this New Year Setup form and go to Admin > Generic Lookups and select the "
                               "category \"Club Years\"."));
  ui().Expect(Box::Information("If the Club Year you need is not in the list, you can add it under Admin > Generic "
                               "Lookups."));
  Application->Dispatch(W->cxComboBoxNewClubYear, [&] {
    W->cxComboBoxNewClubYear->OnDropDown(W->cxComboBoxNewClubYear);
    W->cxComboBoxNewClubYear->OnCloseUp(W->cxComboBoxNewClubYear);
  });
  EXPECT_EQ(W->cxComboBoxNewClubYear->Items.Count(), 0);
}

TEST_F(NewYearWizardTest, ChoosingTheYearCopiesThePriorYearsClubsAndChart) {
  const int priorRows = Count("Gen_Club_Assignment where Club_Year = '2026-2027'");
  ASSERT_GT(priorRows, 0);
  Exec("update Gen_Club_Assignment set Grade_Sequence = 99 where Club_Year = '2026-2027'");
  Open();
  Choose("2027-2028");
  EXPECT_EQ(W->cxLabelMeetingInterval->Caption(), "ONE Session Date will be created each week on the same weekday:");
  EXPECT_EQ(W->cxGroupBoxClubs->Caption(), "b) Establish clubs that will be active in the 2027-2028 club year:");
  EXPECT_EQ(Main().NYS_Meeting_Interval, 7);
  EXPECT_EQ(Rows("select Base_Club, Club_Name, Logical_Order from \"\\Memory\\MemTableGenClubForNYS\""),
            Rows("select Base_Club, Club_Name, Logical_Order from Gen_Club_Name where Club_Year = '2026-2027' and "
                 "Club_Status = 'Active' order by Logical_Order"));
  EXPECT_EQ(Count("\"\\Memory\\MemTableGenClubForNYS\" where Starting_Date is null and Ending_Date is null and "
                  "Meeting_Day is null"),
            6);
  EXPECT_EQ(Count("Gen_Club_Assignment where Club_Year = '2027-2028'"), priorRows);
  EXPECT_EQ(Count("Gen_Club_Assignment n join Gen_Club_Assignment p on p.Grade = n.Grade and p.Gender = n.Gender "
                  "and p.Club_Name = n.Club_Name where n.Club_Year = '2027-2028' and p.Club_Year = '2026-2027'"),
            priorRows);
  EXPECT_EQ(Rows("select Grade, Grade_Sequence from Gen_Club_Assignment where Club_Year = '2027-2028' and Grade in "
                 "('P1', 'K', '4') group by Grade, Grade_Sequence order by Grade_Sequence"),
            "P1,0|K,3|4,7");
  EXPECT_EQ(W->cxGridClubAssignmentTV1Club_Name->Caption, "Club Name in 2027-2028");
  EXPECT_EQ(W->cxGridClubAssignmentTV1->DataController().RecordCount(), priorRows);
}

TEST_F(NewYearWizardTest, AYearWithoutPriorClubsStartsWithTheDefaultClubsOfItsKind) {
  struct Case {
    const char* year;
    int interval;
    const char* clubs;
  } cases[] = {
      {"2027-2028", 7,
       "Ravir,Ravir|Puggles,Puggles|Cubbies,Cubbies|Sparks,Sparks|Truth & Training,Truth & Training|Trek,Trek|"
       "Journey,Journey"},
      {"VBS 2027", 1,
       "VBS,VBS|VBS,Pre-School|VBS,Kindergarten|VBS,1st Grade|VBS,2nd Grade|VBS,3rd Grade|VBS,4th Grade|VBS,5th "
       "Grade|VBS,6th Grade"},
      {"Summer 27", 1, ""},
  };
  Exec("update Gen_Club_Name set Club_Status = 'Inactive' where Club_Year = '2026-2027'");
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('VBS 2027', 3, 1)");
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('Summer 27', 4, 1)");
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    Choose(c.year);
    EXPECT_EQ(W->NewYearMeetingInterval, c.interval);
    EXPECT_EQ(Rows("select Base_Club, Club_Name from \"\\Memory\\MemTableGenClubForNYS\""), c.clubs);
  }
  EXPECT_EQ(W->cxLabelMeetingInterval->Caption(), "Session Dates will be created on CONSECUTIVE days from:");
}

// ---- dates ----------------------------------------------------------------------------------------

TEST_F(NewYearWizardTest, TheStartingAndEndingDatesAreChecked) {
  const std::string sameDay =
      "The Starting and Ending Dates in Step 1a must be on the same day of the week. (e.g. Wed-Wed)\r\rNote: If you "
      "will be running more than one club night each week, start by entering matching (e.g. Wednesday to Wednesday) "
      "Starting and Ending dates in in Step 1a.  Then in the Step 1b grid you can edit the Starting and Ending dates "
      "for the club(s) that meet on the alternate night (e.g. Sunday to Sunday).";
  struct Case {
    TDateTime start, end;
    std::string error;  // empty: the dates pass
    bool startFocused;
  } cases[] = {
      {0, kWedEnd,
       "The Starting Date for the new club year must not be blank. Remember to check the date values for each row in "
       "the grid too.",
       true},
      {kWed, 0,
       "The Ending Date for the new club year must not be blank. Remember to check the date values for each row in "
       "the grid too.",
       false},
      {kWedEnd, kWed, "The Starting Date must be prior to the Ending Date.", false},
      {kWed, kWed + 366, "The range of dates entered cannot span more than one year.", false},
      {kWed, kSun, sameDay, false},
      {kWed, kWedEnd, "", false},
  };
  Open();
  Choose("2027-2028");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    W->cxDateEditStartingDate->SetDate(c.start);
    W->cxDateEditEndingDate->SetDate(c.end);
    ui().Focus(W->cxDateEditEndingDate);
    if (!c.error.empty()) ui().Expect(Box::Error(c.error));
    EXPECT_EQ(W->ValidateStartingAndEndingDates(), c.error.empty());
    if (c.error.empty()) continue;
    EXPECT_EQ(W->cxPageControlNewYearSetup->ActivePage(), W->tsStep1);
    EXPECT_TRUE((c.startFocused ? W->cxDateEditStartingDate : W->cxDateEditEndingDate)->Focused());
  }
  // 365 days pass in a year that does not meet weekly; its clubs meet from
  // the start's weekday to the end's.
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('VBS 2027', 3, 1)");
  delete W;
  Open();
  Choose("VBS 2027");
  Pick(W->cxDateEditStartingDate, kWed);
  ui().Focus(W->cxDateEditEndingDate);
  Pick(W->cxDateEditEndingDate, kWed + 365);
  EXPECT_TRUE(W->ValidateStartingAndEndingDates());
  Pick(W->cxDateEditEndingDate, kSun);
  EXPECT_TRUE(W->ValidateStartingAndEndingDates());
  EXPECT_EQ(Count("\"\\Memory\\MemTableGenClubForNYS\" where Meeting_Day = 'Wed-Sun'"), 9);
}

TEST_F(NewYearWizardTest, Step1aDatesFillTheClubRowsAndTheChart) {
  Open();
  Choose("2027-2028");
  // Empty dates show as empty cells.
  TGridView* clubs = W->cxGridGenClubForNYSTV1;
  EXPECT_EQ(clubs->CellText(0, W->cxGridGenClubForNYSTV1Starting_Date), "");
  Pick(W->cxDateEditStartingDate, kWed);
  EXPECT_EQ(Count("\"\\Memory\\MemTableGenClubForNYS\" where Starting_Date = '2027-09-08' and Meeting_Day = "
                  "'Wednesday'"),
            6);
  EXPECT_EQ(Count("Gen_Club_Assignment where Club_Year = '2027-2028' and Club_Name <> '<select a club name>' and "
                  "Meeting_Day <> 'Wednesday'"),
            0);
  EXPECT_EQ(clubs->CellText(0, W->cxGridGenClubForNYSTV1Starting_Date), DateToStr(kWed));
  EXPECT_EQ(clubs->CellText(0, W->cxGridGenClubForNYSTV1Ending_Date), "");
  ui().Focus(W->cxDateEditEndingDate);
  Pick(W->cxDateEditEndingDate, kWedEnd);
  EXPECT_EQ(Count("\"\\Memory\\MemTableGenClubForNYS\" where Ending_Date = '2028-05-24'"), 6);
}

// ---- club rows --------------------------------------------------------------------------------------

TEST_F(NewYearWizardTest, ClubRowsAreCheckedAsTheyArePostedAndDeleted) {
  Open();
  ChooseWithDates();
  ksdb::TKSDBTable* t = W->tblMemTableGenClubforNYS;
  // A base club fills an empty club name.
  t->Append();
  t->FieldByName("Base_Club")->SetAsString("Sparks");
  EXPECT_EQ(t->FieldByName("Club_Name")->AsString(), "Sparks");
  t->FieldByName("Club_Name")->SetAsString("Sparks Sunday");
  t->Post();
  // An empty base club is told and the row still posted.
  t->Append();
  t->FieldByName("Club_Name")->SetAsString("Nobody");
  ui().Expect(Box::Error("The Base Club must not be blank.\r\rNote: If there are records in this grid and you have "
                         "left any fields blank because you do not want to create the Club record in the new club "
                         "year, you should delete the record. To delete a record, select the row and then use the "
                         "minus button at the bottom of the grid."));
  t->Post();
  EXPECT_EQ(Count("\"\\Memory\\MemTableGenClubForNYS\" where Club_Name in ('Nobody', 'Sparks Sunday') and "
                  "Meeting_Day = 'Wednesday' and Starting_Date = '2027-09-08'"),
            2);
  // Deleting "Ravir" and answering No puts a Ravir row back.
  t->Append();
  t->FieldByName("Base_Club")->SetAsString("Ravir");
  t->FieldByName("Logical_Order")->SetAsInteger(99);
  t->Post();
  ASSERT_TRUE(t->Locate("Club_Name", Variant(std::string("Ravir")), {}));
  ui().Expect(Box::Question("Important: You should not delete the Base Club of \"Ravir\".").Prefix()).Answer(mrNo);
  t->Delete();
  EXPECT_EQ(Rows("select Base_Club, Logical_Order, Starting_Date, Meeting_Day from \"\\Memory\\MemTableGenClubForNYS\" "
                 "where Club_Name = 'Ravir'"),
            "Ravir,10,9/8/2027,Wednesday");
  // Leaving the grid with a row without a starting date.
  Exec("update \"\\Memory\\MemTableGenClubForNYS\" set Starting_Date = NULL where Club_Name = 'Nobody'");
  t->Refresh();
  Page("Step 2 - Promotions");
  ui().Expect(Box::Error("If you intend to continue with a New Year Setup, all Starting Dates must be filled in. If "
                         "you do not want to use a particular club in the new year, delete its row from the grid."));
  Application->Dispatch(W->cxGridGenClubForNYS, [&] { W->cxGridGenClubForNYS->OnExit(W->cxGridGenClubForNYS); });
  EXPECT_EQ(W->cxPageControlNewYearSetup->ActivePage(), W->tsStep1);
}

// ---- the club assignment chart --------------------------------------------------------------------

TEST_F(NewYearWizardTest, AssignmentRowsNeedAGradeAndAClubOfTheNewYear) {
  Open();
  ChooseWithDates();
  ksdb::TKSDBTable* a = W->tblGenClubAssignmentforNYS;
  const int before = Count("Gen_Club_Assignment where Club_Year = '2027-2028'");
  a->Append();
  a->FieldByName("Gender")->SetAsString("Male");
  ui().Expect(Box::Error("A Grade must be selected before the record can be saved."));
  EXPECT_THROW(a->Post(), EAbort);
  a->FieldByName("Grade")->SetAsString("12");
  ui().Expect(Box::Error("\"Nowhere\" is not a valid Club Name for the 2027-2028 Club Year."));
  a->FieldByName("Club_Name")->SetAsString("Nowhere");
  ui().Expect(Box::Error("\"Nowhere\" is not a valid Club Name for the 2027-2028 Club Year."));
  ui().Expect(Box::Error("A valid Club Name must be selected before the record can be saved."));
  EXPECT_THROW(a->Post(), EAbort);
  a->FieldByName("Club_Name")->SetAsString("Trek");
  a->Post();
  EXPECT_EQ(Rows("select Club_Year, Meeting_Day, Grade_Sequence from Gen_Club_Assignment where Club_Year = "
                 "'2027-2028' and Grade = '12' and Gender = 'Male' and Club_Name = 'Trek'"),
            "2027-2028,Wednesday,18");
  EXPECT_EQ(Count("Gen_Club_Assignment where Club_Year = '2027-2028'"), before + 1);

  // Entering Step 2: a club no longer in Step 1 is reset, empty deadlines
  // take the earliest starting date.
  Exec("update Gen_Club_Assignment set Club_Name = 'Gone' where Club_Year = '2027-2028' and Grade = '12' and Gender "
       "= 'Male' and Club_Name = 'Trek'");
  ASSERT_EQ(W->cxDateEditAge3Deadline->Date(), 0);
  Page("Step 2 - Promotions");
  EXPECT_EQ(Rows("select Club_Name from Gen_Club_Assignment where Club_Year = '2027-2028' and Grade = '12' and "
                 "Gender = 'Male' order by Club_Name"),
            std::string(kSelectAClubName) + "|Journey");
  EXPECT_EQ(W->cxDateEditAge3Deadline->Date(), kWed);
  EXPECT_EQ(W->cxDateEditAge5Deadline->Date(), kWed);
  W->cxDateEditAge3Deadline->SetDate(0);
  ui().Focus(W->cxDateEditAge3Deadline);
  ui().Expect(Box::Warning("The Age 3 Deadline Date is required if you want to promote Grade levels."));
  ui().Focus(W->cxDateEditAge5Deadline);
}

// ---- the gates of "Begin Processing" -----------------------------------------------------------------

TEST_F(NewYearWizardTest, BeginProcessingWaitsForEveryClubToBeAssigned) {
  Open();
  ChooseWithDates();
  Page("Step 2 - Promotions");
  Page("Step 3 - Club Assignments");
  EXPECT_EQ(W->cxLabelMissingClub->Caption(), "");
  EXPECT_TRUE(W->cxButtonBeginProcessing->Enabled());
  EXPECT_GT(W->cxListBoxClubNames->Items.Count(), 0);

  Exec("delete from Gen_Club_Assignment where Club_Year = '2027-2028' and Club_Name = 'Sparks'");
  // Clubs named VBS, Camp or TeamKID and clubs of base club Ravir need none.
  for (const char* extra : {"vbs", "Camp", "TEAMKID"})
    Exec(std::string("insert into \"\\Memory\\MemTableGenClubForNYS\" (Base_Club, Club_Name, Starting_Date, "
                     "Ending_Date) values ('Sparks', '") +
         extra + "', '2027-09-08', '2028-05-24')");
  Exec("insert into \"\\Memory\\MemTableGenClubForNYS\" (Base_Club, Club_Name, Starting_Date, Ending_Date) values "
       "('Ravir', 'Staff', '2027-09-08', '2028-05-24')");
  Page("Step 4 - Resets and Defaults");
  EXPECT_EQ(W->cxLabelMissingClub->Caption(),
            "The club \"Sparks\" established in Step 1 must be identified in the grid below. (Add or edit records as "
            "needed.)");
  EXPECT_TRUE(W->cxLabelMissingClubHeader->Visible());
  EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
  ui().Expect(Box::Error("One or more club names established in Step 1 are not represented in Step 2.").Prefix());
  Page("Step 5 - Run the Procedure");
  EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
  EXPECT_TRUE(W->cxLabelBeginDisabled->Visible());

  Exec("insert into Gen_Club_Assignment (Club_Year, Grade, Gender, Club_Name, Meeting_Day, Grade_Sequence) values "
       "('2027-2028', '1', 'Male', 'Sparks', 'Wednesday', 4)");
  // The graduation box ticked without a grade.
  Page("Step 2 - Promotions");
  ui().Check(W->cxCheckBoxAutoSetToGraduatedInGrade, true);
  W->cxComboBoxGraduatedGrade->SetItemIndex(-1);
  ui().Expect(Box::Warning("To automatically set a clubber's Status to Graduated based on Grade, you must indicate a "
                           "what Grade."));
  Page("Step 5 - Run the Procedure");
  EXPECT_EQ(W->cxPageControlNewYearSetup->ActivePage(), W->tsStep2);
  W->cxComboBoxGraduatedGrade->SetItemIndex(W->cxComboBoxGraduatedGrade->Items.IndexOf("12"));
  Page("Step 5 - Run the Procedure");
  EXPECT_EQ(W->cxLabelMissingClub->Caption(), "");
  EXPECT_TRUE(W->cxButtonBeginProcessing->Enabled());
  EXPECT_FALSE(W->cxLabelBeginDisabled->Visible());

  // Only an Administrator in the Primary database may run it.
  SetIsPrimaryDatabase(false);
  W->SetBeginProcessingEnabled();
  EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
  SetIsPrimaryDatabase(true);
  SetCurrentUser(101, "leader", "Demonstration Leader", "User", 2);
  W->SetBeginProcessingEnabled();
  EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
}

// ---- the run -------------------------------------------------------------------------------------------

// The main window's minute timer as the wizard switches it.
class TTimerRecorder : public TRecordingMainWindow {
 public:
  void SetMinuteTimerEnabled(bool aValue) override { Switches += aValue ? "on;" : "off;"; }
  std::string Switches;
};

TEST_F(NewYearWizardTest, BeginProcessingSetsUpTheYearAndTheLogIsSavedAndPrinted) {
  Exec("update Gen_Donation_Fund set IsDefault = True where Fund_ID <> 1");
  Open();
  ChooseWithDates();
  Page("Step 2 - Promotions");
  Page("Step 4 - Resets and Defaults");
  ASSERT_TRUE(ui().Select(W->cxComboBoxOfferingFund, "General"));
  Page("Step 5 - Run the Procedure");
  ASSERT_TRUE(W->cxButtonBeginProcessing->Enabled());
  ASSERT_EQ(Count("Gen_Club_Name where Club_Year = '2027-2028'"), 0);
  auto recorder = std::make_unique<TTimerRecorder>();
  TTimerRecorder& timer = *recorder;
  TPageControl* mainPages = Shell().Pages;
  bool checkedDuringRun = false;
  std::function<void()> during = [&] {
    if (checkedDuringRun || !W->Running()) return;
    checkedDuringRun = true;
    EXPECT_FALSE(mainPages->Enabled());
    EXPECT_FALSE(W->tsStep5->Enabled());
    EXPECT_FALSE(W->cxButtonCancel->Enabled());
    EXPECT_EQ(timer.Switches, "off;");
    W->Close();
    Application->ProcessMessages();
    EXPECT_TRUE(W->Visible());
    EXPECT_TRUE(Main().RunningNewYearSetup);
  };
  ui().AtNextPump(during);
  W->OnRunMade = [&](TNewYearSetupRun&) { ui().AtNextPump(during); };
  EXPECT_TRUE(ui().Click(W->cxButtonBeginProcessing));
  EXPECT_TRUE(checkedDuringRun);
  EXPECT_EQ(Value("select Current_Club_Year from Administration"), "2027-2028");
  EXPECT_EQ(CurrentClubYear(), "2027-2028");
  EXPECT_EQ(Years->Text(), "2027-2028");
  EXPECT_EQ(Count("Gen_Club_Name where Club_Year = '2027-2028'"), 6);
  EXPECT_EQ(Rows("select Fund from Gen_Donation_Fund where IsDefault = True"), "General");
  EXPECT_TRUE(Main().NeedToRunAdminNYSFollowup);
  EXPECT_TRUE(Main().NeedToRefreshHomePageAttendance);
  EXPECT_FALSE(Main().RunningNewYearSetup);
  EXPECT_EQ(LastRegistrationDate(), CurrentClubDate());
  EXPECT_TRUE(mainPages->Enabled());
  EXPECT_TRUE(W->tsStep5->Enabled());
  EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
  EXPECT_TRUE(W->cxButtonPrintTheLog->Enabled());
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2], "***  The New Year Setup procedure finished at " + DateTimeToStr(UiNow()) + " ***");
  EXPECT_EQ(log.back(), "Please read and follow the recommendations above.");
  EXPECT_EQ(log.front().rfind("The 2027-2028 New Year Setup procedure started ", 0), 0u);

  // The log saved and printed.
  std::string date = DateToStr(UiNow());
  for (char& c : date)
    if (c == '/') c = '-';
  const std::string file = Dir().File("nys log.txt");
  ui().Expect(FileSave("Save the log file as")).Answer(file);
  EXPECT_TRUE(ui().Click(W->cxButtonSaveTheNYSLog));
  EXPECT_EQ(ui().LastFileDialog().fileName, "KSdb_NewYearSetupLog " + date + ".txt");
  EXPECT_EQ(ui().LastFileDialog().filter, "Text File|*.txt");
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string expected;
  for (const std::string& line : log) expected += line + "\r\n";
  EXPECT_EQ(bytes, expected);
  TPageModel pages;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
    pages = preview.Model();
    preview.SetModalResult(mrOk);
  });
  EXPECT_TRUE(ui().Click(W->cxButtonPrintTheLog));
  bool header = false, finished = false;
  for (const TPage& p : pages.Pages)
    for (const TPageItem& item : p.Items) {
      header = header || item.Text == "Keystead db New Year Setup Log";
      finished = finished || item.Text == "Please read and follow the recommendations above.";
    }
  EXPECT_TRUE(header);
  EXPECT_TRUE(finished);

  // "&Close" deletes the club table, starts the timer and opens the tables.
  timer.Switches.clear();
  EXPECT_TRUE(ui().Click(W->cxButtonCancel));
  Application->ProcessMessages();
  W = nullptr;
  EXPECT_EQ(timer.Switches, "on;");
  EXPECT_TRUE(Dm1().tblGen_Club_Name->Active());
  EXPECT_TRUE(Dm1().tblGen_Club_Team_Name->Active());
  EXPECT_THROW(Count("\"\\Memory\\MemTableGenClubForNYS\""), std::exception);
  recorder.reset();
  RegisterMainWindowServices(&Main());
}

TEST_F(NewYearWizardTest, AFailedRunRollsEverythingBack) {
  Open();
  ChooseWithDates();
  Page("Step 2 - Promotions");
  Page("Step 5 - Run the Procedure");
  ASSERT_TRUE(W->cxButtonBeginProcessing->Enabled());
  const std::string people = Rows("select Person_ID, Registration_Current, Grade, Status from Person order by Person_ID");
  const int errors = Count("Error_Log");
  W->OnRunMade = [](TNewYearSetupRun& run) {
    run.BeforePersonSessionRows = [](int32_t) { throw std::runtime_error("disk full"); };
  };
  ui().Expect(Box::Error("An error occurred during the New Year Setup Procedure and the transaction was rolled back. "
                         "The database is as it was before the run.\r\rError: disk full"));
  EXPECT_TRUE(ui().Click(W->cxButtonBeginProcessing));
  EXPECT_EQ(Value("select Current_Club_Year from Administration"), "2026-2027");
  EXPECT_EQ(CurrentClubYear(), "2026-2027");
  EXPECT_EQ(Count("Gen_Club_Name where Club_Year = '2027-2028'"), 0);
  EXPECT_EQ(Count("Club_Session where Club_Year = '2027-2028'"), 0);
  EXPECT_EQ(Count("Role where Club_Year = '2027-2028'"), 0);
  EXPECT_EQ(Rows("select Person_ID, Registration_Current, Grade, Status from Person order by Person_ID"), people);
  EXPECT_EQ(Count("Error_Log"), errors + 1);
  EXPECT_EQ(Count("Error_Log where Error_Description = 'FormNewYearSetup.NewYearSetup: disk full'"), 1);
  const std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], " ");
  EXPECT_EQ(log[log.size() - 2], "***  The New Year Setup procedure did NOT Complete successfully ***");
  EXPECT_EQ(log.back().rfind("***  Every change of the run was rolled back; ", 0), 0u);
  EXPECT_FALSE(Main().RunningNewYearSetup);
  EXPECT_TRUE(W->tsStep5->Enabled());
  EXPECT_TRUE(Shell().Pages->Enabled());
  EXPECT_FALSE(W->cxButtonBeginProcessing->Enabled());
}

TEST_F(NewYearWizardTest, ARefusedRunChangesNothing) {
  Open();
  ChooseWithDates();
  Page("Step 2 - Promotions");
  Page("Step 5 - Run the Procedure");
  ASSERT_TRUE(W->cxButtonBeginProcessing->Enabled());
  // Another copy made the year's calendar meanwhile.
  Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, IsClubDate) values ('2027-2028', "
       "'Sparks', '2027-09-08', 1, True)");
  ui().Expect(Box::Warning("Club Session (calendar) records already exist for 2027-2028, therefore the New Year Setup "
                           "cannot be run again for this year.")
                  .Prefix());
  EXPECT_TRUE(ui().Click(W->cxButtonBeginProcessing));
  EXPECT_EQ(Value("select Current_Club_Year from Administration"), "2026-2027");
  EXPECT_EQ(CurrentClubYear(), "2026-2027");
  EXPECT_EQ(Count("Gen_Club_Name where Club_Year = '2027-2028'"), 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(W->tsStep5->Enabled());
  EXPECT_TRUE(W->cxButtonCancel->Enabled());
  EXPECT_FALSE(Main().RunningNewYearSetup);
}

}  // namespace
}  // namespace kstest::foundation
