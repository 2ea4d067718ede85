// TFormMember: the member window.  One window per member, opened by the
// window manager as "TFormMember" with a Person_ID (0 makes a new member
// whose rows are posted at once).  It edits the member's Person row, his
// household with its phones and e-mail addresses, his roles of the current
// club year and, through the save, his session rows, leader service and
// training; the other tabs dock the member's lists.
//
// The window's work is split by concern: opening, locking and closing
// (member_window.cpp), the save (member_window_save.cpp), the person and
// household field rules (member_window_fields.cpp), the member type, club,
// LIT and registration changes (member_window_changes.cpp) and the move to
// another household (member_window_household.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/ui/dbctrls.h"
// After the kinds it names.
#include "layouts/TFormMember.layout.h"

namespace ks {

// Registers "TFormMember" with the window manager.
void RegisterMemberWindowClass();

// The texts of the commands whose windows are not built yet.
// The names of a member posted before anything was typed.
inline constexpr const char* kNewName = "<new>";

inline constexpr const char* LedgerNotAvailableText = "The household ledger is not available in this version.";
inline constexpr const char* RegistrationNotAvailableText = "The registration window is not available in this version.";
inline constexpr const char* ContactsEditorNotAvailableText =
    "The household contacts editor is not available in this version.";
inline constexpr const char* LeaderToLITNotAvailableText =
    "The leader-to-LIT conversion dialog is not available in this version.";
inline constexpr const char* DrivingDirectionsNotAvailableText =
    "The driving directions dialog is not available in this version.";
inline constexpr const char* LookupValueNotAvailableText = "The lookup value dialog is not available in this version.";
inline constexpr const char* VisitNotAvailableText = "The visit dialog is not available in this version.";
inline constexpr const char* UniformNotAvailableText = "The uniform assignment dialog is not available in this version.";

class TFormMember : public TFormMemberLayout<TFormMember, TFormDataEntryAncestor>, public IMemberWindow {
  friend TFormMemberLayout;

 public:
  using TFormMemberLayout::TFormMemberLayout;

  // ---- IMemberWindow
  void SetupRecord(int aPerson_ID, const std::string& aMemberType) override;
  void LoadValuesFromExistingMember(int aPerson_ID, const std::string& aMemberType) override;
  int PersonID() const override { return FFormPerson_ID; }
  int HouseholdID() const override { return FFormHousehold_ID; }
  TComponentRef<TForm>& MemberList(int aIndex) override;
  void RefreshAttendanceData() override;
  void RefreshHandbookData() override;
  void RefreshMemberData() override;
  void RefreshOtherPersons() override;
  void RefreshHouseholdData() override;
  void RefreshPhoto() override;
  void RefreshRoleData() override;
  void RefreshVisitorData() override;
  void SetCustomFieldDisplayName() override;
  void CancelAllChanges() override;
  bool HoldsNewRecord() const override { return FNewRecord; }
  void SaveAllChanges() override { SaveAll(); }

  // The save; true when the member is saved and nothing is left to fix.
  bool SaveAll();
  bool IsLocked() const override { return FIsLocked; }
  const std::string& MemberType() const { return FFormMemberType; }
  const std::string& PrimaryClubName() const { return FFormPrimaryClubName; }
  bool NeedToSave() const { return FNeedToSave; }
  bool RequiredFieldIsEmpty() const { return FRequiredFieldIsEmpty; }

 protected:
  void Created() override;
  void DoRefresh() override;
  void DoSave() override { SaveAll(); }
  void DoSaveAndClose() override;
  void DoDelete() override { ActionDeleteMemberExecute(nullptr); }
  void DoFormClose(TCloseAction& Action) override;

