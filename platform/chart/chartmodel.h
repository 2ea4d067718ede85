// What a chart shows, and the painter that draws it on any canvas.
//
// TChartModel is a plain value: series of labelled points, the 3-D flag, the
// legend and the three titles.  PaintChart draws it into a rectangle of a
// canvas; the screen control, the report chart and tests all go through it,
// so a display list taken on the recording canvas is what a user sees.
//
// PaintChart promises:
// - The chart title takes the top, the foot the bottom, the legend its side
//   (nothing when hidden or when no series is visible) and the left axis
//   title the left; the plot gets what is left.
// - Categories are the point labels in order of first appearance over all
//   series; a point stands at its label's category, so series stay aligned
//   even when one lacks a label.
// - The value axis comes from ChartValueAxis over the visible points.
// - Bars of the visible bar series stand side by side in each category
//   without overlapping, from the line of value 0; lines are polylines
//   through the points' values at the categories' centres.
// - Category labels are thinned (every n-th shown) so no two overlap.
// - In 3-D, bars get a top and a side face and lines a ribbon, offset by the
//   depth up and to the right, in darker shades of the series colour; the
//   plot gets a back wall and a floor.
// - Nothing is drawn outside the rectangle except text wider than it.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/uitypes.h"

namespace ks {

enum class TSeriesKind { Bar, Line };
enum class TLegendAlignment { laTop, laBottom, laLeft, laRight };

// "laTop", "laBottom", "laLeft", "laRight", as the program stores them.
std::string LegendAlignmentName(TLegendAlignment alignment);
// False, leaving `alignment` as it was, for any other text.
bool LegendAlignmentFromName(const std::string& name, TLegendAlignment& alignment);

struct TChartPoint {
  std::string Label;
  double Value = 0;
};

struct TChartSeriesModel {
  TSeriesKind Kind = TSeriesKind::Bar;
  std::string Title;
  TColor Color = clRed;
  bool Visible = true;
  bool MarksVisible = false;
  std::vector<TChartPoint> Points;
};

struct TChartModel {
  TChartModel();
  std::vector<TChartSeriesModel> Series;
  bool View3D = false;
  int Depth3D = 12;  // pixels of the 3-D offset
  bool LegendVisible = true;
  TLegendAlignment LegendAlignment = TLegendAlignment::laRight;
  std::string Title;
  std::string Foot;
  std::string LeftAxisTitle;
  TColor BackColor = clWhite;
  TFont TitleFont;
  TFont FootFont;
  TFont AxisTitleFont;
  TFont LabelFont;   // axis labels
  TFont LegendFont;
  TFont MarksFont;
};

// The value axis: ticks from Min to Max at Step.
struct TChartAxis {
  double Min = 0;
  double Max = 1;
  double Step = 1;
  std::vector<double> Ticks;
};

// The axis for values in [minValue, maxValue]: it starts at 0 (lower only
// for a negative value); the step is the smallest 1, 2 or 5 x 10^k whose top
// tick reaches maxValue within ten intervals, never below 1 when every value
// is a whole number; no values, or all zeros, give 0..1.
TChartAxis ChartValueAxis(const std::vector<double>& values);

// The category labels of the model, in order of first appearance.
std::vector<std::string> ChartCategories(const TChartModel& model);

// Text of a value mark: whole numbers without decimals, others shortest.
std::string ChartValueText(double value);

// Where PaintChart put things, for callers that hit-test or check.
struct TChartLayout {
  TRect Title, Foot, LeftAxisTitle, Legend, Plot;  // empty when absent
  int BaselineY = 0;  // y of the value 0 on the front plane
  TChartAxis Axis;
  int LabelStep = 1;  // every n-th category label is shown
};

TChartLayout PaintChart(const TChartModel& model, const TRect& rect, TCanvas& canvas);

// The shade of `color` used for 3-D faces (a BGR colour; system colours are
// returned unchanged).
TColor ChartDarker(TColor color, int percent);

}  // namespace ks
