// The main window.  Its creation runs the whole start-up: the engine and
// the database, the DATA folder, maintenance mode, the shared tables, the
// login, the version check with the content updates, the first start, the
// club year and club date, the folders, the start-up reminders and the
// minute timer.  Its close query asks "Exit the Database?" with the
// reminders and logs the user out; its close handler deletes the engine's
// temporary files, frees the manager, the settings file and the award run
// state and closes the engine's sessions.  The minute timer coordinates the
// copies of the program on one DATA folder (maintenance mode, accounts
// reset elsewhere).  It is the window manager's shell: the main tabs on
// which the lists dock, the "Windows" list, the menus, the member search,
// the per-user size, tab position and skin, and the kiosk.  The home page's
// contents are the home page's routines.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/foundation/form_manager.h"
#include "app/foundation/main_window_shell.h"
#include "app/main/main_routines.h"
#include "platform/chart/chart.h"
#include "platform/grid/grid.h"
#include "platform/ui/dbctrls.h"
#include "layouts/TFormMain.layout.h"
#include "platform/runtime/registryini.h"
#include "platform/runtime/stringlist.h"
#include "platform/ui/application.h"

namespace ks {

class TFormSplash;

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
  void EndRunningProgram() override;
  void AddLineToLogMemo(const std::string& aLine) override;
  void ClearLogMemo() override;
  std::vector<std::string> LogMemoLines() const override;

  // ---- IMainWindowShell
  TForm* ShellForm() override { return this; }
  TStrings& WindowsList() override { return FWindowsList; }
  // Rebuilds the "Windows" menu from the list: the count line, then one
  // item per window that brings it up.
  void SetdxBarListWindowsCaption() override;
  void SwitchMinuteTimerOn() override { SetMinuteTimerEnabled(true); }
  // True while the native look is on (no skin).
  bool UsesNativeStyle() override { return FUsesNativeStyle; }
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
  // The caption ("Keystead Database - " and the church's name, left alone
  // in maintenance mode) and the user, date and database texts of the
  // status bar.
  void SetFormCaption() override;
  bool InProcessOfChangingClubYear() const { return FInProcessOfChangingClubYear; }
  bool InProcessOfChangingClubDate() const { return FInProcessOfChangingClubDate; }

  // ---- the life cycle (formmain_lifecycle.cpp)
  // Stores the window's top, left and (in its normal state, narrower than
  // the work area) size in the user's DB_User row.
  void SaveMainFormSizeAndPosition();
  // One minute: pending edits, maintenance mode, accounts reset elsewhere.
  void Timer1Timer(TPersistent* Sender);
  // The actions of the menus.
  void ActionExitExecute(TPersistent* Sender);
  void ActionSwitchUsersExecute(TPersistent* Sender);
  void ActionCloseAllExecute(TPersistent* Sender);
  void ActionCloseAllUpdate(TPersistent* Sender);
  void ActionShowUsersLoggedInExecute(TPersistent* Sender);
  void ActionInvokeMaintenanceModeExecute(TPersistent* Sender);
  void ActionAdministratorOnlyUpdate(TPersistent* Sender);
  // The status bar's panels: version, data folder, progress bar, then the
  // texts of SetFormCaption.
  static constexpr int VersionPanel = 0;
  static constexpr int DataPanel = 1;
  static constexpr int UserPanel = 3;
  static constexpr int DatePanel = 4;
  static constexpr int DatabasePanel = 5;

