// The administration window's General and Options tabs: the church address
// checks, the options that running windows follow at once, the dues and
// meeting-day rules, the default translation, the registration-form and
// account-statement texts and the folder paths.
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/browse_folder.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/messages.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/shared_tables.h"
#include "app/main/formmain.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_datasets.h"
#include "app/programme/admin_window.h"
#include "platform/data/dbtypes.h"
#include "platform/report/richtext.h"
#include "platform/runtime/variant.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

constexpr int kRegistrationReportID = 200;
constexpr int kAccountStatementReportID = 155;
constexpr const char* kAccountStatementTextName = "Account_Stmt_Text";
constexpr const char* kUserGuideFile = "KSdbUserGuide.pdf";

// The six registration fields, in the order of FRegistrationTextsShown:
// terms, pre-filled instructions, blank instructions, interested text,
// office use, alternate medical text.
struct TRegistrationText {
  const char* Clubbers;
  const char* Leaders;
};
constexpr TRegistrationText kRegistrationTexts[] = {
    {"Terms_Conditions_Text", "Terms_Conditions_Text_Ldr"},
    {"Instructions_Prefilled_Clubber", "Instructions_Prefilled_Leader"},
    {"Instructions_Blank_Clubber", "Instructions_Blank_Leader"},
    {"BackgroundCheck_Text", "InterestedIn_Text_Ldr"},
    {"OfficeUse_Text", "OfficeUse_Text_Ldr"},
    {"Reg_Medical_Alternate_Text", "Reg_Medical_Alternate_Text"},
};


bool IsFolder(const std::string& aPath) {
  std::error_code ignored;
  return !aPath.empty() && std::filesystem::is_directory(aPath, ignored);
}

// A stored text as the plain memo shows it: rich text gives its words.
std::string PlainText(const std::string& aStored) {
  if (aStored.rfind("{\\rtf", 0) != 0) return aStored;
  std::string out;
  bool first = true;
  for (const TRichParagraph& p : ParseRichText(aStored)) {
    if (!first) out += "\n";
    first = false;
    for (const TRichRun& r : p.Runs) out += r.Text;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return Win1252ToUtf8(out);
}

// The stored text of a Report_Text row; false when the row is missing.
bool ReadReportText(int aReportID, const std::string& aName, std::string& aText) {
  TRavirQuery q("select Text_Value from Report_Text where ReportID = :vReportID and Text_Name = :vText_Name");
  q.Int("vReportID", aReportID).Str("vText_Name", aName);
  ksdb::TKSDBQuery& r = q.Open();
  if (r.Eof()) return false;
  aText = r.Fields().Fields(0)->AsString();
  return true;
}

// Writes a text into its Report_Text row; a missing row is created when
// there is text to keep.  The shared table stamps the row before its post.
void WriteReportText(int aReportID, const std::string& aName, const std::string& aText) {
  TDM1* dm = DM1();
  if (dm == nullptr) return;
  ksdb::TKSDBTable& t = OpenShared(dm->tblReport_Text);
  t.Refresh();
  if (t.Locate("ReportID;Text_Name", VarArrayOf({aReportID, aName}), {})) {
    t.Edit();
  } else {
    if (aText.empty()) return;
    t.Append();
    t.FieldByName("ReportID")->SetAsInteger(aReportID);
    t.FieldByName("Text_Name")->SetAsString(aName);
  }
  try {
    t.FieldByName("Text_Value")->SetAsString(aText);
    t.Post();
  } catch (...) {
    t.Cancel();
    throw;
  }
}

}  // namespace

// ---- set-up and security -------------------------------------------------------------------------

void TFormAdmin::SetUpSettingsTabs() {
  if (TDM1* dm = DM1()) {
    OpenShared(dm->tblOption);
    OpenShared(dm->tblOrder_Default);
    dsAdministration->SetDataSet(dm->tblAdministration);
    dsOption->SetDataSet(dm->tblOption);
    dsOrder_Default->SetDataSet(dm->tblOrder_Default);
  }
  for (TPageControl* pc : {cxPageControlRegistration, cxPageControlFees})
    if (pc->PageCount() > 0) pc->SetActivePage(pc->Pages(0));
  FRegistrationTextsShown.assign(std::size(kRegistrationTexts), std::string());
  panelFormType->SetParent(TabSheetRegPermissions);
  EnableGreetingControls();
  EnableProRateControls();
  SetSpeedCheckCaptions();
  ShowPaths();
}

