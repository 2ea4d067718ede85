// The chart painter on the recording canvas: layout of titles, legend and
// plot, bars, lines, 3-D faces, value marks, the value axis and the
// thinning of category labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/chart/chartmodel.h"
#include "platform/ui/fontmetrics.h"

namespace kstest {
namespace {

using namespace ks;
using Item = TRecordingCanvas::Item;

bool Inside(const TRect& inner, const TRect& outer) {
  return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
         inner.Bottom <= outer.Bottom;
}

// The largest value, 30, stands second; later heights are measured against it.
const std::vector<double> kClubbers = {12, 30, 6, 24};
const std::vector<double> kLeaders = {3, 5, 2, 4};

// Builds three series with labels "1" to "4": Clubbers with value marks, Leaders without, and
// Visitors hidden.
TChartModel AttendanceModel(TSeriesKind kind, bool view3D, bool legendVisible, TLegendAlignment align) {
  TChartModel m;
  m.Title = "Club Attendance*";
  m.Foot = "Weeks";
  m.LeftAxisTitle = "Present";
  m.View3D = view3D;
  m.LegendVisible = legendVisible;
  m.LegendAlignment = align;
  auto series = [&](const std::string& title, TColor color, const std::vector<double>& values) {
    TChartSeriesModel s;
    s.Kind = kind;
    s.Title = title;
    s.Color = color;
    for (size_t i = 0; i < values.size(); ++i) s.Points.push_back({std::to_string(i + 1), values[i]});
    return s;
  };
  m.Series.push_back(series("Clubbers", clBlue, kClubbers));
  m.Series.back().MarksVisible = true;
  m.Series.push_back(series("Leaders", clRed, kLeaders));
  // Hidden, yet with the largest value of all, 50, so that it stands out if its data gets into the
  // painting.
  m.Series.push_back(series("Visitors", clGreen, {50, 1, 1, 1}));
  m.Series.back().Visible = false;
  return m;
}

struct PaintCase {
  TSeriesKind kind;
  bool view3D;
  bool legend;
  TLegendAlignment align;
};

// googletest needs unique names made of letters, digits and underscores. A 3-D bar chart with its
// legend on top becomes "Bar3DlaTop", a flat line chart without one "Line2DNoLegend".
std::string CaseName(const testing::TestParamInfo<PaintCase>& info) {
  const PaintCase& c = info.param;
  return std::string(c.kind == TSeriesKind::Bar ? "Bar" : "Line") + (c.view3D ? "3D" : "2D") +
         (c.legend ? LegendAlignmentName(c.align) : std::string("NoLegend"));
}

// Two kinds, flat and 3-D, with five legend states each: 2 * 2 * (4 + 1) = 20 cases. The alignment
// of a hidden legend is not looked at by the test, so one such case is enough.
std::vector<PaintCase> AllCases() {
  std::vector<PaintCase> out;
  for (TSeriesKind k : {TSeriesKind::Bar, TSeriesKind::Line}) {
    for (bool d : {false, true}) {
      for (TLegendAlignment a : {TLegendAlignment::laTop, TLegendAlignment::laBottom, TLegendAlignment::laLeft,
                                 TLegendAlignment::laRight}) {
        out.push_back({k, d, true, a});
      }
      out.push_back({k, d, false, TLegendAlignment::laRight});
    }
  }
  return out;
}

class ChartPaintTable : public testing::TestWithParam<PaintCase> {};

// Paints once per case and then checks the recorded items: first titles and legend, then bars or
// line vertices, which become the reference for the 3-D faces and the value marks. Comparisons use
// the positions found, not fixed pixels, so the layout may shift without breaking them.
TEST_P(ChartPaintTable, DisplayListShowsSeriesLegendTitlesAndMarks) {
  const PaintCase c = GetParam();
  const TChartModel model = AttendanceModel(c.kind, c.view3D, c.legend, c.align);
  TRecordingCanvas canvas;
  // The origin is away from 0,0 so that a painter that forgets the area's offset is noticed. The
  // area ends at 610 and 320.
  const TRect area = Bounds(10, 20, 600, 300);
  const TChartLayout lay = PaintChart(model, area, canvas);
  const std::vector<Item>& items = canvas.Items();
  const int depth = c.view3D ? model.Depth3D : 0;
  const TRect plot = lay.Plot;
  ASSERT_GT(plot.Width(), 100);
  ASSERT_GT(plot.Height(), 100);
  // The whole plot with its 3-D walls.
  const TRect plot3D{plot.Left, plot.Top - depth, plot.Right + depth, plot.Bottom};

  // The returned pointers refer into the canvas's item list and hold only as long as nothing more
  // is painted on it.
  auto texts = [&](const std::string& t) {
    std::vector<const Item*> out;
    for (const auto& i : items) {
      if (i.kind == Item::Text && i.text == t) out.push_back(&i);
    }
    return out;
  };
  for (const auto& i : items) {
    // Polygons and lines pass without a bounds check. A line's rect stores its start and end
    // points, so its Top may be greater than its Bottom.
    if (i.kind != Item::Text) {
      EXPECT_TRUE(Inside(i.rect, area) || i.kind == Item::Polygon || i.kind == Item::Line);
    }
  }

  // Titles: the title above everything, the foot below, "Present" left of the plot.
  auto title = texts("Club Attendance*");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_LE(title[0]->rect.Bottom, plot3D.Top);
  EXPECT_NEAR((title[0]->rect.Left + title[0]->rect.Right) / 2, (area.Left + area.Right) / 2, 1);
  auto foot = texts("Weeks");
  ASSERT_EQ(foot.size(), 1u);
  // At least one line of label text fits between the plot and the foot, where the category labels
  // stand.
  EXPECT_GE(foot[0]->rect.Top, plot.Bottom + TextHeight(model.LabelFont));
  EXPECT_LE(foot[0]->rect.Bottom, area.Bottom);
  auto axisTitle = texts("Present");
  ASSERT_EQ(axisTitle.size(), 1u);
  // Turned to read upwards: taller than wide.
  EXPECT_EQ(axisTitle[0]->angle, 90);
  EXPECT_GT(axisTitle[0]->rect.Height(), axisTitle[0]->rect.Width());
  EXPECT_LE(axisTitle[0]->rect.Right, plot.Left);
  EXPECT_GE(axisTitle[0]->rect.Top, plot3D.Top);
  EXPECT_LE(axisTitle[0]->rect.Bottom, plot.Bottom);

  // Legend: on its side, outside the plot, listing only the visible series.
  EXPECT_TRUE(texts("Visitors").empty());
  if (!c.legend) {
    EXPECT_EQ(lay.Legend, TRect{});
    EXPECT_TRUE(texts("Clubbers").empty());
    EXPECT_TRUE(texts("Leaders").empty());
  } else {
    const TRect lg = lay.Legend;
    // The neighbour differs by side: at the left the axis title stays between legend and plot, at
    // the right the legend must clear the 3-D wall, and at top and bottom the title or foot lies
    // farther out.
    switch (c.align) {
      case TLegendAlignment::laTop:
        EXPECT_GE(lg.Top, title[0]->rect.Bottom);
        EXPECT_LE(lg.Bottom, plot3D.Top);
        break;
      case TLegendAlignment::laBottom:
        EXPECT_GE(lg.Top, plot.Bottom + TextHeight(model.LabelFont));
        EXPECT_LE(lg.Bottom, foot[0]->rect.Top);
        break;
      case TLegendAlignment::laLeft:
        EXPECT_LE(lg.Right, axisTitle[0]->rect.Left);
        break;
      case TLegendAlignment::laRight: EXPECT_GE(lg.Left, plot3D.Right); break;
    }
    EXPECT_TRUE(Inside(lg, area));
    for (auto [name, color] : {std::pair{"Clubbers", clBlue}, std::pair{"Leaders", clRed}}) {
      auto t = texts(name);
      ASSERT_EQ(t.size(), 1u) << name;
      EXPECT_TRUE(Inside(t[0]->rect, lg)) << name;
      // A swatch is a filled rectangle in the series' colour that ends left of the name and
      // overlaps it in height; exact centring is not demanded.
      bool swatch = false;
      for (const auto& i : items) {
        swatch = swatch || (i.kind == Item::Rectangle && i.brush.Color == color && Inside(i.rect, lg) &&
                            i.rect.Right <= t[0]->rect.Left && i.rect.Bottom > t[0]->rect.Top &&
                            i.rect.Top < t[0]->rect.Bottom);
      }
      EXPECT_TRUE(swatch) << name;
    }
  }

  // The points of each series, as bars or as line vertices.
  std::vector<std::vector<TRect>> bars(2);
  std::vector<std::vector<TPoint>> vertices(2);
  const TColor colors[2] = {clBlue, clRed};
  for (const auto& i : items) {
    for (int s = 0; s < 2; ++s) {
      // Requiring the rectangle to lie inside the plot keeps legend swatches of the same colour
      // out.
      if (i.kind == Item::Rectangle && i.brush.Color == colors[s] && Inside(i.rect, plot)) {
        bars[s].push_back(i.rect);
      }
      if (i.kind == Item::Line && i.pen.Color == colors[s] && i.pen.Width == 2) {
        // The first segment adds both its ends, later ones only their far end, so three segments
        // give four vertices. A segment has to start where the previous one stopped.
        if (vertices[s].empty()) vertices[s].push_back({i.rect.Left, i.rect.Top});
        EXPECT_EQ(vertices[s].back(), (TPoint{i.rect.Left, i.rect.Top}));
        vertices[s].push_back({i.rect.Right, i.rect.Bottom});
      }
    }
  }
  const std::vector<double>* values[2] = {&kClubbers, &kLeaders};
  const double largest = 30;
  std::vector<std::vector<TPoint>> tops(2);  // where each value's mark belongs
  if (c.kind == TSeriesKind::Bar) {
    ASSERT_EQ(bars[0].size(), 4u);
    ASSERT_EQ(bars[1].size(), 4u);
    // Heights are checked by proportion: if the bar for 30 is 200 pixels high, the one for 12 has
    // to be 80, give or take one for rounding.
    const int unitH = bars[0][1].Height();  // the bar of the largest value, 30
    for (int s = 0; s < 2; ++s) {
      for (size_t k = 0; k < 4; ++k) {
        const TRect& b = bars[s][k];
        EXPECT_EQ(b.Bottom, lay.BaselineY);
        EXPECT_NEAR(b.Height(), unitH * (*values[s])[k] / largest, 1.0) << s << " " << k;
        tops[s].push_back({(b.Left + b.Right) / 2, b.Top});
      }
    }
    // Bars must not overlap: within a category clubbers stand left of leaders, and the leaders'
    // bar ends before the next category's first.
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_LE(bars[0][k].Right, bars[1][k].Left);
      if (k > 0) {
        EXPECT_LE(bars[1][k - 1].Right, bars[0][k].Left);
      }
    }
    EXPECT_TRUE(vertices[0].empty());
  } else {
    EXPECT_TRUE(bars[0].empty());
    ASSERT_EQ(vertices[0].size(), 4u);
    ASSERT_EQ(vertices[1].size(), 4u);
    const int unitH = lay.BaselineY - vertices[0][1].Y;
    for (int s = 0; s < 2; ++s) {
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(lay.BaselineY - vertices[s][k].Y, unitH * (*values[s])[k] / largest, 1.0) << s << " " << k;
        if (k > 0) {
          EXPECT_GT(vertices[s][k].X, vertices[s][k - 1].X);
        }
      }
      tops[s] = vertices[s];
    }
    // Both series stand at the same categories.
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(vertices[0][k].X, vertices[1][k].X);
  }

