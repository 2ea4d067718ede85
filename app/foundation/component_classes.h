// The component classes the program's layouts may name: the access layer's
// tables and queries, grids, reports and charts.
#pragma once

namespace ks {

// Registers them with the class registry; calling it again changes nothing.
void RegisterProgramComponentClasses();

}  // namespace ks