  // ---- the shell (formmain_shell*.cpp)
  // The layout of the start and of Switch Users: size and position, tabs,
  // the home page's layout, the skin, the update offer, the Admin tab, the
  // speed-check values and the screen check.
  void InitializeMainFormLayout();
  // The user's stored size and position (maximized below 940 wide), the
  // home page's page and the tab position.
  void RestoreMainFormSizeAndPosition();
  // The notice of a screen smaller than 1024 x 600.
  void CheckScreenResolution();
  // The Inventory tab only in the Primary.
  void SetInventoryTabVisibility();
  // Stores "tpLeft", "tpRight", "tpTop" or "tpBottom" in the user's row.
  void SaveMainTabPosition(const std::string& aPosition);
  // Runs the tab-position action of the stored text; any other text: Left.
  void SetTabPositionFromText(const std::string& aText);
  // "Native" or "Office11": the native look; otherwise the named skin
  // (Winter, BlueSky, Spring and Summer by their skins' names).  Stores it.
  void ApplySkin(const std::string& aSkinName);
  void SaveUserSkin();
  void ApplyUserSkin();
  // The skin applied; empty with the native look.
  const std::string& SkinName() const { return FSkinName; }
  std::string CurrentSkinName() override { return FSkinName; }
  // AutoCheckAttend of Option, as the layout set-up read it.
  bool AutoCheckAttend() const { return FAutoCheckAttend; }
  void SetAutoCheckAttend(bool Value) { FAutoCheckAttend = Value; }
  // The members whose names contain the search box's text: one opens, more
  // go through the member picker, none is said.
  void SearchMembers();
  void SelectFirstMainTab();
  // Hides (or shows again) the menu bar, the tool bar, the header bar and
  // the background panel; the window is borderless while they are hidden.
  void HideMainFormComponentsForKioskMode(bool ShouldHide);
  // Makes the kiosk window and embeds it, client-aligned and borderless,
  // in the maximized main window.  A kiosk account without a kiosk window
  // is told so and the program ends.
  void InvokeKioskMode();
  // The check-in kiosk embedded in the main window, or null.
  TForm* KioskForm() const { return FKioskForm.Get(); }
  // The labels of tabs whose window is missing, by tab name.
  TLabel* NotAvailableLabel(const std::string& aTabSheetName) const;

  // ---- the home page (home_page.cpp, home_page_chart.cpp)
  // Binds the page's data sources and the main tabs' home refresh.
  void CreateHomePage();
  // Administration, the calendar grid, the chart, the handbook alerts, the
  // visitors, the birthdays and (unless loading) the caption.
  void RefreshHomePage();
  void RefreshHomePageAttendance() override { RefreshHomePage(); }
  // Nothing while MainFormIsLoading.  The minute timer is off and the grid
  // frozen while the flagged club dates are recounted; both come back on
  // every way out.
  void RefreshClubCalendarGrid();
  void SetAttendanceStatistics();
  void FocusClubCalendarRowOfCurrentClubDate();
  void RefreshHomePageChart();
  void LoadChartSettings();
  void SaveChartSettings();
  void RefreshHomePageBooks();
  void RefreshHomePageVisitors();
  void RefreshHomePageBirthdays();
  void SetBirthdaysCaption(const std::string& aCaption);
  // Image 201 on the Notes tab exactly when the notes are not empty.
  void SetHomepageNotesTabImage();
  // The layout set-up's home steps: before the login's result (the default
  // calendar layout file, the birthdays box's limits, the user's calendar
  // layout) and after a good login (the user's sizes, the refresh, the
  // Notes image).
  void InitializeHomePageLayout();
  void InitializeHomePageAfterLogin();
  // Home or Reports shown with the attendance flagged: the grid, the chart
  // and the alerts again.
  void RefreshHomePageOnMainTabChange();
  void ActionSaveHomepageLayoutExecute(TPersistent* Sender);
  void ActionResetHomepageLayoutExecute(TPersistent* Sender);
  void ActionRefreshExecute(TPersistent* Sender);
  void ActionPrintCalendarExecute(TPersistent* Sender);
  void cxPageControlClubCalendarAndNotesChange(TPersistent* Sender = nullptr);
  void cxPageControlClubCalendarAndNotesResize(TPersistent* Sender);
  void dxBarComboShowDatesChange(TPersistent* Sender);
  void dxBarComboHomepageCalendarClubNamesChange(TPersistent* Sender);
  void dxBarButtonExpandClick(TPersistent* Sender);
  void dxBarButtonCollapseClick(TPersistent* Sender);
  void dxBarButtonGroupByBoxClick(TPersistent* Sender);
  void dxBarButtonInfoClick(TPersistent* Sender);
  void dxBarButtonResetGridLayoutClick(TPersistent* Sender);
  void dxBarButtonSaveGridLayoutClick(TPersistent* Sender);
  void dxBarButtonRestoreDefaultGridLayoutClick(TPersistent* Sender);
  void dxBarButtonBarChartClick(TPersistent* Sender);
  void dxBarButtonLineChartClick(TPersistent* Sender);
  void dxBarButtonShowLeadersClick(TPersistent* Sender);
  void dxBarButtonView3DClick(TPersistent* Sender);
  void dxBarButtonLegendClick(TPersistent* Sender);
  void dxBarButtonLegendTopClick(TPersistent* Sender);
  void dxBarButtonLegendBottomClick(TPersistent* Sender);
  void dxBarButtonLegendLeftClick(TPersistent* Sender);
  void dxBarButtonLegendRightClick(TPersistent* Sender);
  void cxGridBirthdaysTV1DblClick(TPersistent* Sender);
  void cxGridBirthdaysTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridVisitorsTV1DblClick(TPersistent* Sender);
  void cxGridVisitorsTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridBooksTV1DblClick(TPersistent* Sender);
  void cxGridBooksTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxGridFinishedBooksTV1DblClick(TPersistent* Sender);
  void cxGridFinishedBooksTV1KeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void cxDBMemoHomepageNotesExit(TPersistent* Sender);
  // The print preview of the grid last previewed.
  void dxBarButton1Click(TPersistent* Sender);
  // The calendar grid's layout as the program was built with it.
  std::string FDesignedCalendarLayout;

