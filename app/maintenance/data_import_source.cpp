// The data import's source file: the browse, the load into the Step 1
// grid, the column names and the save of edits made in the grid.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/foundation/error_log.h"
#include "app/maintenance/data_import_dialog.h"
#include "platform/grid/xlswriter.h"
#include "platform/runtime/encoding.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

std::string UpperExtension(const std::string& aPath) {
  const size_t slash = aPath.find_last_of("/\\");
  const size_t dot = aPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return UpperCase(aPath.substr(dot));
}

const char* const kNotUsable = " is not a usuable .CSV or .TXT or .XLS (MS Excel 97-2003) file.";

// "A" .. "Z", "AA" ..: the caption of a sheet column.
std::string ColumnLetters(int aIndex) {
  std::string s;
  for (int n = aIndex + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::path(a), ea);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::path(b), eb);
  if (ea || eb) return a == b;
  return ca == cb;
}

}  // namespace

// ---- the browse

void TFormDataImportDlg::cxButtonEditSourceFilePropertiesButtonClick(TPersistent*) {
  OpenDialog1->FileName = FSourceFile;
  if (OpenDialog1->Execute()) FSourceFile = Utf8ToWin1252Lossy(OpenDialog1->FileName);
  cxButtonEditSourceFile->SetText(FSourceFile);
  LoadTheSourceFileIntoGrid();
  RefreshImportGate();
}

void TFormDataImportDlg::cxButtonEditSourceFileKeyDown(TPersistent*, TKey& Key, TShiftState) {
  // A typed path (an ".xlsx" among them) is taken with Enter.
  if (Key != VK_RETURN) return;
  ChooseSourceFile(Trim(cxButtonEditSourceFile->Text()));
}

void TFormDataImportDlg::ChooseSourceFile(const std::string& aPath) {
  FSourceFile = aPath;
  if (cxButtonEditSourceFile->Text() != aPath) cxButtonEditSourceFile->SetText(aPath);
  LoadTheSourceFileIntoGrid();
  RefreshImportGate();
}

// ---- the grid

void TFormDataImportDlg::ClearGrid() {
  TGridTableView& view = *cxGridSourceTV;
  view.DataController().Clear();
  while (view.ColumnCount() > 0) delete view.Columns(view.ColumnCount() - 1);
}

void TFormDataImportDlg::ShowSheet(const TSheet& aSheet) {
  TGridTableView& view = *cxGridSourceTV;
  TGridDataController& data = view.DataController();
  data.BeginUpdate();
  ClearGrid();
  std::vector<TGridColumn*> columns;
  for (int c = 0; c < aSheet.columns; ++c) {
    TGridColumn* column = view.CreateColumn();
    column->Caption = ColumnLetters(c);
    column->SetName("col" + column->Caption);
    column->SetWidth(100);
    columns.push_back(column);
  }
  data.SetRecordCount(static_cast<int>(aSheet.rows.size()));
  for (size_t r = 0; r < aSheet.rows.size(); ++r)
    for (size_t c = 0; c < columns.size(); ++c) {
      const TSheetCell& cell = aSheet.rows[r][c];
      if (cell.kind != TSheetCell::Empty) data.SetValue(static_cast<int>(r), columns[c], Variant(cell.text));
    }
  data.EndUpdate();
}

std::vector<std::vector<std::string>> TFormDataImportDlg::GridTexts() const {
  const TGridTableView& view = *cxGridSourceTV;
  const TGridDataController& data = view.DataController();
  std::vector<std::vector<std::string>> rows(static_cast<size_t>(data.RecordCount()));
  for (int r = 0; r < data.RecordCount(); ++r)
    for (int c = 0; c < view.ColumnCount(); ++c) rows[static_cast<size_t>(r)].push_back(data.DisplayText(r, view.Columns(c)));
  return rows;
}

// ---- the load

void TFormDataImportDlg::LoadTheSourceFileIntoGrid() {
  if (Trim(cxButtonEditSourceFile->Text()).empty()) return;
  AddLogLine("Loading Source File: \"" + FSourceFile + "\"");
  const std::string ext = UpperExtension(FSourceFile);
  try {
    if (ext == ".XLS" || ext == ".XLSX") {
      ShowSheet(ReadSheetFile(Win1252ToUtf8(FSourceFile)));
    } else if (ext == ".CSV" || ext == ".TXT") {
      FDelimiter = ext == ".TXT" ? '\t' : ',';
      ClearGrid();
      SetMessage("Now importing data from external source file, please wait...");
      if (Application != nullptr) Application->ProcessMessages();
      const TSheet sheet = ReadSheetFile(Win1252ToUtf8(FSourceFile));
      FEncoding = sheet.encoding;
      ShowSheet(sheet);
      SetMessage("Import complete.");
    } else {
      AddLogLine("Error: \"" + FSourceFile + "\"" + kNotUsable);
      ShowErrorMessage("\"" + FSourceFile + "\"" + kNotUsable);
      return;
    }
    AddLogLine("Success.");
    AddLogLine("");
    AddLogLine("Loading column names...");
    LoadSourceColumnNames();
    AddLogLine("Success.");
    AddLogLine("");
    cxGridSource->SetEnabled(true);
    cxGridMapping->SetEnabled(true);
    FSourceFileWasEdited = false;
    FAlreadyImported = false;
  } catch (const Exception& e) {
    WriteErrorLog("UnitFormDataImportDlg.LoadTheSourceFileIntoGrid: " + e.Message());
    AddLogLine("Error: \"" + FSourceFile + "\"" + kNotUsable);
    ShowErrorMessage(
        "Unable to load the source file due to:  " + e.Message() +
        "\r\rPossible Solution: Open your source file in Excel, and then use the \"Save As...\" function and select "
        "Save as type: \"CSV (Comma delimited)(*.csv)\". Then try loading that new .csv file instead. \r\rTip: Be "
        "sure you don't have any blank column headings in the body of the source file as a blank column heading may "
        "be used to determine the last column of incoming data.");
  }
}

