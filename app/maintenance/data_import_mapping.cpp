// The data import's field mapping: the rows of Import_Mapping, whose
// Source_Field_Name alone the window sets, the list of source columns not
// mapped yet, clearing the mapping and its report.
#include <algorithm>

#include "app/foundation/form_manager.h"
#include "app/foundation/shared_routines_lists.h"
#include "platform/ui/application.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/data_import_mapping_report.h"
#include "app/programme/admin_datasets.h"
#include "platform/runtime/sysutils.h"
#include "platform/ui/dialogs.h"

namespace ks {

void TFormDataImportDlg::OpenMappingTable() {
  if (tblImport_Mapping->Active()) return;
  tblImport_Mapping->Open();
  // A choice of the Source Column editor is stored at once.
  tblImport_Mapping->FieldByName("Source_Field_Name")->OnChange = [this](TField*) {
    if (Application != nullptr && cxGridMappingTV->IsEditing())
      Application->Post([this] {
        if (FormManager() != nullptr && FormManager()->WindowIsOpen(this)) PostPendingMapping();
      });
  };
}

void TFormDataImportDlg::PostPendingMapping() {
  if (cxGridMappingTV->IsEditing()) cxGridMappingTV->HideEditor(true);
  admin::PostPending(tblImport_Mapping);
}

bool TFormDataImportDlg::IsFieldMapped(const std::string& aFieldName) {
  qryImport->Close();
  qryImport->SetSQL("select Source_Field_Name from Import_Mapping where Upper(KSdb_Field_Name) = " +
                    QuotedSqlText(UpperCase(aFieldName)));
  qryImport->Open();
  const bool mapped = !qryImport->Eof() && !qryImport->FieldByName("Source_Field_Name")->AsString().empty();
  qryImport->Close();
  return mapped;
}

bool TFormDataImportDlg::IsSourceColumnMapped(const std::string& aColumn) {
  qryImport->Close();
  qryImport->SetSQL("select count(*) as N from Import_Mapping where Source_Field_Name = " + QuotedSqlText(aColumn));
  qryImport->Open();
  const bool mapped = qryImport->FieldByName("N")->AsInteger() > 0;
  qryImport->Close();
  return mapped;
}

int TFormDataImportDlg::GetMappedFieldCount() {
  qryImport->Close();
  qryImport->SetSQL("select count(*) as N from Import_Mapping where Source_Field_Name <> null");
  qryImport->Open();
  const int count = qryImport->FieldByName("N")->AsInteger();
  qryImport->Close();
  return count;
}

std::vector<std::string> TFormDataImportDlg::UnassignedColumns() const {
  std::vector<std::string> names;
  for (int i = 0; i < cxListBoxUnassigned->Items.Count(); ++i) names.push_back(cxListBoxUnassigned->Items[i]);
  return names;
}

void TFormDataImportDlg::AddUnassigned(const std::string& aName) {
  std::vector<std::string> names = UnassignedColumns();
  if (std::find(names.begin(), names.end(), aName) != names.end()) return;
  names.push_back(aName);
  std::sort(names.begin(), names.end());
  cxListBoxUnassigned->Items.Clear();
  for (const std::string& n : names) cxListBoxUnassigned->Items.Add(n);
}

void TFormDataImportDlg::RemoveUnassigned(const std::string& aName) {
  for (int i = cxListBoxUnassigned->Items.Count() - 1; i >= 0; --i)
    if (cxListBoxUnassigned->Items[i] == aName) cxListBoxUnassigned->Items.Delete(i);
}

// ---- editing a row

void TFormDataImportDlg::MappingBeforeEdit(TDataSet* DataSet) {
  FMappingBeforeEdit = DataSet->FieldByName("Source_Field_Name")->AsString();
  FMappingEditRemembered = true;
}

void TFormDataImportDlg::MappingBeforePost(TDataSet* DataSet) {
  TField* f = DataSet->FieldByName("Source_Field_Name");
  const std::string trimmed = Trim(f->AsString());
  if (trimmed.empty()) f->Clear();
  else if (trimmed != f->AsString()) f->SetAsString(trimmed);
}

void TFormDataImportDlg::MappingAfterPost(TDataSet* DataSet) {
  if (!FMappingEditRemembered) return;
  FMappingEditRemembered = false;
  const std::string before = FMappingBeforeEdit;
  const std::string after = DataSet->FieldByName("Source_Field_Name")->AsString();
  FMappingBeforeEdit.clear();
  if (before == after) return;
  // A new name leaves the list once mapped; the old one returns when no row
  // maps it any more and the file has it (a change from one name to another
  // does both).
  if (!after.empty() && IsSourceColumnMapped(after)) RemoveUnassigned(after);
  if (!before.empty() && !IsSourceColumnMapped(before) &&
      std::find(FSourceColumns.begin(), FSourceColumns.end(), before) != FSourceColumns.end())
    AddUnassigned(before);
}

void TFormDataImportDlg::ShowFocusedMapping() {
  TDataSet& map = *tblImport_Mapping;
  if (!map.Active() || map.IsEmpty()) {
    cxLabelFieldName->SetCaption("");
    cxMemoNote->SetText("");
    return;
  }
  cxLabelFieldName->SetCaption(map.FieldByName("KSdb_Field_Name")->AsString());
  cxMemoNote->SetText(map.FieldByName("Note")->AsString());
}

void TFormDataImportDlg::cxGridMappingTVFocusedRecordChanged(TGridView*, int, int) { ShowFocusedMapping(); }

void TFormDataImportDlg::cxGridMappingTVKeyDown(TPersistent*, TKey& Key, TShiftState) {
  // Delete empties the focused row's source column; rows are never deleted.
  if (Key != VK_DELETE) return;
  Key = 0;
  TDataSet& map = *tblImport_Mapping;
  if (!map.Active() || map.IsEmpty() || cxGridMappingTV->FocusedColumn() != cxGridMappingTVSource_Field_Name) return;
  if (cxGridMappingTV->IsEditing()) cxGridMappingTV->HideEditor(false);
  if (map.FieldByName("Source_Field_Name")->AsString().empty()) return;
  map.Edit();
  map.FieldByName("Source_Field_Name")->Clear();
  map.Post();
}

// ---- clearing and printing

void TFormDataImportDlg::cxButtonClearMappingsClick(TPersistent*) {
  if (!AskYesNo("Are you sure you want to clear all of the Source Column mappings?")) return;
  tblImport_Mapping->Close();
  qryImport->Close();
  qryImport->SetSQL("update Import_Mapping set Source_Field_Name = NULL");
  qryImport->ExecSQL();
  OpenMappingTable();
  LoadSourceColumnNames();
}

void TFormDataImportDlg::cxButtonPrintMappingsClick(TPersistent*) {
  PostPendingMapping();
  qryMappingReport->Close();
  qryMappingReport->SetSQL(
      "select KSdb_Field_Name, Source_Field_Name, Data_Type, Field_Size, Note from Import_Mapping order by "
      "KSdb_Field_Name");
  qryMappingReport->Open();
  PreviewImportMappingReport(*qryMappingReport);
  qryMappingReport->Close();
}

}  // namespace ks
