// The club date dialog and the club merge, headless, over the builder's
// DATA folder of 5,000 sample members (as "ks_datafolder --members 5000"
// makes it):
//   - adding a club date before the first week of the four Wednesday clubs:
//     their member rows and the renumbering of every week (aim: under 15 s);
//   - deleting that date again (under 10 s);
//   - merging a club of 500 members into its base club's other club of the
//     same dates (under 20 s).
// Each figure is the median of the runs.
//
//   bench_app_club_dates [runs [folder]]
//       (default 3 runs; a folder built before instead of a new one)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/club_date_changes_dialog.h"
#include "app/programme/merge_clubs_dialog.h"
#include "app/programme/programme_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/ui/application.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/headless.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

void Report(const char* aWhat, const std::vector<double>& aTimes, const char* aAim) {
  std::printf("%-52s median %9.1f ms over %d runs (aim: %s)\n", aWhat, Median(aTimes), static_cast<int>(aTimes.size()),
              aAim);
}

int Count(const std::string& aSql) { return kbench::IDs("select count(*) from " + aSql)[0]; }

// Moves the first aMembers primary members of Sparks, with their session
// rows, into a new club "Sparks B" with Sparks' calendar.
void SplitSparks(int aMembers) {
  kbench::Exec("insert into Gen_Club_Name (Club_Year, Club_Name, Base_Club, Logical_Order, Club_Status, "
               "Starting_Date, Ending_Date, Meeting_Day, Session_Count) select Club_Year, 'Sparks B', Base_Club, "
               "Logical_Order, Club_Status, Starting_Date, Ending_Date, Meeting_Day, Session_Count from Gen_Club_Name "
               "where Club_Name = 'Sparks' and Club_Year = '2026-2027'");
  kbench::Exec("insert into Club_Session (Club_Year, Club_Name, Session_Date, Week_Number, Quarter, Meeting_Day, "
               "IsClubDate) select Club_Year, 'Sparks B', Session_Date, Week_Number, Quarter, Meeting_Day, IsClubDate "
               "from Club_Session where Club_Name = 'Sparks' and Club_Year = '2026-2027'");
  const std::vector<int32_t> members = kbench::IDs(
      "select Person_ID from Role where Club_Year = '2026-2027' and Club_Name = 'Sparks' and IsPrimary = True "
      "order by Person_ID");
  const int32_t last = members[std::min<size_t>(members.size(), static_cast<size_t>(aMembers)) - 1];
  const std::string moved = " where Club_Name = 'Sparks' and Club_Year = '2026-2027' and Person_ID <= " +
                            std::to_string(last);
  kbench::Exec("update Role set Club_Name = 'Sparks B'" + moved);
  kbench::Exec("update Person_Session set Club_Name = 'Sparks B'" + moved);
  const std::vector<int32_t> from = kbench::IDs(
      "select Session_ID, Session_Date from Club_Session where Club_Name = 'Sparks' and Club_Year = '2026-2027' "
      "order by Session_Date");
  const std::vector<int32_t> to = kbench::IDs(
      "select Session_ID, Session_Date from Club_Session where Club_Name = 'Sparks B' and Club_Year = '2026-2027' "
      "order by Session_Date");
  for (size_t i = 0; i < from.size() && i < to.size(); ++i)
    kbench::Exec("update Person_Session set Session_ID = " + std::to_string(to[i]) + " where Session_ID = " +
                 std::to_string(from[i]) + " and Club_Name = 'Sparks B'");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const kbench::TScratchFolder scratch("ks-bench-club-dates");
  kbench::TStepDeadline steps("bench_app_club_dates", scratch.Dir().string());
  const std::string data = (scratch.Dir() / "Data").string();
  kbench::CopyOrBuildDataFolder(argc > 2 ? argv[2] : nullptr, data, 5000, steps);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 18));
  kbench::UseRunTempFolder(program, data);
  ks::RegisterEmbeddedLayouts();
  ks::SetIsPrimaryDatabase(true);
  ks::SetCurrentClubYear("2026-2027");
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterProgrammeWindows();
  auto& ui = dynamic_cast<ks::THeadlessBackend&>(ks::Application->Backend());
  // The sample folder's check-outs would keep both utilities from running.
  kbench::Exec("update Club_Checkout set Checkout_Key = 0");
  kbench::Exec("update Household_Checkout set Checkout_Key = 0");

  const std::vector<std::string> wednesday = {"Puggles", "Cubbies", "Sparks", "T&T"};
  const std::string added = "Person_Session where Session_Date = '2026-09-02'";
  std::vector<double> add, remove, merge;
  for (int run = 0; run < runs; ++run) {
    auto* d = ks::MakeForm<ks::TFormSessionModDlg>(ks::Application);
    d->Show();
    ks::Application->ProcessMessages();
    for (int i = 0; i < d->clbClubs->Items.Count(); ++i)
      d->clbClubs->SetChecked(
          i, std::find(wednesday.begin(), wednesday.end(), d->clbClubs->Items[i]) != wednesday.end());
    d->rbAddDate->Click();
    d->edAddDate->SetDate(ks::EncodeDate(2026, 9, 2));
    ui.Expect(ks::Box::Question("Are you sure you want to add a Club Session Date of ").Prefix()).Answer(ks::mrYes);
    steps.Step("add a club date", run + 1, 600);
    Clock::time_point t0 = Clock::now();
    d->btnRun->Click();
    add.push_back(Ms(Clock::now() - t0));
    const int rows = Count(added);
    if (rows == 0) {
      std::printf("the added date has no member rows\n");
      return 1;
    }
    if (run == 0) std::printf("member rows of the added date: %d\n", rows);

    d->rbDeleteDate->Click();
    d->cbDeleteDate->OnDropDown(d->cbDeleteDate);
    d->cbDeleteDate->SetItemIndex(d->cbDeleteDate->Items.IndexOf(ks::DateToStr(ks::EncodeDate(2026, 9, 2))));
    ui.Expect(ks::Box::Question("Are you sure you want to delete the Club Session date of ").Prefix())
        .Answer(ks::mrYes);
    steps.Step("delete the club date", run + 1, 600);
    t0 = Clock::now();
    d->btnRun->Click();
    remove.push_back(Ms(Clock::now() - t0));
    if (Count(added) != 0) {
      std::printf("the deleted date kept member rows\n");
      return 1;
    }
    delete d;

    SplitSparks(500);
    const int movedMembers = Count("Role where Club_Name = 'Sparks B'");
    if (run == 0)
      std::printf("members moved: %d of %d\n", movedMembers,
                  Count("Role where Club_Year = '2026-2027' and Club_Name like 'Sparks%' and IsPrimary = True"));
    auto* m = ks::MakeForm<ks::TFormMergeClubsDlg>(ks::Application);
    m->Show();
    ks::Application->ProcessMessages();
    m->cbBaseClub->SetItemIndex(m->cbBaseClub->Items.IndexOf("Sparks"));
    m->cbFromClub->SetItemIndex(m->cbFromClub->Items.IndexOf("Sparks B"));
    m->cbToClub->SetItemIndex(m->cbToClub->Items.IndexOf("Sparks"));
    steps.Step("merge two clubs", run + 1, 600);
    t0 = Clock::now();
    m->btnRun->Click();
    merge.push_back(Ms(Clock::now() - t0));
    delete m;
    if (Count("Role where Club_Name = 'Sparks B'") != 0) {
      std::printf("the merge left members in Sparks B\n");
      return 1;
    }
  }
  Report("club date added to the four Wednesday clubs", add, "under 15 s");
  Report("club date deleted again", remove, "under 10 s");
  Report("club of 500 members merged into another", merge, "under 20 s");
  ks::SetFormManager(nullptr);
  return 0;
}