bool TFormAdmin::UtilitiesAllowed() const { return CurrentAccountType() == "Administrator" && IsPrimaryDatabase(); }

bool TFormAdmin::SupportAccount() const { return CurrentUserID() < 100; }

void TFormAdmin::ApplySettingsSecurity(bool aUtilities) {
  // The workbench runs any statement: for administrators in the Primary
  // and for support accounts only.
  btnSQLWorkbench->SetEnabled(aUtilities || SupportAccount());
  UpdateUserActions();
}

void TFormAdmin::DisableSQLWorkbenchButton() { btnSQLWorkbench->SetEnabled(false); }

// ---- General: the church's address ---------------------------------------------------------------

void TFormAdmin::ChurchAddressCheck(TCustomEdit* anEdit, const char* aWhat) {
  if (FSettingUpForm || !Trim(anEdit->Text()).empty()) return;
  ShowErrorMessage(std::string("Please enter the Church's ") + aWhat);
}

void TFormAdmin::cxDBTextEditChurchCityExit(TPersistent*) { ChurchAddressCheck(cxDBTextEditChurchCity, "City"); }

void TFormAdmin::cxDBTextEditChurchPostalCodeExit(TPersistent*) {
  ChurchAddressCheck(cxDBTextEditChurchPostalCode, "Postal Code");
}

void TFormAdmin::cbChurchStateExit(TPersistent*) {
  if (FSettingUpForm || !Trim(cbChurchState->Text()).empty()) return;
  ShowErrorMessage("Please enter the Church's State");
}

// ---- General: one meeting day -------------------------------------------------------------------

void TFormAdmin::cxDBCheckBoxOneClubSessionPerWeekEnter(TPersistent*) { FOneClubBoxModified = false; }

void TFormAdmin::cxDBCheckBoxOneClubSessionPerWeekClick(TPersistent*) {
  if (FSettingUpForm || FSettingOneClubBox) return;
  TDM1* dm = DM1();
  if (dm == nullptr || !admin::IsOpen(dm->tblOption) || !cxDBCheckBoxOneClubSessionPerWeek->Focused()) return;
  FOneClubBoxModified = true;
  TRavirQuery q(
      "select distinct Meeting_Day from Gen_Club_Name where Club_Year = :vClub_Year and Club_Status = 'Active'");
  q.Str("vClub_Year", CurrentClubYear());
  const int32_t days = q.RowCount();
  ShowInformationMessage(
      std::string("IMPORTANT: Are you sure you want to change this value? ") + LineBreak + LineBreak +
      "If your club has only one club night each week, then you should leave this box checked. However, if your "
      "club meets more than one night/day each week then you will want this box to be unchecked in order to use "
      "multiple club calendars to track more than one club night each week.");
  const bool checked = cxDBCheckBoxOneClubSessionPerWeek->Checked();
  FSettingOneClubBox = true;
  try {
    if (days > 1 && checked) {
      ShowErrorMessage("According to your Admin > Club Setup records you have club meetings on " +
                       std::to_string(days) + " different days each week. Therefore this checkbox* must remain unchecked.");
      cxDBCheckBoxOneClubSessionPerWeek->SetChecked(false);
    } else if (days == 1 && !checked) {
      ShowErrorMessage("According to your Admin > Club Setup records you have club meetings only " +
                       std::to_string(days) + " day each week. Therefore this checkbox* must remain checked.");
      cxDBCheckBoxOneClubSessionPerWeek->SetChecked(true);
    }
  } catch (...) {
    FSettingOneClubBox = false;
    throw;
  }
  FSettingOneClubBox = false;
}

void TFormAdmin::cxDBCheckBoxOneClubSessionPerWeekExit(TPersistent*) {
  if (!FOneClubBoxModified) return;
  FOneClubBoxModified = false;
  // The main window follows the clubs' meeting days; without an active
  // club the user's choice stands.
  TRavirQuery q(
      "select distinct Meeting_Day from Gen_Club_Name where Club_Year = :vClub_Year and Club_Status = 'Active'");
  q.Str("vClub_Year", CurrentClubYear());
  if (q.RowCount() == 0) return;
  if (TMainWindowRoutines* main = FormMain()) main->UpdateAdminOneClubSessionPerWeekValue();
}

