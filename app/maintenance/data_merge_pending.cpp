#include "app/maintenance/data_merge_dialog.h"

namespace ks {

void TFormDataMergeDlg::RunCheckOut() {}
void TFormDataMergeDlg::RecountHouseholdCheckout() {}

}  // namespace ks
