// The check-out run over the Qt backend (offscreen unless a display is
// set), over a DATA folder named on the command line (or a new one of 5,000
// sample members), into a target folder of the run's scratch folder (under
// TMPDIR: on the DATA folder's disk when TMPDIR is there).  The target is
// offered as a USB drive by a mount table of the run and chosen in the
// drive box as a user chooses it; clubs are ticked in the clubs list until
// about a thousand members are chosen.  Measured: the copy of the program
// and DATA files alone, and the whole run of the club check-out, with its
// phase B (the members locked) and the preparation of the copy read from
// the times its log lines appear; the key is released after each run.
// Each figure is the median of the runs.  The run stamps the folder: give
// it a copy.
//
//   bench_app_checkout_run [runs] [folder]     (default 3)
//
// The aims: phase B under 2 s; the preparation under 5 s; the copy's
// speed, the DATA folder's size and the whole run are reported.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/data_folder_rule.h"
#include "app/foundation/drives.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/general_helpers.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/maintenance/data_merge_dialog.h"
#include "bench/bench_folder.h"
#include "engine/access/query.h"
#include "bench/bench_maintenance.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/application.h"
#include "platform/ui/timers.h"

namespace {

using kbench::Clock;
using kbench::Ms;

bool StartsWith(const std::string& aText, const std::string& aStart) { return aText.rfind(aStart, 0) == 0; }

// The time each log line first appeared, by its start.
class TLogTimes {
 public:
  explicit TLogTimes(ks::TFormDataMergeDlg& aDlg) : FDlg(aDlg) {
    aDlg.cxMemo1->OnChange = [this](ks::TPersistent*) {
      const ks::TStringList lines = FDlg.LogLines();
      if (lines.Count() == 0) return;
      const std::string last = lines[lines.Count() - 1];
      FLines.push_back({last, Clock::now()});
    };
  }
  ~TLogTimes() { FDlg.cxMemo1->OnChange = nullptr; }
  TLogTimes(const TLogTimes&) = delete;
  TLogTimes& operator=(const TLogTimes&) = delete;
  // The time of the first line that starts with aStart after the line
  // aAfter (an index); aIndex gets its index.  False when none.
  bool Find(const std::string& aStart, size_t aAfter, Clock::time_point& aTime, size_t& aIndex) const {
    for (size_t i = aAfter; i < FLines.size(); ++i) {
      if (StartsWith(FLines[i].first, aStart)) {
        aTime = FLines[i].second;
        aIndex = i;
        return true;
      }
    }
    return false;
  }
  // The time of the last line before aIndex.
  Clock::time_point Before(size_t aIndex) const { return FLines[aIndex - 1].second; }

 private:
  ks::TFormDataMergeDlg& FDlg;
  std::vector<std::pair<std::string, Clock::time_point>> FLines;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  kbench::TQtMaintenanceBench bench(argc, argv, "bench_app_checkout_run", "ks-bench-checkout-run");
  const kbench::TScratchFolder& scratch = bench.Scratch;
  kbench::TStepDeadline& steps = bench.Steps;
  const std::string& data = bench.Data;
  ks::SetIsPrimaryDatabase(true);
  ks::SetDataPath(data);
  // The wizard runs only under the program's own file name; the run's copy
  // of the program file is this one.
  const std::filesystem::path program = scratch.Dir() / "prog" / ks::ProgramFileName;
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file("/proc/self/exe", program);
  ks::Application->ExeName = program.string();
  const std::filesystem::path target = scratch.Dir() / "target";
  std::filesystem::create_directories(target);
  const std::string root = std::filesystem::canonical(target).string() + "/";
  // This computer's drives as the wizard lists them: the system disk, and
  // the target as a USB stick.
  const std::string table = (scratch.Dir() / "mountinfo").string();
  {
    std::ofstream out(table);
    out << "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
        << "23 21 8:17 / " << root.substr(0, root.size() - 1) << " rw - vfat /dev/sdb1 rw\n";
  }
  ks::SetMountTableFile(table);
  // The user of the run, the only one logged in.
  {
    ksdb::TKSDBQuery q(nullptr);
    q.SetDatabaseName(ks::RavirDatabaseName);
    q.SetSQL("update DB_User set Is_Logged_In = False");
    q.ExecSQL();
    q.SetSQL("update DB_User set Is_Logged_In = True where User_ID = " + std::to_string(ks::CurrentUserID()));
    q.ExecSQL();
  }
  const double dataMB = static_cast<double>(ks::GetFolderSize(data)) / 1e6;

  // The overwrite question and the completion box are answered as they
  // come; any other box ends the run with its text.
  int completions = 0;
  ks::TTimer answer(nullptr);
  answer.SetInterval(10);
  answer.OnTimer = [&completions, &steps](ks::TPersistent*) {
    const std::string box = ks::qt::AnswerMessageBox(ks::mrYes);
    if (box.empty()) return;
    if (box.find("The Check-out procedure completed with") != std::string::npos) {
      ++completions;
    } else if (box.find("Secondary Database on") == std::string::npos) {
      std::printf("at the step %s, a box the run does not expect: %.300s\n", steps.Current().c_str(), box.c_str());
      steps.Stop(2);
    }
  };
  answer.SetEnabled(true);

