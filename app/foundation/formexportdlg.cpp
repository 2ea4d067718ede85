/*
 * Carries an export dialog from opening to close: it loads the report folder, file name and last
 * file type, accepts folder changes, writes the grid, and stores the type again. The export reads
 * ReportPath() and not the folder box, so a typed or browsed folder counts once its handler has
 * stored it with UpdateACurrentPath. The grid and the proposed name have to be set before the
 * dialog is shown.
 */
#include "app/foundation/formexportdlg.h"

#include <filesystem>
#include <system_error>

#include "app/foundation/app_settings.h"
#include "app/foundation/browse_folder.h"
#include "app/foundation/dm1.h"
#include "app/foundation/error_log.h"
#include "app/foundation/messages.h"
#include "app/foundation/session_state.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/grid/gridexport.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

const char* const kInvalidFolder = "The folder specified in Step 5 is invalid.";
constexpr uint32_t kStepMs = 30;

// The error_code overload makes an unreachable or malformed path come back as false instead of
// throwing.
bool IsFolder(const std::string& Path) {
  std::error_code ec;
  return !Path.empty() && std::filesystem::is_directory(Path, ec);
}

ksdb::TKSDBTable& Options() {
  ksdb::TKSDBTable& option = *DM1()->tblOption;
  if (!option.Active()) option.Open();
  return option;
}

}  // namespace

void TFormExportDlg::Created() {
  SetWidth(538);
  SetHeight(405);
  cxButtonEditReportPath->SetText(ReportPath());
}

void TFormExportDlg::FormShow(TPersistent*) {
  FSettingUpForm = true;
  cxTextEditFileName->SetText(FFilename);
  const int index = Options().FieldByName("Export_Format_Index")->AsInteger();
  // With five types a stored index of 4 is kept, while -1 or 7 falls back to the first entry.
  cxComboBoxFileType->SetItemIndex(index >= 0 && index < cxComboBoxFileType->Items.Count() ? index : 0);
  FSettingUpForm = false;
}

void TFormExportDlg::cxButtonEditReportPathEnter(TPersistent*) { FPathBeforeEdit = cxButtonEditReportPath->Text(); }

void TFormExportDlg::cxButtonEditReportPathExit(TPersistent*) {
  const std::string path = cxButtonEditReportPath->Text();
  // Unchanged text is neither checked nor stored; changed text that names no folder gives way to
  // the remembered path.
  if (path == FPathBeforeEdit) return;
  if (IsFolder(path)) {
    UpdateACurrentPath("ReportPath", path);
    FPathBeforeEdit = path;
    return;
  }
  ShowErrorMessage(kInvalidFolder);
  cxButtonEditReportPath->SetText(FPathBeforeEdit);
}

void TFormExportDlg::cxButtonEditReportPathButtonClick(TPersistent*) {
  if (FPathBeforeEdit.empty()) FPathBeforeEdit = cxButtonEditReportPath->Text();
  const std::string chosen = BrowseForFolderFromHome("Select a folder for the Report files");
  if (chosen.empty()) {
    cxButtonEditReportPath->SetText(FPathBeforeEdit);
    return;
  }
  cxButtonEditReportPath->SetText(chosen);
  UpdateACurrentPath("ReportPath", chosen);
  // Brings the remembered path level with the box, so the exit handler sees no change and does not
  // store it twice.
  FPathBeforeEdit = chosen;
}

void TFormExportDlg::Advance(int aSteps) {
  for (int i = 0; i < aSteps; ++i) {
    cxProgressBar1->SetPosition(cxProgressBar1->Position() + 1);
    Application->Sleep(kStepMs);
    Application->ProcessMessages();
  }
}

void TFormExportDlg::cxButtonRunClick(TPersistent*) {
  FFilename = cxTextEditFileName->Text();
  // Without a usable report folder nothing is written (the file would land
  // in the root folder).
  if (!IsFolder(ReportPath()) || FGrid == nullptr) {
    ShowErrorMessage(kInvalidFolder);
    return;
  }
  try {
    const std::string target = (std::filesystem::path(ReportPath()) / FFilename).string();
    cxProgressBar1->SetPosition(0);
    // The bar runs on fixed steps, not on measured work: 51 before the export and 50 after, about
    // three seconds at 30 ms each.
    Advance(51);
    // The list position is cast straight to the export type, so the order of the combo's entries
    // has to match the enumeration.
    ExportGrid(*FGrid, static_cast<TGridExportType>(cxComboBoxFileType->ItemIndex()), target);
    Advance(50);
    ShowInformationMessage("The export procedure has completed.");
    cxProgressBar1->SetPosition(0);
  } catch (const std::exception& e) {
    cxProgressBar1->SetPosition(0);
    // A failure to write the log is swallowed so that the user still gets the message below.
    try {
      WriteErrorLog(std::string("FormExportDlg.Run: ") + e.what());
    } catch (const std::exception&) {
    }
    ShowErrorMessage(std::string("The export procedure could not be completed due to an error: ") + LineBreak +
                     LineBreak + e.what() + LineBreak + LineBreak +
                     "Tip: Make sure you have a valid folder selected in Step 5.");
  }
}

void TFormExportDlg::FormClose(TPersistent*, TCloseAction& Action) {
  ksdb::TKSDBTable& option = Options();
  // An unchanged choice causes no edit of the shared row.
  if (option.FieldByName("Export_Format_Index")->AsInteger() != cxComboBoxFileType->ItemIndex()) {
    option.Edit();
    option.FieldByName("Export_Format_Index")->SetAsInteger(cxComboBoxFileType->ItemIndex());
    option.Post();
  }
  Action = TCloseAction::caFree;
}

}  // namespace ks
