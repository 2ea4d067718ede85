// The chart control and its series.
//
// TChart is a painted control: Paint draws its model with PaintChart over
// the client area, so it sizes with the box it is aligned in.
//
// TChart promises:
// - Every change that alters the picture (a series' points, kind, title,
//   colour or visibility; 3-D; legend; titles) asks the peer for one
//   repaint ("Invalidate"); between BeginUpdate and the matching EndUpdate
//   the asks are held and EndUpdate gives one when anything changed.
// - Series are drawn in the order they were attached.  A series and its
//   chart drop their links to each other when either is destroyed.
//
// TChartSeries promises:
// - ClassName() is "TBarSeries" or "TLineSeries" after its kind, and
//   SetKind changes the kind in place, keeping title, colour, points and
//   visibility (the window's pointers to the series stay valid).
#pragma once

#include <string>
#include <vector>

#include "platform/chart/chartmodel.h"
#include "platform/ui/controls.h"

namespace ks {

class TChart;
class TClassRegistry;

class TChartSeries : public TComponent {
 public:
  explicit TChartSeries(TComponent* owner, TSeriesKind kind = TSeriesKind::Bar);
  ~TChartSeries() override;
  std::string ClassName() const override { return data_.Kind == TSeriesKind::Bar ? "TBarSeries" : "TLineSeries"; }

  TChart* ParentChart() const { return chart_; }
  // Attaches the series at the end of `chart`'s list (nullptr detaches).
  void SetParentChart(TChart* chart);

  TSeriesKind Kind() const { return data_.Kind; }
  void SetKind(TSeriesKind kind);
  const std::string& Title() const { return data_.Title; }
  void SetTitle(const std::string& title);
  TColor SeriesColor() const { return data_.Color; }
  void SetSeriesColor(TColor color);
  bool Visible() const { return data_.Visible; }
  void SetVisible(bool visible);
  bool MarksVisible() const { return data_.MarksVisible; }
  void SetMarksVisible(bool visible);

  void Clear();
  // Adds a point; returns its index.
  int Add(double value, const std::string& label);
  int Count() const { return static_cast<int>(data_.Points.size()); }
  const std::vector<TChartPoint>& Points() const { return data_.Points; }

  const TChartSeriesModel& Model() const { return data_; }

 private:
  friend class TChart;
  void Changed();
  TChart* chart_ = nullptr;
  TChartSeriesModel data_;
};

// Layout conveniences: a series of a given kind to start with.
class TBarSeries : public TChartSeries {
 public:
  explicit TBarSeries(TComponent* owner) : TChartSeries(owner, TSeriesKind::Bar) {}
};

class TLineSeries : public TChartSeries {
 public:
  explicit TLineSeries(TComponent* owner) : TChartSeries(owner, TSeriesKind::Line) {}
};

class TChartLegend {
 public:
  bool Visible() const;
  void SetVisible(bool visible);
  TLegendAlignment Alignment() const;
  void SetAlignment(TLegendAlignment alignment);

 private:
  friend class TChart;
  explicit TChartLegend(TChart& chart) : chart_(chart) {}
  TChart& chart_;
};

class TChart : public TControl {
 public:
  explicit TChart(TComponent* owner);
  ~TChart() override;
  std::string ClassName() const override { return "TChart"; }

  int SeriesCount() const { return static_cast<int>(series_.size()); }
  TChartSeries* Series(int index) const { return series_.at(static_cast<size_t>(index)); }

  bool View3D() const { return model_.View3D; }
  void SetView3D(bool value);
  int Chart3DDepth() const { return model_.Depth3D; }
  void SetChart3DDepth(int pixels);
  TChartLegend Legend{*this};

  const std::string& Title() const { return model_.Title; }
  void SetTitle(const std::string& text);
  const std::string& Foot() const { return model_.Foot; }
  void SetFoot(const std::string& text);
  const std::string& LeftAxisTitle() const { return model_.LeftAxisTitle; }
  void SetLeftAxisTitle(const std::string& text);

  // Holds repaints until the matching EndUpdate.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  // Asks for a repaint (held inside an update).
  void Invalidate();

  // What Paint draws: the chart's settings with its series.
  TChartModel Model() const;
  void Paint(TCanvas& canvas) override;
  // Where the last Paint put things.
  const TChartLayout& LastLayout() const { return lastLayout_; }

 protected:
  void Resized(int oldWidth, int oldHeight) override;

 private:
  friend class TChartSeries;
  friend class TChartLegend;
  std::vector<TChartSeries*> series_;
  TChartModel model_;  // settings only; the series live in series_
  int updateCount_ = 0;
  bool pending_ = false;
  TChartLayout lastLayout_;
};

// Registers TChart, TBarSeries and TLineSeries with the layout loader, so a
// window's layout can hold "TChart Chart1 { TBarSeries Series1 { ... } }".
// Safe to call more than once.
void RegisterChartClasses(TClassRegistry& registry);

}  // namespace ks