  // 3-D: top and side faces (bars) or ribbons (lines), offset by the depth.
  std::vector<const Item*> faces;
  for (const auto& i : items) {
    // Only the clubbers' faces are collected, by the two darkened shades of blue. They keep their
    // painting order, on which the checks below rely.
    if (i.kind == Item::Polygon && (i.brush.Color == ChartDarker(clBlue, 80) || i.brush.Color == ChartDarker(clBlue, 60)))
      faces.push_back(&i);
  }
  if (!c.view3D) {
    EXPECT_TRUE(faces.empty());
  } else if (c.kind == TSeriesKind::Bar) {
    ASSERT_EQ(faces.size(), 8u);  // top and side of four bars
    for (size_t k = 0; k < 4; ++k) {
      // The top face of a bar is painted before its side face, so bar k owns entries 2k and 2k +
      // 1. Both faces recede to the right and upwards by the depth.
      const TRect& b = bars[0][k];
      const auto& top = faces[2 * k]->points;
      const auto& side = faces[2 * k + 1]->points;
      EXPECT_EQ(top, (std::vector<TPoint>{{b.Left, b.Top}, {b.Left + depth, b.Top - depth},
                                          {b.Right + depth, b.Top - depth}, {b.Right, b.Top}}));
      EXPECT_EQ(side, (std::vector<TPoint>{{b.Right, b.Top}, {b.Right + depth, b.Top - depth},
                                           {b.Right + depth, b.Bottom - depth}, {b.Right, b.Bottom}}));
    }
  } else {
    ASSERT_EQ(faces.size(), 3u);  // a ribbon per segment
    for (size_t k = 0; k < 3; ++k) {
      const TPoint a = vertices[0][k], b = vertices[0][k + 1];
      EXPECT_EQ(faces[k]->points,
                (std::vector<TPoint>{a, b, {b.X + depth, b.Y - depth}, {a.X + depth, a.Y - depth}}));
    }
  }

