// The current handbook status report over the Qt backend (offscreen unless
// a display is set), over the builder's DATA folder of 5,000 sample
// members:
//   - the Summary of every Active clubber: the queries opened, the book
//     figures computed member by member, and the pages laid out (figures
//     included), apart;
//   - one member's Detail pages;
//   - the Quick View of every Active clubber.
// Each figure is the median of several runs.
//
//   bench_app_handbook_status [runs [folder]]   (default 5; a folder built
//                                                before instead of a new one)
//
// The aims, over the starting folder's sample members (its DATA folder
// given as the folder): the Summary under 5 s, one member's Detail under
// 500 ms, the Quick View under 2 s; over the 5,000-member folder there is
// no target.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/handbook_status_report.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

std::string Scalar(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL(aSql);
  q.Open();
  return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-handbook-status");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_handbook_status", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_handbook_status", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();

  const std::string one = Scalar(
      "select P.Filing_Name from Person P, Book B where B.Person_ID = P.Person_ID and B.IsCurrent = True and "
      "B.Percent_Complete > 0 and P.Member_Type = 'Clubber' and P.Status = 'Active' order by P.Filing_Name");

  std::vector<double> queries, figures, layout, detail, quick;
  size_t members = 0, pages = 0;
  for (int run = 0; run < runs; ++run) {
    auto* w = ks::MakeForm<ks::TReportCurrentHandbookStatus>(ks::Application, std::string("Clubber"),
                                                             std::vector<std::string>{});
    w->Show();
    ks::Application->ProcessMessages();
    w->memberStatusCheckComboBox->CheckOnly({"Active"});

    steps.Step("Summary of the Active clubbers", run + 1);
    w->cxRadioButtonSummary->SetChecked(true);
    w->cxRadioButtonSummary->Click();
    Clock::time_point t0 = Clock::now();
    w->PrepareReport();
    queries.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    members = 0;
    for (w->qryClubber->First(); !w->qryClubber->Eof(); w->qryClubber->Next(), ++members)
      for (w->qryBook->First(); !w->qryBook->Eof(); w->qryBook->Next()) {
        w->CalculateBookCredits();
        w->CalculateBookOnScheduleStats();
      }
    figures.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    ks::TPageModel model = ks::RunReport(w->GetReportToPrint());
    layout.push_back(Ms(Clock::now() - t0));
    pages = model.Pages.size();

    steps.Step("one member's Detail", run + 1);
    w->cxRadioButtonDetail->SetChecked(true);
    w->cxRadioButtonDetail->Click();
    w->cxRadioButtonSpecificNames->SetChecked(true);
    w->cxRadioButtonSpecificNames->Click();
    w->cxCheckComboBoxMembers->CheckOnly({one});
    t0 = Clock::now();
    w->PrepareReport();
    ks::RunReport(w->GetReportToPrint());
    detail.push_back(Ms(Clock::now() - t0));

    steps.Step("Quick View of the Active clubbers", run + 1);
    w->cxRadioButtonCriteria->SetChecked(true);
    w->cxRadioButtonCriteria->Click();
    w->cxRadioButtonQuickView->SetChecked(true);
    w->cxRadioButtonQuickView->Click();
    t0 = Clock::now();
    w->PrepareReport();
    ks::RunReport(w->GetReportToPrint());
    quick.push_back(Ms(Clock::now() - t0));

    std::printf("run %d: %zu members: queries %.0f ms, figures %.0f ms, %zu pages %.0f ms; one Detail %.0f ms; "
                "Quick View %.0f ms\n",
                run + 1, members, queries.back(), figures.back(), pages, layout.back(), detail.back(), quick.back());
    std::fflush(stdout);
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("Summary of the Active clubbers: queries opened", queries, "");
  kbench::ReportMedian("Summary of the Active clubbers: figures computed", figures, "");
  kbench::ReportMedian("Summary of the Active clubbers: pages laid out", layout, "figures included, aim under 5 s for the sample folder");
  kbench::ReportMedian("one member's Detail pages", detail, "aim under 500 ms");
  kbench::ReportMedian("Quick View of the Active clubbers", quick, "aim under 2 s");
  return 0;
}
