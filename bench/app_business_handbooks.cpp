// The main window's handbook routines, headless, over the builder's folder
// with 5,000 members and its sample activity (as "ks_datafolder --members
// 5000" makes it).
//
//   bench_app_business_handbooks [rounds]     (default 5)
//
// Each round takes a Sparks clubber without books and times, as the
// handbook assignment dialog and the member window call them:
// AssignHandbookToMember of the four-section Sparks handbook (its own
// whole-database transaction); the last section completed and
// UpdateBookPercentComplete with its book awards (the handbook award and
// the accumulated one, items taken from stock); SetCurrentHandbook; and
// DeleteMemberHandbook of the book with those two awards and its fee (both
// questions answered Yes, the items put back).  Each time is the median of
// the rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "engine/access/session.h"
#include "platform/runtime/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::IDs;
using kbench::Median;
using kbench::Ms;

using kbench::Exec;

std::unique_ptr<ksdb::TKSDBQuery> LiveBook(int32_t aPerson, int32_t aBook) {
  auto q = std::make_unique<ksdb::TKSDBQuery>(nullptr);
  q->SetDatabaseName(ks::RavirDatabaseName);
  q->SetSQL("select * from Book where Person_ID = " + std::to_string(aPerson) + " and Book_ID = " +
            std::to_string(aBook));
  q->SetRequestLive(true);
  q->Open();
  return q;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const kbench::TScratchFolder scratch("ks-bench-handbooks");
  const std::string data = scratch.Data();
  auto t = Clock::now();
  kbench::BuildSampleFolder(data, 5000);
  const double build = Ms(Clock::now() - t);

  const ks::TDateTime day = ks::EncodeDate(2026, 11, 11);
  kbench::TBenchProgram program(data, day);
  ks::SetIsPrimaryDatabase(true);
  kbench::UseRunTempFolder(program, data);
  Exec("update \"Option\" set Award_Received = 'No', Inventory_Reduction_Enabled = True");
  Exec("update Inventory set qty_in_stock = 100000 where Is_Award = True");
  auto& ui = static_cast<ks::THeadlessBackend&>(ks::Application->Backend());

  ks::TMainWindowRoutines routines;
  routines.CreateMemTableAward();
  ks::SetCurrentWeekNumber(ks::TClubCalendarRoutines::GetWeekNumberFromClubDate(day));
  const std::vector<int32_t> fresh = IDs(
      "select R.Person_ID from Role R, Person P where R.Club_Year = '2026-2027' and R.Club_Name = 'Sparks' and "
      "R.IsPrimary = True and P.Person_ID = R.Person_ID and P.Member_Type = 'Clubber' and R.Person_ID not in "
      "(select Person_ID from Book)");
  std::printf("folder built with its activity in %.0f ms; %d books, %d sections, %d awards; %zu Sparks clubbers "
              "without books\n",
              build, ks::TRavirQuery("select count(*) from Book").IntScalar(),
              ks::TRavirQuery("select count(*) from Section").IntScalar(),
              ks::TRavirQuery("select count(*) from Award").IntScalar(), fresh.size());
  if (fresh.size() < static_cast<size_t>(rounds)) return 1;

  std::vector<double> assign, complete, current, remove;
  int awards = 0;
  for (int round = 0; round < rounds; ++round) {
    const int32_t p = fresh[static_cast<size_t>(round) * 13 % fresh.size()];
    t = Clock::now();
    const bool assigned = routines.AssignHandbookToMember(302, p, 1, 1, "KS0302");
    assign.push_back(Ms(Clock::now() - t));
    if (!assigned) return 1;

    for (int32_t section : {15, 16, 17}) routines.SetNewSectionAsCompleted(p, 302, section, day - 7);
    const int before = ks::TRavirQuery("select count(*) from Award").IntScalar();
    t = Clock::now();
    routines.SetNewSectionAsCompleted(p, 302, 18, day);
    routines.UpdateBookPercentComplete(LiveBook(p, 302).get(), true, false);
    complete.push_back(Ms(Clock::now() - t));
    awards = ks::TRavirQuery("select count(*) from Award").IntScalar() - before;

    t = Clock::now();
    routines.SetCurrentHandbook(p);
    current.push_back(Ms(Clock::now() - t));

    Exec("insert into Fee (Person_ID, Household_ID, For_Dues, Item_Number, Fee_Description, Club_Year, Amount, "
         "Balance_Due, Waived) select Person_ID, Household_ID, False, 'KS0302', 'Sparks Handbook 1', '2026-2027', "
         "12.50, 12.50, False from Person where Person_ID = " + std::to_string(p));
    ui.Expect(ks::Box::Question("Do you want to delete the ").Prefix());
    ui.Expect(ks::Box::Question("If the Award item(s) about to be deleted").Prefix());
    t = Clock::now();
    routines.DeleteMemberHandbook(LiveBook(p, 302).get(), true);
    remove.push_back(Ms(Clock::now() - t));
    std::printf("round %d: assign %.1f ms, last section and percent complete %.1f ms (%d awards), "
                "SetCurrentHandbook %.1f ms, delete with awards and fee %.1f ms\n",
                round + 1, assign.back(), complete.back(), awards, current.back(), remove.back());
  }
  ui.VerifyAllUsed();
  std::printf("median over %d rounds: AssignHandbookToMember %.1f ms; completing the last section with its %d book "
              "awards %.1f ms; SetCurrentHandbook %.1f ms; DeleteMemberHandbook with two awards and a fee %.1f ms\n",
              rounds, Median(assign), awards, Median(complete), Median(current), Median(remove));
  program.DM0->KSDBDatabase1->Close();
  return 0;
}
