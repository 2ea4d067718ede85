// The new club year set-up wizard over the Qt backend (offscreen unless a
// display is set), over the builder's DATA folder of 5,000 sample members
// with their sample activity, with a new club year 2027-2028 added:
//   - the window made and shown (aim: under 150 ms);
//   - choosing 2027-2028, to its clubs and club assignment chart shown
//     (under 300 ms);
//   - a change to "Step 3 - Club Assignments" with its gates (under 100 ms).
// Each figure is the median of the runs; the window is closed after each.
//
//   bench_app_new_year_wizard [runs [folder]]
//       (default 7 runs; a folder built before instead of a new one)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_window.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-new-year-wizard");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_new_year_wizard", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  ks::SetCurrentClubYear("2026-2027");
  ks::SetCurrentClubDate(ks::EncodeDate(2026, 11, 11));
  if (kbench::IDs("select count(*) from Gen_Club_Year where Club_Year = '2027-2028'")[0] == 0)
    kbench::Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) values ('2027-2028', " +
                 std::to_string(kbench::IDs("select max(Logical_Order) from Gen_Club_Year")[0] + 1) + ", 7)");
  kbench::Exec("delete from Club_Session where Club_Year = '2027-2028'");
  ks::TRavirQuery("update Administration set Last_Backup = :m").Stamp("m", ks::UiNow()).Exec();
  kbench::Exec("delete from Club_Checkout");
  kbench::Exec("delete from Household_Checkout");

  std::vector<double> shown, chosen, page;
  const kbench::TUnexpectedModalWatch boxes("bench_app_new_year_wizard", steps);
  for (int run = 0; run < runs; ++run) {
    steps.Step("make and show the window", run + 1);
    Clock::time_point t0 = Clock::now();
    auto* w = ks::MakeForm<ks::TFormNewYearSetup>(ks::Application);
    w->Show();
    ks::Application->ProcessMessages();
    shown.push_back(Ms(Clock::now() - t0));

    w->cxPageControlNewYearSetup->SetActivePage(w->tsStep1);
    ks::Application->ProcessMessages();
    const int index = w->cxComboBoxNewClubYear->Items.IndexOf("2027-2028");
    if (index < 0) {
      std::printf("the year list does not offer 2027-2028\n");
      return 1;
    }
    steps.Step("choose the year", run + 1);
    t0 = Clock::now();
    w->cxComboBoxNewClubYear->SetItemIndex(index);
    ks::Application->ProcessMessages();
    chosen.push_back(Ms(Clock::now() - t0));
    const int clubs = w->cxGridGenClubForNYSTV1->DataController().RecordCount();
    const int chart = w->cxGridClubAssignmentTV1->DataController().RecordCount();

    steps.Step("change the page", run + 1);
    t0 = Clock::now();
    w->cxPageControlNewYearSetup->SetActivePage(w->tsStep3);
    ks::Application->ProcessMessages();
    page.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: shown %.0f, year chosen (%d clubs, %d chart rows) %.0f, page %.0f ms\n", run + 1,
                shown.back(), clubs, chart, chosen.back(), page.back());

    steps.Step("close the window", run + 1);
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("the window made and shown", shown, "aim under 150 ms");
  kbench::ReportMedian("the year chosen to its clubs and chart shown", chosen, "aim under 300 ms");
  kbench::ReportMedian("a page change with its gates", page, "aim under 100 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
