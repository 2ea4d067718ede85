// The self check-in kiosk over the Qt backend (offscreen unless a display
// is set), over the builder's DATA folder of 5,000 sample members with
// their sample activity, on Wednesday 11 November 2026:
//   - Enter on a family search to its rows shown;
//   - "Next >" to the family's members shown;
//   - Done with four members ticked, to their rows written.
// Each figure is the median of several runs.
//
//   bench_app_kiosk [runs [folder]]
//       (default 7 runs; a folder built before instead of a new one)
//
// The aims: under 150 ms for the search and for "Next >"; under 200 ms for
// Done.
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
#include "app/programme/kiosk.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/editors.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-kiosk");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_kiosk", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);
  Clock::time_point t0;

  steps.Step("open the data modules");
  const ks::TDateTime nov11 = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, nov11, ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  kbench::Exec("update \"Option\" set AutoCheckAttend = False");
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::SetCurrentUser(102, "kiosk", "Kiosk", "Kiosk", 0);

  // The household with the most members listed on the date.
  const std::vector<int32_t> households = kbench::IDs(
      "select P.Household_ID, count(*) from Person P, Person_Session S where S.Person_ID = P.Person_ID and "
      "S.Session_Date = '2026-11-11' group by P.Household_ID having count(*) >= 4 order by P.Household_ID");
  if (households.empty()) {
    std::printf("no household with four members listed on 11 November\n");
    return 1;
  }

  std::vector<double> search, next, done;
  std::unique_ptr<kbench::TUnexpectedModalWatch> boxes =
      std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_kiosk", steps);
  auto* kiosk = ks::MakeForm<ks::TFormKiosk>(ks::Application);
  kiosk->Show();
  ks::Application->ProcessMessages();
  for (int run = 0; run < runs; ++run) {
    steps.Step("search", run + 1);
    kiosk->editSearch->SetText("sm");
    ks::TKey k = ks::VK_RETURN;
    t0 = Clock::now();
    kiosk->editSearch->OnKeyDown(kiosk->editSearch, k, 0);
    ks::Application->ProcessMessages();
    search.push_back(Ms(Clock::now() - t0));

    // The household with four members or more, put in the search result.
    steps.Step("next", run + 1);
    kbench::Exec("update Household set Status = 'Active' where Household_ID = " + std::to_string(households.front()));
    kiosk->qrySearch->Close();
    kiosk->qrySearch->SetSQL("select Household_ID, Filing_Name, Parent_Name, City, Postal_Code from Household where "
                             "Household_ID = " + std::to_string(households.front()));
    kiosk->qrySearch->Open();
    t0 = Clock::now();
    kiosk->btnNext->Click();
    ks::Application->ProcessMessages();
    next.push_back(Ms(Clock::now() - t0));

    steps.Step("done", run + 1);
    int ticked = 0;
    for (kiosk->memTableMembers->First(); !kiosk->memTableMembers->Eof() && ticked < 4; kiosk->memTableMembers->Next(), ++ticked) {
      kiosk->memTableMembers->Edit();
      ks::TField* attend = kiosk->memTableMembers->FieldByName("Attend");
      attend->SetAsInteger(attend->AsInteger() == 1 ? 0 : 1);
      kiosk->memTableMembers->Post();
    }
    t0 = Clock::now();
    kiosk->btnDone->Click();
    ks::Application->ProcessMessages();
    done.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: search %.0f, next %.0f, done (%d ticked) %.0f ms\n", run + 1, search.back(), next.back(), ticked,
                done.back());
  }
  steps.Step("report");
  kbench::ReportMedian("Enter on a family search to its rows shown", search, "aim under 150 ms");
  kbench::ReportMedian("\"Next >\" to the members shown", next, "aim under 150 ms");
  kbench::ReportMedian("Done with four members ticked to their rows written", done, "aim under 200 ms");
  delete kiosk;
  ks::SetFormManager(nullptr);
  return 0;
}
