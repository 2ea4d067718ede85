// The administration window's General and Options tabs: stored values, the
// church address checks, the options the main window follows at once, the
// dues and meeting-day rules, the default translation, the texts of the
// registration form and the account statement, and the folder paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm1.h"
#include "app/foundation/messages.h"
#include "app/programme/admin_window.h"
#include "platform/ui/dbctrls.h"
#include "tests/app/programme/admin_settings_fixture.h"
#include "tests/app/programme/checkin_fixture.h"

namespace ks {
namespace {

using kstest::foundation::AdminSettingsTest;

TEST_F(AdminSettingsTest, GeneralFieldsAreStoredWhenTheTabChanges) {
  TFormAdmin& a = Tab("&General");
  ui().Retype(a.cxDBTextEditChurchName, "Grace Chapel");
  ui().Select(a.cxPageControlGeneral, "Supply Order - Default Values");
  ui().Retype(a.cxDBTextEditCustomerNumber, "C-7781");
  ui().Select(a.cxPageControlAdmin, "Generic Lookups");
  EXPECT_EQ(Value("select Church_Name from Administration"), "Grace Chapel");
  EXPECT_EQ(Value("select Customer_Number from Order_Default"), "C-7781");
  EXPECT_EQ(a.cbMissionaryState->Items.Count(), Count("Gen_State"));
  EXPECT_GT(a.cbMissionaryState->Items.Count(), 0);
  EXPECT_EQ(a.cbMissionaryState->Items.IndexOf(Value("select State from Gen_State")), 0);
}

TEST_F(AdminSettingsTest, EmptyingTheChurchAddressIsReportedAndTheFieldStaysEmpty) {
  TFormAdmin& a = Tab("&General");
  const std::vector<std::pair<TCustomEdit*, std::string>> cases = {
      {a.cxDBTextEditChurchCity, "City"}, {a.cxDBTextEditChurchPostalCode, "Postal Code"}, {a.cbChurchState, "State"}};
  for (const auto& [edit, what] : cases) {
    SCOPED_TRACE(what);
    ui().Retype(edit, "");
    ui().Expect(Box::Error("Please enter the Church's " + what));
    ui().Focus(a.cxDBTextEditPhone);
    EXPECT_EQ(edit->Text(), "");
  }
  ui().Select(a.cxPageControlAdmin, "Generic Lookups");
  EXPECT_EQ(Value("select City from Administration"), "");
}

TEST_F(AdminSettingsTest, OptionBoxesStoreTheirOwnKindOfValue) {
  struct Case {
    const char* Page;
    TDBCheckBox* TFormAdmin::*Box;
    const char* Column;
    const char* Checked;
    const char* Unchecked;
  };
  const Case cases[] = {
      {"Members", &TFormAdmin::cxDBCheckBoxUseTitleInMailingName, "Use_Title_In_Mailing_Name", "Yes", "No"},
      {"Members", &TFormAdmin::cxDBCheckBoxShowExternalID, "Show_External_ID", "Yes", "No"},
      {"Members", &TFormAdmin::cxDBCheckBoxSkipCityAndState, "SkipCityAndStateFields", "True", "False"},
      {"Misc", &TFormAdmin::cxDBCheckBoxAwardReceived, "Award_Received", "Yes", "No"},
      {"Inventory and Ordering", &TFormAdmin::cxDBCheckBoxAutoOrderCreation, "Auto_Order_Creation", "True", "False"},
      {"System Reminders", &TFormAdmin::cxDBCheckBoxOrderReminderStartup, "OrderReminder_OnStartup", "True", "False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Column);
    TFormAdmin& a = Tab("Options", c.Page);
    TDBCheckBox* box = a.*c.Box;
    const bool now = !box->Checked();
    Tick(box, now);
    ui().Select(a.cxPageControlAdmin, "&General");
    EXPECT_EQ(Option(c.Column), now ? c.Checked : c.Unchecked);
  }
}

TEST_F(AdminSettingsTest, MemberOptionsReachTheMainWindowAtOnce) {
  TFormAdmin& a = Tab("Options", "Members");
  Tick(a.cxDBCheckBoxDeriveGreeting, true);
  EXPECT_TRUE(a.cxDBTextEditGreetingWord->Enabled());
  Tick(a.cxDBCheckBoxDeriveGreeting, false);
  for (TControl* c : std::initializer_list<TControl*>{a.lblGreetingWord, a.cxDBTextEditGreetingWord, a.lblGreetingExample})
    EXPECT_FALSE(c->Enabled()) << c->Name();
  for (bool on : {false, true}) {
    Tick(a.cxDBCheckBoxUseDefaultAreaCode, on);
    EXPECT_EQ(Main().UseDefaultAreacode, on);
  }
}

TEST_F(AdminSettingsTest, LeavingTheSpeedCheckBoxesReloadsTheMainWindowsValuesUnderTheCustomNames) {
  Exec("delete from Custom_Field");
  for (const char* row : {"'SS_Attend', 'Sunday School'", "'Custom_Chkbox1', 'Snack'", "'Custom_Chkbox2', 'Verse'"})
    Exec(std::string("insert into Custom_Field (Table_Name, Field_Name, Display_Name) values ('Person_Session', ") +
         row + ")");
  Exec("update \"Option\" set SpeedCheck_Bonus = False");
  Main().LoadSpeedCheckValues();
  TFormAdmin& a = Tab("Options", "Check-In");
  EXPECT_EQ(a.cxDBCheckBoxSpeedCheckChurch->Caption(), "Sunday School");
  EXPECT_EQ(a.cxDBCheckBoxSpeedCheckCustomChkbox1->Caption(), "Snack");
  EXPECT_EQ(a.cxDBCheckBoxSpeedCheckCustomChkbox2->Caption(), "Verse");
  Tick(a.cxDBCheckBoxSpeedCheckBonus, true);
  EXPECT_FALSE(Main().SpeedCheck_Bonus);
  ui().Focus(a.cxDBCheckBoxAutoCheckAttend);
  EXPECT_TRUE(Main().SpeedCheck_Bonus);
  EXPECT_EQ(Option("SpeedCheck_Bonus"), "True");
}

TEST_F(AdminSettingsTest, NoDuesTurnsProRatingOffAndTickingAgainLeavesItOff) {
  Exec("update \"Option\" set DuesAreCollected = True, ProRateAnnualDues = True");
  TFormAdmin& a = Tab("Options", "Fees and Dues");
  EXPECT_TRUE(a.cxDBCheckBoxProRateAnnualDues->Enabled());
  Tick(a.cxDBCheckBoxDuesAreCollected, false);
  EXPECT_EQ(Option("ProRateAnnualDues"), "False");
  for (TControl* c : std::initializer_list<TControl*>{a.cxDBCheckBoxProRateAnnualDues, a.cxDBSpinEditProRateAfterWeek,
                                                       a.lblProRateFormula, a.cxDBCheckBoxSkipDuesIfAbsent})
    EXPECT_FALSE(c->Enabled()) << c->Name();
  Tick(a.cxDBCheckBoxDuesAreCollected, true);
  EXPECT_TRUE(a.cxDBCheckBoxProRateAnnualDues->Enabled());
  EXPECT_FALSE(a.cxDBCheckBoxProRateAnnualDues->Checked());
  ui().Select(a.cxPageControlAdmin, "&General");
  EXPECT_EQ(Option("DuesAreCollected"), "True");
  EXPECT_EQ(Option("ProRateAnnualDues"), "False");
}

// The window docked on the shell's Admin tab beside the docked check-in list.
class AdminDuesCheckInTest : public kstest::foundation::CheckInTest {};

TEST_F(AdminDuesCheckInTest, NoDuesClosesTheCheckInListSoThatItReopensWithTheSetting) {
  Exec("update \"Option\" set DuesAreCollected = True");
  ASSERT_NE(Dock(), nullptr);
  auto* admin = MakeForm<TFormAdmin>(Application);
  ASSERT_EQ(admin->Parent(), Shell().Admin);
  dynamic_cast<TPageControl*>(Shell().Admin->Parent())->SetActivePage(Shell().Admin);
  ui().Select(admin->cxPageControlAdmin, "Options");
  ui().Select(admin->cxPageControlOptions, "Fees and Dues");
  ui().Click(admin->cxDBCheckBoxDuesAreCollected);
  EXPECT_EQ(Manager().FormsWithList(11), nullptr);
  EXPECT_EQ(Value("select ProRateAnnualDues from \"Option\""), "False");
  delete admin;
}

class AdminTranslationTest : public AdminSettingsTest {
 protected:
  void SetUp() override {
    AdminSettingsTest::SetUp();
    for (const char* t : {"KJV", "NIV"})
      Exec(std::string("insert into Gen_Book_Translation (Book_ID, Translation, Item_Number, In_Use) values (99001, '") +
           t + "', 'X" + t + "', True)");
    Exec("update Administration set Default_Translation = 'KJV'");
    int id = 9100;
    for (const char* status : {"Active", "Inactive", "Visitor", "Prospect", "Archived", "Graduated"}) {
      Member(++id, status, "Journey");
      Exec("update Person set Translation = 'KJV', Status = '" + std::string(status) +
           "' where Person_ID = " + std::to_string(id));
    }
  }
  // Chooses a translation and leaves the field.
  void Choose(const std::string& aTranslation) {
    TFormAdmin& a = Tab("Options", "Misc");
    ui().Focus(a.cbDefaultTranslation);
    ui().Select(a.cbDefaultTranslation, aTranslation);
    ui().Focus(a.cxDBTextEditConfidentialText);
  }
};

TEST_F(AdminTranslationTest, YesUpdatesTheMembersThatAreNeitherArchivedNorGraduated) {
  const int expected = Count("Person where Translation = 'KJV' and Status <> 'Archived' and Status <> 'Graduated'");
  ASSERT_GE(expected, 4);
  ui().Expect(Box::Question("You have changed the Default Translation from \"KJV\" to \"NIV\". Do you want the system "
                            "to update all non-archived members whose Preferred Translation is currently \"KJV\" to use "
                            "\"NIV\" from now on.\"?" + std::string(LineBreak) + LineBreak +
                            "Note: This will not affect handbooks that are already assigned."))
      .Answer(mrYes);
  ui().Expect(Box::Information(std::to_string(expected) + " member records have been updated."));
  Choose("NIV");
  EXPECT_EQ(Count("Person where Translation = 'NIV'"), expected);
  EXPECT_EQ(Rows("select Status from Person where Translation = 'KJV' and Person_ID > 9100 order by Status"),
            "Archived|Graduated");
}

TEST_F(AdminTranslationTest, NoOrAnEmptyChoiceUpdatesNothing) {
  const int before = Count("Person where Translation = 'KJV'");
  ui().Expect(Box::Question("You have changed the Default Translation from \"KJV\" to \"NIV\"").Prefix()).Answer(mrNo);
  Choose("NIV");
  Choose("");
  EXPECT_EQ(Count("Person where Translation = 'KJV'"), before);
}

TEST_F(AdminSettingsTest, OneMeetingDayBoxFollowsTheActiveClubsMeetingDays) {
  const std::string important = "IMPORTANT: Are you sure you want to change this value? ";
  struct Case {
    const char* Setup;
    bool Tick;
    std::string Error;  // empty: none
    bool After;
  };
  const Case cases[] = {
      {"", true,
       "According to your Admin > Club Setup records you have club meetings on 2 different days each week. Therefore "
       "this checkbox* must remain unchecked.",
       false},
      {"update Gen_Club_Name set Club_Status = 'Inactive' where Meeting_Day <> 'Wednesday'", false,
       "According to your Admin > Club Setup records you have club meetings only 1 day each week. Therefore this "
       "checkbox* must remain checked.",
       true},
      {"update Gen_Club_Name set Club_Status = 'Inactive'", true, "", true},
  };
  ASSERT_EQ(Rows("select distinct Meeting_Day from Gen_Club_Name where Club_Year = '2026-2027' and Club_Status = "
                 "'Active' order by Meeting_Day"),
            "Sunday|Wednesday");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Setup);
    if (*c.Setup) Exec(c.Setup);
    Exec(std::string("update Administration set OneClubSessionPerWeek = ") + (c.Tick ? "False" : "True"));
    delete FAdmin;
    FAdmin = nullptr;
    if (DM1()->tblAdministration->Active()) DM1()->tblAdministration->Refresh();
    TFormAdmin& a = Tab("&General");
    ui().Expect(Box::Information(important).Prefix());
    if (!c.Error.empty()) ui().Expect(Box::Error(c.Error));
    Tick(a.cxDBCheckBoxOneClubSessionPerWeek, c.Tick);
    EXPECT_EQ(a.cxDBCheckBoxOneClubSessionPerWeek->Checked(), c.After);
    ui().Select(a.cxPageControlAdmin, "Generic Lookups");
    EXPECT_EQ(Value("select OneClubSessionPerWeek from Administration"), c.After ? "True" : "False");
  }
}

class AdminTextsTest : public AdminSettingsTest {
 protected:
  void SetUp() override {
    AdminSettingsTest::SetUp();
    Exec("delete from Report_Text where ReportID in (155, 200)");
    const char* names[] = {"Terms_Conditions_Text", "Terms_Conditions_Text_Ldr", "Instructions_Prefilled_Clubber",
                           "Instructions_Prefilled_Leader", "Instructions_Blank_Clubber", "Instructions_Blank_Leader",
                           "BackgroundCheck_Text", "InterestedIn_Text_Ldr", "OfficeUse_Text", "OfficeUse_Text_Ldr",
                           "Reg_Medical_Alternate_Text"};
    for (const char* n : names)
      Exec(std::string("insert into Report_Text (ReportID, Text_Name, Text_Value) values (200, '") + n + "', '" + n +
           " text')");
    Exec("insert into Report_Text (ReportID, Text_Name, Text_Value) values (155, 'Account_Stmt_Text', 'Dear family')");
  }
  std::string Text(int aReportID, const std::string& aName) {
    return Value("select Text_Value from Report_Text where ReportID = " + std::to_string(aReportID) +
                 " and Text_Name = '" + aName + "'");
  }
};

TEST_F(AdminTextsTest, EachFormTypeShowsItsOwnRowsAndCaptionsAndSavesWhatWasEdited) {
  TFormAdmin& a = Tab("Options", "Registration Form and Reports");
  EXPECT_EQ(a.memoTermsConditions->Text(), "Terms_Conditions_Text text");
  EXPECT_EQ(a.memoInterested->Text(), "BackgroundCheck_Text text");
  EXPECT_EQ(a.memoOfficeUse->Text(), "OfficeUse_Text text");
  EXPECT_EQ(a.InterestedTextLines(), 3);
  EXPECT_EQ(a.lblInterestedHeading->Caption(), "Interested in Helping and Background Check Notice:");
  ui().Select(a.cxPageControlRegistration, "Terms and Conditions");
  EXPECT_EQ(a.panelFormType->Parent(), a.TabSheetRegTerms);
  ui().Retype(a.memoTermsConditions, "Parents agree");
  ui().Click(a.rbLeaders);
  EXPECT_EQ(Text(200, "Terms_Conditions_Text"), "Parents agree");
  EXPECT_EQ(Text(200, "Terms_Conditions_Text_Ldr"), "Terms_Conditions_Text_Ldr text");
  EXPECT_EQ(a.memoTermsConditions->Text(), "Terms_Conditions_Text_Ldr text");
  EXPECT_EQ(a.memoInstructionsBlank->Text(), "Instructions_Blank_Leader text");
  EXPECT_EQ(a.memoInterested->Text(), "InterestedIn_Text_Ldr text");
  EXPECT_EQ(a.InterestedTextLines(), 7);
  EXPECT_EQ(a.lblInterestedHeading->Caption(), "Service Opportunities:");
  ui().Select(a.cxPageControlRegistration, "Alternate Medical Text");
  ui().Retype(a.memoMedicalAlternate, "See the nurse");
  ui().Select(a.cxPageControlRegistration, "Terms and Conditions");
  ui().Click(a.rbClubbers);
  EXPECT_EQ(a.memoMedicalAlternate->Text(), "See the nurse");
  EXPECT_EQ(Text(200, "Reg_Medical_Alternate_Text"), "See the nurse");
  EXPECT_EQ(a.memoTermsConditions->Text(), "Parents agree");
}

TEST_F(AdminTextsTest, AMissingRowIsCreatedForTypedTextAndRichTextKeepsItsFormUntilEdited) {
  Exec("delete from Report_Text where ReportID = 200 and Text_Name = 'OfficeUse_Text'");
  const std::string rich = "{\\rtf1\\ansi {\\b Paid:} ____\\par Cash}";
  Exec("update Report_Text set Text_Value = '" + rich + "' where Text_Name = 'BackgroundCheck_Text'");
  TFormAdmin& a = Tab("Options", "Registration Form and Reports");
  EXPECT_EQ(a.memoInterested->Text(), "Paid: ____\nCash");
  ui().Select(a.cxPageControlRegistration, "Office Use");
  ui().Retype(a.memoOfficeUse, "Amount paid:");
  ui().Select(a.cxPageControlRegistration, "Alternate Medical Text");
  ui().Focus(a.memoMedicalAlternate);
  EXPECT_EQ(Text(200, "OfficeUse_Text"), "Amount paid:");
  EXPECT_EQ(Value("select Created_By from Report_Text where Text_Name = 'OfficeUse_Text'"), "100");
  EXPECT_EQ(Text(200, "BackgroundCheck_Text"), rich);
  ui().Select(a.cxPageControlRegistration, "Instructions and Background Check");
  ui().Retype(a.memoInterested, "Paid: ____");
  ui().Focus(a.memoInstructionsBlank);
  EXPECT_EQ(Text(200, "BackgroundCheck_Text"), "Paid: ____");
}

TEST_F(AdminTextsTest, TheAccountStatementTextIsReportFifteenFive) {
  TFormAdmin& a = Tab("Options", "Fees and Dues");
  ui().Select(a.cxPageControlFees, "Account Statement");
  EXPECT_EQ(a.memoAccountStatement->Text(), "Dear family");
  ui().Retype(a.memoAccountStatement, "Dear parents");
  ui().Select(a.cxPageControlFees, "Main");
  EXPECT_EQ(Text(155, "Account_Stmt_Text"), "Dear parents");
}

class AdminPathsTest : public AdminSettingsTest {
 protected:
  void SetUp() override {
    AdminSettingsTest::SetUp();
    Old = Dir().File("old");
    New = Dir().File("new");
    std::filesystem::create_directories(Old);
    std::filesystem::create_directories(New);
    for (const char* name : {"BackupPath", "FilterPath", "ReportPath", "HelpPath", "TempPath"})
      UpdateACurrentPath(name, Old);
  }
  void Leave(TFormAdmin& a) { ui().Focus(a.cxButtonEditTempPath == FEdit ? a.cxButtonEditReportPath : a.cxButtonEditTempPath); }
  std::string Old, New;
  TButtonEdit* FEdit = nullptr;
};

TEST_F(AdminPathsTest, ACheckedFolderIsStoredOnlyWhenItExists) {
  struct Case {
    TButtonEdit* TFormAdmin::*Edit;
    const std::string& (*Session)();
    const char* Name;
    const char* What;
  };
  const Case cases[] = {{&TFormAdmin::cxButtonEditBackupPath, &BackupPath, "BackupPath", "Backup"},
                        {&TFormAdmin::cxButtonEditFilterPath, &FilterPath, "FilterPath", "Custom Filter"},
                        {&TFormAdmin::cxButtonEditReportPath, &ReportPath, "ReportPath", "Report"}};
  TFormAdmin& a = Tab("Options", "Paths");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FEdit = a.*c.Edit;
    EXPECT_EQ(FEdit->Text(), Old);
    for (const std::string& bad : {Dir().File("missing"), std::string()}) {
      ui().Retype(FEdit, bad);
      ui().Expect(Box::Error(std::string("The ") + c.What + " folder specified is invalid."));
      Leave(a);
      EXPECT_EQ(FEdit->Text(), Old);
      EXPECT_EQ(c.Session(), Old);
    }
    ui().Retype(FEdit, New);
    Leave(a);
    EXPECT_EQ(c.Session(), New);
    EXPECT_EQ(SettingsFile().ReadString(SettingsSection, c.Name, ""), New);
  }
}

