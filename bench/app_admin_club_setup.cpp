// The administration window's Club Setup tab over the Qt backend
// (offscreen unless a display is set), over the builder's DATA folder of
// 5,000 sample members with their sample activity:
//   - a sub-tab opened, "Club Calendars" from "Team Names", to shown (aim:
//     under 150 ms);
//   - a change of the calendar's "Club Name:" list to its rows shown (under
//     150 ms);
//   - a club rename over the folder, "Sparks" to "Sparks Bench" and back,
//     its information box answered (no target);
//   - a re-assignment of 300 members: their grade's club changed on
//     "Club Assignments", the question answered Yes (no target).
// Each figure is the median of the runs.
//
//   bench_app_admin_club_setup [runs [folder]]
//       (default 7 runs; a folder built before instead of a new one)
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/programme/admin_window.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/data/fields.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;
constexpr int kMoved = 300;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-admin-club-setup");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_admin_club_setup", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, kMembers);

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  ks::SetCurrentClubYear("2026-2027");
  ks::SetCurrentClubDate(ks::EncodeDate(2026, 11, 11));
  ks::SetIsPrimaryDatabase(true);
  kbench::Exec("delete from Club_Checkout");
  kbench::Exec("delete from Household_Checkout");
  kbench::Exec("update Person set IsCheckedOut = False");
  // The members to move: 300 with a primary role in T&T, all of one grade
  // and gender, and that grade's row of the chart.
  const std::vector<int32_t> moved = kbench::IDs(
      "select Person_ID from Role where Club_Year = '2026-2027' and Club_Name = 'T&T' and IsPrimary = True order by "
      "Person_ID");
  if (static_cast<int>(moved.size()) < kMoved) {
    std::printf("the folder has %zu members in T&T, fewer than %d\n", moved.size(), kMoved);
    return 1;
  }
  std::string ids;
  for (int i = 0; i < kMoved; ++i) ids += (i ? "," : "") + std::to_string(moved[static_cast<size_t>(i)]);
  kbench::Exec("update Person set Grade = 'TK', Gender = 'Male' where Person_ID in (" + ids + ")");
  kbench::Exec("delete from Gen_Club_Assignment where Club_Year = '2026-2027' and Grade = 'TK'");
  kbench::Exec("insert into Gen_Club_Assignment (Club_Year, Grade_Sequence, Grade, Gender, Club_Name, Meeting_Day) "
               "values ('2026-2027', 2, 'TK', 'Male', 'T&T', 'Wednesday')");

  steps.Step("make and show the window");
  auto* w = ks::MakeForm<ks::TFormAdmin>(ks::Application);
  w->SetBounds(0, 0, 1200, 700);
  w->Show();
  w->cxPageControlAdmin->SetActivePage(w->TabSheetClubSetup);
  ks::Application->ProcessMessages();

  std::vector<double> opened, filtered, renamed, reassigned;
  {
    const kbench::TUnexpectedModalWatch boxes("bench_app_admin_club_setup", steps);
    for (int run = 0; run < runs; ++run) {
      w->cxPageControlClubSetup->SetActivePage(w->TabSheetTeamNames);
      ks::Application->ProcessMessages();
      steps.Step("open the calendar", run + 1);
      Clock::time_point t0 = Clock::now();
      w->cxPageControlClubSetup->SetActivePage(w->TabSheetClubCalendars);
      ks::Application->ProcessMessages();
      opened.push_back(Ms(Clock::now() - t0));

      steps.Step("filter the calendar", run + 1);
      ks::TComboBox* clubs = w->dxBarComboCalendarClubNames;
      t0 = Clock::now();
      clubs->SetItemIndex(clubs->Items.IndexOf(run % 2 == 0 ? "Sparks" : "T&T"));
      w->SetGenClubCalendarFilters();
      ks::Application->ProcessMessages();
      filtered.push_back(Ms(Clock::now() - t0));
      std::printf("run %d: calendar opened %.0f, filtered %.0f ms\n", run + 1, opened.back(), filtered.back());
    }
  }

  // The rename's information box and the re-assignment's question are
  // answered (Yes) as they come.
  ks::TTimer answer(nullptr);
  answer.SetInterval(20);
  answer.OnTimer = [](ks::TPersistent*) { ks::qt::AnswerMessageBox(ks::mrYes); };
  answer.SetEnabled(true);
  w->cxPageControlClubSetup->SetActivePage(w->TabSheetClubNames);
  ks::Application->ProcessMessages();
  for (int run = 0; run < runs; ++run) {
    steps.Step("rename a club", run + 1);
    const std::string from = run % 2 == 0 ? "Sparks" : "Sparks Bench";
    const std::string to = run % 2 == 0 ? "Sparks Bench" : "Sparks";
    ksdb::TKSDBTable& clubs = *w->tblGen_Club_Name;
    if (!clubs.Locate("Club_Name;Club_Year", ks::VarArrayOf({ks::Variant(from), ks::Variant(std::string("2026-2027"))}),
                      {})) {
      std::printf("no club %s\n", from.c_str());
      return 1;
    }
    clubs.Edit();
    clubs.FieldByName("Club_Name")->SetAsString(to);
    const Clock::time_point t0 = Clock::now();
    clubs.Post();
    ks::Application->ProcessMessages();
    renamed.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: renamed %s to %s in %.0f ms\n", run + 1, from.c_str(), to.c_str(), renamed.back());
  }
  if (runs % 2 == 1) {
    // Back to the sample's name for the re-assignments.
    ksdb::TKSDBTable& clubs = *w->tblGen_Club_Name;
    clubs.Locate("Club_Name;Club_Year", ks::VarArrayOf({ks::Variant(std::string("Sparks Bench")),
                                                        ks::Variant(std::string("2026-2027"))}),
                 {});
    clubs.Edit();
    clubs.FieldByName("Club_Name")->SetAsString("Sparks");
    clubs.Post();
  }

  w->cxPageControlClubSetup->SetActivePage(w->TabSheetClubAssignments);
  w->dxBarComboClubAssignmentsClubYear->SetItemIndex(w->dxBarComboClubAssignmentsClubYear->Items.IndexOf("2026-2027"));
  w->SetGenClubAssignmentFilters();
  ks::Application->ProcessMessages();
  for (int run = 0; run < runs; ++run) {
    steps.Step("re-assign the members", run + 1);
    ksdb::TKSDBTable& chart = *w->tblGen_Club_Assignment;
    if (!chart.Locate("Grade;Gender", ks::VarArrayOf({ks::Variant(std::string("TK")), ks::Variant(std::string("Male"))}),
                      {})) {
      std::printf("no chart row for TK Male\n");
      return 1;
    }
    chart.Edit();
    chart.FieldByName("Club_Name")->SetAsString(run % 2 == 0 ? "Sparks" : "T&T");
    chart.FieldByName("Meeting_Day")->SetAsString("Wednesday");
    const Clock::time_point t0 = Clock::now();
    chart.Post();
    ks::Application->ProcessMessages();
    reassigned.push_back(Ms(Clock::now() - t0));
    const int32_t inSparks =
        kbench::IDs("select count(*) from Role where Club_Year = '2026-2027' and Club_Name = 'Sparks' and Person_ID in (" +
                    ids + ")")[0];
    std::printf("run %d: re-assigned (%d of the %d in Sparks) in %.0f ms\n", run + 1, inSparks, kMoved,
                reassigned.back());
  }
  answer.SetEnabled(false);

  steps.Step("report");
  kbench::ReportMedian("a sub-tab opened to shown", opened, "aim under 150 ms");
  kbench::ReportMedian("a calendar filter change", filtered, "aim under 150 ms");
  kbench::ReportMedian("a club rename over the folder", renamed, "no target");
  kbench::ReportMedian("a re-assignment of 300 members", reassigned, "no target");
  delete w;
  ks::SetFormManager(nullptr);
  return 0;
}
