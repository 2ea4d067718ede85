// The administration window over the Qt backend (offscreen unless a display
// is set), through the program entry over the builder's DATA folder of
// 5,000 sample members:
//   - the first show of the main window's Admin tab to the window shown
//     (the window is made once per run of the program);
//   - a change of the window's main tab ("General" and "Generic Lookups"
//     in turn);
//   - opening a lookup category ("School Names" and "Church Names" in
//     turn);
//   - a school-name rename spread over every column that holds it (the
//     school most members attend: every clubber is given one first),
//     without its information box.
// Each figure is the median of several runs.
//
//   bench_app_admin_window [runs]          (default 5)
//
// The aims: under 500 ms to the window shown, under 150 ms for a tab change
// and for a category; none for the rename.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/programme/admin_window.h"
#include "bench/bench_qt_start.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/containers.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

// The builder's members name no school: every clubber gets the first
// school of the lookup list, which the rename then spreads.
void GiveTheClubbersASchool(const std::string& folder) {
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Bench");
  db.SetDirectory(folder);
  db.Open();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Bench");
  q.SetSQL("select School_Name from Gen_School_Name order by School_Name");
  q.Open();
  const std::string school = q.Eof() ? std::string("Millbrook Elementary") : q.Fields().Fields(0)->AsString();
  q.Close();
  q.SetSQL("update Person set School_Name = :vSchool where Member_Type = 'Clubber'");
  q.ParamByName("vSchool")->SetAsString(school);
  q.ExecSQL();
  db.Close();
}

void Settle() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("ks-bench-admin-window-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "config");
  kbench::UseOffscreenScreen(dir);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_admin_window", dir.string());
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::string data = (dir / "Data").string();
  ks::TDataFolderSource source = ks::DefaultDataFolderSource();
  source.Members = kMembers;
  Clock::time_point t0 = Clock::now();
  steps.Step("build the DATA folder", 0, 3600);
  ks::BuildDataFolder(data, source);
  std::printf("the folder of %d members built in %.0f ms\n", kMembers, Ms(Clock::now() - t0));
  steps.Step("give the clubbers a school");
  GiveTheClubbersASchool(data);

  std::vector<double> firstShow, tabChange, category, rename;
  int renamedRows = 0;
  for (int run = 0; run < runs; ++run) {
    const kbench::TQtStartTimes times =
        kbench::RunProgramToMainWindow("bench_app_admin_window", steps, dir, [&](ks::TFormMain* main) {
          steps.Step("show the Admin tab");
          Clock::time_point t = Clock::now();
          ks::Application->Dispatch(main->cxPageControlMain,
                                    [main] { main->cxPageControlMain->SetActivePage(main->TabSheetAdministration); });
          Settle();
          firstShow.push_back(Ms(Clock::now() - t));
          auto* admin = dynamic_cast<ks::TFormAdmin*>(ks::FormManager()->FormAdmin());
          if (admin == nullptr || !admin->Visible()) {
            std::fprintf(stderr, "the administration window did not show\n");
            std::exit(1);
          }

          std::vector<double> changes;
          for (int i = 0; i < 4; ++i) {
            steps.Step("change the window's tab", i + 1);
            ks::TTabSheet* page = i % 2 == 0 ? admin->TabSheetGeneric : admin->TabSheetGeneral;
            t = Clock::now();
            ks::Application->Dispatch(admin->cxPageControlAdmin,
                                      [admin, page] { admin->cxPageControlAdmin->SetActivePage(page); });
            Settle();
            changes.push_back(Ms(Clock::now() - t));
          }
          tabChange.push_back(Median(changes));

          ks::Application->Dispatch(admin->cxPageControlAdmin,
                                    [admin] { admin->cxPageControlAdmin->SetActivePage(admin->TabSheetGeneric); });
          std::vector<double> opens;
          for (int i = 0; i < 4; ++i) {
            steps.Step("open a lookup category", i + 1);
            const char* name = i % 2 == 0 ? "School Names" : "Church Names";
            t = Clock::now();
            ks::Application->Dispatch(admin->cxListBoxGeneric, [admin, name] {
              admin->cxListBoxGeneric->SetItemIndex(admin->cxListBoxGeneric->Items.IndexOf(name));
              admin->OpenGenericCategory();
            });
            Settle();
            opens.push_back(Ms(Clock::now() - t));
          }
          category.push_back(Median(opens));

          steps.Step("rename the most attended school");
          std::string school;
          int members = 0;
          {
            ks::TRavirQuery most(
                "select School_Name, count(*) as Members from Person where School_Name <> '' group by School_Name");
            for (ksdb::TKSDBQuery& r = most.Open(); !r.Eof(); r.Next())
              if (r.FieldByName("Members")->AsInteger() > members) {
                members = r.FieldByName("Members")->AsInteger();
                school = r.FieldByName("School_Name")->AsString();
              }
          }
          if (!school.empty()) {
            const std::string renamed = school + " " + std::to_string(run + 1);
            t = Clock::now();
            main->GlobalUpdateOfGenericValue("Gen_School_Name", "School_Name", school, renamed, false);
            rename.push_back(Ms(Clock::now() - t));
            renamedRows = members;
          }
          steps.Step("end the program");
          main->LogoutUser();
          main->EndRunningProgram();
        });
    if (!times.ReachedMainWindow) {
      std::fprintf(stderr, "run %d did not reach the main window\n", run + 1);
      return 1;
    }
    std::printf(
        "run %d: first show of the Admin tab %.1f ms, tab change %.1f ms, lookup category %.1f ms, "
        "school rename %.1f ms\n",
        run + 1, firstShow.back(), tabChange.back(), category.back(), rename.empty() ? 0.0 : rename.back());
  }
  steps.Step("report");
  std::printf(
      "median over %d runs (%d members): first show of the Admin tab %.1f ms (aim: under 500 ms), tab "
      "change %.1f ms (aim: under 150 ms), lookup category %.1f ms (aim: under 150 ms), school rename over "
      "%d members %.1f ms\n",
      runs, kMembers, Median(firstShow), Median(tabChange), Median(category), renamedRows,
      rename.empty() ? 0.0 : Median(rename));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
