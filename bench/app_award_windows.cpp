// The award windows over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members with their
// sample activity:
//   - the award list (list 0) docked by the window manager on a stand-in
//     main window's Awards tab, filled and shown;
//   - a filter change ("Earned In Year:" to "(All)" and back);
//   - the award rules window created by the manager and shown;
//   - the award message dialog with a member's awards shown.
// Each figure is the median of several runs.
//
//   bench_app_award_windows [runs [folder]]
//       (default 7 runs; a folder built before instead of a new one)
//
// The aims: under 300 ms for the list and for a filter change; under
// 150 ms for the rules window and for the award message.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/award_message_dialog.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_awards.h"
#include "app/programme/award_list.h"
#include "app/programme/programme_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

class TBenchShell : public kbench::TBenchShell {
 public:
  TBenchShell() : kbench::TBenchShell(1280, {"TabSheetAwards"}, nullptr), Awards(Tab("TabSheetAwards")) {
    Awards->SetCaption("Awards");
    Pages->SetActivePage(Awards);
  }
  ks::TTabSheet* Awards;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-award-windows");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_award_windows", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);
  Clock::time_point t0;

  steps.Step("open the data modules");
  const ks::TDateTime nov11 = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, nov11, ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  ks::TMainWindowRoutines routines;
  TBenchShell shell;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterProgrammeWindows();

  const std::vector<int32_t> people = kbench::IDs("select Person_ID from Award where Book_ID > 0 order by Person_ID");
  if (people.empty()) {
    std::printf("no award of a book in the folder\n");
    return 1;
  }
  const int32_t person = people.front();
  const std::vector<int32_t> awards =
      kbench::IDs("select Award_ID from Award where Person_ID = " + std::to_string(person) + " order by Award_ID");
  const std::vector<int32_t> books =
      kbench::IDs("select Book_ID from Award where Person_ID = " + std::to_string(person) + " and Book_ID > 0");

  std::vector<double> list, filter, rules, message;
  std::unique_ptr<kbench::TUnexpectedModalWatch> boxes =
      std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_award_windows", steps);
  for (int run = 0; run < runs; ++run) {
    steps.Step("dock the award list", run + 1);
    t0 = Clock::now();
    manager.DisplayListOnTabSheet(shell.Awards);
    ks::Application->ProcessMessages();
    list.push_back(Ms(Clock::now() - t0));
    auto* w = dynamic_cast<ks::TFormAwardList*>(manager.FormsWithList(0));
    if (w == nullptr) return 1;
    if (run == 0) std::printf("%d rows shown\n", w->View()->RowCount());

    steps.Step("change the filter", run + 1);
    t0 = Clock::now();
    w->cbClubYear->UserSelect(0);
    ks::Application->ProcessMessages();
    filter.push_back(Ms(Clock::now() - t0));
    w->cbClubYear->UserSelect(w->cbClubYear->Items.IndexOf("2026-2027"));
    ks::Application->ProcessMessages();
    w->Close();
    ks::Application->ProcessMessages();

    steps.Step("the rules window", run + 1);
    t0 = Clock::now();
    manager.OpenAdminAwardsForm();
    ks::TForm* admin = manager.FormAdminAwards();
    if (admin == nullptr) return 1;
    admin->SetParent(shell.Awards);
    admin->Show();
    ks::Application->ProcessMessages();
    rules.push_back(Ms(Clock::now() - t0));
    delete admin;
    ks::Application->ProcessMessages();

    steps.Step("the award message", run + 1);
    for (size_t i = 0; i < awards.size() && i < 3; ++i) routines.aListOfNewAwardIDs.Add(ks::IntToStr(awards[i]));
    t0 = Clock::now();
    ks::TForm* d = ks::TFormManager::CreateDialog(ks::AwardMessageDialogClass, ks::Application);
    if (d == nullptr) return 1;
    if (auto* a = dynamic_cast<ks::IAwardMessageDialog*>(d)) {
      a->SetDefaultDateReceived(nov11);
      a->SetBase_Club("Sparks");
      a->SetFormAward_Set("Standard");
      a->SetFormBook_ID(books.empty() ? 0 : books.front());
      a->SetFormPerson_ID(person);
      a->SetFormSection_ID(0);
    }
    d->Show();
    ks::Application->ProcessMessages();
    message.push_back(Ms(Clock::now() - t0));
    delete d;
    ks::Application->ProcessMessages();
    std::printf("run %d: list %.0f, filter %.0f, rules %.0f, message %.0f ms\n", run + 1, list.back(), filter.back(),
                rules.back(), message.back());
  }
  steps.Step("report");
  kbench::ReportMedian("award list filled and shown", list, "aim under 300 ms");
  kbench::ReportMedian("award list filter change", filter, "aim under 300 ms");
  kbench::ReportMedian("award rules window created and shown", rules, "aim under 150 ms");
  kbench::ReportMedian("award message dialog shown", message, "aim under 150 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
