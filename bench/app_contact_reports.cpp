// The contact lists and the visitor report over the Qt backend (offscreen
// unless a display is set), over the builder's DATA folder of 5,000 sample
// members:
//   - each of the three windows from its creation to shown;
//   - the clubber list of every Active clubber, previewed (the query opened
//     and the pages laid out, households and contacts included);
//   - the leader list of every leader, previewed;
//   - the visitor report of the current club year (type 1), previewed, over
//     2,000 visits brought by Active clubbers (added when the folder has
//     fewer).
// Each figure is the median of several runs.
//
//   bench_app_contact_reports [runs [folder]]   (default 5; a folder built
//                                               before instead of a new one)
//
// The aims: under 150 ms to each window shown, under 2 s for each report.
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
#include "app/reports/contact_lists_report.h"
#include "app/reports/reports_registration.h"
#include "app/reports/visitor_report.h"
#include "bench/bench_data_modules.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_report_window.h"
#include "bench/bench_timing.h"
#include "engine/access/engine.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/report/engine.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;
constexpr int kVisits = 2000;

void Exec(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL(aSql);
  q.ExecSQL();
}

std::string Scalar(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Ravir");
  q.SetSQL(aSql);
  q.Open();
  return q.Eof() ? std::string() : q.Fields().Fields(0)->AsString();
}

// Visits of the current club year's club dates, each brought by one of the
// Active clubbers with a primary role of the year, until there are kVisits.
void AddVisits() {
  const std::string year = ks::CurrentClubYear();
  if (std::atoi(Scalar("select count(*) from Visitor").c_str()) >= kVisits) return;
  std::vector<std::string> dates, members;
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName("Ravir");
    q.SetSQL("select distinct Session_Date from Club_Session where Club_Year = '" + year +
             "' and IsClubDate = True order by Session_Date");
    q.Open();
    for (; !q.Eof(); q.Next()) dates.push_back(ks::FormatDateTime("yyyy-mm-dd", q.Fields().Fields(0)->AsDateTime()));
    q.Close();
    q.SetSQL("select P.Person_ID from Person P, Role R where P.Person_ID = R.Person_ID and R.IsPrimary = True and "
             "R.Club_Year = '" + year + "' and P.Member_Type = 'Clubber' and P.Status = 'Active' order by P.Person_ID");
    q.Open();
    for (; !q.Eof(); q.Next()) members.push_back(q.Fields().Fields(0)->AsString());
  }
  if (dates.empty() || members.size() < 2) return;
  for (int i = 0; i < kVisits; ++i) {
    const std::string& by = members[(i * 7) % members.size()];
    const std::string& guest = members[(i * 13 + 1) % members.size()];
    Exec("insert into Visitor (Person_ID, Visitor_Name, Brought_By_ID, Brought_By_Name, Date_Visited, Club_Visited, "
         "Club_Year) values (" + guest + ", 'Guest " + std::to_string(i) + "', " + by + ", 'Member " + by + "', '" +
         dates[i % dates.size()] + "', 'T&T', '" + year + "')");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-contact-reports");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_contact_reports", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  // The folder's rows go in through the engine's expression services.
  ksdb::GetDefaultEngine();
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  ks::TApplication app(ks::qt::MakeQtBackend());
  kbench::ExitOnException(app);
  steps.Step("open the data modules");
  const kbench::TUnexpectedModalWatch boxes("bench_app_contact_reports", steps);
  kbench::OpenDataModulesAsAdministrator(data);
  ks::TMainWindowRoutines routines;
  ks::RegisterReportWindows();
  steps.Step("add the visits");
  AddVisits();

  std::vector<double> clubberWindow, leaderWindow, visitorWindow, clubbers, leaders, visitors;
  size_t clubberPages = 0, leaderPages = 0, visitorPages = 0;
  for (int run = 0; run < runs; ++run) {
    steps.Step("the clubber list", run + 1);
    auto* c = kbench::OpenReportWindow<ks::TReportClubberList>(&clubberWindow);
    c->memberStatusCheckComboBox->CheckOnly({"Active"});
    clubberPages = kbench::PreviewReport(c, clubbers);
    kbench::CloseReportWindow(c);

    steps.Step("the leader list", run + 1);
    auto* l = kbench::OpenReportWindow<ks::TReportLeaderList>(&leaderWindow);
    leaderPages = kbench::PreviewReport(l, leaders);
    kbench::CloseReportWindow(l);

    steps.Step("the visitor report", run + 1);
    auto* v = kbench::OpenReportWindow<ks::TReportVisitorList>(&visitorWindow);
    v->cxRadioButtonClubYear->SetChecked(true);
    visitorPages = kbench::PreviewReport(v, visitors);
    kbench::CloseReportWindow(v);
    std::printf("run %d: clubber list %.0f ms (%zu pages), leader list %.0f ms (%zu pages), visitor report %.0f ms "
                "(%zu pages); windows %.0f, %.0f, %.0f ms\n",
                run + 1, clubbers.back(), clubberPages, leaders.back(), leaderPages, visitors.back(), visitorPages,
                clubberWindow.back(), leaderWindow.back(), visitorWindow.back());
  }
  steps.Step("report");
  kbench::ReportMedian("clubber list window to shown", clubberWindow, "aim under 150 ms");
  kbench::ReportMedian("leader list window to shown", leaderWindow, "aim under 150 ms");
  kbench::ReportMedian("visitor report window to shown", visitorWindow, "aim under 150 ms");
  kbench::ReportMedian("clubber list of every Active clubber, previewed", clubbers, "aim under 2 s");
  kbench::ReportMedian("leader list, previewed", leaders, "aim under 2 s");
  kbench::ReportMedian("visitor report of the year (type 1), previewed", visitors, "aim under 2 s");
  return 0;
}
