// The main window.  Its creation runs the start-up up to the login (the
// engine and the database, the DATA folder, maintenance mode, the shared
// tables and the login window); after a successful login it shows the
// user and the database role in its status bar.  Closing it logs the user
// out, deletes the engine's temporary files, frees the settings file and
// closes the engine's sessions.  The tabs, the club year and club date, the
// content updates and the rest of the start-up come later.
#pragma once

#include <memory>
#include <string>

#include "app/main/main_routines.h"
#include "layouts/TFormMain.layout.h"
#include "platform/runtime/registryini.h"

namespace ks {

class TFormSplash;

// True while the main window starts up; change handlers then do nothing.
extern bool MainFormIsLoading;

class TFormMain : public TFormMainLayout<TFormMain>, public TMainWindowRoutines {
  friend TFormMainLayout;

 public:
  using TFormMainLayout::TFormMainLayout;
  ~TFormMain() override;

  bool MainWindowVisible() override { return Visible(); }
  void SetStatusBar() override;
  void SetMinuteTimerEnabled(bool Value) override;

  // Shows the login window; a failed login sets FLoginFailed (and, during
  // Switch Users, shuts the program down at once).
  void ShowLoginDialog();
  // Ends the program after a failed login, freeing what the start-up made.
  void ShutDownAfterFailedLogin();
  // True when the start-up ended the program.
  bool ProgramEnded() const { return FProgramEnded; }
  // Frees the settings file and closes every engine session: the end of
  // every way the program stops.
  void ReleaseSharedObjects();

 protected:
  void Created() override;

 private:
  void FormCreate();
  void StartUpFailed(const std::exception& E);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void Timer1Timer(TPersistent* Sender);

  std::unique_ptr<TRegistryIniFile> FSettingsIniFile;
  TFormSplash* FSplash = nullptr;
  bool FReleased = false;
};

}  // namespace ks