 private:
  // ---- opening and locking (member_window.cpp)
  void FillLookupLists();
  void SetupOtherPersons();
  void CreateNewMember();
  void CreateNewHousehold();
  void AddAutoCommunicationRecords();
  void OpenMemberDataSets();
  void LoadPrimaryClubName();
  void RequeryLogo();
  void SetReadOnlyState(bool Value);
  void SetLayoutForMemberType();
  void SetTabsForStatus();
  void SetStatusBarState();
  void SetStatusBarModifiedBy();
  void Recaption();
  void SetAgeLabel();
  void SetChristianControls();
  void SetVisitorCaptions();
  void OpenLeaderLookup(bool aReopen = false);
  void ResizeMemberGrids();
  void SetNetPoints();
  // Cancels the pending edits; a new member is deleted again.
  void DropChangesAndNewMember();
  // The member as the close question names him.
  std::string NameForCloseQuestion() const;
  // The information text of a command whose window is not registered.
  bool StandInWhenMissing(const std::string& aClassName, const char* aText);

  // ---- the save (member_window_save.cpp)
  void CheckRequiredFields();
  void Require(bool Missing, TWindowedControl* Control, const std::string& Message);
  void AssignClubChange(bool& SessionsMoved);
  void CheckSessionCount(bool SessionsMoved);
  void ApplyLITChanges();
  void ApplyStatusChange();
  void ApplyTeamChanges();
  void RefreshListsAfterSave();
  void CreateDuesFeeWhenDue();
  bool HouseholdFilingNameIsUnique();
  void CheckAutoAddLeaderTrainingRecords();
  void ShowMainTabAndFocus(TWindowedControl* Control);
  void ReopenSessions();
  // The main window's LIT routines on this member.
  void CreateLITRoleSessionServiceRecords(const std::string& aLITClub);
  void DeleteLITRoleSessionServiceRecords();

  // ---- the field rules (member_window_fields.cpp)
  void UpdateFilingName();
  void RederiveHouseholdFilingName();
  void UpdateMailingName();
  void UpdateHouseholdMailingName();
  void DeriveGreeting();
  void SetDefaultParentName();
  void EditPerson();
  void EditHousehold();
  std::string FirstNameForNames() const;
  void ApplyPreferredNameDefault();
  void ApplyGradeFromBirthDate();
  void SyncUniformFeeItemReceived();

  // ---- type, club, LIT and registration (member_window_changes.cpp)
  void LoadClubBoxes();
  void LoadTeamList();
  void AssignClubByGradeAndGender();
  void AddClubberRole(bool IsPrimary);
  void AddLeaderRole(bool IsPrimary);
  void UpdateSessionMemberType();
  void ApplyLITControls();
  void RestoreMemberType(const std::string& aType);
  void SetComboText(TComboBox* Box, const std::string& Text);
  void StampRole(TDataSet* aRole);
  void ApplyRegistrationCurrent();

  // ---- handlers of the layout
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void FormActivate(TPersistent* Sender);
  void FormDeactivate(TPersistent* Sender);
  // Re-reads the member's and the household's rows unless they are being
  // edited: another copy may have saved them meanwhile.
  void RereadUneditedRows();
  void FormResize(TPersistent* Sender);
  void tblPersonAfterOpen(TDataSet* DataSet);
  void tblPersonAfterClose(TDataSet* DataSet);
  void tblPersonBeforePost(TDataSet* DataSet);
  void tblHouseholdBeforeEdit(TDataSet* DataSet);
  void tblHouseholdAfterEdit(TDataSet* DataSet);
  void tblHouseholdBeforePost(TDataSet* DataSet);
  void tblHouseholdAfterPost(TDataSet* DataSet);
  void StampBeforePost(TDataSet* DataSet);
  void DataSetEditError(TDataSet* DataSet, EDatabaseError& E, TDataAction& Action);
  void dsPersonStateChange(TPersistent* Sender);
  void dsHouseholdStateChange(TPersistent* Sender);
  void dsRaiseNeedToSave(TPersistent* Sender);
  void StatusBarClick(TPersistent* Sender);
  void StatusBarDblClick(TPersistent* Sender);
  void cxPageControlMemberChange(TPersistent* Sender);

