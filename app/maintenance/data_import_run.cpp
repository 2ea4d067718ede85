// The data import's run: "Begin Processing", its frame and its log.
#include "app/foundation/shared_routines_members.h"
#include "app/maintenance/data_import_dialog.h"

namespace ks {

void TFormDataImportDlg::StampRunTables() {
  for (ksdb::TKSDBTable* t : {tblPerson, tblHousehold, tblPayment, tblCommunication})
    t->BeforePost = [](TDataSet* d) { StampCreatedAndModified(d); };
}

bool TFormDataImportDlg::IsOnlineRegistration() const { return cxRadioButtonOnlineRegistration->Checked(); }

bool TFormDataImportDlg::RegistrationOptionChecked() const {
  return IsOnlineRegistration() ? cxCheckBoxOnlineRegistration->Checked() : cxCheckBoxInitialDataLoad->Checked();
}

}  // namespace ks
