// The SQL workbench and the engine buffer settings dialog over the Qt
// backend (offscreen unless a display is set), over the builder's DATA
// folder of 5,000 sample members:
//   - the workbench from its creation to shown;
//   - "select * from Person" from "Run SQL" to the grid shown with its
//     columns and rows, less the half-second pause every run makes, and
//     the statement rules' own check of the text;
//   - the buffer dialog's OK: the engine stopped and started with the
//     values, the database reopened and the values stored.
// Each figure is the median of several runs.
//
//   bench_app_sql_workbench [runs [folder]]   (default 5; a folder built
//                                              before instead of a new one)
//
// The aims: the run under 300 ms, the rule check under 5 ms, the window
// shown under 150 ms, the dialog's OK under 1 s.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/app_settings.h"
#include "app/foundation/dm0.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_config_dialog.h"
#include "app/maintenance/sql_statement_rules.h"
#include "app/maintenance/sql_workbench.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/ui.h"

namespace {
using kbench::Clock;
using kbench::Ms;
constexpr int kMembers = 5000;
// The pause of every run, timed with it.
constexpr double kRunPauseMs = 500;
}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-sql-workbench");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_sql_workbench", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);
  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_sql_workbench", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  // The settings file of the scratch folder's configuration, with the
  // program's section, so that OK stores the values.
  ks::TRegistryIniFile settings;
  ks::SetSettingsIniFile(&settings);
  settings.WriteString(ks::SettingsSection, "DatabasePassword", "");
  const std::string sql = "select * from Person";

  std::vector<double> window, run, check, ok;
  int rows = 0;
  for (int r = 0; r < runs; ++r) {
    steps.Step("open the workbench", r + 1);
    Clock::time_point t0 = Clock::now();
    auto* w = ks::MakeForm<ks::TFormSQLWorkbench>(ks::Application);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    window.push_back(Ms(Clock::now() - t0));

    steps.Step("check the statement's text", r + 1);
    t0 = Clock::now();
    for (int i = 0; i < 100; ++i) (void)ks::CheckWorkbenchStatement(sql, false, ks::CurrentUserScreenName());
    check.push_back(Ms(Clock::now() - t0) / 100);

    steps.Step("run the select to the grid shown", r + 1);
    w->memoSQL->SetText(sql);
    t0 = Clock::now();
    ks::Application->Dispatch(w->btnRunSQL, [w] { w->btnRunSQL->Click(); });
    ks::qt::TurnEventLoop();
    run.push_back(Ms(Clock::now() - t0) - kRunPauseMs);
    rows = w->cxGridTV->DataController().RecordCount();
    w->Close();
    ks::Application->ProcessMessages();

    steps.Step("the buffer dialog's OK", r + 1);
    auto* d = ks::MakeForm<ks::TFormDatabaseConfigDlg>(ks::Application);
    d->Show();
    ks::qt::TurnEventLoop();
    ks::TComponentRef<ks::TForm> dialog(d);
    t0 = Clock::now();
    ks::Application->Dispatch(d->btnOK, [d] { d->btnOK->Click(); });
    ok.push_back(Ms(Clock::now() - t0));
    if (dialog) delete dialog.Get();
    ks::Application->ProcessMessages();
    std::printf("run %d: window %.0f ms, select of %d rows %.0f ms, rule check %.3f ms, OK %.0f ms\n", r + 1,
                window.back(), rows, run.back(), check.back(), ok.back());
  }
  ks::SetSettingsIniFile(nullptr);
  steps.Step("report");
  kbench::ReportMedian("workbench created to shown", window, "aim under 150 ms");
  kbench::ReportMedian("\"select * from Person\" run to grid shown, less the pause", run, "aim under 300 ms");
  kbench::ReportMedian("the statement rules' check", check, "aim under 5 ms");
  kbench::ReportMedian("buffer dialog OK (engine restart, database reopened)", ok, "aim under 1 s");
  return 0;
}
