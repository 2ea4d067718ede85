// The new club year set-up run, headless, over the builder's folder with
// 5,000 members and its sample activity (as "ks_datafolder --members 5000"
// makes it): a new year 2027-2028 (weekly, after 2026-2027) whose clubs are
// 2026-2027's active clubs from 8 September 2027 to 24 May 2028 (the
// Sunday clubs 5 September 2027 to 21 May 2028), with 2026-2027's
// assignment chart, as the wizard gathers them.  Each run is the whole
// run with every question "Yes" (clubbers and leaders archived who have
// not attended since 1 January 2026), behind a progress bar, inside one
// whole-database transaction that is rolled back afterwards, so that every
// run starts from the same folder; the points carry-over, which the points
// reset leaves out, is timed on its own after the run.  The figures are the
// medians of the runs: the whole run, its session-row step, the
// carry-over, the rollback, and the peak resident memory of a run.
//
//   bench_app_new_year_setup [runs [folder]]
//       (default 3 runs; a copy of a DATA folder built before instead of a
//       new one)
//
// The aim: under 180 s for the whole run (a yearly task behind a progress
// bar).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/foundation/database_transaction.h"
#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/new_year_setup_run.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/containers.h"
#include "platform/ui/forms.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::Exec;
using kbench::Median;
using kbench::Ms;

int Count(const std::string& aSql) { return ks::TRavirQuery(aSql).IntScalar(); }

// The peak resident memory since the last reset, in MB (VmHWM).
double PeakResidentMB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// Starts the peak resident memory again from the present resident memory.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-new-year-setup");
  const std::string data = scratch.Data();
  auto t = Clock::now();
  if (argc > 2) {
    std::filesystem::create_directories(data);
    std::filesystem::copy(argv[2], data, std::filesystem::copy_options::recursive);
    std::printf("folder copied in %.0f ms\n", Ms(Clock::now() - t));
  } else {
    kbench::BuildSampleFolder(data, 5000);
    std::printf("folder built with its sample activity in %.0f ms\n", Ms(Clock::now() - t));
  }

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  ks::SetIsPrimaryDatabase(true);
  kbench::UseRunTempFolder(program, data);
  auto& backend = dynamic_cast<ks::THeadlessBackend&>(ks::Application->Backend());
  int boxes = 0;
  backend.OnBox = [&boxes](const ks::TMessageBoxRequest& aBox) {
    ++boxes;
    std::printf("box: %.200s\n", aBox.text.c_str());
  };
  ks::TMainWindowRoutines routines;

  // What the wizard makes before its run.
  Exec("delete from Gen_Club_Year where Club_Year = '2027-2028'");
  Exec("insert into Gen_Club_Year (Club_Year, Logical_Order, Meeting_Interval) select '2027-2028', max(Logical_Order) "
       "+ 1, 7 from Gen_Club_Year");
  Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day, "
       "Entrance_Book_ID) select '2027-2028', Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day, "
       "Entrance_Book_ID from Gen_Club_Assignment where Club_Year = '2026-2027'");
  Exec("select * into \"\\Memory\\MemTableGenClubForNYS\" from Gen_Club_Name where Club_Year = '2026-2027' and "
       "Club_Status = 'Active' order by Logical_Order");
  Exec("update \"\\Memory\\MemTableGenClubForNYS\" set Starting_Date = '2027-09-08', Ending_Date = '2028-05-24'");
  Exec("update \"\\Memory\\MemTableGenClubForNYS\" set Starting_Date = '2027-09-05', Ending_Date = '2028-05-21' "
       "where Meeting_Day = 'Sunday'");
  std::printf("%d people, %d session rows, %d roles of 2026-2027, %d fees with a balance, %d clubs\n",
              Count("select count(*) from Person"), Count("select count(*) from Person_Session"),
              Count("select count(*) from Role where Club_Year = '2026-2027'"),
              Count("select count(*) from Fee where Balance_Due > 0"),
              Count("select count(*) from \"\\Memory\\MemTableGenClubForNYS\""));

  ks::TNewYearSetupInputs in;
  in.Year = "2027-2028";
  in.Age3Deadline = ks::EncodeDate(2027, 9, 1);
  in.Age5Deadline = ks::EncodeDate(2027, 9, 1);
  in.GraduateAtGrade = true;
  in.GraduationGrade = "12";
  in.ArchiveClubbers = true;
  in.ArchiveClubbersBefore = ks::EncodeDate(2026, 1, 1);
  in.ArchiveLeaders = true;
  in.ArchiveLeadersBefore = ks::EncodeDate(2026, 1, 1);
  for (bool* b : {&in.ResetActiveToInactive, &in.ResetVisitorsToInactive, &in.ResetPointsToZero, &in.ClearUniforms,
                  &in.WaiveUnpaidFees, &in.ClearTeamColors, &in.ClearTeamNames, &in.ClearLeaderAssignments,
                  &in.ClearCodes, &in.ClearLITClubs, &in.ClearLeadershipRoles, &in.ClearMedicalRelease,
                  &in.ClearActivityPermission, &in.ClearPhotoPermission, &in.ClearTravelPermission,
                  &in.ClearOtherPermission})
    *b = true;
  in.DefaultOfferingFund = "General";
  in.DefaultOfferingFundID = 1;

  auto* host = new ks::TForm(ks::Application);
  auto* bar = new ks::TProgressBar(host);
  std::vector<double> whole, sessionRows, carryOver, rollback, peak;
  for (int run = 0; run < runs; ++run) {
    Clock::time_point rowsStart{}, rowsEnd{};
    const auto log = [&](const std::string& aLine) {
      if (aLine == "- Now Generating a set of Session records for each member...") rowsStart = Clock::now();
      if (aLine == "- Done. The Session records have been created for all members.") rowsEnd = Clock::now();
    };
    routines.RunningNewYearSetup = false;
    ResetPeak();
    ks::TDatabaseTransaction transaction;
    ks::TNewYearSetupRun setup(routines, in, log, bar);
    t = Clock::now();
    const ks::TNewYearSetupRun::TResult result = setup.NewYearSetup();
    whole.push_back(Ms(Clock::now() - t));
    sessionRows.push_back(Ms(rowsEnd - rowsStart));
    const int made = Count("select count(*) from Person_Session where Club_Year = '2027-2028'");
    t = Clock::now();
    setup.CarryOverUnusedPoints();
    carryOver.push_back(Ms(Clock::now() - t));
    peak.push_back(PeakResidentMB());
    t = Clock::now();
    transaction.Rollback();
    rollback.push_back(Ms(Clock::now() - t));
    std::printf("run %d: %s, %d session rows made; whole run %.0f ms, session rows %.0f ms, carry-over %.0f ms, "
                "rollback %.0f ms, peak resident %.0f MB\n",
                run + 1, result == ks::TNewYearSetupRun::TResult::Completed ? "completed" : "refused", made,
                whole.back(), sessionRows.back(), carryOver.back(), rollback.back(), peak.back());
    if (result != ks::TNewYearSetupRun::TResult::Completed) return 1;
  }
  std::printf("median of %d runs: the whole run %.0f ms (aim under 180 s), its session-row step %.0f ms, the "
              "carry-over %.0f ms, the rollback %.0f ms; peak resident memory of a run %.0f MB; %d boxes\n",
              runs, Median(whole), Median(sessionRows), Median(carryOver), Median(rollback), Median(peak), boxes);
  return 0;
}
