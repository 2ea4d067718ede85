// TFormAdmin: the administration window, the one instance docked without a
// frame on the main window's Admin tab (the window manager makes it,
// OpenAdminForm).  Its tabs: General, Generic Lookups, Awards (the award
// rules window docked there), Options, Curriculum (list 19), Users, Club
// Setup and Database Utilities.  Editing is allowed to a user with full
// admin access in the Primary database; otherwise the editors, the grids
// and the window's datasets refuse changes and the header says so.
#pragma once

#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/ui.h"
// After the kinds it names.
#include "layouts/TFormAdmin.layout.h"

namespace ks {

inline constexpr const char* kAdminReadOnlyHeader = "*** Admin screens are in read-only mode. ***";
inline constexpr const char* kAdminSecondaryHeader =
    "*** Admin screens are in read-only mode because this is a secondary db. ***";
inline constexpr const char* kDBUserFilter = "Deleted = 'No' and User_ID > 99";

// One entry of the Generic Lookups category list.
struct TGenericCategory {
  const char* Name;
  const char* Table;
  const char* Index;
  const char* Caption;  // the first column's caption
};
const std::vector<TGenericCategory>& GenericCategories();

// The lookup rules of a club year: empty when aClubYear is one of the
// accepted forms, else the message that refuses it.
std::string ClubYearFormatMessage(const std::string& aClubYear);

class TFormAdmin : public TFormAdminLayout<TFormAdmin, TQuorSysForm>, public IAdminWindow {
  friend TFormAdminLayout;

 public:
  explicit TFormAdmin(TComponent* Owner);
  ~TFormAdmin() override;

  void SetupRecord(int aRecordID) override { TQuorSysForm::SetupRecord(aRecordID); }

  // ---- IAdminWindow
  void RefreshAdmin() override;
  // Shows the first tab and applies the rules of editing.
  void ApplySecuritySettings() override;
  void RefreshUserList() override;
  void SetClubYear() override;
  void SetCustomFieldDisplayName() override;
  TTabSheet* AdminTabSheet(const std::string& aName) override;
  void PostAdminChanges() override;

  void PopulateComboBoxes();
  // The Save action: posts the pending edits of every tab.
  void Save();
  // Opens the category of the list's selection on the Generic Lookups tab.
  void OpenGenericCategory();
  const TGenericCategory* CurrentCategory() const { return FCategory; }
  bool EditingAllowed() const { return FEditingAllowed; }
  // The grid and title the Print / Preview action uses for the shown tab
  // (nullptr: the tab prints nothing).
  TGrid* PrintGrid(std::string& aTitle) const;
  // The title of the last preview, empty before any.
  const std::string& LastPrintTitle() const { return FLastPrintTitle; }
  // A club-year row that fails its rules: the message, else empty.
  std::string GenericRowMessage(TDataSet* aDataSet) const;

  // ---- the Club Setup tab (admin_club_setup.cpp, admin_club_calendar.cpp)
  void SetGenClubNameFilters();
  void SetGenClubCalendarFilters();
  void SetGenClubAssignmentFilters();
  void SetGenTeamNameFilters();
  // The "Show:" club year of a sub-tab's list; the current club year for
  // "(All)" or an empty list.
  std::string ShownClubYearOr(TComboBox* aList) const;
  // The Club Setup tab became the shown tab / its sub-tab was opened.
  void ClubSetupTabShown();
  void OpenClubSetupPage(TTabSheet* aPage);
  // The Club Setup tab's grid for the Print / Preview action.
  TGrid* ClubSetupPrintGrid(std::string& aTitle) const;
  TGridView* PrintView(TGrid* aGrid) const;
  // The actions of the club names and the calendars.
  void NewClub();
  void DeleteClub();
  void MergeClubs();
  void CopyThemes();
  void AddOrDeleteDates();
  void ExportCalendar();
  // ---- General, Options, Users and Database Utilities tabs
  // Disables the "SQL Workbench" button (the workbench calls it once it
  // has run a statement).
  void DisableSQLWorkbenchButton() override;
  // Fills the seven path fields from the current path settings.
  void ShowPaths();
  // The registration texts of the chosen form type (Clubbers or Leaders).
  void LoadRegistrationTexts();
  void LoadAccountStatementText();
  // The lines the interested-in-helping field shows (3 Clubbers, 7 Leaders).
  int InterestedTextLines() const { return FInterestedLines; }
  // The Users tab's actions, acting only while the utilities are allowed
  // and, for the keyboard, while the Users tab is shown.
  void NewUser();
  void OpenUser();
  void DeleteUser();
  void LogoutUser();
  // The support-only tools (user IDs below 100).
  void ExportPhotos();
  void UpdateTempInventory();
  // The folder the photo export writes under: the program's own.
  std::string ProgramFolder() const;

