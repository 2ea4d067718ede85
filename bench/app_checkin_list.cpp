// The check-in list over the Qt backend (offscreen unless a display is set),
// over the builder's DATA folder of 5,000 sample members with their sample
// activity, docked by the window manager on the Check-in tab of a stand-in
// main window:
//   - the list docked and shown for Wednesday 11 November 2026;
//   - the reload after a club-date change (to 18 November and back);
//   - Enter on a search to its rows shown;
//   - a "Club" tick to the row posted;
//   - a dues check and an uncheck of a member with a dues fee, each to the
//     row posted with its payment (with "without-index", index
//     Payment_ID_ndx of Person_Session is dropped first, for the figures
//     without it).
// Each figure is the median of several runs.
//
//   bench_app_checkin_list [runs [folder [without-index]]]
//       (default 7 runs; a folder built before instead of a new one)
//
// The aims: under 300 ms for the dock, the reload and a search; under 50 ms
// for a tick and for each dues click.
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
#include "app/programme/checkin_list.h"
#include "app/programme/programme_registration.h"
#include "bench/bench_checkin_shell.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

using kbench::RowOf;
using TBenchShell = kbench::TCheckInBenchShell;

// A click on the member's cell of the column, to the row posted; the
// milliseconds.
double ClickCell(ks::TFormCheckInList* w, int32_t aPerson, ks::TGridColumn* aColumn) {
  const Clock::time_point t0 = Clock::now();
  ks::Application->Dispatch(w->cxGrid, [&] { w->cxGridBandedTV->ClickCell(RowOf(w, aPerson), aColumn, 0); });
  ks::Application->ProcessMessages();
  return Ms(Clock::now() - t0);
}

// A window's first edit shows the club-date reminder once: it is answered
// before the watch for boxes nobody answers starts again, and the edit
// undone.
void WarmUp(ks::TFormCheckInList* w, int32_t aPerson, const kbench::TStepDeadline& aSteps,
            std::unique_ptr<kbench::TUnexpectedModalWatch>& aBoxes) {
  aBoxes.reset();
  ks::qt::AnswerNextMessageBoxYes();
  ClickCell(w, aPerson, w->colUniform);
  ClickCell(w, aPerson, w->colUniform);
  aBoxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_checkin_list", aSteps);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const bool withoutIndex = argc > 3 && std::string(argv[3]) == "without-index";
  const kbench::TScratchFolder scratch("ks-bench-checkin-list");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_checkin_list", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);
  Clock::time_point t0;

  steps.Step("open the data modules");
  const ks::TDateTime nov11 = ks::EncodeDate(2026, 11, 11), nov18 = ks::EncodeDate(2026, 11, 18);
  kbench::TBenchProgram program(data, nov11, ks::qt::MakeQtBackend(), [withoutIndex] {
    if (!withoutIndex) return;
    kbench::Exec("drop index \"Person_Session\".\"Payment_ID_ndx\"");
    std::printf("index Payment_ID_ndx of Person_Session dropped\n");
  });
  kbench::StartQtBenchProgram(program, data);
  kbench::Exec("update \"Option\" set AutoCheckAttend = False, DuesAreCollected = True");
  ks::TMainWindowRoutines routines;
  TBenchShell shell;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterProgrammeWindows();

  // A clubber of the date with a dues fee of the year and an unpaid row.
  const std::vector<int32_t> payers = kbench::IDs(
      "select S.Person_ID from Person_Session S, Fee F where F.Person_ID = S.Person_ID and F.For_Dues = True and "
      "F.Club_Year = '2026-2027' and S.Session_Date = '2026-11-11' and S.Member_Type = 'Clubber' and S.Dues_Pd = 0 "
      "and S.Person_Status = 'Active' order by S.Person_ID");
  if (payers.empty()) {
    std::printf("no clubber with a dues fee and an unpaid row on 11 November\n");
    return 1;
  }
  const int32_t payer = payers.front();

  std::vector<double> dock, reload, search, tick, duesOn, duesOff;
  std::unique_ptr<kbench::TUnexpectedModalWatch> boxes;
  for (int run = 0; run < runs; ++run) {
    steps.Step("dock the list", run + 1);
    ks::SetCurrentClubDate(nov11);
    t0 = Clock::now();
    manager.DisplayListOnTabSheet(shell.CheckIn);
    ks::Application->ProcessMessages();
    dock.push_back(Ms(Clock::now() - t0));
    auto* w = dynamic_cast<ks::TFormCheckInList*>(manager.FormsWithList(11));
    if (w == nullptr) return 1;
    if (run == 0) std::printf("%d rows shown\n", w->cxGridBandedTV->RowCount());
    WarmUp(w, payer, steps, boxes);
    steps.Step("reload for a club date", run + 1);
    ks::SetCurrentClubDate(nov18);
    t0 = Clock::now();
    manager.SetClubDateOnForms();
    ks::Application->ProcessMessages();
    reload.push_back(Ms(Clock::now() - t0));
    ks::SetCurrentClubDate(nov11);
    manager.SetClubDateOnForms();
    ks::Application->ProcessMessages();

    steps.Step("search", run + 1);
    w->cxTextEditSearch->SetText("sm");
    ks::TKey k = ks::VK_RETURN;
    t0 = Clock::now();
    w->cxTextEditSearch->OnKeyUp(w->cxTextEditSearch, k, 0);
    ks::Application->ProcessMessages();
    search.push_back(Ms(Clock::now() - t0));
    k = ks::VK_DELETE;
    w->cxTextEditSearch->OnKeyUp(w->cxTextEditSearch, k, 0);
    ks::Application->ProcessMessages();

    steps.Step("tick Club", run + 1);
    tick.push_back(ClickCell(w, payer, w->colAttend));
    ClickCell(w, payer, w->colAttend);
    steps.Step("dues check and uncheck", run + 1);
    duesOn.push_back(ClickCell(w, payer, w->colDues_Pd));
    duesOff.push_back(ClickCell(w, payer, w->colDues_Pd));
    std::printf("run %d: dock %.0f, reload %.0f, search %.0f, tick %.1f, dues %.1f / %.1f ms\n", run + 1, dock.back(),
                reload.back(), search.back(), tick.back(), duesOn.back(), duesOff.back());
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("list docked and shown (Wednesday)", dock, "aim under 300 ms");
  kbench::ReportMedian("reload after a club-date change", reload, "aim under 300 ms");
  kbench::ReportMedian("Enter on a search to its rows shown", search, "aim under 300 ms");
  kbench::ReportMedian("\"Club\" tick to the row posted", tick, "aim under 50 ms");
  kbench::ReportMedian("dues check to the row posted", duesOn, "aim under 50 ms");
  kbench::ReportMedian("dues uncheck to the row posted", duesOff, "aim under 50 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
