// The report chart: a component of report layouts that holds a chart model
// and paints it into the page model as vector items (text runs, rectangles,
// polygons, lines), so a PDF's chart texts are text.
//
// The model lives in the component, so a run's copy of the layout has its
// own: a run clears and refills the series of its copy, and the layout it
// was copied from keeps what it had.
#pragma once

#include <string>

#include "platform/chart/chartmodel.h"
#include "platform/report/layout.h"

namespace ks {

TReportItem MakeReportChart(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, TChartModel model);

// The chart model of a report chart component; nullptr for any other.
TChartModel* ReportChartModel(TReportItem& item);

}  // namespace ks
