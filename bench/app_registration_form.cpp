// The registration form report over the Qt backend (offscreen unless a
// display is set), over a DATA folder of sample members and their sample
// activity:
//   - the window from its creation to shown (the attendance counts of the
//     prior club year and the households list are built while it opens);
//   - the pre-filled clubber forms of every current household (minimum 0):
//     the households' query, the copy of their contact lines, and every
//     page laid out, apart and together.
// Each figure is the median of several runs.
//
//   bench_app_registration_form [runs [members [folder]]]
//       (default 5 runs over a new folder of 5,000 members; members 0: the
//        builder's default sample; a folder built before instead of a new one)
//
// The aims: the window shown under 150 ms over the sample folder and under
// 500 ms over 5,000 members; every sample household's forms under 2 s.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/registration_form_layouts.h"
#include "app/reports/registration_form_report.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int members = argc > 2 ? std::atoi(argv[2]) : 5000;
  if (members <= 0) members = ks::DefaultDataFolderSource().Members;
  const kbench::TScratchFolder scratch("ks-bench-registration-form");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_registration_form", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 3, scratch, members);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_registration_form", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();

  std::vector<double> window, query, contacts, layout, total;
  for (int run = 0; run < runs; ++run) {
    steps.Step("open the registration form window", run + 1);
    Clock::time_point t0 = Clock::now();
    auto* w = ks::MakeForm<ks::TReportRegistrationForm>(ks::Application, std::string("Clubber"),
                                                        std::vector<std::string>{});
    w->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    window.push_back(Ms(Clock::now() - t0));

    steps.Step("the pre-filled clubber forms of every household", run + 1, 1200);
    w->cxRadioButtonPrefilledForm->SetChecked(true);
    w->cxRadioButtonAllHouseholds->SetChecked(true);
    w->cxSpinEdit1->SetValue(0);
    t0 = Clock::now();
    w->BuildAttendanceCounts();
    w->BuildAndOpenQuery();
    const Clock::time_point t1 = Clock::now();
    w->PrepareCommunicationTable();
    const Clock::time_point t2 = Clock::now();
    query.push_back(Ms(t1 - t0));
    contacts.push_back(Ms(t2 - t1));
    // The whole run as Preview does it, then its layout alone.
    t0 = Clock::now();
    const ks::TReportLayout forms = w->PrepareRegistrationForm();
    const Clock::time_point t3 = Clock::now();
    const ks::TPageModel model = ks::RunReport(forms);
    const Clock::time_point t4 = Clock::now();
    layout.push_back(Ms(t4 - t3));
    total.push_back(Ms(t4 - t0));
    std::printf("run %d: window %.0f ms; %zu pages: query %.0f ms, contacts %.0f ms, layout %.0f ms, all %.0f ms\n",
                run + 1, window.back(), model.Pages.size(), query.back(), contacts.back(), layout.back(),
                total.back());
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  std::printf("over %d members\n", members);
  kbench::ReportMedian("registration form window to shown", window, "aim 150 ms sample, 500 ms at 5,000");
  kbench::ReportMedian("households' query with the counts", query, "no aim");
  kbench::ReportMedian("their contact lines copied", contacts, "no aim");
  kbench::ReportMedian("every household's form laid out", layout, "no aim");
  kbench::ReportMedian("every household's form, all steps", total, "aim under 2 s over the sample");
  return 0;
}