  void ActionLedgerExecute(TPersistent* Sender);
  void ActionOpenRegistrationExecute(TPersistent* Sender);
  void ActionNewMemberExecute(TPersistent* Sender);
  void ActionNewMemberInHouseholdExecute(TPersistent* Sender);
  void ActionAssignHouseholdExecute(TPersistent* Sender);
  void ActionOpenPhoneExecute(TPersistent* Sender);
  void ActionDeletePhoneExecute(TPersistent* Sender);
  void ActionDeleteMemberExecute(TPersistent* Sender);
  void ActionUnlockMemberExecute(TPersistent* Sender);
  void ActionOpenMemberExecute(TPersistent* Sender);
  void ActionStandInExecute(TPersistent*) {}
  void ActionConvertLeaderToLITExecute(TPersistent* Sender);
  void ActionDrivingDirectionsExecute(TPersistent* Sender);
  void ActionCreateUniformFeeExecute(TPersistent* Sender);

  void NameChange(TPersistent* Sender);
  void HouseholdNameChange(TPersistent* Sender);
  void dbcboTitleExit(TPersistent* Sender);
  void cxDBTextEditFirstNameExit(TPersistent* Sender);
  void cxDBTextEditPreferredNameExit(TPersistent* Sender);
  void cxDBTextEditLastNameEnter(TPersistent* Sender);
  void cxDBTextEditLastNameExit(TPersistent* Sender);
  void cxDBTextEditSuffixExit(TPersistent* Sender);
  void cxDBTextEditNicknameExit(TPersistent* Sender);
  void cxDBDateEditBirthDateExit(TPersistent* Sender);
  void GradeOrGenderChange(TPersistent* Sender);
  void cxDBComboBoxGradeExit(TPersistent* Sender);
  void ComboDeleteKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxDBComboBoxStatusChange(TPersistent* Sender);
  void cxDBComboBoxMemberTypeEnter(TPersistent* Sender);
  void cxDBComboBoxMemberTypeChange(TPersistent* Sender);
  void cxDBTextEditMailingNameExit(TPersistent* Sender);
  void cxComboBoxClubNameEnter(TPersistent* Sender);
  void cxComboBoxClubNameChange(TPersistent* Sender);
  void cxComboBoxTeamNameEnter(TPersistent* Sender);
  void cxComboBoxTeamNameChange(TPersistent* Sender);
  void cxImageComboBoxTeamColorChange(TPersistent* Sender);
  void cxLookupComboBoxLeaderNameChange(TPersistent* Sender);
  void cxDBCheckBoxLITClick(TPersistent* Sender);
  void cxComboBoxLITClubNameChange(TPersistent* Sender);
  void cxComboBoxLITClubNameExit(TPersistent* Sender);
  void cxDBTextEditHHFilingNameExit(TPersistent* Sender);
  void cxDBTextEditHHMailingNameExit(TPersistent* Sender);
  void cxDBTextEditParentNameExit(TPersistent* Sender);
  void cxDBTextEditAddressExit(TPersistent* Sender);
  void cxDBTextEditPostalCodeExit(TPersistent* Sender);
  void LookupBoxCloseUp(TPersistent* Sender);
  void cxDBCheckBoxOtherPermissionClick(TPersistent* Sender);
  void cxDBCheckBoxRegistrationCurrentClick(TPersistent* Sender);
  void cxDBCheckBoxChristianClick(TPersistent* Sender);
  void cxDBCheckBoxHasUniformClick(TPersistent* Sender);
  void cxDBDateEditBaptismExit(TPersistent* Sender);
  void cxComboBoxShowYearChange(TPersistent* Sender);

  // ---- the Attendance tab (member_attendance*.cpp)
 public:
  // The answer of the Attendance bar's texts, for the tests and the tabs.
  std::string AttendanceRatioText() const;
  std::string DuesRatioText() const;
  void SelectEveryOtherRow();
  void VerifySessionIDs(bool aReport);