  // Value marks: the clubbers' values above their bars or points; none for leaders.
  for (size_t k = 0; k < 4; ++k) {
    // Axis ticks and category labels may carry the same digits as a value, so the marks are told
    // apart by their font.
    const std::string text = ChartValueText(kClubbers[k]);
    const Item* mark = nullptr;
    for (const auto& i : items) {
      if (i.kind == Item::Text && i.text == text && i.font == model.MarksFont) mark = &i;
    }
    ASSERT_NE(mark, nullptr) << text;
    // The mark is centred over the middle of the top face, half the depth to the right and up from
    // the front edge; in a flat chart that is the front edge itself.
    EXPECT_LE(mark->rect.Bottom, tops[0][k].Y - depth / 2);
    EXPECT_NEAR((mark->rect.Left + mark->rect.Right) / 2, tops[0][k].X + depth / 2, 2);
  }
  int marks = 0;
  for (const auto& i : items) marks += (i.kind == Item::Text && i.font == model.MarksFont) ? 1 : 0;
  EXPECT_EQ(marks, 4);
}

INSTANTIATE_TEST_SUITE_P(Chart, ChartPaintTable, testing::ValuesIn(AllCases()), CaseName);

// The expected steps are 1, 2 or 5 times a power of ten, and the axis holds 2 to 11 ticks. For
// 1234 a step of 100 would need 14 ticks, so 200 is taken and the maximum rounds up to 1400. With
// no data or only zeros the axis runs from 0 to 1, which keeps its range from being empty.
TEST(ChartAxis, TicksForLargestValues) {
  struct Case {
    std::vector<double> values;
    double min, max, step;
  } cases[] = {
      {{}, 0, 1, 1},
      {{0, 0, 0}, 0, 1, 1},
      {{1}, 0, 1, 1},
      {{3}, 0, 3, 1},
      {{10}, 0, 10, 1},
      {{47, 12}, 0, 50, 5},
      {{250}, 0, 250, 50},
      {{1234}, 0, 1400, 200},
      {{0.5, 2.5, 1.25}, 0, 2.5, 0.5},
      {{0.03, 0.07}, 0, 0.07, 0.01},
      {{-3, 7}, -3, 7, 1},
  };
  for (const Case& c : cases) {
    const TChartAxis a = ChartValueAxis(c.values);
    const std::string what = c.values.empty() ? "none" : ChartValueText(c.values[0]);
    EXPECT_NEAR(a.Min, c.min, 1e-9) << what;
    EXPECT_NEAR(a.Max, c.max, 1e-9) << what;
    EXPECT_NEAR(a.Step, c.step, 1e-12) << what;
    ASSERT_GE(a.Ticks.size(), 2u) << what;
    EXPECT_LE(a.Ticks.size(), 11u) << what;
    EXPECT_NEAR(a.Ticks.front(), c.min, 1e-9) << what;
    EXPECT_NEAR(a.Ticks.back(), c.max, 1e-9) << what;
  }
  // Tick texts of a fractional axis carry no rounding noise.
  const TChartAxis a = ChartValueAxis({0.3});
  // 0.3 gives steps of 0.05 and so seven ticks. In binary, 3 * 0.05 is slightly more than 0.15,
  // and the text must not show that.
  ASSERT_EQ(a.Ticks.size(), 7u);
  EXPECT_EQ(ChartValueText(a.Ticks[3]), "0.15");
  EXPECT_EQ(ChartValueText(a.Ticks[6]), "0.3");
}