 protected:
  void Created() override;

 private:
  void FormCreate();
  // Steps 19 to 33 of the start-up, after a successful login; false when
  // the program ended on the way.
  bool FinishStartUp();
  // The version check: true when the content updates are due; ends the
  // program when the user declines an older program.
  bool CheckProgramVersion();
  // The content updates in maintenance mode (when a runner is registered).
  void RunContentUpdates(bool RunUpdatesNow);
  void ResetAfterFirstTimeLogin();
  void ReadFolderSettings();
  void StartUpFailed(const std::exception& E);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  // The question of the close query with its reminders.
  std::string ExitQuestion();
  // The close handler's releases (also without the close query).
  void ReleaseAtClose();
  // The maintenance countdown of one tick in maintenance mode.
  void MaintenanceModeTick();
  void ShowUserText(const std::string& FullName);
  void WindowsItemClick(TPersistent* Sender);
  void cxComboBoxCurrentClubYearPropertiesChange(TPersistent* Sender);
  void cxComboBoxClubDatePropertiesChange(TPersistent* Sender);
  // OneClubSessionPerWeek of Administration and UseDefaultAreacode of
  // Option, as the start-up takes them.
  void ReadClubDateOptions();
  // The date selector's choice, or 0 when it is empty.
  TDateTime SelectedClubDate() const;

