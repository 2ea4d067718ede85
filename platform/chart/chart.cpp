/*
 * Keeps a chart's settings and its list of series, paints them from a snapshot, and makes the
 * classes known to the layout loader. A series and its chart point at each other, and
 * SetParentChart keeps the two sides in step. Setters on the series, the legend and the chart
 * store a value only when it differs and then end in TChart::Invalidate. That call reports the
 * change at once, or holds it back while an update count is open so that EndUpdate reports it
 * once.
 */
#include "platform/chart/chart.h"

#include <algorithm>

#include "platform/ui/layoutprops.h"

namespace ks {

// ---- TChartSeries -------------------------------------------------------------

TChartSeries::TChartSeries(TComponent* owner, TSeriesKind kind) : TComponent(owner) { data_.Kind = kind; }

// Takes the series off its chart's list first, since Model would otherwise read through a dangling
// pointer.
TChartSeries::~TChartSeries() { SetParentChart(nullptr); }

// Moves the series from its old chart to the new one and repaints both; null only detaches it.
// Passing the current chart does nothing, so a series is not listed twice and keeps its place. The
// component owner is not touched.
void TChartSeries::SetParentChart(TChart* chart) {
  if (chart == chart_) return;
  if (chart_ != nullptr) {
    auto& list = chart_->series_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    chart_->Invalidate();
  }
  chart_ = chart;
  if (chart_ != nullptr) {
    chart_->series_.push_back(this);
    chart_->Invalidate();
  }
}

void TChartSeries::Changed() {
  if (chart_ != nullptr) chart_->Invalidate();
}

void TChartSeries::SetKind(TSeriesKind kind) {
  if (kind == data_.Kind) return;
  data_.Kind = kind;
  Changed();
}

void TChartSeries::SetTitle(const std::string& title) {
  if (title == data_.Title) return;
  data_.Title = title;
  Changed();
}

void TChartSeries::SetSeriesColor(TColor color) {
  if (color == data_.Color) return;
  data_.Color = color;
  Changed();
}

void TChartSeries::SetVisible(bool visible) {
  if (visible == data_.Visible) return;
  data_.Visible = visible;
  Changed();
}

void TChartSeries::SetMarksVisible(bool visible) {
  if (visible == data_.MarksVisible) return;
  data_.MarksVisible = visible;
  Changed();
}

void TChartSeries::Clear() {
  if (data_.Points.empty()) return;
  data_.Points.clear();
  Changed();
}

// Appends a point and returns its zero-based index: with two points present, the new one gets 2.
// Equal labels are kept as separate points.
int TChartSeries::Add(double value, const std::string& label) {
  data_.Points.push_back({label, value});
  Changed();
  return Count() - 1;
}

// ---- TChartLegend ---------------------------------------------------------------

bool TChartLegend::Visible() const { return chart_.model_.LegendVisible; }

// The legend stores nothing itself; its settings live in the chart's model, so a snapshot of the
// model carries them along.
void TChartLegend::SetVisible(bool visible) {
  if (visible == chart_.model_.LegendVisible) return;
  chart_.model_.LegendVisible = visible;
  chart_.Invalidate();
}

TLegendAlignment TChartLegend::Alignment() const { return chart_.model_.LegendAlignment; }

void TChartLegend::SetAlignment(TLegendAlignment alignment) {
  if (alignment == chart_.model_.LegendAlignment) return;
  chart_.model_.LegendAlignment = alignment;
  chart_.Invalidate();
}

// ---- TChart -----------------------------------------------------------------------

TChart::TChart(TComponent* owner) : TControl(owner) { SetColor(clWindow); }

TChart::~TChart() {
  // The back pointers are cleared directly, because SetParentChart would erase from series_ while
  // this loop walks it. The series are not deleted here, and one destroyed later finds no chart to
  // leave.
  for (TChartSeries* s : series_) s->chart_ = nullptr;
  series_.clear();
}

void TChart::SetView3D(bool value) {
  if (value == model_.View3D) return;
  model_.View3D = value;
  Invalidate();
}

void TChart::SetChart3DDepth(int pixels) {
  // Clamped before the comparison, so -5 on a chart of depth 0 counts as no change and causes no
  // repaint.
  pixels = std::max(0, pixels);
  if (pixels == model_.Depth3D) return;
  model_.Depth3D = pixels;
  Invalidate();
}

void TChart::SetTitle(const std::string& text) {
  if (text == model_.Title) return;
  model_.Title = text;
  Invalidate();
}

void TChart::SetFoot(const std::string& text) {
  if (text == model_.Foot) return;
  model_.Foot = text;
  Invalidate();
}

void TChart::SetLeftAxisTitle(const std::string& text) {
  if (text == model_.LeftAxisTitle) return;
  model_.LeftAxisTitle = text;
  Invalidate();
}

// Closes one level of a nested update. With a count of 2, the first call only lowers it to 1 and
// the second reports a held-back change, once however many there were. A call without an open
// update is ignored, so the count cannot go negative.
void TChart::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && pending_) {
    // Cleared before the report, so a change held back by an update begun during the report is not
    // lost.
    pending_ = false;
    TControl::Changed("Invalidate");
  }
}