 private:
  void SetupAttendanceTab();
  void FillAttendanceYearList();
  void ApplyAttendanceYearFilter(bool aShowRatios = true);
  void SetAttendanceClubColumn();
  void SetAttendanceCaptions();
  void tblPerson_SessionAfterOpen(TDataSet* DataSet);
  void tblPerson_SessionBeforeEdit(TDataSet* DataSet);
  void tblPerson_SessionAfterEdit(TDataSet* DataSet);
  void tblPerson_SessionBeforePost(TDataSet* DataSet);
  void tblPerson_SessionAfterPost(TDataSet* DataSet);
  void UpdateLastAttendWhenDue();
  void AttendanceEditing(TGridView* View, int Record, TGridColumn* Column, bool& Allow);
  void AttendanceMarkChange(TField* Sender);
  void AttendChange(TField* Sender);
  void VisitorsChange(TField* Sender);
  void DuesPdChange(TField* Sender);
  void DuesPdAmtChange(TField* Sender);
  void DuesPdAmtValidate(TGridColumn* Column, Variant& Value, std::string& ErrorText, bool& Error);
  void TeamColorChange(TField* Sender);
  void TeamNameChange(TField* Sender);
  void RecalculateRowPoints();
  void AutoCheckCategories();
  void DuesPaidChanged();
  void RecreateDuesPayment();
  void ReadPersonDuesBalance();
  void ShowAttendanceAndDuesRatios();
  bool DuesPdIsFromLedger() const;
  void RefreshAttendanceRows();
  void RefreshCheckInList();
  bool RefuseLockedSessionChange();
  void DeleteAttendanceRows(const std::vector<int>& aRecords);
  void PostAttendanceRow();
  std::string AttendanceShowText() const { return cxComboBoxShowYear->Text(); }
  // FRelevantClubYear, or before the user picks one the year shown, else
  // the current row's.
  std::string RelevantAttendanceYear() const;
  void PopupMenuAttendancePopup(TPersistent* Sender);
  void cxGridAttendanceExit(TPersistent* Sender);
  void ActionAutoCheckExecute(TPersistent* Sender);
  void ActionAttendancePrintPreviewExecute(TPersistent* Sender);
  void ActionAttendanceSaveLayoutExecute(TPersistent* Sender);
  void ActionAttendanceResetLayoutExecute(TPersistent* Sender);
  void ActionAttendanceRestoreLayoutExecute(TPersistent* Sender);
  void ActionAttendanceExportExecute(TPersistent* Sender);
  void ActionAttendanceGroupByBoxExecute(TPersistent* Sender);
  void ActionSelectEveryOtherRowExecute(TPersistent* Sender);
  void ActionDeleteDisplayedSessionsExecute(TPersistent* Sender);
  void ActionDeleteClubYearSessionsExecute(TPersistent* Sender);
  void ActionDeleteSelectedSessionsExecute(TPersistent* Sender);
  void ActionVerifySessionIDsExecute(TPersistent* Sender);
  void ActionAttendanceRefreshExecute(TPersistent* Sender);
  int32_t FStartingDuesPdValue = 0;
  Currency FStartingDuesPdAmt, FStartingOfferingAmt;
  bool FNeedToDeleteAndRecreateDuesPayment = false;
  bool FChangingAttendanceRow = false;

  // ---- visitors and visits (member_visitors.cpp), the Leadership tab and
  // the roles dialog (member_leadership.cpp), the printed reports
  // (member_printing.cpp)
 public:
  // "Create a new Visit record": the visit dialog on a new Visitor row.
  void CreateNewVisit();
  bool VisitorGridHasFocus() const { return FVisitorGridFocused; }
  // The print preview of the assigned clubbers, set up but not shown.
  void SetupClubbersPrintLink(class TGridPrintLink& aLink);

 private:
  void SetupVisitorsAndLeadership();
  void SetupLeadershipTab();
  void UpdateVisitorCommands();
  void tblVisitBeforePost(TDataSet* DataSet);
  void tblVisitAfterPost(TDataSet* DataSet);
  void VisitorGridEnter(TPersistent* Sender);
  void VisitorGridExit(TPersistent* Sender);
  void PopupMenuVisitorsPopup(TPersistent* Sender);
  // A new member saved first; false (after the box naming aWhat) when not.
  bool NewMemberIsSaved(const char* aWhat);
  void ShowVisitDialog(bool aNewRecord);
  void OpenMemberOrSay(int32_t aPerson_ID, const std::string& aMissingText);
  void DeleteVisitorRow(TDataSet* aVisitor, const std::string& aQuestion);
  void ActionAddVisitorExecute(TPersistent* Sender);
  void ActionNewVisitExecute(TPersistent* Sender);
  void ActionOpenVisitExecute(TPersistent* Sender);
  void ActionOpenVisitorExecute(TPersistent* Sender);
  void ActionOpenBroughtByExecute(TPersistent* Sender);
  void ActionDeleteVisitExecute(TPersistent* Sender);
  void ActionDeleteGuestExecute(TPersistent* Sender);
  void LeadershipHeaderClick(TPersistent* Sender);
  void ActionOpenClubberExecute(TPersistent* Sender);
  void ActionClubbersPrintPreviewExecute(TPersistent* Sender);
  void ActionOpenRolesExecute(TPersistent* Sender);
  void ActionPrintProfileExecute(TPersistent* Sender);
  void ActionPrintRegistrationFormExecute(TPersistent* Sender);
  bool FVisitorGridFocused = false;

