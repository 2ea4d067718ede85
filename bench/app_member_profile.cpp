// The member profile report over the Qt backend (offscreen unless a display
// is set), over the builder's DATA folder of 5,000 sample members:
//   - the member profile window from its creation to shown;
//   - one member with a current book, section pages included, previewed
//     (queries, figures and pages);
//   - 250 Active clubbers checked by name (the size of the starting
//     folder's Active clubbers), previewed: the queries opened, the
//     calculated figures read row by row, and the pages laid out, apart.
// Each figure is the median of several runs.
//
//   bench_app_member_profile [runs [folder]]   (default 5; a folder built
//                                               before instead of a new one)
//
// The aims: under 150 ms to the window shown, under 500 ms for one member,
// under 5 s for the 250 clubbers.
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
#include "app/reports/member_profile_report.h"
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
  const kbench::TScratchFolder scratch("ks-bench-member-profile");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_member_profile", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_member_profile", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();

  // One clubber with a current book under way, and 250 Active clubbers.
  const std::string one = Scalar(
      "select P.Filing_Name from Person P, Book B where B.Person_ID = P.Person_ID and B.IsCurrent = True and "
      "B.Percent_Complete > 0 and P.Member_Type = 'Clubber' and P.Status = 'Active' order by P.Filing_Name");
  std::vector<std::string> many;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Ravir");
    q.SetSQL("select Filing_Name from Person where Member_Type = 'Clubber' and Status = 'Active' order by Filing_Name");
    q.Open();
    for (; !q.Eof() && many.size() < 250; q.Next()) many.push_back(q.Fields().Fields(0)->AsString());
  }

  std::vector<double> window, single, queries, figures, layout;
  size_t members = 0, pages = 0;
  for (int run = 0; run < runs; ++run) {
    steps.Step("open the member profile window", run + 1);
    Clock::time_point t0 = Clock::now();
    auto* w = ks::MakeForm<ks::TReportMemberProfile>(ks::Application, std::string("Clubber"),
                                                     std::vector<std::string>{one});
    w->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    window.push_back(Ms(Clock::now() - t0));

    steps.Step("one member with section pages", run + 1);
    w->cxCheckBoxIncludeSectionDetails->SetChecked(true);
    t0 = Clock::now();
    w->PrepareReport();
    ks::TPageModel model = ks::RunReport(w->GetReportToPrint());
    single.push_back(Ms(Clock::now() - t0));

    steps.Step("250 Active clubbers", run + 1);
    w->cxCheckBoxIncludeSectionDetails->SetChecked(false);
    w->PopulateCheckComboBoxSelections(many, "Clubber");
    t0 = Clock::now();
    w->PrepareReport();
    queries.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    members = 0;
    for (w->qryMember->First(); !w->qryMember->Eof(); w->qryMember->Next(), ++members) {
      w->qryMember->FieldByName("vAttendanceRatio")->AsString();
      if (w->qryBook->Active())
        for (w->qryBook->First(); !w->qryBook->Eof(); w->qryBook->Next()) w->qryBook->FieldByName("vSummaryText")->AsString();
    }
    figures.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    model = ks::RunReport(w->GetReportToPrint());
    layout.push_back(Ms(Clock::now() - t0));
    pages = model.Pages.size();
    std::printf("run %d: window %.0f ms, one member %.0f ms, %zu members: queries %.0f ms, figures %.0f ms, "
                "%zu pages %.0f ms\n",
                run + 1, window.back(), single.back(), members, queries.back(), figures.back(), pages, layout.back());
    w->Close();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  kbench::ReportMedian("member profile window to shown", window, "aim under 150 ms");
  kbench::ReportMedian("one member with section pages, previewed", single, "aim under 500 ms");
  kbench::ReportMedian("250 Active clubbers: queries opened", queries, "");
  kbench::ReportMedian("250 Active clubbers: figures read", figures, "");
  kbench::ReportMedian("250 Active clubbers: pages laid out", layout, "with the queries and figures, aim under 5 s");
  return 0;
}
