/*
 * Wraps a chart model in a custom report item whose paint hook draws it with PaintChart, and hands
 * the model back for changes.
 */
#include "platform/chart/reportchart.h"

namespace ks {

TReportItem MakeReportChart(std::string name, TUnits left, TUnits top, TUnits width, TUnits height, TChartModel model) {
  TReportItem i;
  i.Kind = TReportItemKind::Custom;
  i.Name = std::move(name);
  i.Left = left;
  i.Top = top;
  i.Width = width;
  i.Height = height;
  i.Data = std::move(model);
  // Reads the model from the item passed in and captures nothing, so a copied item paints its own
  // data.
  i.Paint = [](const TReportItem& item, TCanvas& canvas, const TRect& box) {
    if (const auto* m = std::any_cast<TChartModel>(&item.Data)) PaintChart(*m, box, canvas);
  };
  return i;
}

TChartModel* ReportChartModel(TReportItem& item) {
  if (item.Kind != TReportItemKind::Custom) return nullptr;
  return std::any_cast<TChartModel>(&item.Data);
}

}  // namespace ks
