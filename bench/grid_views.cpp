// The data-aware grid over the test dataset: reload, sort, group,
// summaries and the first paint on the recording canvas of a 300-row
// check-in-like view and a 5,000-row, 90-column clubber-like view; one
// record changed and a Locate at 5,000 rows; the export of the 5,000 rows in
// each type.
// Aims: 300 rows under 100 ms, 5,000 rows under 1 s with cost growing no
// faster than n log n between the two (compare within one run), a
// one-record change under 5 ms, each export under 2 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "platform/grid/gridexport.h"
#include "platform/ui/canvas.h"
#include "tests/platform/data/memory_dataset.cpp"  // NOLINT: the tests' in-memory dataset

namespace {

using namespace ks;

// A dataset of `rows` by `columns`: an ID, text columns with repeating
// names, numbers and dates.
struct Fixture {
  Fixture(int rows, int columns) {
    std::vector<kstest::MemoryColumn> cols = {{"ID", ftInteger}};
    for (int c = 1; c < columns; ++c) {
      const int kind = c % 3;
      cols.push_back({"F" + std::to_string(c), kind == 0 ? ftString : kind == 1 ? ftInteger : ftDateTime, 30});
    }
    ds.SetColumns(cols);
    static const char* names[] = {"Smith", "baker", "\xC1vila", "Young", "Ortiz", "Nunez", "Quinn", "Evans"};
    for (int r = 0; r < rows; ++r) {
      std::vector<Variant> v = {Variant(r + 1)};
      for (int c = 1; c < columns; ++c) {
        const int kind = c % 3;
        if (kind == 0) v.push_back(Variant(std::string(names[(r * 7 + c) % 8]) + " " + std::to_string(r % 97)));
        else if (kind == 1) v.push_back(Variant((r * 31 + c) % 1000));
        else v.push_back(Variant::FromDateTime(45000 + (r + c) % 700));
      }
      ds.AddRow(v);
    }
    ds.Open();
    src.SetDataSet(&ds);
    view = new TGridBandedTableView(&owner);
    view->SetName("tv");
    for (int b = 0; b < 11; ++b) view->AddBand()->Caption = "Band " + std::to_string(b);
    view->DataController().KeyFieldNames = "ID";
    view->DataController().BeginUpdate();
    for (int c = 0; c < columns; ++c) {
      TGridColumn* col = view->CreateColumn();
      col->SetName("col" + std::to_string(c));
      col->Caption = c == 0 ? "ID" : "F" + std::to_string(c);
      col->SetFieldName(c == 0 ? "ID" : "F" + std::to_string(c));
      col->SetBandIndex(c % 11);
    }
    view->DataController().SetDataSource(&src);
    view->DataController().EndUpdate();
  }
  void SortGroupSum() {
    view->DataController().BeginUpdate();
    view->Columns(3)->SetSortOrder(TGridSortOrder::soAscending);
    view->Columns(1)->SetSortOrder(TGridSortOrder::soAscending);
    view->Columns(6)->SetGroupIndex(0);
    view->RemoveSummaries();
    view->AddSummary(TGridSummaryKind::skCount, view->Columns(3), "# mbrs", false);
    view->AddSummary(TGridSummaryKind::skSum, view->Columns(1), "$,0.00", false);
    view->AddSummary(TGridSummaryKind::skAverage, view->Columns(1), " Avg: 0.0 ", true);
    view->DataController().EndUpdate();
    view->FullExpand();
  }
  kstest::TMemoryDataSet ds;
  TDataSource src;
  TComponent owner;
  TGridBandedTableView* view = nullptr;
};

void Reload(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) f.view->DataController().Refresh();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(Reload)->Args({300, 30})->Args({5000, 90})->Unit(benchmark::kMillisecond);

void SortGroupSummaries(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    f.view->Columns(3)->SetSortOrder(TGridSortOrder::soNone);
    f.view->Columns(6)->SetGroupIndex(-1);
    f.SortGroupSum();
    benchmark::DoNotOptimize(f.view->FooterText(f.view->Columns(3)));
  }
}
BENCHMARK(SortGroupSummaries)->Args({300, 30})->Args({5000, 90})->Unit(benchmark::kMillisecond);

void FirstPaint(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  f.SortGroupSum();
  TRecordingCanvas canvas;
  for (auto _ : state) {
    canvas.Clear();
    f.view->Paint(canvas, TRect{0, 0, 1280, 900}, 0);
    benchmark::DoNotOptimize(canvas.Items().size());
  }
}
BENCHMARK(FirstPaint)->Args({300, 30})->Args({5000, 90})->Unit(benchmark::kMillisecond);

void OneRecordChanged(benchmark::State& state) {
  Fixture f(5000, 90);
  f.SortGroupSum();
  f.ds.Locate("ID", Variant(2500), {});
  int v = 0;
  for (auto _ : state) {
    f.ds.Edit();
    f.ds.FieldByName("F1")->SetAsInteger(++v % 1000);
    f.ds.Post();
  }
}
BENCHMARK(OneRecordChanged)->Unit(benchmark::kMillisecond);

// A Locate at 5,000 rows moves the focus over the same records: no reload.
void LocateMovesTheFocus(benchmark::State& state) {
  Fixture f(5000, 90);
  f.SortGroupSum();
  int i = 0;
  for (auto _ : state) f.ds.Locate("ID", Variant(++i % 2 ? 1200 : 3800), {});
}
BENCHMARK(LocateMovesTheFocus)->Unit(benchmark::kMillisecond);

void Export(benchmark::State& state) {
  Fixture f(5000, 90);
  f.SortGroupSum();
  const auto type = static_cast<TGridExportType>(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() / "ks_grid_bench").string();
  for (auto _ : state) {
    const std::string written = ExportGrid(*f.view, type, path);
    std::remove(written.c_str());
  }
}
BENCHMARK(Export)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
