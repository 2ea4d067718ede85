// The program's start over the Qt backend (offscreen unless a display is
// set): the time from the program entry to the login window shown, and from
// the "Log In" click to the main window shown, each the median of several
// runs, over the starting DATA folder with 5,000 members added.
//
//   bench_startup [runs]          (default 7)
//
// The aim is under a second for each.  The builder's folder holds no
// members yet, so this adds them itself.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/datafolder.h"
#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "app/main/formmain.h"
#include "app/main/program.h"
#include "bench/bench_timing.h"
#include "engine/access/database.h"
#include "engine/access/query.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

constexpr int kMembers = 5000;

void AddMembers(const std::string& folder) {
  ksdb::TKSDBDatabase db(nullptr);
  db.SetDatabaseName("Bench");
  db.SetDirectory(folder);
  db.Open();
  db.StartTransaction();
  ksdb::TKSDBQuery q(nullptr);
  q.SetDatabaseName("Bench");
  q.SetSQL(
      "insert into Person (First_Name, Last_Name, Filing_Name, Member_Type, Status) "
      "values (:vFirst, :vLast, :vFiling, :vType, 'Active')");
  for (int i = 0; i < kMembers; ++i) {
    const std::string first = "First" + std::to_string(i), last = "Last" + std::to_string(i % 900);
    q.ParamByName("vFirst")->SetAsString(first);
    q.ParamByName("vLast")->SetAsString(last);
    q.ParamByName("vFiling")->SetAsString(last + ", " + first);
    q.ParamByName("vType")->SetAsString(i % 8 == 0 ? "Leader" : "Clubber");
    q.ExecSQL();
  }
  db.Commit();
  db.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ks::qt::TQtHost host(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ks-bench-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "config");
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const std::string data = (dir / "Data").string();
  ks::BuildDataFolder(data, ks::DefaultDataFolderSource());
  AddMembers(data);

  std::vector<double> toLogin, toMain;
  for (int run = 0; run < runs; ++run) {
    ks::ResetSessionState();
    ks::TApplication app(ks::qt::MakeQtBackend());
    app.ExeName = (dir / "keystead").string();
    Clock::time_point entry, loginShown, clicked, mainShown;
    bool typed = false, done = false;
    ks::TTimer driver(nullptr);
    driver.SetInterval(1);
    driver.OnTimer = [&](ks::TPersistent*) {
      auto* login = dynamic_cast<ks::TFormLogin*>(ks::Application->FindForm("TFormLogin"));
      if (!typed && login != nullptr && login->Visible()) {
        loginShown = Clock::now();
        typed = true;
        login->editUserName->SetText("demo");
        login->editPassword->SetText("Welcome2026");
        clicked = Clock::now();
        ks::Application->Dispatch(login->btnOK, [login] { login->btnOK->Click(); });
        return;
      }
      auto* main = dynamic_cast<ks::TFormMain*>(ks::Application->MainForm());
      if (!done && main != nullptr && main->Visible()) {
        mainShown = Clock::now();
        done = true;
        driver.SetEnabled(false);
        main->Close();
      }
    };
    driver.SetEnabled(true);
    entry = Clock::now();
    ks::RunKeysteadProgram();
    if (!done) {
      std::fprintf(stderr, "run %d did not reach the main window\n", run + 1);
      return 1;
    }
    toLogin.push_back(Ms(loginShown - entry));
    toMain.push_back(Ms(mainShown - clicked));
    std::printf("run %d: entry to login %.1f ms, Log In to main window %.1f ms\n", run + 1, toLogin.back(),
                toMain.back());
  }
  std::printf("median over %d runs (%d members): entry to login window %.1f ms, Log In to main window %.1f ms "
              "(aim: under 1000 ms each)\n",
              runs, kMembers, Median(toLogin), Median(toMain));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
