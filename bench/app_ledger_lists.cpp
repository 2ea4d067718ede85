// The ledger lists and the receipts report over the Qt backend (offscreen
// unless a display is set), over the builder's DATA folder of 5,000 sample
// members with their sample activity's fees and payments, each list docked
// by the window manager on a tab of a stand-in main window:
//   - the Fees tab first shown ("Unpaid Fees" of the current club year);
//   - "All Fees" of "(All)" years to shown (no aim, for the record);
//   - the Payments Received tab first shown;
//   - the receipts report of the whole club year: its queries and scratch
//     tables, then every page laid out (the preview shows the first page
//     once all are laid out).
// Each figure is the median of several runs.
//
//   bench_app_ledger_lists [runs [folder]]   (default 7; a folder built
//                                             before instead of a new one)
//
// The aims: under 300 ms for each tab first shown, under 500 ms to the
// receipts report's first page and under 2 s to all of them.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/finances/finances_registration.h"
#include "app/finances/ledger_fee_list.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/receipts_report.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_shell.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/ui/containers.h"
#include "platform/ui/editors.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

using kbench::TBenchShell;

double Dock(ks::TFormManager& aManager, TBenchShell& aShell, const std::string& aTab) {
  ks::TTabSheet* tab = aShell.Tab(aTab);
  aShell.Pages->SetActivePage(tab);
  const Clock::time_point t0 = Clock::now();
  aManager.DisplayListOnTabSheet(tab);
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
  return Ms(Clock::now() - t0);
}

void Close(ks::TFormManager& aManager, int aListNo) {
  if (ks::TForm* f = aManager.FormsWithList(aListNo)) f->Close();
  ks::Application->ProcessMessages();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-ledger-lists");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_ledger_lists", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_ledger_lists", steps);
  ks::TMainWindowRoutines routines;
  TBenchShell shell(1200, {"TabSheetLedgerFees", "TabSheetPaymentsReceived"});
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterFinanceWindows();

  std::vector<double> fees, allFees, received, firstPage, allPages;
  for (int run = 0; run < runs; ++run) {
    steps.Step("show the Fees tab", run + 1);
    fees.push_back(Dock(manager, shell, "TabSheetLedgerFees"));
    auto* list = dynamic_cast<ks::TFormLedgerFeeList*>(manager.FormsWithList(3));
    const int unpaid = list->View()->RowCount();
    steps.Step("show every fee of every year", run + 1);
    Clock::time_point t0 = Clock::now();
    list->cbShow->SetItemIndex(list->cbShow->Items.IndexOf("All Fees"));
    list->cbClubYear->SetItemIndex(list->cbClubYear->Items.IndexOf("(All)"));
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    allFees.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: Fees tab %.0f ms (%d rows), all fees %.0f ms (%d rows)\n", run + 1, fees.back(), unpaid,
                allFees.back(), list->View()->RowCount());
    Close(manager, 3);

    steps.Step("show the Payments Received tab", run + 1);
    received.push_back(Dock(manager, shell, "TabSheetPaymentsReceived"));
    Close(manager, 12);

    steps.Step("lay out the year's receipts", run + 1);
    auto* w = ks::MakeForm<ks::TReportReceipts>(ks::Application, "Clubber", std::vector<std::string>{});
    w->Show();
    ks::Application->ProcessMessages();
    const std::string year = ks::CurrentClubYear();
    ksdb::TKSDBQuery range(nullptr);
    range.SetDatabaseName(ks::RavirDatabaseName);
    range.SetSQL("select min(Session_Date), max(Session_Date) from Club_Session where Club_Year = :vClub_Year");
    range.ParamByName("vClub_Year")->SetAsString(year);
    range.Open();
    w->cxDateEditFrom->SetDate(range.Fields().Fields(0)->AsDateTime());
    w->cxDateEditTo->SetDate(range.Fields().Fields(1)->AsDateTime());
    range.Close();
    // The engine lays out every page before the preview shows the first:
    // the first page's time is the queries and scratch tables plus the
    // whole layout.
    t0 = Clock::now();
    w->PrepareReport();
    firstPage.push_back(Ms(Clock::now() - t0));
    const ks::TPageModel model = ks::RunReport(w->GetReportToPrint());
    allPages.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: Payments Received %.0f ms, receipts queries %.0f ms, %zu pages %.0f ms\n", run + 1,
                received.back(), firstPage.back(), model.Pages.size(), allPages.back());
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("Fees tab first shown (Unpaid Fees)", fees, "aim under 300 ms");
  kbench::ReportMedian("All Fees of (All) years to shown", allFees, "for the record");
  kbench::ReportMedian("Payments Received tab first shown", received, "aim under 300 ms");
  kbench::ReportMedian("receipts of the club year, queries and tables", firstPage, "for the record");
  kbench::ReportMedian("receipts of the club year, all pages (first shown)", allPages,
                       "aim under 500 ms to the first page, under 2 s to all");
  ks::SetFormManager(nullptr);
  return 0;
}