// ---- Options pages ------------------------------------------------------------------------------

void TFormAdmin::cxPageControlOptionsChange(TPersistent*) {
  if (FApplyingSecuritySettings || FSettingUpForm) return;
  // A text still being edited is kept before its page goes.
  SaveSettingsTexts();
  PostAdminChanges();
  ShowOptionsPage();
}

void TFormAdmin::ShowOptionsPage() {
  TTabSheet* page = cxPageControlOptions->ActivePage();
  if (page == TabSheetOptionsRegistration) LoadRegistrationTexts();
  else if (page == TabSheetOptionsFees) LoadAccountStatementText();
  else if (page == TabSheetOptionsPaths) ShowPaths();
  else if (page == TabSheetOptionsCheckIn) SetSpeedCheckCaptions();
  else if (page == TabSheetOptionsMembers) EnableGreetingControls();
  if (page == TabSheetOptionsFees) EnableProRateControls();
}

void TFormAdmin::cxPageControlFeesChange(TPersistent*) {
  if (FApplyingSecuritySettings || FSettingUpForm) return;
  SaveAccountStatementText();
  if (TMainWindowRoutines* main = FormMain(); main == nullptr || !main->DatabaseWasJustRestored()) PostAdminChanges();
  if (cxPageControlFees->ActivePage() == TabSheetFeesStatement) LoadAccountStatementText();
}

// ---- Members and Check-In -----------------------------------------------------------------------

void TFormAdmin::EnableGreetingControls() {
  const bool derive = cxDBCheckBoxDeriveGreeting->Checked();
  for (TControl* c : std::initializer_list<TControl*>{lblGreetingWord, cxDBTextEditGreetingWord, lblGreetingWordExample,
                                                       lblGreetingExample})
    c->SetEnabled(derive);
}

void TFormAdmin::cxDBCheckBoxDeriveGreetingClick(TPersistent*) { EnableGreetingControls(); }

void TFormAdmin::cxDBCheckBoxUseDefaultAreaCodeClick(TPersistent*) {
  if (TMainWindowRoutines* main = FormMain()) main->UseDefaultAreacode = cxDBCheckBoxUseDefaultAreaCode->Checked();
}

void TFormAdmin::cxDBCheckBoxAutoCheckAttendClick(TPersistent*) {
  if (auto* main = dynamic_cast<TFormMain*>(FormMain())) main->SetAutoCheckAttend(cxDBCheckBoxAutoCheckAttend->Checked());
}

void TFormAdmin::SpeedCheckExit(TPersistent*) {
  TDM1* dm = DM1();
  if (dm == nullptr || FSettingUpForm) return;
  if (admin::IsOpen(dm->tblOption) && IsEditMode(dm->tblOption->State())) dm->tblOption->Post();
  if (TMainWindowRoutines* main = FormMain()) main->LoadSpeedCheckValues();
}

void TFormAdmin::SetSpeedCheckCaptions() {
  const auto caption = [](TCheckBox* aBox, const char* aField) {
    const std::string name = TAttendanceCounts::GetCustomDisplayName(aField);
    if (!Trim(name).empty()) aBox->SetCaption(name);
  };
  caption(cxDBCheckBoxSpeedCheckChurch, "SS_Attend");
  caption(cxDBCheckBoxSpeedCheckCustomChkbox1, "Custom_Chkbox1");
  caption(cxDBCheckBoxSpeedCheckCustomChkbox2, "Custom_Chkbox2");
}

// ---- Fees and Dues ------------------------------------------------------------------------------

void TFormAdmin::EnableProRateControls() {
  const bool collected = cxDBCheckBoxDuesAreCollected->Checked();
  for (TControl* c : std::initializer_list<TControl*>{cxDBCheckBoxProRateAnnualDues, cxDBSpinEditProRateAfterWeek,
                                                       lblProRateFormula, lblProRateFormulaText,
                                                       cxDBCheckBoxSkipDuesIfAbsent})
    c->SetEnabled(collected);
}