 protected:
  void Created() override;

 private:
  void cxPageControlAdminChange(TPersistent* Sender);
  void cxPageControlCurriculumChange(TPersistent* Sender);
  void cxListBoxGenericClick(TPersistent* Sender);
  void ActionSaveAdminExecute(TPersistent*) { Save(); }
  void ActionRefreshAdminExecute(TPersistent*) { RefreshAdmin(); }
  void ActionPrintAdminExecute(TPersistent* Sender);

  // The rules of editing for the logged-in user, the shown tab kept.
  void ApplySecurityRules();
  void BindGenericEvents();
  void BuildGenericColumns();
  void ShowClubYearNotes();
  void CloseTabDatasets();
  void RunNewYearFollowup();
  void DockAwardsWindow();
  // The lookup value of a row and its field (see the rules of renames).
  std::string LookupValueField() const;
  void RenameAfterPost();

  // ---- the Club Setup tab
  void BindClubSetupEvents();
  void BindClubCalendarEvents();
  void cxPageControlClubSetupChange(TPersistent* Sender);
  void dxBarComboClubNamesChange(TPersistent*) { SetGenClubNameFilters(); }
  void dxBarComboClubAssignmentsClubYearChange(TPersistent* Sender);
  void dxBarComboClubCalendarsClubYearChange(TPersistent* Sender);
  void dxBarComboCalendarClubNamesChange(TPersistent*) { SetGenClubCalendarFilters(); }
  void dxBarComboTeamNamesClubYearChange(TPersistent*) { SetGenTeamNameFilters(); }
  void ActionNewClubExecute(TPersistent*) { NewClub(); }
  void ActionDeleteClubExecute(TPersistent*) { DeleteClub(); }
  void ActionMergeClubsExecute(TPersistent*) { MergeClubs(); }
  void ActionClubSetupInfoExecute(TPersistent* Sender);
  void ActionExpandAllExecute(TPersistent*);
  void ActionCollapseAllExecute(TPersistent*);
  void ActionCopyThemesExecute(TPersistent*) { CopyThemes(); }
  void ActionAddDeleteDatesExecute(TPersistent*) { AddOrDeleteDates(); }
  void ActionExportCalendarExecute(TPersistent*) { ExportCalendar(); }
  void ActionLoadLogoExecute(TPersistent* Sender);
  void ActionClearLogoExecute(TPersistent* Sender);
  void ShowClubNamesGrid();
  void SetDuesCaptions();
  void FillAssignmentChoices();
  void ClubNameAfterPost();
  void ReassignMembers(const std::string& aOldClub, const std::string& aNewClub, const std::string& aGrade,
                       const std::string& aGender);
  void OfferingFundAfterPost();
  bool FRestoringClubName = false;
  bool FRestoringOfferingFund = false;
  bool FAssignmentWasEdited = false;
  // ---- General, Options, Users and Database Utilities tabs
  void SetUpSettingsTabs();
  void ApplySettingsSecurity(bool aUtilities);
  void ShowOptionsPage();
  void SetSpeedCheckCaptions();
  void EnableGreetingControls();
  void EnableProRateControls();
  bool UtilitiesAllowed() const;
  bool SupportAccount() const;
  void ChurchAddressCheck(TCustomEdit* anEdit, const char* aWhat);
  void SaveRegistrationTexts();
  void SaveAccountStatementText();
  // Writes the edited registration and account-statement texts.
  void SaveSettingsTexts();
  void UpdateUserActions();
  // The User_ID of the focused row of the user list, 0 without one.
  int SelectedUserID() const;
  void cxDBTextEditChurchCityExit(TPersistent*);
  void cbChurchStateExit(TPersistent*);
  void cxDBTextEditChurchPostalCodeExit(TPersistent*);
  void cxDBCheckBoxOneClubSessionPerWeekEnter(TPersistent*);
  void cxDBCheckBoxOneClubSessionPerWeekClick(TPersistent*);
  void cxDBCheckBoxOneClubSessionPerWeekExit(TPersistent*);
  void cxPageControlOptionsChange(TPersistent*);
  void cxPageControlRegistrationChange(TPersistent*);
  void cxPageControlFeesChange(TPersistent*);
  void cxDBCheckBoxDeriveGreetingClick(TPersistent*);
  void cxDBCheckBoxUseDefaultAreaCodeClick(TPersistent*);
  void cxDBCheckBoxAutoCheckAttendClick(TPersistent*);
  void SpeedCheckExit(TPersistent*);
  void cxDBCheckBoxDuesAreCollectedClick(TPersistent*);
  void cbDefaultTranslationEnter(TPersistent*);
  void cbDefaultTranslationExit(TPersistent*);
  void FormTypeClick(TPersistent*);
  void RegistrationTextExit(TPersistent*);
  void memoAccountStatementExit(TPersistent*);
  void PathEditEnter(TPersistent* Sender);
  void StoreCheckedPath(TButtonEdit* anEdit, const char* aName, const char* aWhat);
  void StoreHelpPath(const std::string& aFolder);
  void BrowsePath(TButtonEdit* anEdit, const char* aTitle);
  void cxButtonEditReportPathExit(TPersistent*);
  void cxButtonEditBackupPathExit(TPersistent*);
  void cxButtonEditHelpPathExit(TPersistent*);
  void cxButtonEditFilterPathExit(TPersistent*);
  void cxButtonEditTempPathExit(TPersistent*);
  void cxButtonEditReportPathButtonClick(TPersistent*);
  void cxButtonEditBackupPathButtonClick(TPersistent*);
  void cxButtonEditHelpPathButtonClick(TPersistent*);
  void cxButtonEditFilterPathButtonClick(TPersistent*);
  void cxButtonEditTempPathButtonClick(TPersistent*);
  void ActionNewUserExecute(TPersistent*);
  void ActionOpenUserExecute(TPersistent*) { OpenUser(); }
  void ActionDeleteUserExecute(TPersistent*);
  void ActionLogoutUserExecute(TPersistent*) { LogoutUser(); }
  void cxGridUsersTV1DblClick(TPersistent*) { OpenUser(); }
  void cxGridUsersTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void ShowDatabaseUtilitiesDialog(int aMode);
  void btnBackupAndRestoreClick(TPersistent*) { ShowDatabaseUtilitiesDialog(0); }
  void btnOptimizeClick(TPersistent*) { ShowDatabaseUtilitiesDialog(1); }
  void btnRepairClick(TPersistent*) { ShowDatabaseUtilitiesDialog(2); }
  void btnErrorLogClick(TPersistent*);
  void btnUpdateHistoryClick(TPersistent*);
  void btnSQLWorkbenchClick(TPersistent*);
  void btnNewYearSetupClick(TPersistent*);
  void btnDataImportClick(TPersistent*);
  void btnPurgeSampleDataClick(TPersistent*);
  void btnMiscProceduresClick(TPersistent*);
  void btnDatabaseConfigurationClick(TPersistent*);
  void btnCheckOutCheckInClick(TPersistent*);
  void btnExportPhotosClick(TPersistent*) { ExportPhotos(); }
  void btnUpdateTempInventoryClick(TPersistent*) { UpdateTempInventory(); }

  bool FOneClubBoxModified = false;
  bool FSettingOneClubBox = false;
  int FInterestedLines = 3;
  // The text each registration field showed when it was loaded.
  std::vector<std::string> FRegistrationTextsShown;
  std::string FAccountStatementShown;
  bool FTextsForLeaders = false;

  bool FApplyingSecuritySettings = false;
  bool FEditingAllowed = false;
  bool FRestoringRename = false;
  std::string FGenericValueBeforeEdit;
  std::string FGenericValueAfterEdit;
  std::string FClubNameBeforeEdit, FClubNameAfterEdit;
  std::string FClubAssignmentClubNameBeforeEdit, FClubAssignmentGradeBeforeEdit, FClubAssignmentGenderBeforeEdit;
  std::string FOfferingFundBeforeEdit;
  bool FOfferingFundChangeMessageHasBeenShown = false;
  std::string FDefaultTranslationBeforeEdit;
  std::string FPathBeforeEdit;
  std::string FLastPrintTitle;
  const TGenericCategory* FCategory = nullptr;
};

// True while PopulateComboBoxes runs.
bool AdminPopulatingComboBoxes();

void RegisterAdminWindow();

}  // namespace ks
