// The attendance reports over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members and their
// sample activity, on the current club date:
//   - the check-in and progress worksheet of the club date for all clubs:
//     the query opened, the per-member values (points, books, sections)
//     read for every member, and every page laid out, each apart;
//   - the attendance report of the year: every page laid out;
//   - the attendance and dues worksheet of the club date with club and
//     church attendance: every page laid out;
//   - each window from its creation to shown.
// Each figure is the median of several runs.
//
//   bench_app_attendance_reports [runs [folder]]   (default 5; a folder
//                                                   built before instead
//                                                   of a new one)
//
// The aims: the check-in worksheet under 5 s, the attendance report under
// 2 s, the attendance worksheet under 5 s, each window under 150 ms.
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
#include "app/reports/attendance_report.h"
#include "app/reports/attendance_worksheet_report.h"
#include "app/reports/checkin_worksheet_report.h"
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

template <class TWindow>
TWindow* OpenShown(std::vector<double>& aTimes) {
  const Clock::time_point t0 = Clock::now();
  auto* w = ks::MakeForm<TWindow>(ks::Application, std::string("Clubber"), std::vector<std::string>{});
  w->Show();
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
  aTimes.push_back(Ms(Clock::now() - t0));
  return w;
}

template <class TWindow>
void CloseWindow(TWindow* w) {
  w->Close();
  ks::Application->ProcessMessages();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-attendance-reports");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_attendance_reports", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_attendance_reports", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();

  std::vector<double> checkinWindow, checkinQuery, checkinMembers, checkinPages, checkinTotal;
  std::vector<double> reportWindow, reportPages, worksheetWindow, worksheetPages;
  for (int run = 0; run < runs; ++run) {
    steps.Step("the check-in worksheet", run + 1);
    auto* checkin = OpenShown<ks::TReportCheckInProgressRptWksheet>(checkinWindow);
    checkin->cxRadioGroupGroupBy->SetItemIndex(1);
    Clock::time_point t0 = Clock::now();
    checkin->PrepareReport();
    checkinQuery.push_back(Ms(Clock::now() - t0));
    // Every member's values once: his points and his books' sections.
    t0 = Clock::now();
    int members = 0;
    for (checkin->qryClubber->First(); !checkin->qryClubber->Eof(); checkin->qryClubber->Next(), ++members)
      for (checkin->qryBook->First(); !checkin->qryBook->Eof(); checkin->qryBook->Next()) {
      }
    checkinMembers.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    const ks::TPageModel checkinModel = ks::RunReport(checkin->GetReportToPrint());
    checkinPages.push_back(Ms(Clock::now() - t0));
    checkinTotal.push_back(checkinQuery.back() + checkinPages.back());
    std::printf("run %d: check-in window %.0f ms, query %.0f ms, %d members %.0f ms, %zu pages %.0f ms\n", run + 1,
                checkinWindow.back(), checkinQuery.back(), members, checkinMembers.back(), checkinModel.Pages.size(),
                checkinPages.back());
    CloseWindow(checkin);

    steps.Step("the attendance report", run + 1);
    auto* report = OpenShown<ks::TReportAttendance>(reportWindow);
    t0 = Clock::now();
    report->PrepareReport();
    const ks::TPageModel reportModel = ks::RunReport(report->GetReportToPrint());
    reportPages.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: attendance report window %.0f ms, %zu pages %.0f ms\n", run + 1, reportWindow.back(),
                reportModel.Pages.size(), reportPages.back());
    CloseWindow(report);

    steps.Step("the attendance worksheet", run + 1);
    auto* worksheet = OpenShown<ks::TReportAttendanceWorksheet>(worksheetWindow);
    worksheet->cxCheckBoxClubAttend->SetChecked(true);
    worksheet->cxCheckBoxChurchAttend->SetChecked(true);
    t0 = Clock::now();
    worksheet->PrepareReport();
    const ks::TPageModel worksheetModel = ks::RunReport(worksheet->GetReportToPrint());
    worksheetPages.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: attendance worksheet window %.0f ms, %zu pages %.0f ms\n", run + 1, worksheetWindow.back(),
                worksheetModel.Pages.size(), worksheetPages.back());
    CloseWindow(worksheet);
  }
  steps.Step("report");
  kbench::ReportMedian("check-in worksheet window to shown", checkinWindow, "aim under 150 ms");
  kbench::ReportMedian("check-in worksheet: the query", checkinQuery, "");
  kbench::ReportMedian("check-in worksheet: every member's points and books", checkinMembers, "");
  kbench::ReportMedian("check-in worksheet: every page laid out", checkinPages, "");
  kbench::ReportMedian("check-in worksheet of the club date, all clubs", checkinTotal, "aim under 5 s");
  kbench::ReportMedian("attendance report window to shown", reportWindow, "aim under 150 ms");
  kbench::ReportMedian("attendance report of the year, laid out", reportPages, "aim under 2 s");
  kbench::ReportMedian("attendance worksheet window to shown", worksheetWindow, "aim under 150 ms");
  kbench::ReportMedian("attendance worksheet with club and church data, laid out", worksheetPages, "aim under 5 s");
  return 0;
}
