// The renumbering of runaway member IDs and the check of all assigned
// handbooks for missing awards, headless, over the builder's folder with
// 5,000 members (as "ks_datafolder --members 5000" makes it), each started
// by a click on its button and answered Yes.  Each round plants 1,000 and
// then 100 runaway members (IDs from 5,000,001 on) and renumbers them; the
// award check walks every book of every active member.  Each figure is the
// median of the runs.
//
//   bench_app_id_renumbering [runs [folder]]
//       (default 3 runs; a copy of a DATA folder built before instead of a
//       new one)
//
// The aims: 1,000 runaway members under 60 s, 100 under 10 s (rare
// procedures behind a progress bar); the award check has none.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/dm1.h"
#include "app/foundation/ravir_query.h"
#include "engine/access/database.h"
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
  kbench::THeadlessMaintenanceBench bench(argc, argv, "ks-bench-id-renumbering");
  const std::string& data = bench.Data;
  ks::THeadlessBackend& backend = *bench.Backend;
  int& boxes = bench.Boxes;
  ks::SetExePath(data);
  ks::TMainWindowRoutines routines;
  Exec("delete from Club_Checkout");
  Exec("delete from Household_Checkout");
  Exec("update DB_User set Is_Logged_In = False where User_ID <> 100");
  const int books = Count("select count(*) from Person P, Book B where P.Person_ID = B.Person_ID and P.Status = "
                          "'Active' and B.IsEntranceBooklet = False");
  const int completedBooks = Count("select count(*) from Person P, Book B where P.Person_ID = B.Person_ID and "
                                   "P.Status = 'Active' and B.IsEntranceBooklet = False and B.Completed = 'Yes'");
  const int completedSections = Count(
      "select count(*) from Person P, Book B, Section S where P.Person_ID = B.Person_ID and P.Status = 'Active' and "
      "B.IsEntranceBooklet = False and S.Person_ID = B.Person_ID and S.Book_ID = B.Book_ID and S.Completed = 'Yes'");
  std::printf("%d people, %d books of active members (%d completed, %d completed sections)\n",
              Count("select count(*) from Person"), books, completedBooks, completedSections);

  ks::SetCurrentUser(10, "Support", "Support", "Administrator", 2);
  auto* d = ks::MakeForm<ks::TFormDBMiscUtils>(ks::Application);
  d->Show();
  const auto run = [&](ks::TButton* aButton) {
    auto* sheet = dynamic_cast<ks::TTabSheet*>(aButton->Parent());
    auto* pages = dynamic_cast<ks::TPageControl*>(sheet->Parent());
    if (pages->ActivePage() != sheet) backend.Select(pages, sheet->Caption());
    backend.Expect(ks::Box::Question("").Prefix()).Answer(ks::mrYes);
    const auto t0 = Clock::now();
    backend.Click(aButton);
    return Ms(Clock::now() - t0);
  };
  const int last = Count("select Max(Person_ID) from Person");
  // Plants aCount runaway members, renumbers them, and takes them out again.
  const auto renumber = [&](int aCount) {
    // The restructure that plants the runaway IDs needs the table free.
    ks::DM1()->CloseAllDataSets();
    ks::DM0()->KSDBDatabase1->Close();
    ks::DM0()->KSDBDatabase1->Open();
    Exec("ALTER TABLE Person REDEFINE Person_ID LAST AUTOINC 5000000");
    {
      ks::TRavirQuery plant("insert into Person (First_Name, Last_Name, Member_Type, Filing_Name, Status) values "
                            "('Run', 'Away', 'Clubber', 'Away, Run', 'Inactive')");
      plant.Query().Prepare();
      for (int i = 0; i < aCount; ++i) plant.Exec();
    }
    const double ms = run(d->cxButtonFixPersonIDAutoIncValues);
    const int left = Count("select count(*) from Person where Person_ID > 5000000");
    const int moved = Count("select count(*) from Person where Person_ID > " + std::to_string(last) +
                            " and Person_ID < 5000000");
    if (left != 0 || moved != aCount) {
      std::printf("%d runaway members were left, %d renumbered\n", left, moved);
      std::exit(1);
    }
    Exec("delete from Person where Person_ID > " + std::to_string(last));
    Exec("ALTER TABLE Person REDEFINE Person_ID LAST AUTOINC " + std::to_string(last));
    return ms;
  };
  std::vector<double> thousand, hundred, check;
  for (int round = 0; round < runs; ++round) {
    thousand.push_back(renumber(1000));
    hundred.push_back(renumber(100));
    // The award check is offered once per window.
    auto* fresh = ks::MakeForm<ks::TFormDBMiscUtils>(ks::Application);
    fresh->Show();
    check.push_back(run(fresh->cxButtonCheckAllHandbooksForAwards));
    delete fresh;
    std::printf("round %d: %.0f / %.0f / %.0f ms\n", round + 1, thousand.back(), hundred.back(), check.back());
  }
  delete d;
  std::printf("%d other boxes\n", boxes);
  std::printf("1,000 runaway members: median %8.0f ms  (aim: under 60000)\n", Median(thousand));
  std::printf("100 runaway members:   median %8.0f ms  (aim: under 10000)\n", Median(hundred));
  std::printf("handbook award check:  median %8.0f ms  (%d book and %d section award calls over %d books)\n",
              Median(check), completedBooks, completedSections, books);
  return 0;
}
