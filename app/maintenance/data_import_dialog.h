// The data import window: five pages (the introduction, the source file in
// a grid, the field mapping, the scenario options and the run), the gate
// that allows a run (one user logged in, a backup less than 2 days old),
// and the saved field mapping of table Import_Mapping, which outlives the
// window.  Not modal: the window manager makes it once (class
// "TFormDataImportDlg", record 0) and brings an open one forward; the main
// window's minute timer is stopped while it is open.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
#include "platform/grid/sheet_readers.h"

#include "layouts/TFormDataImportDlg.layout.h"

namespace ks {

class TFormDataImportDlg : public TFormDataImportDlgLayout<TFormDataImportDlg> {
  friend TFormDataImportDlgLayout;

 public:
  using TFormDataImportDlgLayout::TFormDataImportDlgLayout;

  // ---- the source file (data_import_source.cpp)
  // A path typed into the source-file box and taken: loaded, then the gate.
  void ChooseSourceFile(const std::string& aPath);
  void LoadTheSourceFileIntoGrid();
  void LoadSourceColumnNames();
  // Writes the grid back: over a ".csv" or ".txt" file (or another name the
  // save dialog gives); an ".xls" or ".xlsx" workbook is never replaced but
  // saved under another name as an ".xls" of the grid's values.
  void SaveSourceEdits();
  // The grid's cells as text, row by row (the header row first).
  std::vector<std::vector<std::string>> GridTexts() const;
  // The source-column list: the non-blank header texts in column order.
  const std::vector<std::string>& SourceColumns() const { return FSourceColumns; }
  // The unassigned list's names, in its (sorted) order.
  std::vector<std::string> UnassignedColumns() const;

  // ---- the mapping (data_import_mapping.cpp)
  bool IsFieldMapped(const std::string& aFieldName);
  bool IsSourceColumnMapped(const std::string& aColumn);
  int GetMappedFieldCount();

  // ---- the gate and the options (data_import_dialog.cpp, data_import_options.cpp)
  void RefreshImportGate();
  void UpdateScenarioOptions();
  bool CheckRequiredMappings();
  void CheckImportantMappings();
  // The value lists: the list's own form of a word (compared without regard
  // to case), "" when it is not listed.
  std::string StatusOf(const std::string& aWord) const;
  std::string TranslationOf(const std::string& aWord) const;
  std::string PaymentTypeOf(const std::string& aWord) const;

  // A line of the log; the log's lines.
  void AddLogLine(const std::string& aLine);
  TStringList LogLines() const;

  // ---- the run (data_import_run.cpp, import_staging.cpp, import_member_records.cpp)
  //
  // Table Imported holds one staged row per source row kept: every mapped
  // field in its column of the same name (dates as dates, Payment_Amount as
  // money, notes as described at ExtractSourceData), Filing_Name
  // "<Last_Name>, <First_Name>".  The per-row pass then writes back, per
  // row, Person_ID and Household_ID (the member and household written; both
  // stay empty for a row that matched a locked member, whose rows must be
  // left alone), the member's First_Name, Last_Name, Preferred_Name, Gender,
  // Member_Type and Status, Title (its default "Mr" or "Miss" when empty),
  // Parent1_Names and Parent2_Names (built from the first and last names
  // when empty), Registration_Date under a registering Online Registration,
  // and HH_Mailing_Name (the household's Mailing_Name).
  void ExtractSourceData();
  void MoveDataToDestinationTables();
  // Its per-row pass: every staged row in Filing_Name order.
  void ImportStagedRows();

  // The passes over the whole imported set, run by MoveDataToDestinationTables
  // after the per-row pass, in this order (the registration only when the
  // scenario's check box is checked).  Each may use the window's tables
  // Imported, Person, Household, Communication and Payment (every post of
  // the last four is stamped), the progress bar, the message bar and the log.
  virtual void MergeHouseholdsByAddress();
  virtual void ImportPhonesAndEmails();
  virtual void ShareEmergencyContacts();
  virtual void RemoveDuplicateContacts();
  virtual void SetPrimaryPhoneAndEmail();
  virtual void CheckHouseholdStatuses();
  virtual void RebuildHouseholdFilingNames();
  virtual void AddChurchNamesToLookup();
  virtual void AddSchoolNamesToLookup();
  virtual void AddPostalCodesToLookup();
  virtual void RegisterImportedMembers();
  // After the window's Person, Household, Communication and Payment tables
  // are closed: the zero dates left in Baptism_Date and ReBirth_Date, then
  // the rows whose parent row is missing.
  virtual void CleanUpImportedDates();
  virtual void CleanUpOrphanRecords();
  // Under "Online Registration", before a contact of that type is added:
  // the household's contacts of the type changed more than 30 days before
  // the contacts pass began.
  void DeleteOldContactsOfType(int32_t aHouseholdID, const std::string& aType);

  // The per-row pass's steps for the current staged row (the member found
  // or made, then his household and payment), and its checks.
  void ImportPersonData();
  void ImportHouseholdData();
  void ImportPaymentData();
  void SetNewPersonDefaults(TDataSet* aPerson);
  static bool IsValidGrade(const std::string& aGrade);
  static bool IsValidClubName(const std::string& aClubName);
  // True while "Begin Processing" runs.
  bool Running() const { return FRunning; }

