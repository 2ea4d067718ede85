// The import's passes over the whole imported set, not yet filled: each
// leaves the database as the per-row pass left it.
#include "app/maintenance/data_import_dialog.h"

namespace ks {

void TFormDataImportDlg::MergeHouseholdsByAddress() {}
void TFormDataImportDlg::ImportPhonesAndEmails() {}
void TFormDataImportDlg::ShareEmergencyContacts() {}
void TFormDataImportDlg::RemoveDuplicateContacts() {}
void TFormDataImportDlg::SetPrimaryPhoneAndEmail() {}
void TFormDataImportDlg::CheckHouseholdStatuses() {}
void TFormDataImportDlg::RebuildHouseholdFilingNames() {}
void TFormDataImportDlg::AddChurchNamesToLookup() {}
void TFormDataImportDlg::AddSchoolNamesToLookup() {}
void TFormDataImportDlg::AddPostalCodesToLookup() {}
void TFormDataImportDlg::RegisterImportedMembers() {}
void TFormDataImportDlg::CleanUpImportedDates() {}
void TFormDataImportDlg::CleanUpOrphanRecords() {}

}  // namespace ks
