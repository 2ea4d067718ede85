// The check-out run over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members (or a folder
// named on the command line), into a target folder on the same disk: the
// copy of the program and DATA files alone, and the whole run of a club
// check-out (stamping the Primary, the copy, the preparation of the copy),
// the key released again after each run.  Each figure is the median of the
// runs.
//
//   bench_app_checkout_run [runs] [folder]     (default 3)
//
// The aims: the whole run without the copy (stamping about a thousand
// members and preparing the copy) under 7 s; the copy's speed and the DATA
// folder's size are reported.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/timers.h"

namespace {

using kbench::Clock;
using kbench::Ms;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_checkout_run", "ks-bench-checkout-run");
  const kbench::TScratchFolder& scratch = bench.Scratch;
  kbench::TStepDeadline& steps = bench.Steps;
  const std::string& data = bench.Data;
  ks::SetIsPrimaryDatabase(true);
  ks::SetDataPath(data);
  const std::string root = (scratch.Dir() / "target").string() + "/";
  std::filesystem::create_directories(root);
  const double dataMB = static_cast<double>(ks::GetFolderSize(data)) / 1e6;

  std::vector<double> copy, whole;
  int members = 0;
  for (int round = 0; round < rounds; ++round) {
    steps.Step("show the window", round);
    auto* d = ks::MakeForm<ks::TFormDataMergeDlg>(ks::Application);
    d->FSuppressEvents = false;
    d->Show();
    ks::Application->ProcessMessages();
    d->cxRadioButtonCheckOut->SetChecked(true);
    d->FSuppressEvents = true;
    d->cxDBShellComboBoxDrive->SetText(root);
    d->cxRadioButtonClubNames->SetChecked(true);
    // Clubs ticked until about a thousand members are chosen.
    for (int i = 0; i < d->cxCheckListBoxClubNames->Items.Count() && d->FNumberOfMembersSelected < 1000; ++i) {
      d->cxCheckListBoxClubNames->SetChecked(i, true);
      d->CountSelectedMembers();
    }
    d->FSuppressEvents = false;
    d->cxTextEditSecondaryDbName->SetText("Bench group");
    members = d->FNumberOfMembersSelected;

    steps.Step("copy the files", round, 600);
    d->FSecondaryFolder = root + "Keystead";
    auto t = Clock::now();
    if (!d->CreateFoldersAndCopyFiles()) {
      std::printf("the copy failed: %s\n", d->FCopyError.c_str());
      return 1;
    }
    copy.push_back(Ms(Clock::now() - t));

    steps.Step("the whole check-out", round, 900);
    // The overwrite question and the completion box, answered as they come.
    int answered = 0;
    ks::TTimer answer(nullptr);
    answer.SetInterval(10);
    answer.OnTimer = [&answered](ks::TPersistent*) { answered += !ks::qt::AnswerMessageBox(ks::mrYes).empty(); };
    answer.SetEnabled(true);
    t = Clock::now();
    d->RunCheckOut();
    whole.push_back(Ms(Clock::now() - t));
    answer.SetEnabled(false);
    if (d->FCheckoutKey > 0) d->ReleaseCheckoutKey(d->FCheckoutKey);
    std::printf("run %d: %d members, copy %.0f ms, whole run %.0f ms, %d boxes answered\n", round + 1, members,
                copy.back(), whole.back(), answered);
    delete d;
  }
  steps.Step("report");
  std::sort(copy.begin(), copy.end());
  const double copyMs = copy[copy.size() / 2];
  std::printf("DATA folder: %.1f MB; members checked out: %d\n", dataMB, members);
  std::printf("copy speed: %.1f MB per second\n", copyMs > 0 ? dataMB / (copyMs / 1000.0) : 0.0);
  kbench::ReportMedian("the copy of the program and DATA files", copy, "reported");
  kbench::ReportMedian("the whole check-out run", whole, "reported");
  std::vector<double> rest;
  std::sort(whole.begin(), whole.end());
  rest.push_back(whole[whole.size() / 2] - copyMs);
  kbench::ReportMedian("the run without its copy (stamping, preparation, closing down)", rest, "under 7 s");
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
