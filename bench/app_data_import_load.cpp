// The data import window over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members (or a folder
// named on the command line): the window created to shown, a 5,000-row,
// 40-column ".csv" and the same sheet as ".xls" loaded into the grid with
// the column names, and a page change to Step 2.  Each figure is the median
// of the runs.
//
//   bench_app_data_import_load [runs] [folder]     (default 3)
//
// The aims: under 150 ms to show; each load under 2 s; the page change
// under 150 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/grid/sheet_readers.h"
#include "platform/grid/xlswriter.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kRows = 5000;
constexpr int kColumns = 40;

// The header row and kRows rows of member-like texts.
std::vector<std::vector<std::string>> SourceRows() {
  std::vector<std::vector<std::string>> rows(kRows + 1);
  for (int c = 0; c < kColumns; ++c) rows[0].push_back("Column " + std::to_string(c + 1));
  for (int r = 1; r <= kRows; ++r)
    for (int c = 0; c < kColumns; ++c)
      rows[static_cast<size_t>(r)].push_back(c == 3 ? "Smith, Anna " + std::to_string(r)
                                                    : "Value " + std::to_string(r) + "-" + std::to_string(c));
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_data_import_load", "ks-bench-data-import");
  const kbench::TScratchFolder& scratch = bench.Scratch;
  kbench::TStepDeadline& steps = bench.Steps;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("update Administration set Last_Backup = Current_Timestamp");
    q.ExecSQL();
  }

  steps.Step("write the source files");
  const auto rows = SourceRows();
  const std::string csv = (scratch.Dir() / "members.csv").string();
  const std::string xls = (scratch.Dir() / "members.xls").string();
  std::ofstream(csv, std::ios::binary) << ks::WriteDelimitedText(rows, ',');
  {
    std::vector<std::vector<ks::TXlsCell>> cells;
    for (const auto& row : rows) {
      cells.emplace_back();
      for (const std::string& text : row) cells.back().push_back(ks::TXlsCell::OfText(text));
    }
    std::ofstream(xls, std::ios::binary) << ks::BuildXlsWorkbook("Members", cells, true);
  }

  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_data_import_load", steps);
  std::vector<double> shown, csvLoad, xlsLoad, page;
  for (int round = 0; round < rounds; ++round) {
    steps.Step("show the window", round);
    auto t = Clock::now();
    auto* d = ks::MakeForm<ks::TFormDataImportDlg>(ks::Application);
    d->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    shown.push_back(Ms(Clock::now() - t));

    d->cxPageControl1->SetActivePage(d->cxTabSheetStep1);
    steps.Step("load the .csv", round, 120);
    t = Clock::now();
    d->ChooseSourceFile(csv);
    ks::qt::TurnEventLoop();
    csvLoad.push_back(Ms(Clock::now() - t));
    if (static_cast<int>(d->SourceColumns().size()) != kColumns) {
      std::printf("the .csv gave %zu columns\n", d->SourceColumns().size());
      return 1;
    }

    steps.Step("load the .xls", round, 120);
    t = Clock::now();
    d->ChooseSourceFile(xls);
    ks::qt::TurnEventLoop();
    xlsLoad.push_back(Ms(Clock::now() - t));
    if (static_cast<int>(d->SourceColumns().size()) != kColumns) {
      std::printf("the .xls gave %zu columns\n", d->SourceColumns().size());
      return 1;
    }

    steps.Step("change to Step 2", round);
    t = Clock::now();
    d->cxPageControl1->SetActivePage(d->cxTabSheetStep2);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    page.push_back(Ms(Clock::now() - t));
    d->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("the window created to shown", shown, "under 150 ms");
  kbench::ReportMedian("a 5,000-row, 40-column .csv loaded with its column names", csvLoad, "under 2 s");
  kbench::ReportMedian("the same sheet as .xls loaded with its column names", xlsLoad, "under 2 s");
  kbench::ReportMedian("a page change to Step 2", page, "under 150 ms");
  boxes.reset();
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
