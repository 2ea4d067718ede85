// The main window's money and points routines, headless, over the
// builder's folder with 5,000 members and its sample activity (as
// "ks_datafolder --members 5000" makes it).
//
//   bench_app_business_money [rounds]     (default 3)
//
// It times, as the ledgers and reports call them, GetSumOfPaymentsOnFee for
// every fee and GetHouseholdBalance for every household (a call each), the
// points of every session row of one club date (CalculateCategoryPoints),
// the recalculation of one member's club year (RecalculateMemberPoints),
// and a dues check mark with its uncheck on the check-in date
// (CreateOrEditDuesPayment, twice).  Each time is the median of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/foundation/component_classes.h"
#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/main/sample_activity.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/data/fields.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::IDs;
using kbench::Median;
using kbench::Ms;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-money");
  const std::string data = scratch.Data();
  // Building and activity are separate calls here so that each gets its own time. The activity is
  // given the seed of the same source that built the folder.
  ks::TDataFolderSource source = ks::DefaultDataFolderSource();
  source.Members = 5000;
  auto t = Clock::now();
  ks::BuildDataFolder(data, source);
  const double build = Ms(Clock::now() - t);
  t = Clock::now();
  ks::AddSampleActivity(data, source.Seed);
  const double activity = Ms(Clock::now() - t);

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  ks::TDM0* dm0 = program.DM0;
  ks::SetIsPrimaryDatabase(true);

  // The ID lists are read once, before any clock starts, so the loops below time the routines and
  // not these queries.
  const std::vector<int32_t> fees = IDs("select Fee_ID from Fee");
  const std::vector<int32_t> households = IDs("select Household_ID from Household");
  // Only rows with Dues_Pd 0 qualify, so setting the mark to 1 below is a real change.
  const std::vector<int32_t> tt = IDs(
      "select Person_ID from Person_Session where Club_Name = 'T&T' and Session_Date = '2026-11-11' and Dues_Pd = 0");
  std::printf("folder built in %.0f ms, sample activity in %.0f ms; %zu fees, %zu households, %zu unpaid T&T rows\n",
              build, activity, fees.size(), households.size(), tt.size());

  ks::TMainWindowRoutines routines;
  std::vector<double> feeSum, balance, points, recalc, dues;
  for (int round = 0; round < rounds; ++round) {
    t = Clock::now();
    // The results are dropped, as only the time counts. One clock spans the whole pass because a
    // single call is too short to time well: 4,000 fees in 200 ms come to 0.05 ms each.
    for (int32_t f : fees) routines.GetSumOfPaymentsOnFee(f);
    // The explicit size_t is needed because std::max takes two arguments of one type, and size()
    // does not return int.
    feeSum.push_back(Ms(Clock::now() - t) / std::max<size_t>(1, fees.size()));
    t = Clock::now();
    for (int32_t h : households) routines.GetHouseholdBalance(h);
    balance.push_back(Ms(Clock::now() - t) / std::max<size_t>(1, households.size()));

    ksdb::TKSDBQuery rows(nullptr);
    rows.SetDatabaseName(ks::RavirDatabaseName);
    rows.SetSQL("select * from Person_Session where Session_Date = '2026-11-11'");
    // Live, so that the points posted in the loop are written to Person_Session.
    rows.SetRequestLive(true);
    rows.Open();
    int n = 0;
    t = Clock::now();
    for (rows.First(); !rows.Eof(); rows.Next(), ++n) {
      routines.CalculateCategoryPoints(&rows);
      // Post is inside the clock, so the figure is calculation and write together.
      rows.Post();
    }
    points.push_back(Ms(Clock::now() - t) / std::max(1, n));
    rows.Close();

    t = Clock::now();
    // The same member every round. Without unpaid rows the call is skipped and a time near zero is
    // recorded.
    if (!tt.empty()) routines.RecalculateMemberPoints(tt.front());
    recalc.push_back(Ms(Clock::now() - t));

    ksdb::TKSDBTable& session = *ks::DM1()->tblPerson_Session;
    // The data module's shared table is opened outside the clock, so the cost of opening it is not
    // counted as dues work.
    if (!session.Active()) session.Open();
    // The test for empty also prevents a modulo by zero. With two rows, the third round returns to
    // the first member.
    const int32_t person = tt.empty() ? 0 : tt[static_cast<size_t>(round) % tt.size()];
    t = Clock::now();
    // Mark, then uncheck, so Dues_Pd is set back to 0 for a later round that picks the same
    // member.
    for (int pd : {1, 0}) {
      // The rows were also written through other queries and routines, so the table is refreshed
      // before the search.
      session.Refresh();
      // A member has a row for each session date, so both fields are needed to find this one. When
      // it is not found, the break leaves only this loop and the round still records a time.
      if (!session.Locate("Person_ID;Session_Date", ks::VarArrayOf({person, ks::Variant::FromDateTime(day)}), {}))
        break;
      session.Edit();
      session.FieldByName("Dues_Pd")->SetAsInteger(pd);
      // The second argument is the value before the edit: 0 when marking, 1 when unchecking. The
      // row is still being edited when the routine receives it.
      routines.CreateOrEditDuesPayment(&session, 1 - pd);
    }
    // The average of the two actions: 30 ms for the mark and 20 ms for the uncheck are recorded as
    // 25.
    dues.push_back(Ms(Clock::now() - t) / 2);
    std::printf("round %d: GetSumOfPaymentsOnFee %.4f ms, GetHouseholdBalance %.4f ms, CalculateCategoryPoints "
                "%.4f ms a call over %d rows; RecalculateMemberPoints %.1f ms; CreateOrEditDuesPayment %.1f ms\n",
                round + 1, feeSum.back(), balance.back(), points.back(), n, recalc.back(), dues.back());
  }
  std::printf("median over %d rounds: GetSumOfPaymentsOnFee %.4f ms, GetHouseholdBalance %.4f ms, "
              "CalculateCategoryPoints %.4f ms a call; RecalculateMemberPoints of one member %.1f ms; a dues check "
              "mark or its uncheck %.1f ms\n",
              rounds, Median(feeSum), Median(balance), Median(points), Median(recalc), Median(dues));
  // Closed while the scratch folder still exists, since the locals are destroyed only after the
  // return.
  dm0->KSDBDatabase1->Close();
  return 0;
}