  std::vector<double> copy, whole, phaseB, preparation;
  int members = 0;
  for (int round = 0; round < rounds; ++round) {
    steps.Step("show the window and choose", round);
    auto* d = ks::MakeForm<ks::TFormDataMergeDlg>(ks::Application);
    d->FSuppressEvents = false;
    d->Show();
    ks::Application->ProcessMessages();
    ks::Application->Dispatch(d->cxRadioButtonCheckOut, [d] { d->cxRadioButtonCheckOut->Click(); });
    auto* drives = d->cxDBShellComboBoxDrive;
    d->FillDriveList();
    const int drive = drives->Items.IndexOf(root);
    if (drive < 0) {
      std::printf("the drive box does not list %s\n", root.c_str());
      return 1;
    }
    ks::Application->Dispatch(drives, [drives, drive] { drives->UserSelect(drive); });
    ks::Application->Dispatch(d->cxRadioButtonClubNames, [d] { d->cxRadioButtonClubNames->Click(); });
    auto* clubs = d->cxCheckListBoxClubNames;
    for (int i = 0; i < clubs->Items.Count() && d->FNumberOfMembersSelected < 1000; ++i) {
      ks::Application->Dispatch(clubs, [clubs, i] { clubs->SetChecked(i, true); });
    }
    ks::Application->ProcessMessages();
    members = d->FNumberOfMembersSelected;
    if (d->DrivePath() != root || members == 0 || !d->cxButtonRun->Enabled()) {
      std::printf("the choices were not taken: drive \"%s\", %d members, %d users logged in, Run %s; %s; %s\n",
                  d->DrivePath().c_str(), members, d->FUsersLoggedIn, d->cxButtonRun->Enabled() ? "enabled" : "disabled",
                  d->cxLabelStep4->Caption().c_str(), d->cxLabelMessage->Caption().c_str());
      return 1;
    }

    steps.Step("the whole check-out", round, 900);
    const int completedBefore = completions;
    int32_t key = 0;
    {
      TLogTimes log(*d);
      auto t = Clock::now();
      d->RunCheckOut();
      whole.push_back(Ms(Clock::now() - t));
      key = d->FCheckoutKey;
      Clock::time_point lockStart, lockEnd, copyEnd, prepared;
      size_t a = 0, b = 0, c = 0;
      if (completions == completedBefore || !log.Find("Checking out members for", 0, lockStart, a) || a == 0 ||
          !log.Find(std::to_string(members) + " member records have been checked out", a, lockEnd, b) ||
          !log.Find("   Members checked out:", b, prepared, c)) {
        std::printf("the run did not complete; message \"%s\"\n", d->cxLabelMessage->Caption().c_str());
        return 1;
      }
      // From the verification's last line: the key, the group row, the
      // marks and the members locked.
      phaseB.push_back(Ms(lockEnd - log.Before(a)));
      // From the copy's last line to the list of members: the tables opened
      // again, the preparation, the groups shown, and the run's pause of
      // 0.1 s, taken off.
      copyEnd = log.Before(c);
      preparation.push_back(std::max(0.0, Ms(prepared - copyEnd) - 100.0));
    }
    if (key > 0) d->ReleaseCheckoutKey(key);

    // The copy alone, after the run: it closes the databases, and with them
    // the drive box's record.
    steps.Step("copy the files", round, 600);
    d->FSecondaryFolder = root + "Keystead";
    const auto t = Clock::now();
    if (!d->CreateFoldersAndCopyFiles()) {
      std::printf("the copy failed: %s\n", d->FCopyError.c_str());
      return 1;
    }
    copy.push_back(Ms(Clock::now() - t));
    std::printf("run %d: %d members, copy %.0f ms, phase B %.0f ms, preparation %.0f ms, whole run %.0f ms\n",
                round + 1, members, copy.back(), phaseB.back(), preparation.back(), whole.back());
    delete d;
  }
  answer.SetEnabled(false);
  steps.Step("report");
  const double copyMs = kbench::Median(copy);
  std::printf("DATA folder: %.1f MB; members checked out: %d\n", dataMB, members);
  std::printf("copy speed (program and DATA files): %.1f MB per second\n",
              copyMs > 0 ? dataMB / (copyMs / 1000.0) : 0.0);
  kbench::ReportMedian("the copy of the program and DATA files", copy, "reported");
  kbench::ReportMedian("phase B (the members locked)", phaseB, "under 2 s");
  kbench::ReportMedian("the preparation of the copy", preparation, "under 5 s");
  kbench::ReportMedian("the whole check-out run", whole, "reported");
  ks::SetMountTableFile("");
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
