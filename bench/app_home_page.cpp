// The home page over the Qt backend (offscreen unless a display is set),
// over the builder's DATA folder of 5,000 sample members with session rows
// (attendance marks) of their club's dates up to 15 November 2026 and
// every club date flagged for a recount: the time from the program entry to the main window shown
// (the login answered at once), and of a club-date change in the header,
// each the median of several runs; then the change's three costly steps
// alone (the recount of the flagged dates, the birthdays query, the
// calendar grid's fill).
//
//   bench_app_home_page [runs]          (default 5)
//
// The aims are under a second to the main window and under 200 ms for a
// club-date change.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/dm0.h"
#include "bench/bench_qt_start.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;
// The session rows of every member with a primary role of the year for
// the club's dates up to 15 November 2026, all attended, in one
// statement, and every club date of the year flagged.
void AddAttendance(const std::string& folder) {
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Bench");
  db.SetDirectory(folder);
  db.Open();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Bench");
  q.SetSQL(
      "insert into Person_Session (Person_ID, Session_ID, Club_Year, Club_Name, Session_Date, Person_Status, "
      "Member_Type, Attend) select R.Person_ID, CS.Session_ID, R.Club_Year, R.Club_Name, CS.Session_Date, "
      "'Active', P.Member_Type, 1 from Role R, Person P, Club_Session CS where R.Person_ID = P.Person_ID and "
      "R.IsPrimary = True and R.Club_Year = '2026-2027' and CS.Club_Year = R.Club_Year and CS.Club_Name = "
      "R.Club_Name and CS.IsClubDate = True and CS.Session_Date <= '2026-11-15' and P.Status = 'Active'");
  q.ExecSQL();
  q.SetSQL("update Club_Session set NeedsToBeUpdated = True where Club_Year = '2026-2027'");
  q.ExecSQL();
  q.SetSQL("select count(*), sum(Attend) from Person_Session");
  q.Open();
  std::printf("%d session rows, %d attended\n", q.Fields().Fields(0)->AsInteger(), q.Fields().Fields(1)->AsInteger());
  q.Close();
  db.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ks-bench-home-page-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "config");
  kbench::UseOffscreenScreen(dir);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_home_page", dir.string());
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::string data = (dir / "Data").string();
  ks::TDataFolderSource source = ks::DefaultDataFolderSource();
  source.Members = kMembers;
  Clock::time_point t0 = Clock::now();
  steps.Step("build the DATA folder", 0, 3600);
  ks::BuildDataFolder(data, source);
  std::printf("the folder of %d members built in %.0f ms\n", kMembers, Ms(Clock::now() - t0));
  t0 = Clock::now();
  steps.Step("add the session rows", 0, 600);
  AddAttendance(data);
  std::printf("their session rows added in %.0f ms\n", Ms(Clock::now() - t0));

  std::vector<double> toMain, change, recount, birthdays, grid;
  for (int run = 0; run < runs; ++run) {
    // Every run but the first finds the figures recounted; flag them again
    // so each start does the same work.
    if (run > 0) {
      steps.Step("flag the club dates again");
      ksdb::TKSDBDatabase db(nullptr);
      db.SetDatabaseName("Flag");
      db.SetDirectory(data);
      db.Open();
      ksdb::TKSDBQuery flag(nullptr);
      flag.SetDatabaseName("Flag");
      flag.SetSQL("update Club_Session set NeedsToBeUpdated = True where Club_Year = '2026-2027'");
      flag.ExecSQL();
      db.Close();
    }
    const kbench::TQtStartTimes times = kbench::RunProgramToMainWindow("bench_app_home_page", steps, dir, [&](ks::TFormMain* main) {
      // A club-date change: the next date of the header's list.
      ks::TComboBox* dates = main->cxComboBoxCurrentClubDate;
      const int next = std::min(dates->ItemIndex() + 1, dates->Items.Count() - 1);
      steps.Step("change the club date");
      Clock::time_point t = Clock::now();
      ks::Application->Dispatch(dates, [&] { dates->UserSelect(next); });
      change.push_back(Ms(Clock::now() - t));
      // The steps alone, with every club date flagged again.
      ksdb::TKSDBQuery flag(nullptr);
      flag.SetDatabaseName(ks::RavirDatabaseName);
      flag.SetSQL("update Club_Session set NeedsToBeUpdated = True where Club_Year = '2026-2027'");
      flag.ExecSQL();
      steps.Step("recount the flagged club dates");
      t = Clock::now();
      main->UpdateClubSessionAttendance();
      recount.push_back(Ms(Clock::now() - t));
      steps.Step("open the birthdays");
      t = Clock::now();
      main->OpenBirthdays();
      birthdays.push_back(Ms(Clock::now() - t));
      steps.Step("fill the calendar grid");
      t = Clock::now();
      main->OpenClubSessionQuery();
      main->cxGridSessionsTV1->ApplyBestFit();
      grid.push_back(Ms(Clock::now() - t));
      // Ends as the close handler does, without the close query's
      // question, which the watch would take for a box nobody answers.
      steps.Step("end the program");
      main->LogoutUser();
      main->EndRunningProgram();
    });
    if (!times.ReachedMainWindow) {
      std::fprintf(stderr, "run %d did not reach the main window\n", run + 1);
      return 1;
    }
    toMain.push_back(Ms(times.MainShown - times.Entry));
    std::printf("run %d: entry to main window %.1f ms, club-date change %.1f ms (recount of all dates %.1f ms, "
                "birthdays %.1f ms, calendar grid %.1f ms)\n",
                run + 1, toMain.back(), change.back(), recount.back(), birthdays.back(), grid.back());
  }
  steps.Step("report");
  std::printf("median over %d runs (%d members): entry to main window %.1f ms (aim: under 1000 ms), club-date "
              "change %.1f ms (aim: under 200 ms); alone: recount of every club date %.1f ms, birthdays query "
              "%.1f ms, calendar grid fill %.1f ms\n",
              runs, kMembers, Median(toMain), Median(change), Median(recount), Median(birthdays), Median(grid));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
