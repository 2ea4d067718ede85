// Painting the home page's chart: two 52-week bar series in 3-D with a
// legend, onto the recording canvas and into an 800 x 300 PNG through
// QtCanvas.  Aims: under 1 ms a paint on the recording canvas, under 20 ms
// to the PNG.
#include <benchmark/benchmark.h>


#include "platform/chart/chartmodel.h"
#include "platform/qt/qtapp.h"

namespace {

ks::TChartModel FiftyTwoWeeks() {
  ks::TChartModel m;
  m.View3D = true;
  m.LegendVisible = true;
  m.Title = "Club Attendance";
  const std::pair<const char*, ks::TColor> kinds[] = {{"Clubbers", ks::clBlue}, {"Leaders", ks::clRed}};
  for (const auto& [title, color] : kinds) {
    ks::TChartSeriesModel s;
    s.Title = title;
    s.Color = color;
    for (int week = 1; week <= 52; ++week) {
      s.Points.push_back({std::to_string(week), static_cast<double>((week * 37) % 60 + (color == ks::clRed ? 0 : 20))});
    }
    m.Series.push_back(s);
  }
  return m;
}

void RecordingCanvas(benchmark::State& state) {
  const ks::TChartModel model = FiftyTwoWeeks();
  ks::TRecordingCanvas canvas;
  for (auto _ : state) {
    canvas.Clear();
    ks::PaintChart(model, ks::TRect{0, 0, 800, 300}, canvas);
    benchmark::DoNotOptimize(canvas.Items().size());
  }
}
BENCHMARK(RecordingCanvas)->Unit(benchmark::kMicrosecond);

void PngThroughQtCanvas(benchmark::State& state) {
  const ks::TChartModel model = FiftyTwoWeeks();
  for (auto _ : state) {
    const std::vector<uint8_t> png =
        ks::qt::PaintPngBytes(800, 300, [&](ks::TCanvas& c) { ks::PaintChart(model, ks::TRect{0, 0, 800, 300}, c); });
    benchmark::DoNotOptimize(png.size());
  }
}
BENCHMARK(PngThroughQtCanvas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ks::qt::TQtHost qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
