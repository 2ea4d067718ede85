// The report window base and the report list over the Qt backend
// (offscreen unless a display is set), over the builder's DATA folder of
// 1,000 sample members:
//   - a report window with 40 saved criteria in Report_Mod, from its
//     creation to shown;
//   - the Reports tab first shown: the report list docked by the window
//     manager on a stand-in main window and painted;
//   - SaveSettings of a window of 40 saved controls.
// Each figure is the median of several runs.
//
//   bench_app_reports_base [runs [folder]]   (default 7; a folder built
//                                             before instead of a new one)
//
// The aims: under 150 ms to a report window shown and to the Reports tab
// shown, under 100 ms for SaveSettings.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/report_list.h"
#include "app/reports/report_window_base.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 1000;
constexpr int kReportID = 998;

// A report window of the base with 33 check boxes of its own: with the
// base's seven saved controls, 40 rows in Report_Mod.
class TBenchReport : public ks::TReportDataEntryAncestor {
 public:
  using ks::TReportDataEntryAncestor::TReportDataEntryAncestor;
  std::string ClassName() const override { return "TBenchReport"; }
  std::string ResourceName() const override { return "TReportDataEntryAncestor"; }
  void SetupReport() override {
    for (int i = 0; i < 33; ++i) {
      auto* box = new ks::TCheckBox(this);
      box->SetName("chkOption" + std::to_string(i));
      box->SetParent(optionsGroupBox);
      box->SetVisible(false);
    }
  }
  int GetReportID() override { return kReportID; }
  ks::TReportLayout GetReportToPrint() override { return {}; }
  void BuildAndOpenQuery() override {}
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-reports-base");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_reports_base", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_reports_base", steps);
  ks::TMainWindowRoutines routines;
  kbench::TBenchShell shell(1200, {"TabSheetHome", "TabSheetReports"});
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterReportWindows();
  kbench::Exec("delete from Report where ReportID = " + std::to_string(kReportID));
  kbench::Exec("insert into Report (ReportID, UnitName, Title, Description) values (" + std::to_string(kReportID) +
       ", 'TBenchReport', 'Bench Report', 'A report of the benchmark.')");

  // The 40 rows, written once by a first window.
  {
    auto* w = ks::MakeForm<TBenchReport>(ks::Application);
    w->SaveSettings();
    delete w;
  }
  std::printf("%s saved rows\n",
              [] {
                ksdb::TKSDBQuery q(nullptr);
                q.SetDatabaseName(ks::RavirDatabaseName);
                q.SetSQL("select count(*) from Report_Mod where ReportID = " + std::to_string(kReportID));
                q.Open();
                return q.Fields().Fields(0)->AsString();
              }()
                  .c_str());

  std::vector<double> window, tab, save;
  for (int run = 0; run < runs; ++run) {
    steps.Step("open a report window", run + 1);
    Clock::time_point t0 = Clock::now();
    auto* w = ks::MakeForm<TBenchReport>(ks::Application);
    w->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    window.push_back(Ms(Clock::now() - t0));
    steps.Step("save the criteria", run + 1);
    t0 = Clock::now();
    w->SaveSettings();
    save.push_back(Ms(Clock::now() - t0));
    delete w;
    ks::Application->ProcessMessages();

    steps.Step("show the Reports tab", run + 1);
    ks::TTabSheet* reports = shell.Tab("TabSheetReports");
    shell.Pages->SetActivePage(reports);
    t0 = Clock::now();
    manager.DisplayListOnTabSheet(reports);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    tab.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: window %.0f ms, save %.0f ms, Reports tab %.0f ms\n", run + 1, window.back(), save.back(),
                tab.back());
    if (ks::TForm* f = manager.FormsWithList(16)) f->Close();
    shell.Pages->SetActivePage(shell.Tab("TabSheetHome"));
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("report window with 40 saved rows to shown", window, "aim under 150 ms");
  kbench::ReportMedian("Reports tab first shown", tab, "aim under 150 ms");
  kbench::ReportMedian("SaveSettings of 40 controls", save, "aim under 100 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