void TFormAdmin::cxDBCheckBoxDuesAreCollectedClick(TPersistent*) {
  TDM1* dm = DM1();
  if (dm == nullptr || !admin::IsOpen(dm->tblOption)) return;
  if (cxPageControlAdmin->ActivePage() != TabSheetOptions || cxPageControlOptions->ActivePage() != TabSheetOptionsFees)
    return;
  const bool collected = cxDBCheckBoxDuesAreCollected->Checked();
  if (!collected && !FSettingUpForm) {
    ksdb::TKSDBTable& option = *dm->tblOption;
    if (!IsEditMode(option.State())) option.Edit();
    option.FieldByName("DuesAreCollected")->SetAsBoolean(false);
    option.FieldByName("ProRateAnnualDues")->SetAsBoolean(false);
    option.Post();
    // The check box writes its own value once this handler returns.
    option.Edit();
  }
  Application->ProcessMessages();
  Application->Sleep(500);
  EnableProRateControls();
  if (!FSettingUpForm && FormManager() != nullptr) FormManager()->CloseCheckInList();
}

// ---- Misc: the default translation --------------------------------------------------------------

void TFormAdmin::cbDefaultTranslationEnter(TPersistent*) { FDefaultTranslationBeforeEdit = cbDefaultTranslation->Text(); }

void TFormAdmin::cbDefaultTranslationExit(TPersistent*) {
  if (FSettingUpForm) return;
  if (TMainWindowRoutines* main = FormMain(); main != nullptr && main->DatabaseWasJustRestored()) return;
  const std::string before = FDefaultTranslationBeforeEdit;
  const std::string after = cbDefaultTranslation->Text();
  if (after.empty() || after == before) return;
  const std::string q = "\"";
  if (!AskYesNo("You have changed the Default Translation from " + q + before + q + " to " + q + after + q +
                ". Do you want the system to update all non-archived members whose Preferred Translation is currently " +
                q + before + q + " to use " + q + after + q + " from now on." + q + "?" + LineBreak + LineBreak +
                "Note: This will not affect handbooks that are already assigned."))
    return;
  TRavirQuery update(
      "update Person set Translation = :vNew where Translation = :vOld and Status <> 'Archived' and Status <> "
      "'Graduated'");
  update.Str("vNew", after).Str("vOld", before);
  const int32_t count = update.Exec();
  ShowInformationMessage(std::to_string(count) + " member records have been updated.");
  FDefaultTranslationBeforeEdit = after;
  if (FormManager() != nullptr) {
    FormManager()->RefreshAList(8);
    FormManager()->RefreshAList(9);
  }
}

// ---- Registration Form and Reports --------------------------------------------------------------

namespace {
std::vector<TMemo*> RegistrationMemos(const TFormAdmin& a) {
  return {a.memoTermsConditions, a.memoInstructionsPrefilled, a.memoInstructionsBlank,
          a.memoInterested,      a.memoOfficeUse,             a.memoMedicalAlternate};
}
}  // namespace

void TFormAdmin::LoadRegistrationTexts() {
  const bool leaders = rbLeaders->Checked();
  FTextsForLeaders = leaders;
  const std::vector<TMemo*> memos = RegistrationMemos(*this);
  FRegistrationTextsShown.resize(memos.size());
  for (size_t i = 0; i < memos.size(); ++i) {
    std::string stored;
    if (ReadReportText(kRegistrationReportID, leaders ? kRegistrationTexts[i].Leaders : kRegistrationTexts[i].Clubbers,
                       stored))
      memos[i]->SetText(PlainText(stored));
    FRegistrationTextsShown[i] = memos[i]->Text();
  }
  const std::string q = "\"";
  FInterestedLines = leaders ? 7 : 3;
  memoInterested->SetHeight(FInterestedLines * 15 + 8);
  lblInterestedExplanation->SetTop(memoInterested->Top() + memoInterested->Height() + 6);
  if (leaders) {
    lblInterestedHeading->SetCaption("Service Opportunities:");
    lblInterestedExplanation->SetCaption(
        "Text entered in this field (up to 7 lines) will appear in the " + q + "Opportunities" + q +
        " section just above the Terms and Conditions and would typically display a series of checkboxes where "
        "leaders can indicate their preferred clubber age groups and roles of service.");
    lblOfficeUseExplanation->SetCaption(
        "This section appears in the lower right corner of the Registration Form. You may choose to use this area "
        "to keep track of which Club the leader was assigned to, any book or uniform needs, or a checklist of other "
        "requirements such as other forms the leader must turn in.");
  } else {
    lblInterestedHeading->SetCaption("Interested in Helping and Background Check Notice:");
    lblInterestedExplanation->SetCaption(
        "Text entered in this field (up to 3 lines) will appear just above the Terms and Conditions section and "
        "would typically display a message to parents about volunteering through a series of  " + q +
        "I am interested in helping" + q +
        " checkboxes. This area may also contain a notification that all leaders and listeners must submit to a "
        "background check before working with the children. ");
    lblOfficeUseExplanation->SetCaption(
        "This section appears in the lower right corner of the Registration Form. You may choose to use this area "
        "to keep track of amounts owed and list the cost of various items such as handbooks and uniforms.  It may "
        "also be the area where you indicate payments received. ");
  }
}

