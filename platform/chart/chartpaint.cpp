/*
 * Turns a chart model into drawing calls on a canvas and reports where each part landed.
 * PaintChart works from the outside in: title, foot, legend and left axis title each cut a strip
 * off one shrinking rectangle, and what remains after the axis labels is the plot. The value axis
 * is then worked out from the visible points, and every later step maps values and categories to
 * pixels through it. Drawing order is stacking order: walls and grid, axes, bars, lines, and value
 * marks last. The canvas's pen, brush and font are shared state, so the helpers set them anew
 * before shapes and text.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/chart/chartmodel.h"
#include "platform/ui/fontmetrics.h"

namespace ks {

namespace {

// Black matters here: TChartInk::Text swaps only clBlack for the skin's text colour, so a font
// given another colour keeps it on any background.
TFont ChartFont(int size, uint8_t style) {
  TFont f;
  f.Name = "Arial";
  f.Size = size;
  f.Style = style;
  f.Color = clBlack;
  return f;
}

constexpr int kMargin = 4;
constexpr int kGap = 4;
constexpr int kTick = 4;
constexpr TColor kFrameColor = clGray;
constexpr TColor kGridColor = clSilver;
constexpr TColor kWallColor = 0xF0F0F0;
constexpr TColor kFloorColor = 0xD8D8D8;

// Expects k of 0 or more; a negative k would give 1. Callers divide by Pow10(-k) for small steps,
// because 3 / 10 gives the double nearest 0.3 while 3 * 0.1 does not.
double Pow10(int k) {
  double p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  return p;
}

bool IsWhole(double v) { return std::floor(v) == v; }

// The clear brush keeps the text from painting a box behind itself. It stays set afterwards, so a
// filled shape needs Fill before it.
void SetText(TCanvas& canvas, const TFont& font) {
  canvas.Font = font;
  canvas.Brush.Style = TBrushStyle::bsClear;
}

void Fill(TCanvas& canvas, TColor pen, TColor brush) {
  canvas.Pen = TPen{pen, 1, TPenStyle::psSolid};
  canvas.Brush = TBrush{brush, TBrushStyle::bsSolid};
}

// The colours a chart is drawn in.  On a background of the skin's (a
// system colour, the window's) lines, text, legend and walls follow the
// skin too, so a dark skin's chart is dark with light text; on a colour of
// its own (a printed chart) they are the fixed black, white and greys.
struct TChartInk {
  bool skinned = false;
  TColor ink = clBlack, paper = clWhite, wall = kWallColor, floor = kFloorColor;
  // Negative colours are system colours; clNone and clDefault are shut out and get the fixed set.
  explicit TChartInk(TColor back) : skinned(back < 0 && back != clNone && back != clDefault) {
    if (!skinned) return;
    ink = clWindowText;
    paper = clWindow;
    wall = clBtnFace;
    floor = clBtnFace;
  }
  TFont Text(TFont font) const {
    if (skinned && font.Color == clBlack) font.Color = clWindowText;
    return font;
  }
};

// Text centred horizontally on cx with its top at y.
void CentredText(TCanvas& canvas, const TFont& font, int cx, int y, const std::string& text) {
  SetText(canvas, font);
  canvas.TextOut(cx - TextWidth(font, text) / 2, y, text);
}

}  // namespace

TChartModel::TChartModel()
    : TitleFont(ChartFont(10, fsBold)),
      FootFont(ChartFont(8, 0)),
      AxisTitleFont(ChartFont(8, fsBold)),
      LabelFont(ChartFont(8, 0)),
      LegendFont(ChartFont(8, 0)),
      MarksFont(ChartFont(7, 0)) {}

std::string LegendAlignmentName(TLegendAlignment alignment) {
  switch (alignment) {
    case TLegendAlignment::laTop: return "laTop";
    case TLegendAlignment::laBottom: return "laBottom";
    case TLegendAlignment::laLeft: return "laLeft";
    case TLegendAlignment::laRight: return "laRight";
  }
  // Reached only by a value outside the enum.
  return "laRight";
}

// Compares against LegendAlignmentName, so the two directions cannot disagree. The match is exact,
// including case. A new alignment must be added to this array as well as to the switch there.
bool LegendAlignmentFromName(const std::string& name, TLegendAlignment& alignment) {
  static const TLegendAlignment all[] = {TLegendAlignment::laTop, TLegendAlignment::laBottom,
                                         TLegendAlignment::laLeft, TLegendAlignment::laRight};
  for (TLegendAlignment a : all) {
    if (name == LegendAlignmentName(a)) {
      alignment = a;
      return true;
    }
  }
  return false;
}

// Ten significant digits hide binary rounding noise: 0.1 + 0.2 reads "0.3". A whole number of 1e15
// or more takes that form too, giving "1e+15". Negative zero prints as "-0" and is turned into
// "0".
std::string ChartValueText(double value) {
  char buf[64];
  if (IsWhole(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.0f", value);
  } else {
    std::snprintf(buf, sizeof buf, "%.10g", value);
  }
  std::string s = buf;
  return s == "-0" ? "0" : s;
}

TChartAxis ChartValueAxis(const std::vector<double>& values) {
  TChartAxis axis;
  axis.Ticks = {0, 1};
  // Starting both ends at 0 is what keeps 0 on the axis, whatever the values are.
  double lo = 0, hi = 0;
  bool whole = true;
  for (double v : values) {
    // Beyond 1e15 a double holds no step of 1 and the tick count overflows.
    if (!std::isfinite(v) || std::fabs(v) > 1e15) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    whole = whole && IsWhole(v);
  }
  // Equal ends mean that both are still 0. Leaving with 0..1 avoids the logarithm of 0 below and
  // gives PaintChart a range it can divide by.
  if (lo == hi) return axis;
  const double span = hi - lo;
  // Start one decade below the step that ten intervals would need.
  int k = static_cast<int>(std::floor(std::log10(span / 10))) - 1;
  // Steps are tried in rising order and the first that fits wins. For whole values up to 23, steps
  // below 1 are skipped, 1 needs 23 intervals, 2 needs 12 and 5 needs 5, so the axis is 0..25 by
  // 5. For -3 to 12, step 2 gives -4..12 in 8 intervals.
  for (;; ++k) {
    for (int m : {1, 2, 5}) {
      const double step = k >= 0 ? m * Pow10(k) : m / Pow10(-k);
      if (whole && step < 1) continue;
      // Tick n stands at n * step; a small slack keeps 0.3 / 0.1 from
      // asking for a fourth interval.
      const double bottomN = std::floor(lo / step + 1e-9);
      const double topN = std::ceil(hi / step - 1e-9);
      if (topN - bottomN > 10) continue;
      // Each tick is computed from its number instead of by adding steps, so errors do not build
      // up and the first tick equals Min exactly, which the grid loop in PaintChart relies on.
      auto at = [&](double n) { return k >= 0 ? n * m * Pow10(k) : n * m / Pow10(-k); };
      axis.Step = step;
      axis.Min = at(bottomN);
      axis.Max = at(topN);
      axis.Ticks.clear();
      for (double n = bottomN; n <= topN; n += 1) axis.Ticks.push_back(at(n));
      return axis;
    }
  }
}

std::vector<std::string> ChartCategories(const TChartModel& model) {
  std::vector<std::string> out;
  std::map<std::string, size_t> seen;
  for (const auto& s : model.Series) {
    for (const auto& p : s.Points) {
      // The insert succeeds only for a new label, so Jan, Feb followed by Feb, Mar gives Jan, Feb,
      // Mar. Hidden series count too, so hiding one does not move the others' categories.
      if (seen.emplace(p.Label, out.size()).second) out.push_back(p.Label);
    }
  }
  return out;
}

// The percentage is the share kept, not removed: 80 turns a channel of 255 into 204. It must lie
// in 0..100, as a larger one could spill into the next channel.
TColor ChartDarker(TColor color, int percent) {
  if (color < 0 || color == clNone || color == clDefault) return color;
  const unsigned c = static_cast<unsigned>(color);
  auto ch = [&](int shift) { return ((c >> shift) & 0xFF) * static_cast<unsigned>(percent) / 100u; };
  return static_cast<TColor>(ch(0) | (ch(8) << 8) | (ch(16) << 16));
}

TChartLayout PaintChart(const TChartModel& model, const TRect& rect, TCanvas& canvas) {
  TChartLayout out;
  const TChartInk inks(model.BackColor);
  Fill(canvas, model.BackColor, model.BackColor);
  canvas.FillRect(rect);

  // The space still free. Each block below takes its strip and moves an edge inwards, so the order
  // of the blocks decides who gets which space.
  TRect inner{rect.Left + kMargin, rect.Top + kMargin, rect.Right - kMargin, rect.Bottom - kMargin};
  const int cxRect = (rect.Left + rect.Right) / 2;

  if (!model.Title.empty()) {
    const int h = TextHeight(model.TitleFont);
    out.Title = TRect{inner.Left, inner.Top, inner.Right, inner.Top + h};
    CentredText(canvas, inks.Text(model.TitleFont), cxRect, inner.Top, model.Title);
    inner.Top += h + kGap;
  }
  if (!model.Foot.empty()) {
    const int h = TextHeight(model.FootFont);
    out.Foot = TRect{inner.Left, inner.Bottom - h, inner.Right, inner.Bottom};
    CentredText(canvas, inks.Text(model.FootFont), cxRect, inner.Bottom - h, model.Foot);
    inner.Bottom -= h + kGap;
  }

  // Points into the model, which stays unchanged during the call. Legend, axis, bars and lines use
  // this list; the categories use the whole model.
  std::vector<const TChartSeriesModel*> shown;
  for (const auto& s : model.Series) {
    if (s.Visible) shown.push_back(&s);
  }

  // Legend: its box is placed now, its entries drawn with it.
  if (model.LegendVisible && !shown.empty()) {
    const TFont lf = inks.Text(model.LegendFont);
    const int th = TextHeight(lf);
    const int swatch = std::max(8, th - 4);
    const int lineH = std::max(th, swatch) + 2;
    const int pad = 4;
    std::vector<int> entryW;
    for (const auto* s : shown) entryW.push_back(swatch + 4 + TextWidth(lf, s->Title));
    const bool vertical =
        model.LegendAlignment == TLegendAlignment::laLeft || model.LegendAlignment == TLegendAlignment::laRight;
    int w = 0, h = 0;
    if (vertical) {
      w = *std::max_element(entryW.begin(), entryW.end()) + 2 * pad;
      h = static_cast<int>(shown.size()) * lineH + 2 * pad;
    } else {
      // Entries stand in one row, 12 pixels apart: widths of 50 and 60 give 110 + 12 + 8 = 130.
      // The drawing loop must advance by the same 12.
      for (int e : entryW) w += e;
      w += static_cast<int>(shown.size() - 1) * 12 + 2 * pad;
      h = lineH + 2 * pad;
    }
    TRect box;
    const int midY = (inner.Top + inner.Bottom) / 2;
    const int midX = (inner.Left + inner.Right) / 2;
    switch (model.LegendAlignment) {
      case TLegendAlignment::laTop:
        box = Bounds(midX - w / 2, inner.Top, w, h);
        inner.Top += h + kGap;
        break;
      case TLegendAlignment::laBottom:
        box = Bounds(midX - w / 2, inner.Bottom - h, w, h);
        inner.Bottom -= h + kGap;
        break;
      case TLegendAlignment::laLeft:
        box = Bounds(inner.Left, midY - h / 2, w, h);
        inner.Left += w + kGap;
        break;
      case TLegendAlignment::laRight:
        box = Bounds(inner.Right - w, midY - h / 2, w, h);
        inner.Right -= w + kGap;
        break;
    }
    out.Legend = box;
    Fill(canvas, inks.ink, inks.paper);
    canvas.Rectangle(box);
    int x = box.Left + pad, y = box.Top + pad;
    for (size_t i = 0; i < shown.size(); ++i) {
      const int sy = y + (lineH - swatch) / 2;
      Fill(canvas, inks.ink, shown[i]->Color);
      canvas.Rectangle(Bounds(x, sy, swatch, swatch));
      SetText(canvas, lf);
      canvas.TextOut(x + swatch + 4, y + (lineH - th) / 2, shown[i]->Title);
      if (vertical) {
        y += lineH;
      } else {
        x += entryW[i] + 12;
      }
    }
  }

  if (!model.LeftAxisTitle.empty()) {
    // Turned a quarter to read upwards, centred on the left side.
    const int w = TextWidth(model.AxisTitleFont, model.LeftAxisTitle);
    const int h = TextHeight(model.AxisTitleFont);
    // Turned text takes its width as height and starts at its lower end. With the middle at 100
    // and a width of 60 it runs from 130 up to 70.
    const int bottom = (inner.Top + inner.Bottom) / 2 + w / 2;
    out.LeftAxisTitle = TRect{inner.Left, bottom - w, inner.Left + h, bottom};
    SetText(canvas, inks.Text(model.AxisTitleFont));
    canvas.RotatedTextOut(inner.Left, bottom, model.LeftAxisTitle);
    inner.Left += h + kGap;
  }

  // Value axis over the visible points.
  std::vector<double> values;
  bool anyMarks = false;
  for (const auto* s : shown) {
    for (const auto& p : s->Points) values.push_back(p.Value);
    anyMarks = anyMarks || (s->MarksVisible && !s->Points.empty());
  }
  out.Axis = ChartValueAxis(values);
  const TChartAxis& axis = out.Axis;
  const TFont labelFont = inks.Text(model.LabelFont);
  const int labelH = TextHeight(labelFont);
  int labelW = 0;
  for (double t : axis.Ticks) labelW = std::max(labelW, TextWidth(labelFont, ChartValueText(t)));
  // Room for the widest tick label, the tick itself and a 2-pixel space; the label loop below
  // places its text by the same sum.
  inner.Left += labelW + kTick + 2;
  inner.Bottom -= labelH + kTick + 2;
  inner.Top += labelH / 2;  // the top tick's label stands half above the plot
  // Headroom for a mark above the tallest bar or highest point.
  if (anyMarks) inner.Top += TextHeight(model.MarksFont) + 2;

  // A depth of 0 or less draws the flat chart even with View3D set.
  const int depth = model.View3D ? std::max(0, model.Depth3D) : 0;
  // This is the front plane. The back wall is the same rectangle moved up and right by the depth,
  // so that much is held back at the top and right.
  TRect plot{inner.Left, inner.Top + depth, inner.Right - depth, inner.Bottom};
  out.Plot = plot;
  // Too small to draw in: the blocks above are already painted, while BaselineY and LabelStep keep
  // their defaults. Later divisions rely on a positive width.
  if (plot.Width() < 2 || plot.Height() < 2) return out;

  const double range = axis.Max - axis.Min;
  // With an axis of 0..25 on a plot 200 high whose bottom is at 220, the value 10 lands at 220 -
  // 80 = 140.
  auto valueY = [&](double v) {
    // Values the axis skipped (not finite) sit at 0; a ratio far off the
    // plot is clamped so the pixel stays an int.
    if (!std::isfinite(v)) v = 0;
    const double ratio = std::clamp((v - axis.Min) / range, -4.0, 4.0);
    return plot.Bottom - static_cast<int>(std::lround(ratio * plot.Height()));
  };
  out.BaselineY = valueY(0);

  // Walls (3-D) or the plot frame (2-D), with the grid.
  const TRect back{plot.Left + depth, plot.Top - depth, plot.Right + depth, plot.Bottom - depth};
  if (depth > 0) {
    Fill(canvas, kFrameColor, inks.wall);
    canvas.Rectangle(back);
    Fill(canvas, kFrameColor, inks.wall);
    canvas.Polygon({{plot.Left, plot.Top}, {back.Left, back.Top}, {back.Left, back.Bottom}, {plot.Left, plot.Bottom}});
    Fill(canvas, kFrameColor, inks.floor);
    canvas.Polygon(
        {{plot.Left, plot.Bottom}, {back.Left, back.Bottom}, {back.Right, back.Bottom}, {plot.Right, plot.Bottom}});
  } else {
    Fill(canvas, kFrameColor, inks.paper);
    canvas.Rectangle(plot);
  }
  canvas.Pen = TPen{kGridColor, 1, TPenStyle::psDot};
  for (double t : axis.Ticks) {
    const int y = valueY(t);
    // The lowest tick falls on the plot's bottom edge, which the frame or floor has already drawn.
    if (t == axis.Min) continue;
    if (depth > 0) {
      // In 3-D a grid line climbs the side wall first, then crosses the back wall.
      canvas.Line(plot.Left, y, back.Left, y - depth);
      canvas.Line(back.Left, y - depth, back.Right, y - depth);
    } else {
      canvas.Line(plot.Left, y, plot.Right, y);
    }
  }

  // Value axis line, ticks and labels.
  canvas.Pen = TPen{inks.ink, 1, TPenStyle::psSolid};
  canvas.Line(plot.Left, plot.Top, plot.Left, plot.Bottom);
  for (double t : axis.Ticks) {
    const int y = valueY(t);
    canvas.Pen = TPen{inks.ink, 1, TPenStyle::psSolid};
    canvas.Line(plot.Left - kTick, y, plot.Left, y);
    const std::string text = ChartValueText(t);
    SetText(canvas, labelFont);
    canvas.TextOut(plot.Left - kTick - 2 - TextWidth(labelFont, text), y - labelH / 2, text);
  }

  // Categories.
  const std::vector<std::string> cats = ChartCategories(model);
  const int n = static_cast<int>(cats.size());
  std::map<std::string, int> catIndex;
  for (int i = 0; i < n; ++i) catIndex.emplace(cats[static_cast<size_t>(i)], i);
  // Multiplying before dividing spreads the rounding, so slots meet without gaps and the last ends
  // at the plot's right edge: 100 pixels over 3 categories split at 0, 33, 66 and 100. The wide
  // type keeps the product from overflowing. It must not be called with n at 0.
  auto slotLeft = [&](int i) { return plot.Left + static_cast<int>(static_cast<long long>(i) * plot.Width() / n); };
  auto centreX = [&](int i) { return (slotLeft(i) + slotLeft(i + 1)) / 2; };

  canvas.Pen = TPen{inks.ink, 1, TPenStyle::psSolid};
  canvas.Line(plot.Left, out.BaselineY, plot.Right, out.BaselineY);
  if (n > 0) {
    int widest = 0;
    for (const auto& c : cats) widest = std::max(widest, TextWidth(labelFont, c));
    const double slotW = static_cast<double>(plot.Width()) / n;
    // Centres of shown labels stand step slots apart; rounding moves each by
    // under a pixel, so a 4-pixel gap keeps neighbours apart.
    out.LabelStep = std::max(1, static_cast<int>(std::ceil((widest + 4) / slotW)));
    for (int i = 0; i < n; i += out.LabelStep) {
      const int cx = centreX(i);
      canvas.Pen = TPen{inks.ink, 1, TPenStyle::psSolid};
      canvas.Line(cx, plot.Bottom, cx, plot.Bottom + kTick);
      CentredText(canvas, labelFont, cx, plot.Bottom + kTick + 2, cats[static_cast<size_t>(i)]);
    }
  }

  // Marks are gathered while bars and lines are drawn and painted at the end, so that no later
  // shape covers them. The text stands just above bottom.
  struct Mark {
    int cx, bottom;
    std::string text;
  };
  std::vector<Mark> marks;

  // Bars, side by side.
  std::vector<const TChartSeriesModel*> bars;
  for (const auto* s : shown) {
    if (s->Kind == TSeriesKind::Bar) bars.push_back(s);
  }
  // Only visible bar series share the slot, so a hidden one leaves no gap.
  const int nb = static_cast<int>(bars.size());
  for (int j = 0; j < nb && n > 0; ++j) {
    const TChartSeriesModel& s = *bars[static_cast<size_t>(j)];
    for (const auto& p : s.Points) {
      // The lookup finds an entry for each point, as the map was built from the labels of all
      // series.
      const int i = catIndex[p.Label];
      const int sl = slotLeft(i), sw = slotLeft(i + 1) - sl;
      // The bars together take 70 percent of the slot: two bars in a slot of 100 are 35 wide and
      // start at 15 and 50. Narrow slots still get one pixel per bar.
      const int bw = std::max(1, sw * 70 / 100 / nb);
      const int left = sl + (sw - bw * nb) / 2 + j * bw;
      const int right = left + bw;
      const int yv = valueY(p.Value);
      // Sorting the two ends lets a negative value hang down from the baseline.
      const int top = std::min(yv, out.BaselineY), bottom = std::max(yv, out.BaselineY);
      // A bar of no height is left out, yet its mark is still added below.
      if (bottom > top) {
        Fill(canvas, ChartDarker(s.Color, 60), s.Color);
        canvas.Rectangle(TRect{left, top, right, bottom});
        if (depth > 0) {
          Fill(canvas, ChartDarker(s.Color, 50), ChartDarker(s.Color, 80));
          canvas.Polygon({{left, top}, {left + depth, top - depth}, {right + depth, top - depth}, {right, top}});
          Fill(canvas, ChartDarker(s.Color, 50), ChartDarker(s.Color, 60));
          canvas.Polygon(
              {{right, top}, {right + depth, top - depth}, {right + depth, bottom - depth}, {right, bottom}});
        }
      }
      // Centred over the bar's top face and above its back edge. For a negative bar, top is the
      // baseline, so the mark stands there.
      if (s.MarksVisible) marks.push_back({(left + right) / 2 + depth / 2, top - depth, ChartValueText(p.Value)});
    }
  }

  // Lines, through the points in category order.
  for (const auto* s : shown) {
    if (s->Kind != TSeriesKind::Line || n == 0) continue;
    std::vector<std::pair<int, double>> pts;
    for (const auto& p : s->Points) pts.push_back({catIndex[p.Label], p.Value});
    // The stable sort keeps points that share a label in the order they were added. A category
    // without a point is simply passed over, and the line joins its neighbours.
    std::stable_sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TPoint> v;
    for (const auto& [i, value] : pts) v.push_back({centreX(i), valueY(value)});
    if (depth > 0) {
      // One ribbon piece for each segment, painted before the line so that the line stays visible
      // on the front edge.
      for (size_t k = 0; k + 1 < v.size(); ++k) {
        Fill(canvas, ChartDarker(s->Color, 60), ChartDarker(s->Color, 80));
        canvas.Polygon({v[k], v[k + 1], {v[k + 1].X + depth, v[k + 1].Y - depth}, {v[k].X + depth, v[k].Y - depth}});
      }
    }
    canvas.Pen = TPen{s->Color, 2, TPenStyle::psSolid};
    // A single point has no segment to draw, so it becomes a dot in a 5-pixel box.
    if (v.size() == 1) {
      Fill(canvas, s->Color, s->Color);
      canvas.Ellipse(TRect{v[0].X - 2, v[0].Y - 2, v[0].X + 3, v[0].Y + 3});
    } else if (!v.empty()) {
      canvas.MoveTo(v[0].X, v[0].Y);
      for (size_t k = 1; k < v.size(); ++k) canvas.LineTo(v[k].X, v[k].Y);
    }
    if (s->MarksVisible) {
      for (size_t k = 0; k < v.size(); ++k) {
        // The positions were built from the sorted points, so the same index gives the matching
        // value.
        marks.push_back({v[k].X + depth / 2, v[k].Y - 2 - depth / 2, ChartValueText(pts[k].second)});
      }
    }
  }

  const int markH = TextHeight(model.MarksFont);
  for (const auto& m : marks) CentredText(canvas, inks.Text(model.MarksFont), m.cx, m.bottom - markH - 1, m.text);
  return out;
}

}  // namespace ks
