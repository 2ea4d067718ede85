// The report chart: a chart model painted into the page model as vector
// items inside its box.
#include <gtest/gtest.h>

#include <set>

#include "platform/chart/reportchart.h"
#include "platform/report/engine.h"

namespace kstest {
namespace {

using namespace ks;

TReportLayout AttendanceLayout() {
  TReportLayout l;
  l.Page.TopMargin = l.Page.BottomMargin = Inches(0.5);
  l.Page.LeftMargin = l.Page.RightMargin = Inches(0.25);
  l.PageHeader.Height = Millimetres(50.8);
  TChartModel m;
  m.Title = "Club Attendance*";
  m.Foot = "Weeks";
  m.LeftAxisTitle = "Present";
  m.LegendAlignment = TLegendAlignment::laTop;
  for (const char* title : {"Clubbers", "Leaders"}) {
    TChartSeriesModel s;
    s.Title = title;
    s.Color = std::string(title) == "Clubbers" ? clBlue : clRed;
    s.MarksVisible = true;
    m.Series.push_back(s);
  }
  l.PageHeader.Add(MakeReportChart("ppDBTeeChart1", 0, 0, Inches(8), Millimetres(50.8), m));
  // Both series are cleared and refilled at each run, in the run's copy.
  l.BeforePrint = [](TReportLayout& run, TReportContext&) {
    TChartModel* m = ReportChartModel(*run.FindItem("ppDBTeeChart1"));
    for (TChartSeriesModel& s : m->Series) s.Points.clear();
    for (int week = 1; week <= 6; ++week) {
      m->Series[0].Points.push_back({std::to_string(week), 10.0 + week * 3});
      m->Series[1].Points.push_back({std::to_string(week), week % 3 + 1.0});
    }
  };
  return l;
}

TEST(ReportChart, PaintsVectorItemsInsideItsBox) {
  const TReportLayout layout = AttendanceLayout();
  const TPageModel m = RunReport(layout);
  ASSERT_EQ(m.Pages.size(), 1u);
  const TRect box = Bounds(Inches(0.25), Inches(0.5), Inches(8), Millimetres(50.8));
  std::set<std::string> texts;
  int bars = 0, lines = 0;
  for (const TPageItem& i : m.Pages[0].Items) {
    SCOPED_TRACE(i.Describe());
    if (i.Kind == TPageItemKind::Polygon) {
      for (const TPoint& p : i.Points) {
        EXPECT_TRUE(p.X >= box.Left && p.X <= box.Right && p.Y >= box.Top && p.Y <= box.Bottom);
      }
      continue;
    }
    const TRect r{std::min(i.Box.Left, i.Box.Right), std::min(i.Box.Top, i.Box.Bottom),
                  std::max(i.Box.Left, i.Box.Right), std::max(i.Box.Top, i.Box.Bottom)};
    EXPECT_TRUE(r.Left >= box.Left && r.Right <= box.Right + 1 && r.Top >= box.Top && r.Bottom <= box.Bottom + 1);
    if (i.Kind == TPageItemKind::Text) texts.insert(i.Text);
    if (i.Kind == TPageItemKind::Rectangle && (i.Brush.Color == clBlue || i.Brush.Color == clRed)) ++bars;
    if (i.Kind == TPageItemKind::Line) ++lines;
  }
  for (const char* t : {"Club Attendance*", "Weeks", "Present", "Clubbers", "Leaders", "1", "2", "3", "4", "5", "6", "28"}) {
    EXPECT_TRUE(texts.count(t)) << t << "\n" << m.Dump();
  }
  EXPECT_EQ(bars, 12 + 2);  // six weeks of two series, and the two legend swatches
  EXPECT_GT(lines, 0);      // axis and grid
  // The layout the run was copied from keeps its empty series.
  TReportLayout again = layout;
  EXPECT_TRUE(ReportChartModel(*again.FindItem("ppDBTeeChart1"))->Series[0].Points.empty());
}

}  // namespace
}  // namespace kstest
