#include "app/maintenance/data_merge_dialog.h"

namespace ks {

void TFormDataMergeDlg::ReplayDeletionLog() {}
void TFormDataMergeDlg::SyncFeesAndPayments() {}
void TFormDataMergeDlg::SyncFeeRecords() {}
void TFormDataMergeDlg::SyncPaymentRecords() {}
void TFormDataMergeDlg::SyncFeePaymentRecords() {}
void TFormDataMergeDlg::SyncClubSessions() {}
void TFormDataMergeDlg::SetDonationIDsOnImportedAwards() {}
void TFormDataMergeDlg::SetLeaderIDsOnImportedPersons() {}
void TFormDataMergeDlg::SetBroughtByIDsOnImportedVisitors() {}
void TFormDataMergeDlg::SetContactByIDsOnImportedContacts() {}
void TFormDataMergeDlg::ApplyInventoryAdjustments() {}
void TFormDataMergeDlg::ImportUserCustomizations() {}
void TFormDataMergeDlg::CopyBackUserIniFiles() {}

}  // namespace ks
