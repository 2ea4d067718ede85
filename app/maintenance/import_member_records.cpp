// The import's per-row pass: each staged row's member, role and attendance
// rows, household and payment, then the passes over the whole set.
#include "app/maintenance/data_import_dialog.h"

namespace ks {

void TFormDataImportDlg::MoveDataToDestinationTables() {}

}  // namespace ks
