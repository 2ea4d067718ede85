// The check-out and check-in wizard over the Qt backend (offscreen unless a
// display is set), over the builder's DATA folder of 5,000 sample members
// (or a folder named on the command line): the window created to shown,
// the member count with every club ticked, and the verification of every
// table of the Primary (it runs before every check-out).  Each figure is
// the median of the runs.
//
//   bench_app_data_merge_checks [runs] [folder]     (default 3)
//
// The aims: under 150 ms to show; the count under 300 ms; the verification
// under 10 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/data_folder_rule.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/application.h"

namespace {

using kbench::Clock;
using kbench::Ms;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_data_merge_checks", "ks-bench-data-merge-checks");
  const kbench::TScratchFolder& scratch = bench.Scratch;
  kbench::TStepDeadline& steps = bench.Steps;
  const std::string& data = bench.Data;
  ks::SetIsPrimaryDatabase(true);
  ks::SetDataPath(data);
  // The wizard runs only under the program's own file name.
  ks::Application->ExeName = (scratch.Dir() / ks::ProgramFileName).string();

  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_data_merge_checks", steps);
  std::vector<double> shown, count, verification;
  int members = 0;
  for (int round = 0; round < rounds; ++round) {
    steps.Step("show the window", round);
    auto t = Clock::now();
    auto* d = ks::MakeForm<ks::TFormDataMergeDlg>(ks::Application);
    d->FSuppressEvents = false;
    d->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    shown.push_back(Ms(Clock::now() - t));

    steps.Step("count the members of every club", round, 600);
    d->cxRadioButtonClubNames->SetChecked(true);
    for (int i = 0; i < d->cxCheckListBoxClubNames->Items.Count(); ++i) d->cxCheckListBoxClubNames->SetChecked(i, true);
    t = Clock::now();
    d->CountSelectedMembers();
    count.push_back(Ms(Clock::now() - t));
    members = d->FNumberOfMembersSelected;

    steps.Step("verify the tables", round, 600);
    t = Clock::now();
    const bool passed = d->RunTableVerificationOnPrimaryDB();
    verification.push_back(Ms(Clock::now() - t));
    if (!passed) {
      std::printf("the verification failed\n");
      return 1;
    }
    delete d;
  }
  steps.Step("report");
  std::printf("members selected over every club: %d\n", members);
  kbench::ReportMedian("the window created to shown", shown, "under 150 ms");
  kbench::ReportMedian("the member count over every club", count, "under 300 ms");
  kbench::ReportMedian("the verification of the Primary's tables", verification, "under 10 s");
  boxes.reset();
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
