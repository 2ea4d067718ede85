// The database utilities over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members (or a folder
// named on the command line): the window created to shown, the table
// verification (it runs before every backup), the backup of every table
// into one file, the restore of that file, the check of the automatic keys
// and the OPTIMIZE TABLE loop (each table's time and the total).  Each
// figure is the median of the runs.
//
//   bench_app_database_utilities [runs] [folder]     (default 3)
//
// The aims: under 150 ms to show; the verification under 10 s; the backup
// under 20 s and the restore under 20 s.  The key check and the loop have
// none.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/dm0.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/main/main_routines.h"
#include "app/maintenance/database_utilities_dialog.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

// Counts only the files directly in the folder, since the iterator does not go into subfolders.
// aFiles is an output that is set to 0 first, so the caller's old value does not matter; an empty
// folder gives 0 bytes and 0 files.
uintmax_t FolderBytes(const std::string& aFolder, int& aFiles) {
  uintmax_t bytes = 0;
  aFiles = 0;
  for (const auto& e : std::filesystem::directory_iterator(aFolder)) {
    if (!e.is_regular_file()) continue;
    bytes += e.file_size();
    ++aFiles;
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi reads text that is not a number as 0, and max lifts that to 1, so "x", "0" and "-4" all
  // give one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const kbench::TScratchFolder scratch("ks-bench-database-utilities");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_database_utilities", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const ks::TTempFilesInMemory buildTemp("ks-bench");
  const std::string data = kbench::QtBenchDataFolder(argc, argv, 2, scratch, 5000);
  int files = 0;
  const uintmax_t bytes = FolderBytes(data, files);
  std::printf("the DATA folder: %.1f MB in %d files\n", static_cast<double>(bytes) / (1024.0 * 1024.0), files);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  ks::TRegistryIniFile settings;
  ks::SetSettingsIniFile(&settings);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  // Both arguments carry the same version: 5, 08, 00 and 05 run together give 5080005, so they
  // have to be changed together.
  ks::SetVersion("5.8.0.5", 5080005);
  const std::string backups = (scratch.Dir() / "backups").string();
  std::filesystem::create_directories(backups);

  // Held by pointer because the watch has to be dropped in mid-round, before the restore shows a
  // box the bench expects, and made anew afterwards.
  auto boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_database_utilities", steps);
  std::vector<double> shown, verification, backup, restore, keys, loop;
  // Keyed by table name, so the report comes out in name order. A table gets an entry only once an
  // OPTIMIZE TABLE on it has succeeded.
  std::map<std::string, std::vector<double>> perTable;
  for (int round = 0; round < rounds; ++round) {
    // The state is shared outside the window, so it is put back to its defaults; otherwise a
    // VerificationError from before would still be there when this round tests it.
    ks::DatabaseUtilitiesState() = {};
    steps.Step("show the window", round);
    auto t = Clock::now();
    auto* d = ks::MakeForm<ks::TFormDatabaseUtilitiesDlg>(ks::Application);
    d->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    shown.push_back(Ms(Clock::now() - t));

    steps.Step("verify the tables", round, 600);
    t = Clock::now();
    d->RunTableVerification();
    verification.push_back(Ms(Clock::now() - t));
    // The verification's outcome is read from the shared state, not from a return value. A failure
    // ends the bench, as the later steps work on the same tables.
    if (ks::DatabaseUtilitiesState().VerificationError) {
      std::printf("the verification failed\n");
      return 1;
    }

    steps.Step("back up", round, 600);
    d->cxButtonEditBackupPath->SetText(backups);
    // The round number keeps the backups apart, so the existence test below cannot be met by an
    // earlier round's file.
    d->cxTextEditBackupFilename->SetText("Bench " + std::to_string(round));
    d->cxCheckBoxIncludeEXE->SetChecked(false);
    // The clock starts before the switch to maintenance mode, so the backup figure includes it;
    // the restore is timed the same way.
    t = Clock::now();
    routines.InvokeMaintenanceModeWithoutMessageDlg();
    d->RunBackup();
    backup.push_back(Ms(Clock::now() - t));
    // Rebuilds the name expected of the backup: in round 0 it is "Bench 0", a space, the date text
    // and ".bkp". The restore step reads this same file.
    const std::string file = backups + "/Bench " + std::to_string(round) + " " + ks::DateTextForFileNames(ks::UiNow()) + ".bkp";
    if (!std::filesystem::exists(file)) {
      std::printf("no backup file %s\n", file.c_str());
      return 1;
    }

    steps.Step("check the keys", round, 600);
    t = Clock::now();
    d->VerifyPrimaryKeyValues();
    keys.push_back(Ms(Clock::now() - t));

    steps.Step("optimize every table", round, 1800);
    t = Clock::now();
    d->RunOptimize();
    loop.push_back(Ms(Clock::now() - t));
    // The window is deleted by hand here; the restore further down makes a new one and reuses the
    // pointer.
    delete d;

    // Each table's OPTIMIZE TABLE on its own.
    steps.Step("optimize each table", round, 1800);
    {
      // The names are copied into a vector and the query closed before the first OPTIMIZE TABLE,
      // so this list is not still being read while tables are worked on. SystemTable, which
      // supplies the names, is left out.
      ksdb::TKSDBQuery names(nullptr);
      names.SetDatabaseName(ks::RavirDatabaseName);
      names.SetSQL("select PhysicalTableName from SystemTable where PhysicalTableName <> 'SystemTable'");
      names.Open();
      std::vector<std::string> tables;
      for (names.First(); !names.Eof(); names.Next()) tables.push_back(names.Fields().Fields(0)->AsString());
      names.Close();
      for (const std::string& name : tables) {
        ksdb::TKSDBQuery q(nullptr);
        q.SetDatabaseName(ks::RavirDatabaseName);
        q.SetSQL("OPTIMIZE TABLE \"" + name + "\" NOBACKUP");
        const auto t1 = Clock::now();
        // A table that fails is printed and skipped without a time. If it fails in one of three
        // rounds, its median is taken over the other two; if it fails in all of them, it is
        // missing from the report and the total.
        try {
          q.ExecSQL();
        } catch (const std::exception& e) {
          std::printf("%s: %s\n", name.c_str(), e.what());
          continue;
        }
        perTable[name].push_back(Ms(Clock::now() - t1));
      }
    }

    steps.Step("restore", round, 600);
    d = ks::MakeForm<ks::TFormDatabaseUtilitiesDlg>(ks::Application);
    d->SetIsRestoreOnly(true);
    d->Show();
    ks::Application->ProcessMessages();
    d->cxButtonEditBackupFileToRestore->SetText(file);
    // The restore goes into the DATA folder the program is running on, so the next round works on
    // the restored tables.
    d->cxButtonEditRestorePath->SetText(data);
    ks::TKey enter = ks::VK_RETURN;
    // The key handler is called directly, so the window receives the file name as if Enter had
    // been pressed in the box.
    d->cxButtonEditBackupFileToRestore->OnKeyDown(d->cxButtonEditBackupFileToRestore, enter, 0);
    // The box that tells of the restore is answered as it shows.
    boxes.reset();
    // The answer is arranged before RunRestore is called, because a modal box holds up the call
    // until it is answered. The watch is off by now, as it would take this box for one nobody
    // answers.
    ks::qt::AnswerNextMessageBoxYes();
    t = Clock::now();
    routines.InvokeMaintenanceModeWithoutMessageDlg();
    d->RunRestore();
    restore.push_back(Ms(Clock::now() - t));
    delete d;
    boxes = std::make_unique<kbench::TUnexpectedModalWatch>("bench_app_database_utilities", steps);
    // The user is set again after each restore, so the next round does not depend on what the
    // restore left of the session.
    ks::SetCurrentUser(100, "Demo", "Demonstration Administrator", "Administrator", 2);
  }
  steps.Step("report");
  kbench::ReportMedian("the window created to shown", shown, "under 150 ms");
  kbench::ReportMedian("the table verification", verification, "under 10 s");
  kbench::ReportMedian("the backup (stray files, verification, the file)", backup, "under 20 s");
  kbench::ReportMedian("the restore", restore, "under 20 s");
  kbench::ReportMedian("the check of the automatic keys", keys, "none");
  kbench::ReportMedian("the OPTIMIZE TABLE loop", loop, "none");
  // The total is the sum of the tables' medians, not the median of whole passes: medians of 2.0
  // and 3.5 ms give 5.5 ms. It can therefore differ from the loop's figure above.
  double total = 0;
  for (const auto& [name, times] : perTable) {
    const double median = Median(times);
    total += median;
    std::printf("  OPTIMIZE TABLE %-32s %9.1f ms\n", name.c_str(), median);
  }
  std::printf("  every table, one after the other     %9.1f ms\n", total);
  boxes.reset();
  // The form manager and the settings are locals of main that were registered globally, so both
  // registrations are cleared before the objects are destroyed.
  ks::SetFormManager(nullptr);
  ks::SetSettingsIniFile(nullptr);
  return 0;
}
