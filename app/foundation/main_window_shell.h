// What the window manager and the window ancestors need of the main
// window's shell: its form (position, page controls and tab sheets by
// name), the "Windows" list, the minute timer, the style question and the
// last active window.  The main window implements it and registers itself;
// without one (tools, most tests) the callers do without.
#pragma once

#include "platform/runtime/stringlist.h"

namespace ks {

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
};

IMainWindowShell* MainWindowShell();
// Null unregisters.
void RegisterMainWindowShell(IMainWindowShell* Shell);

}  // namespace ks
