// The misc procedures, headless, over the builder's folder with 5,000
// members and its sample activity (as "ks_datafolder --members 5000" makes
// it), each started by a click on its button and answered Yes: the
// clubbers set inactive, the net points spent on club date 2026-11-11, the
// clubbers' roles made again, the duplicate session rows removed with the
// relink of every member, and the duplicate club dates removed over all the
// folder's club dates with five duplicates planted before each run.  The
// pauses between stages move only the virtual clock.  Each figure is the
// median of the runs.
//
//   bench_app_misc_procedures [runs [folder]]
//       (default 3 runs; a copy of a DATA folder built before instead of a
//       new one)
//
// The aims: the clubbers, the net points and the roles each under 60 s, the
// session rows under 120 s, the club dates under 30 s (rare procedures
// behind a progress bar).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/maintenance/misc_procedures_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_headless_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::Exec;
using kbench::Median;
using kbench::Ms;

int Count(const std::string& aSql) { return ks::TRavirQuery(aSql).IntScalar(); }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  kbench::THeadlessMaintenanceBench bench(argc, argv, "ks-bench-misc-procedures");
  ks::THeadlessBackend& backend = *bench.Backend;
  int& boxes = bench.Boxes;
  ks::TMainWindowRoutines routines;
  Exec("delete from Club_Checkout");
  Exec("delete from Household_Checkout");
  Exec("update DB_User set Is_Logged_In = False where User_ID <> 100");
  std::printf("%d people, %d session rows, %d club dates, %d roles of 2026-2027\n",
              Count("select count(*) from Person"), Count("select count(*) from Person_Session"),
              Count("select count(*) from Club_Session"),
              Count("select count(*) from Role where Club_Year = '2026-2027'"));

  auto* d = ks::MakeForm<ks::TFormDBMiscUtils>(ks::Application);
  d->Show();
  // A click answered Yes; its time in ms.
  const auto run = [&](ks::TButton* aButton) {
    auto* sheet = dynamic_cast<ks::TTabSheet*>(aButton->Parent());
    if (d->cxPageControl1->ActivePage() != sheet) backend.Select(d->cxPageControl1, sheet->Caption());
    backend.Expect(ks::Box::Question("").Prefix()).Answer(ks::mrYes);
    const auto t0 = Clock::now();
    backend.Click(aButton);
    return Ms(Clock::now() - t0);
  };
  std::vector<double> clubbers, points, roles, sessions, dates;
  for (int round = 0; round < runs; ++round) {
    Exec("update Person set Status = 'Active' where Member_Type = 'Clubber' and Status = 'Inactive'");
    clubbers.push_back(run(d->cxButtonSetActiveClubbersToInactive));
    points.push_back(run(d->cxButtonResetMemberPointsToZero));
    roles.push_back(run(d->cxButtonDeleteAndRecreateRoles));
    const int without = Count(
        "select count(*) from Person where Member_Type = 'Clubber' and Person_ID not in (select Person_ID from Role "
        "where Club_Year = '2026-2027' and Role_Name = 'Clubber' and IsPrimary = True)");
    if (without != 0) {
      std::printf("%d clubbers were left without their role\n", without);
      return 1;
    }
    sessions.push_back(run(d->cxButtonDeleteDupPerson_SessionRecords));
    // Five duplicate club dates, on dates of five clubs.
    {
      ks::TRavirQuery five("select Club_Year, Club_Name, Session_Date from Club_Session where Session_Date = "
                           "'2026-11-11' or Session_Date = '2026-11-08'");
      ks::TRavirQuery plant("insert into Club_Session (Club_Year, Club_Name, Session_Date, IsClubDate) values "
                            "(:vClub_Year, :vClub_Name, :vSession_Date, True)");
      int planted = 0;
      struct TDate {
        std::string Year, Club;
        ks::TDateTime Day;
      };
      std::vector<TDate> rows;
      for (ksdb::TKSDBQuery& q = five.Open(); !q.Eof() && planted < 5; q.Next(), ++planted)
        rows.push_back({q.Fields().Fields(0)->AsString(), q.Fields().Fields(1)->AsString(),
                        q.Fields().Fields(2)->AsDateTime()});
      for (const TDate& r : rows) plant.Str("vClub_Year", r.Year).Str("vClub_Name", r.Club).Date("vSession_Date", r.Day).Exec();
    }
    const int before = Count("select count(*) from Club_Session");
    dates.push_back(run(d->cxButtonDeleteDupClub_SessionRecords));
    std::printf("round %d: %d club dates removed\n", round + 1, before - Count("select count(*) from Club_Session"));
  }
  delete d;
  std::printf("%d other boxes\n", boxes);
  std::printf("clubbers set inactive:      median %8.0f ms  (aim: under 60000)\n", Median(clubbers));
  std::printf("net points spent:           median %8.0f ms  (aim: under 60000)\n", Median(points));
  std::printf("clubbers' roles made again: median %8.0f ms  (aim: under 60000)\n", Median(roles));
  std::printf("duplicate session rows:     median %8.0f ms  (aim: under 120000)\n", Median(sessions));
  std::printf("duplicate club dates:       median %8.0f ms  (aim: under 30000)\n", Median(dates));
  return 0;
}
