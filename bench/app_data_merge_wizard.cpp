// The check-out and check-in wizard's frame over the Qt backend (offscreen
// unless a display is set), over the builder's DATA folder of 5,000 sample
// members (or a folder named on the command line): the window made as the
// administration window makes it, to shown (with the recount of the 26
// household letters); choosing Check-Out to the window repainted; and
// closing.  Each figure is the median of the runs.
//
//   bench_app_data_merge_wizard [runs] [folder]     (default 3)
//
// The aims: under 150 ms to show; under 150 ms to choose Check-Out; under
// 300 ms to close.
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
#include "app/maintenance/maintenance_registration.h"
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
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_data_merge_wizard", "ks-bench-data-merge-wizard");
  const kbench::TScratchFolder& scratch = bench.Scratch;
  kbench::TStepDeadline& steps = bench.Steps;
  const std::string& data = bench.Data;
  ks::SetIsPrimaryDatabase(true);
  ks::SetDataPath(data);
  // The wizard runs only under the program's own file name.
  ks::Application->ExeName = (scratch.Dir() / ks::ProgramFileName).string();
  ks::RegisterMaintenanceWindows();

  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_data_merge_wizard", steps);
  std::vector<double> shown, checkOut, closing;
  for (int round = 0; round < rounds; ++round) {
    steps.Step("show the window", round);
    auto t = Clock::now();
    ks::TForm* form = ks::TFormManager::CreateDialog(ks::DataMergeDialogClass, ks::Application);
    auto* d = dynamic_cast<ks::TFormDataMergeDlg*>(form);
    if (d == nullptr) {
      std::printf("the wizard is not registered\n");
      return 1;
    }
    d->SetInterfaceMode("CheckOutIn");
    d->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    shown.push_back(Ms(Clock::now() - t));

    steps.Step("choose Check-Out", round, 600);
    t = Clock::now();
    d->cxRadioButtonCheckOut->SetChecked(true);
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    checkOut.push_back(Ms(Clock::now() - t));

    steps.Step("close the window", round, 600);
    t = Clock::now();
    d->Close();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    delete d;
    closing.push_back(Ms(Clock::now() - t));
  }
  steps.Step("report");
  kbench::ReportMedian("CreateDialog to the window shown", shown, "under 150 ms");
  kbench::ReportMedian("choosing Check-Out to the window repainted", checkOut, "under 150 ms");
  kbench::ReportMedian("closing", closing, "under 300 ms");
  boxes.reset();
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