void TFormAdmin::SaveRegistrationTexts() {
  const std::vector<TMemo*> memos = RegistrationMemos(*this);
  if (FRegistrationTextsShown.size() != memos.size()) return;
  TCursorGuard wait;
  // Only the texts that were edited: the others keep their stored form.
  for (size_t i = 0; i < memos.size(); ++i) {
    const std::string text = memos[i]->Text();
    if (text == FRegistrationTextsShown[i]) continue;
    WriteReportText(kRegistrationReportID,
                    FTextsForLeaders ? kRegistrationTexts[i].Leaders : kRegistrationTexts[i].Clubbers, text);
    FRegistrationTextsShown[i] = text;
  }
}

void TFormAdmin::RegistrationTextExit(TPersistent*) {
  if (!FSettingUpForm) SaveRegistrationTexts();
}

void TFormAdmin::FormTypeClick(TPersistent*) {
  if (FSettingUpForm) return;
  // A field still being edited keeps its text under the form type it was
  // typed for.
  SaveRegistrationTexts();
  LoadRegistrationTexts();
}

void TFormAdmin::cxPageControlRegistrationChange(TPersistent*) {
  if (FApplyingSecuritySettings || FSettingUpForm) return;
  SaveRegistrationTexts();
  TTabSheet* page = cxPageControlRegistration->ActivePage();
  if (page == TabSheetRegPermissions || page == TabSheetRegTerms || page == TabSheetRegInstructions)
    panelFormType->SetParent(page);
}

void TFormAdmin::LoadAccountStatementText() {
  std::string stored;
  if (ReadReportText(kAccountStatementReportID, kAccountStatementTextName, stored))
    memoAccountStatement->SetText(PlainText(stored));
  FAccountStatementShown = memoAccountStatement->Text();
}

void TFormAdmin::memoAccountStatementExit(TPersistent*) {
  if (!FSettingUpForm) SaveAccountStatementText();
}

void TFormAdmin::SaveSettingsTexts() {
  if (FSettingUpForm) return;
  // A restored folder keeps what it was restored with.
  if (TMainWindowRoutines* main = FormMain(); main != nullptr && main->DatabaseWasJustRestored()) return;
  SaveRegistrationTexts();
  SaveAccountStatementText();
}

void TFormAdmin::SaveAccountStatementText() {
  const std::string text = memoAccountStatement->Text();
  if (text == FAccountStatementShown) return;
  WriteReportText(kAccountStatementReportID, kAccountStatementTextName, text);
  FAccountStatementShown = text;
}

// ---- Paths --------------------------------------------------------------------------------------

void TFormAdmin::ShowPaths() {
  cxButtonEditReportPath->SetText(ReportPath());
  cxButtonEditBackupPath->SetText(BackupPath());
  cxButtonEditHelpPath->SetText(HelpPath());
  cxTextEditDataPath->SetText(DataPath());
  cxButtonEditFilterPath->SetText(FilterPath());
  cxButtonEditTempPath->SetText(TempPath());
  cxTextEditExePath->SetText(ExePath());
}

void TFormAdmin::PathEditEnter(TPersistent* Sender) {
  if (auto* edit = dynamic_cast<TCustomEdit*>(Sender)) FPathBeforeEdit = edit->Text();
}

