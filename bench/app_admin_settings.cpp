// The administration window's General, Options, Users and Database
// Utilities tabs over the Qt backend (offscreen unless a display is set),
// over the builder's DATA folder of 5,000 sample members:
//   - each of the four tabs shown, with its first page (aim: under 150 ms);
//   - the default-translation update over the folder's members, from "KJV"
//     to "NIV" and back, answered Yes (under 2 s).
// Each figure is the median of the runs.
//
//   bench_app_admin_settings [runs [folder]]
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
#include "platform/qt/qtapp.h"
#include "platform/ui/timers.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-admin-settings");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_admin_settings", scratch.Dir().string());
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
  kbench::Exec("update Person set Translation = 'KJV'");

  steps.Step("make the window");
  auto* w = ks::MakeForm<ks::TFormAdmin>(ks::Application);
  ks::Application->ProcessMessages();
  ks::TTabSheet* const tabs[] = {w->TabSheetGeneral, w->TabSheetOptions, w->TabSheetUsers, w->TabSheetUtilities};
  const char* const names[] = {"General", "Options", "Users", "Database Utilities"};
  // The step names stay while the watchdog may print them.
  const char* const stepNames[] = {"show the General tab", "show the Options tab", "show the Users tab",
                                   "show the Database Utilities tab"};
  std::vector<std::vector<double>> shown(4);
  std::vector<double> translation;
  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_admin_settings", steps);
  for (int run = 0; run < runs; ++run) {
    for (int t = 0; t < 4; ++t) {
      steps.Step(stepNames[t], run + 1);
      // From another tab, so that each change loads its tab.
      w->cxPageControlAdmin->SetActivePage(w->TabSheetGeneric);
      ks::Application->ProcessMessages();
      const Clock::time_point t0 = Clock::now();
      w->cxPageControlAdmin->SetActivePage(tabs[t]);
      ks::Application->ProcessMessages();
      shown[t].push_back(Ms(Clock::now() - t0));
    }
    steps.Step("update the default translation", run + 1);
    w->cxPageControlAdmin->SetActivePage(w->TabSheetOptions);
    w->cxPageControlOptions->SetActivePage(w->TabSheetOptionsMisc);
    ks::Application->ProcessMessages();
    const std::string from = run % 2 == 0 ? "KJV" : "NIV";
    const std::string to = run % 2 == 0 ? "NIV" : "KJV";
    const int updated = kbench::IDs("select count(*) from Person where Translation = '" + from + "'")[0];
    const int index = w->cbDefaultTranslation->Items.IndexOf(to);
    if (index < 0) {
      std::printf("the translation list does not offer %s\n", to.c_str());
      return 1;
    }
    // The question and the count's box, answered as they come.
    boxes.reset();
    int answered = 0;
    ks::TTimer answer(nullptr);
    answer.SetInterval(10);
    answer.OnTimer = [&answered](ks::TPersistent*) { answered += !ks::qt::AnswerMessageBox(ks::mrYes).empty(); };
    answer.SetEnabled(true);
    w->cbDefaultTranslation->SetFocus();
    const Clock::time_point t0 = Clock::now();
    w->cbDefaultTranslation->UserSelect(index);
    w->cxDBTextEditConfidentialText->SetFocus();
    ks::Application->ProcessMessages();
    translation.push_back(Ms(Clock::now() - t0));
    answer.SetEnabled(false);
    boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_admin_settings", steps);
    if (answered != 2) {
      std::printf("the translation change showed %d boxes, not the question and the count\n", answered);
      return 1;
    }
    std::printf("run %d: General %.0f, Options %.0f, Users %.0f, Utilities %.0f ms; translation (%d members) %.0f ms\n",
                run + 1, shown[0].back(), shown[1].back(), shown[2].back(), shown[3].back(), updated,
                translation.back());
  }
  steps.Step("report");
  for (int t = 0; t < 4; ++t)
    kbench::ReportMedian((std::string("the ") + names[t] + " tab shown").c_str(), shown[t], "aim under 150 ms");
  kbench::ReportMedian("the default-translation update", translation, "aim under 2 s");
  delete w;
  ks::SetFormManager(nullptr);
  return 0;
}