void TChart::Invalidate() {
  // A control being destroyed reports nothing, even when changes to its series still arrive.
  if (IsDestroying()) return;
  if (updateCount_ > 0) {
    pending_ = true;
    return;
  }
  TControl::Changed("Invalidate");
}

// Builds an independent copy for painting, so later changes do not reach a model already taken.
// The series follow the order in which they joined the chart; hidden ones are included with their
// flag, and the background comes from the control's own color.
TChartModel TChart::Model() const {
  TChartModel m = model_;
  m.BackColor = Color();
  m.Series.clear();
  for (const TChartSeries* s : series_) m.Series.push_back(s->data_);
  return m;
}

// The rectangle starts at 0,0 because painting uses the control's own coordinates. The layout kept
// is that of the latest paint, so it lags behind any change until the next one.
void TChart::Paint(TCanvas& canvas) { lastLayout_ = PaintChart(Model(), TRect{0, 0, Width(), Height()}, canvas); }

void TChart::Resized(int oldWidth, int oldHeight) {
  TControl::Resized(oldWidth, oldHeight);
  Invalidate();
}

// ---- layout registration --------------------------------------------------------

void RegisterChartClasses(TClassRegistry& r) {
  // Makes a repeated call harmless: once TChart is known, none of the classes is registered again.
  if (r.Find("TChart") != nullptr) return;
  auto& chart = r.Register<TChart>("TChart", "TControl");
  // Links a child from the layout through SetParentChart, so it joins the series list as one added
  // in code does. Any other kind of component is refused with an exception naming its class.
  chart.adopt = [](TComponent* parent, TComponent* child) {
    auto* series = dynamic_cast<TChartSeries*>(child);
    if (series == nullptr) throw EInvalidOperation("A " + child->ClassName() + " cannot be placed in a chart");
    series->SetParentChart(static_cast<TChart*>(parent));
  };
  Bool<TChart>(chart, "View3D", [](TChart* c, bool b) { c->SetView3D(b); });
  Prop<TChart>(chart, "Chart3DDepth",
               [](TChart* c, const TLayoutValue& v, TLayoutContext& x) { c->SetChart3DDepth(layout::AsInt(v, x)); });
  Bool<TChart>(chart, "Legend.Visible", [](TChart* c, bool b) { c->Legend.SetVisible(b); });
  Enum<TChart, TLegendAlignment>(chart, "Legend.Alignment",
                                 {{"laTop", TLegendAlignment::laTop},
                                  {"laBottom", TLegendAlignment::laBottom},
                                  {"laLeft", TLegendAlignment::laLeft},
                                  {"laRight", TLegendAlignment::laRight}},
                                 [](TChart* c, TLegendAlignment a) { c->Legend.SetAlignment(a); });
  Str<TChart>(chart, "Title", [](TChart* c, const std::string& s) { c->SetTitle(s); });
  Str<TChart>(chart, "Foot", [](TChart* c, const std::string& s) { c->SetFoot(s); });
  Str<TChart>(chart, "LeftAxis.Title", [](TChart* c, const std::string& s) { c->SetLeftAxisTitle(s); });

  // Registered ahead of the bar and line series, which name it as their parent class.
  auto& series = r.Register<TChartSeries>("TChartSeries", "TComponent", false);
  Str<TChartSeries>(series, "Title", [](TChartSeries* s, const std::string& t) { s->SetTitle(t); });
  Prop<TChartSeries>(series, "SeriesColor", [](TChartSeries* s, const TLayoutValue& v, TLayoutContext& x) {
    s->SetSeriesColor(layout::AsColor(v, x));
  });
  Bool<TChartSeries>(series, "Visible", [](TChartSeries* s, bool b) { s->SetVisible(b); });
  Bool<TChartSeries>(series, "Marks.Visible", [](TChartSeries* s, bool b) { s->SetMarksVisible(b); });
  r.Register<TBarSeries>("TBarSeries", "TChartSeries");
  r.Register<TLineSeries>("TLineSeries", "TChartSeries");
}

}  // namespace ks
