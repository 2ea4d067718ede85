// The point recalculation and the handbook assignment dialog, headless,
// over the builder's DATA folder of 5,000 sample members with their sample
// activity (as "ks_datafolder --members 5000" makes it):
//   - the recalculation of every Active and Visitor member's session rows
//     of 2026-2027 (aim: under 60 s) and of one member's (under 100 ms);
//   - the handbook dialog for one clubber, from its creation to shown
//     (under 150 ms);
//   - its OK for that member: the book with its sections, the stock
//     change and the fee (under 200 ms).
// Each figure is the median of the runs.
//
//   bench_app_programme_dialogs [runs [folder]]
//       (default 7 runs; a folder built before instead of a new one)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/handbook_assignment_dialog.h"
#include "app/programme/programme_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/ui/embedded_layouts.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

void Report(const char* aWhat, const std::vector<double>& aTimes, const char* aAim) {
  std::printf("%-44s median %9.1f ms over %d runs (aim: %s)\n", aWhat, Median(aTimes), static_cast<int>(aTimes.size()),
              aAim);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-programme-dialogs");
  kbench::TStepDeadline steps("bench_app_programme_dialogs", scratch.Dir().string());
  const std::string data = (scratch.Dir() / "Data").string();
  kbench::CopyOrBuildDataFolder(argc > 2 ? argv[2] : nullptr, data, 5000, steps);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 18));
  kbench::UseRunTempFolder(program, data);
  ks::RegisterEmbeddedLayouts();
  ks::SetIsPrimaryDatabase(true);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterProgrammeWindows();
  kbench::Exec("update \"Option\" set Inventory_Reduction_Enabled = True, AssignHandbookFeeDefault = True, "
               "AssignHandbookInventoryReductionDefault = True");
  // The books listed are of the member's translation: no question waits.
  kbench::Exec("update Person set Translation = 'KJV'");

  const std::vector<int32_t> clubbers = kbench::IDs(
      "select P.Person_ID from Person P, Role R where R.Person_ID = P.Person_ID and R.IsPrimary = True and "
      "R.Club_Year = '2026-2027' and R.Club_Name = 'Sparks' and P.Status = 'Active' and P.Member_Type = 'Clubber' "
      "and P.IsCheckedOut = False order by P.Person_ID");
  if (clubbers.size() < static_cast<size_t>(runs) + 1) {
    std::printf("too few Sparks clubbers\n");
    return 1;
  }
  std::printf("session rows of 2026-2027: %d\n",
              static_cast<int>(kbench::IDs("select count(*) from Person_Session where Club_Year = '2026-2027'")[0]));
  const auto sink = [](const std::string&) {};

  std::vector<double> all, one, shown, ok;
  for (int run = 0; run < runs; ++run) {
    steps.Step("recalculate all members", run + 1, 600);
    Clock::time_point t0 = Clock::now();
    routines.RecalculatePointsOfYear("2026-2027", -1, nullptr, sink, true);
    all.push_back(Ms(Clock::now() - t0));
    steps.Step("recalculate one member", run + 1);
    t0 = Clock::now();
    routines.RecalculatePointsOfYear("2026-2027", clubbers[0], nullptr, sink, true);
    one.push_back(Ms(Clock::now() - t0));

    // A member who has no book of this run's yet.
    const int32_t member = clubbers[static_cast<size_t>(run) + 1];
    steps.Step("open the handbook dialog", member);
    t0 = Clock::now();
    auto* d = ks::MakeForm<ks::TFormHandbookAssignmentDlg>(ks::Application);
    d->SetupAssignment("Sparks", member);
    d->Show();
    ks::Application->ProcessMessages();
    shown.push_back(Ms(Clock::now() - t0));
    // A sample clubber has his club's books: any book in use will do.
    d->rgDisplayOptions->SetItemIndex(1);
    if (d->tvItems->RowCount() == 0) {
      std::printf("no book to assign to %d\n", member);
      return 1;
    }
    d->tvItems->SetFocusedRow(0);
    steps.Step("OK of the handbook dialog", member);
    t0 = Clock::now();
    d->btnOK->Click();
    ok.push_back(Ms(Clock::now() - t0));
    if (d->ModalResult() != ks::mrOk) {
      std::printf("OK did not assign the book to %d\n", member);
      return 1;
    }
    delete d;
  }
  Report("recalculation of all members of the year", all, "under 60 s");
  Report("recalculation of one member", one, "under 100 ms");
  Report("handbook dialog opened to shown", shown, "under 150 ms");
  Report("handbook dialog OK for one member", ok, "under 200 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