TEST(ChartEdges, OddDataPaintsAndFiftyTwoWeekLabelsDoNotOverlap) {
  auto model = [](std::vector<double> values) {
    TChartModel m;
    m.Title = "Club Attendance*";
    for (TSeriesKind k : {TSeriesKind::Bar, TSeriesKind::Line}) {
      TChartSeriesModel s;
      s.Kind = k;
      s.Title = "S";
      s.MarksVisible = true;
      for (size_t i = 0; i < values.size(); ++i) s.Points.push_back({std::to_string(i + 1), values[i]});
      m.Series.push_back(s);
    }
    return m;
  };
  for (bool view3D : {false, true}) {
    for (const auto& values : {std::vector<double>{}, {7}, {0, 0, 0}, {7, NAN, 1e300}}) {
      TChartModel m = model(values);
      m.View3D = view3D;
      TRecordingCanvas canvas;
      const TChartLayout lay = PaintChart(m, Bounds(0, 0, 400, 200), canvas);
      // NaN and 1e300 must be left out of the scale, so the axis ends at 7. The test for empty
      // comes first, since values[0] does not exist then.
      EXPECT_EQ(lay.Axis.Max, values.empty() || values[0] == 0 ? 1 : 7);
    }
    // Too small to hold a plot: titles only, no failure.
    TRecordingCanvas tiny;
    PaintChart(model({1, 2}), Bounds(0, 0, 10, 10), tiny);
  }

  std::vector<double> weeks;
  for (int w = 1; w <= 52; ++w) weeks.push_back(w * 3 % 40);
  TChartModel m = model(weeks);
  m.Series[1].MarksVisible = false;
  m.Series[0].MarksVisible = false;
  TRecordingCanvas canvas;
  const TChartLayout lay = PaintChart(m, Bounds(0, 0, 400, 200), canvas);
  std::vector<TRect> labels;
  for (const auto& i : canvas.Items()) {
    if (i.kind == Item::Text && i.rect.Top > lay.Plot.Bottom && i.text != "Club Attendance*") labels.push_back(i.rect);
  }
  EXPECT_GT(lay.LabelStep, 1);
  ASSERT_GT(labels.size(), 3u);
  // Every LabelStep-th of the 52 weeks is labelled, starting with the first, so the count is the
  // quotient rounded up: a step of 5 gives (52 + 4) / 5 = 11.
  EXPECT_EQ(static_cast<int>(labels.size()), (52 + lay.LabelStep - 1) / lay.LabelStep);
  for (size_t k = 1; k < labels.size(); ++k) EXPECT_LT(labels[k - 1].Right, labels[k].Left) << k;
}

