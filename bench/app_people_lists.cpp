// The people lists over the Qt backend (offscreen unless a display is set),
// over the builder's DATA folder of 5,000 sample members with their sample
// activity, each list docked by the window manager on a tab of a stand-in
// main window:
//   - the clubber list filled to shown, with the statement's own time (its
//     rows opened and walked) and the grid's apart;
//   - a search keystroke to the edit shown again, and Enter on a search to
//     its rows shown;
//   - "Calculations:" set to "On" to shown, once (no aim);
//   - the leader and household lists filled to shown.
// Each figure is the median of several runs.
//
//   bench_app_people_lists [runs [folder]]   (default 5; a folder built
//                                             before instead of a new one)
//
// The aims: under 300 ms for each fill and for a search, under 50 ms for a
// keystroke.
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
#include "app/foundation/main_window_shell.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/members/clubber_list.h"
#include "app/members/contact_household_lists.h"
#include "app/members/leader_list.h"
#include "app/members/members_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

using kbench::TBenchShell;

// Docks the list of the tab and lets it show; the milliseconds.
double Dock(ks::TFormManager& aManager, TBenchShell& aShell, const std::string& aTab) {
  ks::TTabSheet* tab = aShell.Tab(aTab);
  aShell.Pages->SetActivePage(tab);
  const Clock::time_point t0 = Clock::now();
  aManager.DisplayListOnTabSheet(tab);
  ks::Application->ProcessMessages();
  return Ms(Clock::now() - t0);
}

void Close(ks::TFormManager& aManager, int aListNo) {
  if (ks::TForm* f = aManager.FormsWithList(aListNo)) f->Close();
  ks::Application->ProcessMessages();
}

// Runs the statement and walks its rows; the milliseconds.
double StatementAlone(const std::string& aSql) {
  const Clock::time_point t0 = Clock::now();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(aSql);
  q.ParamByName("vClub_Year")->SetAsString("2026-2027");
  q.Open();
  int rows = 0;
  for (; !q.Eof(); q.Next()) ++rows;
  (void)rows;
  return Ms(Clock::now() - t0);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-people-lists");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_people_lists", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);
  Clock::time_point t0;

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_people_lists", steps);
  ks::TMainWindowRoutines routines;
  TBenchShell shell(1200, {"TabSheetClubbers", "TabSheetLeadersLeaders", "TabSheetHouseholds"});
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterPeopleLists();

  std::vector<double> fill, statement, key, search, calculations, leaders, households;
  for (int run = 0; run < runs; ++run) {
    steps.Step("fill the clubber list", run + 1);
    fill.push_back(Dock(manager, shell, "TabSheetClubbers"));
    std::printf("run %d: clubber list %.0f ms\n", run + 1, fill.back());
    auto* list = dynamic_cast<ks::TFormClubberList*>(manager.FormsWithList(8));
    if (run == 0) std::printf("%d clubbers shown\n", list->View()->RowCount());
    statement.push_back(StatementAlone(list->ListQuery()->SQL().Text()));
    steps.Step("search the clubber list", run + 1);
    // A keystroke: the text stored, the edit shown again.
    list->editSearch->SetText("s");
    ks::TKey k = 'S';
    t0 = Clock::now();
    list->editSearch->OnKeyUp(list->editSearch, k, 0);
    ks::Application->ProcessMessages();
    key.push_back(Ms(Clock::now() - t0));
    list->editSearch->SetText("sm");
    k = ks::VK_RETURN;
    t0 = Clock::now();
    list->editSearch->OnKeyUp(list->editSearch, k, 0);
    ks::Application->ProcessMessages();
    search.push_back(Ms(Clock::now() - t0));
    k = ks::VK_DELETE;
    list->editSearch->OnKeyUp(list->editSearch, k, 0);
    std::printf("run %d: search %.0f ms\n", run + 1, search.back());
    Close(manager, 8);
    steps.Step("fill the leader list", run + 1);
    leaders.push_back(Dock(manager, shell, "TabSheetLeadersLeaders"));
    Close(manager, 9);
    steps.Step("fill the household list", run + 1);
    households.push_back(Dock(manager, shell, "TabSheetHouseholds"));
    std::printf("run %d: leader list %.0f ms, household list %.0f ms\n", run + 1, leaders.back(), households.back());
    Close(manager, 10);
  }
  // "Calculations:" "On" once: it takes minutes over this folder.
  steps.Step("turn the calculations on", 0, 3600);
  Dock(manager, shell, "TabSheetClubbers");
  if (auto* list = dynamic_cast<ks::TFormClubberList*>(manager.FormsWithList(8))) {
    t0 = Clock::now();
    list->cbCalculations->SetItemIndex(1);
    ks::Application->ProcessMessages();
    calculations.push_back(Ms(Clock::now() - t0));
    Close(manager, 8);
  }
  steps.Step("report");
  kbench::ReportMedian("clubber list filled to shown", fill, "aim under 300 ms");
  kbench::ReportMedian("  of which the statement (open and walk)", statement, "for the record");
  std::printf("%-46s median %7.1f ms\n", "  of which the grid and the window", Median(fill) - Median(statement));
  kbench::ReportMedian("search keystroke to the edit shown", key, "aim under 50 ms");
  kbench::ReportMedian("Enter on a search to its rows shown", search, "aim under 300 ms");
  kbench::ReportMedian("\"Calculations:\" \"On\" to shown", calculations, "one run, no aim");
  kbench::ReportMedian("leader list filled to shown", leaders, "aim under 300 ms");
  kbench::ReportMedian("household list filled to shown", households, "aim under 300 ms");
  ks::SetFormManager(nullptr);
  return 0;
}
