// The update check and the update history over the Qt backend (offscreen
// unless a display is set), over the builder's DATA folder of 5,000 sample
// members, with the maker's server played by the tests' small server on
// this computer (ks_test_remote_server, serving "Customer Database" from
// the tests' script):
//   - the information window made to shown, its reads held back (no
//     remote call);
//   - the remote reads: the connection and login, the offer of 5.8.0.5,
//     the news, the global message and the stamp of the check;
//   - the update history over 400 rows opened to shown.
// Each figure is the median of several runs.
//
//   bench_app_update_check [runs [folder]]
//       (default 7 runs; a folder built before, copied into the run's own
//       folder, which the run changes, instead of a new one)
//
// The aims: under 150 ms to show the information window, under 1 s for
// the remote reads, under 150 ms to show the history.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/lookup_renames.h"
#include "app/main/main_routines.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/update_history_window.h"
#include "app/updates/update_server_module.h"
#include "app/updates/updates_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "bench/piped_child.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/application.h"

extern char** environ;

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;

// The small server in a child process, configured through its stdin.
class TServer : public kbench::TPipedChild {
 public:
  explicit TServer(const std::string& aConfig) : TPipedChild(KS_TEST_REMOTE_SERVER) { Send(aConfig + "start\n"); }
};

void Exec(const std::string& aSql) {
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName(ks::RavirDatabaseName);
  q.SetSQL(aSql);
  q.ExecSQL();
}

// Lets the window lay itself out and paint.
void Shown() {
  ks::Application->ProcessMessages();
  ks::qt::TurnEventLoop();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const kbench::TScratchFolder scratch("ks-bench-update-check");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_update_check", scratch.Dir().string());
  const std::string data = scratch.Data();
  kbench::CopyOrBuildDataFolder(argc > 2 ? argv[2] : nullptr, data, kMembers, steps);

  steps.Step("start the server");
  const std::string serverFolder = (scratch.Dir() / "server").string();
  std::filesystem::create_directories(serverFolder);
  TServer server(std::string("key bench-wire-key\nuser bench\tbench-login\ndatabase Customer Database\t") +
                 serverFolder + "\nscript Customer Database\t" KS_SOURCE_DIR
                 "/tests/fixtures/remote/customer_database.sql\n");
  const std::string port = server.Line();
  if (port.rfind("port ", 0) != 0) {
    std::printf("the server did not start: %s\n", port.c_str());
    return 1;
  }

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_update_check", steps);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterUpdatesWindows();
  ks::TRegistryIniFile settings;
  ks::SetSettingsIniFile(&settings);
  settings.WriteString("Keystead", "UpdateServerHost", "localhost");
  settings.WriteInteger("Keystead", "UpdateServerPort", std::stoi(port.substr(5)));
  settings.WriteString("Keystead", "UpdateServerUser", "bench");
  settings.WriteString("Keystead", "UpdateServerPassword", "bench-login");
  settings.WriteString("Keystead", "UpdateServerEncryptionPassword", "bench-wire-key");
  ks::SetVersion("5.8.0.5", 5805);
  Exec("update Administration set Version = '5.8.0.5'");
  ks::SetIsPrimaryDatabase(true);
  // 400 rows of history.
  for (int id = 1000; ks::TLookupRenames::GetRecordCountOfTable("Update_History") < 400; ++id)
    Exec("insert into Update_History (Update_ID, Update_Applied, Update_Success, Update_Applied_To_Version, "
         "Update_Description) values (" + std::to_string(id) + ", True, True, '5.8.0.5', 'Bench row')");

  std::vector<double> shown, reads, history;
  for (int run = 0; run < runs; ++run) {
    steps.Step("information window", run + 1);
    ks::ReplaceRemoteReads([](ks::TFormAccountAndUpdateInfo&) {});
    Clock::time_point t0 = Clock::now();
    auto* w = ks::MakeForm<ks::TFormAccountAndUpdateInfo>(ks::Application);
    Shown();
    shown.push_back(Ms(Clock::now() - t0));
    ks::ReplaceRemoteReads(nullptr);

    steps.Step("remote reads", run + 1);
    t0 = Clock::now();
    w->StartRemoteDatabaseConnection();
    Shown();
    reads.push_back(Ms(Clock::now() - t0));
    if (!w->Connected()) {
      std::printf("the reads failed\n");
      return 1;
    }
    w->Close();
    Shown();

    steps.Step("update history", run + 1);
    t0 = Clock::now();
    ks::TForm* h = ks::TFormManager::CreateDialog("TFormUpdateHistoryDlg", ks::Application);
    h->Show();
    Shown();
    history.push_back(Ms(Clock::now() - t0));
    std::printf("run %d: window %.0f, reads %.0f, history (%d rows) %.0f ms\n", run + 1, shown.back(), reads.back(),
                static_cast<ks::TFormUpdateHistoryDlg*>(h)->tvUpdateHistory->RowCount(), history.back());
    h->Close();
    Shown();
  }
  steps.Step("report");
  kbench::ReportMedian("the information window made to shown", shown, "aim under 150 ms");
  kbench::ReportMedian("the remote reads against the local server", reads, "aim under 1 s");
  kbench::ReportMedian("the update history over 400 rows opened to shown", history, "aim under 150 ms");
  delete ks::DM2();
  ks::SetSettingsIniFile(nullptr);
  ks::SetFormManager(nullptr);
  return 0;
}
