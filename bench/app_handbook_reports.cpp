// The handbook reports over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members and their
// sample activity:
//   - the achievement report of the year to date, types 1 and 2;
//   - the point list of every Active clubber;
//   - the completed handbooks of the year;
//   - the citation award progress report of the Trek and Journey clubbers
//     with the Bible reading page;
// each from its queries built and opened to every page laid out, as the
// preview shows them.  Each figure is the median of several runs.
//
//   bench_app_handbook_reports [runs [folder]]   (default 5; a folder built
//                                                 before instead of a new one)
//
// The aims: under 2 s each, the citation report under 5 s.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/reports/achievement_report.h"
#include "app/reports/citation_progress_report.h"
#include "app/reports/completed_handbooks_report.h"
#include "app/reports/point_list_report.h"
#include "app/reports/reports_registration.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

// The window's run from PrepareReport to the last page; its time.
template <class T>
double LaidOut(T* aWindow, const char* aWhat, int aRun) {
  const Clock::time_point t0 = Clock::now();
  aWindow->PrepareReport();
  const ks::TPageModel model = ks::RunReport(aWindow->GetReportToPrint());
  const double ms = Ms(Clock::now() - t0);
  std::printf("run %d: %s, %zu pages %.0f ms\n", aRun, aWhat, model.Pages.size(), ms);
  return ms;
}

template <class T>
T* Shown() {
  auto* w = ks::MakeForm<T>(ks::Application, std::string("Clubber"), std::vector<std::string>{});
  w->Show();
  ks::Application->ProcessMessages();
  return w;
}

void Closed(ks::TForm* aWindow) {
  aWindow->Close();
  ks::Application->ProcessMessages();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-handbook-reports");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_handbook_reports", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_handbook_reports", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();

  std::vector<double> achievement1, achievement2, points, completed, citation;
  for (int run = 0; run < runs; ++run) {
    steps.Step("the achievement report", run + 1);
    auto* a = Shown<ks::TReportAchievement>();
    a->cxComboBoxFromDate->SetItemIndex(0);
    a->cxComboBoxToDate->SetItemIndex(a->cxComboBoxToDate->Items.IndexOf(ks::DateToStr(ks::CurrentClubDate())));
    a->memberStatusCheckComboBox->CheckOnly({"Active"});
    achievement1.push_back(LaidOut(a, "achievement, type 1", run + 1));
    a->cxRadioGroupReportType->SetItemIndex(1);
    achievement2.push_back(LaidOut(a, "achievement, type 2", run + 1));
    Closed(a);

    steps.Step("the point list", run + 1);
    auto* p = Shown<ks::TReportPointList>();
    p->memberStatusCheckComboBox->CheckOnly({"Active"});
    points.push_back(LaidOut(p, "point list", run + 1));
    Closed(p);

    steps.Step("the completed handbooks", run + 1);
    auto* c = Shown<ks::TReportCompletedHandbooks>();
    c->cxRadioButtonClubYear->SetChecked(true);
    c->cxComboBoxClubYear->SetItemIndex(c->cxComboBoxClubYear->Items.IndexOf(ks::CurrentClubYear()));
    completed.push_back(LaidOut(c, "completed handbooks of the year", run + 1));
    Closed(c);

    steps.Step("the citation award progress report", run + 1);
    auto* t = Shown<ks::TReportCitationAwardProgress>();
    t->clubNameCheckComboBox->CheckOnly({"Trek", "Journey"});
    t->cxCheckBoxInclBibleReadingDetail->SetChecked(true);
    citation.push_back(LaidOut(t, "citation progress, Trek and Journey", run + 1));
    Closed(t);
  }
  steps.Step("report");
  kbench::ReportMedian("achievement, year to date, type 1", achievement1, "aim under 2 s");
  kbench::ReportMedian("achievement, year to date, type 2", achievement2, "aim under 2 s");
  kbench::ReportMedian("point list of the Active clubbers", points, "aim under 2 s");
  kbench::ReportMedian("completed handbooks of the year", completed, "aim under 2 s");
  kbench::ReportMedian("citation progress of Trek and Journey", citation, "aim under 5 s");
  return 0;
}
