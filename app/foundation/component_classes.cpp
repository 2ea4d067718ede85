/*
 * Hands the one shared TClassRegistry to the access, grid, report and chart libraries in turn,
 * each of which adds its own classes.
 */
#include "app/foundation/component_classes.h"

#include "engine/access/registration.h"
#include "platform/chart/chart.h"
#include "platform/grid/grid.h"
#include "platform/report/output.h"

namespace ks {

void RegisterProgramComponentClasses() {
  TClassRegistry& registry = TClassRegistry::Instance();
  ksdb::RegisterAccessClasses(registry);
  RegisterGridClasses(registry);
  RegisterReportClasses(registry);
  RegisterChartClasses(registry);
}

}  // namespace ks
