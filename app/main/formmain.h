// The main window.  Its creation runs the start-up up to the login (the
// engine and the database, the DATA folder, maintenance mode, the shared
// tables and the login window); after a successful login it shows the
// user and the database role in its status bar.  It is the window
// manager's shell: the start-up creates the manager after the settings file
// and the "Windows" menu lists the windows the manager registers.  Closing
// it logs the user out, deletes the engine's temporary files, frees the
// manager and the settings file and closes the engine's sessions.  The tabs, the club year and club date, the
// content updates and the rest of the start-up come later.
#pragma once

#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/main/main_routines.h"
#include "layouts/TFormMain.layout.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/application.h"

namespace ks {

class TFormSplash;

// True while the main window starts up; change handlers then do nothing.
extern bool MainFormIsLoading;

class TFormMain : public TFormMainLayout<TFormMain>, public TMainWindowRoutines, public IMainWindowShell {
  friend TFormMainLayout;

 public:
  using TFormMainLayout::TFormMainLayout;
  ~TFormMain() override;

  bool MainWindowVisible() override { return Visible(); }
  void SetStatusBar() override;
  void SetMinuteTimerEnabled(bool Value) override;

  // ---- IMainWindowShell
  TForm* ShellForm() override { return this; }
  TStrings& WindowsList() override { return FWindowsList; }
  // Rebuilds the "Windows" menu from the list: the count line, then one
  // item per window that brings it up.
  void SetdxBarListWindowsCaption() override;
  void SwitchMinuteTimerOn() override { SetMinuteTimerEnabled(true); }
  // No skins yet: always the native look.
  bool UsesNativeStyle() override { return true; }
  TForm* LastActiveForm() override { return FLastActiveForm.Get(); }
  void SetLastActiveForm(TForm* aForm) override { FLastActiveForm = aForm; }
  void LongProcessPrepare(TDataSet* aDataSet, int aMaxNum) override;
  void LongProcessProgress(int aProgressValue) override;
  void LongProcessProgress() override;
  void LongProcessCleanup(TDataSet* aDataSet) override;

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
  void WindowsItemClick(TPersistent* Sender);

  std::unique_ptr<TRegistryIniFile> FSettingsIniFile;
  std::unique_ptr<TFormManager> FFormManager;
  TStringList FWindowsList;
  TComponentRef<TForm> FLastActiveForm;
  TFormSplash* FSplash = nullptr;
  bool FReleased = false;
};

}  // namespace ks
