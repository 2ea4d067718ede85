// Painting the home page's chart: two 52-week bar series in 3-D with a
// legend, onto the recording canvas and into an 800 x 300 PNG through
// QtCanvas.  Aims: under 1 ms a paint on the recording canvas, under 20 ms
// to the PNG.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <cstdlib>

#include "platform/chart/chartmodel.h"
#include "platform/qt/qtcanvas.h"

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
    const QImage image =
        ks::qt::PaintImage(800, 300, [&](ks::TCanvas& c) { ks::PaintChart(model, ks::TRect{0, 0, 800, 300}, c); });
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    benchmark::DoNotOptimize(png.size());
  }
}
BENCHMARK(PngThroughQtCanvas)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
