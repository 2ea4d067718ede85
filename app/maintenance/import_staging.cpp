// The import's staging: the Step 1 grid copied into table Imported through
// the field mapping.
#include "app/maintenance/data_import_dialog.h"

namespace ks {

void TFormDataImportDlg::ExtractSourceData() {}

}  // namespace ks
