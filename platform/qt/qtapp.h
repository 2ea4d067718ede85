// The Qt backend for code outside platform/qt (the program's executable,
// tools, benchmarks): no Qt header is needed to start it, show windows or
// take pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/canvas.h"

namespace ks {
class TGrid;
class TGridColumn;
}  // namespace ks

namespace ks::qt {

// What a host does when there is no display to open.
enum class TNoDisplay {
  // Runs on the offscreen platform, as tests and tools do.
  Offscreen,
  // Ends the process at once with a one-line message on standard error and
  // exit code kNoDisplayExitCode: the program's windows would be seen by
  // nobody, and its login would wait for a user who cannot reach it.
  Refuse,
};
inline constexpr int kNoDisplayExitCode = 2;

// Owns the process's QApplication.  "No display" is QT_QPA_PLATFORM unset
// and neither DISPLAY nor WAYLAND_DISPLAY set; a display that is named but
// cannot be opened counts as none too (Refuse ends the process then as
// well, where Qt would abort).  An explicit QT_QPA_PLATFORM is always
// honoured.
class TQtHost {
 public:
  TQtHost(int& argc, char** argv, TNoDisplay noDisplay = TNoDisplay::Offscreen);
  ~TQtHost();
  TQtHost(const TQtHost&) = delete;
  TQtHost& operator=(const TQtHost&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A new Qt backend for TApplication (a TQtHost must exist).  A test gives
// ClockStart to run its windows from a fixed moment (see TQtBackend).
std::unique_ptr<TUiBackend> MakeQtBackend(TDateTime ClockStart = 0);

// Writes a PNG of a shown control's widget (a form: its window).  False,
// with the reason, when it has no widget, shows a single colour only, or
// the file cannot be written.
bool SaveControlPng(const TControl& control, const std::string& fileName, std::string& error);
// The same of a shown form with drop-down menuIndex of its menu bar open
// over it (the drop-down is a window of its own, which a control's picture
// leaves out).
bool SaveFormWithMenuPng(const TForm& form, int menuIndex, const std::string& fileName, std::string& error);
// True when the window asks the window manager for a close button in its
// title bar.
bool HasTitleCloseButton(const TForm& form);

// One object of a shown window's accessibility tree as a screen reader reads
// it: its role ("combo box", "table", "button", "edit" or "other"), name and
// value, and whether it is on screen.
struct TAccessibleNode {
  std::string Role, Name, Value;
  bool Shown = true;
};
// The tree of a shown control's window, depth first.
std::vector<TAccessibleNode> AccessibleTree(const TControl& control);

// The desktop entry the program's windows are joined to (see
// TUiBackend::SetProgramIdentity), and the pixel widths of the icon a shown
// control's window carries, smallest first (empty: none).
std::string DesktopFileName();
std::vector<int> WindowIconWidths(const TControl& control);

// A user's key on a shown control's widget as Qt delivers it: a press and a
// release of `key` (a letter or digit, or '\b' Backspace, '\t' Tab, '\r'
// Enter).  For
// benchmarks and tools that drive real windows.
void SendKeyToControl(const TControl& control, char key);
// A user's key on the window of `form`, as Qt delivers one from the
// keyboard: to the widget that has the window's focus (the window itself
// when none has), its shortcuts (the menu bar's access keys) first, and a
// character key with the character it types.  `key` is a key code as the
// core names keys ('A', VK_TAB, VK_DOWN ...).
void SendKeyToWindow(const TForm& form, TKey key, TShiftState shift = 0);
// Each character of `text` as a key of the window of `form`.
void TypeIntoWindow(const TForm& form, const std::string& text);
// A user's click of the left button (a double-click: two) at (x, y) in a
// shown control's coordinates, on the widget that is there.
void ClickControl(const TControl& control, int x, int y, bool doubleClick = false);
// A user's drag with the left button from (x, y) in a shown control's
// coordinates by (dx, dy) on the screen, on the widget that is there: a
// press, one move, a release.
void DragControl(const TControl& control, int x, int y, int dx, int dy);
// Where a shown grid paints a cell of its active view, in the grid's
// coordinates; empty when the cell is out of sight.
TRect GridCellRect(const TGrid& grid, int row, const TGridColumn* column);
// Whether the widget that has the keyboard focus is the control's (or one
// of its own, a combo's line or a grid's cell editor).
bool HasKeyboardFocus(const TControl& control);
// What a screen reader calls a shown control: "radio button", "check box",
// "push button", "text", "combo box" ... ("" when it has no widget).
std::string AccessibleRoleOf(const TControl& control);
// The title of the drop-down or pop-up menu that is open, which is then
// closed; empty when none is open.
std::string CloseOpenMenu();
// The text of the message box that is up, answered with its default
// button (with `button`, mrYes or mrNo, when it has that one); empty when
// none is up.  For tools and tests that drive the program's real windows
// from a timer.
std::string AnswerMessageBox(TModalResult button = mrNone);
// How many times a control's widget has been written from the core in this
// process (benchmarks show that an untouched window costs nothing).
int64_t WidgetSyncCount();
// Presses the Yes button (else the default one) of the next message box
// that shows, from Qt's own timer, which the box's loop turns.  For tests
// and tools that drive real windows.
void AnswerNextMessageBoxYes();
// Runs fn from Qt's timer, inside the loop that shows it, once a pop-up menu
// or a message box is up.  For tests that take pictures of them.
void WhenPopupOrBoxShows(std::function<void()> fn);
// A user's right click on a shown control at (x, y) of its coordinates: the
// context menu it asks for.
void ContextMenuAtControl(const TControl& control, int x, int y);
// Opens the sub-menu of the item captioned `caption` (without its access
// mark) of the pop-up menu open last; false when it has no such item.
bool OpenSubMenu(const std::string& caption);
// Closes every open pop-up menu.
void CloseAllMenus();
// Writes a PNG of the form's window with the pop-up menus and message boxes
// that are up over it, each where it shows (a box outside the window
// centred on it).
bool SaveFormWithWindowsPng(const TForm& form, const std::string& fileName, std::string& error);
// Lets the event loop deliver what is pending (posted events, due timers)
// once, without waiting.
void TurnEventLoop();

// Paints through QtCanvas into a width x height picture and gives its PNG bytes.
std::vector<uint8_t> PaintPngBytes(int width, int height, const std::function<void(TCanvas&)>& paint);

}  // namespace ks::qt
