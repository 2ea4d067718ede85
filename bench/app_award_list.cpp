// The award list report over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members and their
// sample activity's awards:
//   - the award list window from its creation to shown;
//   - the whole year's awards of every source, grouped by club: the
//     queries built and opened and every page laid out, as the preview
//     shows them.
// Each figure is the median of several runs.
//
//   bench_app_award_list [runs [folder]]   (default 5; a folder built
//                                           before instead of a new one)
//
// The aims: under 150 ms to the window shown, under 2 s to the pages.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/award_list_report.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-award-list");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_award_list", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_award_list", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();

  std::vector<double> window, pages;
  for (int run = 0; run < runs; ++run) {
    steps.Step("open the award list window", run + 1);
    Clock::time_point t0 = Clock::now();
    auto* w = ks::MakeForm<ks::TReportAwardList>(ks::Application, std::string());
    w->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    window.push_back(Ms(Clock::now() - t0));

    steps.Step("lay out the year's awards", run + 1);
    w->cxComboBoxToDate->SetItemIndex(w->cxComboBoxToDate->Items.Count() - 1);
    w->cxComboBoxFromDate->SetItemIndex(0);
    w->cxCheckComboBoxAwardSource->CheckOnly({});
    w->cxRadioGroupGroupBy->SetItemIndex(1);
    t0 = Clock::now();
    w->PrepareReport();
    const ks::TPageModel model = ks::RunReport(w->GetReportToPrint());
    pages.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: window %.0f ms, %zu pages %.0f ms\n", run + 1, window.back(), model.Pages.size(),
                pages.back());
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("award list window to shown", window, "aim under 150 ms");
  kbench::ReportMedian("the year's awards of every source by club, laid out", pages, "aim under 2 s");
  return 0;
}
