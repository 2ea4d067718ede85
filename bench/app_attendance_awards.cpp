// The attendance award procedure, headless, over the builder's folder with
// 5,000 members and its sample activity (as "ks_datafolder --members 5000"
// makes it), with a club and a church rule for every base club (a quarter,
// up to nine absences, stock reduction on): one run for the 2nd quarter
// over every clubber, the awards of the run before deleted first.  The
// figure is the median of the runs, with the time per member.
//
//   bench_app_attendance_awards [runs]     (default 5)
//
// The aim: under 60 s for a run (a quarterly action behind a progress bar
// with Cancel).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/main/sample_activity.h"
#include "app/programme/attendance_awards_run.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/query.h"
#include "platform/runtime/datetime.h"

namespace {

using kbench::Clock;
using kbench::Exec;
using kbench::Median;
using kbench::Ms;

std::vector<std::string> BaseClubs() {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL("select distinct Base_Club from Gen_Club_Name where Club_Year = '2026-2027'");
  q.Open();
  std::vector<std::string> out;
  for (q.First(); !q.Eof(); q.Next()) out.push_back(q.Fields().Fields(0)->AsString());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-attendance-awards");
  const std::string data = scratch.Data();
  auto t = Clock::now();
  kbench::BuildSampleFolder(data, 5000);
  std::printf("folder built in %.0f ms\n", Ms(Clock::now() - t));

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  ks::SetIsPrimaryDatabase(true);
  kbench::UseRunTempFolder(program, data);
  ks::TMainWindowRoutines routines;
  Exec("update \"Option\" set Inventory_Reduction_Enabled = True");
  Exec("update Inventory set qty_in_stock = 100000 where Is_Award = True");
  Exec("delete from Gen_Attendance_Award");
  for (const std::string& base : BaseClubs())
    for (const char* category : {"Club", "SS"})
      Exec("insert into Gen_Attendance_Award (Base_Club, Category, Include, Award_Term, Max_Unexcused, Award_Name, "
           "Award_Item_Number) values ('" + base + "', '" + category +
           "', True, 'Quarter', 9, 'Sparks Section Star', 'KA3021')");

  ks::TAttendanceAwardCriteria criteria;
  criteria.ClubYear = "2026-2027";
  criteria.Quarter = "2nd";
  criteria.DateEarned = day;
  std::vector<double> times, perMember;
  for (int run = 0; run < runs; ++run) {
    Exec("delete from Award where Award_Source = 'Club Attendance' or Award_Source = 'Church Attendance'");
    ks::TAttendanceAwardsRun awards;
    t = Clock::now();
    awards.ReviewMembers(criteria);
    times.push_back(Ms(Clock::now() - t));
    perMember.push_back(awards.Reviewed > 0 ? times.back() / awards.Reviewed : 0);
    std::printf("run %d: %d members, %d + %d awards, %.0f ms (%.2f ms a member)\n", run + 1, awards.Reviewed,
                awards.ClubCreated, awards.ChurchCreated, times.back(), perMember.back());
  }
  std::printf("median: %.0f ms a run for the 2nd quarter over every clubber, %.2f ms a member (aim under 60 s)\n",
              Median(times), Median(perMember));
  return 0;
}
