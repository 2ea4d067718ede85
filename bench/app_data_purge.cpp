// The go-live purge, headless, over the builder's folder with 5,000 members
// and its sample activity (as "ks_datafolder --members 5000" makes it):
// the Data Purge window made until it shows, then the whole purge started by
// its button and answered Yes, the new administrator account completed as a
// user does.  The purge's transaction (the deletions, the stock counts and
// the club years) and each optimized table are timed apart from the status
// lines it shows.  The one-second pauses between phases move only the
// virtual clock.  Each run purges a fresh copy of the folder; each figure
// is the median of the runs.
//
//   bench_app_data_purge [runs [folder]]
//       (default 3 runs; a copy of a DATA folder built before instead of a
//       new one)
//
// The aims: the whole purge, optimization included, under 120 s (a
// once-in-a-life action behind a progress bar); the window made to shown
// under 150 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/formpassworddlgs.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_purge_dialog.h"
#include "bench/bench_headless_maintenance.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace {

namespace fs = std::filesystem;
using kbench::Clock;
using kbench::Median;
using kbench::Ms;

// The DATA folder's files replaced by those of aPristine, the database
// closed meanwhile.
void RestoreFolder(const std::string& aPristine, const std::string& aData) {
  ks::DM1()->CloseAllDataSets();
  ks::DM0()->KSDBDatabase1->Close();
  for (const auto& e : fs::directory_iterator(aData)) fs::remove_all(e.path());
  fs::copy(aPristine, aData, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ks::DM0()->KSDBDatabase1->Open();
}

// The window with its status lines timed: the first deletion to "All
// sample data has been deleted", and each "Optimizing table:" to the next.
class TTimedPurgeDlg : public ks::TFormDataPurgeDlg {
 public:
  using TFormDataPurgeDlg::TFormDataPurgeDlg;
  Clock::time_point TransactionStart{}, TransactionEnd{}, OptimizeEnd{};
  std::map<std::string, double> Tables;

 protected:
  void ShowStatus(const std::string& aText) override {
    const Clock::time_point now = Clock::now();
    if (aText.rfind("Deleting records from: ", 0) == 0 && TransactionStart == Clock::time_point{})
      TransactionStart = now;
    if (aText.rfind("All sample data has been deleted.", 0) == 0) TransactionEnd = now;
    if (aText.rfind("Optimizing table: ", 0) == 0 || aText == "Optimization complete") {
      if (!FTable.empty()) Tables[FTable] = Ms(now - FTableStart);
      FTable = aText == "Optimization complete" ? "" : aText.substr(18);
      FTableStart = now;
      if (FTable.empty()) OptimizeEnd = now;
    }
    TFormDataPurgeDlg::ShowStatus(aText);
  }

 private:
  std::string FTable;
  Clock::time_point FTableStart{};
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  kbench::THeadlessMaintenanceBench bench(argc, argv, "ks-bench-data-purge");
  ks::THeadlessBackend& backend = *bench.Backend;
  ks::TMainWindowRoutines routines;
  const std::string pristine = bench.Data + "-pristine";
  ks::DM0()->KSDBDatabase1->Close();
  fs::copy(bench.Data, pristine, fs::copy_options::recursive);
  ks::DM0()->KSDBDatabase1->Open();

  std::vector<double> shown;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = Clock::now();
    auto* d = ks::MakeForm<ks::TFormDataPurgeDlg>(ks::Application);
    backend.Pump();
    shown.push_back(Ms(Clock::now() - t0));
    backend.Click(d->btnClose);
    backend.Pump();
  }
  std::printf("window made to shown: median %.1f ms of 5\n", Median(shown));

  std::vector<double> totals, transactions, optimizations;
  std::map<std::string, std::vector<double>> tables;
  for (int round = 0; round < runs; ++round) {
    if (round > 0) RestoreFolder(pristine, bench.Data);
    routines.FProgramEnded = false;
    auto* d = ks::MakeForm<TTimedPurgeDlg>(ks::Application);
    backend.Pump();
    backend.Expect(ks::Box::Question("Are you sure you want to purge All DATA?")).Answer(ks::mrYes);
    backend.ExpectModal<ks::TFormNewAdminUserDlg>([](ks::TFormNewAdminUserDlg& n, ks::TUiDriver& drv) {
      drv.Retype(dynamic_cast<ks::TCustomEdit*>(n.FindComponent("cxDBTextEditLoginID")), "pastorjo");
      drv.Retype(dynamic_cast<ks::TCustomEdit*>(n.FindComponent("cxDBTextEditScreenName")), "Pastor Jo");
      drv.Retype(dynamic_cast<ks::TCustomEdit*>(n.FindComponent("cxDBTextEditFullName")), "Jo Marsh");
      drv.Retype(dynamic_cast<ks::TCustomEdit*>(n.FindComponent("editPassword")), "Lantern-Harbour-2027");
      drv.Click(dynamic_cast<ks::TControl*>(n.FindComponent("btnOK")));
    });
    backend.Click(d->cbReady);
    const auto t0 = Clock::now();
    backend.Click(d->btnRun);
    totals.push_back(Ms(Clock::now() - t0));
    transactions.push_back(Ms(d->TransactionEnd - d->TransactionStart));
    optimizations.push_back(Ms(d->OptimizeEnd - d->TransactionEnd));
    for (const auto& [name, ms] : d->Tables) tables[name].push_back(ms);
    backend.Click(d->btnClose);
    backend.Pump();
    std::printf("run %d: whole purge %.0f ms (program ended: %s)\n", round + 1, totals.back(),
                routines.FProgramEnded ? "yes" : "no");
  }
  std::printf("whole purge: median %.0f ms of %d (aim 120000 ms)\n", Median(totals), runs);
  std::printf("the transaction (deletions, stock counts, club years): median %.0f ms\n", Median(transactions));
  std::printf("the optimization with its closing and reopening: median %.0f ms\n", Median(optimizations));
  for (const auto& [name, times] : tables) std::printf("  optimize %-28s median %.0f ms\n", name.c_str(), Median(times));
  std::printf("boxes other than questions: %d\n", bench.Boxes);
  fs::remove_all(pristine);
  return 0;
}
