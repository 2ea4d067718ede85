// The main window.  Its creation runs the start-up up to the login (the
// engine and the database, the DATA folder, maintenance mode, the shared
// tables and the login window); after a successful login it shows the
// user and the database role in its status bar.  It is the window
// manager's shell: the start-up creates the manager after the settings file
// and the "Windows" menu lists the windows the manager registers.  Closing
// it logs the user out, deletes the engine's temporary files, frees the
// manager and the settings file and closes the engine's sessions.  The
// header chooses the current club year and club date and pushes them to
// the open windows.  The tabs, the content updates and the rest of the
// start-up come later.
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
// Raised by a window while it sets itself up; change handlers that would
// query again then do nothing.
extern bool AppSettingUpForm;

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

  // ---- the current club year and club date (formmain_club_date.cpp)
  // Chooses the current club year (Administration) and club date (the
  // latest club date on or before today, else the year's first) and fills
  // the header and the home page's calendar captions.  Nothing is chosen
  // at the first start with an empty calendar.
  void SetCurrentClubSessionInfo();
  // The calendar's club years, newest first.
  void PopulateCurrentClubYear();
  // The club dates of CurrentClubYear, as date texts.
  void PopulateCurrentClubDate();
  // CurrentWeekNumber of the current date in the current year; 1 without.
  void SetCurrentWeekNumber();
  void SetCurrentClubQuarter();
  // Current_Meeting_Interval of the year (unchanged when it is unknown) and
  // the caption's word for it.
  void SetCurrentMeetingInterval(const std::string& aClubYear);
  // "Week 14", with " of <n>" when every club meets on one weekday and the
  // last-week-of-the-quarter note for weekly years; empty without a date.
  void SetCurrentWeekCaptions();
  // Takes both selectors into the session values; a failure is shown and
  // the current date's text put back, the session values unchanged.
  void ApplyCurrentClubDateSelection();
  // Spreads a new club year or date to the open windows and the home page.
  void RefreshDataAfterClubDateChange();
  // "(All)" and the current club year's clubs, "(All)" selected.
  void PopulateHomepageCalendarClubNames();
  // "Keystead Database - " and the church's name.
  void SetFormCaption();
  bool InProcessOfChangingClubYear() const { return FInProcessOfChangingClubYear; }
  bool InProcessOfChangingClubDate() const { return FInProcessOfChangingClubDate; }

  // ---- the home page, filled by its own routines
  void SetAttendanceStatistics() {}
  void RefreshHomePageVisitors() {}
  void RefreshHomePage() {}
  void FocusClubCalendarRowOfCurrentClubDate() {}

 protected:
  void Created() override;

 private:
  void FormCreate();
  void StartUpFailed(const std::exception& E);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void Timer1Timer(TPersistent* Sender);
  void WindowsItemClick(TPersistent* Sender);
  void cxComboBoxCurrentClubYearPropertiesChange(TPersistent* Sender);
  void cxComboBoxClubDatePropertiesChange(TPersistent* Sender);
  // OneClubSessionPerWeek of Administration and UseDefaultAreacode of
  // Option, as the start-up takes them.
  void ReadClubDateOptions();
  // The date selector's choice, or 0 when it is empty.
  TDateTime SelectedClubDate() const;

  std::unique_ptr<TRegistryIniFile> FSettingsIniFile;
  std::unique_ptr<TFormManager> FFormManager;
  TStringList FWindowsList;
  TComponentRef<TForm> FLastActiveForm;
  TFormSplash* FSplash = nullptr;
  bool FReleased = false;
  bool FInProcessOfChangingClubYear = false;
  bool FInProcessOfChangingClubDate = false;
};

}  // namespace ks
