// The chart control: series kinds, legend names, repaint requests, the
// parent box's size, and loading from a window layout.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/chart/chart.h"
#include "platform/ui/formloader.h"
#include "platform/ui/stdctrls.h"

namespace kstest {
namespace {

using namespace ks;
using Item = TRecordingCanvas::Item;

// Stands in for the window side of a control and counts only "Invalidate" notifications, which are
// the chart's requests for a repaint.
class CountingPeer : public TControlPeer {
 public:
  explicit CountingPeer(int& paints) : paints_(paints) {}
  void PropertyChanged(const char* property) override {
    if (std::string(property) == "Invalidate") ++paints_;
  }

 private:
  int& paints_;
};

// Builds a chart of two bar series in a group box: weeks 1 to 6 with the values 11 to 16 for
// clubbers and 1 to 6 for leaders. A test creates its own instance, so changes to series or size
// do not carry over to the next.
struct HomeChart {
  HomeChart() : box(new TGroupBox(nullptr)) {
    box->SetBounds(0, 0, 500, 240);
    chart = new TChart(box.get());
    chart->SetParent(box.get());
    chart->SetAlign(TAlign::alClient);
    clubbers = new TBarSeries(box.get());
    clubbers->SetTitle("Clubbers");
    clubbers->SetSeriesColor(clBlue);
    clubbers->SetParentChart(chart);
    leaders = new TBarSeries(box.get());
    leaders->SetTitle("Leaders");
    leaders->SetSeriesColor(clRed);
    leaders->SetParentChart(chart);
    for (int w = 1; w <= 6; ++w) {
      clubbers->Add(10 + w, std::to_string(w));
      leaders->Add(w, std::to_string(w));
    }
    // The peer is attached last, so the set-up above is not counted and paints starts at 0.
    chart->Peer = std::make_unique<CountingPeer>(paints);
  }
  // Bars and legend swatches are both filled rectangles in the series' colour, so a legend adds
  // one to the number of bars.
  int Count(const TRecordingCanvas& canvas, TColor color) const {
    int n = 0;
    for (const auto& i : canvas.Items()) {
      if (i.kind == Item::Rectangle && i.brush.Color == color) ++n;
    }
    return n;
  }
  bool HasText(const TRecordingCanvas& canvas, const std::string& text) const {
    for (const auto& i : canvas.Items()) {
      if (i.kind == Item::Text && i.text == text) return true;
    }
    return false;
  }
  // Declared before box and therefore destroyed after it, because the chart's peer holds a
  // reference to this counter.
  int paints = 0;
  std::unique_ptr<TGroupBox> box;
  TChart* chart = nullptr;
  TChartSeries* clubbers = nullptr;
  TChartSeries* leaders = nullptr;
};

TEST(ChartControl, SeriesKindChangesInPlaceKeepingEverythingElse) {
  HomeChart h;
  EXPECT_EQ(h.clubbers->ClassName(), "TBarSeries");
  h.leaders->SetVisible(false);
  // SetKind works on the same object: ClassName follows the kind, while pointer, title, colour,
  // visibility and points stay.
  h.leaders->SetKind(TSeriesKind::Line);
  EXPECT_EQ(h.leaders->ClassName(), "TLineSeries");
  EXPECT_EQ(h.chart->Series(1), h.leaders);
  EXPECT_EQ(h.leaders->Title(), "Leaders");
  EXPECT_EQ(h.leaders->SeriesColor(), clRed);
  EXPECT_FALSE(h.leaders->Visible());
  ASSERT_EQ(h.leaders->Count(), 6);
  EXPECT_EQ(h.leaders->Points()[5].Label, "6");
  EXPECT_EQ(h.leaders->Points()[5].Value, 6);
  h.leaders->SetKind(TSeriesKind::Bar);
  EXPECT_EQ(h.leaders->ClassName(), "TBarSeries");
}

TEST(ChartControl, LegendAlignmentNamesRoundTrip) {
  for (TLegendAlignment a : {TLegendAlignment::laTop, TLegendAlignment::laBottom, TLegendAlignment::laLeft,
                             TLegendAlignment::laRight}) {
    // back starts with a value other than a, so a conversion that writes nothing cannot pass. For
    // laRight the start is moved to laTop.
    TLegendAlignment back = TLegendAlignment::laRight;
    if (a == back) back = TLegendAlignment::laTop;
    ASSERT_TRUE(LegendAlignmentFromName(LegendAlignmentName(a), back));
    EXPECT_EQ(back, a);
  }
  EXPECT_EQ(LegendAlignmentName(TLegendAlignment::laBottom), "laBottom");
  // Names are matched exactly, case and prefix included, and a failed conversion leaves the
  // caller's value as it was.
  TLegendAlignment kept = TLegendAlignment::laLeft;
  for (const char* bad : {"", "Top", "latop", "laCenter"}) {
    EXPECT_FALSE(LegendAlignmentFromName(bad, kept)) << bad;
    EXPECT_EQ(kept, TLegendAlignment::laLeft);
  }
}

TEST(ChartControl, ChangesInsideAnUpdateGiveOnePaint) {
  HomeChart h;
  h.chart->SetView3D(true);
  EXPECT_EQ(h.paints, 1);
  h.chart->SetView3D(true);  // no change, no paint
  EXPECT_EQ(h.paints, 1);

  h.paints = 0;
  // The pairs nest. Changes made up to the inner EndUpdate are only noted, and the outer one turns
  // them into a single request. An update without a change asks for nothing.
  h.chart->BeginUpdate();
  h.chart->BeginUpdate();
  h.clubbers->Clear();
  h.leaders->Clear();
  for (int w = 1; w <= 52; ++w) h.clubbers->Add(w, std::to_string(w));
  h.chart->Legend.SetAlignment(TLegendAlignment::laBottom);
  h.chart->Legend.SetVisible(false);
  h.clubbers->SetKind(TSeriesKind::Line);
  h.chart->EndUpdate();
  EXPECT_EQ(h.paints, 0);
  h.chart->EndUpdate();
  EXPECT_EQ(h.paints, 1);

  h.chart->BeginUpdate();
  h.chart->EndUpdate();
  EXPECT_EQ(h.paints, 1);  // nothing changed
  h.chart->EndUpdate();    // unbalanced: ignored
  EXPECT_EQ(h.paints, 1);
}

TEST(ChartControl, HidingLeadersRemovesTheirBarsAndLegendEntry) {
  HomeChart h;
  TRecordingCanvas before;
  h.chart->Paint(before);
  EXPECT_EQ(h.Count(before, clRed), 6 + 1);  // bars and the legend swatch
  EXPECT_TRUE(h.HasText(before, "Leaders"));

  h.leaders->SetVisible(false);
  TRecordingCanvas after;
  h.chart->Paint(after);
  // Zero means that the legend swatch is gone along with the six bars. The blue count below shows
  // that the other series is still drawn in full.
  EXPECT_EQ(h.Count(after, clRed), 0);
  EXPECT_FALSE(h.HasText(after, "Leaders"));
  EXPECT_EQ(h.Count(after, clBlue), 6 + 1);
  EXPECT_TRUE(h.HasText(after, "Clubbers"));
}

TEST(ChartControl, SizesWithItsBoxAndDropsDestroyedSeries) {
  HomeChart h;
  const TRect client = h.box->ClientRect();
  EXPECT_EQ(h.chart->Width(), client.Width());
  EXPECT_EQ(h.chart->Height(), client.Height());
  h.paints = 0;
  // Only the box is resized; the chart follows through alClient and asks for a repaint.
  h.box->SetHeight(400);
  EXPECT_EQ(h.chart->Height(), h.box->ClientRect().Height());
  EXPECT_GE(h.paints, 1);
  TRecordingCanvas canvas;
  h.chart->Paint(canvas);
  ASSERT_FALSE(canvas.Items().empty());
  // The first recorded item spans the whole control. LastLayout describes the Paint just made, so
  // it has to be read after that call.
  EXPECT_EQ(canvas.Items()[0].rect, Bounds(0, 0, h.chart->Width(), h.chart->Height()));
  EXPECT_GT(h.chart->LastLayout().Plot.Height(), 300);

  // The series has to leave the chart when it is destroyed, or the next Paint would follow a
  // dangling pointer.
  delete h.leaders;
  h.leaders = nullptr;
  ASSERT_EQ(h.chart->SeriesCount(), 1);
  TRecordingCanvas again;
  h.chart->Paint(again);
  EXPECT_EQ(h.Count(again, clRed), 0);
}

TEST(ChartControl, LoadsFromAWindowLayout) {
  RegisterChartClasses(TClassRegistry::Instance());
  RegisterChartClasses(TClassRegistry::Instance());  // twice is harmless
  TGroupBox root(nullptr);
  root.SetName("cxGroupBoxAttendance");
  // The loader finds the chart classes by name in the registry, which is why they are registered
  // first. The outer block describes root itself, so Chart1 becomes a child of the existing box.
  LoadLayoutText(root,
                 "TGroupBox cxGroupBoxAttendance {\n"
                 "  TChart Chart1 {\n"
                 "    Align = alClient; View3D = true; Legend.Alignment = laBottom; Legend.Visible = false\n"
                 "    Title = \"Club Attendance*\"; Foot = \"Weeks\"; LeftAxis.Title = \"Present\"\n"
                 "    TBarSeries Series1 { Title = \"Clubbers\"; SeriesColor = clBlue }\n"
                 "    TLineSeries Series2 { Title = \"Leaders\"; SeriesColor = clRed; Marks.Visible = true }\n"
                 "  }\n"
                 "}\n",
                 "attendance.form");
  root.EndLoading();
  auto* chart = dynamic_cast<TChart*>(root.FindComponent("Chart1"));
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(chart->View3D());
  EXPECT_FALSE(chart->Legend.Visible());
  EXPECT_EQ(chart->Legend.Alignment(), TLegendAlignment::laBottom);
  EXPECT_EQ(chart->Foot(), "Weeks");
  EXPECT_EQ(chart->LeftAxisTitle(), "Present");
  ASSERT_EQ(chart->SeriesCount(), 2);
  EXPECT_EQ(chart->Series(0)->ClassName(), "TBarSeries");
  EXPECT_EQ(chart->Series(1)->ClassName(), "TLineSeries");
  EXPECT_EQ(chart->Series(1)->Title(), "Leaders");
  EXPECT_TRUE(chart->Series(1)->MarksVisible());
  EXPECT_EQ(chart->Parent(), &root);

  TGroupBox bad(nullptr);
  // An unknown alignment name must stop the load, not fall back to a default.
  EXPECT_THROW(LoadLayoutText(bad, "TGroupBox X {\n TChart C { Legend.Alignment = laMiddle }\n}\n", "bad.form"),
               Exception);
}

}  // namespace
}  // namespace kstest