TEST(ChartCategories, PointsStandAtTheirLabelsFirstAppearance) {
  TChartModel m;
  m.LegendVisible = false;
  TChartSeriesModel a, b;
  a.Kind = b.Kind = TSeriesKind::Bar;
  a.Color = clBlue;
  b.Color = clRed;
  a.Points = {{"1", 5}, {"2", 5}, {"4", 5}};
  b.Points = {{"1", 5}, {"3", 5}, {"4", 5}};  // week 3 only here, week 2 missing
  m.Series = {a, b};
  // Categories are collected series by series: a brings 1, 2 and 4, and b adds only the new 3 at
  // the end.
  EXPECT_EQ(ChartCategories(m), (std::vector<std::string>{"1", "2", "4", "3"}));
  TRecordingCanvas canvas;
  const TChartLayout lay = PaintChart(m, Bounds(0, 0, 400, 200), canvas);
  std::vector<int> blueX, redX;
  for (const auto& i : canvas.Items()) {
    if (i.kind != Item::Rectangle || !Inside(i.rect, lay.Plot)) continue;
    if (i.brush.Color == clBlue) blueX.push_back(i.rect.Left);
    if (i.brush.Color == clRed) redX.push_back(i.rect.Left);
  }
  ASSERT_EQ(blueX.size(), 3u);
  ASSERT_EQ(redX.size(), 3u);
  const int slot = lay.Plot.Width() / 4;
  EXPECT_NEAR(redX[0] - blueX[0], redX[2] - blueX[2], 1);  // weeks 1 and 4 pair up
  EXPECT_LT(redX[0] - blueX[0], slot);
  EXPECT_GT(redX[1], blueX[2]);  // week 3 comes after week 4, as first seen
}

}  // namespace
}  // namespace kstest