  // The scenario and its registration option as the run reads them.
  bool IsOnlineRegistration() const;
  bool RegistrationOptionChecked() const;

  const std::string& SourceFile() const { return FSourceFile; }
  bool SourceFileWasEdited() const { return FSourceFileWasEdited; }
  bool RequiredFieldsMapped() const { return FRequiredFieldsMapped; }
  bool AlreadyImported() const { return FAlreadyImported; }
  // Set at the end of a run; loading a file clears it.
  void SetAlreadyImported(bool Value);
  char Delimiter() const { return FDelimiter; }

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cxPageControl1Change(TPersistent* Sender);
  void cxButtonCloseClick(TPersistent* Sender);
  void cxButtonEditSourceFilePropertiesButtonClick(TPersistent* Sender);
  void cxButtonEditSourceFileKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridMappingTVFocusedRecordChanged(TGridView* View, int Previous, int Record);
  void cxGridMappingTVKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxButtonClearMappingsClick(TPersistent* Sender);
  void cxButtonPrintMappingsClick(TPersistent* Sender);
  void ScenarioOptionClick(TPersistent* Sender);
  void RegistrationDateChoiceClick(TPersistent* Sender);
  void cxDateEditInitialDataLoadExit(TPersistent* Sender);
  void cxDateEditOnlineRegistrationExit(TPersistent* Sender);
  void cxButtonBeginProcessingClick(TPersistent* Sender);
  void cxButtonPrintTheLogClick(TPersistent* Sender);
  void cxButtonSaveTheLogClick(TPersistent* Sender);

  // Every post of the window's Person, Household, Payment and Communication
  // tables is stamped.
  void StampRunTables();

  // The run's pieces.
  void LetMessagesThrough();
  // The source column mapped to a field ("" when none).
  std::string SourceColumnOf(const std::string& aFieldName);
  void LogRunHeading();
  // One pass announced in the log ("Done." and its heading), then a pause.
  void RunPass(const std::string& aHeading, const std::string& aMessage, void (TFormDataImportDlg::*aPass)());
  void ShareEmergencyContactsAndRemoveDuplicates();
  void LoadMembersToMatch();
  void ImportRoleAndSessions(const std::string& aClub, const std::string& aColor, const std::string& aTeam,
                             const std::string& aName, const std::string& aLast, const std::string& aMemberType);
  // IsFieldMapped, read once per per-row pass.
  bool Mapped(const std::string& aFieldName);
  // A text value set; one cut to the column's width is logged.
  void SetText(TField* aField, const std::string& aValue);

  // The message bar's text and colour.
  void SetMessage(const std::string& aText, TColor aColor = clWhite);
  // Every gated control enabled or not.
  void SetGatedControlsEnabled(bool Value);
  // The sheet shown in the Step 1 grid.
  void ShowSheet(const TSheet& aSheet);
  void ClearGrid();
  // The mapping row's events: the value before an edit, the value trimmed
  // before a post, the unassigned list kept after it.
  void MappingBeforeEdit(TDataSet* DataSet);
  void MappingBeforePost(TDataSet* DataSet);
  void MappingAfterPost(TDataSet* DataSet);
  void ShowFocusedMapping();
  void AddUnassigned(const std::string& aName);
  void RemoveUnassigned(const std::string& aName);
  void OpenMappingTable();
  // Posts a pending edit of the mapping table.
  void PostPendingMapping();
  void SelectGivenDate(bool aSelect);
  // The date box of a checked option must not be empty; false (and the
  // error shown, Step 3 and the box focused) when it is.
  bool CheckOptionDates();

  std::string FSourceFile;
  bool FSourceFileWasEdited = false;
  bool FMoreThanOneUserLoggedIn = false;
  char FDelimiter = ',';
  TTextFileEncoding FEncoding = TTextFileEncoding::Windows1252;
  std::vector<std::string> FSourceColumns;
  bool FRequiredFieldsMapped = false;
  bool FAlreadyImported = false;
  bool FUpdatingOptions = false;
  bool FChangingPage = false;
  std::string FMappingBeforeEdit;
  bool FMappingEditRemembered = false;
  std::vector<std::string> FStatuses, FTranslations, FPaymentTypes;
  bool FRunning = false;
  // The current staged row's member and household (0 when not written), and
  // whether he matched a locked member or his household was made by this run.
  int32_t FCurrentPerson = 0;
  int32_t FCurrentHousehold = 0;
  bool FCurrentIsLocked = false;
  bool FCurrentHouseholdIsNew = false;
  std::set<int32_t> FHouseholdsMadeByRun;
  // During the per-row pass: every member by upper-cased last and first name
  // and birth date, the members made by the run included.
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> FMembersToMatch;
  std::set<std::string> FMappedFields;
  bool FMappedFieldsKnown = false;
  // When the contacts pass began.
  TDateTime FContactsPassStart = 0;
};

// A date cell's text read in the short date format of the settings, or as
// "yyyy-mm-dd"; false when neither reads.
bool ImportDateOfText(const std::string& aText, TDateTime& aDate);

extern const char* const DataImportNotCancellableMessage;

void RegisterDataImportDialog();

}  // namespace ks