  // ---- the photo box (member_photo.cpp): the count label, the rules of a
  // photo posted from this window and "View/Edit the photo"
 private:
  void SetupPhotoBox();
  void SetPhotoCountLabel();
  // Person.Photos and the label made equal to the member's photo rows.
  void UpdatePhotoCount();
  void tblPhotoAfterOpen(TDataSet* DataSet);
  void tblPhotoBeforePost(TDataSet* DataSet);
  void tblPhotoAfterPost(TDataSet* DataSet);
  void ActionViewPhotoExecute(TPersistent* Sender);
  void cxDBNavigatorPhotoButtonClick(TPersistent* Sender, TNavigateBtn Button, bool& Handled);
  // Set while the photo list is opened from here.
  bool FNowOpeningPhotoDlg = false;

  // ---- the Handbooks tab (member_handbooks*.cpp)
 public:
  // The statistics boxes and the primary caption as it reads, for the tests.
  std::string PrimaryBookCaption() const;
  void CalculateHandbookStatistics();
  // Each book's Award Set choices: its own set, then the curriculum's.
  std::vector<std::string> AwardSetChoices() const;

 private:
  void SetupHandbooksTab();
  void ShowHandbooksTab();
  void SetHandbookCommandStates();
  void SetPrimaryBookCaption();
  void SetPrimaryCaptionColor(TColor aColor);
  void OpenSectionQueries();
  void GoToFirstOpenRequiredSection();
  void SetDefaultSectionDate();
  bool InHistoryMode() const { return cxComboBoxEntryMode->Text() != "Normal"; }
  bool InSpeedMode() const { return cxComboBoxEntryMode->Text() == "Speed"; }
  void SetTabsheetNotesImage();
  void FillAwardSetList();
  void SetPrimaryBook(const std::string& aBook_Name, int32_t aBook_ID);
  bool MarkBookCompleted();
  void CheckForPrimaryBook();
  void RunHandbookAssignment();
  void SectionCompletedChange(TField* Sender);
  void RequiredSectionCompleted(ksdb::TKSDBQuery* aQuery);
  void ExtraSectionCompleted(ksdb::TKSDBQuery* aQuery);
  void DateSectionInHistoryMode(ksdb::TKSDBQuery* aQuery);
  // Recounts the session row of aDate (the section's date, or the one it
  // had before it was cleared) through the main window.
  void CountSectionOnItsSessionRow(ksdb::TKSDBQuery* aQuery, TDateTime aDate);
  void ReopenBookAndSections(int32_t aBook_ID, int32_t aSection_ID);
  void SetDefaultDateBox(TDateTime aDate);
  bool FSettingDefaultDate = false;
  void AfterAllRequiredSectionsCompleted(int32_t aBook_ID);
  void RedateSection(TDateTime aOld, TDateTime aNew);
  void BookCompletedChange(TField* Sender);
  void BookCurrentChange(TField* Sender);
  void BookPrimaryChange(TField* Sender);
  void BookCompletedDateChange(TField* Sender);
  void tblBookCalcFields(TDataSet* DataSet);
  void tblBookAfterOpen(TDataSet* DataSet);
  void tblBookAfterScroll(TDataSet* DataSet);
  void tblBookBeforeEdit(TDataSet* DataSet);
  void tblBookBeforePost(TDataSet* DataSet);
  void tblBookAfterPost(TDataSet* DataSet);
  void qrySectionAfterOpen(TDataSet* DataSet);
  void qrySectionBeforeEdit(TDataSet* DataSet);
  void qrySectionAfterEdit(TDataSet* DataSet);
  void qrySectionBeforePost(TDataSet* DataSet);
  void qrySectionAfterPost(TDataSet* DataSet);
  void cxComboBoxEntryModeChange(TPersistent* Sender);
  void cxDateEditDefaultSectionDateChange(TPersistent* Sender);
  void cxPageControlSectionsChange(TPersistent* Sender);
  void cxDBMemoBookNotesExit(TPersistent* Sender);
  void ActionAssignHandbookExecute(TPersistent* Sender);
  void ActionOpenGenericHandbookExecute(TPersistent* Sender);
  void ActionDeleteHandbookExecute(TPersistent* Sender);
  void ActionOpenItemExecute(TPersistent* Sender);
  void ActionHandbookSaveLayoutExecute(TPersistent* Sender);
  void ActionHandbookResetLayoutExecute(TPersistent* Sender);
  void ActionHandbookRestoreLayoutExecute(TPersistent* Sender);
  void ActionCalculateHandbookStatsExecute(TPersistent* Sender);
  bool FInHistoryMode = false;
  int32_t FPrimaryBook_ID = 0;
  TDateTime FBookCompletedDateBeforeEdit = 0;
  bool FBookCompletedDateHasChanged = false;
  TDateTime FCompletedSectionDateBeforeEdit = 0;
  TDateTime FCurrBookProjCompletionDate = 0;
  // Set while the tab itself writes book or section fields, so their
  // change handlers do not run again inside.
  bool FChangingHandbookRow = false;
  // Set while MarkBookCompleted posts a book whose award set it has seen to.
  bool FBookAwardSetChecked = false;