TEST_F(AdminPathsTest, TheHelpFolderKeepsTheGuidesFileAndAnEmptyTempPathIsStored) {
  TFormAdmin& a = Tab("Options", "Paths");
  FEdit = a.cxButtonEditHelpPath;
  ui().Retype(FEdit, Dir().File("missing"));
  ui().Expect(Box::Error("The Help folder specified is invalid."));
  Leave(a);
  EXPECT_EQ(FEdit->Text(), Old);
  ui().Retype(FEdit, New);
  Leave(a);
  const std::string guide = New + "/KSdbUserGuide.pdf";
  EXPECT_EQ(HelpPath(), guide);
  EXPECT_EQ(FEdit->Text(), guide);
  EXPECT_EQ(Value("select Help_Path from Administration"), guide);
  FEdit = a.cxButtonEditTempPath;
  ui().Retype(FEdit, "");
  Leave(a);
  EXPECT_EQ(TempPath(), "");
}

TEST_F(AdminPathsTest, ABrowsedFolderIsStoredAndACancelledBrowseRestoresTheText) {
  TFormAdmin& a = Tab("Options", "Paths");
  ui().Expect(Folder("Select a folder for the Backup files")).Answer(New);
  ui().ButtonClick(a.cxButtonEditBackupPath);
  EXPECT_EQ(BackupPath(), New);
  EXPECT_EQ(a.cxButtonEditBackupPath->Text(), New);
  ui().Expect(Folder("Select the folder containing the KSdb User Guide")).Answer(New);
  ui().ButtonClick(a.cxButtonEditHelpPath);
  EXPECT_EQ(Value("select Help_Path from Administration"), New + "/KSdbUserGuide.pdf");
  ui().Expect(Folder("Select a local folder for the Report files")).Cancel();
  ui().ButtonClick(a.cxButtonEditReportPath);
  EXPECT_EQ(a.cxButtonEditReportPath->Text(), Old);
  EXPECT_EQ(ReportPath(), Old);
  EXPECT_EQ(ui().LastFileDialog().initialDir, HomeFolder());
}

}  // namespace
}  // namespace ks
