// The apply of an update over the Qt backend (offscreen unless a display is
// set), over the builder's DATA folder of 5,000 sample members:
//   - the download of a 50 MB installer from the tests' local HTTPS server
//     on this computer (ks_test_https_server) and the check of its
//     signature, with the window let through at every block: the time, the
//     pumps and the longest gap between two of them;
//   - the system backup of every table into the program folder, behind its
//     status line.
// Each figure is the median of several runs.
//
//   bench_app_apply_update [runs [folder]]
//       (default 5 runs; a folder built before, copied into the run's own
//       folder, which the run changes, instead of a new one)
//
// The aims: the download and the check under 5 s, the window let through
// at least every 100 ms; the backup under 20 s.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/session_state.h"
#include "app/main/main_routines.h"
#include "app/updates/account_update_info_window.h"
#include "app/updates/https_download.h"
#include "app/updates/installer_signature.h"
#include "app/updates/update_server_module.h"
#include "app/updates/updates_registration.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "bench/piped_child.h"
#include "platform/qt/qtapp.h"
#include "platform/runtime/registryini.h"
#include "platform/ui/application.h"
#include "tests/support/https_server.h"

extern char** environ;

namespace {

using kbench::Clock;
using kbench::Ms;

constexpr int kMembers = 5000;
constexpr const char* kPublisher = "Quorvel Systems Test Publisher";

// The HTTPS server in a child process, configured through its stdin.
class TServer : public kbench::TPipedChild {
 public:
  TServer() : TPipedChild(KS_TEST_HTTPS_SERVER) {}
  std::string Ask(const std::string& aLine) {
    Send(aLine + "\n");
    return Line();
  }
};

// The main window's services without the program's end.
class TRoutines : public ks::TMainWindowRoutines {
 public:
  void EndRunningProgram() override {}
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const kbench::TScratchFolder scratch("ks-bench-apply-update");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_apply_update", scratch.Dir().string());
  const std::string data = scratch.Data();
  kbench::CopyOrBuildDataFolder(argc > 2 ? argv[2] : nullptr, data, kMembers, steps);

  steps.Step("make the certificates and the installer");
  namespace fs = std::filesystem;
  namespace https = kstest::https;
  const fs::path dir = scratch.Dir();
  const https::TCertificate ca = https::MakeCertificate({"Keystead Test CA", true});
  ca.WritePem((dir / "ca.pem").string());
  https::MakeCertificate({"localhost", false, https::TUse::Server, {"localhost"}}, &ca)
      .WritePem((dir / "server.pem").string(), (dir / "server.key").string());
  const https::TCertificate publisher = https::MakeCertificate(
      {kPublisher, false, https::TUse::CodeSigning, {}, 946684800, 3786912000}, &ca);
  const std::string installer = (dir / "installer").string();
  {
    std::ofstream out(installer, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (int i = 0; i < 50; ++i) out << block;
  }
  std::ofstream((dir / "installer.sig").string(), std::ios::binary) << https::SignDetached(installer, publisher);

  steps.Step("start the server");
  TServer server;
  server.Ask("cert\t" + (dir / "server.pem").string() + "\t" + (dir / "server.key").string());
  server.Ask("route\t/dl/updateKSdb5806\tfile\t" + installer);
  server.Ask("route\t/dl/updateKSdb5806.sig\tfile\t" + installer + ".sig");
  const std::string port = server.Ask("start");
  if (port.rfind("port ", 0) != 0) {
    std::printf("the server did not start: %s\n", port.c_str());
    return 1;
  }
  const std::string url = "https://localhost:" + port.substr(5) + "/dl/updateKSdb5806";

  steps.Step("open the data modules");
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend(), [] {});
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_apply_update", steps);
  TRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);
  ks::RegisterUpdatesWindows();
  ks::TRegistryIniFile settings;
  ks::SetSettingsIniFile(&settings);
  ks::SetVersion("5.8.0.5", 5805);
  const std::string programFolder = (dir / "program").string();
  fs::create_directories(programFolder);
  ks::SetExePath(programFolder);

  // The information window, its reads held back.
  ks::ReplaceRemoteReads([](ks::TFormAccountAndUpdateInfo&) {});
  auto* w = ks::MakeForm<ks::TFormAccountAndUpdateInfo>(ks::Application);
  ks::ReplaceRemoteReads(nullptr);
  w->cxProgressBarDownload->Show();

  std::vector<double> downloads, gaps, pumps, backups;
  for (int run = 0; run < runs; ++run) {
    steps.Step("download and check", run + 1);
    const std::string part = programFolder + "/updateKSdb5806.part";
    fs::remove(part);
    ks::THttpsOptions options;
    options.CAFile = (dir / "ca.pem").string();
    Clock::time_point last = Clock::now();
    double longest = 0;
    int count = 0;
    const char* phase = "the file";
    const char* longestIn = "";
    options.Progress = [&](int64_t Expected, int64_t Received) {
      w->InternetDownLoadURL1DownloadProgress(Expected, Received);
      const Clock::time_point now = Clock::now();
      if (Ms(now - last) > longest) longest = Ms(now - last), longestIn = phase;
      last = now;
      ++count;
    };
    const Clock::time_point t0 = Clock::now();
    std::string signature;
    try {
      ks::HttpsDownload(url, part, options);
      phase = "the signature's fetch";
      ks::HttpsGet(url + ".sig", options, [&](const char* d, size_t n) { signature.append(d, n); });
      ks::VerifyInstallerSignature(part, signature, {kPublisher, (dir / "ca.pem").string()}, 1798761600, [&] {
        ks::Application->ProcessMessages();
        const Clock::time_point now = Clock::now();
        if (Ms(now - last) > longest) longest = Ms(now - last), longestIn = "the check";
        last = now;
        ++count;
      });
    } catch (const std::exception& e) {
      std::printf("the download failed: %s\n", e.what());
      return 1;
    }
    downloads.push_back(Ms(Clock::now() - t0));
    gaps.push_back(longest);
    pumps.push_back(count);
    fs::remove(part);

    steps.Step("system backup", run + 1, 600);
    for (const auto& e : fs::directory_iterator(programFolder)) fs::remove(e.path());
    const Clock::time_point t1 = Clock::now();
    const bool ok = w->RunBackup();
    backups.push_back(Ms(Clock::now() - t1));
    if (!ok) {
      std::printf("the backup failed\n");
      return 1;
    }
    std::printf("run %d: download and check %.0f ms (%d pumps, longest gap %.1f ms in %s), backup %.0f ms\n",
                run + 1, downloads.back(), count, longest, longestIn, backups.back());
  }
  steps.Step("report");
  kbench::ReportMedian("the download and check of a 50 MB installer", downloads, "aim under 5 s");
  kbench::ReportMedian("the longest gap between two pumps during it", gaps, "aim under 100 ms");
  std::printf("the pumps during it: median %.0f\n", kbench::Median(pumps));
  kbench::ReportMedian("the system backup of every table", backups, "aim under 20 s");
  delete w;
  delete ks::DM2();
  ks::SetSettingsIniFile(nullptr);
  ks::SetFormManager(nullptr);
  return 0;
}
