// One start of the program over the Qt backend for a benchmark: the
// demonstration login typed as soon as its window shows, and the caller's
// step run once the main window is visible (the step ends the program).
// A box or a modal window other than the login ends the run with its text,
// as does a step of the start that takes longer than its bound.
#pragma once

#include <filesystem>
#include <functional>

#include "app/foundation/formlogin.h"
#include "app/foundation/session_state.h"
#include "app/keystead/program.h"
#include "app/main/formmain.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/ui.h"

namespace kbench {

struct TQtStartTimes {
  Clock::time_point Entry, LoginShown, Clicked, MainShown;
  bool ReachedMainWindow = false;
};

// Runs the program entry once with dir/keystead as the program's path;
// OnMainShown must close the main window or end the program (it names its
// own steps on aSteps).
inline TQtStartTimes RunProgramToMainWindow(const char* aBench, TStepDeadline& aSteps,
                                            const std::filesystem::path& dir,
                                            const std::function<void(ks::TFormMain*)>& OnMainShown) {
  ks::ResetSessionState();
  ks::TApplication app(ks::qt::MakeQtBackend());
  app.ExeName = (dir / "keystead").string();
  aSteps.Step("start the program to the login window");
  const TUnexpectedModalWatch boxes(aBench, aSteps,
                                    [](const ks::TForm& f) { return dynamic_cast<const ks::TFormLogin*>(&f) != nullptr; });
  TQtStartTimes times;
  bool typed = false;
  ks::TTimer driver(nullptr);
  driver.SetInterval(1);
  driver.OnTimer = [&](ks::TPersistent*) {
    auto* login = dynamic_cast<ks::TFormLogin*>(ks::Application->FindForm("TFormLogin"));
    if (!typed && login != nullptr && login->Visible()) {
      times.LoginShown = Clock::now();
      typed = true;
      login->editUserName->SetText("demo");
      login->editPassword->SetText("Welcome2026");
      times.Clicked = Clock::now();
      aSteps.Step("log in to the main window");
      ks::Application->Dispatch(login->btnOK, [login] { login->btnOK->Click(); });
      return;
    }
    auto* main = dynamic_cast<ks::TFormMain*>(ks::Application->MainForm());
    if (times.ReachedMainWindow || main == nullptr || !main->Visible()) return;
    times.MainShown = Clock::now();
    times.ReachedMainWindow = true;
    driver.SetEnabled(false);
    aSteps.Step("the main window shown");
    OnMainShown(main);
  };
  driver.SetEnabled(true);
  times.Entry = Clock::now();
  ks::RunKeysteadProgram();
  return times;
}

}  // namespace kbench