  // ---- window state
  int32_t FFormPerson_ID = 0;
  int32_t FFormHousehold_ID = 0;
  std::string FFormMemberType;
  std::string FFormPrimaryClubName;
  bool FIsLocked = false;
  bool FPersonRecordHasChanged = false;
  bool FHouseholdRecordHasChanged = false;
  bool FRequiredFieldIsEmpty = false;
  // The user changed something since the member was loaded: a new member
  // closed before that leaves without a question.
  bool FChangedByUser = false;
  bool FUnlockingMember = false;
  bool FSaving = false;
  std::string FFilingName, FHouseholdName, FMailingName;
  std::string FClubNameBeforeEdit;
  bool FClubNameHasChanged = false;
  std::string FLITStartingValue, FLITValueBeforeEdit;
  bool FLITValueHasChanged = false;
  std::string FLITClubNameBeforeEdit;
  bool FLITClubNameHasChanged = false;
  std::string FTeamNameBeforeChange, FTeamColorBeforeChange;
  bool FNeedToAskAboutTeamNameChange = false;
  bool FNeedToAskAboutTeamColorChange = false;
  bool FNeedToUpdateTeam_Color = false;
  bool FStatusHasChanged = false;
  std::string FMemberTypeBeforeEdit;
  bool FMemberTypeHasChanged = false;
  bool FNeedToSaveLeaderID = false;
  bool FLeaderFilingNameHasChanged = false;
  std::string FLastNameBeforeEdit;
  bool FLastNameHasChanged = false;
  std::string FParentNameBeforeEdit;
  bool FNeedToUpdateFilingName = false;
  bool FNeedToUpdateMailingName = false;
  bool FNeedToUpdateHHMailingName = false;
  bool FNeedToSetHouseholdStatus = false;
  bool FNeedToRefreshCheckInList = false;
  bool FNeedToRefreshPersonTable = false;
  // A row posted while this window's person was in edit: his last
  // attendance date waits until that edit is posted or thrown away.
  bool FNeedToUpdateLastAttend = false;
  bool FNeedToUpdateTotalPoints = false;
  std::string FRelevantClubYear;
  Currency FPersonDuesBalance;
  int32_t FHouseholdIDOfLastReassignment = 0;
  bool FWarningAboutUniqueFilingNameHasBeenShown = false;
  int FCurrentPhotoTabIndex = 0;
  TComponentRef<TForm> FMemberLists[kMemberListCount];
};

}  // namespace ks