void TFormAdmin::StoreCheckedPath(TButtonEdit* anEdit, const char* aName, const char* aWhat) {
  const std::string text = anEdit->Text();
  if (text == FPathBeforeEdit) return;
  if (IsFolder(text)) {
    UpdateACurrentPath(aName, text);
    FPathBeforeEdit = text;
    return;
  }
  ShowErrorMessage(std::string("The ") + aWhat + " folder specified is invalid.");
  anEdit->SetText(FPathBeforeEdit);
}

void TFormAdmin::StoreHelpPath(const std::string& aFolder) {
  if (!IsFolder(aFolder)) {
    ShowErrorMessage("The Help folder specified is invalid.");
    cxButtonEditHelpPath->SetText(FPathBeforeEdit);
    return;
  }
  const std::string guide = (std::filesystem::path(aFolder) / kUserGuideFile).string();
  UpdateACurrentPath("HelpPath", guide);
  cxButtonEditHelpPath->SetText(guide);
  if (TDM1* dm = DM1()) {
    ksdb::TKSDBTable& admin = OpenShared(dm->tblAdministration);
    admin.First();
    if (!IsEditMode(admin.State())) admin.Edit();
    admin.FieldByName("Help_Path")->SetAsString(guide);
    admin.Post();
  }
  FPathBeforeEdit = guide;
}

void TFormAdmin::cxButtonEditReportPathExit(TPersistent*) { StoreCheckedPath(cxButtonEditReportPath, "ReportPath", "Report"); }

void TFormAdmin::cxButtonEditBackupPathExit(TPersistent*) { StoreCheckedPath(cxButtonEditBackupPath, "BackupPath", "Backup"); }

void TFormAdmin::cxButtonEditFilterPathExit(TPersistent*) {
  StoreCheckedPath(cxButtonEditFilterPath, "FilterPath", "Custom Filter");
}

void TFormAdmin::cxButtonEditHelpPathExit(TPersistent*) {
  if (cxButtonEditHelpPath->Text() != FPathBeforeEdit) StoreHelpPath(cxButtonEditHelpPath->Text());
}

void TFormAdmin::cxButtonEditTempPathExit(TPersistent*) {
  // Unchecked: the engine's private folder falls back, with its message,
  // when the folder is missing.
  const std::string text = cxButtonEditTempPath->Text();
  if (text == TempPath()) return;
  UpdateACurrentPath("TempPath", text);
  FPathBeforeEdit = text;
}

void TFormAdmin::BrowsePath(TButtonEdit* anEdit, const char* aTitle) {
  if (!anEdit->Focused()) FPathBeforeEdit = anEdit->Text();
  const std::string chosen = BrowseForFolderFromHome(aTitle);
  if (chosen.empty()) {
    anEdit->SetText(FPathBeforeEdit);
    return;
  }
  if (anEdit == cxButtonEditHelpPath) {
    StoreHelpPath(chosen);
    return;
  }
  anEdit->SetText(chosen);
  if (anEdit == cxButtonEditTempPath) cxButtonEditTempPathExit(anEdit);
  else if (anEdit == cxButtonEditBackupPath) StoreCheckedPath(anEdit, "BackupPath", "Backup");
  else if (anEdit == cxButtonEditFilterPath) StoreCheckedPath(anEdit, "FilterPath", "Custom Filter");
  else StoreCheckedPath(anEdit, "ReportPath", "Report");
}

void TFormAdmin::cxButtonEditBackupPathButtonClick(TPersistent*) {
  BrowsePath(cxButtonEditBackupPath, "Select a folder for the Backup files");
}

void TFormAdmin::cxButtonEditFilterPathButtonClick(TPersistent*) {
  BrowsePath(cxButtonEditFilterPath, "Select a folder for the Custom Filter files");
}

void TFormAdmin::cxButtonEditHelpPathButtonClick(TPersistent*) {
  BrowsePath(cxButtonEditHelpPath, "Select the folder containing the KSdb User Guide");
}

void TFormAdmin::cxButtonEditReportPathButtonClick(TPersistent*) {
  BrowsePath(cxButtonEditReportPath, "Select a local folder for the Report files");
}

void TFormAdmin::cxButtonEditTempPathButtonClick(TPersistent*) {
  BrowsePath(cxButtonEditTempPath, "Select a local folder for the TEMP files");
}

}  // namespace ks
