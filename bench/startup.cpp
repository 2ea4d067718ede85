// The program's start over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder with 5,000 members
// (tools/datafolder --members 5000, made once into the scratch folder) and
// the attendance marks from the sample activity's last day up to the
// current club date, which the folder lacks:
// - the program entry to the main window shown, without the time the login
//   window waits for its typing (entry to login shown, plus "Log In" to
//   the main window shown);
// - a club-date choice in the header until its handler returns;
// each the median of several runs.
//
//   bench_startup [runs]          (default 7)
//
// The aims: under a second for the start, under 200 ms for the club date.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/main/sample_activity.h"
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

// The marks of the club dates after the sample activity's day up to today:
// every member attended.
void AddMissingAttendance(const std::string& folder) {
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Bench");
  db.SetDirectory(folder);
  db.Open();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Bench");
  q.SetSQL(
      "update Person_Session set Attend = 1 where Session_Date > :vFrom and Session_Date <= :vTo and Attend = 0");
  q.ParamByName("vFrom")->SetAsDate(
      ks::EncodeDate(ks::kSampleActivityYear, ks::kSampleActivityMonth, ks::kSampleActivityDay));
  q.ParamByName("vTo")->SetAsDate(ks::Date());
  q.ExecSQL();
  db.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ks-bench-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "config");
  kbench::UseOffscreenScreen(dir);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_startup", dir.string());
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::string data = (dir / "Data").string();
  ks::TDataFolderSource source = ks::DefaultDataFolderSource();
  source.Members = kMembers;
  std::printf("building the DATA folder with %d members...\n", kMembers);
  steps.Step("build the DATA folder", 0, 3600);
  ks::BuildDataFolder(data, source);
  ks::AddSampleActivity(data, source.Seed);
  AddMissingAttendance(data);

  std::vector<double> toMain, clubDate;
  for (int run = 0; run < runs; ++run) {
    double dateChoice = -1;
    const kbench::TQtStartTimes times = kbench::RunProgramToMainWindow("bench_startup", steps, dir, [&](ks::TFormMain* main) {
      // The club date before the current one, as a user picks it.
      ks::TComboBox* dates = main->cxComboBoxCurrentClubDate;
      const int index = dates->ItemIndex() > 0 ? dates->ItemIndex() - 1 : dates->ItemIndex() + 1;
      if (index >= 0 && index < dates->Items.Count()) {
        steps.Step("choose a club date");
        const Clock::time_point chosen = Clock::now();
        ks::Application->Dispatch(dates, [dates, index] { dates->UserSelect(index); });
        dateChoice = Ms(Clock::now() - chosen);
      }
      // Ends as the close handler does, without the close query's
      // question, which nobody is there to answer.
      steps.Step("end the program");
      main->LogoutUser();
      main->EndRunningProgram();
    });
    if (!times.ReachedMainWindow) {
      std::fprintf(stderr, "run %d did not reach the main window\n", run + 1);
      return 1;
    }
    toMain.push_back(Ms(times.LoginShown - times.Entry) + Ms(times.MainShown - times.Clicked));
    if (dateChoice >= 0) clubDate.push_back(dateChoice);
    std::printf("run %d: entry to main window %.1f ms (login typing left out), club-date choice %.1f ms\n", run + 1,
                toMain.back(), dateChoice);
  }
  steps.Step("report");
  std::printf("median over %d runs (%d members): entry to main window %.1f ms (aim: under 1000 ms), club-date "
              "choice %.1f ms (aim: under 200 ms)\n",
              runs, kMembers, Median(toMain), clubDate.empty() ? -1.0 : Median(clubDate));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
