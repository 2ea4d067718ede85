// The household lists and the leader service history over the Qt backend
// (offscreen unless a display is set), over the builder's DATA folder of
// 5,000 sample members:
//   - each of the three windows from its creation to shown;
//   - the household list of the Active households, previewed (households,
//     public contacts and members laid out);
//   - the household and member ID list of the Active clubbers present on the
//     latest club date anyone attended, previewed;
//   - the service history of all club years, detailed, previewed.
// Each figure is the median of several runs.
//
//   bench_app_leader_household_reports [runs [folder]]   (default 5; a
//                                        folder built before instead of a
//                                        new one)
//
// The aims: under 150 ms to each window shown, under 2 s for each report.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/household_list_reports.h"
#include "app/reports/leader_history_reports.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_report_window.h"
#include "bench/bench_timing.h"
#include "engine/access/engine.h"
#include "engine/access/table.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-leader-household-reports");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_leader_household_reports", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  ksdb::GetDefaultEngine();
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_leader_household_reports", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();
  // The latest club date of the year on which a member attended.
  std::string date;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Ravir");
    q.SetSQL("select max(Session_Date) from Person_Session where Club_Year = '" + ks::CurrentClubYear() +
             "' and Attend = 1");
    q.Open();
    if (!q.Eof() && !q.Fields().Fields(0)->IsNull()) date = ks::DateToStr(q.Fields().Fields(0)->AsDateTime());
  }

  std::printf("the ID list's club date: %s\n", date.empty() ? "none attended" : date.c_str());
  std::vector<double> listWindow, idWindow, serviceWindow, households, ids, service;
  size_t householdPages = 0, idPages = 0, servicePages = 0;
  for (int run = 0; run < runs; ++run) {
    steps.Step("the household list", run + 1);
    auto* h = kbench::OpenReportWindow<ks::TReportHouseholdList>(&listWindow);
    h->cboStatus->SetItemIndex(h->cboStatus->Items.IndexOf("Active"));
    householdPages = kbench::PreviewReport(h, households);
    kbench::CloseReportWindow(h);

    steps.Step("the household and member ID list", run + 1);
    auto* i = kbench::OpenReportWindow<ks::TReportHouseholdIDList>(&idWindow);
    i->memberStatusCheckComboBox->CheckOnly({"Active"});
    i->cxCheckBoxIncludeMembersPresent->SetChecked(!date.empty());
    if (!date.empty()) i->cxComboBoxClubDate->SetItemIndex(i->cxComboBoxClubDate->Items.IndexOf(date));
    idPages = kbench::PreviewReport(i, ids);
    kbench::CloseReportWindow(i);

    steps.Step("the leader service history", run + 1);
    auto* s = kbench::OpenReportWindow<ks::TReportLeaderServiceHistory>(&serviceWindow);
    s->cxRadioButtonAllClubYears->SetChecked(true);
    s->cxRadioGroupDetail->SetItemIndex(0);
    servicePages = kbench::PreviewReport(s, service);
    kbench::CloseReportWindow(s);
    std::printf("run %d: household list %.0f ms (%zu pages), ID list %.0f ms (%zu pages, present on %s), service "
                "history %.0f ms (%zu pages); windows %.0f, %.0f, %.0f ms\n",
                run + 1, households.back(), householdPages, ids.back(), idPages, date.empty() ? "-" : date.c_str(),
                service.back(), servicePages, listWindow.back(), idWindow.back(), serviceWindow.back());
  }
  steps.Step("report");
  kbench::ReportMedian("household list window to shown", listWindow, "aim under 150 ms");
  kbench::ReportMedian("ID list window to shown", idWindow, "aim under 150 ms");
  kbench::ReportMedian("service history window to shown", serviceWindow, "aim under 150 ms");
  kbench::ReportMedian("household list of Active households, previewed", households, "aim under 2 s");
  kbench::ReportMedian("ID list of members present on a date, previewed", ids, "aim under 2 s");
  kbench::ReportMedian("service history of all years, detailed", service, "aim under 2 s");
  return 0;
}
