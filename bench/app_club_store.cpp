// The club store over the Qt backend (offscreen unless a display is set),
// over the builder's DATA folder of 5,000 sample members with their sample
// activity, on Wednesday 11 November 2026:
//   - OpenForm("TFormClubStore", 1) to the window shown;
//   - "Club:" changed from "(All Clubs)" to one club, to its rows shown;
//   - "(All Clubs)" again on the date with the most rows (no aim: the row
//     count is printed beside it);
//   - a sale: a point cost and Enter, to the available points shown.
// Each figure is the median of several runs.
//
//   bench_app_club_store [runs [folder]]
//       (default 7 runs; a folder built before, copied into the run's own
//       folder, which the run changes, instead of a new one)
//
// The aims: under 150 ms to open, under 300 ms for a change of club,
// under 50 ms for a sale.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/finances/club_store.h"
#include "app/finances/finances_registration.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/application.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

ks::TFormClubStore* OpenedStore(ks::TFormManager& aManager) {
  for (ks::TForm* f : aManager.Windows())
    if (auto* w = dynamic_cast<ks::TFormClubStore*>(f)) return w;
  return nullptr;
}

// Lets the window lay itself out and paint.
void Shown() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-club-store");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_club_store", scratch.Dir().string());
  const std::string data = scratch.Data();
  kbench::CopyOrBuildDataFolder(argc > 2 ? argv[2] : nullptr, data, kMembers, steps);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_club_store", steps);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();

  // The date with the most rows, and the club with the most rows on 11 November.
  std::string busiest, club;
  int busiestRows = 0;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Session_Date, count(*) from Person_Session where Club_Year = '2026-2027' group by Session_Date");
    for (q.Open(); !q.Eof(); q.Next())
      if (q.Fields().Fields(1)->AsInteger() > busiestRows) {
        busiest = ks::DateToStr(q.Fields().Fields(0)->AsDateTime());
        busiestRows = q.Fields().Fields(1)->AsInteger();
      }
  }
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("select Club_Name, count(*) from Person_Session where Session_Date = '2026-11-11' group by Club_Name");
    int most = 0;
    for (q.Open(); !q.Eof(); q.Next())
      if (q.Fields().Fields(1)->AsInteger() > most) {
        club = q.Fields().Fields(0)->AsString();
        most = q.Fields().Fields(1)->AsInteger();
      }
  }
  if (busiest.empty() || club.empty()) {
    std::printf("no attendance rows in the club year 2026-2027\n");
    return 1;
  }

  std::vector<double> open, oneClub, allClubs, sale;
  for (int run = 0; run < runs; ++run) {
    steps.Step("open", run + 1);
    Clock::time_point t0 = Clock::now();
    manager.OpenForm(ks::ClubStoreFormClass, 1);
    ks::TFormClubStore* w = OpenedStore(manager);
    Shown();
    open.push_back(Ms(Clock::now() - t0));
    if (w == nullptr) {
      std::printf("the club store did not open\n");
      return 1;
    }

    steps.Step("one club", run + 1);
    const int clubIndex = w->cxComboBoxClub->Items.IndexOf(club);
    t0 = Clock::now();
    w->cxComboBoxClub->UserSelect(clubIndex);
    Shown();
    oneClub.push_back(Ms(Clock::now() - t0));
    const int clubRows = w->cxGridStoreTV1->RowCount();

    steps.Step("sale", run + 1);
    w->cxGridStoreTV1->SetFocusedRow(std::min(run, std::max(clubRows - 1, 0)));
    Shown();
    w->cxSpinEditItemPointCost->SetText("5");
    ks::TKey enter = ks::VK_RETURN;
    t0 = Clock::now();
    w->cxSpinEditItemPointCost->OnKeyDown(w->cxSpinEditItemPointCost, enter, 0);
    Shown();
    sale.push_back(Ms(Clock::now() - t0));

    steps.Step("all clubs on the busiest date", run + 1);
    w->cxComboBoxClubDate->UserSelect(w->cxComboBoxClubDate->Items.IndexOf(busiest));
    Shown();
    t0 = Clock::now();
    w->cxComboBoxClub->UserSelect(0);
    Shown();
    allClubs.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: open %.0f, %s (%d rows) %.0f, sale %.0f, (All Clubs) on %s (%d rows) %.0f ms\n", run + 1,
                open.back(), club.c_str(), clubRows, oneClub.back(), sale.back(), busiest.c_str(),
                w->cxGridStoreTV1->RowCount(), allClubs.back());
    w->Close();
    Shown();
  }
  steps.Step("report");
  kbench::ReportMedian("OpenForm to the club store shown", open, "aim under 150 ms");
  kbench::ReportMedian("\"Club:\" to one club, rows shown", oneClub, "aim under 300 ms");
  kbench::ReportMedian("a sale, Enter to the points shown", sale, "aim under 50 ms");
  std::printf("(the busiest date has %d attendance rows, of all statuses and types)\n", busiestRows);
  kbench::ReportMedian("\"(All Clubs)\" on the busiest date, rows shown", allClubs, "no aim");
  ks::SetFormManager(nullptr);
  return 0;
}