  // ---- the shell's handlers (formmain_shell*.cpp)
  void CreateShellMenus();
  void CreateSkinMenu();
  void CreateNotAvailableLabels();
  void FormShow(TPersistent* Sender);
  void FormResize(TPersistent* Sender);
  void FormKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void FormKeyUp(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void madExceptionHandler1Exception(TPersistent* Sender, const Exception& E);
  void madExceptionHandler1ExceptionAction(TPersistent* Sender, const Exception& E, bool& Handled);
  void StatusBar1Click(TPersistent* Sender);
  void StatusBar1DrawPanel(TStatusBar* Sender, TStatusPanel* Panel, const TRect& Rect, TCanvas& Canvas);
  void cxPageControlMainPageChanging(TPersistent* Sender, bool& AllowChange);
  void cxPageControlMainChange(TPersistent* Sender);
  void cxPageControlLeadersChange(TPersistent* Sender);
  void cxPageControlLedgerChange(TPersistent* Sender);
  void cxPageControlPaymentsChange(TPersistent* Sender);
  void cxPageControlDonationsChange(TPersistent* Sender);
  void cxPageControlInventoryChange(TPersistent* Sender);
  void TabSheetCheckInClick(TPersistent* Sender);
  // The list of a nested page control's selected page, while its parent
  // tab is the one shown.
  void DisplayNestedList(TPageControl* aPageControl, TTabSheet* aParentTab);
  // The Admin tab: the administration window and the address warning.
  void ShowAdministrationTab();
  void SetTabPosition(TTabPosition aPosition, const char* aStoredText, bool WarnOnNarrowScreen, const char* aSize);
  void ActionSetTabPositionLeftExecute(TPersistent* Sender);
  void ActionSetTabPositionRightExecute(TPersistent* Sender);
  void ActionSetTabPositionTopExecute(TPersistent* Sender);
  void ActionSetTabPositionBottomExecute(TPersistent* Sender);
  void ActionSetMainFormToNetbookSizeExecute(TPersistent* Sender);
  void dxBarListItemFormSizeClick(TPersistent* Sender);
  void ActionStyleNativeExecute(TPersistent* Sender);
  void ActionStyleMenuUpdate(TPersistent* Sender);
  void ActionCascadeAllExecute(TPersistent* Sender);
  void ActionMinimizeAllExecute(TPersistent* Sender);
  void ActionRestoreAllExecute(TPersistent* Sender);
  void ActionWindowListUpdate(TPersistent* Sender);
  void MarkActiveWindow();
  bool OpenListedWindow(const TForm* aForm) const;
  void ActionFindMemberExecute(TPersistent* Sender);
  void dxBarEditSearchMembersKeyDown(TPersistent* Sender, TKey& Key, TShiftState Shift);
  void ActionNewHandbookExecute(TPersistent* Sender);
  void ActionChangeMyPasswordExecute(TPersistent* Sender);
  void ActionMaintenanceModeUpdate(TPersistent* Sender);
  void ActionRunAttendanceAwardsExecute(TPersistent* Sender);
  void ActionRunAttendanceAwardsUpdate(TPersistent* Sender);
  void ActionRecalcTotalPointsExecute(TPersistent* Sender);
  void ActionOpenDatabaseUtilitiesExecute(TPersistent* Sender);
  void ActionOpenClubStoreExecute(TPersistent* Sender);
  void ActionOpenInventoryQuickRefExecute(TPersistent* Sender);
  void ActionOpenMemberPhotoListExecute(TPersistent* Sender);
  void ActionGatherEmailAddressesExecute(TPersistent* Sender);
  void ActionActivateKioskModeExecute(TPersistent* Sender);
  void ActionOpenHelpContentsExecute(TPersistent* Sender);
  void ActionOpenWebPageExecute(TPersistent* Sender);
  void ActionOpenWebPageUpdate(TPersistent* Sender);
  void ActionCheckForUpdatesExecute(TPersistent* Sender);
  void ActionDeleteErrorExecute(TPersistent* Sender);
  void RefreshLogs1Click(TPersistent* Sender);
  void dxBarButtonShowOSVersionClick(TPersistent* Sender);
  void dxBarButtonAboutClick(TPersistent* Sender);
  // Offers the update check when it is due for an administrator.
  void OfferUpdateCheck();
  // The kiosk window made for a kiosk account, embedded in this window.
  void EmbedKioskForm();

  bool FUsesNativeStyle = true;
  std::string FSkinName;
  // The user's stored Style and Main_Tab_Position, which the menus mark.
  std::string FStoredStyle;
  std::string FMainTabPosition;
  bool FAutoCheckAttend = false;
  TComponentRef<TForm> FKioskForm;
  // The Help menu's web addresses by action name, read at the start.
  std::map<std::string, std::string> FWebAddresses;
  std::unique_ptr<TRegistryIniFile> FSettingsIniFile;
  std::unique_ptr<TFormManager> FFormManager;
  TStringList FWindowsList;
  TComponentRef<TForm> FLastActiveForm;
  TFormSplash* FSplash = nullptr;
  bool FReleased = false;
  // Set once the start-up reached its end (the window is shown then).
  bool FStartUpDone = false;
  bool FInProcessOfChangingClubYear = false;
  bool FInProcessOfChangingClubDate = false;
};

}  // namespace ks
