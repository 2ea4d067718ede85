// What the window manager and the window ancestors need of the main
// window's shell: its form (position, page controls and tab sheets by
// name), the "Windows" list, the minute timer, the style question, the
// last active window and the progress display of long operations.  The main window implements it and registers itself;
// without one (tools, most tests) the callers do without.
#pragma once

#include "platform/runtime/stringlist.h"

namespace ks {

class TDataSet;
class TForm;

class IMainWindowShell {
 public:
  virtual ~IMainWindowShell() = default;
  // The main window itself; its page controls and tab sheets are found by
  // name among its components.
  virtual TForm* ShellForm() = 0;
  // The items of the "Windows" list: caption and window.
  virtual TStrings& WindowsList() = 0;
  // Recaptions the "Windows" list after a change of its items.
  virtual void SetdxBarListWindowsCaption() = 0;
  // Switches the minute timer on (a new list does).
  virtual void SwitchMinuteTimerOn() = 0;
  // True while the main window uses the native look (no skin).
  virtual bool UsesNativeStyle() = 0;
  virtual TForm* LastActiveForm() = 0;
  virtual void SetLastActiveForm(TForm* aForm) = 0;

  // The long-operation protocol: Prepare, then Progress once per item, then
  // Cleanup.  Prepare sets the progress bar's maximum, shows it at 0 with
  // the hourglass and disables aDataSet's controls when one is given;
  // Progress moves the bar to a position or one step on; Cleanup enables
  // aDataSet's controls again, restores the cursor and hides the bar.
  // Shells without a progress bar do nothing.
  virtual void LongProcessPrepare(TDataSet* aDataSet, int aMaxNum) {
    (void)aDataSet;
    (void)aMaxNum;
  }
  virtual void LongProcessProgress(int aProgressValue) { (void)aProgressValue; }
  virtual void LongProcessProgress() {}
  virtual void LongProcessCleanup(TDataSet* aDataSet) { (void)aDataSet; }
};

IMainWindowShell* MainWindowShell();
// Null unregisters.
void RegisterMainWindowShell(IMainWindowShell* Shell);

}  // namespace ks
