#include "app/maintenance/maintenance_registration.h"

#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/database_config_dialog.h"
#include "app/maintenance/data_merge_dialog.h"
#include "app/maintenance/data_purge_dialog.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "app/maintenance/sql_workbench.h"

namespace ks {

void RegisterMaintenanceWindows() {
  RegisterDatabaseUtilitiesDialog();
  RegisterMiscProceduresDialog();
  RegisterDataImportDialog();
  RegisterDataMergeDialog();
  RegisterDataPurgeDialog();
  RegisterDatabaseConfigDialog();
  RegisterSQLWorkbench();
}

}  // namespace ks