void TFormDataImportDlg::LoadSourceColumnNames() {
  OpenMappingTable();
  if (!tblImported->Active()) tblImported->Open();
  if (Application != nullptr) Application->ProcessMessages();
  FSourceColumns.clear();
  const TGridTableView& view = *cxGridSourceTV;
  if (view.DataController().RecordCount() > 0)
    for (int c = 0; c < view.ColumnCount(); ++c) {
      const std::string name = view.DataController().DisplayText(0, view.Columns(c));
      if (!Trim(name).empty()) FSourceColumns.push_back(name);
    }
  std::vector<std::string> unassigned = FSourceColumns;
  std::vector<std::string> choices = FSourceColumns;
  std::sort(choices.begin(), choices.end());
  choices.insert(choices.begin(), " ");
  cxGridMappingTVSource_Field_Name->Properties().Items = choices;

  // Every mapped name leaves the list; a mapping of a column the file does
  // not have (without regard to case) is cleared.
  TDataSet& map = *tblImport_Mapping;
  PostPendingMapping();
  map.DisableControls();
  map.First();
  while (!map.Eof()) {
    const std::string source = map.FieldByName("Source_Field_Name")->AsString();
    if (!source.empty()) {
      unassigned.erase(std::remove(unassigned.begin(), unassigned.end(), source), unassigned.end());
      const bool present = std::any_of(FSourceColumns.begin(), FSourceColumns.end(),
                                       [&](const std::string& c) { return SameText(c, source); });
      // Before a file is loaded there are no columns to compare with: the
      // saved mapping stays for the file that comes.
      if (!present && !FSourceColumns.empty()) {
        map.Edit();
        map.FieldByName("Source_Field_Name")->Clear();
        map.Post();
        AddLogLine("Note: Source column \"" + source + "\" previously mapped to " +
                   map.FieldByName("KSdb_Field_Name")->AsString() + " no longer exists so the mapping was cleared.");
      }
    }
    map.Next();
  }
  map.First();
  map.EnableControls();
  std::sort(unassigned.begin(), unassigned.end());
  cxListBoxUnassigned->Items.Clear();
  for (const std::string& name : unassigned) cxListBoxUnassigned->Items.Add(name);
  ShowFocusedMapping();
}

// ---- the save of edits

void TFormDataImportDlg::SaveSourceEdits() {
  const std::string ext = UpperExtension(FSourceFile);
  const std::vector<std::vector<std::string>> rows = GridTexts();
  if (ext == ".XLS" || ext == ".XLSX") {
    // One sheet of values would replace a workbook that may hold more
    // sheets and formats: the edits go to another file.
    std::string proposed = FSourceFile.substr(0, FSourceFile.size() - ext.size()) + " (edited).xls";
    SaveDialogSource->Title = "Save the modified source file";
    SaveDialogSource->DefaultExt = "xls";
    SaveDialogSource->Filter = "Excel|*.xls";
    SaveDialogSource->FileName = Win1252ToUtf8(proposed);
    while (SaveDialogSource->Execute()) {
      if (SameFile(SaveDialogSource->FileName, Win1252ToUtf8(FSourceFile))) {
        ShowErrorMessage(
            "The source workbook is not replaced, because its other sheets and formats would be lost. Choose another "
            "name.");
        SaveDialogSource->FileName = Win1252ToUtf8(proposed);
        continue;
      }
      std::vector<std::vector<TXlsCell>> cells;
      for (const auto& row : rows) {
        cells.emplace_back();
        for (const std::string& text : row) cells.back().push_back(TXlsCell::OfText(text));
      }
      try {
        std::ofstream out(SaveDialogSource->FileName, std::ios::binary | std::ios::trunc);
        out << BuildXlsWorkbook("Sheet1", cells, false);
        if (!out) throw Exception("The file could not be written.");
      } catch (const Exception& e) {
        ShowErrorMessage("The modified source file was not saved: " + e.Message());
        return;
      }
      break;
    }
  } else if (ext == ".CSV" || ext == ".TXT") {
    SaveDialogSource->Title = "Save the modified source file";
    SaveDialogSource->DefaultExt = ext == ".TXT" ? "txt" : "csv";
    SaveDialogSource->Filter = ext == ".TXT" ? "Text|*.txt" : "CSV|*.csv";
    SaveDialogSource->FileName = Win1252ToUtf8(FSourceFile);
    if (SaveDialogSource->Execute()) {
      std::ofstream out(SaveDialogSource->FileName, std::ios::binary | std::ios::trunc);
      out << WriteDelimitedText(rows, FDelimiter, FEncoding);
      if (!out) ShowErrorMessage("The modified source file was not saved: the file could not be written.");
    }
  }
  FSourceFileWasEdited = false;
}

}  // namespace ks
