// The data import window: five pages (the introduction, the source file in
// a grid, the field mapping, the scenario options and the run), the gate
// that allows a run (one user logged in, a backup less than 2 days old),
// and the saved field mapping of table Import_Mapping, which outlives the
// window.  Not modal: the window manager makes it once (class
// "TFormDataImportDlg", record 0) and brings an open one forward; the main
// window's minute timer is stopped while it is open.
#pragma once

#include <string>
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
};

void RegisterDataImportDialog();

}  // namespace ks
